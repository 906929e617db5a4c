// The chase camera of a ridden vehicle: placed on a tag of the vehicle, following a share of its
// angles, with free look that recentres with speed, a distance, field-of-view kick and pull-back
// that grow with speed, smoothing, and a noise shake. Main thread, in the client view.
#include "vehicles/veh_camera.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_pose.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_input.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "core/math/math_matrix.h"
#include "core/math/math_noise.h"
#include "core/math/math_quat.h"
#include "script/scr_stringlist.h"
#include "vehicles/veh_client.h"
#include "vehicles/veh_record.h"

namespace {

constexpr int kNoEntity = 2047;
constexpr uint32_t kStateCameraTag = 1u << 0;  // vehicle state bit 0: ride the seat tag
constexpr uint32_t kStateYawBoost = 1u << 7;
constexpr int32_t kViewLocked = 0x800;
constexpr float kEyeHeight = 60.0f;
// World units per second in one mile per hour, with a unit of one inch: 880 units per second is 50
// mph.
constexpr float kMph = 17.6f;
constexpr float kStickDeadZone = 0.27f;
constexpr float kStickFull = 0.99f;
constexpr float kLookMoved = 0.001f;
// Distance between the noise rows of the shake, so its six channels do not move alike.
constexpr float kShakeSeedStep = 42.0f;
constexpr float kFloatEpsilon = 1.1920929e-7f;

struct VehCamGlobals {
  VehicleCamState state[CG_MAX_LOCAL_CLIENTS];
  // One pair serves all local clients and is refilled on each camera calculation, so its values
  // hold only for the client being calculated.
  VehicleCamTunables sets[2];
};
VehCamGlobals s_vehCam;

float Normalise180(float a) { return a - 360.0f * std::floor(a / 360.0f + 0.5f); }
float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Vehicles of other types leave the view alone, since CameraVehicle finds no camera for them.
bool IsCameraType(uint32_t type) {
  return type == VEH_TYPE_PATH_ONLY || type == VEH_TYPE_BOAT || type == VEH_TYPE_GROUND_6 || type == VEH_TYPE_STATIC_7;
}

// Set 0 is copied whole, while set 1 is gathered from separate fields of the definition;
// extraVector is its offset and extraFloat its pitch limit.
void CopySets(const VehicleDef* def, uint32_t state) {
  s_vehCam.sets[0] = def->cameraSet0;
  VehicleCamTunables& t = s_vehCam.sets[1];
  std::memcpy(t.angleOffset, def->cameraSet1AngleOffset, sizeof(t.angleOffset));
  std::memcpy(t.offset, def->extraVector, sizeof(t.offset));
  t.distanceBase = def->cameraSet1DistanceBase;
  t.distancePerSpeed = def->cameraSet1DistancePerSpeed;
  t.pitchRate = def->cameraSet1PitchRate;
  t.pitchLimit = def->extraFloat;
  const float boost = (state & kStateYawBoost) ? def->cameraSet1YawRateBoost : 0.0f;
  // The boost counts only while its state bit is set, and the sum stays within 0 to 360: 300 plus
  // 100 gives 360.
  t.yawRate = Clamp(def->cameraSet1YawRate + boost, 0.0f, 360.0f);
  t.yawLimit = def->cameraSet1YawLimit;
  t.anchorMode = def->cameraSet1AnchorMode;
}

// The base: the seat or camera tag of the vehicle model, else the entity itself.
void Base(int localClient, ClientEntity* cent, uint32_t state, float* origin, float axis[3][3]) {
  DObj* obj = Com_GetClientDObj(cent->currentState.number);
  const uint32_t seat = SL_FindString("tag_player");
  const uint32_t camera = SL_FindString("tag_camera");
  auto tag = [&](uint32_t name) {
    // A missing model, a name not in the string list or a failed tag lookup all count as not
    // found, which leads to the next choice of base.
    return obj && name && CG_DObjGetWorldTagMatrix(localClient, cent, obj, name, origin, axis);
  };
  bool onCamera = false;
  bool found;
  if (state & kStateCameraTag) {
    found = tag(seat);
  } else {
    onCamera = tag(camera);
    found = onCamera || tag(seat);
  }
  if (!found) {
    std::memcpy(origin, cent->lerpOrigin, sizeof(float) * 3);
    Math_AnglesToAxis(cent->lerpAngles, axis);
  }
  if (!onCamera) {
    // The seat and the entity origin are raised to eye height along the base's own up axis, so the
    // point leans with the vehicle; a camera tag is used where it stands.
    for (int i = 0; i < 3; i++) origin[i] += axis[2][i] * kEyeHeight;
  }
}

// The right stick with axis suppression and a radial dead zone.
void Stick(int localClient, const PlayerState& ps, float* x, float* y) {
  *x = *y = 0.0f;
  // A locked view reads as a released stick, so FreeLook still recentres.
  if (ps.statusFlags & kViewLocked) return;
  float a = CL_GamepadAxisValue(localClient, GVA_PITCH) * CL_GamepadPitchSign(localClient);
  float b = -CL_GamepadAxisValue(localClient, GVA_YAW);
  VEH_CameraStick(&a, &b);
  *x = a;
  *y = b;
}

// Turns input into lookAngles, then limits and recentres them. It must run before VEH_CameraCalc
// sets initialised, since the first frame of a ride takes its look from the current view.
void FreeLook(int localClient, VehicleCamState& s, const VehicleDef* def, const VehicleCamTunables& T,
              const PlayerState& ps, const float* viewAngles, float speed, float dt) {
  if (!def->vehicleCamera) {
    std::memset(s.lookAngles, 0, sizeof(s.lookAngles));
    return;
  }
  if (!s.initialised) {
    for (int i = 0; i < 3; i++) s.lookAngles[i] = Normalise180(viewAngles[i]);
  }
  bool centred;
  if (CL_IsGamepadEnabled(localClient)) {
    float x, y;
    Stick(localClient, ps, &x, &y);
    // The stick gives a rate, so dt applies: a yaw rate of 120 at half deflection over 16 ms turns
    // 0.96 degrees.
    s.lookAngles[0] += x * T.pitchRate * dt;
    s.lookAngles[1] += y * T.yawRate * dt;
    s.lookAngles[2] = 0.0f;
    centred = x == 0.0f && y == 0.0f;
  } else {
    const ClientInput& in = g_clInput[localClient];
    if (!(ps.statusFlags & kViewLocked)) {
      // Mouse deltas are added as they come, without dt. The rates of set 0 act only as switches
      // here, whichever set is in use: zero turns that axis off.
      if (s_vehCam.sets[0].pitchRate != 0.0f) s.lookAngles[0] = Normalise180(s.lookAngles[0] + in.mousePitchDelta);
      if (s_vehCam.sets[0].yawRate != 0.0f) s.lookAngles[1] = Normalise180(s.lookAngles[1] + in.mouseYawDelta);
    }
    centred = !(std::fabs(s.lookAngles[0] - viewAngles[0]) >= kLookMoved) &&
              !(std::fabs(s.lookAngles[1] - viewAngles[1]) >= kLookMoved);
  }
  // The free-look setting skips both the limits and the recentring.
  if (Dvar_GetBoolByHash(VEH_DVAR_CAMERA_FREE_LOOK)) return;
  s.lookAngles[0] = Clamp(s.lookAngles[0], -T.pitchLimit, T.pitchLimit);
  s.lookAngles[1] = Clamp(s.lookAngles[1], -T.yawLimit, T.yawLimit);
  if (centred) {
    // Recentring strengthens with speed: with a recentre speed of 400 and a rate of 4, a speed of
    // 100 gives 1, and a standing vehicle leaves the look where it is. Without a recentre speed
    // the full rate applies.
    const float rate =
        def->cameraRecenterSpeed > 0.0f ? Clamp(speed / def->cameraRecenterSpeed, 0.0f, 1.0f) * def->cameraRecenterRate
                                        : def->cameraRecenterRate;
    s.lookAngles[0] = Math_AngleLerpTowards(0.0f, s.lookAngles[0], rate, dt);
    s.lookAngles[1] = Math_AngleLerpTowards(0.0f, s.lookAngles[1], rate, dt);
  }
}

// Combines two rotations as matrices because angles on several axes cannot simply be added. The
// order matters: callers pass the look or shake first and the rotation it rides on second.
void AxisAngles(const float* a, const float* b, float* out) {
  Mat33 A, B, AB;
  Math_AnglesToAxis(a, A);
  Math_AnglesToAxis(b, B);
  Mat33_Multiply(A, B, AB);
  Math_AxisToAngles(AB, out);
}

}  // namespace

