/*
 * Only pm->xyspeed is computed, and a dead player keeps its earlier value; the event calls leave
 * the player state alone, and footsteps are refused at any speed.
 */
#include "bgame/bg_footsteps.h"

#include <cmath>

#include "bgame/bg_pmove.h"

// Not built yet: no footsteps, legs types or foliage sounds.
void PM_UpdateFootsteps(PlayerMoveState* pm, PlayerMoveLocals*) {
  const PlayerState* ps = pm->ps;
  if (ps->pm_type >= PM_TYPE_DEAD) return;
  pm->xyspeed = std::sqrt(ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1]);
}
void PM_CheckFoliageSound(PlayerMoveState*) {}
bool PM_FootstepsAllowed(PlayerMoveState*) { return false; }
void PM_FootstepEvent(PlayerMoveState*, PlayerMoveLocals*, uint32_t, uint32_t, bool) {}
