/*
 * Places the first-person gun each frame and plays what its shots ask for. CG_UpdateViewWeapon
 * runs the shared weapon motion on a state kept per local client, builds the gun's axis and origin
 * from the result and the view, and hands them to CG_PlacePlayerWeapon, which poses and draws the
 * hands. Flash and brass are requests held as bits in an entity's flags, cleared by the call that
 * serves them. Without a player state the placing function serves a weapon seen in the world.
 * CG_UpdateWeaponCameraTag turns the view itself, so it affects the gun only when it runs before
 * CG_UpdateViewWeapon.
 */
#include <cmath>
#include <cstring>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_view_model.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_motion.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_server_services.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view.h"
#include "cgame/weapons/cg_bullets.h"
#include "cgame/weapons/cg_lasers.h"
#include "cgame/weapons/cg_view_model.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "script/scr_stringlist.h"

namespace {

// What the view and the renderer read of the view weapon.
struct CgViewWeaponOutputs {
  float gunAxis[3][3];
  float gunOrigin[3];
  float gunAngles[2];  // pitch, yaw in [0, 360)
  float aimOffset[3];
  float bobAngles[3];
  float rendererValues[4];
};
// One record for all local clients: it holds the values of the gun placed last.
CgViewWeaponOutputs s_viewWeapon;

// The gun's springs, sways and eased offsets, carried from frame to frame.
struct CgGunMotion {
  // Has to be written back after BG_CalcWeaponMotion, since the next frame's motion goes on from
  // these values.
  WeaponMotionState state;
  bool started;  // a first frame takes the view as it is: no turn from nowhere
};
CgGunMotion s_gunMotion[CG_MAX_LOCAL_CLIENTS];

// Without a shell shock record the sway ramp fades over the default kick fade-out time.
constexpr int32_t kSwayRampTime = 3000;
constexpr uint32_t kWeapFlagMoveAnims = 0x1;
constexpr int kSprintAnim = 156;
constexpr float kMoveAnimAimLimit = 0.25f;

constexpr uint32_t kFlashRight = 0x4, kFlashLeft = 0x8, kBeamRunning = 0x400;
constexpr uint32_t kBrassRight = 0x4000, kBrassLeft = 0x8000;
constexpr uint32_t kShotEffect = 0x20000;
// Several bits tested together: any one of them set is enough to leave the weapon unplaced.
constexpr int32_t kVehicleOrTurret = 0x203800;
constexpr uint32_t kFirstPersonRenderFlags = 5121;
constexpr uint32_t kRenderFlagSwitch = 32768;
constexpr uint32_t kStatusViewedPlayer = 0xC000;
// The hands' scene entity numbers.
constexpr int kSceneEntityRight = 2047, kSceneEntityLeft = 2046;

bool DvarOn(uint32_t hash, bool fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetBool(d) : fallback;
}
float DvarFloat(uint32_t hash) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetFloat(d) : 0.0f;
}

// The client game's own flag (killcam cameras, spectating, links) or the player state's.
bool ThirdPerson(int localClientNum, const PlayerState* ps) {
  return CG_IsThirdPersonFlagSet(localClientNum) || BG_IsThirdPerson(ps);
}

// Effects of the entity whose view the local client shows are the view weapon's in first person.
bool WorldRequestIgnored(int localClientNum, const ClientEntity* cent, bool view) {
  // Refusing a world request leaves its bits set, so the view weapon's own call can still serve
  // them. In third person CG_UpdateViewWeapon returns before placing anything, so there the world
  // call has to play them.
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (view || !ps || !cent) return false;
  const bool viewed = (ps->statusFlags & kStatusViewedPlayer) != 0 || cent->currentState.number == ps->clientNum;
  return viewed && cent->currentState.number == ps->clientNum && !ThirdPerson(localClientNum, ps);
}

}  // namespace