void VEH_RegisterCameraSettings() { Dvar_RegisterBool(VEH_DVAR_CAMERA_FREE_LOOK, "", false, 4); }

// Clearing the state clears initialised too, so the next calculation snaps instead of gliding from
// old values.
void VEH_CameraReset(int localClient) {
  if (localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS) s_vehCam.state[localClient] = {};
}

void VEH_CameraClearTunables() { std::memset(s_vehCam.sets, 0, sizeof(s_vehCam.sets)); }

VehicleCamState* VEH_GetCameraState(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_vehCam.state[localClient] : nullptr;
}

void VEH_CameraStick(float* x, float* y) {
  const float ax = std::fabs(*x), ay = std::fabs(*y);
  if (ax > ay) {
    *y *= 1.0f - (ax - ay);
  } else {
    *x *= 1.0f - (ay - ax);
  }
  const float length = std::sqrt(*x * *x + *y * *y);
  if (length < kStickDeadZone) {
    *x = *y = 0.0f;
    // Leaving here also keeps a zero length out of the divisions below.
    return;
  }
  // Measuring from the edge of the dead zone lets the output grow from 0 without a jump.
  const float scaled = length > kStickFull ? 1.0f : (length - kStickDeadZone) / (kStickFull - kStickDeadZone);
  *x = *x / length * scaled;
  *y = *y / length * scaled;
}

