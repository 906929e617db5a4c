#pragma once
// Movement modes that bypass walking: the spectator, who flies with collision; free flight
// without collision for developers and scripted cameras; and the melee charge, which launches
// a player at a target a few units away with a fixed deceleration.

#include <cstdint>

struct PlayerState;
struct PlayerMoveState;
struct PlayerMoveLocals;

constexpr float MELEE_CHARGE_DECELERATION = 1200.0f;
constexpr float FREEFLY_FRICTION = 8.25f;
constexpr float FREEFLY_CONTROL_SPEED = 100.0f;
constexpr float FREEFLY_ACCEL = 9.0f;
constexpr float SPECTATOR_ACCEL = 8.0f;

void PM_SpectatorMove(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_FreeFlyMove(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_FreeFlyLevelMove(PlayerMoveState* pm, PlayerMoveLocals* pml);

// The melee asks for a charge from the command's charge fields.
void PM_UpdateMeleeChargeRequest(PlayerMoveState* pm, PlayerMoveLocals* pml);
bool PM_MeleeChargeAllowed(const PlayerMoveState* pm, const PlayerMoveLocals* pml);
// False (and both zero) when the target's tag or velocity cannot be had.
bool PM_UpdateMeleeChargeTargets(PlayerMoveState* pm);
void PM_StartMeleeCharge(PlayerMoveState* pm);
float PM_MeleeChargeYaw(const PlayerMoveState* pm);
void PM_MeleeChargeFriction(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_EndMeleeCharge(PlayerState* ps);
