/*
 * Decides when a player may start sprinting, when the sprint ends, and how much sprint time is
 * left. No counter is ticked: the sprint record holds the start time, the end time and the budget
 * granted at the start, and the time left is worked out from these on request. PM_UpdateSprint
 * drives it for a command, testing the end conditions while PMF_SPRINTING is set and the start
 * conditions otherwise. The BG_ functions read the player state without changing it; the record is
 * written by PM_UpdateSprint and PM_EndSprint.
 */
#include <cstdint>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_dvars.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_pmove_weapon.h"
#include "core/config/dvar.h"

namespace {

// The five words of the sprint record.
constexpr int SPRINT_RELEASE_REQUIRED = 0;
constexpr int SPRINT_EXHAUSTED = 1;
constexpr int SPRINT_START = 2;
constexpr int SPRINT_END = 3;
constexpr int SPRINT_BUDGET = 4;

constexpr float kSprintTimePerScale = 4000.0f;
constexpr int32_t kMaxSprintTime = 16383;
// A start needs strictly more than this in hand, so a weapon whose maximum is 1000 or less cannot
// begin a sprint.
constexpr int32_t kSprintStartReserve = 1000;
constexpr uint32_t PERK_SETTING_LONGER_SPRINT = 0x6C018B29;
constexpr float kLongerSprintDefault = 2.0f;
constexpr uint32_t PERK0_LONGER_SPRINT = 1u << 4;
constexpr uint32_t PERK0_UNLIMITED_SPRINT = 1u << 14;
constexpr uint32_t PERK3_SPRINT_AND_FIRE = 1u << 0;
constexpr uint32_t BUTTONS_NO_SPRINT_START = 0x4C3D;
constexpr uint32_t BUTTONS_NO_SPRINT_START_MANTLING = 0x483D;
// Contains each bit of BUTTONS_NO_SPRINT_START and 0x8300 besides, so a button that blocks a start
// also ends a running sprint unless a perk lifts it.
constexpr uint32_t BUTTONS_END_SPRINT = 0xCF3D;
constexpr uint32_t MOVE_FLAGS_NO_SPRINT = PMF_SHELLSHOCKED | PMF_LADDER | PMF_ADS;
constexpr int32_t MANTLE_FLAG_CROUCHED = 0x2;
constexpr int32_t kMinSprintForward = 106;

bool InStates(uint32_t s, uint32_t lo, uint32_t hi) { return s >= lo && s <= hi; }

bool UnlimitedSprint(const PlayerState* ps) {
  return (ps->perks[0] & PERK0_UNLIMITED_SPRINT) || BG_ExtendedMovementOn();
}

float LongerSprintScale() {
  const Dvar* setting = Dvar_FindByHash(PERK_SETTING_LONGER_SPRINT);
  return setting ? Dvar_GetFloat(setting) : kLongerSprintDefault;
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<int32_t>(v);
}

}  // namespace

// A weapon scale of 1.0 gives 4000, or 8000 with the perk when its setting is missing. A scale of
// 5.0 gives 20000 and is cut to 16383.
int32_t BG_GetMaxSprintTime(const PlayerState* ps) {
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  float time = BG_GetWeaponSprintDurationScale(weapon, BG_PlayerInAltMode(ps)) * kSprintTimePerScale;
  if (ps->perks[0] & PERK0_LONGER_SPRINT) time *= LongerSprintScale();
  // The negated test also turns a NaN into zero.
  if (!(time > 0.0f)) return 0;
  // The cap comes before the cast because converting a float outside the integer's range is
  // undefined.
  if (time >= static_cast<float>(kMaxSprintTime)) return kMaxSprintTime;
  return static_cast<int32_t>(time);
}

bool BG_IsSprinting(const PlayerState* ps) {
  return ps->sprintState[SPRINT_START] != 0 &&
         ps->sprintState[SPRINT_START] > ps->sprintState[SPRINT_END];
}

int32_t BG_GetSprintTimeAvailable(const PlayerState* ps, int32_t time) {
  const int32_t max = BG_GetMaxSprintTime(ps);
  const int32_t* s = ps->sprintState;
  if (UnlimitedSprint(ps) || s[SPRINT_START] == 0) return max;
  int64_t left;
  // After a sprint, time comes back one for one. With a budget of 4000, a sprint from 1000 to 3000
  // and a time of 3500, that is 4000 - 2000 + 500 = 2500.
  if (s[SPRINT_START] <= s[SPRINT_END]) {
    left = static_cast<int64_t>(s[SPRINT_BUDGET]) - (static_cast<int64_t>(s[SPRINT_END]) - s[SPRINT_START]) +
           (static_cast<int64_t>(time) - s[SPRINT_END]);
  } else {
    // During a sprint END still belongs to the one before, so START and the budget alone count.
    left = static_cast<int64_t>(s[SPRINT_BUDGET]) - (static_cast<int64_t>(time) - s[SPRINT_START]);
  }
  return Clamp(left, 0, max);
}

// Leaves out the time regained since the end, so it needs an END that PM_EndSprint stamped after
// the latest START.
int32_t BG_GetSprintTimeLeftAtEnd(const PlayerState* ps) {
  const int32_t max = BG_GetMaxSprintTime(ps);
  if (UnlimitedSprint(ps)) return max;
  const int32_t* s = ps->sprintState;
  const int64_t left = static_cast<int64_t>(s[SPRINT_BUDGET]) -
                       (static_cast<int64_t>(s[SPRINT_END]) - s[SPRINT_START]);
  return Clamp(left, 0, max);
}

