#pragma once
// Footsteps after a move: the legs movement type the animation scripts play, the bob cycle
// advanced by the distance covered against the speed the player could run, a footstep event at
// each footfall with the ground's surface type, and the foliage sound.

#include <cstdint>

struct PlayerMoveState;
struct PlayerMoveLocals;

// Contents of foliage.
constexpr uint32_t CONTENTS_FOLIAGE = 0x2;
constexpr int32_t FOOTSTEP_PRONE_STOP_WINDOW = 500;

void PM_UpdateFootsteps(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_CheckFoliageSound(PlayerMoveState* pm);
void PM_FootstepsNoInput(PlayerMoveState* pm, PlayerMoveLocals* pml, int stance);
void PM_FootstepsStill(PlayerMoveState* pm, PlayerMoveLocals* pml, int stance);
void PM_UpdateBobCycle(PlayerMoveState* pm, PlayerMoveLocals* pml, int stance, bool walk,
                       bool sprint);
// Units per second the player could move with the command's moves.
float PM_BobSpeedReference(const PlayerMoveState* pm, bool walk, bool sprint);
bool PM_FootstepsAllowed(PlayerMoveState* pm);
// A footfall happens where the cycle passes 16384 or 49152.
void PM_FootstepEvent(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t oldCycle,
                      uint32_t newCycle, bool allowed);
