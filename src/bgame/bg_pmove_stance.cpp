/*
 * Turns a command's stance buttons, permissions and forced states into the player's box, stance
 * flags and eye height. PM_UpdateStance runs the chain: the wish goes into the PMF_ stance flags,
 * the flags pick a view height target, the target drives a timed curve, and the target then writes
 * the box and flags back. The target thus has the last word, and standing to prone passes through
 * crouch in two legs. A nonzero viewHeightLerpTime marks a running leg and keeps the flags from
 * picking a new target. Entering prone also settles the origin and records the body's yaw and
 * pitch.
 */
#include <cmath>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_prone.h"
#include "bgame/bg_shared_rules.h"
#include "core/math/math_angles.h"
#include "core/platform/com_error.h"

namespace {

constexpr int32_t kStanceSoundInterval = 500;
constexpr float kViewHeightRate = 180.0f;
constexpr float kProneTiltRate = 70.0f;
constexpr float kProneViewPitchRange = 45.0f;
constexpr float kProneSettle = 10.0f;
constexpr uint32_t PERK2_NO_CROUCH_OR_PRONE = 1u << 6;

// Requests after a stance permission converted them, numbered as the refusal events.
constexpr uint32_t REQUEST_STAND = EV_STANCE_FORCE_STAND;
constexpr uint32_t REQUEST_CROUCH = EV_STANCE_FORCE_CROUCH;
constexpr uint32_t REQUEST_PRONE = EV_STANCE_FORCE_PRONE;
// A converted request is passed to PM_AddEvent as the event number itself, and zero has to stay
// free to mean that nothing was converted.
static_assert(EV_STANCE_FORCE_STAND == 11 && EV_STANCE_FORCE_CROUCH == 12 &&
              EV_STANCE_FORCE_PRONE == 13);

// Centre first, then half size: the standing box is 30 wide and runs from 0 to 70 in height, the
// crouched one to 50 and the prone one to 30.
const Bounds kStandBox = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
const Bounds kCrouchBox = {{0.0f, 0.0f, 25.0f}, {15.0f, 15.0f, 25.0f}};
const Bounds kProneBox = {{0.0f, 0.0f, 15.0f}, {15.0f, 15.0f, 15.0f}};
const Bounds kSpectatorBox = {{0.0f, 0.0f, 4.0f}, {8.0f, 8.0f, 12.0f}};

struct CurvePoint {
  int32_t percent;
  float height;
};
// Percentages must rise from 0 to 100, as the lookup takes the first point not below the asked
// percentage. This table and the next mirror each other: 56 is reached at 30 percent going down
// and at 70 going up.
const CurvePoint kStandToCrouch[] = {{0, 60.0f},  {1, 59.5f},  {4, 58.5f},  {30, 56.0f},
                                     {80, 44.0f}, {90, 41.5f}, {95, 40.5f}, {100, 40.0f}};
const CurvePoint kCrouchToStand[] = {{0, 40.0f},  {5, 40.5f},  {10, 41.5f}, {20, 44.0f},
                                     {70, 56.0f}, {96, 58.5f}, {99, 59.5f}, {100, 60.0f}};
// Not a steady fall: the eye dips to 15 halfway, rises to 18 at 70 percent and then drops to 11.
const CurvePoint kCrouchToProne[] = {{0, 40.0f},  {11, 38.0f}, {22, 33.0f}, {34, 25.0f},
                                     {45, 16.0f}, {50, 15.0f}, {55, 16.0f}, {70, 18.0f},
                                     {90, 17.0f}, {100, 11.0f}};
const CurvePoint kProneToCrouch[] = {{0, 11.0f},  {5, 10.0f},  {30, 21.0f}, {50, 25.0f},
                                     {67, 31.0f}, {83, 34.0f}, {100, 40.0f}};

struct Curve {
  const CurvePoint* points;
  int count;
};
template <int N>
constexpr Curve MakeCurve(const CurvePoint (&points)[N]) {
  return {points, N};
}
// Indexed directly by ViewHeightCurve, so the order here has to match the values of that enum.
const Curve kCurves[] = {MakeCurve(kStandToCrouch), MakeCurve(kCrouchToStand),
                         MakeCurve(kCrouchToProne), MakeCurve(kProneToCrouch)};

// The direction matters for crouch alone, which can be reached from above or below; prone and
// stand are each entered from crouch.
ViewHeightCurve CurveFor(int32_t target, bool runsDown) {
  if (target == PM_VIEWHEIGHT_PRONE) return VIEWHEIGHT_CURVE_CROUCH_TO_PRONE;
  if (target == PM_VIEWHEIGHT_CROUCH) {
    return runsDown ? VIEWHEIGHT_CURVE_STAND_TO_CROUCH : VIEWHEIGHT_CURVE_PRONE_TO_CROUCH;
  }
  return VIEWHEIGHT_CURVE_CROUCH_TO_STAND;
}

void SetStanceFlags(PlayerState* ps, uint32_t moveFlag) {
  ps->moveFlags = (ps->moveFlags & ~PMF_STANCE_MASK) | moveFlag;
}

void SetEntityStance(PlayerState* ps, int32_t entityFlag) {
  ps->eFlags = (ps->eFlags & ~(EF_CROUCHING | EF_PRONE)) | entityFlag;
}

uint16_t Pass(const PlayerState* ps) { return static_cast<uint16_t>(ps->clientNum); }

// A box that fits at the origin, bodies aside.
bool BoxFits(const PlayerMoveState* pm, const Bounds& box) {
  const PlayerState* ps = pm->ps;
  TraceResult tr;
  PM_Trace(pm, &tr, ps->origin, ps->origin, &box, Pass(ps), pm->tracemask & ~CONTENTS_BODY_MASK);
  // Stricter than PM_HasStandingRoom: merely starting in solid already counts as not fitting.
  return !tr.startSolid && !tr.allSolid;
}

bool LastStand(const PlayerState* ps) { return (ps->statusFlags & PSF_LAST_STAND) != 0; }

bool SprintsOutOfTurret(const PlayerState* ps) {
  return (ps->moveFlags & PMF_SPRINTING) && !(ps->eFlags & EF_TURRET);
}

// From the step's own ground trace, never from the record: the server's record is new for
// every command and the client's lives on, and the events must come out alike.
uint32_t StanceSoundParm(const PlayerMoveLocals* pml) {
  return BG_PackEventParmA(nullptr, PM_GroundSurfaceType(pml), 0);
}

// Exactly 500 milliseconds is still too soon. The subtraction is widened so that distant times
// cannot overflow.
bool SoundAllowed(int32_t now, int32_t last) {
  return static_cast<int64_t>(now) - last > kStanceSoundInterval;
}

// The ground's slope under a yaw, as a view pitch; level without a ground plane.
float GroundPitchAlong(const PlayerMoveLocals* pml, float yaw) {
  if (!pml->groundPlane) return 0.0f;
  return BG_WrapAngle(Math_PitchOnSlope(yaw, pml->groundTrace.normal));
}

float MoveAngleTowards(float current, float target, float maxStep) {
  // The signed difference is limited to maxStep either way, so a target nearer than that is
  // reached exactly and not overshot.
  const float d = Math_AngleDelta(target, current);
  float step = d;
  if (step > maxStep) step = maxStep;
  if (step < -maxStep) step = -maxStep;
  return BG_WrapAngle(current + step);
}

// Permissions turn a request the player may not have into one he may.
void PM_ApplyStancePermissions(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  UserCmd* cmd = &pm->cmd;
  const uint32_t forbidden = ps->moveFlags & PMF_STANCE_FORBIDDEN;
  // With no stance left to convert to, the choices below would have no valid answer.
  if (forbidden == PMF_STANCE_FORBIDDEN) {
    Com_Error(ERR_DROP, "\x1F" "All stances disallowed for player");
    return;
  }
  const bool noStand = forbidden & PMF_NO_STAND;
  const bool noCrouch = forbidden & PMF_NO_CROUCH;
  const bool noProne = forbidden & PMF_NO_PRONE;
  const bool prone = ps->moveFlags & PMF_PRONE;
  const bool crouched = ps->moveFlags & PMF_DUCKED;
  uint32_t request = 0;
  if (cmd->buttons & BUTTON_PRONE) {
    // Crouch replaces prone for a player who is already low or may not stand, as long as crouching
    // is allowed. A standing player who may stand simply stays up.
    if (noProne) request = ((prone || crouched || noStand) && !noCrouch) ? REQUEST_CROUCH : REQUEST_STAND;
  } else if (cmd->buttons & BUTTON_CROUCH) {
    // From standing, with crouch alone forbidden, the button leads to prone; from prone the same
    // button leads to standing.
    if (noCrouch) request = ((prone || crouched || noProne) && !noStand) ? REQUEST_STAND : REQUEST_PRONE;
  } else if (noStand) {
    // No button means a wish to stand. A prone player stays prone if he may, and others get crouch
    // before prone.
    if (prone && !noProne) {
      request = REQUEST_PRONE;
    } else {
      request = noCrouch ? REQUEST_PRONE : REQUEST_CROUCH;
    }
  }
  if (request == 0) return;
  // The buttons themselves are rewritten, so the decision that follows sees a request the player
  // may have. Neither bit set means stand.
  cmd->buttons &= ~(BUTTON_PRONE | BUTTON_CROUCH);
  if (request == REQUEST_PRONE) cmd->buttons |= BUTTON_PRONE;
  if (request == REQUEST_CROUCH) cmd->buttons |= BUTTON_CROUCH;
  PM_AddEvent(request, 0, ps);
}

// Step 6 for a player in control of his stance.
void PM_DecideStanceFromButtons(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  UserCmd* cmd = &pm->cmd;
  // On a ladder the low stances are refused by dropping the buttons, and the code below then
  // treats the command as a wish to stand.
  if ((ps->moveFlags & PMF_LADDER) && (cmd->buttons & (BUTTON_PRONE | BUTTON_CROUCH))) {
    cmd->buttons &= ~(BUTTON_PRONE | BUTTON_CROUCH);
    PM_AddEvent(EV_STANCE_FORCE_STAND, 0, ps);
  }
  PM_ApplyStancePermissions(pm);
  // Mutes the refusal events below for a button that is merely being held; the stance decision
  // itself is the same.
  const bool held = (cmd->buttons & BUTTON_STANCE_HELD) != 0;
  const bool prone = ps->moveFlags & PMF_PRONE;
  const bool crouched = ps->moveFlags & PMF_DUCKED;
  if (cmd->buttons & BUTTON_PRONE) {
    if (ps->moveFlags & PMF_HELD) return;
    if (PM_CanGoProne(pm)) {
      SetStanceFlags(ps, PMF_PRONE);
    } else if (ps->groundEntityNum != BG_ENTITY_NONE && !held) {
      // The flags are left as they were, so a refused player keeps his stance. No event goes out
      // in the air.
      PM_AddEvent((prone || crouched) ? EV_STANCE_FORCE_CROUCH : EV_STANCE_FORCE_STAND, 3, ps);
    }
    return;
  }
  if (cmd->buttons & BUTTON_CROUCH) {
    if (prone) {
      // Rising from prone needs a trace because the crouched box is taller. Going down from
      // standing needs none, as the crouched box lies inside the standing one.
      if (BoxFits(pm, kCrouchBox)) {
        SetStanceFlags(ps, PMF_DUCKED);
      } else if (!held) {
        PM_AddEvent(EV_STANCE_FORCE_PRONE, 2, ps);
      }
    } else if (!(ps->perks[2] & PERK2_NO_CROUCH_OR_PRONE)) {
      // The perk keeps a standing player from crouching, but the branch above still lets a prone
      // one rise to a crouch.
      SetStanceFlags(ps, PMF_DUCKED);
    }
    return;
  }
  if (prone) {
    // Tries the tallest stance first and falls back to crouch, so under a ceiling of 60 units a
    // prone player ends up crouched.
    if (BoxFits(pm, kStandBox)) {
      SetStanceFlags(ps, 0);
    } else if (BoxFits(pm, kCrouchBox)) {
      SetStanceFlags(ps, PMF_DUCKED);
    } else if (!held) {
      PM_AddEvent(EV_STANCE_FORCE_PRONE, 1, ps);
    }
  } else if (crouched && !(ps->moveFlags & PMF_MANTLE)) {
    if (BoxFits(pm, kStandBox)) {
      SetStanceFlags(ps, 0);
    } else if (!held) {
      PM_AddEvent(EV_STANCE_FORCE_CROUCH, 1, ps);
    }
  }
}

bool IsLowTarget(int32_t target) {
  return target == PM_VIEWHEIGHT_PRONE || target == PM_VIEWHEIGHT_LAST_STAND;
}

// Step 7: the eye height follows the stance flags, through crouch on the way to prone.
void PM_ChooseViewHeightTarget(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  // A leg under way is finished before the flags may pick a new target.
  if (ps->viewHeightLerpTime != 0) return;
  const int32_t before = ps->viewHeightTarget;
  if (LastStand(ps)) {
    ps->viewHeightTarget = PM_VIEWHEIGHT_LAST_STAND;
  } else if (ps->moveFlags & PMF_PRONE) {
    // Standing to prone takes crouch first. The flags then read crouched until that leg is over,
    // and a later command with prone still wished goes on to prone.
    if (before == PM_VIEWHEIGHT_STAND) {
      ps->viewHeightTarget = PM_VIEWHEIGHT_CROUCH;
    } else if (before != PM_VIEWHEIGHT_PRONE) {
      ps->viewHeightTarget = PM_VIEWHEIGHT_PRONE;
      // Dropping to prone starts the jump recovery.
      ps->moveFlags |= PMF_JUMP_RECOVERY;
      // A time already running is kept. Being nonzero, 1800 makes PM_JumpLandingPenalty leave the
      // speed alone, while PM_JumpRecoveryFriction returns its highest factor, 2.5, where neither
      // the perk nor extended movement lifts it.
      if (ps->pmTime == 0) ps->pmTime = 1800;
    }
  } else if (before == PM_VIEWHEIGHT_PRONE) {
    // Leaving prone also stops at crouch, even when the wish was to stand.
    ps->viewHeightTarget = PM_VIEWHEIGHT_CROUCH;
  } else {
    ps->viewHeightTarget =
        (ps->moveFlags & PMF_DUCKED) ? PM_VIEWHEIGHT_CROUCH : PM_VIEWHEIGHT_STAND;
  }
  if (ps->viewHeightTarget != before &&
      (IsLowTarget(before) || IsLowTarget(ps->viewHeightTarget))) {
    pm->stanceChanged = 1;
  }
}

// Step 9: box and flags from the target.
void PM_ApplyStanceOfTarget(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  // Overwrites the wish that was put into the flags earlier. While standing to prone is in its
  // first leg, the prone wish becomes PMF_DUCKED here again.
  switch (ps->viewHeightTarget) {
    case PM_VIEWHEIGHT_PRONE:
      pm->bounds = kProneBox;
      SetStanceFlags(ps, PMF_PRONE);
      SetEntityStance(ps, EF_PRONE);
      break;
    case PM_VIEWHEIGHT_CROUCH:
      pm->bounds = kCrouchBox;
      SetStanceFlags(ps, PMF_DUCKED);
      SetEntityStance(ps, EF_CROUCHING);
      break;
    case PM_VIEWHEIGHT_LAST_STAND:
      // Last stand pairs the prone flags with the taller crouched box.
      pm->bounds = kCrouchBox;
      SetStanceFlags(ps, PMF_PRONE);
      SetEntityStance(ps, EF_PRONE);
      break;
    case PM_VIEWHEIGHT_DEAD:
      pm->bounds = kStandBox;
      break;
    default:
      pm->bounds = kStandBox;
      SetStanceFlags(ps, 0);
      SetEntityStance(ps, 0);
      break;
  }
}

void PM_PlayStanceSounds(PlayerMoveState* pm, PlayerMoveLocals* pml, bool wasProne,
                         bool wasCrouched) {
  PlayerState* ps = pm->ps;
  const bool prone = ps->moveFlags & PMF_PRONE;
  const bool crouched = ps->moveFlags & PMF_DUCKED;
  const int32_t now = ps->commandTime;
  if (prone && !wasProne) {
    // Does more than play a sound: it moves the origin and sets the prone yaw and pitches.
    PM_EnterProne(pm, pml);
  } else if (wasProne && !prone && SoundAllowed(now, ps->lastCrouchSoundTime)) {
    PM_AddEvent(EV_FOOTSTEP_PRONE_EXIT, StanceSoundParm(pml), ps);
    // Stamping the prone time here silences the crouch sound tested next. Rising at 10000 sets it
    // to 10000, the difference is 0, and one sound is heard instead of two.
    ps->lastProneSoundTime = now;
  }
  // Crouch sounds are timed against the last prone sound and not against the last crouch sound, so
  // quick crouching in a row is not muted.
  if (crouched && !wasCrouched && SoundAllowed(now, ps->lastProneSoundTime)) {
    PM_AddEvent(EV_FOOTSTEP_CROUCH_ENTER, StanceSoundParm(pml), ps);
    ps->lastCrouchSoundTime = now;
  } else if (wasCrouched && !crouched && !prone && SoundAllowed(now, ps->lastProneSoundTime)) {
    PM_AddEvent(EV_FOOTSTEP_CROUCH_EXIT, StanceSoundParm(pml), ps);
    ps->lastCrouchSoundTime = now;
  }
}

// True when the target lies on the side the running leg came from; a target further along the same
// way is not a reversal.
bool TransitionReversed(const PlayerState* ps, int32_t target) {
  return ps->viewHeightLerpDown ? target > ps->viewHeightLerpTarget
                                : target < ps->viewHeightLerpTarget;
}

// The stage a transition started from.
int32_t PreviousStage(const PlayerState* ps) {
  // Down to crouch began at stand and down to prone at crouch; up to crouch began at prone and up
  // to stand at crouch.
  if (ps->viewHeightLerpDown) {
    return ps->viewHeightLerpTarget == PM_VIEWHEIGHT_CROUCH ? PM_VIEWHEIGHT_STAND
                                                            : PM_VIEWHEIGHT_CROUCH;
  }
  return ps->viewHeightLerpTarget == PM_VIEWHEIGHT_CROUCH ? PM_VIEWHEIGHT_PRONE
                                                          : PM_VIEWHEIGHT_CROUCH;
}

}  // namespace