bool BG_SprintStartBlocked(const PlayerState* ps, int32_t forwardMove, uint32_t buttons) {
  if (ps->moveFlags & PMF_LADDER) return true;
  if (forwardMove < kMinSprintForward) return true;
  if (buttons & (BUTTON_LEAN_LEFT | BUTTON_LEAN_RIGHT)) return true;
  uint32_t mask = BUTTONS_NO_SPRINT_START;
  if (ps->moveFlags & PMF_MANTLE) {
    if ((ps->eFlags & EF_CROUCHING) || (ps->mantleState.mantleFlags & MANTLE_FLAG_CROUCHED)) {
      return true;
    }
    mask = BUTTONS_NO_SPRINT_START_MANTLING;
  }
  if (ps->perks[3] & PERK3_SPRINT_AND_FIRE) mask &= ~BUTTON_ATTACK;
  if (buttons & mask) return true;
  if (ps->moveFlags & MOVE_FLAGS_NO_SPRINT) return true;
  // Leaves before the weapon state test, so in this phase of the jump recovery a busy weapon does
  // not hold up the sprint.
  if ((ps->moveFlags & PMF_JUMP_RECOVERY) && ps->pmTime == 0) return false;
  const uint32_t state = ps->hands[0].weaponState;
  return InStates(state, 14, 24) || InStates(state, 36, 39);
}

bool BG_SprintMustEnd(const PlayerState* ps, int32_t forwardMove, uint32_t buttons) {
  if (ps->moveFlags & MOVE_FLAGS_NO_SPRINT) return true;
  if (forwardMove < kMinSprintForward) return true;
  uint32_t mask = BUTTONS_END_SPRINT;
  if (ps->perks[3] & PERK3_SPRINT_AND_FIRE) mask &= ~BUTTON_ATTACK;
  if (ps->perks[1] & PERK1_CROUCH_SPRINT) mask &= ~BUTTON_CROUCH;
  if (buttons & mask) return true;
  const uint32_t state = ps->hands[0].weaponState;
  return InStates(state, 14, 24) || state == 32 || state == 33 || InStates(state, 36, 39);
}

// Clears the exhausted word, so a caller that wants it set must do so after this call.
void PM_EndSprint(PlayerState* ps, PlayerMoveState* pm, PlayerMoveLocals*) {
  ps->sprintState[SPRINT_EXHAUSTED] = 0;
  ps->sprintState[SPRINT_END] = ps->commandTime;
  ps->moveFlags &= ~PMF_SPRINTING;
  // A button still held must be let go before the next start; otherwise the sprint would resume as
  // soon as enough time had come back.
  if (pm->cmd.buttons & BUTTON_SPRINT) ps->sprintState[SPRINT_RELEASE_REQUIRED] = 1;
}

bool PM_CanStartSprint(PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  const UserCmd* cmd = &pm->cmd;
  return (cmd->buttons & BUTTON_SPRINT) && !(ps->moveFlags & PMF_NO_SPRINT) &&
         !ps->sprintState[SPRINT_RELEASE_REQUIRED] &&
         !BG_SprintStartBlocked(ps, cmd->forwardmove, cmd->buttons) &&
         PM_HasStandingRoom(ps, pm) && ps->groundEntityNum != BG_ENTITY_NONE &&
         BG_GetSprintTimeAvailable(ps, ps->commandTime) > kSprintStartReserve;
}

void PM_UpdateSprint(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const UserCmd* cmd = &pm->cmd;
  int32_t* s = ps->sprintState;
  const bool sprinting = (ps->moveFlags & PMF_SPRINTING) != 0;
  // Runs ahead of the early returns below, so a release is noticed even in a state that forbids
  // sprinting.
  if (s[SPRINT_RELEASE_REQUIRED] && !(cmd->buttons & BUTTON_SPRINT)) {
    s[SPRINT_RELEASE_REQUIRED] = 0;
  }
  if ((ps->statusFlags & PSF_LAST_STAND) || ps->pm_type >= PM_TYPE_NOCLIP ||
      BG_GetMaxSprintTime(ps) <= 0 || ps->lean != 0.0f) {
    if (sprinting) PM_EndSprint(ps, pm, pml);
    return;
  }
  if (sprinting) {
    if (!(ps->moveFlags & PMF_NO_SPRINT)) {
      // Runs out at the first command that reaches the budget: started at 10000 with 4000 granted,
      // it ends at 14000 or later.
      if (!UnlimitedSprint(ps) &&
          static_cast<int64_t>(ps->commandTime) - s[SPRINT_START] >= s[SPRINT_BUDGET]) {
        PM_EndSprint(ps, pm, pml);
        s[SPRINT_EXHAUSTED] = 1;
        return;
      }
      // Releasing the sprint button ends the sprint too.
      if ((cmd->buttons & BUTTON_SPRINT) && !BG_SprintMustEnd(ps, cmd->forwardmove, cmd->buttons)) {
        return;
      }
    }
    PM_EndSprint(ps, pm, pml);
    return;
  }
  if (s[SPRINT_EXHAUSTED] && ps->commandTime < s[SPRINT_END]) return;
  if (!PM_CanStartSprint(pm)) return;
  // Must come before START is overwritten, because the calculation reads the previous sprint's
  // start, end and budget.
  s[SPRINT_BUDGET] = BG_GetSprintTimeAvailable(ps, ps->commandTime);
  s[SPRINT_START] = ps->commandTime;
  ps->moveFlags |= PMF_SPRINTING;
  BG_AnimStopTorsoForSprint(ps);
}
