/*
 * Turns the speed a move left behind into leg animation, a 16-bit bob cycle and footstep events.
 * PM_UpdateFootsteps stores the horizontal speed in pm->xyspeed, which the other functions read
 * instead of measuring again, so the foliage check has to follow it. It then takes one path:
 * seated, airborne, still, sliding without input, or moving. The last two advance the cycle, and
 * PM_FootstepEvent compares its old and new values to find a footfall.
 */
#include "bgame/bg_footsteps.h"

#include <cmath>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_ladder.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_shared_rules.h"

namespace {

constexpr float kWalkSpeed = 60.0f;
constexpr float kSprintSpeed = 185.0f;
constexpr float kNoInputIdleSpeed = 120.0f;
constexpr float kRunFootstepSpeed = 110.0f;
constexpr float kCrouchRunFootstepSpeed = 70.0f;
constexpr float kBobFactorScale = 0.944444f;
constexpr float kSprintBobFactor = 0.48275f;
constexpr float kFoliageMinSpeed = 40.0f;
constexpr int32_t kFoliageForget = 500;

constexpr PlayerLegsMoveType kIdleType[4] = {ANIM_MT_IDLE, ANIM_MT_IDLEPRONE, ANIM_MT_IDLECR,
                                             ANIM_MT_IDLELASTSTAND};
// By movement set (the stance index, + 4 backwards), running then walking.
constexpr PlayerLegsMoveType kMoveType[8][2] = {
    {ANIM_MT_RUN, ANIM_MT_WALK},
    {ANIM_MT_WALKPRONE, ANIM_MT_WALKPRONE},
    {ANIM_MT_RUNCR, ANIM_MT_WALKCR},
    {ANIM_MT_CRAWLLASTSTAND, ANIM_MT_CRAWLLASTSTAND},
    {ANIM_MT_RUNBK, ANIM_MT_WALKBK},
    {ANIM_MT_WALKPRONEBK, ANIM_MT_WALKPRONEBK},
    {ANIM_MT_RUNCRBK, ANIM_MT_WALKCRBK},
    {ANIM_MT_CRAWLLASTSTANDBK, ANIM_MT_CRAWLLASTSTANDBK},
};
constexpr float kBobFactor[8][2] = {{0.335f, 0.305f}, {0.25f, 0.24f}, {0.34f, 0.315f},
                                    {0.25f, 0.24f},   {0.36f, 0.325f}, {0.25f, 0.24f},
                                    {0.34f, 0.315f},  {0.25f, 0.24f}};

constexpr int kStanding = 0;
constexpr int kProne = 1;
constexpr int kCrouched = 2;
constexpr int kLastStand = 3;

bool Backpedals(const PlayerState* ps) { return (ps->moveFlags & PMF_BACKPEDAL) != 0; }

bool HoldsStanceButton(const PlayerMoveState* pm) {
  return (pm->cmd.buttons & (BUTTON_PRONE | BUTTON_CROUCH)) != 0;
}

void Flinch(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  if (pml->pendingAnimTrigger) {
    BG_AnimScriptEvent(pm->ps, ANIM_EVENT_FLINCH, false, false, &pml->seed);
  }
}

bool SprintRunning(const PlayerState* ps) {
  return ps->sprintState[2] != 0 && ps->sprintState[2] > ps->sprintState[3];
}

uint32_t SurfaceParm(const PlayerState* ps, const PlayerMoveLocals* pml) {
  return BG_PackEventParmA(ps, PM_GroundSurfaceType(pml), static_cast<uint32_t>(ps->footToggle));
}

}  // namespace

