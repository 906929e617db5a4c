#include "bgame/bg_freefly.h"

// Not built yet: no free flight, spectator move or melee charge.
void PM_SpectatorMove(PlayerMoveState*, PlayerMoveLocals*) {}
void PM_FreeFlyMove(PlayerMoveState*, PlayerMoveLocals*) {}
void PM_FreeFlyLevelMove(PlayerMoveState*, PlayerMoveLocals*) {}
bool PM_UpdateMeleeChargeTargets(PlayerMoveState*) { return false; }
void PM_StartMeleeCharge(PlayerMoveState*) {}
void PM_MeleeChargeFriction(PlayerMoveState*, PlayerMoveLocals*) {}
