// The view calculation: once per frame and local client the camera's place and direction, from
// the predicted player state, into the frame's scene.

#include "cgame/view/cg_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "bgame/bg_view_rules.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_shellshock.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/view/cg_view_services.h"
#include "cgame/weapons/cg_turret_view.h"
#include "cgame/weapons/cg_view_model.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_view_blocks.h"
#include "vehicles/veh_camera.h"
#include "vehicles/veh_client.h"

namespace {

constexpr int16_t CG_VIRTUAL_SCREEN_WIDTH = 640;
constexpr int16_t CG_VIRTUAL_SCREEN_HEIGHT = 480;
constexpr int kCubeFaces = 6;
constexpr uint32_t kStatusViewLocked = 0x2;
constexpr uint32_t kStatusLeftShoulder = 0x100000;
constexpr int16_t kLinkFlagLinked = 0x4;
constexpr int32_t kEntityFlagsSeated = 0x3800;
constexpr uint32_t kViewPitchShiftHash = 0x64B68323;  // cg_viewPitchShift
constexpr float kRadToDeg = 57.295776f;
constexpr float kPi = 3.14159265358979f;
// The third-person camera: its trace box, how far back and how far it looks for its aim point.
constexpr float kCameraBoxHalf = 4.0f;
constexpr float kCameraBack = -120.0f;
constexpr float kCameraAimDistance = 8192.0f;
constexpr float kAimCorrectionMax = 30.0f;
constexpr uint32_t kCameraMask = MASK_PLAYER_ALIVE;
constexpr uint32_t kCameraAimMask = 0x280E831;
constexpr uint8_t kEntityTypeHelicopter = 12;

// Kept across frames: the shoulder side and the depth of field go on from their last values. It
// starts zeroed, which is why CG_ComputeView replaces an aspect scale of 0 with 1.
CgViewState s_view[CG_MAX_LOCAL_CLIENTS];

// The cube-map faces in their capture order: +x, -x, +y, -y, +z, -z.
void CG_CubeFaceAxis(int face, float (*axis)[3]) {
  static const float kAngles[kCubeFaces][3] = {{0, 0, 0},   {0, 180, 0}, {0, 90, 0},
                                               {0, 270, 0}, {-90, 0, 0}, {90, 0, 0}};
  // Faces count from 1, so the caller must have checked the range 1 to 6; face 3 reads the third
  // row, yaw 90.
  Math_AnglesToAxis(kAngles[face - 1], axis);
}

// Wraps an angle into -180 up to but not including 180: 270 gives 0.75 - 1 = -0.25 turns, so -90,
// and 180 itself becomes -180.
float CG_AngleNormalize180(float x) { return (x / 360.0f - std::floor(x / 360.0f + 0.5f)) * 360.0f; }

void CG_ViewTrace(int localClientNum, TraceResult* tr, const float* start, const float* end, float half,
                  uint32_t mask) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const Bounds box = {{0, 0, 0}, {half, half, half}};
  BG_TraceForModule(GAME_MODULE_CGAME, tr, start, end, &box, static_cast<uint16_t>(cgs->localPredictedState.clientNum),
                    mask, 0);
}

// The prediction error fades out of the view over the decay time; once spent its time is 0.
void CG_AddPredictionError(const ClientGameGlobals* cgs, CgPredictionState* P, float* origin) {
  const PlayerState& ps = cgs->localPredictedState;
  // While the player is held or stands on a mover the error is neither added nor expired.
  if (ps.pm_type == PM_TYPE_HELD || ps.pm_type == PM_TYPE_HELD_LINKED || BG_IsMoverEntity(ps.moverEntityNum)) return;
  const float decay = Dvar_GetFloat(g_cgDvars.predictionErrorDecay);
  if (decay <= 0.0f) return;
  // The share of the error still shown: with a decay of 100 ms, 25 ms after the error it is 0.75.
  const float f = (decay - static_cast<float>(cgs->time - P->errorTime)) / decay;
  if (f > 0.0f && f < 1.0f) {
    Vec3_MA(origin, f, P->error, origin);
  } else {
    P->errorTime = 0;
  }
}