float PM_BobSpeedReference(const PlayerMoveState* pm, bool walk, bool sprint) {
  const PlayerState* ps = pm->ps;
  const int8_t f = pm->cmd.forwardmove;
  const int8_t r = pm->cmd.rightmove;
  float m = 1.0f;
  // Direction lowers the reference: at speed 190, a pure strafe gives 190 * 0.85 = 161.5 before
  // the stance and weapon scales. Without input the factor stays 1, so a sliding player is
  // measured against the full forward speed.
  if (f > 0) {
    m = r != 0 ? 0.925f : 1.0f;
  } else if (f < 0) {
    m = r != 0 ? 0.78625f : 0.7f;
  } else if (r != 0) {
    m = 0.85f;
  }
  float reference = static_cast<float>(ps->speed) * PM_StanceSpeedScale(pm) * m;
  if (walk) {
    reference *= 0.4f;
  } else if (sprint) {
    reference *= 1.5f;
  }
  const WeaponValue weapon = PM_HeldWeapon(ps);
  if (weapon != 0) {
    const bool alt = BG_PlayerInAltMode(ps);
    const float moveScale = BG_GetWeaponMoveSpeedScale(weapon, alt);
    const float aimScale = BG_GetWeaponAdsMoveSpeedScale(weapon, alt);
    // A move scale of 0 falls through to the aim scale even without the aim walk; if that is not
    // positive either, the weapon leaves the reference alone.
    if (moveScale > 0.0f && !(ps->moveFlags & PMF_AIM_WALK)) {
      reference *= moveScale;
    } else if (aimScale > 0.0f) {
      reference *= aimScale;
    }
  }
  return reference;
}

bool PM_FootstepsAllowed(PlayerMoveState* pm) {
  switch (BG_GetStanceIndex(pm->ps)) {
    case kProne:
      return pm->xyspeed >= 20.0f;
    case kCrouched:
      return pm->xyspeed >= 45.0f;
    case kLastStand:
      return false;
    default:
      return pm->xyspeed >= 70.0f;
  }
}

void PM_FootstepEvent(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t oldCycle,
                      uint32_t newCycle, bool allowed) {
  // Adding 16384 puts both footfall marks on a change of bit 15: 16000 to 17000 becomes 32384 to
  // 33384 and flips it, while the wrap from 65000 to 100 does not. A step long enough to pass both
  // marks flips it twice and gives no event.
  if ((((oldCycle + 16384) ^ (newCycle + 16384)) & 0x8000) == 0) return;
  PlayerState* ps = pm->ps;
  if (ps->groundEntityNum == BG_ENTITY_NONE) {
    // Off the ground only a ladder gives footsteps, with the run event at any permitted speed.
    if (!(ps->moveFlags & PMF_LADDER) || !allowed) return;
    ps->footToggle ^= 1;
    PM_AddEvent(EV_FOOTSTEP_RUN, SurfaceParm(ps, pml), ps);
    return;
  }
  if (!allowed) return;
  uint32_t event = 0;
  const bool aimWalk = (ps->moveFlags & PMF_AIM_WALK) != 0;
  // A surface type of 0 leaves the event at 0, yet the foot still changes and the event is still
  // added below.
  if (PM_GroundSurfaceType(pml) != 0) {
    switch (BG_GetStanceIndex(ps)) {
      case kProne:
        event = EV_FOOTSTEP_PRONE;
        break;
      case kCrouched:
        event = aimWalk || pm->xyspeed < kCrouchRunFootstepSpeed ? EV_FOOTSTEP_CROUCH_WALK
                                                                 : EV_FOOTSTEP_CROUCH_RUN;
        break;
      default:
        if (SprintRunning(ps)) {
          event = EV_FOOTSTEP_SPRINT;
        } else {
          event = aimWalk || pm->xyspeed < kRunFootstepSpeed ? EV_FOOTSTEP_WALK : EV_FOOTSTEP_RUN;
        }
        break;
    }
  }
  // The foot changes before the parameter is packed, so the event carries the new foot.
  ps->footToggle ^= 1;
  PM_AddEvent(event, SurfaceParm(ps, pml), ps);
  // PM_FootstepsStill needs this time to tell whether a prone player has just stopped.
  if (event == EV_FOOTSTEP_PRONE) ps->lastProneFootstepTime = pm->cmd.serverTime;
}

