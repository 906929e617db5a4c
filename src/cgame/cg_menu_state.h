#pragma once
// The client game's in-game menu state.

// The in-game menus' state back to its start; flags 0 resets everything.
void CG_ResetGameMenuState(int localClient, int flags);