void CG_PlayWeaponFlash(int localClientNum, ClientEntity* cent, WeaponValue weapon, bool altMode, int,
                        bool view, bool drawn) {
  if (!cent || !(cent->flags & (kFlashRight | kFlashLeft))) return;
  if (WorldRequestIgnored(localClientNum, cent, view)) return;
  // A weapon that was not drawn still has its request cleared below; otherwise a shot fired while
  // it was hidden would flash when it comes back.
  if (drawn) {
    const char* tag = BG_GetWeaponFlashTag(weapon, altMode);
    for (int hand = 0; hand < 2; hand++) {
      if (!(cent->flags & (hand ? kFlashLeft : kFlashRight))) continue;
      if (view) {
        // In the view each hand is an entity of its own, so one tag name serves both hands. In the
        // world both hands belong to the same entity number.
        CG_PlayEffectOnTag(localClientNum, BG_GetWeaponEffectField(weapon, altMode, offsetof(WeaponDef, effects)),
                           CG_ViewModelEntityNumber(localClientNum, hand), tag ? tag : "tag_flash");
      } else if (hand == 0) {
        CG_PlayMuzzleFlash(localClientNum, cent, tag ? tag : "tag_flash", 0.0f);
      } else {
        CG_PlayEffectOnTag(localClientNum, BG_GetWeaponEffectField(weapon, altMode, offsetof(WeaponDef, effects)),
                           cent->currentState.number, tag ? tag : "tag_flash");
      }
    }
  }
  // Both bits go at once, after the loop has looked at each hand: clearing them inside it could
  // lose the second hand of a dual shot.
  cent->flags &= ~(kFlashRight | kFlashLeft);
  cent->secondBarrel = 0;
}

void CG_EjectWeaponBrass(int localClientNum, ClientEntity* cent, WeaponValue weapon, bool altMode, bool view,
                         bool drawn) {
  if (!cent || !(cent->flags & (kBrassRight | kBrassLeft))) return;
  if (WorldRequestIgnored(localClientNum, cent, view)) return;
  if (drawn) {
    const int right = view ? CG_ViewModelEntityNumber(localClientNum, 0) : cent->currentState.number;
    const int left = view ? CG_ViewModelEntityNumber(localClientNum, 1) : cent->currentState.number;
    // Read before the flags are cleared: the mark describes this ejection only and is dropped
    // together with the brass bits.
    const bool option = (cent->flags & CG_ENTITY_BRASS_LAST_SHOT) != 0;
    if (cent->flags & kBrassRight) WeaponEjectBrass(localClientNum, right, weapon, altMode, option, false, "tag_brass");
    if (cent->flags & kBrassLeft) WeaponEjectBrassLeftHand(localClientNum, left, weapon, altMode, option);
  }
  cent->flags &= ~(kBrassRight | kBrassLeft | CG_ENTITY_BRASS_LAST_SHOT);
}

void CG_PlayWeaponShotEffect(int localClientNum, ClientEntity* cent, bool view) {
  if (!cent || !(cent->flags & kShotEffect)) return;
  if (WorldRequestIgnored(localClientNum, cent, view)) return;
  cent->flags &= ~kShotEffect;
}

// The beam's own record (its effect, start and end) needs the weapon's beam effect, which no
// weapon field holds: only the running mark is kept.
void CG_UpdateBeamWeaponEffect(int localClientNum, ClientEntity* cent, WeaponValue, bool, int, bool view, bool,
                               bool) {
  if (!cent || !(cent->flags & (kFlashRight | kFlashLeft))) return;
  if (WorldRequestIgnored(localClientNum, cent, view)) return;
  cent->flags |= kBeamRunning;
  // The flash bits are what started the beam, so they are used up here; the running bit stays set.
  cent->flags &= ~(kFlashRight | kFlashLeft);
  cent->secondBarrel = 0;
}

