// The view's field of view, its tangents and zoom ratio, and the lens arithmetic of the
// physical camera that the depth of field works with.

#include <cmath>
#include <cstring>

#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_shared_rules.h"
#include "bgame/bg_view_rules.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_module.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_services.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "core/math/math_projection.h"
#include "net/omnvar.h"
#include "server/sv_client_kick.h"
#include "vehicles/veh_camera.h"
#include "vehicles/veh_client.h"

namespace {

// The settings read here, by their hashes.
namespace fov_settings {
constexpr uint32_t cg_fieldOfView = 0x8572B2C7;
constexpr uint32_t cg_fieldOfViewScale = 0x79A1090F;
constexpr uint32_t cg_missileCameraFov = 0x9CC65634;
constexpr uint32_t vlobby_playerControl = 0xBE8267BD;
constexpr uint32_t cam_filmDiagonal = 0x3BDFBC2F;
constexpr uint32_t cam_idleFNumber = 0xF2713A71;
constexpr uint32_t cam_circleOfConfusion = 0xF2D4AFA7;
// A vector of four, as is cam_adsSpeeds: CG_PickSpeeds reads elements 0 and 1 as focus speeds, 2
// and 3 as f-number speeds.
constexpr uint32_t cam_idleSpeeds = 0x6157CAC4;
constexpr uint32_t cam_adsSpeeds = 0x7FAF9F8B;
constexpr uint32_t cam_minFNumber = 0x9A96DC14;
constexpr uint32_t cam_maxFNumber = 0x961B7ADA;
constexpr uint32_t cam_minFocusDistance = 0xE306A8AB;
constexpr uint32_t cam_lensValue3 = 0xF746496A;
constexpr uint32_t cam_dofFlag = 0x6A9B8414;
constexpr uint32_t cam_value5 = 0x67EB2F09;
constexpr uint32_t cam_value6 = 0x206DCF36;
constexpr uint32_t cam_dofAllowed = 0x17357686;
}  // namespace fov_settings

constexpr float kFovMax = 170.0f;
constexpr float kViewModelDefaultFov = 65.0f;
constexpr float kFrozenFov = 90.0f;
constexpr float kLobbyFov = 65.0f;
constexpr float kThirdPersonFovScale = 0.9f;
constexpr float kEpsilon = 1.1920929e-7f;
// Film and circle settings are in millimetres, while the lens functions need focal length, circle
// and distances in one unit.
constexpr float kMmToInches = 0.0393701f;
constexpr float kAdsCircleInches = 0.001181103f;  // 0.03 mm
constexpr float kReferenceFilm = 43.2f;
constexpr float kFNumberMin = 0.125f, kFNumberMax = 512.0f;
// An unzoomed 65-degree view at 4:3 has a zoom ratio of 1.
constexpr float kZoomAspect = 1.3333334f;
// The tangent of 32.5 degrees, half of a 65-degree view.
constexpr float kZoomReference = 0.63707024f;
constexpr float kZoomScaleFactor = 2.118673f;
constexpr int16_t kLinkFlagLinked = 0x4;
constexpr uint32_t kStatusVehicleView = 0x400000;
constexpr int32_t kEntityFlagsSeated = 0x3800;
constexpr uint32_t kWeaponFlagAlternate = 0x4000;

// Shared by the local clients. While it is negative, each call looks the name up again, so an
// omnvar that appears later is still found.
int s_fovScaleOmnvar = -1;

// Both comparisons are false for a NaN, which comes out unchanged; input that may hold one has to
// be checked before.
float CG_Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool CG_BoolSetting(uint32_t hash) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d && Dvar_GetBool(d);
}

// The index is not checked, so callers must keep it inside the setting's vector.
float CG_VectorSetting(uint32_t hash, int index, float fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? d->current.vector[index] : fallback;
}