// The ridden vehicle's entity and definition when its camera takes the view.
static const VehicleDef* CameraVehicle(int localClient, ClientEntity** outCent, ClientVehicle** outVehicle) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return nullptr;
  const PlayerState& ps = cgs->localPredictedState;
  if (!(ps.eFlags & VEH_PS_IN_VEHICLE) || ps.usedEntityNum < 0 || ps.usedEntityNum >= kNoEntity) return nullptr;
  ClientEntity* cent = CG_GetValidEntity(localClient, ps.usedEntityNum, false);
  ClientVehicle* v = cent ? VEH_GetClientVehicle(localClient, cent) : nullptr;
  const VehicleDef* def = v ? VEH_GetClientVehicleDef(static_cast<int>(v->slot)) : nullptr;
  if (!def || !IsCameraType(def->type)) return nullptr;
  // The outputs are written only on success, and either may be null.
  if (outCent) *outCent = cent;
  if (outVehicle) *outVehicle = v;
  return def;
}

bool VEH_CameraActive(int localClient) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return false;
  if (CameraVehicle(localClient, nullptr, nullptr)) return true;
  s_vehCam.state[localClient].initialised = 0;  // the next ride snaps the camera in place
  return false;
}

bool VEH_UsesVehicleCamera(int localClient) { return VEH_CameraActive(localClient); }

