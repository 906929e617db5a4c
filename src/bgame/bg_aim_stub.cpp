#include "bgame/bg_aim.h"

#include "bgame/bg_pmove.h"

// Not built yet: no aiming or spread updates.
void PM_UpdateAimSpreadScale(PlayerMoveState*, PlayerMoveLocals*) {}
void PM_UpdateAimDownSightFlag(PlayerMoveState*, PlayerMoveLocals*) {}
void PM_UpdateAimDownSightLerp(PlayerMoveState*, int32_t) {}
void PM_ClearAdsFlag(PlayerState* ps) { ps->moveFlags &= ~PMF_ADS; }
