// The killcam cameras: one per camera mode, each writing the view's origin, axis and angles, its
// tangents and zoom, and the depth of field; and the registration of the client view's settings.

#include <cfloat>
#include <cmath>
#include <cstring>

#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/killcam/cg_killcam_camera.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_shellshock.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_services.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_projection.h"
#include "core/math/math_quat.h"
#include "core/math/math_random.h"
#include "core/math/math_vector.h"
#include "script/scr_stringlist.h"

namespace {

// Places the view for one frame of a killcam. CG_UpdateKillCamTargets has to run first: it copies
// the followed entity's position and angles and the look-at point into the KillcamState.
// CG_KillcamCamera then picks a view function by mode, which writes the origin and axis into the
// CgViewState and ends in Finish for angles, tangents and zoom. The follow view also keeps state
// between frames: once its entity comes near the target, MaybeFreeze records a stop that
// FollowPosition plays out later. Distances, fields of view and blur values come through Get from
// a table that CG_RegisterViewDvars registers.
constexpr float kZoomAspect = 1.3333334f;
constexpr float kZoomReference = 0.63707024f;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kMissileRiseLimit = 4.712389f;  // 3π/2
constexpr float kMissileShake = 5.0f;
constexpr float kPlayerBack = 70.0f, kPlayerUp = 50.0f, kMoverAhead = 35.0f;
constexpr float kTraceStartAhead = 5.0f;
constexpr uint32_t kFollowMask = 0x811;
constexpr uint32_t kTurretMask = 0x31;
constexpr uint32_t kTrajectoryGravity = 5;
constexpr int32_t kEntityFlagTurretInUse = 0x2000;

// Each value is both a row of kFloatDvars and a slot of s_viewDvars. A new entry needs its row at
// the same position in the table, or the settings after it read their neighbours' values.
enum ViewDvar {
  VEHICLE_FOV, DOF1_NEAR_BLUR, DOF1_FAR_BLUR, DOF1_FAR_START, DOF1_FAR_RANGE, DOF1_NEAR_START, DOF1_NEAR_END,
  DOF1_APERTURE, FOV, DOF2_NEAR_BLUR, DOF2_FAR_BLUR, DOF2_FAR_START, DOF2_FAR_RANGE, DOF2_NEAR_START, DOF2_NEAR_END,
  DOF2_APERTURE, FOLLOW_UP, FOLLOW_BACK, FOLLOW_SPARE_A, FOLLOW_SPARE_B, FOLLOW_UP2, FOLLOW_BACK2, MOVER_UP,
  MOVER_BACK, CHASE_UP, CHASE_BACK, HIGH_UP, HIGH_BACK, FREEZE_DISTANCE, FREEZE_COAST, TURRET_NEAR_UP,
  TURRET_NEAR_BACK, TURRET_NEAR_FOV, TURRET_UP, TURRET_BACK, TURRET_FOV, MISSILE_FLOOR, MISSILE_PERIOD, MISSILE_FOV,
  MISSILE_LIFT, MISSILE_RANGE, MISSILE_NEAR, MISSILE_TURN_HEIGHT, VIEW_PITCH_SHIFT, UNDERWATER_FADE_IN,
  UNDERWATER_FADE_OUT, ENEMY_NEAR_DISTANCE, ENEMY_FAR_DISTANCE, SCENE_EFFECT_B, SCENE_EFFECT_C, VIEW_FLOAT_COUNT
};

struct FloatDvarRow {
  const char* name;
  uint32_t hash;
  float value, min, max;
};

// Columns are name, hash, default, minimum and maximum. The default also serves Get while a
// setting has no handle.
const FloatDvarRow kFloatDvars[VIEW_FLOAT_COUNT] = {
    {"cg_killcamVehicleFov", 0x69250EBA, 15, 0.1f, 160},
    {"cg_killcamDof1NearBlur", 0x85CAA344, 4, 4, 10},
    {"cg_killcamDof1FarBlur", 0xCB567B71, 2, 0, 10},
    {"cg_killcamDof1FarStart", 0xB55D52F9, 100, 0, FLT_MAX},
    {"cg_killcamDof1FarRange", 0x0A09F3C3, 300, 0, FLT_MAX},
    {"cg_killcamDof1NearStart", 0x568552C4, 0, 0, FLT_MAX},
    {"cg_killcamDof1NearEnd", 0x43A5402B, 100, 0, 10000},
    {"cg_killcamDof1Aperture", 0x62393D03, 5.6f, 0.125f, 512},
    {"cg_killcamFov", 0x2C174942, 50, 0.1f, 160},
    {"cg_killcamDof2NearBlur", 0xFB7030BC, 4, 4, 10},
    {"cg_killcamDof2FarBlur", 0xCD7CE259, 2, 0, 10},
    {"cg_killcamDof2FarStart", 0x57B4DAC1, 100, 0, FLT_MAX},
    {"cg_killcamDof2FarRange", 0x005724BB, 300, 0, FLT_MAX},
    {"cg_killcamDof2NearStart", 0x900C819C, 0, 0, FLT_MAX},
    {"cg_killcamDof2NearEnd", 0xBE0F6B73, 100, 0, 10000},
    {"cg_killcamDof2Aperture", 0xAA606DC1, 5.6f, 0.125f, 512},
    {"cg_killcamFollowUp", 0x8B3E48F5, 5, -FLT_MAX, FLT_MAX},
    {"cg_killcamFollowBack", 0x0AFD8D0B, 35, -FLT_MAX, FLT_MAX},
    {"cg_killcamFollowSpareA", 0xE7DBFAC0, 10, -FLT_MAX, FLT_MAX},
    {"cg_killcamFollowSpareB", 0x3E710F15, 30, -FLT_MAX, FLT_MAX},
    {"cg_killcamFollowUp2", 0xE9954890, 15, -FLT_MAX, FLT_MAX},
    {"cg_killcamFollowBack2", 0xE7B5227E, 30, -FLT_MAX, FLT_MAX},
    {"cg_killcamMoverUp", 0x8A215468, 0, -FLT_MAX, FLT_MAX},
    {"cg_killcamMoverBack", 0x3C097D66, 300, -FLT_MAX, FLT_MAX},
    {"cg_killcamChaseUp", 0xAA500C16, 10, -FLT_MAX, FLT_MAX},
    {"cg_killcamChaseBack", 0x0CFF6978, 70, -FLT_MAX, FLT_MAX},
    {"cg_killcamHighUp", 0x823D984A, 60, -FLT_MAX, FLT_MAX},
    {"cg_killcamHighBack", 0x4427F8C4, 300, -FLT_MAX, FLT_MAX},
    {"cg_killcamFreezeDistance", 0x028683A0, 350, -FLT_MAX, FLT_MAX},
    {"cg_killcamFreezeCoast", 0x23E7683B, 100, -FLT_MAX, FLT_MAX},
    {"cg_killcamTurretNearUp", 0x48954C6A, 10, -FLT_MAX, FLT_MAX},
    {"cg_killcamTurretNearBack", 0x2B73BBE4, 10, -FLT_MAX, FLT_MAX},
    {"cg_killcamTurretNearFov", 0x2098BA6A, 50, 0.1f, 160},
    {"cg_killcamTurretUp", 0x892DF376, 40, -FLT_MAX, FLT_MAX},
    {"cg_killcamTurretBack", 0x5893A1D8, 100, -FLT_MAX, FLT_MAX},
    {"cg_killcamTurretFov", 0x86936596, 50, 0.1f, 160},
    {"cg_killcamMissileFloor", 0xFEF6B688, 128, 0, FLT_MAX},
    {"cg_killcamMissilePeriod", 0x1D14767A, 5, 0, FLT_MAX},
    {"cg_killcamMissileFov", 0x2EEE1789, 60, 0, 180},
    {"cg_killcamMissileLift", 0x19FA5915, 50, 0, 180},
    {"cg_killcamMissileRange", 0xBD73E0B1, 200, 0, FLT_MAX},
    {"cg_killcamMissileNear", 0x22749FC6, 150, 0, FLT_MAX},
    {"cg_killcamMissileTurnHeight", 0x3BCC7568, 3000, 0, FLT_MAX},
    {"cg_viewPitchShift", 0x64B68323, 0, -1, 1},
    {"cg_underwaterFadeIn", 0x70F7E090, 0.1f, 0, 1},
    {"cg_underwaterFadeOut", 0x0DECFC99, 0.5f, 0, 1},
    {"cg_enemyNearDistance", 0x6F642C09, 350, 0, FLT_MAX},
    {"cg_enemyFarDistance", 0x75D5B927, 800, 1, FLT_MAX},
    {"cg_sceneEffectParamB", 0x670DB859, 0.0655388f, 0, 1},
    {"cg_sceneEffectParamC", 0xB56C6555, 4.44051f, 0, 32},
};

const Dvar* s_viewDvars[VIEW_FLOAT_COUNT];

// Until CG_RegisterViewDvars has filled the handle this returns the table's default, for example
// 50 for FOV.
float Get(ViewDvar d) { return s_viewDvars[d] ? Dvar_GetFloat(s_viewDvars[d]) : kFloatDvars[d].value; }


// What one camera call works with, looked up once. The pointers are borrowed, and CG_KillcamCamera
// turns back on a null one before a view runs, so the functions below use them unchecked. It is
// filled by position, so the field order matters.
struct Camera {
  int localClient;
  KillcamState* k;
  CgViewState* V;
  CgActiveFrameState* cg;
  ClientGameGlobals* cgs;
};

// Builds the depth of field around the focus distance d from one of two groups of settings. The
// far edges are offsets from d in both, but the near end is d minus the setting in set 1 and the
// setting itself in set 2. With the defaults and d = 500, set 1 gives a near end of 400 and set 2
// one of 100; both give a far start of 600 and a far end of 900.
void DofSet(KillcamState* k, int set, float d) {
  const bool one = set == 1;
  CgKillcamDof& o = k->dof;
  o.nearStart = Get(one ? DOF1_NEAR_START : DOF2_NEAR_START);
  const float e0 = Get(one ? DOF1_NEAR_END : DOF2_NEAR_END);
  o.nearEnd = one ? d - e0 : e0;
  const float f0 = Get(one ? DOF1_FAR_START : DOF2_FAR_START);
  o.farStart = d + f0;
  o.farEnd = d + f0 + Get(one ? DOF1_FAR_RANGE : DOF2_FAR_RANGE);
  o.nearBlur = Get(one ? DOF1_NEAR_BLUR : DOF2_NEAR_BLUR);
  o.farBlur = Get(one ? DOF1_FAR_BLUR : DOF2_FAR_BLUR);
  o.focusDistance = d;
  o.aperture = Get(one ? DOF1_APERTURE : DOF2_APERTURE);
}

// The common end: angles from the axis, tangents and zoom; shake and tilt for modes 2 to 11.
void Finish(const Camera& c, float fov, bool shakeAndTilt, bool anglesGiven) {
  CgViewState* V = c.V;
  // Views that built their axis from V->angles pass anglesGiven to keep them; the others start
  // from a look direction and need the angles taken back from the axis.
  if (!anglesGiven) Math_AxisToAngles(V->axis, V->angles);
  // A height of 0 is divided as 1, and below a scale that is not positive counts as 1.
  const float aspect = static_cast<float>(c.cg->scene.viewport.width) /
                       static_cast<float>(c.cg->scene.viewport.height > 0 ? c.cg->scene.viewport.height : 1);
  const float scale = V->scene.aspectScale > 0.0f ? V->scene.aspectScale : 1.0f;
  Math_FovToTangents(fov, aspect * scale, &c.cg->scene.tanHalfFovX, &c.cg->scene.tanHalfFovY);
  // The ratio shrinks as the view narrows; it is 1 where tanHalfFovY is about 0.478 (0.63707 /
  // 1.33333).
  V->zoomRatio = c.cg->scene.tanHalfFovY * kZoomAspect / kZoomReference;
  if (shakeAndTilt) {
    CG_AddEarthquakeShakeToAngles(c.localClient, V->angles);
    CG_ApplyShellShockViewKick(c.cgs, V->axis);
  }
}

void CG_KillcamFixedView(const Camera& c) {
  KillcamState* k = c.k;
  memcpy(c.V->origin, k->position, sizeof(c.V->origin));
  // The look-at distance doubles as the focus distance, which keeps the target in focus.
  const float d = CG_LookAtAxis(k->position, k->lookAt, c.V->axis);
  DofSet(k, 2, d);
  Finish(c, Get(FOV), true, false);
}

void CG_KillcamVehicleView(const Camera& c) {
  KillcamState* k = c.k;
  // vehicleOffset holds three distances, not a vector: [0] raises the eye along world up, [1]
  // pulls back along the look direction and [2] lifts along the camera's own up. With the target
  // along +x and level with the raised eye, offsets of 10, 100 and 20 put the camera 100 behind
  // the position and 30 above it.
  const float eye[3] = {k->position[0], k->position[1], k->position[2] + k->vehicleOffset[0]};
  float D[3] = {k->lookAt[0] - eye[0], k->lookAt[1] - eye[1], k->lookAt[2] - eye[2]};
  Math_NormalizeVec3(D);
  float R[3] = {-D[1], D[0], 0.0f}, U[3];
  Math_NormalizeVec3(R);
  Vec3_Cross(D, R, U);
  for (int i = 0; i < 3; i++) c.V->origin[i] = eye[i] - D[i] * k->vehicleOffset[1] + U[i] * k->vehicleOffset[2];
  // Aimed again from the final origin: the lift along U changed the direction to the target, so
  // reusing D would leave it off centre.
  const float d = CG_LookAtAxis(c.V->origin, k->lookAt, c.V->axis);
  DofSet(k, 1, d);
  Finish(c, Get(VEHICLE_FOV), false, false);
}

// Gives the point the follow camera hangs on: the live E until a freeze has begun, then a point
// that slides on from frozenPosition and slows to rest.
void FollowPosition(const Camera& c, const float* E, float* P) {
  const KillcamState* k = c.k;
  const int32_t now = c.cgs->time;
  if (!k->freezeStart || now <= k->freezeStart) {
    memcpy(P, E, 3 * sizeof(float));
    return;
  }
  const float t = static_cast<float>(now - k->freezeStart), L = k->freezeDuration;
  for (int i = 0; i < 3; i++) {
    const float v = k->freezeVelocity[i];
    // The speed falls evenly from v to 0 over L ms, so the travel is v*t - v*t*t/(2L) and ends at
    // v*L/2. With v = 1 unit per ms and L = 200 that is 75 units after 100 ms and 100 units from
    // 200 ms on. t is positive here, so L = 0 takes the first branch and nothing divides by zero.
    P[i] = t >= L ? k->frozenPosition[i] + v * L * 0.5f : k->frozenPosition[i] + (v - v * t / (2.0f * L)) * t;
  }
}

void MaybeFreeze(const Camera& c, int mode, const float* E, const float* T) {
  KillcamState* k = c.k;
  // A non-zero freezeStart means the freeze has already been recorded, and without a previous
  // position there is no speed to take.
  if (k->freezeStart || !k->previousValid) return;
  const float limit = Get(FREEZE_DISTANCE);
  const float dz = E[2] - T[2];
  const float diff[3] = {E[0] - T[0], E[1] - T[1], E[2] - T[2]};
  // The high camera also freezes on height alone: 200 units above the target is under the default
  // limit of 350 even when the entity is 1000 units away sideways.
  if (!((mode == CG_KILLCAM_HIGH && dz < limit) || Vec3_Length(diff) < limit)) return;
  k->freezeStart = c.cgs->time;
  memcpy(k->frozenPosition, E, sizeof(k->frozenPosition));
  const int32_t frameMs = c.cg->frameTime;
  memset(k->freezeVelocity, 0, sizeof(k->freezeVelocity));
  // Cleared before the early returns: with no frame time or no movement the freeze still stands,
  // and FollowPosition then holds the camera point at E.
  k->freezeDuration = 0.0f;
  if (frameMs < 1) return;
  // Units per millisecond, to match the millisecond times in FollowPosition.
  for (int i = 0; i < 3; i++) k->freezeVelocity[i] = (E[i] - k->previousPosition[i]) / static_cast<float>(frameMs);
  const float v = Vec3_Length(k->freezeVelocity);
  if (!(v > 0.0f)) return;
  float dir[3] = {k->freezeVelocity[0] / v, k->freezeVelocity[1] / v, k->freezeVelocity[2] / v};
  const float coast = Get(FREEZE_COAST);
  const float end[3] = {E[0] + dir[0] * coast, E[1] + dir[1] * coast, E[2] + dir[2] * coast};
  TraceResult tr;
  CG_TracePoint(&tr, E, end, c.cgs->localPredictedState.clientNum, kFollowMask);
  // Slowing evenly from v to 0 averages v/2, so the time is twice the clear distance over v. With
  // a coast of 100, a trace fraction of 0.5 and v = 2 this is 2 * 50 / 2 = 50 ms, and the slide
  // ends where the trace did.
  k->freezeDuration = 2.0f * (coast * tr.fraction) / v;
}

// E is the live entity point, T the look-at point and P the point the camera hangs on. u and b are
// the up and back distances; subKind 2 swaps in u2 and b2, so for the modes that pass zeros there
// it asks for a camera right at P.
void CG_KillcamFollowView(const Camera& c, int mode, float u, float b, float u2, float b2) {
  KillcamState* k = c.k;
  float E[3], T[3], forward[3], axis[3][3];
  memcpy(E, k->position, sizeof(E));
  memcpy(T, k->lookAt, sizeof(T));
  Math_AnglesToAxis(k->angles, axis);
  memcpy(forward, axis[0], sizeof(forward));
  Math_NormalizeVec3(forward);
  if (mode == CG_KILLCAM_PLAYER) {
    for (int i = 0; i < 3; i++) E[i] -= forward[i] * kPlayerBack;
    E[2] += kPlayerUp;
  } else if (mode == CG_KILLCAM_MOVER_AHEAD) {
    // Replaces the look-at target with a point on the entity's heading, so the view runs along its
    // path.
    for (int i = 0; i < 3; i++) T[i] = E[i] + forward[i] * kMoverAhead;
  }
  float P[3];
  FollowPosition(c, E, P);
  float D[3] = {T[0] - P[0], T[1] - P[1], T[2] - P[2]};
  if (D[2] > 0.0f) D[2] = 0.0f;  // the camera never looks up
  float U[3] = {0.0f, 0.0f, 1.0f};
  // With P almost on T there is no direction to normalise. D stays near zero, so the back offset
  // all but vanishes and the up offset follows world up.
  if (D[0] * D[0] + D[1] * D[1] + D[2] * D[2] >= 1e-6f) {
    Math_NormalizeVec3(D);
    float R[3] = {-D[1], D[0], 0.0f};
    // Straight down, the sideways vector has no length. Taking x instead makes U come out as -y
    // rather than zero.
    if (R[0] == 0.0f && R[1] == 0.0f) {
      R[0] = 1.0f;
    } else {
      Math_NormalizeVec3(R);
    }
    Vec3_Cross(D, R, U);
  }
  float S[3], C[3];
  // subKind 3 wants the camera at P itself; the clip then starts 5 units ahead, as start and end
  // would otherwise coincide.
  if (k->subKind == 3) {
    memcpy(C, P, sizeof(C));
    for (int i = 0; i < 3; i++) S[i] = P[i] + D[i] * kTraceStartAhead;
  } else {
    const float up = k->subKind == 2 ? u2 : u, back = k->subKind == 2 ? b2 : b;
    memcpy(S, P, sizeof(S));
    // For D = +x with 5 up and 35 back this is P + (-35, 0, 5).
    for (int i = 0; i < 3; i++) C[i] = P[i] + U[i] * up - D[i] * back;
  }
  CG_ClipCameraPosition(c.localClient, S, C, c.cgs->localPredictedState.clientNum, c.V->origin);
  // Given the live E rather than P, so a camera whose point has frozen can still turn with the
  // entity.
  const float d = CG_KillcamLookAxis(T, E, c.V->origin, c.V->axis);
  // Checked after the camera is placed, so a freeze shows from a later frame on. In these three
  // modes E is the unshifted k->position, which makes it comparable with previousPosition.
  if (mode == CG_KILLCAM_PROJECTILE_TYPE3 || mode == CG_KILLCAM_ROCKET || mode == CG_KILLCAM_HIGH) {
    MaybeFreeze(c, mode, E, T);
  }
  DofSet(k, 2, d);
  Finish(c, Get(FOV), true, false);
}

// A gravity trajectory is ridden from the entity's own position with a random shake. Otherwise a
// climbing missile gets a camera swinging from behind to ahead of it, and a level or falling one a
// camera above it that turns towards the target. k->dof is left as it was.
void CG_KillcamMissileView(const Camera& c) {
  KillcamState* k = c.k;
  CgViewState* V = c.V;
  const ClientEntity* cent = CG_GetClientEntity(c.localClient, k->currentSubject);
  const float* E = k->position;
  const float* T = k->lookAt;
  if (cent && cent->currentState.pos.trType == kTrajectoryGravity) {
    memcpy(V->origin, E, sizeof(V->origin));
    V->angles[0] = k->angles[0] + Math_RandomSigned() * kMissileShake;
    V->angles[1] = k->angles[1] + Math_RandomSigned() * kMissileShake;
    V->angles[2] = k->angles[2];
    Math_AnglesToAxis(V->angles, V->axis);
    Finish(c, Get(MISSILE_FOV), true, true);
    return;
  }
  // Without an entity the flight counts as just begun, so t is 0 seconds.
  const int32_t start = cent ? cent->currentState.pos.trTime : c.cgs->time;
  const float t = static_cast<float>(c.cgs->time - start) / 1000.0f;
  float a[3][3];
  Math_AnglesToAxis(k->angles, a);
  const float* F = a[0];
  const float right[3] = {-a[1][0], -a[1][1], -a[1][2]};
  const float* Up = a[2];
  float axis[3][3];
  if (F[2] > 0.0f) {
    const float period = Get(MISSILE_PERIOD);
    // With the default period of 5 s, range 200 and lift 50, the camera starts 50 above the
    // missile, is 200 behind at 1.25 s, 50 above again at 2.5 s and 200 ahead at 3.75 s. The cap
    // on the phase holds it there; a period of 0 starts there.
    const float phase = period > 0.0f ? std::fmin(t * 2.0f * kPi / period, kMissileRiseLimit) : kMissileRiseLimit;
    const float s = -std::sin(phase);
    for (int i = 0; i < 3; i++) {
      V->origin[i] = E[i] + F[i] * s * Get(MISSILE_RANGE) + Up[i] * (1.0f - std::fabs(s)) * Get(MISSILE_LIFT);
    }
  } else {
    // F[2] is 0 or less here, so h runs from 0 (straight down) to 0.5 (level), and the default
    // height from 150 to 175.
    const float h = (F[2] + 1.0f) * 0.5f;
    const float height = (1.0f - h) * Get(MISSILE_NEAR) + h * Get(MISSILE_RANGE);
    memcpy(V->origin, E, sizeof(V->origin));
    V->origin[2] += height;
  }
  for (int i = 0; i < 3; i++) axis[0][i] = E[i] - V->origin[i];
  Math_NormalizeVec3(axis[0]);
  for (int i = 0; i < 3; i++) axis[1][i] = -right[i];
  Vec3_Cross(axis[0], axis[1], axis[2]);
  if (!(F[2] > 0.0f)) {
    const float turn = Get(MISSILE_TURN_HEIGHT);
    // A turn height of 0 skips the blend, which divides by it.
    if (turn > 0.0f) {
      float look[3][3];
      CG_LookAtAxis(V->origin, T, look);
      float q0[4], q1[4], q[4];
      Math_AxisToQuat(axis, q0);
      Math_AxisToQuat(look, q1);
      // The weight of the look at the target: with the default 3000 it is 0 at 3000 units or more
      // above the target, 0.5 at 1500, and 1 at the target's height or below.
      float w = 1.0f - (E[2] - T[2]) / turn;
      w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
      Quat_Lerp(q0, q1, w, q);
      Quat_ToAxis(q, axis);
    }
    // Raises only the position; the axis was settled above and is not aimed again.
    const float floor = T[2] + Get(MISSILE_FLOOR);
    if (V->origin[2] < floor) V->origin[2] = floor;
  }
  memcpy(V->axis, axis, sizeof(axis));
  Finish(c, Get(MISSILE_FOV), true, false);
}

void CG_KillcamTurretView(const Camera& c) {
  KillcamState* k = c.k;
  CgViewState* V = c.V;
  memcpy(V->angles, k->angles, sizeof(V->angles));
  memcpy(V->origin, k->position, sizeof(V->origin));
  ClientEntity* cent = CG_GetClientEntity(c.localClient, k->currentSubject);
  const bool valid = cent && (cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT);
  const bool inUse = valid && (cent->currentState.eFlags & kEntityFlagTurretInUse);
  if (valid) {
    // An occupied turret's angles replace the entity's, with no roll; an idle one's are added to
    // them.
    if (inUse) {
      V->angles[0] = cent->turretAngles[0];
      V->angles[1] = cent->turretAngles[1];
      V->angles[2] = 0.0f;
    } else {
      V->angles[0] += cent->turretAngles[0];
      V->angles[1] += cent->turretAngles[1];
    }
    float tagAxis[3][3];
    // Without a model the origin stays at k->position.
    if (DObj* obj = CG_GetEntityModel(c.localClient, cent)) {
      if (CG_DObjGetWorldTagMatrix(c.localClient, cent, obj, SL_FindString("tag_weapon"), V->origin, tagAxis)) {
        V->origin[2] += c.cgs->localPredictedState.viewHeightCurrent;
      }
    }
  }
  float axis[3][3];
  Math_AnglesToAxis(V->angles, axis);
  if (inUse) {
    float C[3];
    for (int i = 0; i < 3; i++) C[i] = V->origin[i] - axis[0][i] * Get(TURRET_BACK) + axis[2][i] * Get(TURRET_UP);
    TraceResult tr;
    CG_TracePoint(&tr, V->origin, C, k->currentSubject, kTurretMask);
    // Stops at the first obstacle on the way out: a fraction of 0.5 with the default distances
    // leaves the camera 50 behind and 20 above the turret point.
    for (int i = 0; i < 3; i++) V->origin[i] += (C[i] - V->origin[i]) * tr.fraction;
  } else {
    for (int i = 0; i < 3; i++) {
      V->origin[i] += -axis[0][i] * Get(TURRET_NEAR_BACK) + axis[2][i] * Get(TURRET_NEAR_UP);
    }
  }
  memcpy(V->axis, axis, sizeof(axis));
  Finish(c, Get(inUse ? TURRET_FOV : TURRET_NEAR_FOV), true, true);
}

}  // namespace