void CG_PlacePlayerWeapon(int localClientNum, const float (*gunAxis)[3], const float* gunOrigin, const PlayerState* ps,
                          ClientEntity* cent, bool draw) {
  // Leaving here keeps the request bits and the hands' old poses as they are.
  if (!cent || (cent->currentState.eFlags & kVehicleOrTurret)) return;
  // A player state means the view weapon, and its predicted weapon and mode are used. Without one,
  // both come from the entity's own state.
  const WeaponValue weapon = ps ? BG_GetPlayerActiveWeapon(ps) : cent->currentState.weapon;
  const bool alt = ps ? (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0 : cent->currentState.weaponFlag != 0;
  uint32_t flags = DvarOn(CG_DVAR_PLAYER_WEAPON_SWITCH, true) ? kFirstPersonRenderFlags : 0;
  if (cent->currentState.eFlags & (1 << 27)) flags |= kRenderFlagSwitch;
  if (!ps && (cent->flags & 0x3000)) flags |= kRenderFlagSwitch;
  bool drawn = draw;
  if (ps && gunAxis && gunOrigin) {
    std::memcpy(s_viewWeapon.gunAxis, gunAxis, sizeof(s_viewWeapon.gunAxis));
    std::memcpy(s_viewWeapon.gunOrigin, gunOrigin, sizeof(s_viewWeapon.gunOrigin));
    CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
    const int hands = vm && vm->dualWield ? 2 : 1;
    // For the view weapon, drawn ends up true only if a hand really went into the scene; with no
    // hand model, flash and brass are cleared without being played.
    drawn = false;
    for (int h = 0; vm && h < hands; h++) {
      CgViewModelHand& hand = vm->hands[h];
      // The old pose has to be saved before the new one overwrites it, or previous and current
      // would be equal and the hand would show no movement between frames.
      std::memcpy(hand.pose.prevOrigin, hand.pose.origin, sizeof(hand.pose.origin));
      std::memcpy(hand.pose.prevAngles, hand.pose.angles, sizeof(hand.pose.angles));
      std::memcpy(hand.pose.origin, gunOrigin, sizeof(hand.pose.origin));
      Math_AxisToAngles(gunAxis, hand.pose.angles);
      // The hand's pseudo entity stands where the hand is drawn: its tags place effects.
      if (ClientEntity* record = CG_GetEntity(localClientNum, CG_ViewModelEntityNumber(localClientNum, h))) {
        record->pose.scene = hand.pose;
      }
      // The poses above are updated even when drawing is off, so the hand is in the right place on
      // the first frame it is shown again.
      if (!hand.dobj || !draw) continue;
      R_AddDObjToScene(hand.dobj, &hand.pose, h == 0 ? kSceneEntityRight : kSceneEntityLeft, flags, gunOrigin, 0.0f,
                       0);
      drawn = true;
    }
    const CgViewState* view = CG_GetViewState(localClientNum);
    if (drawn && vm && view) CG_DrawViewWeaponLaser(localClientNum, ps, cent, vm->hands[0].dobj, view->origin);
  }
  // Beam and energy turret weapons use up the flash bits in their own way and return early, so
  // neither the muzzle flash nor the brass code runs for them.
  if (BG_IsBeamWeapon(weapon, alt)) {
    CG_UpdateBeamWeaponEffect(localClientNum, cent, weapon, alt, cent->secondBarrel, ps != nullptr, drawn,
                              ps != nullptr);
    return;
  }
  if (BG_IsEnergyTurretWeapon(weapon, alt)) {
    cent->flags &= ~(kFlashRight | kFlashLeft);
    return;
  }
  CG_PlayWeaponFlash(localClientNum, cent, weapon, alt, cent->secondBarrel, ps != nullptr, drawn);
  CG_EjectWeaponBrass(localClientNum, cent, weapon, alt, ps != nullptr, drawn);
}

bool CG_GetEffectEntityOrientation(int localClientNum, int entityNum, float (*axis)[3], float* origin) {
  // Numbers from CG_MAX_ENTITIES up are answered with the stored gun placement, whichever hand is
  // meant. While CG_UpdateWeaponCameraTag runs, that placement is the eye's. A negative number or
  // an entity that is not found returns false with the outputs untouched.
  if (entityNum >= CG_MAX_ENTITIES) {
    std::memcpy(axis, s_viewWeapon.gunAxis, sizeof(s_viewWeapon.gunAxis));
    std::memcpy(origin, s_viewWeapon.gunOrigin, sizeof(s_viewWeapon.gunOrigin));
    return true;
  }
  const ClientEntity* cent = entityNum >= 0 ? CG_GetClientEntity(localClientNum, entityNum) : nullptr;
  if (!cent) return false;
  std::memcpy(origin, cent->lerpOrigin, sizeof(cent->lerpOrigin));
  Math_AnglesToAxis(cent->lerpAngles, axis);
  return true;
}

void CG_FillWeaponSwayInput(const ClientGameGlobals* cg, WeaponMotionState* out) {
  *out = WeaponMotionState{};
  const int lc = cg ? cg->localClientNum : -1;
  if (lc < 0 || lc >= CG_MAX_LOCAL_CLIENTS) return;
  const PlayerState* ps = CG_PredictedPlayerState(lc);
  CgGunMotion& kept = s_gunMotion[lc];
  // A clock that went back (a new level, a restart) starts the record again.
  if (kept.started && cg->time < kept.state.time) kept.started = false;
  // Starting from the current view angles makes the first frame's turn zero; from cleared angles,
  // a player facing yaw 90 would begin with a 90 degree swing of the gun.
  if (!kept.started && ps) {
    kept.state = WeaponMotionState{};
    std::memcpy(kept.state.lastViewAngles, ps->viewAngles, sizeof(kept.state.lastViewAngles));
    kept.state.stanceSwayScale = 1.0f;
    kept.started = true;
  }
  *out = kept.state;
  // The kept state carries the springs, while the fields from here on are this frame's inputs and
  // replace whatever was stored. The caller has to store the result after the motion has run.
  out->ps = ps;
  out->time = cg->time;
  out->speed = ps ? BG_GetBobSpeed(ps, cg->time) : 0.0f;
  const CgActiveFrameState* frame = CG_GetActiveFrameState(lc);
  // Milliseconds to seconds: a frame of 16 gives 0.016.
  out->frameTime = frame ? static_cast<float>(frame->frameTime) * 0.001f : 0.0f;
  const CgPlayerFeedback* kick = CG_GetPlayerFeedback(lc);
  out->landTime = kick ? kick->lastDamageTime : 0;
  out->landPitch = kick ? kick->pitchKick : 0.0f;
  out->landAmount = kick ? kick->rollKick : 0.0f;
  const CgShellShockState& shock = cg->shellShock;
  out->swayRampStart = shock.startTime;
  out->swayRampNow = shock.duration > shock.secondDuration ? shock.duration : shock.secondDuration;
  out->swayRampTime = kSwayRampTime;
}

void CG_ApplyViewWeaponOffsets(const float (*gunAxis)[3], float* origin) {
  const float forward = DvarFloat(CG_DVAR_VIEWMODEL_OFFSET_FORWARD), right = DvarFloat(CG_DVAR_VIEWMODEL_OFFSET_RIGHT),
              up = DvarFloat(CG_DVAR_VIEWMODEL_OFFSET_UP);
  // Moves the origin along the gun's own axes, so the shift follows sway as well as view. A dvar
  // that is not found counts as 0.
  for (int i = 0; i < 3; i++) origin[i] += forward * gunAxis[0][i] + right * gunAxis[1][i] + up * gunAxis[2][i];
}

void CG_UpdateAimOffset(const PlayerState* ps, const float* gunOrigin, const float* viewOrigin, float* out) {
  const float a = ps->adsFraction;
  const bool aims = BG_WeaponHasAds(BG_GetPlayerActiveWeapon(ps), (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0);
  // Grows with the aim fraction: a gun 4 units off the eye on one axis gives 2 at a fraction of
  // 0.5 and the full 4 at 1. From the hip, or for a weapon without sights, it is zero.
  for (int i = 0; i < 3; i++) out[i] = aims && a != 0.0f ? (gunOrigin[i] - viewOrigin[i]) * a : 0.0f;
}

void CG_UpdateGunAngles(const PlayerState* ps, const float* gunAngles, const float* viewAngles, float* outPitchYaw) {
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
  // Under a scope overlay the view's angles are used even while aiming, as they are from the hip;
  // only open sights follow the swaying gun.
  const bool sighted = ps->adsFraction != 0.0f && BG_WeaponHasAds(w, alt) && !BG_WeaponHasScopeOverlay(w, alt);
  const float* from = sighted ? gunAngles : viewAngles;
  for (int i = 0; i < 2; i++) {
    // fmod keeps the sign, hence the second step: 370 becomes 10, while -10 stays -10 and is then
    // raised to 350.
    float a = std::fmod(from[i], 360.0f);
    if (a < 0.0f) a += 360.0f;
    outPitchYaw[i] = a;
  }
}

void CG_SetFirstPersonWeaponFlag(int localClient, bool on) {
  ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  if (!cg) return;
  // This only stops the drawing in CG_UpdateViewWeapon; motion and poses go on. Switching it off
  // needs no reset, so that case returns early.
  cg->serverHidesViewWeapon = on ? 1 : 0;
  if (!on) return;
  // The server took the weapon over: what the client predicted of it, and a switch it was about to ask for, are stale.
  if (PlayerState* ps = CG_PredictedPlayerState(localClient)) BG_ResetWeaponStates(ps, GAME_MODULE_CGAME);
  CL_ResetWeaponSwitchInput(localClient);
}

void CG_UpdateViewWeapon(int localClientNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  CgViewState* view = CG_GetViewState(localClientNum);
  if (!ps || !view) return;
  // Set before the early returns, so these values are there in third person too.
  s_viewWeapon.rendererValues[0] = s_viewWeapon.rendererValues[1] = 0.0f;
  s_viewWeapon.rendererValues[2] = 29.301f;
  s_viewWeapon.rendererValues[3] = 22.0f;
  if (ps->pm_type == 5 || ps->pm_type == 6 || ThirdPerson(localClientNum, ps)) return;
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClientNum);
  const bool draw = DvarOn(0xD648A10C, true) && !(cg && cg->serverHidesViewWeapon);
  if (ps->eFlags & kVehicleOrTurret) return;
  ClientEntity* own = CG_GetClientEntity(localClientNum, ps->clientNum);
  if (BG_GetPlayerActiveWeapon(ps)) {
    CG_UpdateAdsDirection(&view->lastAtHip, ps);
    WeaponMotionState motion;
    CG_FillWeaponSwayInput(cg, &motion);
    // Where the view model's own animations move the gun, the shared rules add no bob.
    bool animated;
    if (ps->weapFlags & kWeapFlagMoveAnims) {
      // With the flag set, the view model decides for hand 0. Otherwise the weapon needs the
      // animation, no sprint and an aim fraction below the limit: 0.2 counts as animated, 0.25
      // brings the shared bob back.
      animated = CG_ViewModelMoveAnimsAllowed(localClientNum, ps, 0);
    } else {
      animated = !BG_IsSprinting(ps) && BG_ViewModelHasAnim(ps, kSprintAnim, 0, 0) &&
                 ps->adsFraction < kMoveAnimAimLimit;
    }
    float offset[3], sway[3];
    BG_CalcWeaponMotion(GAME_MODULE_CGAME, &motion, offset, sway, !animated);
    if (cg && cg->localClientNum >= 0 && cg->localClientNum < CG_MAX_LOCAL_CLIENTS) {
      // The same range test as in CG_FillWeaponSwayInput, so a state is stored only where one was
      // read.
      s_gunMotion[cg->localClientNum].state = motion;
    }
    Mat33 local, gunAxis;
    Math_AnglesToAxis(sway, local);
    // The sway is a turn within the view's frame, so it is combined with the view's axis as a
    // matrix. Adding its angles to the view's would go wrong once the view is pitched or rolled.
    Mat33_Multiply(local, view->axis, gunAxis);
    float gunAngles[3];
    Math_AxisToAngles(gunAxis, gunAngles);
    float origin[3];
    for (int i = 0; i < 3; i++) {
      origin[i] = view->origin[i] + offset[0] * view->axis[0][i] + offset[1] * view->axis[1][i] +
                  offset[2] * view->axis[2][i];
    }
    // Taken before the dvar offsets are added, so shifting the model with them does not change the
    // aim offset.
    CG_UpdateAimOffset(ps, origin, view->origin, s_viewWeapon.aimOffset);
    CG_ApplyViewWeaponOffsets(gunAxis, origin);
    CG_UpdateGunAngles(ps, gunAngles, view->angles, s_viewWeapon.gunAngles);
    std::memcpy(s_viewWeapon.bobAngles, motion.bobAngles, sizeof(s_viewWeapon.bobAngles));
    CG_PlacePlayerWeapon(localClientNum, gunAxis, origin, ps, own, draw);
  } else {
    s_viewWeapon.gunAngles[0] = view->angles[0];
    s_viewWeapon.gunAngles[1] = view->angles[1];
    std::memset(s_viewWeapon.aimOffset, 0, sizeof(s_viewWeapon.aimOffset));
  }
  CG_PlayWeaponShotEffect(localClientNum, own, true);
}

void CG_UpdateWeaponCameraTag(int localClientNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  CgViewState* view = CG_GetViewState(localClientNum);
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  if (!ps || !view || !vm || (ps->eFlags & kVehicleOrTurret) || ps->pm_type == 5 || ps->pm_type == 6) return;
  if (ThirdPerson(localClientNum, ps) || !BG_GetPlayerActiveWeapon(ps)) return;
  // The stored placement is set to the eye first, so that the tag's axis read below is the
  // camera's turn relative to an unswayed view. CG_PlacePlayerWeapon later overwrites it with the
  // gun's.
  std::memcpy(s_viewWeapon.gunAxis, view->axis, sizeof(s_viewWeapon.gunAxis));
  std::memcpy(s_viewWeapon.gunOrigin, view->origin, sizeof(s_viewWeapon.gunOrigin));
  // Zero when no script string has this name, and then the loop does not run.
  const uint32_t tag = SL_FindString("tag_camera");
  for (int h = 0; tag && h < (vm->dualWield ? 2 : 1); h++) {
    DObj* dobj = CG_PlaceViewModelEntityAtSavedView(localClientNum, h);
    if (!dobj) break;
    ClientEntity* record = CG_GetEntity(localClientNum, CG_ViewModelEntityNumber(localClientNum, h));
    float axis[3][3], origin[3];
    const bool found = record && CG_DObjGetWorldBoneMatrixByName(record, dobj, tag, axis, origin);
    // The skeleton was posed at the eye: the hand is drawn where the view weapon puts it.
    DObj_ClearSkeleton(dobj);
    if (!found) break;
    // Only the tag's direction is used; the view's origin stays. The axis is rebuilt from the
    // angles so that the two agree for later readers.
    Math_AxisToAngles(axis, view->angles);
    Math_AnglesToAxis(view->angles, view->axis);
    // The second hand's tag, read last, would replace the first hand's turn. It gets that chance
    // only while the first hand is ready, so an action of the first hand keeps the camera.
    if (h == 0 && ps->hands[0].weaponState != WEAPON_READY) break;
  }
}