// The numbers index the acceleration table used for ground movement, so both must change together.
int BG_GetStanceIndex(const PlayerState* ps) {
  switch (ps->viewHeightTarget) {
    case PM_VIEWHEIGHT_LAST_STAND:
      return 3;
    case PM_VIEWHEIGHT_CROUCH:
      return 2;
    case PM_VIEWHEIGHT_PRONE:
      return 1;
    default:
      return 0;
  }
}

// Milliseconds for one leg: 400 between crouch and prone, 200 between stand and crouch, so
// standing to prone takes about 600 in all.
int32_t BG_GetStanceTransitionTime(int32_t target, bool runsDown) {
  if (target == PM_VIEWHEIGHT_PRONE) return 400;
  if (target == PM_VIEWHEIGHT_CROUCH) return runsDown ? 200 : 400;
  return 200;
}

// Percentages outside the table give its first or last height. The result is returned and also
// stored when out is not null.
float BG_ViewHeightCurveLookup(int32_t percent, ViewHeightCurve curve, float* out) {
  const Curve& c = kCurves[curve];
  float value = c.points[c.count - 1].height;
  if (percent <= c.points[0].percent) {
    value = c.points[0].height;
  } else {
    for (int i = 1; i < c.count; ++i) {
      const CurvePoint& p1 = c.points[i];
      if (percent > p1.percent) continue;
      const CurvePoint& p0 = c.points[i - 1];
      if (percent == p1.percent) {
        value = p1.height;
      } else {
        // Straight line between neighbours: 55 percent from stand to crouch lies between 30 and
        // 80, so t is 0.5 and the height is halfway from 56 to 44, which is 50.
        const float t = static_cast<float>(percent - p0.percent) /
                        static_cast<float>(p1.percent - p0.percent);
        value = p0.height + (p1.height - p0.height) * t;
      }
      break;
    }
  }
  if (out) *out = value;
  return value;
}