// Settings are read anew on each call, so a changed dvar shows in the next frame. A mode without a
// case leaves the view untouched.
void CG_KillcamCamera(int mode, int localClient) {
  Camera c{localClient, CG_GetKillcamState(localClient), CG_GetViewState(localClient),
           CG_GetActiveFrameState(localClient), CG_GetLocalClientGlobals(localClient)};
  if (!c.k || !c.V || !c.cg || !c.cgs) return;
  switch (mode) {
    case CG_KILLCAM_HELICOPTER: CG_KillcamVehicleView(c); break;
    case CG_KILLCAM_GENERIC: CG_KillcamFixedView(c); break;
    case CG_KILLCAM_PROJECTILE:
    case CG_KILLCAM_PROJECTILE_TYPE3:
    case CG_KILLCAM_PLAYER:
      CG_KillcamFollowView(c, mode, Get(FOLLOW_UP), Get(FOLLOW_BACK), Get(FOLLOW_UP2), Get(FOLLOW_BACK2));
      break;
    case CG_KILLCAM_MOVER: CG_KillcamFollowView(c, mode, Get(MOVER_UP), Get(MOVER_BACK), 0.0f, 0.0f); break;
    case CG_KILLCAM_ROCKET:
    case CG_KILLCAM_MOVER_AHEAD:
      CG_KillcamFollowView(c, mode, Get(CHASE_UP), Get(CHASE_BACK), 0.0f, 0.0f);
      break;
    case CG_KILLCAM_TURRET: CG_KillcamTurretView(c); break;
    case CG_KILLCAM_MISSILE: CG_KillcamMissileView(c); break;
    case CG_KILLCAM_HIGH: CG_KillcamFollowView(c, mode, Get(HIGH_UP), Get(HIGH_BACK), 0.0f, 0.0f); break;
    default: break;
  }
}

