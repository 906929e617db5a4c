/*
 * Turns a user command into the player's view angles, bounds them by what the player is doing, and
 * moves the lean. PM_UpdateViewAngles chooses the path: dead, remote view, limited view, mantle,
 * ladder or prone. The view is the command's angle plus deltaAngles, so a limit here that moves
 * the view adds the same amount to the delta; otherwise the next command would bring the old angle
 * back. The previous yaw and the turret's centre have to be settled before the command is applied.
 * When prone, the body turns first, then the view is pulled towards it, and the fixed limits come
 * last.
 */
#include "bgame/bg_view.h"

#include <cmath>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_ladder.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_prone.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"

namespace {

constexpr float kAngleUnit = 360.0f / 65536.0f;
constexpr float kViewLimitFree = 180.0f;
constexpr float kProneTurnAlways = 80.0f;
constexpr float kProneSettle = 0.98f;
constexpr float kProneBodyLength = 45.0f;
constexpr float kProneYawSpan = 240.0f;
constexpr float kTurretCentreRate = 2.0f;
constexpr float kLeanRollScale = 16.0f;
constexpr float kLeanDistance = 20.0f;
constexpr int32_t EF_NO_LEAN = EF_SEATED | EF_FORCE_STAND;

// A command value of 16384 is 90 degrees.
float CommandAngle(const UserCmd* cmd, int axis) {
  return static_cast<float>(cmd->angles[axis]) * kAngleUnit;
}

// In this stance the prone body turns without the ground checks below.
bool LastStand(const PlayerState* ps) { return BG_GetStanceIndex(ps) == 3; }

float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

// The limit on one axis: the view is put at the edge and the excess goes into the delta.
void ClampAxisAround(PlayerState* ps, int axis, float offset, float centre, float range) {
  float e;
  if (offset > range) {
    e = offset - range;
  } else if (offset < -range) {
    e = offset + range;
  } else {
    return;
  }
  // The offset is centre minus view. With centre 90, range 45 and a view of 30 it is 60, so e is
  // 15: the delta grows by 15 and the view goes to 45.
  ps->deltaAngles[axis] += e;
  ps->viewAngles[axis] = BG_AngleTo360(e > 0.0f ? centre - range : centre + range);
}

bool ProneFitsAt(const PlayerState* ps, float yaw, uint8_t module) {
  return BG_CheckProne(static_cast<uint16_t>(ps->clientNum), ps->origin, PM_PRONE_RADIUS,
                       PM_PRONE_HEIGHT, yaw, nullptr, nullptr, true,
                       ps->groundEntityNum != BG_ENTITY_NONE, true, module, false,
                       kProneBodyLength, true, nullptr);
}

// Step 2: the body turns towards the view where the ground lets it.
bool TurnProneBody(PlayerMoveState* pm, PlayerState* ps, float msec, const UserCmd* cmd,
                   uint8_t module) {
  bool changed = false;
  const bool lastStand = LastStand(ps);
  const float d = Math_AngleDelta(ps->proneYaw, ps->viewAngles[YAW]);
  const bool moving = cmd->forwardmove != 0 || cmd->rightmove != 0;
  // The body follows when the view is more than 80 degrees away, on a move while the two differ,
  // or with the prone button held. Otherwise it lies still and the view turns alone.
  if (!(std::fabs(d) > kProneTurnAlways || (moving && d != 0.0f) || (cmd->buttons & BUTTON_PRONE))) {
    return changed;
  }
  const float step = msec * VIEW_PRONE_TURN_RATE * 0.001f;
  float target;
  // A full step would overshoot, so the body takes the view's yaw itself.
  if (step > std::fabs(d)) {
    target = ps->viewAngles[YAW];
  } else {
    target = d > 0.0f ? ps->proneYaw - step : ps->proneYaw + step;
  }
  float lastMove = 1.0f;
  // A refused target walks back towards the body's present yaw one degree at a time. The last step
  // is shorter than a degree and lands on that yaw; if even that is refused, the body stays as it
  // is and the result tells the caller.
  while (!lastStand && !PM_ProneYawAllowed(pm, ps, target, module)) {
    if (lastMove < 1.0f) return changed;
    const float d2 = Math_AngleDelta(ps->proneYaw, target);
    if (std::fabs(d2) > 1.0f) {
      target += Sign(d2);
      lastMove = 1.0f;
    } else {
      target += d2;
      lastMove = std::fabs(d2);
      changed = true;
    }
    target = BG_AngleTo360(target);
  }
  if (lastStand) {
    ps->proneYaw = target;
  } else if (ProneFitsAt(ps, ps->viewAngles[YAW], module) && ProneFitsAt(ps, target, module)) {
    ps->proneYaw = target;
  } else {
    // The ground has to take the body at the view's yaw as well as at the target, or the turn
    // counts as refused.
    changed = true;
  }
  return changed;
}

// Step 3: the view is pulled back to where the body may lie.
float PullViewToBody(PlayerMoveState* pm, PlayerState* ps, uint8_t module, bool* changed) {
  float d = Math_AngleDelta(ps->proneYaw, ps->viewAngles[YAW]);
  if (d == 0.0f) return d;
  const bool lastStand = LastStand(ps);
  float y = ps->proneYaw;
  float lastPull = 1.0f;
  // Each round tests the body's yaw against the present view, then pulls the view at most one
  // degree closer. The body's yaw is stored only after the tests have passed.
  for (;;) {
    const bool fits = lastStand || ProneFitsAt(ps, y, module);
    if (fits && (lastStand || PM_ProneYawAllowed(pm, ps, y, module))) {
      ps->proneYaw = y;
      break;
    }
    // The last pull was under a degree, so the view has met the body's yaw and nothing is left to
    // pull.
    if (lastPull < 1.0f) break;
    const float s = std::fabs(d) > 1.0f ? Sign(d) : d;
    lastPull = std::fabs(s);
    *changed = true;
    ps->deltaAngles[YAW] += s;
    ps->viewAngles[YAW] = BG_AngleTo360(ps->viewAngles[YAW] + s);
    d = Math_AngleDelta(ps->proneYaw, ps->viewAngles[YAW]);
    if (!fits) y = BG_AngleTo360(y + d);
  }
  return d;
}

// How far the lean moves in msec towards its maximum; a time below 1 never moves it.
float LeanStep(float msec, int32_t time, float max) {
  // 50 ms with a time of 200 moves a quarter of max; the caller stops the lean at its limit.
  return time < 1 ? 0.0f : msec / static_cast<float>(time) * max;
}

}  // namespace

