#include "bgame/bg_mantle.h"

// Not built yet: no mantling.
void PM_CheckMantle(PlayerMoveState*, PlayerMoveLocals*, uint32_t, const int32_t*) {}
void PM_MantleMove(PlayerMoveState*, PlayerState*, PlayerMoveLocals*) {}
void PM_CancelMantle(PlayerState*) {}
