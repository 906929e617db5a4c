#include "server/sv_gamestate.h"

// Not built yet: there is no player-data section table to open a cursor with.
int SV_GetClientPlayerDataState(int, int, void*) { return 0; }
