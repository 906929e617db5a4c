#pragma once
// Footsteps, the bob cycle and the legs movement type after a move, and the foliage sound.

#include <cstdint>

struct PlayerMoveState;
struct PlayerMoveLocals;

// Not built yet: only the horizontal speed is kept in the record.
void PM_UpdateFootsteps(PlayerMoveState* pm, PlayerMoveLocals* pml);
// Not built yet: no foliage sound.
void PM_CheckFoliageSound(PlayerMoveState* pm);
// Not built yet: no footstep is loud enough.
bool PM_FootstepsAllowed(PlayerMoveState* pm);
// Not built yet: no footstep event.
void PM_FootstepEvent(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t oldCycle,
                      uint32_t newCycle, bool allowed);