// The player's own view; returns whether a special view took it over.
bool CG_PlayerView(int localClientNum, CgActiveFrameState* cg, ClientGameGlobals* cgs, CgViewState* V) {
  const PlayerState& ps = cgs->localPredictedState;
  V->xySpeed = BG_GetBobSpeed(&ps, cgs->time);
  memcpy(V->origin, ps.origin, sizeof(V->origin));
  memcpy(V->angles, ps.viewAngles, sizeof(V->angles));
  if (!VEH_UsesVehicleCamera(localClientNum)) CG_ApplyVehicleViewAngles(localClientNum, V->angles);
  // A held or linked player's view rolls with what holds him.
  BG_UpdateLinkedViewRoll(&ps, V->angles);
  CG_AddPredictionError(cgs, CG_GetPredictionState(localClientNum), V->origin);
  // A view-locked player looks through the remote camera; the linked-entity view is not built,
  // so a linked player keeps his own. A camera's view is its tag's: the player's eye offsets and
  // pitch shift are not added to it.
  const bool linkedView = (ps.linkFlags & kLinkFlagLinked) != 0;
  // The camera call stands last in the chain, so it runs only when the flags ask for it; if it
  // fails, the player's own view is used.
  const bool tookOver = !linkedView && (ps.statusFlags & kStatusViewLocked) && CG_SetRemoteCameraView(localClientNum);
  cg->specialView = tookOver;
  if (!tookOver) CG_MarkRemoteCameraStale(localClientNum);
  const bool follow = CG_FollowCameraActive(localClientNum);
  if (!tookOver && !follow) CG_ApplyFirstPersonEyeOffsets(localClientNum, &ps);
  // Taken before the pitch shift and the earthquakes, so the third-person camera and playerAngles
  // work from angles free of both.
  memcpy(V->baseAngles, V->angles, sizeof(V->baseAngles));
  const bool noPitchShift = tookOver || ps.pm_type == PM_TYPE_SPECTATOR || ps.pm_type == PM_TYPE_FROZEN || follow ||
                            (ps.eFlags & kEntityFlagsSeated);
  if (!noPitchShift) {
    const float p = CG_FloatSetting(kViewPitchShiftHash, 0.0f);
    // The setting is a fraction of half the view's height, turned into an angle through the
    // tangent: 0.5 with a tangent of 0.5 gives atan(0.25), about 14 degrees. CG_ComputeView calls
    // CG_CalcFovTangents only after this step, so the tangent read here was set earlier.
    V->angles[0] += std::atan(p * cg->scene.tanHalfFovY) * kRadToDeg;
  }
  // The eye's place before shaking, vehicle camera or third-person offset; finalOrigin below takes
  // the place after them.
  memcpy(V->firstPersonOrigin, V->origin, sizeof(V->origin));
  memcpy(V->playerAngles, V->baseAngles, sizeof(V->playerAngles));
  CG_ApplyEarthquakes(localClientNum);
  if (VEH_UsesVehicleCamera(localClientNum)) VEH_CameraCalc(localClientNum, V->origin, V->angles);
  Math_AnglesToAxis(V->angles, V->axis);
  if (!tookOver) {
    CG_UpdateWeaponCameraTag(localClientNum);
    if (follow) {
      CG_OffsetFollowCamera(localClientNum);
    } else if (BG_IsThirdPerson(&ps)) {
      CG_ThirdPersonCamera(localClientNum, V->baseAngles);
    }
  }
  memcpy(V->finalOrigin, V->origin, sizeof(V->origin));
  V->followPointValid = follow && !tookOver;
  if (V->followPointValid) memcpy(V->followPoint, V->origin, sizeof(V->followPoint));
  return tookOver;
}

}  // namespace

CgViewState* CG_GetViewState(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_view[localClient] : nullptr;
}

float CG_FloatSetting(uint32_t hash, float fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetFloat(d) : fallback;
}