// The omnvar "fov_scale" of the client, 1 while no omnvar has that name; its index is kept once
// found.
float CG_FovScaleOmnvar(int localClientNum) {
  if (s_fovScaleOmnvar < 0) s_fovScaleOmnvar = Omnvar_FindIndexByName("fov_scale");
  if (s_fovScaleOmnvar < 0) return 1.0f;
  const OmnvarSlot* slot = Omnvar_GetValueForClient(localClientNum, s_fovScaleOmnvar);
  if (!slot) return 1.0f;
  float v;
  // The slot holds the bits of a float, so they are copied and not converted as a number.
  memcpy(&v, &slot->value, sizeof(v));
  // A NaN would pass through the final clamp of CG_GetViewFov and reach the tangents.
  return std::isfinite(v) ? v : 1.0f;
}

// The weapon of a snapshot's state is outside input: one past the table has no definition.
bool CG_WeaponKnown(WeaponValue w) { return w != 0 && BG_GetWeaponIndex(w) < BG_GetNumWeapons(); }

// The weapon's zoomed field of view; a definition without one (0, or not a positive number)
// keeps the view it is given instead of narrowing it to nothing.
float CG_ZoomFovOr(WeaponValue w, bool alt, float unzoomed) {
  const float z = BG_GetWeaponZoomFov(w, alt);
  return z > 0.0f ? z : unzoomed;
}

bool CG_AltMode(const PlayerState* ps, WeaponValue w) {
  return (ps->weapFlags & kWeaponFlagAlternate) && BG_WeaponHasAltMode(w);
}

// The target's focusDistance and fNumber must be set before this call, because they decide the
// direction. Elements 0 and 2 serve a falling focus distance and f-number, 1 and 3 a rising or
// equal one: with defaults {8, 12, 2, 2}, going from focus 300 to 100 takes 8, from 100 to 300
// takes 12.
void CG_PickSpeeds(uint32_t hash, const float* defaults, float currentFocus, float currentFNumber, LensTarget* t) {
  t->focusSpeed = CG_VectorSetting(hash, currentFocus > t->focusDistance ? 0 : 1,
                                   defaults[currentFocus > t->focusDistance ? 0 : 1]);
  t->fNumberSpeed = CG_VectorSetting(hash, currentFNumber > t->fNumber ? 2 : 3,
                                     defaults[currentFNumber > t->fNumber ? 2 : 3]);
}

}  // namespace

// Maps the aim fraction to a zoom fraction: the zoom fills just the last part t of the aim
// movement. With t 0.6, an aim fraction of 0.4 gives 0, 0.7 gives (0.7 - 0.4) / 0.6 = 0.5, and 1
// gives 1.
float CG_GetAdsZoomFraction(int localClientNum, const PlayerState* ps, WeaponValue weapon) {
  const float a = ps->adsFraction;
  if (a <= 0.0f) return 0.0f;
  if (a >= 1.0f) return 1.0f;
  // In third person the raw aim fraction is used, unless the weapon forces first-person aiming.
  if (BG_IsThirdPerson(ps) && !BG_WeaponForcesFirstPersonAds(ps)) return a;
  const CgViewState* V = CG_GetViewState(localClientNum);
  float zoomIn = 1.0f, zoomOut = 1.0f;
  if (CG_WeaponKnown(weapon)) BG_GetWeaponZoomFractions(weapon, CG_AltMode(ps, weapon), &zoomIn, &zoomOut);
  // The zoom-in part applies when the view was last at the hip, the zoom-out part otherwise, so
  // raising and lowering the weapon can be timed differently.
  const float t = V && V->lastAtHip ? zoomIn : zoomOut;
  // Guards the division below; such a weapon stays unzoomed until the aim fraction reaches 1,
  // which returned earlier.
  if (t <= 0.0f) return 0.0f;
  return CG_Clamp((a - (1.0f - t)) / t, 0.0f, 1.0f);
}