void PM_GetStanceBox(int32_t viewHeightTarget, Bounds* out) {
  switch (viewHeightTarget) {
    case PM_VIEWHEIGHT_PRONE:
      *out = kProneBox;
      break;
    case PM_VIEWHEIGHT_CROUCH:
    case PM_VIEWHEIGHT_LAST_STAND:
      *out = kCrouchBox;
      break;
    default:
      *out = kStandBox;
      break;
  }
}

// A player without a stance flag already has the standing box, so no trace is made. Otherwise a
// trace that is solid throughout means no room.
bool PM_HasStandingRoom(const PlayerState* ps, const PlayerMoveState* pm) {
  if (!(ps->moveFlags & PMF_STANCE_MASK)) return true;
  TraceResult tr;
  PM_Trace(pm, &tr, ps->origin, ps->origin, &kStandBox, Pass(ps),
           pm->tracemask & ~CONTENTS_BODY_MASK);
  return !tr.allSolid;
}

// Asks with the view yaw because proneYaw is not set until the player lies down. The null pointers
// mean no tilt is recorded for a mere question.
bool PM_ProneAllowedHereAtViewYaw(PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  return BG_CheckProne(Pass(ps), ps->origin, BG_GetPlayerBoxHalfWidth(ps), PM_PRONE_HEIGHT,
                       ps->viewAngles[YAW], nullptr, nullptr, false,
                       ps->groundEntityNum != BG_ENTITY_NONE, true, pm->gameModule, false,
                       PM_PRONE_BODY_LENGTH, !LastStand(ps), nullptr);
}