void PM_ApplyCommandAngles(PlayerState* ps, const UserCmd* cmd) {
  const bool freePitch = (ps->pm_type == PM_TYPE_HELD || ps->pm_type == PM_TYPE_HELD_LINKED) &&
                         (ps->linkFlags & PLF_FREE_PITCH);
  for (int i = 0; i < 3; ++i) {
    const float a = CommandAngle(cmd, i);
    float v = BG_WrapAngle(a + ps->deltaAngles[i]);
    if (i == PITCH && !freePitch) {
      if (v > VIEW_PITCH_LIMIT) {
        v = VIEW_PITCH_LIMIT;
        // The delta is set so that this command gives exactly the limit. A command 10 degrees past
        // it leaves a delta of -10, and moving the command back by 5 lowers the view by 5 at once,
        // with no excess to undo first.
        ps->deltaAngles[i] = VIEW_PITCH_LIMIT - a;
      } else if (v < -VIEW_PITCH_LIMIT) {
        v = -VIEW_PITCH_LIMIT;
        ps->deltaAngles[i] = -VIEW_PITCH_LIMIT - a;
      }
    }
    ps->viewAngles[i] = BG_WrapAngle(v);
  }
}

void PM_SetViewFromCommand(PlayerState* ps, const UserCmd* cmd) {
  for (int i = 0; i < 3; ++i) {
    // There is no pitch limit here, and the delta stays as it is.
    ps->viewAngles[i] = BG_WrapAngle(CommandAngle(cmd, i) + ps->deltaAngles[i]);
  }
}

bool PM_IsViewLimited(const PlayerState* ps) {
  if (ps->pm_type == PM_TYPE_HELD && !(ps->linkFlags & PLF_FREE_PITCH)) return true;
  return (ps->linkFlags & PLF_VIEW_FOLLOWS_LINK) || (ps->eFlags & EF_SEATED);
}

void PM_ClampViewToLimits(PlayerState* ps, float yawBefore) {
  const float* centre = ps->viewLimitCentre;
  const float* range = ps->viewLimitRange;
  // A range of 180 or more switches off the limit of its axis.
  if (range[0] < kViewLimitFree) {
    ClampAxisAround(ps, PITCH, Math_AngleDelta(centre[0], ps->viewAngles[PITCH]), centre[0],
                    range[0]);
  }
  if (range[1] < kViewLimitFree) {
    // Measured from the previous yaw, so a turn past the back still counts as a turn.
    const float o = Math_AngleDelta(centre[1], yawBefore) +
                    Math_AngleDelta(yawBefore, ps->viewAngles[YAW]);
    // With centre 0, range 175 and a turn from 170 to 190, the offset is -170 - 20 = -190, so the
    // view stops at 175. Measured directly, 190 would be 170 degrees away on the other side and
    // pass.
    ClampAxisAround(ps, YAW, o, centre[1], range[1]);
  }
}