// Fills V first and copies the origin and axis into the frame's scene at the end. The camera comes
// from one of four sources: a cube-map face, which returns early, the raw state of a frozen
// player, the killcam camera, or CG_PlayerView. All but the cube face share the colour table,
// light set and vision steps that follow.
void CG_ComputeView(int localClientNum) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  CgViewState* V = CG_GetViewState(localClientNum);
  if (!cg || !cgs || !V) return;
  GfxSceneDef* scene = &cg->scene;
  const PlayerState& ps = cgs->localPredictedState;
  scene->time = static_cast<uint32_t>(cgs->time);
  if (V->scene.aspectScale == 0.0f) V->scene.aspectScale = 1.0f;
  V->scene.focusOverride = 0.0f;
  V->scene.localClient = static_cast<uint32_t>(localClientNum);
  V->scene.viewDiscontinuity = cgs->localPlayerTeleported;
  V->missileCamera = 0;
  cg->specialView = 0;
  memcpy(V->scene.playerPosition, ps.origin, sizeof(V->scene.playerPosition));
  const bool cubeFace = cg->cubeFace >= 1 && cg->cubeFace <= kCubeFaces;
  // The goggles are the player's: a cube-map face never wears them.
  scene->nightVision = cubeFace ? 0 : V->scene.nightVision;
  if (cubeFace) {
    CG_GetPlayerViewOrigin(localClientNum, &ps, V->origin);
    const int16_t size = static_cast<int16_t>(cg->cubeFaceSize);
    scene->viewport = {0, 0, size, size};
    // A tangent of 1 is 45 degrees to each side, so a face spans 90 degrees and the six together
    // close the cube.
    scene->tanHalfFovX = scene->tanHalfFovY = 1.0f;
    CG_CubeFaceAxis(cg->cubeFace, V->axis);
    memcpy(scene->viewOrigin, V->origin, sizeof(scene->viewOrigin));
    memcpy(scene->viewAxis, V->axis, sizeof(scene->viewAxis));
    // Returning here leaves the view's angles, its colour table and its light set as the last
    // ordinary frame had them.
    return;
  }
  scene->viewport = {0, 0, CG_VIRTUAL_SCREEN_WIDTH, CG_VIRTUAL_SCREEN_HEIGHT};
  // Defaults for the frozen and killcam cases; CG_PlayerView overwrites all three.
  memcpy(V->firstPersonOrigin, ps.origin, sizeof(V->firstPersonOrigin));
  memcpy(V->finalOrigin, ps.origin, sizeof(V->finalOrigin));
  memcpy(V->playerAngles, ps.viewAngles, sizeof(V->playerAngles));
  V->scene.secondaryViewRect = 0;
  // A camera mode alone is not enough: without an active killcam entity the player's view is used.
  const bool killcamCamera = V->killcamCameraMode != 0 && CG_IsKillCamEntityActive(localClientNum);
  // Tested before the killcam, so a frozen player's state wins. His origin is used as it is, with
  // no eye offset added here.
  if (ps.pm_type == PM_TYPE_FROZEN) {
    memcpy(V->origin, ps.origin, sizeof(V->origin));
    memcpy(V->angles, ps.viewAngles, sizeof(V->angles));
    Math_AnglesToAxis(V->angles, V->axis);
  } else if (!killcamCamera) {
    CG_PlayerView(localClientNum, cg, cgs, V);
    // The kick works on the finished axis, so it has to follow CG_PlayerView, which rebuilds the
    // axis from the angles.
    CG_ApplyShellShockViewKick(cgs, V->axis);
  } else {
    CG_KillcamCamera(V->killcamCameraMode, localClientNum);
  }
  // Each setter fills V->scene and the hand-off after it copies from there, so swapping a pair
  // would send the renderer last frame's values.
  CG_SetSceneColorTable(localClientNum, &V->scene, V->colorTable);
  CG_HandColorTableToScene(&V->scene, scene);
  CG_ApplyLightSetToScene(localClientNum, &V->scene.lightSet, CG_GetLightSetBlendState());
  CG_HandLightSetToScene(&V->scene.lightSet, scene);
  float aimFade = 1.0f;
  const bool scopeVision = CG_GetAimFadeState(localClientNum, &aimFade);
  CG_ApplyVisionToScene(localClientNum, &V->scene.vision, CG_GetVisionState(localClientNum), scopeVision, aimFade, 1.0f);
  if (!killcamCamera) CG_CalcFovTangents(localClientNum);
  memcpy(scene->viewOrigin, V->origin, sizeof(scene->viewOrigin));
  memcpy(scene->viewAxis, V->axis, sizeof(scene->viewAxis));
}