bool PM_CanGoProne(PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  const bool alt = BG_PlayerInAltMode(ps);
  // Both the weapon in use and the one the command asks for must allow prone, so a switch under
  // way cannot get round the rule.
  if (BG_WeaponForbidsProne(BG_GetPlayerActiveWeapon(ps), alt) ||
      BG_WeaponForbidsProne(pm->cmd.weapon, alt)) {
    return false;
  }
  if (ps->perks[2] & PERK2_NO_CROUCH_OR_PRONE) return false;
  const uint32_t state = ps->hands[0].weaponState;
  if (state >= 36 && state <= 39) return false;
  // Someone already lying passes without a new ground check; PM_UpdateProneYaw does that check for
  // him.
  if (ps->moveFlags & PMF_PRONE) return true;
  if (ps->groundEntityNum == BG_ENTITY_NONE) return false;
  return PM_ProneAllowedHereAtViewYaw(pm);
}

// For a player already lying: it uses the stored proneYaw and lets BG_CheckProne write the tilt
// into pm.
bool PM_ProneAllowedHere(PlayerMoveState* pm, const PlayerMoveLocals* pml, const PlayerState* ps,
                         uint32_t* entityOut) {
  const bool allowed = pml->groundPlane ? pml->groundTrace.walkable != 0 : true;
  return BG_CheckProne(Pass(ps), ps->origin, PM_PRONE_RADIUS, PM_PRONE_HEIGHT, ps->proneYaw,
                       &pm->proneTiltPitch, &pm->proneTiltRoll, true,
                       ps->groundEntityNum != BG_ENTITY_NONE, allowed, pm->gameModule, false,
                       PM_PRONE_BODY_LENGTH, !LastStand(ps), entityOut);
}