// The first matching case picks the base value, so the order of the branches is their priority.
// The scales, the vehicle camera and the clamp then apply to whichever value was picked.
float CG_GetViewFov(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const CgViewState* V = CG_GetViewState(localClientNum);
  if (!cgs || !V) return kLobbyFov;
  const PlayerState* ps = &cgs->localPredictedState;
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  // Tested before the weapon's definition is read, here and in the branches below.
  const bool known = CG_WeaponKnown(w);
  const bool alt = known && CG_AltMode(ps, w);
  float f;
  if (ps->pm_type == PM_TYPE_FROZEN) {
    f = kFrozenFov;
  } else if (SV_VirtualLobbyMode() && !CG_BoolSetting(fov_settings::vlobby_playerControl)) {
    f = kLobbyFov;
  } else if ((ps->linkFlags & kLinkFlagLinked) && known && !(ps->statusFlags & kStatusVehicleView)) {
    // A linked player gets the weapon's zoom at once, without blending by the aim fraction.
    f = CG_ZoomFovOr(w, alt, CG_FloatSetting(fov_settings::cg_fieldOfView, 65.0f));
  } else if (V->missileCamera) {
    f = CG_FloatSetting(fov_settings::cg_missileCameraFov, 15.0f);
  } else {
    // The turret view keeps the player's own field of view.
    f = CG_FloatSetting(fov_settings::cg_fieldOfView, 65.0f);
    const bool seated = (ps->eFlags & kEntityFlagsSeated) || (ps->statusFlags & kStatusVehicleView);
    if (!seated && known && BG_WeaponHasAds(w, alt) && !BG_IsThirdPerson(ps) &&
        (!CG_IsThirdPersonFlagSet(localClientNum) || BG_IsPlayerViewLocked(ps))) {
      // A nonzero blended value replaces the variable one, even a narrower one: with f 65,
      // variable 40 and blended 50, z is 50. The definition's own zoom counts only when both are
      // 0. Each fmin against f keeps aiming from widening the view.
      float z = f;
      const float variable = BG_GetWeaponVariableZoomFov(ps, w);
      if (variable != 0.0f) z = std::fmin(f, variable);
      const float blended = BG_GetWeaponBlendedZoomFov(ps, w, alt);
      if (blended != 0.0f) {
        z = std::fmin(f, blended);
      } else if (variable == 0.0f) {
        z = std::fmin(f, CG_ZoomFovOr(w, alt, f));
      }
      const float t = CG_GetAdsZoomFraction(localClientNum, ps, w);
      // Halfway through the zoom, 65 and 45 give 55.
      f = (1.0f - t) * f + t * z;
    }
  }
  // Applied after the zoom blend, so zoomed and unzoomed views scale alike; CG_GetZoomScale
  // divides the same two factors out again.
  f *= CG_FovScaleOmnvar(localClientNum) * CG_FloatSetting(fov_settings::cg_fieldOfViewScale, 1.0f);
  if (BG_IsThirdPerson(ps)) f *= kThirdPersonFovScale;
  // The vehicle camera receives the scaled value, and its answer still passes through the clamp.
  if (VEH_UsesVehicleCamera(localClientNum)) f = VEH_CameraFov(localClientNum, f);
  const float fovMin = g_cgDvars.cg_fieldOfViewMin ? Dvar_GetFloat(g_cgDvars.cg_fieldOfViewMin) : 1.0f;
  // The upper limit stays below 180 degrees, where the tangent of the half angle has no finite
  // value.
  return CG_Clamp(f, fovMin, kFovMax);
}

