#pragma once
// The renderer's record of the client game's view.

// Not built yet: clears the client view the renderer keeps for the client game.
void R_ClearClientView(int localClient);