void PM_SetProneBlocked(PlayerState* ps) {
  if (ps->moveFlags & PMF_PRONE) ps->moveFlags |= PMF_PRONE_BLOCKED;
}

void PM_EnterProne(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  if (pm->cmd.forwardmove != 0 || pm->cmd.rightmove != 0) {
    ps->moveFlags &= ~(PMF_PRONE_BLOCKED | PMF_ADS);
  }
  // Comes after the movement test, so an active offhand blocks prone even when movement has just
  // cleared the flag.
  if ((ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE) && (ps->moveFlags & PMF_PRONE)) {
    ps->moveFlags |= PMF_PRONE_BLOCKED;
  }
  // Settle onto the ground under the prone box.
  const uint16_t pass = Pass(ps);
  // Sweep up by as much as 10 units, then back down to the old height. The origin ends where the
  // prone box comes to rest, between the old height and 10 above it.
  float up[3] = {ps->origin[0], ps->origin[1], ps->origin[2] + kProneSettle};
  TraceResult tr;
  PM_TraceWithTouch(pm, &tr, ps->origin, up, &kProneBox, pass, pm->tracemask);
  float top[3];
  PM_TraceEndPoint(ps->origin, up, tr.fraction, top);
  // A copy, because the end point is written into ps->origin while this is still needed as the end
  // of the sweep.
  const float bottom[3] = {ps->origin[0], ps->origin[1], ps->origin[2]};
  PM_TraceWithTouch(pm, &tr, top, bottom, &kProneBox, pass, pm->tracemask);
  PM_TraceEndPoint(top, bottom, tr.fraction, ps->origin);

  ps->proneYaw = ps->viewAngles[YAW];
  // A short probe finds the ground normal under the settled box. A miss or a start in solid leaves
  // the body level.
  const float below[3] = {ps->origin[0], ps->origin[1], ps->origin[2] - 0.25f};
  PM_TraceWithTouch(pm, &tr, ps->origin, below, &kProneBox, pass, pm->tracemask);
  float bodyPitch = 0.0f;
  if (!tr.startSolid && tr.fraction < 1.0f) {
    bodyPitch = BG_WrapAngle(Math_PitchOnSlope(ps->proneYaw, tr.normal));
  }
  ps->proneBodyPitch = bodyPitch;
  // The stored pitch equals the body's unless that is over 45 degrees from the view. Looking at
  // -60 over level ground, the offset of 60 is cut to 45 and the result is -15.
  float offset = Math_AngleDelta(bodyPitch, ps->viewAngles[PITCH]);
  if (offset > kProneViewPitchRange) offset = kProneViewPitchRange;
  if (offset < -kProneViewPitchRange) offset = -kProneViewPitchRange;
  ps->proneViewPitch = ps->viewAngles[PITCH] + offset;

  // Coming from standing, the crouch sound was played at the start of the first leg, about 200
  // milliseconds ago, so a recent crouch sound tells the two ways down apart.
  const bool fromStand =
      static_cast<int64_t>(ps->commandTime) - ps->lastCrouchSoundTime <= kStanceSoundInterval;
  PM_AddEvent(fromStand ? EV_FOOTSTEP_PRONE_ENTER_FROM_STAND : EV_FOOTSTEP_PRONE_ENTER,
              StanceSoundParm(pml), ps);
  ps->lastProneSoundTime = ps->commandTime;
}

