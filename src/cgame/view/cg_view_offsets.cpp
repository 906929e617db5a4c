// The first-person eye offsets and the follow camera, and the settings registered beside them.

#include <cfloat>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_motion.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_local_answers.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_services.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t kStatusNoEyeOffsets = 0x800 | 0x1000 | 0x2000;
constexpr uint32_t kStatusFreeLook = 0x4000;
constexpr float kPi = 3.14159265358979f;
constexpr float kRadToDeg = 57.295776f;
constexpr int32_t kDipRiseMsec = 150, kDipEndMsec = 450;
// Has to equal kDipEndMsec minus kDipRiseMsec, or the eye would jump when the dip ends.
constexpr float kDipFallMsec = 300.0f;
constexpr float kLeanDistance = 20.0f, kLeanRoll = 16.0f;
constexpr float kMinEyeAboveOrigin = 8.0f;
constexpr float kFollowLookAhead = 512.0f;
constexpr float kFollowPivotRaise = 8.0f;
constexpr float kFollowBoxHalf = 15.0f;
constexpr float kFollowPitchLimit = 45.0f;
// Subtracted from the yaw, 356 degrees comes to the same as adding 4, which sets the camera
// slightly to one side.
constexpr float kThirdPersonYawOffset = 356.0f, kThirdPersonRange = 120.0f;
constexpr uint32_t kFollowMask = MASK_PLAYER_ALIVE;

// The camera's trace from the eye: the box stops short of what it hits.
void CG_CameraTrace(const PlayerState& ps, const float* from, const float* to, float* out) {
  // A midpoint and half sizes: a cube 30 units wide, centred on the traced line.
  const Bounds box = {{0, 0, 0}, {kFollowBoxHalf, kFollowBoxHalf, kFollowBoxHalf}};
  TraceResult tr;
  BG_TraceForModule(GAME_MODULE_CGAME, &tr, from, to, &box, static_cast<uint16_t>(ps.clientNum), kFollowMask, 0);
  // A fraction of 1 reaches the wanted point; 0.25 stops a quarter of the way there.
  for (int i = 0; i < 3; i++) out[i] = from[i] + (to[i] - from[i]) * tr.fraction;
}

}  // namespace

// Adds to the origin and angles already in the view state, so those must be set afresh before a
// call; a second call would add the offsets twice. The order matters: motion angles come first
// because the bob's sideways axis is built from them, and the height limit comes last.
void CG_ApplyFirstPersonEyeOffsets(int localClientNum, const PlayerState* ps) {
  CgViewState* V = CG_GetViewState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!V || !cgs || !cg || ps->pm_type == PM_TYPE_FROZEN || (ps->statusFlags & kStatusNoEyeOffsets)) return;
  V->origin[2] += ps->viewHeightCurrent;
  const float speed = BG_GetBobSpeed(ps, cgs->time);
  // The view motion the server gives the aim: the damage kick's dip, the scope's sway and bob.
  const CgPlayerFeedback* kick = CG_GetPlayerFeedback(localClientNum);
  ViewMotionInput motion{};
  motion.ps = ps;
  motion.time = cgs->time;
  // Without feedback the kick's time and angles are zero. The motion input's land fields carry the
  // damage kick here; the landing dip is worked out further down from the view state.
  motion.landTime = kick ? kick->lastDamageTime : 0;
  motion.landPitch = kick ? kick->pitchKick : 0.0f;
  motion.landRoll = kick ? kick->rollKick : 0.0f;
  motion.speed = speed;
  motion.frameTime = static_cast<float>(cg->frameTime) * 0.001f;
  motion.stanceSwayScale = V->stanceSwayScale;
  float bob[3];
  BG_CalcViewMotionAngles(&motion, bob);
  // The motion code may change this scale, so it is stored back for the next frame to go on from.
  V->stanceSwayScale = motion.stanceSwayScale;
  for (int i = 0; i < 3; i++) V->angles[i] += bob[i];
  float forward[3], right[3], up[3];
  Math_AngleVectors(V->angles, forward, right, up);
  // Maps the low 16 bits of the bob cycle to 0 up to pi. The phase passed below then runs from 2
  // pi to 4 pi, one full turn per cycle.
  const float c = static_cast<float>(ps->bobCycle & 0xFFFF) / 65535.0f * kPi;
  V->origin[2] += BG_ViewBobPitch(ps, 2.0f * c + 2.0f * kPi, speed);
  Vec3_MA(V->origin, BG_ViewBobYaw(ps, 2.0f * c + 2.0f * kPi, speed), right, V->origin);
  const int32_t t = cgs->time - V->landTime;
  const float landChange = V->landChange;
  // A land time of 0 means no landing to show.
  if (V->landTime != 0 && t > 0) {
    if (t < kDipRiseMsec) {
      // With a change of -8 the eye is 4 units down at 75 ms, 8 at 150 ms, 4 again at 300 ms and
      // level from 450 ms.
      V->origin[2] += landChange * static_cast<float>(t) / kDipRiseMsec;
    } else if (t < kDipEndMsec) {
      V->origin[2] += landChange * (1.0f - static_cast<float>(t - kDipRiseMsec) / kDipFallMsec);
    }
  }
  const float f = V->leanFraction;
  if (f != 0.0f) {
    // Eases the lean out and keeps its sign: a fraction of 0.5 gives 0.75, so 15 units and a roll
    // of 12 degrees, while 1 stays 1.
    const float s = (2.0f - std::fabs(f)) * f;
    // Pitch is left at zero so that looking up or down does not alter the lean's path. The roll
    // shapes this path alone and is not added to the view angles.
    const float leanAngles[3] = {0.0f, V->angles[1], s * kLeanRoll};
    float leanRight[3];
    Math_AngleVectors(leanAngles, nullptr, leanRight, nullptr);
    Vec3_MA(V->origin, s * kLeanDistance, leanRight, V->origin);
  }
  CG_ApplyGroundEntityRotation(localClientNum, V->angles, ps);
  // Whatever the offsets above came to, the eye ends at least 8 units over the player's origin.
  if (V->origin[2] < ps->origin[2] + kMinEyeAboveOrigin) V->origin[2] = ps->origin[2] + kMinEyeAboveOrigin;
}

