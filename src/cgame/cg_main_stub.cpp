#include "cgame/cg_main.h"

// Not built yet: the client game keeps no state to start or stop.
void CG_InitClientGame(int, int, int, int) {}
void CG_ShutdownClientGame(int) {}