void CG_UpdateKillCamTargets(int localClient) {
  KillcamState* k = CG_GetKillcamState(localClient);
  CgViewState* V = CG_GetViewState(localClient);
  CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!k || !V || !frame || !cgs) return;
  frame->killCamState = static_cast<int>(k->active);
  const bool shown = CG_IsKillCamEntityActive(localClient);
  V->killcamCameraMode = shown ? static_cast<uint8_t>(k->kind) : 0;
  if (CgClientGameState* hud = CG_ClientGameState(localClient)) {
    // This follows k->active, while the entity below also needs the killcam entity to be active;
    // 2047 stands for none.
    hud->killCam = k->active ? 1 : 0;
    hud->killCamEntity = shown ? k->currentSubject : 2047;
  }
  if (!k->active) {
    k->previousValid = 0;
    return;
  }
  const ClientEntity* subject = CG_GetClientEntity(localClient, k->currentSubject);
  if (subject && k->currentSubject != 2047) {
    // The old position is kept before the new one overwrites it, since MaybeFreeze takes its speed
    // from the pair. An all-zero position with no earlier one counts as not yet filled.
    if (k->previousValid || k->position[0] != 0.0f || k->position[1] != 0.0f || k->position[2] != 0.0f) {
      memcpy(k->previousPosition, k->position, sizeof(k->previousPosition));
      k->previousValid = 1;
    }
    memcpy(k->position, subject->lerpOrigin, sizeof(k->position));
    memcpy(k->angles, subject->lerpAngles, sizeof(k->angles));
  }
  const int lookAt = BG_KillcamLookAt(&cgs->localPredictedState);
  const ClientEntity* target = CG_GetClientEntity(localClient, lookAt);
  // Without a target entity the cameras look at the predicted player's own origin.
  if (target) {
    memcpy(k->lookAt, target->lerpOrigin, sizeof(k->lookAt));
  } else {
    memcpy(k->lookAt, cgs->localPredictedState.origin, sizeof(k->lookAt));
  }
}

