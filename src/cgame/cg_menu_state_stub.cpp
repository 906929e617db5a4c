#include "cgame/cg_menu_state.h"

// Not built yet: the client game keeps no in-game menu state.
void CG_ResetGameMenuState(int, int) {}