// Derives the frame's projection values from one field of view. CG_GetZoomScale,
// CG_GetViewModelFov and the two lens targets read what is stored here, so before this call they
// work with the previous values.
void CG_CalcFovTangents(int localClientNum) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  CgViewState* V = CG_GetViewState(localClientNum);
  if (!cg || !V) return;
  const float f = CG_GetViewFov(localClientNum);
  // The viewport must already have its size, with a height other than 0.
  const float aspect = static_cast<float>(cg->scene.viewport.width) / static_cast<float>(cg->scene.viewport.height);
  // An aspect scale of 0 or less counts as 1.
  const float scale = V->scene.aspectScale > 0.0f ? V->scene.aspectScale : 1.0f;
  float tanX, tanY;
  Math_FovToTangents(f, aspect * scale, &tanX, &tanY);
  cg->scene.tanHalfFovX = tanX;
  cg->scene.tanHalfFovY = tanY;
  cg->fovSensitivity = tanY;
  // A tanY of 0.4778 gives 0.4778 * 1.3333 / 0.63707 = 1.0; a narrower view gives less.
  V->zoomRatio = tanY * kZoomAspect / kZoomReference;
  const float own = CG_FloatSetting(fov_settings::cg_fieldOfView, 65.0f);
  const float secondary = g_cgDvars.cg_fovSecondary ? Dvar_GetFloat(g_cgDvars.cg_fovSecondary) : 65.0f;
  // The second view narrows in proportion to the first: with own 65 and secondary 80, a view
  // zoomed to 32.5 gives 40.
  V->secondFov = f * secondary / own;
  // The second pair uses the plain viewport aspect, without the aspect scale.
  Math_FovToTangents(V->secondFov, aspect, &V->secondTangents[0], &V->secondTangents[1]);
  memcpy(cg->scene.fovExtra, V->secondTangents, sizeof(cg->scene.fovExtra));
  const float film = CG_FloatSetting(fov_settings::cam_filmDiagonal, 43.2f);
  // tanX / tanY is the aspect actually projected, scale included. The focal length comes out in
  // the film's millimetres and is stored in inches.
  V->focalLength = CG_FocalLengthFromTangent(tanY, film, tanX / tanY) * kMmToInches;
}

// The view model is drawn with the second tangent pair: its field of view, 65 until the first
// frame has computed one.
float CG_GetViewModelFov(int localClient) {
  const CgViewState* V = CG_GetViewState(localClient);
  return V && V->secondFov > 0.0f ? V->secondFov : kViewModelDefaultFov;
}

float CG_GetZoomScale(int localClientNum) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cg) return 1.0f;
  // Without this division, a wider or narrower field-of-view setting would itself count as zoom.
  const float div = CG_FovScaleOmnvar(localClientNum) * CG_FloatSetting(fov_settings::cg_fieldOfViewScale, 1.0f);
  return cg->scene.tanHalfFovY * kZoomScaleFactor / std::fmax(div, kEpsilon);
}

// The film's height is its diagonal over sqrt(aspect² + 1), and half of it over tanY is the focal
// length, in the diagonal's unit. A diagonal of 43.2 at 4:3 is 25.92 high; with tanY 0.5 the
// result is 25.92.
float CG_FocalLengthFromTangent(float tanY, float filmDiagonal, float aspect) {
  return filmDiagonal / std::sqrt(aspect * aspect + 1.0f) * 0.5f / std::fmax(tanY, kEpsilon);
}

float Lens_ScaleByFilm(float value, float filmDiagonal) { return filmDiagonal / kReferenceFilm * value; }

// Uses the short form f² / (N * c), without the added focal length. A focal length of 2 at f/8
// with a circle of 0.00118 gives about 423.
float Lens_HyperfocalDistance(float focalLength, float fNumber, float circle) {
  return focalLength * focalLength / std::fmax(fNumber * circle, kEpsilon);
}

// Finds the focus and f-number that keep the near and far distances within the given circle of
// confusion.
void Lens_FocusForRange(float focalLength, float nearDist, float farDist, float circle, float minFNumber,
                        float maxFNumber, float minDistance, float* outFocus, float* outFNumber) {
  const float n = std::fmax(nearDist, minDistance), m = std::fmax(farDist, minDistance);
  // The harmonic mean puts both ends equally out of focus: 100 and 300 give 150, not 200.
  const float s = 2.0f * n * m / std::fmax(n + m, kEpsilon);
  // The aperture diameter at which the near end blurs by exactly one circle. For focal length 2,
  // range 100 to 300 and circle 0.00118 it is about 0.175, so the f-number is about 11.4. Equal
  // distances make it huge, and the f-number falls to its minimum.
  const float spread = std::fabs((s - focalLength) * n * circle / (std::fmax(s - n, kEpsilon) * focalLength));
  *outFocus = s;
  *outFNumber = CG_Clamp(focalLength / std::fmax(spread, kEpsilon), minFNumber, maxFNumber);
}