void PM_UpdateTurretViewCentre(PlayerMoveState* pm, float msec) {
  PlayerState* ps = pm->ps;
  const uint8_t module = pm->gameModule;
  const WeaponValue weapon = BG_GetUsedWeapon(module, ps);
  float arcs[4];
  BG_GetWeaponDefTurretArcs(BG_GetWeaponDef(BG_GetWeaponIndex(weapon)), arcs);
  const GameModuleCallbacks* row = BG_GetGameModuleCallbacks(module);
  if (!row->entityPose) return;
  EntityPoseQuery pose{};
  pose.mode = ENTITY_POSE_ORIENTATION;
  // Without a pose the centre stays where it was.
  if (!row->entityPose(BG_GetModuleSelector(module), ps->usedEntityNum, &pose)) return;

  // Uneven arcs have their middle off the turret's forward line: 60 on one side and 20 on the
  // other put it 20 degrees over, leaving 40 to each side.
  const float arcCentre[3] = {(arcs[3] - arcs[2]) * 0.5f, (arcs[0] - arcs[1]) * 0.5f, 0.0f};
  quat_t qe;
  Math_AnglesToQuat(pose.angles, qe);
  const float x = qe[0], y = qe[1], z = qe[2], w = qe[3];
  // This is the turret's own up axis, taken from its orientation. The yaw is turned about it and
  // not about the world's vertical, which is a different axis once the turret is tilted.
  const vec3_t up = {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
  quat_t qy, qc, turned;
  Quat_FromAxisAngle(pose.angles[YAW] * 0.01745329f, up, qy);
  Math_AnglesToQuat(arcCentre, qc);
  Quat_Multiply(qc, qy, turned);
  vec3_t target;
  Quat_ToAngles(turned, target);
  const float dt = msec / 1000.0f;
  for (int i = 0; i < 2; ++i) {
    // The centre eases towards the target instead of jumping, which would drag a clamped view
    // along with it. The ranges are not touched here.
    ps->viewLimitCentre[i] = BG_AngleTo360(
        Math_AngleLerpTowards(target[i], ps->viewLimitCentre[i], kTurretCentreRate, dt));
  }
}

void PM_ClampMantleYaw(PlayerState* ps) {
  const float mantleYaw = ps->mantleState.mantleYaw;
  ClampAxisAround(ps, YAW, Math_AngleDelta(mantleYaw, ps->viewAngles[YAW]), mantleYaw,
                  MANTLE_MAX_YAW_OFFSET);
}

float BG_MantleTurnScale(const PlayerState* ps, float amount) {
  if (!(ps->moveFlags & PMF_MANTLE)) return amount;
  const float d = Math_AngleDelta(ps->mantleState.mantleYaw, ps->viewAngles[YAW]);
  // Past the limit a turn either way gives 0. Inside it, a turn whose sign is opposite to d
  // shrinks linearly, so halfway to the limit an amount of -4 becomes -2; one with the same sign
  // passes whole.
  if (std::fabs(d) > MANTLE_MAX_YAW_OFFSET) return 0.0f;
  if (d > 0.0f && amount < 0.0f) return amount * (1.0f - d / MANTLE_MAX_YAW_OFFSET);
  if (d < 0.0f && amount > 0.0f) return amount * (1.0f - std::fabs(d) / MANTLE_MAX_YAW_OFFSET);
  return amount;
}

bool PM_ProneYawAllowed(PlayerMoveState* pm, const PlayerState* ps, float yaw, uint8_t module) {
  const float d = Math_AngleDelta(yaw, ps->viewAngles[YAW]);
  const float f = std::fabs(d) / kProneYawSpan;
  const float w = 1.0f - f;
  // The body is tested between the asked yaw and the view, with a length blended to match. For a
  // difference of 60 degrees f is 0.25 and w is 0.75: the tested yaw lies 45 degrees towards the
  // view, and the length is three quarters PM_PRONE_BODY_LENGTH and one quarter 45. A null pm just
  // leaves out the tilt results.
  return BG_CheckProne(static_cast<uint16_t>(ps->clientNum), ps->origin, PM_PRONE_RADIUS,
                       PM_PRONE_HEIGHT, BG_AngleTo360(yaw - w * d),
                       pm ? &pm->proneTiltPitch : nullptr, pm ? &pm->proneTiltRoll : nullptr,
                       true, ps->groundEntityNum != BG_ENTITY_NONE, true, module, false,
                       w * PM_PRONE_BODY_LENGTH + f * kProneBodyLength, !LastStand(ps), nullptr);
}

void PM_LimitProneYawOffset(PlayerState* ps, float offset, bool changed, float yawBefore,
                            float commandedYaw) {
  // This limit holds for accepted turns too; the event and the settling below are for refused
  // ones.
  ClampAxisAround(ps, YAW, offset, ps->proneYaw, VIEW_PRONE_YAW_LIMIT);
  if (!changed) return;
  PM_AddEvent(EV_STANCE_INVALID, 3, ps);
  // The view settles back where it was before the refused turn.
  const float d2 = Math_AngleDelta(yawBefore, ps->viewAngles[YAW]);
  // It settles only over a degree or less, and only if the commanded yaw lies on the same side as
  // the old one. From 49.5 with an old yaw of 50, the view goes to 49.99.
  if (std::fabs(d2) <= 1.0f && Math_AngleDelta(commandedYaw, ps->viewAngles[YAW]) * d2 > 0.0f) {
    ps->viewAngles[YAW] = BG_AngleTo360(ps->viewAngles[YAW] + kProneSettle * d2);
    ps->deltaAngles[YAW] += kProneSettle * d2;
  }
}

void PM_ClampPronePitch(PlayerState* ps) {
  const float centre = ps->proneViewPitch;
  const float d = Math_AngleDelta(centre, ps->viewAngles[PITCH]);
  float e;
  if (d > VIEW_PRONE_PITCH_LIMIT) {
    e = d - VIEW_PRONE_PITCH_LIMIT;
  } else if (d < -VIEW_PRONE_PITCH_LIMIT) {
    e = d + VIEW_PRONE_PITCH_LIMIT;
  } else {
    return;
  }
  ps->deltaAngles[PITCH] += e;
  // The wrapped form keeps the pitch signed; ClampAxisAround would store -10 as 350.
  ps->viewAngles[PITCH] = BG_WrapAngle(e > 0.0f ? centre - VIEW_PRONE_PITCH_LIMIT
                                                : centre + VIEW_PRONE_PITCH_LIMIT);
}

void PM_UpdateProneView(PlayerMoveState* pm, PlayerState* ps, float msec, const UserCmd* cmd,
                        uint8_t module, float yawBefore) {
  // Kept now because the pull overwrites the view, and the settling needs to know which way the
  // command turned.
  const float commandedYaw = ps->viewAngles[YAW];
  bool changed = TurnProneBody(pm, ps, msec, cmd, module);
  const float d = PullViewToBody(pm, ps, module, &changed);
  PM_LimitProneYawOffset(ps, d, changed, yawBefore, commandedYaw);
  PM_ClampPronePitch(ps);
}

void PM_UpdateLean(PlayerState* ps, float msec, const UserCmd* cmd, uint8_t module) {
  float dir = 0.0f;
  const bool inJump = ps->groundEntityNum == BG_ENTITY_NONE && (ps->moveFlags & PMF_JUMP_RECOVERY) &&
                      ps->pm_type != PM_TYPE_HELD;
  if ((cmd->buttons & (BUTTON_LEAN_LEFT | BUTTON_LEAN_RIGHT)) && !(ps->moveFlags & PMF_FROZEN) &&
      ps->pm_type < PM_TYPE_DEAD && !inJump && !(ps->moveFlags & PMF_NO_LEAN)) {
    // Both buttons together cancel out, and the lean then returns to upright.
    if (cmd->buttons & BUTTON_LEAN_LEFT) dir -= 1.0f;
    if (cmd->buttons & BUTTON_LEAN_RIGHT) dir += 1.0f;
  }
  // A barred lean is not cut off: with dir at 0 it runs back at the out rate below.
  if ((ps->eFlags & EF_NO_LEAN) || ps->dualWield == 1) dir = 0.0f;
  const int stance = BG_GetStanceIndex(ps);
  const float max = (stance == 1 || stance == 3) ? LEAN_MAX_LOW : LEAN_MAX;
  int32_t in = LEAN_IN_MSEC, out = LEAN_OUT_MSEC;
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  // With weapon index 0 the two constants above stay in force.
  if (BG_GetWeaponIndex(weapon) != 0) {
    const bool alt = BG_PlayerInAltMode(ps);
    in = BG_GetWeaponIntField(weapon, alt, WEAPON_KEY_LEAN_IN_TIME);
    out = BG_GetWeaponIntField(weapon, alt, WEAPON_KEY_LEAN_OUT_TIME);
  }
  float lean = ps->lean;
  if (dir > 0.0f) {
    lean += LeanStep(msec, in, max);
    if (lean > max) lean = max;
  } else if (dir < 0.0f) {
    lean -= LeanStep(msec, in, max);
    if (lean < -max) lean = -max;
  } else if (lean > 0.0f) {
    lean -= LeanStep(msec, out, max);
    if (lean < 0.0f) lean = 0.0f;
  } else if (lean < 0.0f) {
    lean += LeanStep(msec, out, max);
    if (lean > 0.0f) lean = 0.0f;
  }
  ps->lean = lean;
  if (lean == 0.0f) return;
  const float eye[3] = {ps->origin[0], ps->origin[1], ps->origin[2] + ps->viewHeightCurrent};
  float end[3] = {eye[0], eye[1], eye[2]};
  // The trace goes to the full lean distance on that side whatever the present lean, so the room
  // found does not depend on how far the lean has come.
  Math_AddLeanToPosition(end, ps->viewAngles[YAW], Sign(lean), kLeanRollScale, kLeanDistance);
  static const Bounds kLeanBox = {{0.0f, 0.0f, 0.0f}, {8.0f, 8.0f, 8.0f}};
  TraceResult tr;
  BG_TraceForModule(module, &tr, eye, end, &kLeanBox, static_cast<uint16_t>(ps->clientNum),
                    MASK_PLAYER_ALIVE, PM_TraceExtra(ps));
  // A wall a quarter of the way along gives a fraction of 0.25 and caps the lean at 0.5. The cap
  // is written back, so the next step starts from it.
  const float room = std::sqrt(tr.fraction);
  if (std::fabs(lean) > room) ps->lean = Sign(lean) * room;
}

void PM_UpdateViewAngles(PlayerMoveState* pm, PlayerState* ps, float msec, const UserCmd* cmd,
                         uint8_t module) {
  if (ps->pm_type == PM_TYPE_FROZEN) return;
  if (ps->pm_type >= PM_TYPE_DEAD) {
    // Taken once, in whole degrees; later commands leave it alone while it is set.
    if (ps->deadYaw == DEAD_YAW_UNSET) {
      ps->deadYaw = static_cast<int32_t>(
          BG_AngleTo360(CommandAngle(cmd, YAW) + ps->deltaAngles[YAW]));
    }
    // The dead can't start a lean, so this call only lets one that is left run out.
    PM_UpdateLean(ps, msec, cmd, module);
    return;
  }
  if (module == GAME_MODULE_GAME && pm) {
    const EntityState* es = BG_GetEntityState(module, ps->clientNum);
    // Until the hold time is reached, neither the view nor the lean changes.
    if (es && cmd->serverTime < BG_GetEntityViewHoldTime(es)) return;
  }
  if ((ps->moveFlags & PMF_REMOTE_VIEW) || (cmd->buttons & BUTTON_REMOTE_CONTROL)) {
    PM_SetViewFromCommand(ps, cmd);
    return;
  }
  const float yawBefore = ps->viewAngles[YAW];
  if ((ps->eFlags & EF_TURRET) && !(ps->linkFlags & PLF_VIEW_FOLLOWS_LINK) && pm) {
    // The centre moves first, so that the limits below work with its new place.
    PM_UpdateTurretViewCentre(pm, msec);
  }
  PM_ApplyCommandAngles(ps, cmd);
  if (PM_IsViewLimited(ps)) {
    PM_ClampViewToLimits(ps, yawBefore);
    PM_UpdateLean(ps, msec, cmd, module);
    const uint32_t onlyProne = PMF_PRONE | PMF_NO_STAND | PMF_NO_CROUCH;
    // This path returns before PM_UpdateProneView, so with all three flags set the body simply
    // takes the view's yaw.
    if ((ps->moveFlags & onlyProne) == onlyProne) ps->proneYaw = ps->viewAngles[YAW];
    return;
  }
  if (ps->moveFlags & PMF_MANTLE) {
    PM_ClampMantleYaw(ps);
    // During a mantle the lean stays as it was.
    return;
  }
  if ((ps->moveFlags & PMF_LADDER) && ps->groundEntityNum == BG_ENTITY_NONE) {
    PM_ClampLadderYaw(ps);
  }
  if (ps->moveFlags & PMF_PRONE) PM_UpdateProneView(pm, ps, msec, cmd, module, yawBefore);
  if (ps->pm_type == PM_TYPE_SPECTATOR) return;
  PM_UpdateLean(ps, msec, cmd, module);
}