void PM_UpdateBobCycle(PlayerMoveState* pm, PlayerMoveLocals* pml, int stance, bool walk,
                       bool sprint) {
  PlayerState* ps = pm->ps;
  // The row follows the real stance, unlike the legs type, which treats a crouch without its
  // button as standing.
  const int set = stance + (Backpedals(ps) ? 4 : 0);
  // Walk is passed as false on purpose of scale: walking changes only the factor's column, while
  // sprinting also raises the reference.
  const float reference = PM_BobSpeedReference(pm, false, sprint);
  const float factor =
      (set == 0 && sprint) ? kSprintBobFactor : kBobFactor[set][walk ? 1 : 0] * kBobFactorScale;
  const uint32_t oldCycle = ps->bobCycle;
  if (reference > 0.0f) {
    // Half the reference speed for 50 ms in a standing run adds 0.5 * 0.3164 * 12800, about 2025;
    // from 65000 that makes 67025, which the mask wraps to 1489.
    const float cycle = pm->xyspeed / reference * factor * static_cast<float>(pml->msec * 256) +
                        static_cast<float>(oldCycle);
    // A speed far beyond the reference only spins the cycle; keep the truncation defined.
    if (std::fabs(cycle) < 9e18f) {
      ps->bobCycle = static_cast<uint32_t>(static_cast<int64_t>(cycle)) & 0xFFFF;
    }
  }
  PM_FootstepEvent(pm, pml, oldCycle, ps->bobCycle, PM_FootstepsAllowed(pm));
}

void PM_FootstepsNoInput(PlayerMoveState* pm, PlayerMoveLocals* pml, int stance) {
  PlayerState* ps = pm->ps;
  // Above this speed the legs keep their current type, so a player still sliding from a run does
  // not snap to idle.
  if (pm->xyspeed > kNoInputIdleSpeed) return;
  if (BG_AnimSetLegsMoveType(ps, kIdleType[stance], 0) < 0 && stance != kStanding) {
    BG_AnimSetLegsMoveType(ps, ANIM_MT_IDLE, 0);
  }
  Flinch(pm, pml);
}

void PM_FootstepsStill(PlayerMoveState* pm, PlayerMoveLocals* pml, int stance) {
  PlayerState* ps = pm->ps;
  // A held player gets here at any speed, so the cycle restarts only when there is really no
  // movement.
  if (pm->xyspeed < 1.0f) ps->bobCycle = 0;
  // The legs already stand up once the button is released, even while the stance is still
  // crouched.
  const bool crouchWithoutButton = stance == kCrouched && !HoldsStanceButton(pm);
  const PlayerLegsMoveType idle = crouchWithoutButton ? ANIM_MT_IDLE : kIdleType[stance];
  if (BG_AnimSetLegsMoveType(ps, idle, 0) < 0) {
    // A crouch whose standing idle was refused gets the crouched idle instead, and a refused prone
    // idle falls back to the standing one.
    PlayerLegsMoveType fallback = ANIM_MT_IDLE;
    if (stance == kLastStand) {
      fallback = ANIM_MT_IDLELASTSTAND;
    } else if (stance == kCrouched) {
      fallback = ANIM_MT_IDLECR;
    }
    BG_AnimSetLegsMoveType(ps, fallback, 0);
  }
  Flinch(pm, pml);
  // Clearing the time makes the stop sound play once per stop, and only within the window after a
  // prone footstep.
  if (stance == kProne && ps->lastProneFootstepTime != 0 &&
      static_cast<int64_t>(pm->cmd.serverTime) - ps->lastProneFootstepTime < FOOTSTEP_PRONE_STOP_WINDOW) {
    PM_AddEvent(EV_FOOTSTEP_PRONE_STOP, SurfaceParm(ps, pml), ps);
    ps->lastProneFootstepTime = 0;
  }
}