// The same scale and bias as CG_DOFCoCFromLens, but small or negative divisors are raised to an
// epsilon instead of giving zeros. The film diagonal must be in the focal length's unit.
void Lens_DepthToBlurScale(float focalLength, float fNumber, float focus, float width, float height,
                           float filmDiagonal, float minDistance, float depth, const float* constants,
                           float* outScale, float* outBias) {
  const float a = focalLength / std::fmax(fNumber, kEpsilon);
  const float s = std::fmax(focus, minDistance);
  const float k = std::fmax(s - focalLength, kEpsilon);
  const float xp = std::fmax(depth * constants[0], kEpsilon);
  const float sensor = std::sqrt(width * width + height * height) / std::fmax(filmDiagonal, kEpsilon);
  *outScale = -(a * constants[2] * focalLength * s / (xp * k)) * sensor;
  *outBias = (1.0f - s / xp * constants[1]) * a * focalLength / k * sensor;
}

// Steps the reciprocal, since the aperture diameter goes with 1 / f-number. From 8 towards 2 with
// frameTime * rate 0.5: 0.125 + 0.375 * 0.5 = 0.3125, which is f/3.2.
float Lens_SmoothReciprocal(float target, float frameTime, float rate, float current) {
  const float t = std::fmax(target, kEpsilon), c = std::fmax(current, kEpsilon);
  const float inv = (1.0f / t - 1.0f / c) * frameTime * rate + 1.0f / c;
  return CG_Clamp(1.0f / std::fmax(inv, kEpsilon), kFNumberMin, kFNumberMax);
}

// Reaches the target when frameTime * rate is 1 and passes it above that; nothing limits the step
// here.
float Lens_SmoothLinear(float target, float frameTime, float rate, float current) {
  return current + (target - current) * frameTime * rate;
}

// Moves the focus by way of the image distance behind the lens, where the velocity applies. The
// caller keeps focus and velocity between calls.
void Lens_SmoothFocusDistance(float focalLength, float fNumber, float target, float frameTime, float speed,
                              float blend, float minDistance, float* focus, float* velocity) {
  const float t = std::fmax(target, minDistance);
  const float a = focalLength / std::fmax(fNumber, kEpsilon);
  // The blur circle of the target while the lens is focused at x. It is 0 when x is the target,
  // which lets the velocity die down on arrival.
  const auto blur = [&](float x) {
    return std::fabs((t - x) * focalLength * a / std::fmax((x - focalLength) * t, kEpsilon));
  };
  float s = *focus;
  const float b0 = blur(s);
  float image = s * focalLength / std::fmax(s - focalLength, kEpsilon) + frameTime * *velocity;
  image = std::fmax(image, kEpsilon);
  // The thin-lens relation is symmetric, so the same formula turns the image distance back into a
  // focus distance.
  s = image * focalLength / std::fmax(image - focalLength, kEpsilon);
  const float b1 = blur(s);
  // More blur after the step than before means the focus moved the wrong way, so the newly added
  // velocity is reversed.
  const float turn = b1 > b0 ? -1.0f : 1.0f;
  // A velocity of 0 still gets a direction, or the focus could never start; the blur comparison
  // turns it round later if it was wrong.
  const float sign = *velocity > 0.0f ? 1.0f : -1.0f;
  *velocity = (1.0f - blend) * speed * fNumber * b1 * turn * sign + *velocity * blend;
  *focus = s;
}

float Lens_PixelsFromVirtual(float y) {
  int width = 0, height = 0;
  float aspect = 0.0f;
  CL_GetScreenDimensions(&width, &height, &aspect);
  // Virtual heights run to 480: on a 1080-line screen, 240 becomes 540.
  return static_cast<float>(height) * y / 480.0f;
}

