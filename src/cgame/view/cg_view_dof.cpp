// The view's depth of field: a lens whose aperture, focus distance and weight ease towards a
// target (the script's record, the aimed lens or the idle lens), and the scope's override.

#include <cstring>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_view_rules.h"
#include "bgame/bg_view_state.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_services.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "render/frontend/r_scene.h"

namespace {

constexpr uint32_t kDofAllowedHash = 0x17357686;
constexpr uint32_t kMinFocusDistanceHash = 0xE306A8AB;
constexpr uint32_t kModeHipOnly = 1, kModeAdsOnly = 2, kModeAlways = 3;
constexpr float kScopeBlendMin = 0.01f;
constexpr float kScopeAperture = 0.125f;
constexpr float kWeightRate = 0.01f;
constexpr float kAutoFocusRange = 8192.0f;
constexpr uint32_t kAutoFocusMask = 0x280E821;
constexpr int32_t kEntityFlagsSeated = 0x3800;
constexpr uint32_t kWeaponFlagAlternate = 0x4000;

// The script's values as a target at full weight; ps is only passed on to the reads.
LensTarget CG_RecordTarget(const PlayerState* s) {
  PlayerState* ps = const_cast<PlayerState*>(s);
  return {BG_DofValue(ps, DOF_FSTOP), BG_DofValue(ps, DOF_FOCUS_DISTANCE), 1.0f, BG_DofValue(ps, DOF_FOCUS_SPEED),
          BG_DofValue(ps, DOF_APERTURE_SPEED)};
}

// A fraction of 0 gives a and 1 gives b. The speeds are blended as well, so the easing rate shifts
// along with the lens.
LensTarget CG_BlendTargets(const LensTarget& a, const LensTarget& b, float f) {
  const auto mix = [f](float x, float y) { return x * (1.0f - f) + y * f; };
  return {mix(a.fNumber, b.fNumber), mix(a.focusDistance, b.focusDistance), mix(a.weight, b.weight),
          mix(a.focusSpeed, b.focusSpeed), mix(a.fNumberSpeed, b.fNumberSpeed)};
}

bool CG_LensSettingOn() {
  const Dvar* d = Dvar_FindByHash(kDofAllowedHash);
  return d && Dvar_GetBool(d);
}

}  // namespace

// Looks along the current view, so the origin and axis must be computed first, and the client
// number must be valid because V is used untested.
void CG_AutoFocusDistances(int localClientNum, const PlayerState* ps, float* outNear, float* outFar) {
  const CgViewState* V = CG_GetViewState(localClientNum);
  float end[3];
  Vec3_MA(V->origin, kAutoFocusRange, V->axis[0], end);
  TraceResult tr;
  const Bounds point = {{0, 0, 0}, {0, 0, 0}};
  BG_TraceForModule(GAME_MODULE_CGAME, &tr, V->origin, end, &point, static_cast<uint16_t>(ps->clientNum),
                    kAutoFocusMask, 0);
  // A hit at a quarter of the trace gives 2048 for the near distance, while the far one stays
  // 8192.
  const float h = tr.fraction * kAutoFocusRange;
  // The aim-assist targets widen the range; their list is not built, so none do.
  *outNear = h;
  *outFar = h > kAutoFocusRange ? h : kAutoFocusRange;
}

float CG_ScopeBlendWeight(float adsFraction, float scopeBlend) {
  // The lower bound keeps the division below off zero. With k = 0.25 the weight starts at an aim
  // fraction of 0.75, and 0.9 gives 0.15 / 0.25 = 0.6.
  const float k = scopeBlend > kScopeBlendMin ? scopeBlend : kScopeBlendMin;
  const float w = (adsFraction - (1.0f - k)) / k;
  return w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
}

// Returns true while the scope sets the lens, and the caller then skips its own easing for the
// frame.
bool CG_ApplyScopeDepthOfField(int localClientNum) {
  CgViewState* V = CG_GetViewState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!V || !cgs) return false;
  const PlayerState& ps = cgs->localPredictedState;
  CgViewScene& sc = V->scene;
  float v = 0.0f;
  const bool scoped = !(ps.eFlags & kEntityFlagsSeated) && BG_GetWeaponScopeLens(&ps, &v) && !BG_IsThirdPerson(&ps) &&
                      !CG_FollowCameraActive(localClientNum);
  const WeaponValue w = BG_GetPlayerActiveWeapon(&ps);
  float blend = 0.0f;
  if (w != 0 && BG_GetWeaponIndex(w) < BG_GetNumWeapons()) {
    blend = BG_GetWeaponScopeBlend(w, (ps.weapFlags & kWeaponFlagAlternate) != 0);
  }
  const float wgt = CG_ScopeBlendWeight(ps.adsFraction, blend);
  // Both weights must be 0 to stop, so the frame in which the weight falls to 0 still runs and
  // writes the saved lens back.
  if (!scoped || (sc.prevScopeWeight == 0.0f && wgt == 0.0f)) {
    sc.prevScopeWeight = wgt;
    sc.scopeActive = 0;
    return false;
  }
  // Saved only as the weight leaves 0; saving later would store values already mixed with the
  // scope's.
  if (sc.prevScopeWeight == 0.0f && wgt > 0.0f) memcpy(sc.savedScopeLens, sc.scopeLens, sizeof(sc.savedScopeLens));
  sc.scopeWeight = wgt;
  // With a saved value of 4, v = 3 and weight 0.5 this gives 2 + 3 = 5.
  sc.scopeLens[0] = (1.0f - wgt) * sc.savedScopeLens[0] + wgt * 2.0f * v;
  sc.scopeLens[1] = (1.0f - wgt) * sc.savedScopeLens[1] + wgt * kScopeAperture;
  sc.scopeLens[2] = (1.0f - wgt) * sc.savedScopeLens[2];
  sc.prevScopeWeight = wgt;
  sc.scopeActive = 1;
  return true;
}