// Moves the eye towards the target by one command. Changes between stand, crouch and prone run as
// timed legs on curves, at most one stage each, and a finished leg can be followed by the next in
// the same call.
void PM_UpdateViewHeight(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const int32_t target = ps->viewHeightTarget;
  // Zero means no height at all, so there is nothing to blend from or to and the value is taken
  // over at once.
  if (target == 0 || ps->viewHeightCurrent == 0.0f) {
    ps->viewHeightCurrent = static_cast<float>(target);
    return;
  }
  if (ps->viewHeightCurrent == static_cast<float>(target) && ps->viewHeightLerpTime == 0) return;
  if (target != PM_VIEWHEIGHT_PRONE && target != PM_VIEWHEIGHT_CROUCH &&
      target != PM_VIEWHEIGHT_STAND) {
    // Dead and last stand: no curve, a steady rate.
    ps->viewHeightLerpTime = 0;
    // At 180 units a second, a frame of 0.05 seconds moves the eye 9 units, stopping at the
    // target.
    const float step = kViewHeightRate * pml->frametime;
    const float t = static_cast<float>(target);
    float& c = ps->viewHeightCurrent;
    if (c < t) {
      c = c + step < t ? c + step : t;
    } else {
      c = c - step > t ? c - step : t;
    }
    return;
  }
  const int32_t now = ps->commandTime;
  if (ps->viewHeightLerpTime != 0) {
    const int32_t duration =
        BG_GetStanceTransitionTime(ps->viewHeightLerpTarget, ps->viewHeightLerpDown != 0);
    // 50 milliseconds into a leg of 200 gives 25. The product is formed in 64 bits because elapsed
    // time times 100 soon outgrows 32.
    int32_t percent =
        static_cast<int32_t>((static_cast<int64_t>(now) - ps->viewHeightLerpTime) * 100 / duration);
    // A command time earlier than the start of the leg counts as its beginning.
    if (percent < 0) percent = 0;
    if (percent >= 100) {
      ps->viewHeightCurrent = static_cast<float>(ps->viewHeightLerpTarget);
      ps->viewHeightLerpTime = 0;
    } else {
      ps->viewHeightCurrent = BG_ViewHeightCurveLookup(
          percent, CurveFor(ps->viewHeightLerpTarget, ps->viewHeightLerpDown != 0), nullptr);
      if (target != ps->viewHeightLerpTarget && TransitionReversed(ps, target)) {
        // Has to be read before the direction is flipped and the leg's target replaced, since it
        // works from both.
        const int32_t stage = PreviousStage(ps);
        ps->viewHeightLerpDown = !ps->viewHeightLerpDown;
        ps->viewHeightLerpTarget = stage;
        const int32_t rest = 100 - percent;
        if (rest < 100) {
          const int32_t newDuration = BG_GetStanceTransitionTime(stage, ps->viewHeightLerpDown);
          // Back-dates the new leg so that it continues from the mirrored point. Turning round at
          // 30 percent of a crouch leaves 70, so the start is set 140 of 200 milliseconds ago, and
          // the height is 56 on both curves.
          ps->viewHeightLerpTime =
              now - static_cast<int32_t>(static_cast<float>(rest) * 0.01f *
                                         static_cast<float>(newDuration));
          ps->viewHeightCurrent =
              BG_ViewHeightCurveLookup(rest, CurveFor(stage, ps->viewHeightLerpDown), nullptr);
        } else {
          // Turned round before any percent had passed, so the eye is put back at the stage it
          // left and no leg is running.
          ps->viewHeightCurrent = static_cast<float>(stage);
          ps->viewHeightLerpTime = 0;
        }
      }
    }
  }
  // Reached when idle or when a leg has just ended, which lets the second leg of a two-stage
  // change start without losing a command.
  if (ps->viewHeightLerpTime == 0 && ps->viewHeightCurrent != static_cast<float>(target)) {
    const float c = ps->viewHeightCurrent;
    ps->viewHeightLerpTime = now;
    if (target == PM_VIEWHEIGHT_PRONE) {
      ps->viewHeightLerpDown = 1;
      ps->viewHeightLerpTarget = c > PM_VIEWHEIGHT_CROUCH ? PM_VIEWHEIGHT_CROUCH : PM_VIEWHEIGHT_PRONE;
    } else if (target == PM_VIEWHEIGHT_CROUCH) {
      ps->viewHeightLerpDown = c > PM_VIEWHEIGHT_CROUCH ? 1 : 0;
      ps->viewHeightLerpTarget = PM_VIEWHEIGHT_CROUCH;
    } else {
      ps->viewHeightLerpDown = 0;
      // From below crouch the way up is split too, and the next leg carries on from crouch to
      // stand.
      ps->viewHeightLerpTarget = c < PM_VIEWHEIGHT_CROUCH ? PM_VIEWHEIGHT_CROUCH : PM_VIEWHEIGHT_STAND;
    }
  }
}