// viewAngles is input as well as output: free look reads the current view before the result
// replaces it. With no camera vehicle both arguments stay untouched.
void VEH_CameraCalc(int localClient, float* viewOrigin, float* viewAngles) {
  ClientEntity* cent = nullptr;
  ClientVehicle* vehicle = nullptr;
  const VehicleDef* def = CameraVehicle(localClient, &cent, &vehicle);
  if (!def) return;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const PlayerState& ps = cgs->localPredictedState;
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  const float dt = frame ? static_cast<float>(frame->frameTime) * 0.001f : 0.0f;
  VehicleCamState& s = s_vehCam.state[localClient];
  const uint32_t state = vehicle->flags;

  float base[3];
  Mat33 baseAxis;
  Base(localClient, cent, state, base, baseAxis);
  float baseAngles[3];
  Math_AxisToAngles(baseAxis, baseAngles);

  CopySets(def, state);
  const uint32_t mode = (state & kStateCameraTag) ? 1u : 0u;
  // The two modes use different tunables, so a change drops the old look and makes the camera cut
  // to its new place.
  if (mode != s.mode) {
    s.mode = mode;
    std::memset(s.lookAngles, 0, sizeof(s.lookAngles));
    s.initialised = 0;
  }
  const VehicleCamTunables& T = s_vehCam.sets[s.mode];
  const float speed = std::fabs(vehicle->localVel[0]);

  FreeLook(localClient, s, def, T, ps, viewAngles, speed, dt);

  float V[3];
  const float follow[3] = {def->cameraFollowPitch, def->cameraFollowYaw, def->cameraFollowRoll};
  // Each axis follows only its share of the vehicle's angle: a pitch of 20 with a share of 0.5
  // gives 10. The first frame takes the whole angle.
  for (int i = 0; i < 3; i++) V[i] = Normalise180(baseAngles[i]) * (s.initialised ? follow[i] : 1.0f);
  float C[3];
  for (int i = 0; i < 3; i++) C[i] = Normalise180(s.lookAngles[i] + T.angleOffset[i]);
  float targetAngles[3];
  AxisAngles(C, V, targetAngles);

  const float targetDistance = T.distanceBase + T.distancePerSpeed * speed;
  // Both speed effects grow linearly up to the full-effect speed: at 50 mph, or 880 units per
  // second, a speed of 440 gives 0.5. Without such a speed they are always at full strength.
  const float f =
      def->cameraFullEffectMph > 0.0f ? Clamp(speed / (def->cameraFullEffectMph * kMph), 0.0f, 1.0f) : 1.0f;
  const float targetFov = f * def->cameraFovAtSpeed;
  const float targetPullBack = f * def->cameraPullBackAtSpeed;
  const float rate = def->cameraLerpRate;
  // The first frame has nothing to smooth from, and a rate of zero or less means no smoothing, so
  // both take the targets directly.
  if (rate <= 0.0f || !s.initialised) {
    std::memcpy(s.camAngles, targetAngles, sizeof(s.camAngles));
    std::memcpy(s.camOffset, T.offset, sizeof(s.camOffset));
    s.distance = targetDistance;
    s.fovKick = targetFov;
    s.pullBack = targetPullBack;
    s.shakePhase = 0.0f;
    s.initialised = 1;
  } else {
    for (int i = 0; i < 3; i++) {
      // Angles need the angle form of the lerp because they wrap; the offset, distance and kicks
      // are plain values.
      s.camAngles[i] = Math_AngleLerpTowards(targetAngles[i], s.camAngles[i], rate, dt);
      s.camOffset[i] = Math_LerpTowardsClamped(T.offset[i], s.camOffset[i], rate, dt);
    }
    s.distance = Math_LerpTowardsClamped(targetDistance, s.distance, rate, dt);
    s.fovKick = Math_LerpTowardsClamped(targetFov, s.fovKick, rate, dt);
    s.pullBack = Math_LerpTowardsClamped(targetPullBack, s.pullBack, rate, dt);
  }

  // The shake works on copies, so it never feeds back into the smoothed state.
  float offset[3];
  std::memcpy(offset, s.camOffset, sizeof(offset));
  float angles[3];
  std::memcpy(angles, s.camAngles, sizeof(angles));
  if (def->shakeFreqMin != 0.0f || def->shakeFreqMax != 0.0f) {
    const float span = def->shakeMaxMph - def->shakeMinMph;
    // Blends from low to high shake between two speeds: with 10 and 50 mph, 30 mph gives 0.5.
    // Equal speeds would divide by zero and count as fully high.
    const float g = std::fabs(span) <= kFloatEpsilon ? 1.0f : Clamp((speed / kMph - def->shakeMinMph) / span, 0.0f, 1.0f);
    // Adding up the phase frame by frame keeps the noise continuous while the frequency changes
    // with speed.
    s.shakePhase += (g * def->shakeFreqMax + (1.0f - g) * def->shakeFreqMin) * dt;
    // With a low scale of 0.2, an amplitude of 2 at g = 0.5 becomes 0.2 + 1 = 1.2.
    auto amp = [&](float a) { return a * def->shakeLowScale * (1.0f - g) + a * g; };
    float n[3];
    for (int k = 0; k < 3; k++) {
      n[k] = Noise_Fractal2D(s.shakePhase, kShakeSeedStep * k, 3, 2.0f, 0.75f) * amp(def->shakeAngleAmp[k]);
      offset[k] += Noise_Fractal2D(s.shakePhase, kShakeSeedStep * (k + 3), 3, 2.0f, 0.75f) * amp(def->shakePosAmp[k]);
    }
    AxisAngles(n, s.camAngles, angles);
  }

  float bf[3], br[3], bu[3];
  Math_AngleVectors(baseAngles, bf, br, bu);
  float vf[3], vr[3], vu[3];
  Math_AngleVectors(angles, vf, vr, vu);
  const float worldUp[3] = {0.0f, 0.0f, 1.0f};
  // The vertical offset follows the vehicle's up in mode 1, the camera's in mode 2 and the world's
  // otherwise.
  const float* up = T.anchorMode == 1 ? bu : (T.anchorMode == 2 ? vu : worldUp);
  for (int i = 0; i < 3; i++) {
    // The distance is taken back along the view direction, so looking around swings the camera
    // about the anchor point.
    viewOrigin[i] = base[i] + bf[i] * (offset[0] + s.pullBack) + br[i] * offset[1] + up[i] * offset[2] -
                    vf[i] * s.distance;
  }
  std::memcpy(viewAngles, angles, sizeof(angles));
  float client[3];
  // The player state's delta is taken off because the client's angles are kept without it;
  // otherwise it would count twice.
  for (int i = 0; i < 3; i++) client[i] = angles[i] - ps.deltaAngles[i];
  CL_SetViewAngles(localClient, client);
}

float VEH_CameraFov(int localClient, float fov) {
  const VehicleCamState* s = VEH_GetCameraState(localClient);
  // Adds the smoothed kick last stored by VEH_CameraCalc; a client out of range gets its field of
  // view back unchanged.
  return s ? fov + s->fovKick : fov;
}