void CG_KillcamSetPlayerPosition(int localClient) {
  const KillcamState* k = CG_GetKillcamState(localClient);
  CgViewState* V = CG_GetViewState(localClient);
  // Waits for previousValid, which CG_UpdateKillCamTargets clears when the killcam is inactive, so
  // the scene's player position is then left alone.
  if (k && V && k->previousValid) memcpy(V->scene.playerPosition, k->position, sizeof(V->scene.playerPosition));
}

void CG_RegisterViewDvars() {
  for (int i = 0; i < VIEW_FLOAT_COUNT; i++) {
    // The index ties the row, the handle and the ViewDvar value together.
    const FloatDvarRow& r = kFloatDvars[i];
    const uint32_t flags = (i == SCENE_EFFECT_B || i == SCENE_EFFECT_C) ? 1u : 4u;
    s_viewDvars[i] = Dvar_RegisterFloat(r.hash, r.name, r.value, r.min, r.max, flags);
  }
  Dvar_RegisterString(0xF10B97CE, "cg_underwaterSubmix", "underwater", 4);
  Dvar_RegisterBool(0xC6385172, "cg_enemyNearSine", false, 4);
  Dvar_RegisterInt(0x780E193E, "cg_viewHoldMsA", 250, 0, 10000, 68);
  Dvar_RegisterInt(0x0EBF0807, "cg_viewHoldMsB", 250, 0, 10000, 68);
  Dvar_RegisterVec4(0x92FFAB1B, "cg_sceneEffectParamA", 0.021961f, 1, 0, 0, 0, 1, 1);
  Dvar_RegisterVec3(0x99E5D944, "cg_viewSpareVecA", 0, 0, 0, -FLT_MAX, FLT_MAX, 0x12000);
  Dvar_RegisterVec3(0x6B5DD718, "cg_viewSpareVecB", 0, 0, 0, -FLT_MAX, FLT_MAX, 0x12000);
}