// The early returns are for players whose stance is not theirs to choose. The others pass through
// target, eye height, flags and sounds in that order.
void PM_UpdateStance(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  UserCmd* cmd = &pm->cmd;
  pm->stanceChanged = 0;
  if (ps->pm_type == PM_TYPE_SPECTATOR) {
    pm->bounds = kSpectatorBox;
    ps->moveFlags &= ~PMF_STANCE_MASK;
    ps->eFlags &= ~(EF_CROUCHING | EF_PRONE);
    if (cmd->buttons & BUTTON_PRONE) {
      cmd->buttons &= ~BUTTON_PRONE;
      PM_AddEvent(EV_STANCE_FORCE_STAND, 0, ps);
    }
    ps->viewHeightTarget = 0;
    ps->viewHeightCurrent = 0.0f;
    ps->viewHeightLerpTime = 0;
    return;
  }
  // The box for the early returns below; the full path replaces it in PM_ApplyStanceOfTarget.
  pm->bounds = kStandBox;
  // Must be taken before the flags change, as the sounds at the end compare old stance with new.
  const bool wasProne = ps->moveFlags & PMF_PRONE;
  const bool wasCrouched = ps->moveFlags & PMF_DUCKED;
  if (ps->pm_type >= PM_TYPE_DEAD) {
    ps->viewHeightTarget = PM_VIEWHEIGHT_DEAD;
    PM_UpdateViewHeight(pm, pml);
    return;
  }

  const bool crouchSprint = (ps->perks[1] & PERK1_CROUCH_SPRINT) != 0;
  // The flags are cleared by hand because this path returns before PM_ApplyStanceOfTarget. The
  // sounds are skipped as well.
  if ((wasProne || wasCrouched) &&
      ((ps->eFlags & EF_FORCE_STAND) || (SprintsOutOfTurret(ps) && !crouchSprint))) {
    ps->viewHeightTarget = PM_VIEWHEIGHT_STAND;
    ps->eFlags &= ~(EF_CROUCHING | EF_PRONE);
    ps->moveFlags &= ~PMF_STANCE_MASK;
    PM_AddEvent(EV_STANCE_FORCE_STAND, 0, ps);
    PM_UpdateViewHeight(pm, pml);
    return;
  }
  // With the perk a sprint lifts a prone player to a crouch, and a crouched one goes on through
  // the normal path.
  if (crouchSprint && SprintsOutOfTurret(ps) && wasProne) {
    ps->viewHeightTarget = PM_VIEWHEIGHT_CROUCH;
    SetStanceFlags(ps, PMF_DUCKED);
    PM_AddEvent(EV_STANCE_FORCE_CROUCH, 0, ps);
    PM_UpdateViewHeight(pm, pml);
    return;
  }

  // A seat dictates the stance, so buttons and permissions are not looked at.
  if ((ps->eFlags & EF_SEATED) && !(ps->eFlags & EF_TURRET)) {
    if (ps->eFlags & EF_SEAT_PRONE) {
      SetStanceFlags(ps, PMF_PRONE);
    } else if (ps->eFlags & EF_SEAT_CROUCH) {
      SetStanceFlags(ps, PMF_DUCKED);
    } else {
      SetStanceFlags(ps, 0);
    }
  } else if ((ps->moveFlags & (PMF_HELD | PMF_FROZEN)) || PM_WeaponBlocksMovement(ps)) {
    // The stance stays.
  } else if (LastStand(ps)) {
    SetStanceFlags(ps, PMF_PRONE);
  } else {
    PM_DecideStanceFromButtons(pm);
  }

  // The order counts: the target is read from the wished flags, the eye height follows the target,
  // and then the target overwrites those flags before the sounds compare them.
  PM_ChooseViewHeightTarget(pm);
  PM_UpdateViewHeight(pm, pml);
  PM_ApplyStanceOfTarget(pm);
  PM_PlayStanceSounds(pm, pml, wasProne, wasCrouched);
}