// Moves the origin to a dead player's corpse. It is left untouched for a living player, a corpse
// index out of range or a corpse that is not a valid entity, so the caller must pass in a usable
// origin.
void CG_AdjustViewOrigin(int localClient, const PlayerState* ps, float* origin, bool atRoot) {
  // A living player's view is his own; the corpse slot stays named after he respawns.
  if (!ps || ps->pm_type < PM_TYPE_DEAD || ps->corpseIndex < 0 || ps->corpseIndex >= CG_CORPSE_RECORDS) return;
  const int entityNum = CG_CORPSE_FIRST + ps->corpseIndex;
  const ClientEntity* body = CG_GetValidEntity(localClient, entityNum, true);
  if (!body) return;
  // The bone is asked for once the model instance is known to exist; if either is lacking, the
  // body's interpolated origin serves.
  if (atRoot && Com_GetClientDObj(entityNum) &&
      CG_GetBoneWorldPosition(localClient, entityNum, SL_FindString("j_mainroot"), origin)) {
    return;
  }
  memcpy(origin, body->lerpOrigin, 3 * sizeof(float));
}

void CG_OffsetFollowCamera(int localClientNum) {
  CgViewState* V = CG_GetViewState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!V || !cgs) return;
  const PlayerState& ps = cgs->localPredictedState;
  V->origin[2] += ps.viewHeightCurrent;
  // Runs after the raise because a corpse's position replaces the whole origin, view height
  // included. The cameras below take the result as their pivot and then overwrite it with the
  // camera's place.
  CG_AdjustViewOrigin(localClientNum, &ps, V->origin, true);
  if ((ps.statusFlags & kStatusFreeLook) && ps.psMember166 == 0) {
    CG_FreeLookFollowCamera(localClientNum);
  } else {
    CG_OrbitFollowCamera(localClientNum, kThirdPersonYawOffset, kThirdPersonRange, false, false, true, true);
  }
}

