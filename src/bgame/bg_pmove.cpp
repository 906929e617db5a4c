/*
 * Advances a player state to the time of a user command, in short steps that run the same
 * sequence. BG_PlayerMove cuts the time; BG_PlayerMoveStep trims the command for freezes and
 * stances, sets up the step's time, seed and view, and passes control to one move routine chosen
 * by pm_type and the seat flag. The player state carries over between steps, while
 * PlayerMoveLocals starts zeroed in each. Many decisions travel as bits in moveFlags that one
 * function sets and a later one reads, so the order of calls is part of the behaviour.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_aim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_footsteps.h"
#include "bgame/bg_freefly.h"
#include "bgame/bg_ladder.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mover.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_view.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"

namespace {

// Button masks the input freezes leave.
constexpr uint32_t BUTTONS_KEPT_REMOTE = 0x100300;
constexpr uint32_t BUTTONS_CLEARED_BY_LINK = 0x406;
constexpr uint32_t BUTTONS_KEPT_FROZEN = 0x1300;
// The same bits as the frozen mask plus bit 0x1.
constexpr uint32_t BUTTONS_KEPT_HELD = 0x1301;
constexpr uint32_t BUTTONS_CLEARED_BY_WEAPON = 0x4C0;
constexpr uint32_t BUTTONS_KEPT_CAPTURED = 0xC01302;
constexpr uint32_t MANTLE_FLAGS_CLEARED_PER_STEP = 0x230;
constexpr uint32_t PERK0_NO_AIM_WALK = 1u << 20;

// Hand weapon states are compared by number.
bool HandInState(uint32_t state, uint32_t lo, uint32_t hi) { return state >= lo && state <= hi; }

void ZeroMoves(UserCmd* cmd) {
  cmd->forwardmove = 0;
  cmd->rightmove = 0;
}

void ZeroVelocity(PlayerState* ps) {
  ps->velocity[0] = 0.0f;
  ps->velocity[1] = 0.0f;
  ps->velocity[2] = 0.0f;
}

// A weapon with a move-speed scale of exactly 0 pins the player (aim-walk reads the aimed one).
bool PM_HeldWeaponStopsMovement(const PlayerState* ps) {
  const WeaponValue weapon = PM_HeldWeapon(ps);
  if (weapon == 0) return false;
  const bool alt = BG_PlayerInAltMode(ps);
  // This runs before the step's PM_UpdateAimWalkFlag, so the flag tested here is left from an
  // earlier step.
  const float scale = (ps->moveFlags & PMF_AIM_WALK) ? BG_GetWeaponAdsMoveSpeedScale(weapon, alt)
                                                     : BG_GetWeaponMoveSpeedScale(weapon, alt);
  return scale == 0.0f;
}

// Step 3: frozen, held, a blocking weapon action or a weapon that pins the player.
void PM_ApplyInputFreezes(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  UserCmd* cmd = &pm->cmd;
  // The branches are in order of priority and just the first match applies, so a frozen player who
  // is also held gets the stricter mask.
  if (ps->moveFlags & PMF_FROZEN) {
    cmd->buttons &= BUTTONS_KEPT_FROZEN;
    ps->weapFlags &= ~WEAPFLAG_FROZEN_CLEAR;
    ZeroMoves(cmd);
    ZeroVelocity(ps);
  } else if (ps->moveFlags & PMF_HELD) {
    cmd->buttons &= BUTTONS_KEPT_HELD;
    ZeroMoves(cmd);
    ZeroVelocity(ps);
  } else if (PM_WeaponBlocksMovement(ps)) {
    cmd->buttons &= ~BUTTONS_CLEARED_BY_WEAPON;
    ZeroMoves(cmd);
    ZeroVelocity(ps);
  } else if (PM_HeldWeaponStopsMovement(ps)) {
    cmd->buttons &= ~BUTTONS_CLEARED_BY_WEAPON;
    ZeroMoves(cmd);
    // In the air the velocity is left alone so that a jump or fall carries on. On the ground the
    // vertical part is still kept.
    if (ps->groundEntityNum != BG_ENTITY_NONE) {
      ps->velocity[0] = 0.0f;
      ps->velocity[1] = 0.0f;
    }
  }
}

bool HandReadyForProneRelease(uint32_t state) { return state < 6 || state == 9; }

// Step 6: the weapon blocked while prone is released once it is ready again.
void PM_UpdateProneBlocked(PlayerMoveState* pm, bool overlay) {
  PlayerState* ps = pm->ps;
  if (!(ps->moveFlags & PMF_PRONE) || overlay) {
    ps->moveFlags &= ~PMF_PRONE_BLOCKED;
    return;
  }
  // Magnitudes are compared, so 0 to 127 counts as growth, but 127 held or turned to -127 does
  // not.
  const bool grew = std::abs(pm->cmd.forwardmove) > std::abs(pm->oldcmd.forwardmove) ||
                    std::abs(pm->cmd.rightmove) > std::abs(pm->oldcmd.rightmove);
  if (grew) {
    // Starting to crawl releases the block if the weapon allows it, and takes the player out of
    // aiming. Without new input, the release below waits until aiming has ended and both hands are
    // ready.
    if (PM_Weapon_ReadyForStanceChange(pm)) {
      ps->moveFlags &= ~PMF_PRONE_BLOCKED;
      PM_ClearAdsFlag(ps);
    }
  } else if (!(ps->moveFlags & PMF_ADS) && HandReadyForProneRelease(ps->hands[0].weaponState) &&
             HandReadyForProneRelease(ps->hands[1].weaponState)) {
    ps->moveFlags &= ~PMF_PRONE_BLOCKED;
  }
}

bool PM_FiringTest(const PlayerState* ps, uint32_t buttons) {
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  if (!BG_GetWeaponDef(BG_GetWeaponIndex(weapon))) return false;
  const bool alt = BG_PlayerInAltMode(ps);
  if ((buttons & BUTTON_ATTACK) && BG_PlayerClipAmmo(ps, weapon, alt, 0) != 0) return true;
  if (!(buttons & BUTTON_ATTACK2) || BG_PlayerClipAmmo(ps, weapon, alt, 1) == 0) return false;
  // The second attack button with a loaded second clip counts as firing just for dual wield or
  // fire type 6.
  return ps->dualWield == 1 || BG_GetWeaponFireType(weapon, alt) == 6;
}

bool HandCanFire(uint32_t state) { return state == 0 || state == 6 || state == 7; }

// Step 8: the captured-input and firing entity flags.
void PM_UpdateFiringFlags(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  const uint32_t buttons = pm->cmd.buttons;
  if (buttons & BUTTON_INPUT_CAPTURED) {
    ps->eFlags |= EF_INPUT_CAPTURED;
  } else {
    ps->eFlags &= ~EF_INPUT_CAPTURED;
  }
  // Cleared first and earned again in each step, so the flag cannot outlast the conditions below.
  // One hand able to fire is enough.
  ps->eFlags &= ~EF_FIRING;
  if (ps->pm_type != PM_TYPE_FROZEN && !(ps->moveFlags & PMF_HELD) &&
      (HandCanFire(ps->hands[0].weaponState) || HandCanFire(ps->hands[1].weaponState)) &&
      PM_FiringTest(ps, buttons)) {
    ps->eFlags |= EF_FIRING;
  }
}

// Step 10: the seed starts from the view yaw's bits and the command time, so prediction and
// server draw alike.
uint32_t PM_StepSeed(const PlayerState* ps, int32_t serverTime) {
  uint32_t yawBits;
  // The bits are copied, not converted, so fractions of a degree change the seed too. The unsigned
  // sum may wrap.
  std::memcpy(&yawBits, &ps->viewAngles[YAW], sizeof(yawBits));
  uint32_t seed = yawBits + static_cast<uint32_t>(serverTime);
  BG_AdvanceSeed(&seed);
  return seed;
}

bool PM_MeleeChargeMayRun(const PlayerState* ps) {
  return ps->pm_type == PM_TYPE_NORMAL && !(ps->eFlags & EF_SEATED) &&
         !(ps->moveFlags & (PMF_MANTLE | PMF_LADDER)) &&
         !(ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE) && !(ps->statusFlags & PSF_LAST_STAND) &&
         (ps->moveFlags & PMF_MELEE_CHARGE);
}

// Step 19.
void PM_UpdateMeleeChargeTimer(PlayerMoveState* pm, const PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  if (PM_MeleeChargeMayRun(ps)) {
    // A time of 0 means the charge has not started yet. It then counts down in the same step: 200
    // ms in steps of 50 goes to 150, 100 and 50, and ends in the fourth.
    if (ps->meleeChargeTime == 0) PM_StartMeleeCharge(pm);
    ps->meleeChargeTime -= pml->msec;
    if (ps->meleeChargeTime > 0) return;
  }
  // Reached when the time has run out and also in steps where no charge may run, so a charge
  // interrupted by a ladder, a mantle or last stand ends here.
  PM_EndMeleeCharge(ps);
}

void PM_LadderToDrop(PlayerState* ps) {
  if (ps->moveFlags & PMF_LADDER) {
    ps->moveFlags &= ~PMF_LADDER;
    ps->moveFlags |= PMF_LADDER_DROP;
  }
}

void PM_UpdateAimWalkFlag(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  // The flag is rebuilt from nothing and depends on PMF_ADS, so callers run
  // PM_UpdateAimDownSightFlag first.
  ps->moveFlags &= ~PMF_AIM_WALK;
  if (ps->pm_type < PM_TYPE_DEAD && (pm->cmd.buttons & BUTTON_ADS) &&
      !(ps->moveFlags & PMF_PRONE) && (ps->moveFlags & PMF_ADS) && !(ps->eFlags & EF_SEATED) &&
      !HandInState(ps->hands[0].weaponState, 9, 13) && !(ps->perks[0] & PERK0_NO_AIM_WALK)) {
    ps->moveFlags |= PMF_AIM_WALK;
  }
}

}  // namespace

void PM_RunMoveTimer(PlayerState* ps, int32_t msec) {
  if (ps->pmTime == 0) return;
  if (msec >= ps->pmTime) {
    // Jump recovery, landing and knockback share this one timer. The jump flag must be tested
    // before the next line clears all three.
    if (ps->moveFlags & PMF_JUMP_RECOVERY) PM_EndJumpState(ps);
    ps->moveFlags &= ~(PMF_JUMP_RECOVERY | PMF_TIME_LAND | PMF_TIME_KNOCKBACK);
    ps->pmTime = 0;
  } else {
    ps->pmTime -= msec;
  }
}

namespace {

void PM_TakeAnimTrigger(PlayerState* ps, PlayerMoveLocals* pml) {
  // The trigger moves into the step's locals and is cleared in the player state, so it is consumed
  // once. One raised later in the step is left for the next.
  pml->pendingAnimTrigger = ps->pendingAnimTrigger;
  ps->pendingAnimTrigger = 0;
}

void PM_ClearGround(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  pm->ps->groundEntityNum = BG_ENTITY_NONE;
  pml->groundPlane = 0;
  PM_SetNearGround(pm, pml, 0);
  pml->walking = 0;
}

int32_t CountDown(int32_t timer, int32_t amount) {
  return timer > amount ? timer - amount : 0;
}

// Timers count 0.1 ms; a legs animation that follows the movement speed runs at its factor.
void PM_RunAnimTimers(PlayerMoveState* pm, const PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  // A 50 ms step takes 500 off the timer. With a speed factor of 0.5 the legs lose 250, while the
  // torso still loses 500.
  int32_t legs = 10 * pml->msec;
  if (BG_AnimFollowsMoveSpeed(ps->legsAnim)) {
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = ps->origin[i] - pml->previousOrigin[i];
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    legs = static_cast<int32_t>(
        static_cast<float>(legs) *
        BG_AnimMoveSpeedFactor(distance / pml->frametime, ps->legsAnim, ps->legsTimer, 1.0f));
  }
  ps->legsTimer = CountDown(ps->legsTimer, legs);
  ps->torsoTimer = CountDown(ps->torsoTimer, 10 * pml->msec);
}

// A dead or last-stand body on the ground loses 20 units/s per step.
void PM_SlowDownBody(PlayerState* ps) {
  float* v = ps->velocity;
  const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The early stop avoids dividing by 0 and keeps the scale from turning negative, which would
  // reverse the body. Above it, a speed of 100 is scaled by 0.8 to 80.
  if (speed <= 20.0f) {
    ZeroVelocity(ps);
    return;
  }
  const float scale = (speed - 20.0f) / speed;
  for (int i = 0; i < 3; ++i) v[i] *= scale;
}

// Step 22: a player blocked to less than half his speed keeps only what he really moved.
void PM_CorrectVelocity(PlayerState* ps, const PlayerMoveLocals* pml) {
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = ps->origin[i] - pml->previousOrigin[i];
  const float moved = (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / (pml->frametime * pml->frametime);
  const float* v = ps->velocity;
  // Both sides are squares, so the factor 0.25 means half the speed. With a velocity of 200 and 4
  // units moved in 50 ms, the real speed is 80: 6400 is below 10000, and the velocity becomes 80.
  if (moved < (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 0.25f) {
    for (int i = 0; i < 3; ++i) ps->velocity[i] = d[i] / pml->frametime;
  }
}

void PM_RoundVelocity(PlayerState* ps) {
  // Rounds to the nearest whole unit with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
  // Anything smaller than half a unit comes to rest at 0.
  for (float& v : ps->velocity) v = std::floor(v + 0.5f);
}

// The pm types that skip normal movement.
void PM_HeldMove(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  PM_LadderToDrop(ps);
  PM_ClearGround(pm, pml);
  // No ground or air move follows in this routine. With EF_FORCE_STAND the velocity is kept in the
  // player state.
  if (!(ps->eFlags & EF_FORCE_STAND)) ZeroVelocity(ps);
  PM_UpdateAimDownSightFlag(pm, pml);
  PM_UpdateSprint(pm, pml);
  PM_UpdateAimWalkFlag(pm);
  PM_RunMoveTimer(ps, pml->msec);
  PM_TakeAnimTrigger(ps, pml);
  PM_UpdateStance(pm, pml);
  PM_UpdateFootsteps(pm, pml);
  PM_UpdateWeapon(pm, pml);
  PM_RunAnimTimers(pm, pml);
}

void PM_NoClipMove(PlayerMoveState* pm, PlayerMoveLocals* pml, bool level) {
  PlayerState* ps = pm->ps;
  PM_LadderToDrop(ps);
  PM_UpdateAimDownSightFlag(pm, pml);
  PM_UpdateSprint(pm, pml);
  PM_UpdateAimWalkFlag(pm);
  PM_RunMoveTimer(ps, pml->msec);
  PM_TakeAnimTrigger(ps, pml);
  if (level) {
    PM_FreeFlyLevelMove(pm, pml);
    // The type is written again after the move, so the next step takes this branch whatever the
    // move left there.
    ps->pm_type = PM_TYPE_NOCLIP_LEVEL;
  } else {
    PM_FreeFlyMove(pm, pml);
  }
  // This routine runs no weapon update, so the aim blend is advanced directly.
  PM_UpdateAimDownSightLerp(pm, pml->msec);
  PM_RunAnimTimers(pm, pml);
}

void PM_SpectatorStep(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  PM_LadderToDrop(ps);
  // Mantles are carried forward in PM_NormalStep alone, so one still in progress is dropped here.
  PM_CancelMantle(ps);
  PM_UpdateAimDownSightFlag(pm, pml);
  PM_UpdateSprint(pm, pml);
  PM_UpdateAimWalkFlag(pm);
  PM_UpdateStance(pm, pml);
  PM_RunMoveTimer(ps, pml->msec);
  PM_TakeAnimTrigger(ps, pml);
  PM_SpectatorMove(pm, pml);
  PM_UpdateAimDownSightLerp(pm, pml->msec);
  PM_RunAnimTimers(pm, pml);
}

void PM_FrozenStep(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  // Neither the move timer nor the animation timers run in this routine, so they hold their values
  // until the player leaves this type.
  PM_LadderToDrop(pm->ps);
  PM_UpdateAimDownSightFlag(pm, pml);
  PM_UpdateSprint(pm, pml);
  PM_UpdateAimDownSightLerp(pm, pml->msec);
}

void PM_SeatedStep(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  PM_LadderToDrop(ps);
  PM_ClearGround(pm, pml);
  ZeroVelocity(ps);
  PM_UpdateAimDownSightFlag(pm, pml);
  PM_UpdateSprint(pm, pml);
  PM_UpdateAimWalkFlag(pm);
  PM_Weapon_ToggleNightVision(pm);
  PM_RunMoveTimer(ps, pml->msec);
  PM_TakeAnimTrigger(ps, pml);
  PM_UpdateStance(pm, pml);
  PM_UpdateAimDownSightLerp(pm, pml->msec);
  PM_UpdateFootsteps(pm, pml);
  // A turret keeps the weapon logic running. In other seats the weapon state is reset in each
  // step.
  if (ps->eFlags & EF_TURRET) {
    PM_UpdateWeapon(pm, pml);
  } else {
    PM_ResetWeaponState(ps, pm->gameModule);
  }
  PM_RunAnimTimers(pm, pml);
}

void PM_NormalStep(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t stepStartMoveFlags,
                   const int32_t* sprintCopy) {
  PlayerState* ps = pm->ps;
  // A mantling player skips this group because the mantle branch below has its own copy of the
  // updates and needs no ground trace.
  if (!(ps->moveFlags & PMF_MANTLE)) {
    PM_UpdateAimDownSightFlag(pm, pml);
    PM_UpdateSprint(pm, pml);
    PM_UpdateAimWalkFlag(pm);
    PM_UpdateStance(pm, pml);
    PM_TraceGround(pm, pml);
  }
  // This call can change PMF_MANTLE, so the flag is tested again below. It receives the move flags
  // and sprint state saved at the start of the step, because the updates above may already have
  // altered them.
  PM_CheckMantle(pm, pml, stepStartMoveFlags, sprintCopy);
  if (ps->moveFlags & PMF_MANTLE) {
    PM_LadderToDrop(ps);
    ps->groundEntityNum = BG_ENTITY_NONE;
    pml->walking = 0;
    pml->groundPlane = 0;
    PM_UpdateAimDownSightFlag(pm, pml);
    PM_UpdateSprint(pm, pml);
    PM_UpdateAimWalkFlag(pm);
    PM_UpdateStance(pm, pml);
    PM_MantleMove(pm, ps, pml);
    PM_UpdateWeapon(pm, pml);
    // Leaving here skips the move and animation timers, footsteps and the velocity correction, so
    // the mantle move has the last word on the velocity.
    return;
  }
  PM_UpdateProneYaw(pm, pml);
  PM_RunMoveTimer(ps, pml->msec);
  PM_TakeAnimTrigger(ps, pml);
  if ((ps->pm_type >= PM_TYPE_DEAD || (ps->statusFlags & PSF_LAST_STAND)) && pml->walking) {
    PM_SlowDownBody(ps);
  }
  PM_CheckLadder(pm, pml);
  if (ps->moveFlags & PMF_LADDER) {
    PM_LadderMove(pm, pml);
  } else if (pml->walking) {
    PM_MoveOnGround(pm, pml);
  } else {
    PM_MoveInAir(pm, pml);
  }
  // Traced again because the move changed the position. The footsteps and weapon update that
  // follow then work with the ground at the new place.
  PM_TraceGround(pm, pml);
  PM_UpdateFootsteps(pm, pml);
  PM_UpdateWeapon(pm, pml);
  PM_CheckFoliageSound(pm);
  // This must come after the move, as it compares the new origin with the saved one, and before
  // PM_RoundVelocity, so that a corrected velocity is rounded as well.
  PM_CorrectVelocity(ps, pml);
  PM_RunAnimTimers(pm, pml);
  PM_RoundVelocity(ps);
}

}  // namespace

bool PM_WeaponBlocksMovement(const PlayerState* ps) {
  // The off-hand action is looked for in hand 0 and judged by the off-hand weapon's definition.
  // States 6 and 7 below count in either hand and are judged by the active weapon in its current
  // mode.
  if (HandInState(ps->hands[0].weaponState, 17, 23) &&
      BG_WeaponDefFreezesMovement(BG_GetWeaponDef(BG_GetWeaponIndex(ps->offHandWeapon)))) {
    return true;
  }
  const auto busy = [](uint32_t s) { return s == 6 || s == 7; };
  if (!busy(ps->hands[0].weaponState) && !busy(ps->hands[1].weaponState)) return false;
  const WeaponValue active = BG_GetPlayerActiveWeapon(ps);
  if (!BG_GetWeaponDef(BG_GetWeaponIndex(active))) return false;
  return BG_WeaponDefFreezesMovement(
      BG_WeaponDefForIndex(BG_GetWeaponIndex(active), BG_PlayerInAltMode(ps)));
}

void BG_PlayerMoveStep(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  UserCmd* cmd = &pm->cmd;

  BG_AnimUpdateConditions(pm);
  // The charge forces a full run forward. It is set before the freezes so that they can still
  // cancel it.
  if (ps->moveFlags & PMF_MELEE_CHARGE) {
    cmd->forwardmove = 127;
    cmd->rightmove = 0;
  }
  PM_ApplyInputFreezes(pm);
  if (cmd->buttons & BUTTON_INPUT_CAPTURED) {
    cmd->buttons &= BUTTONS_KEPT_CAPTURED;
    ZeroMoves(cmd);
  }
  if (ps->moveFlags & PMF_NO_FIRE) cmd->buttons &= ~BUTTON_ATTACK;
  // The change lasts beyond this step, and BG_PlayerMove restores the mask after its last one.
  if (ps->pm_type >= PM_TYPE_DEAD) pm->tracemask &= ~CONTENTS_BODY_MASK;

  PM_UpdateProneBlocked(pm, BG_IsScopeOverlayActive(ps));
  // Worked out before PM_UpdateStance can change the target height, and used again further down,
  // so both tests see the stance the step began with.
  const bool lowStance = ps->viewHeightTarget == PM_VIEWHEIGHT_LAST_STAND ||
                         ps->viewHeightTarget == PM_VIEWHEIGHT_PRONE;
  if (lowStance && (ps->moveFlags & PMF_ADS) && !BG_IsScopeOverlayActive(ps)) ZeroMoves(cmd);
  PM_UpdateFiringFlags(pm);
  // The hold ends once attack and prone are both up. The buttons are tested after the masks above
  // have been applied.
  if (ps->pm_type < PM_TYPE_DEAD && !(cmd->buttons & (BUTTON_ATTACK | BUTTON_PRONE))) {
    ps->moveFlags &= ~PMF_HELD;
  }

  PlayerMoveLocals pml;
  std::memset(&pml, 0, sizeof(pml));
  // Taken before PM_UpdateViewAngles, so the seed uses the yaw from the start of the step.
  pml.seed = PM_StepSeed(ps, cmd->serverTime);

  // The difference is taken in 64 bits so that distant times cannot overflow before the clamp.
  int64_t msec = static_cast<int64_t>(cmd->serverTime) - ps->commandTime;
  if (msec < PMOVE_MIN_MSEC) msec = PMOVE_MIN_MSEC;
  if (msec > PMOVE_MAX_MSEC) msec = PMOVE_MAX_MSEC;
  pml.msec = static_cast<int32_t>(msec);
  // The full server time is taken even if the step length was clamped, so the difference is not
  // made up later. This is also what ends the loop in BG_PlayerMove.
  ps->commandTime = cmd->serverTime;
  pml.frametime = static_cast<float>(pml.msec) * 0.001f;

  std::memcpy(pml.previousOrigin, ps->origin, sizeof(pml.previousOrigin));
  std::memcpy(pml.previousVelocity, ps->velocity, sizeof(pml.previousVelocity));
  BG_GetGroundUpDirection(ps, pm->gameModule, pml.groundUp);
  int32_t sprintCopy[5];
  std::memcpy(sprintCopy, ps->sprintState, sizeof(sprintCopy));
  const uint32_t stepStartMoveFlags = ps->moveFlags;

  PM_UpdateAimSpreadScale(pm, &pml);
  if (PM_MeleeChargeMayRun(ps)) PM_UpdateMeleeChargeTargets(pm);
  PM_UpdateViewAngles(pm, ps, static_cast<float>(pml.msec), cmd, pm->gameModule);
  // The axes come from the angles just updated, so movement in this step follows the new view.
  Math_AngleVectors(ps->viewAngles, pml.forward, pml.right, pml.up);

  // With no movement input the flag keeps its last value. Sideways movement alone clears it.
  if (cmd->forwardmove < 0) {
    ps->moveFlags |= PMF_BACKPEDAL;
  } else if (cmd->forwardmove > 0 || cmd->rightmove != 0) {
    ps->moveFlags &= ~PMF_BACKPEDAL;
  }
  // Done after the backpedal test, so that flag still follows the input of a player in last stand.
  if (ps->pm_type >= PM_TYPE_DEAD || (ps->statusFlags & PSF_LAST_STAND)) ZeroMoves(cmd);
  if (lowStance && (ps->moveFlags & PMF_PRONE_BLOCKED)) ZeroMoves(cmd);
  ps->mantleState.mantleFlags &= ~static_cast<int32_t>(MANTLE_FLAGS_CLEARED_PER_STEP);
  PM_UpdateMeleeChargeTimer(pm, &pml);
  if (ps->statusFlags & PSF_LAST_STAND) {
    PM_LadderToDrop(ps);
    // Without the seat flag, a player in last stand reaches PM_NormalStep below and not
    // PM_SeatedStep.
    ps->eFlags &= ~EF_SEATED;
  }

  switch (ps->pm_type) {
    case PM_TYPE_HELD:
    case PM_TYPE_HELD_LINKED:
      PM_HeldMove(pm, &pml);
      return;
    case PM_TYPE_NOCLIP:
      PM_NoClipMove(pm, &pml, false);
      return;
    case PM_TYPE_NOCLIP_LEVEL:
      PM_NoClipMove(pm, &pml, true);
      return;
    case PM_TYPE_SPECTATOR:
      PM_SpectatorStep(pm, &pml);
      return;
    case PM_TYPE_FROZEN:
      PM_FrozenStep(pm, &pml);
      return;
    default:
      break;
  }
  if (ps->eFlags & EF_SEATED) {
    PM_SeatedStep(pm, &pml);
  } else {
    PM_NormalStep(pm, &pml, stepStartMoveFlags, sprintCopy);
  }
}

void BG_PlayerMove(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  UserCmd* cmd = &pm->cmd;
  if ((ps->moveFlags & PMF_REMOTE_VIEW) || (cmd->buttons & BUTTON_REMOTE_CONTROL)) {
    cmd->buttons &= BUTTONS_KEPT_REMOTE;
    ZeroMoves(cmd);
  }
  if (ps->linkFlags & PLF_VIEW_FOLLOWS_LINK) {
    cmd->buttons &= ~BUTTONS_CLEARED_BY_LINK;
    ZeroMoves(cmd);
  }
  const int32_t finalTime = cmd->serverTime;
  // A command older than the state changes nothing in the player state. An equal time passes on,
  // runs no step and still scales the prone tilt.
  if (finalTime < ps->commandTime) return;
  if (static_cast<int64_t>(finalTime) - ps->commandTime > PMOVE_MAX_LAG_MSEC) {
    // Time beyond the limit is skipped and not simulated, which bounds the number of steps after a
    // long gap.
    ps->commandTime = finalTime - PMOVE_MAX_LAG_MSEC;
  }
  pm->numtouch = 0;
  // The bodies a command starts inside are passed for the rest of that command only: a record
  // kept across commands (the client's prediction) starts the next one with the caller's mask,
  // as a fresh one (the server's) does.
  const uint32_t tracemask = pm->tracemask;
  while (ps->commandTime != finalTime) {
    const int32_t left = finalTime - ps->commandTime;
    const int32_t msec = left < PMOVE_MAX_STEP_MSEC ? left : PMOVE_MAX_STEP_MSEC;
    // The command's own time is moved along step by step and ends at finalTime again. With a
    // maximum step of 50, for example, 120 ms would run as 50, 50 and 20.
    cmd->serverTime = ps->commandTime + msec;
    BG_PlayerMoveStep(pm);
    // The copy is of the trimmed command, so the next step compares its input with what was really
    // applied.
    pm->oldcmd = pm->cmd;
  }
  pm->tracemask = tracemask;
  PM_ScaleProneTilt(ps, pm);
}

void PM_ScaleProneTilt(const PlayerState* ps, PlayerMoveState* pm) {
  if (ps->viewHeightTarget != PM_VIEWHEIGHT_PRONE &&
      ps->viewHeightTarget != PM_VIEWHEIGHT_LAST_STAND) {
    pm->proneTiltPitch = 0.0f;
    pm->proneTiltRoll = 0.0f;
    return;
  }
  float f = 1.0f;
  if (ps->viewHeightLerpTime != 0) {
    const int32_t duration =
        BG_GetStanceTransitionTime(ps->viewHeightLerpTarget, ps->viewHeightLerpDown != 0);
    f = static_cast<float>(ps->commandTime - ps->viewHeightLerpTime) /
        static_cast<float>(duration);
    if (f < 0.0f) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    // The tilt grows on the way down and fades on the way up. With 100 of 400 ms gone, the factor
    // is 0.25 going down and 0.75 going up.
    if (!ps->viewHeightLerpDown) f = 1.0f - f;
  }
  pm->proneTiltPitch = BG_WrapAngle(pm->proneTiltPitch) * f;
  pm->proneTiltRoll = BG_WrapAngle(pm->proneTiltRoll) * f;
}