// Rechecks the place a prone player lies on and tilts him to the ground. proneYaw is read and not
// turned, and a refusal sends an event without clearing the prone flag.
void PM_UpdateProneYaw(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  if (!(ps->moveFlags & PMF_PRONE)) return;
  if (!pml->groundPlane) {
    if (!PM_ProneAllowedHere(pm, pml, ps, nullptr)) PM_AddEvent(EV_STANCE_FORCE_CROUCH, 3, ps);
  } else if (!pml->groundTrace.walkable) {
    PM_AddEvent(EV_STANCE_FORCE_CROUCH, 0, ps);
  } else {
    // Read after a refusal, when it tells what was in the way; a blocker that BG_IsMoverEntity
    // accepts raises no event.
    uint32_t blocker = CM_ENTITY_NONE;
    if (!PM_ProneAllowedHere(pm, pml, ps, &blocker) && !BG_IsMoverEntity(static_cast<int>(blocker))) {
      PM_AddEvent(EV_STANCE_FORCE_CROUCH, 3, ps);
    }
  }
  // 70 degrees a second, so 3.5 degrees in a frame of 0.05 seconds. Without a ground plane both
  // pitches return to level at the same rate.
  const float maxStep = kProneTiltRate * pml->frametime;
  ps->proneBodyPitch =
      MoveAngleTowards(ps->proneBodyPitch, GroundPitchAlong(pml, ps->proneYaw), maxStep);
  ps->proneViewPitch =
      MoveAngleTowards(ps->proneViewPitch, GroundPitchAlong(pml, ps->viewAngles[YAW]), maxStep);
}