// Places the camera with two box traces, from the eye to the offset point A and from A back to B,
// stopping short at whatever they hit. A third trace then finds what the camera looks at, and the
// aim angles are turned so that the eye points there too. Writes the origin, the shoulder side and
// the aim angles, but not the axis.
void CG_ThirdPersonCamera(int localClientNum, const float* baseAngles) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  CgViewState* V = CG_GetViewState(localClientNum);
  if (!cg || !cgs || !V) return;
  const PlayerState& ps = cgs->localPredictedState;
  const float dt = static_cast<float>(cg->frameTime) * 0.001f;
  float axis[3][3];
  Math_AnglesToAxis(baseAngles, axis);
  const float* forward = axis[0];
  const float* left = axis[1];
  const float* up = axis[2];
  float eye[3];
  CG_GetPlayerViewOrigin(localClientNum, &ps, eye);
  const bool normal = (ps.eFlags & kEntityFlagsSeated) == 0;
  float u = normal ? 4.0f : 14.0f;
  const float shoulderTarget = (ps.statusFlags & kStatusLeftShoulder) ? -1.0f : 1.0f;
  // Eased by frame time, so that a change of shoulder slides the camera across instead of jumping.
  V->shoulderSide = Math_LerpTowardsClamped(shoulderTarget, V->shoulderSide, 8.0f, dt);
  float s = normal ? -20.0f * V->shoulderSide : 0.0f;
  // Set before the blend below, so the offsets shrink to nothing as the aim completes, while the
  // distance back remains.
  if (BG_WeaponForcesFirstPersonAds(&ps)) s = u = 0.0f;
  const float a = ps.adsFraction;
  // The aim fraction blends from the hip offsets to the aimed ones. For a normal player with
  // shoulder side 1, fraction 0 gives 14 up, 0 aside and 120 back; 0.5 gives u = 9, s = -10 and d
  // = -90; 1 gives 4, -20 and -60.
  u = 14.0f + (u - 14.0f) * a;
  s *= a;
  const float e = normal ? -60.0f : -80.0f;
  const float d = kCameraBack + (e - kCameraBack) * a;
  // The right axis is the left one negated.
  float A[3];
  for (int i = 0; i < 3; i++) A[i] = eye[i] - left[i] * s + up[i] * u;
  TraceResult tr;
  // Reaching A by a trace from the eye matters: a second trace begun at an unchecked A could start
  // behind a wall.
  CG_ViewTrace(localClientNum, &tr, eye, A, kCameraBoxHalf, kCameraMask);
  for (int i = 0; i < 3; i++) A[i] = eye[i] + (A[i] - eye[i]) * tr.fraction;
  float B[3], C[3];
  Vec3_MA(A, d, forward, B);
  CG_ViewTrace(localClientNum, &tr, A, B, kCameraBoxHalf, kCameraMask);
  for (int i = 0; i < 3; i++) C[i] = A[i] + (B[i] - A[i]) * tr.fraction;
  memcpy(V->origin, C, sizeof(C));
  float D[3], hit[3];
  Vec3_MA(C, kCameraAimDistance, forward, D);
  // A half size of 0 makes this a thin ray. It starts at the camera, not the eye, because the two
  // see the same point at different angles.
  CG_ViewTrace(localClientNum, &tr, C, D, 0.0f, kCameraAimMask);
  for (int i = 0; i < 3; i++) hit[i] = C[i] + (D[i] - C[i]) * tr.fraction;
  float dir[3], aim[3], delta[3];
  Vec3_Sub(hit, eye, dir);
  Math_NormalizeVec3(dir);
  Math_VectorToAngles(dir, aim);
  Math_AnglesDelta(aim, baseAngles, delta);
  // Limits pitch and yaw so that a hit close to the eye can't swing the aim far. A yaw difference
  // of 50 becomes 30, and from a base yaw of 170 the sum 200 wraps to -160.
  for (int i = 0; i < 2; i++) {
    delta[i] = delta[i] < -kAimCorrectionMax ? -kAimCorrectionMax
                                             : (delta[i] > kAimCorrectionMax ? kAimCorrectionMax : delta[i]);
  }
  V->aimPitch = CG_AngleNormalize180(baseAngles[0] + delta[0]);
  V->aimYaw = CG_AngleNormalize180(baseAngles[1] + delta[1]);
}

