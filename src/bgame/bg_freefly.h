#pragma once
// Free flight, the spectator and the melee charge.

struct PlayerMoveState;
struct PlayerMoveLocals;

// Not built yet: the player stays where he is.
void PM_SpectatorMove(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_FreeFlyMove(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_FreeFlyLevelMove(PlayerMoveState* pm, PlayerMoveLocals* pml);
// Not built yet: the charge target is never found (false).
bool PM_UpdateMeleeChargeTargets(PlayerMoveState* pm);
// Not built yet: no launch; the charge only runs out.
void PM_StartMeleeCharge(PlayerMoveState* pm);
// Not built yet: the charge keeps the velocity.
void PM_MeleeChargeFriction(PlayerMoveState* pm, PlayerMoveLocals* pml);