bool Lens_PhysicalCameraAvailable() { return true; }
bool Lens_GetDofFlag() { return CG_BoolSetting(fov_settings::cam_dofFlag); }
float Lens_GetIdleFNumber() { return CG_FloatSetting(fov_settings::cam_idleFNumber, 8.0f); }
float Lens_GetCircleOfConfusion() { return CG_FloatSetting(fov_settings::cam_circleOfConfusion, 0.03f); }

// Without a view state the target is left untouched, so the caller's own values remain.
void CG_GetAdsLensTarget(int localClientNum, const PlayerState* ps, LensTarget* out) {
  const CgViewState* V = CG_GetViewState(localClientNum);
  if (!V) return;
  const float film = CG_FloatSetting(fov_settings::cam_filmDiagonal, 43.2f);
  const float c = Lens_ScaleByFilm(kAdsCircleInches, film);
  float nearDist, farDist;
  CG_AutoFocusDistances(localClientNum, ps, &nearDist, &farDist);
  Lens_FocusForRange(V->focalLength, nearDist, farDist, c, CG_FloatSetting(fov_settings::cam_minFNumber, 1.4f),
                     CG_FloatSetting(fov_settings::cam_maxFNumber, 22.0f),
                     CG_FloatSetting(fov_settings::cam_minFocusDistance, 6.0f), &out->focusDistance, &out->fNumber);
  out->weight = 1.0f;
  static const float kDefaults[4] = {8, 12, 2, 2};
  // Comes last because it compares the current focus and aperture with the target just filled in.
  CG_PickSpeeds(fov_settings::cam_adsSpeeds, kDefaults, V->scene.focusDistance, V->scene.aperture, out);
}

void CG_GetIdleLensTarget(int localClientNum, const PlayerState*, LensTarget* out) {
  const CgViewState* V = CG_GetViewState(localClientNum);
  if (!V) return;
  const float film = CG_FloatSetting(fov_settings::cam_filmDiagonal, 43.2f);
  const float c = Lens_ScaleByFilm(Lens_GetCircleOfConfusion() * kMmToInches, film);
  out->fNumber = Lens_GetIdleFNumber();
  // Focusing at the hyperfocal distance keeps everything from half that distance to infinity
  // acceptably sharp.
  out->focusDistance = Lens_HyperfocalDistance(V->focalLength, out->fNumber, c);
  out->weight = 0.0f;
  static const float kDefaults[4] = {1.5f, 8, 2, 2};
  CG_PickSpeeds(fov_settings::cam_idleSpeeds, kDefaults, V->scene.focusDistance, V->scene.aperture, out);
}

// Copies the focus, aperture and weight the scene holds at this moment, so it has to follow their
// update to publish the new ones.
void CG_PublishLensSettings(int localClientNum, const PlayerState* snapshotState) {
  CgViewState* V = CG_GetViewState(localClientNum);
  if (!V || !snapshotState) return;
  const uint32_t mode = snapshotState->psMember159;
  CgLensSettings& L = V->lens;
  // A nonzero mode rules depth of field out here whatever the setting says, and marks the lens as
  // scripted below.
  L.dofAllowed = mode == 0 && CG_BoolSetting(fov_settings::cam_dofAllowed);
  L.dofFlag = Lens_GetDofFlag();
  L.value5 = CG_FloatSetting(fov_settings::cam_value5, 5.0f);
  L.value6 = CG_FloatSetting(fov_settings::cam_value6, 0.8f);
  L.scripted = mode != 0;
  L.filmDiagonal = CG_FloatSetting(fov_settings::cam_filmDiagonal, 43.2f);
  L.minFocusDistance = CG_FloatSetting(fov_settings::cam_minFocusDistance, 6.0f);
  L.lensValue3 = CG_FloatSetting(fov_settings::cam_lensValue3, 12.0f);
  L.fNumber = V->scene.aperture;
  L.focusDistance = V->scene.focusDistance;
  L.weight = V->scene.weight;
}

// The shared rules register the same two with their flag word: a second registration must agree.
void CG_RegisterFovSettings() { CG_RegisterViewRuleDvars(BG_DVAR_BLOCK_FLAGS); }