void PM_UpdateFootsteps(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  if (ps->pm_type >= PM_TYPE_DEAD) return;
  pm->xyspeed = std::sqrt(ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1]);
  const int stance = BG_GetStanceIndex(ps);
  if (ps->eFlags & EF_SEATED) {
    BG_AnimSetLegsMoveType(ps, kIdleType[stance], 0);
    return;
  }
  // Held, last-stand and near-ground players continue on the ground path although they stand on no
  // entity.
  if (ps->groundEntityNum == BG_ENTITY_NONE && ps->pm_type != PM_TYPE_HELD &&
      !(ps->statusFlags & PSF_LAST_STAND) && !pml->nearGround) {
    PM_LadderClimbAnim(pm, pml);
    return;
  }
  bool walk = (ps->moveFlags & PMF_AIM_WALK) != 0;
  bool sprint = (ps->moveFlags & PMF_SPRINTING) != 0;
  if (pm->xyspeed < 1.0f || ps->pm_type == PM_TYPE_HELD) {
    PM_FootstepsStill(pm, pml, stance);
    return;
  }
  if (pm->cmd.forwardmove == 0 && pm->cmd.rightmove == 0) {
    PM_FootstepsNoInput(pm, pml, stance);
    PM_UpdateBobCycle(pm, pml, stance, walk, sprint);
    return;
  }
  // Measured speed overrides the flags: at 50 the legs walk without the aim walk, and a sprint
  // flag at 150 still plays a run.
  if (pm->xyspeed <= kWalkSpeed) walk = true;
  if (pm->xyspeed < kSprintSpeed) sprint = false;
  BG_AnimSetCondition(ps, ANIM_COND_STRAFING, BG_GetStrafingValue(pm));
  int set = stance;
  if (stance == kCrouched && !HoldsStanceButton(pm)) set = kStanding;
  if (Backpedals(ps)) set += 4;
  PlayerLegsMoveType type = kMoveType[set][walk ? 1 : 0];
  // Set 0 is upright and not backpedalling, the only case with a sprint animation.
  if (set == 0 && sprint) type = ANIM_MT_SPRINT;
  if (type != ANIM_MT_UNUSED && BG_AnimSetLegsMoveType(ps, type, 0) < 0) {
    BG_AnimSetLegsMoveType(ps, ANIM_MT_IDLE, 0);
  }
  Flinch(pm, pml);
  PM_UpdateBobCycle(pm, pml, stance, walk, sprint);
}

void PM_CheckFoliageSound(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  const int32_t now = pm->cmd.serverTime;
  const float speed = pm->xyspeed;
  // Once a slow player has been quiet long enough, the stored time is dropped, so the next brush
  // need not wait out an interval counted from the old sound.
  if (speed < kFoliageMinSpeed) {
    if (static_cast<int64_t>(ps->lastFoliageSoundTime) + kFoliageForget < now) {
      ps->lastFoliageSoundTime = 0;
    }
    return;
  }
  // The interval shrinks with speed: 1500 ms at 40, 1000 ms at 110, and 500 ms from 180 up.
  float share = (speed - kFoliageMinSpeed) / 140.0f;
  if (share > 1.0f) share = 1.0f;
  const int32_t interval = static_cast<int32_t>(1500.0f - 1000.0f * share);
  if (now <= static_cast<int64_t>(ps->lastFoliageSoundTime) + interval) return;
  // The box shrinks to three quarters, then centre and half height grow by the same amount, which
  // moves only the top. A box from 0 to 72 ends up from 0 to 64.8.
  Bounds box = pm->bounds;
  const float top = box.centre[2] + box.half[2];
  for (int i = 0; i < 3; ++i) {
    box.centre[i] *= 0.75f;
    box.half[i] *= 0.75f;
  }
  box.centre[2] += 0.075f * top;
  box.half[2] += 0.075f * top;
  TraceResult tr;
  // Start and end are the same point, so startSolid alone tells whether the box touches foliage. A
  // miss leaves the time unchanged, and the next call may test again.
  PM_TraceWithTouch(pm, &tr, ps->origin, ps->origin, &box, static_cast<uint16_t>(ps->clientNum),
                    CONTENTS_FOLIAGE);
  if (!tr.startSolid) return;
  PM_AddEvent(EV_FOLIAGE_SOUND, 0, ps);
  ps->lastFoliageSoundTime = now;
}
