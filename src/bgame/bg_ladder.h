#pragma once
// Ladders: finding one in front of the player (or under his hands while he climbs), climbing
// along it by the view's pitch, and the climbing animation and view limit in the air.

#include <cstdint>

struct PlayerState;
struct PlayerMoveState;
struct PlayerMoveLocals;

// Surface flag of a ladder.
constexpr uint32_t SURF_LADDER = 0x8;
constexpr float LADDER_REACH_WALKING = 8.0f;
constexpr float LADDER_REACH_AIR = 30.0f;
// No ladder is grabbed sooner than this after a jump.
constexpr int32_t LADDER_JUMP_GRACE = 300;
// The climbing-speed setting of the fast-climb perk.
constexpr uint32_t LADDER_CLIMB_PERK_DVAR = 0xC4894119;

void PM_CheckLadder(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_LadderMove(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_LadderClimbAnim(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_ClampLadderYaw(PlayerState* ps);