void CG_SetSceneColorTable(int, CgViewScene* scene, const CgColorTableState* state) {
  if (!state) {
    // The other fields keep their old values, so readers must look at this switch first.
    scene->colorTableEnabled = 0;
    return;
  }
  const int slot = state->activeSlot ? 1 : 0;
  scene->colorTableImage = state->images[slot];
  scene->colorTableRecords[0] = state->records[0];
  scene->colorTableRecords[1] = state->records[1];
  scene->colorTableFraction = state->fraction;
  // With no target image the table stays on until the blend has run out, so fading to no table is
  // still drawn.
  scene->colorTableEnabled = !(state->images[slot] == nullptr && state->currentTime >= state->endTime);
}

void CG_HandColorTableToScene(const CgViewScene* from, GfxSceneDef* to) {
  to->colorTableEnabled = from->colorTableEnabled;
  to->colorTableTarget = static_cast<const Clut*>(from->colorTableImage);
  // The working tables are this module's storage, which the renderer blends into.
  to->colorTableOutput = const_cast<Clut*>(static_cast<const Clut*>(from->colorTableRecords[0]));
  to->colorTableSource = const_cast<Clut*>(static_cast<const Clut*>(from->colorTableRecords[1]));
  to->colorTableFraction = from->colorTableFraction;
}

void CG_HandLightSetToScene(const CgSceneLightSet* from, GfxSceneDef* to) {
  // Filled as a zeroed local block and copied whole, so fields not set here reach the scene as 0.
  // The three arrays are positional: their order is the renderer's, and the size check won't
  // notice two swapped entries.
  GfxToneMappingBlock t = {};
  t.op = from->toneMap;
  t.switches[0] = from->toneMapAuto ? 1 : 0;
  t.switches[1] = from->toneMapBlend ? 1 : 0;
  t.switches[2] = from->toneMapLockAutoExposureAdjust ? 1 : 0;
  const float white[5] = {from->toneMapAutoExposureAdjust, from->toneMapMaxExposure, from->toneMapExposure,
                          from->toneMapExposureAdjust, from->toneMapAdaptSpeed};
  const float curve[5] = {from->toneMapBlack, from->toneMapWhite, from->toneMapCrossover, from->toneMapShoulder,
                          from->toneMapToe};
  const float coefficients[8] = {from->toneMapDarkEv,
                                 from->toneMapMidEv,
                                 from->toneMapLightEv,
                                 from->toneMapDarkExposureAdjust,
                                 from->toneMapMidExposureAdjust,
                                 from->toneMapLightExposureAdjust,
                                 from->toneMapMinExposureAdjust,
                                 from->toneMapMaxExposureAdjust};
  memcpy(t.white, white, sizeof(white));
  memcpy(t.curve, curve, sizeof(curve));
  memcpy(t.coefficients, coefficients, sizeof(coefficients));
  static_assert(sizeof(t) == sizeof(to->toneMapping));
  memcpy(to->toneMapping, &t, sizeof(t));
  // The adaptation speed holds: a zero switch would freeze the adapted exposure where it is.
  to->toneSwitch = 1;
  // The haze block carries the veil: its switch and its two strengths.
  GfxHazeBlock h = {};
  h.on = from->veil ? 1 : 0;
  h.values[0] = from->veilStrength;
  h.values[1] = from->veilBackgroundStrength;
  static_assert(sizeof(h) == sizeof(to->haze));
  memcpy(to->haze, &h, sizeof(h));
  // The colour scales ride as the bits of two floats.
  to->shadowScales[0] = std::bit_cast<uint32_t>(from->diffuseColorScale);
  to->shadowScales[1] = std::bit_cast<uint32_t>(from->specularColorScale);
  // The light set's "mdao" arrives as the ambient-shadow level (2 on, 0 off).
  to->ambientShadows.level = static_cast<uint8_t>(std::clamp(from->mdao, 0, 2));
  to->ambientShadows.cullDistance = from->mdaoOccluderCullDistance;
  to->ambientShadows.fadeStartDistance = from->mdaoOccluderFadeOutStartDistance;
  to->ambientShadows.capsuleStrength = from->mdaoCapsuleStrength;
  to->ambientShadows.volumeStrength = from->mdaoVolumeStrength;
  GfxSceneOcclusion& o = to->occlusion;
  o.mode = from->ssaoMode;
  o.diminish = from->aoDiminish;
  o.strength = from->ssaoStrength;
  o.power = from->ssaoPower;
  o.minStrengthDepth = from->ssaoMinStrengthDepth;
  o.inverseDepthRange = from->ssaoInverseDepthRange;
  o.width = from->ssaoWidth;
  o.gapFalloff = from->ssaoGapFalloff;
  o.gradientFalloff = from->ssaoGradientFalloff;
  o.fadeDepth = from->ssaoFadeDepth;
  o.rejectDepth = from->ssaoRejectDepth;
  o.hemiStrength = from->hemiAoStrength;
  o.hemiPower = from->hemiAoPower;
  o.hemiRejectionFalloff = from->hemiAoRejectionFalloff;
}