void CG_OrbitFollowCamera(int localClientNum, float yawOffset, float distance, bool noYaw, bool noPitch,
                          bool pitchLimit, bool vehicleYaw) {
  CgViewState* V = CG_GetViewState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!V || !cgs) return;
  const PlayerState& ps = cgs->localPredictedState;
  float C[3], A[3];
  // Two copies of the view angles: A aims at the point ahead, C places the camera.
  memcpy(C, V->angles, sizeof(C));
  memcpy(A, V->angles, sizeof(A));
  if (noYaw) C[1] = A[1] = 0.0f;
  if (noPitch) C[0] = A[0] = 0.0f;
  // The vehicle's yaw field is not named by the shared rules: a vehicle view keeps the view's.
  (void)vehicleYaw;
  // Limits the aim alone. At a pitch of 60 the point ahead is found at 45, while the camera is
  // placed with 60 * 0.5 = 30.
  if (pitchLimit && C[0] > kFollowPitchLimit) A[0] = kFollowPitchLimit;
  float O[3], F[3], forward[3];
  memcpy(O, V->origin, sizeof(O));
  Math_AngleVectors(A, forward, nullptr, nullptr);
  Vec3_MA(O, kFollowLookAhead, forward, F);
  float P[3] = {O[0], O[1], O[2] + kFollowPivotRaise};
  C[1] -= yawOffset;
  // Half the pitch, so the camera rises and sinks less than the aim does.
  C[0] *= 0.5f;
  Math_AngleVectors(C, forward, nullptr, nullptr);
  float desired[3];
  Vec3_MA(P, -distance, forward, desired);
  // Traced from the eye and not from the raised pivot, so the path begins at the player's own eye.
  CG_CameraTrace(ps, O, desired, V->origin);
  const float dx = F[0] - V->origin[0], dy = F[1] - V->origin[1];
  const float horizontal = std::sqrt(dx * dx + dy * dy);
  // Pitches the camera to the point ahead from where the trace really stopped. The floor of 1
  // keeps the angle steady when that point is almost straight above or below. With the point 100
  // lower and 400 away the pitch is about 14 degrees, as down is positive.
  C[0] = -std::atan2(F[2] - V->origin[2], horizontal > 1.0f ? horizontal : 1.0f) * kRadToDeg;
  // The result goes to the axis; the view's angles keep their values.
  Math_AnglesToAxis(C, V->axis);
}

void CG_FreeLookFollowCamera(int localClientNum) {
  CgViewState* V = CG_GetViewState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!V || !cgs) return;
  const PlayerState& ps = cgs->localPredictedState;
  const float* input = g_clInput[localClientNum].viewAngles;
  // The input's yaw is relative to the view's yaw, while pitch and roll are taken as they are.
  float A[3] = {input[0], input[1] + V->angles[1], input[2]};
  // Wraps the yaw into 0 to 360: -30 becomes 330.
  A[1] -= 360.0f * std::floor(A[1] / 360.0f);
  float C[3] = {A[0], A[1], A[2]};
  float O[3], forward[3], F[3];
  memcpy(O, V->origin, sizeof(O));
  Math_AngleVectors(C, forward, nullptr, nullptr);
  Vec3_MA(O, kFollowLookAhead, forward, F);
  C[1] -= kThirdPersonYawOffset;
  float dir[3], look[3];
  Vec3_Sub(F, O, dir);
  Math_VectorToAngles(dir, look);
  C[0] = look[0];
  Math_AngleVectors(C, forward, nullptr, nullptr);
  float desired[3];
  Vec3_MA(O, -kThirdPersonRange, forward, desired);
  CG_CameraTrace(ps, O, desired, V->origin);
  // Uses the input's angles without the yaw offset, so the offset moves the camera's place but not
  // where it looks. Unlike the orbit camera, it is not turned back to the point ahead.
  Math_AnglesToAxis(A, V->axis);
}

void CG_RegisterViewSwaySettings() {
  constexpr uint32_t kFlags = 0x4;
  // The three defaults come first, then one minimum and one maximum shared by the components.
  Dvar_RegisterVec3(0x5B5F1C13, "vehicleSwayAmplitude", 0.05f, 0.7f, 0.07f, 0.0f, 90.0f, kFlags);
  Dvar_RegisterVec3(0x6BDDD1BA, "vehicleSwayFrequency", 42.0f, 0.7f, 100.0f, 0.0f, FLT_MAX, kFlags);
  Dvar_RegisterVec2(0x31310361, "vehicleSwaySpeedRange", 1000.0f, 4000.0f, 0.0f, FLT_MAX, kFlags);
  Dvar_RegisterVec3(0x94839259, "helicopterSwayAmplitude", 0.221f, 0.15f, 2.0f, 0.0f, 90.0f, kFlags);
  Dvar_RegisterVec3(0xB0CDDB30, "helicopterSwayFrequency", 31.0f, 90.0f, 0.5f, 0.0f, FLT_MAX, kFlags);
  Dvar_RegisterVec2(0x09A78FDB, "helicopterSwaySpeedRange", 2000.0f, 5000.0f, 0.0f, FLT_MAX, kFlags);
  Dvar_RegisterFloat(0x9CC65634, "cg_missileCameraFov", 15.0f, 1.0f, 120.0f, 0x44);
}

void CG_RegisterHudPulseSettings() {
  Dvar_RegisterFloat(0x888EEAAC, "hudPulseDuration", 2.0f, 0.0f, 30.0f, 0x1);
  Dvar_RegisterFloat(0x1AE0FE7C, "hudPulsePeriod", 0.5f, 0.0f, 30.0f, 0x1);
}