// Chooses a target lens, then eases the current one towards it. The origin, axis and focal length
// in V are inputs, so it runs after CG_ComputeView. Without a next snapshot, or during an active
// killcam camera, nothing changes.
void CG_UpdateViewDepthOfField(int localClientNum) {
  CgViewState* V = CG_GetViewState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!V || !cgs || !cg || !cgs->nextSnapshot) return;
  if (V->killcamCameraMode != 0 && CG_IsKillCamEntityActive(localClientNum)) return;
  CgViewScene& sc = V->scene;
  sc.lensEnabled = 1;
  const PlayerState* S = cgs->currentSnapshot ? &cgs->currentSnapshot->ps : &cgs->nextSnapshot->ps;
  const PlayerState* predicted = &cgs->localPredictedState;
  const bool third = BG_IsThirdPerson(predicted);
  const bool locked = CG_FollowCameraActive(localClientNum) && !CL_IsLocalServerRunning() && !BG_IsPlayerViewLocked(S);
  const uint32_t m = S->psMember159;
  LensTarget target;
  // A dead player gets the aimed lens whatever mode the script set.
  if (S->pm_type >= PM_TYPE_DEAD) {
    CG_GetAdsLensTarget(localClientNum, predicted, &target);
  } else if (m == kModeAlways || locked || third) {
    target = CG_RecordTarget(S);
  } else {
    LensTarget a, b;
    // b is the aimed end and a the hip end; the script's record replaces the end its mode names,
    // and mode 0 leaves both to the weapon and idle lenses.
    if (m == kModeAdsOnly) {
      b = CG_RecordTarget(S);
    } else {
      CG_GetAdsLensTarget(localClientNum, predicted, &b);
    }
    if (m == kModeHipOnly) {
      a = CG_RecordTarget(S);
    } else {
      CG_GetIdleLensTarget(localClientNum, predicted, &a);
    }
    target = CG_BlendTargets(a, b, S->adsFraction);
  }
  const bool lensOn = CG_LensSettingOn();
  sc.lensSceneEnable = m == 0 && lensOn;
  sc.scriptActive = m != 0;
  cg->scene.dofAllowed = sc.lensSceneEnable;
  // Leaves aperture, focus distance and weight alone, so easing resumes from them once the scope
  // lets go.
  if (CG_ApplyScopeDepthOfField(localClientNum)) return;
  // An aperture of 0 is the zeroed starting state with nothing to ease from, so the target is
  // taken at once and the focus velocity cleared.
  if ((!lensOn && S->adsTransitionWord == 0 && S->adsFraction > 0.0f) || sc.aperture <= 0.0f) {
    sc.aperture = target.fNumber;
    sc.focusDistance = target.focusDistance;
    sc.weight = target.weight;
    sc.focusVelocity = 0.0f;
  } else {
    const float msec = static_cast<float>(cg->frameTime);
    // Speeds are scaled by 0.001 because the frame time is in milliseconds. The aperture goes
    // first, since the focus step uses its new value.
    sc.aperture = Lens_SmoothReciprocal(target.fNumber, msec, target.fNumberSpeed * 0.001f, sc.aperture);
    const Dvar* minFocus = Dvar_FindByHash(kMinFocusDistanceHash);
    // The focus eases without carrying its last velocity over.
    Lens_SmoothFocusDistance(V->focalLength, sc.aperture, target.focusDistance, msec, target.focusSpeed * 0.001f, 0.0f,
                             minFocus ? Dvar_GetFloat(minFocus) : 6.0f, &sc.focusDistance, &sc.focusVelocity);
    sc.weight = Lens_SmoothLinear(target.weight, msec, kWeightRate, sc.weight);
  }
  CG_PublishLensSettings(localClientNum, S);
}