// Moves the fraction from 0 at startTime to 1 at endTime: from 1000 to 1500, time 1250 gives 0.5.
// The end test reads the time stored by the previous call, so the first call past the end still
// takes the other branch, where the cap at 1 holds it.
void CG_UpdateColorTableBlend(int, CgColorTableState* state, int32_t time) {
  if (!state) return;
  if (state->currentTime >= state->endTime) {
    state->fraction = 1.0f;
  } else {
    const float span = static_cast<float>(state->endTime - state->startTime);
    // An empty span counts as finished, which avoids dividing by zero.
    const float f = span > 0.0f ? static_cast<float>(time - state->startTime) / span : 1.0f;
    state->fraction = f < 1.0f ? f : 1.0f;
  }
  state->currentTime = time;
}

// Adds a sine to each of the three angles, scaled by the entity's speed at the scene time.
// Helicopters have their own amplitude, frequency and speed range; if one of the three settings is
// not registered the angles stay untouched.
void CG_AddVehicleViewSway(const PlayerState*, const EntityState* entity, int32_t sceneTime, float* viewAngles) {
  const bool heli = entity->eType == kEntityTypeHelicopter;
  const Dvar* amp = Dvar_FindByHash(heli ? 0x94839259 : 0x5B5F1C13);
  const Dvar* freq = Dvar_FindByHash(heli ? 0xB0CDDB30 : 0x6BDDD1BA);
  const Dvar* range = Dvar_FindByHash(heli ? 0x09A78FDB : 0x31310361);
  if (!amp || !freq || !range) return;
  float velocity[3];
  BG_EvaluateTrajectoryVelocityOrZero(&entity->pos, sceneTime, velocity);
  const float speed = Vec3_Length(velocity);
  const float* a = amp->current.vector;
  const float* f = freq->current.vector;
  const float lo = range->current.vector[0] > 0.0f ? range->current.vector[0] : 0.0f;
  // The upper speed is kept above the lower one, so the division below never meets zero.
  const float hi = range->current.vector[1] > lo ? range->current.vector[1] : lo + 1.0f;
  const float clamped = speed < lo ? lo : (speed > hi ? hi : speed);
  // Slow vehicles still sway: with a range of 100 to 400, speed 50 is raised to 100 and gives
  // 0.25, not 0.
  float k = clamped / hi;
  k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
  // Seconds times pi, so a frequency of 1 swings once in two seconds and 2 once a second.
  const float t = static_cast<float>(sceneTime) / 1000.0f * kPi;
  for (int i = 0; i < 3; i++) viewAngles[i] += std::sin(t * f[i]) * a[i] * k;
}
