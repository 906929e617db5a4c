// The view of a local player over a small collision world: the field of view and its clamps,
// the eye's lean and landing dip, the third-person and follow cameras against a wall, the
// cube-map faces, the prediction error fading out of the view, and the lens arithmetic.

#include "cgame/view/cg_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_view_rules.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_local_answers.h"
#include "cgame/cg_main.h"
#include "cgame/cg_module.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/hud/cg_crosshair_services.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/view/cg_view_services.h"
#include "collision/cm_builder.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_projection.h"
#include "render/frontend/r_scene.h"

namespace {

constexpr float kRadToDeg = 57.295776f;
constexpr uint32_t kFieldOfView = 0x8572B2C7, kFieldOfViewScale = 0x79A1090F;

// A floor at height 0 and one wall across x = -60 (behind a player at the origin facing +x).
CmMapBuilder* WallBehind() {
  static CmMapBuilder* builder = [] {
    auto* b = new CmMapBuilder();
    b->AddBox(-4096, -4096, -16, 4096, 4096, 0);
    b->AddBox(-76, -4096, 0, -60, 4096, 400);
    b->Build();
    return b;
  }();
  return builder;
}

// The same floor with a wall across x = 10, just in front of the eye.
CmMapBuilder* WallInFront() {
  static CmMapBuilder* builder = [] {
    auto* b = new CmMapBuilder();
    b->AddBox(-4096, -4096, -16, 4096, 4096, 0);
    b->AddBox(10, -4096, 0, 26, 4096, 400);
    b->Build();
    return b;
  }();
  return builder;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CmInitOnce();
    q7test::CgTestProcess();
    CG_RegisterDvars();  // the records this module reads, whatever ran before
    CmInstall(WallBehind());
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cgs_ = &cgameGlob[0];
    cgs_->currentSnapshot = cgs_->nextSnapshot = &cgs_->snapshots[0];
    cgs_->time = 1000;
    *CG_GetViewState(0) = {};
    *CG_GetPredictionState(0) = {};
    CG_ClearEarthquakes(0);  // a steady view, whatever shook an earlier one
    cg_ = CG_GetActiveFrameState(0);
    memset(cg_, 0, sizeof(*cg_));
    cg_->time = 1000;
    cg_->frameTime = 50;
    cg_->scene.viewport = {0, 0, 640, 480};
    ps_ = &cgs_->localPredictedState;
    ps_->viewHeightCurrent = 60.0f;
    Dvar_SetFloatByHash(kFieldOfView, "cg_fieldOfView", 65.0f);
    Dvar_SetFloatByHash(kFieldOfViewScale, "cg_fieldOfViewScale", 1.0f);
    Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.cg_fieldOfViewMin), 1.0f);
    Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.predictionErrorDecay), 100.0f);
  }
  ClientGameGlobals* cgs_ = nullptr;
  CgActiveFrameState* cg_ = nullptr;
  PlayerState* ps_ = nullptr;
};

TEST_F(ViewTest, TheFieldOfViewFollowsItsRulesAndClamps) {
  struct Case {
    const char* name;
    uint8_t pmType;
    float fieldOfView, scale, fovMin;
    float expected;
  };
  const Case cases[] = {
      {"movement type 6 gives 90", 6, 80, 1, 1, 90},
      {"and is still scaled and clamped", 6, 65, 2, 1, 170},
      {"the player's own", 0, 80, 1, 1, 80},
      {"the largest scale of the largest view clamps at 170", 0, 90, 5, 1, 170},
      {"a tiny scale is raised to the minimum", 0, 65, 0.2f, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ps_->pm_type = c.pmType;
    Dvar_SetFloatByHash(kFieldOfView, "cg_fieldOfView", c.fieldOfView);
    Dvar_SetFloatByHash(kFieldOfViewScale, "cg_fieldOfViewScale", c.scale);
    Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.cg_fieldOfViewMin), c.fovMin);
    EXPECT_NEAR(CG_GetViewFov(0), c.expected, 1e-4f);
  }
  ps_->pm_type = 0;
  Dvar_SetFloatByHash(kFieldOfViewScale, "cg_fieldOfViewScale", 1.0f);
  Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.cg_fieldOfViewMin), 1.0f);
  // A snapshot's weapon past the weapon table, aimed: no definition is read, no zoom applies.
  ps_->weapon = 250;
  ps_->adsFraction = 1.0f;
  Dvar_SetFloatByHash(kFieldOfView, "cg_fieldOfView", 65.0f);
  EXPECT_NEAR(CG_GetViewFov(0), 65.0f, 1e-4f);
  ps_->weapon = 0;
  Dvar_SetFloatByHash(kFieldOfView, "cg_fieldOfView", 80.0f);
  for (float outside : {64.0f, 91.0f}) {
    SCOPED_TRACE(outside);
    Dvar_SetFloatByHash(kFieldOfView, "cg_fieldOfView", outside);
    EXPECT_NEAR(CG_GetViewFov(0), 80.0f, 1e-4f) << "the setting keeps to 65..90";
  }
}

// Aiming zooms to the weapon's field of view only over the last part of the aim its zoom
// fraction gives: the zoom-in one while the aim began at the hip, else the zoom-out one.
TEST_F(ViewTest, TheAimZoomsOverTheLastPartOfItsWeaponsZoomFraction) {
  const auto weapon = [](const char* name, bool ads, float fov, float blended) {
    static std::vector<std::unique_ptr<WeaponDef>> defs;  // the table keeps pointing at them
    defs.push_back(std::make_unique<WeaponDef>());
    WeaponDef* def = defs.back().get();
    def->internalName = def->ammoName = def->clipName = name;
    def->sharedAmmoCapName = def->altWeaponName = "";
    def->hasAds = ads ? 1 : 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(def);
    const float values[][2] = {{WEAPON_KEY_ADS_ZOOM_FOV, fov},
                               {WEAPON_KEY_ADS_BLENDED_ZOOM_FOV, blended},
                               {WEAPON_KEY_ADS_ZOOM_IN_FRACTION, 0.25f},
                               {WEAPON_KEY_ADS_ZOOM_OUT_FRACTION, 0.5f}};
    for (const auto& v : values) memcpy(bytes + static_cast<int>(v[0]), &v[1], sizeof(float));
    return BG_SetupWeaponDef(def, nullptr, true);
  };
  const uint32_t sniper = weapon("q_view_sniper", true, 20.0f, 0.0f);
  const uint32_t blended = weapon("q_view_blended", true, 20.0f, 30.0f);
  const uint32_t hip = weapon("q_view_hip_only", false, 20.0f, 0.0f);
  const uint32_t unset = weapon("q_view_no_zoom", true, 0.0f, 0.0f);
  struct Case {
    const char* what;
    uint32_t weapon;
    float ads;
    uint8_t fromHip;
    float expected;
  };
  const Case cases[] = {
      {"half aimed in: not yet zooming (0.5 < 0.75)", sniper, 0.5f, 1, 65},
      {"seven eighths in: half way", sniper, 0.875f, 1, 42.5f},
      {"fully aimed", sniper, 1.0f, 1, 20},
      {"three quarters out: half way", sniper, 0.75f, 0, 42.5f},
      {"half out: the player's own", sniper, 0.5f, 0, 65},
      {"a blended zoom takes the place of the zoom", blended, 1.0f, 1, 30},
      {"a weapon without aiming never zooms", hip, 1.0f, 1, 65},
      {"a definition without a zoomed view keeps the player's", unset, 1.0f, 1, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps_->weapon = c.weapon;
    ps_->adsFraction = c.ads;
    CG_GetViewState(0)->lastAtHip = c.fromHip;
    EXPECT_NEAR(CG_GetViewFov(0), c.expected, 1e-3f);
  }
  // Linked to an entity the weapon's zoomed view is the view; without one the player's stands.
  ps_->linkFlags = 0x4;
  ps_->adsFraction = 0.0f;
  for (const auto& [w, expected] : {std::pair{sniper, 20.0f}, std::pair{unset, 65.0f}}) {
    ps_->weapon = w;
    EXPECT_NEAR(CG_GetViewFov(0), expected, 1e-3f) << w;
  }
  ps_->linkFlags = 0;
  ps_->weapon = 0;
  BG_ClearWeaponTable();
}

// The default view at 4:3 is the zoom reference: ratio 1, and the mouse scale follows it.
TEST_F(ViewTest, TheTangentsOfTheDefaultViewGiveAZoomRatioOfOne) {
  CG_ComputeView(0);
  const CgViewState* v = CG_GetViewState(0);
  EXPECT_NEAR(v->zoomRatio, 1.0f, 1e-5f);
  EXPECT_NEAR(cg_->scene.tanHalfFovX, 0.63707024f, 1e-5f) << "tan 32.5 across the width";
  EXPECT_NEAR(cg_->scene.tanHalfFovY, 0.63707024f * 0.75f, 1e-5f);
  EXPECT_EQ(cg_->fovSensitivity, cg_->scene.tanHalfFovY);
  EXPECT_GT(v->focalLength, 0.0f);
  EXPECT_FLOAT_EQ(cg_->scene.viewOrigin[2], 60.0f) << "the eye";
}

// The view model is drawn with the second tangent pair: the view's field of view scaled by
// cg_fovSecondary / cg_fieldOfView.
TEST_F(ViewTest, TheViewModelsFieldOfViewIsThatOfTheSecondTangents) {
  EXPECT_EQ(CG_GetViewModelFov(0), 65.0f) << "before any view";
  struct Case {
    const char* name;
    uint8_t pmType;
    float fieldOfView, secondary, viewModel;
  };
  const Case cases[] = {
      {"defaults", 0, 65, 65, 65},
      {"a wider view keeps the view model's", 0, 80, 65, 65},
      {"a wider view model", 0, 65, 90, 90},
      {"movement type 6 widens both", 6, 65, 65, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ps_->pm_type = c.pmType;
    Dvar_SetFloatByHash(kFieldOfView, "cg_fieldOfView", c.fieldOfView);
    Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.cg_fovSecondary), c.secondary);
    CG_CalcFovTangents(0);
    EXPECT_NEAR(CG_GetViewModelFov(0), c.viewModel, 1e-4f);
    float tanX, tanY;
    Math_FovToTangents(c.viewModel, 640.0f / 480.0f, &tanX, &tanY);
    EXPECT_NEAR(CG_GetViewState(0)->secondTangents[0], tanX, 1e-5f);
    EXPECT_NEAR(CG_GetViewState(0)->secondTangents[1], tanY, 1e-5f);
  }
  ps_->pm_type = 0;
  Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.cg_fovSecondary), 65.0f);
}

TEST_F(ViewTest, LeanMovesTheEyeSidewaysAlongARolledAxis) {
  struct Case {
    float lean, distance, roll;
  };
  const Case cases[] = {{1.0f, 20.0f, 16.0f}, {0.5f, 15.0f, 12.0f}, {-1.0f, 20.0f, 16.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lean);
    CgViewState* v = CG_GetViewState(0);
    memset(v->origin, 0, sizeof(v->origin));
    memset(v->angles, 0, sizeof(v->angles));
    v->leanFraction = c.lean;
    CG_ApplyFirstPersonEyeOffsets(0, ps_);
    const float side = v->origin[1], rise = v->origin[2] - 60.0f;
    EXPECT_NEAR(std::sqrt(side * side + rise * rise), c.distance, 1e-3f);
    EXPECT_NEAR(std::atan2(std::fabs(rise), std::fabs(side)) * kRadToDeg, c.roll, 1e-2f);
    EXPECT_LT(side * c.lean, 0.0f) << "a positive lean goes right: -y when facing +x";
    EXPECT_EQ(v->angles[2], 0.0f) << "the view itself is not rolled";
  }
}

// Attached to a turned mover the first-person view turns with it; detached, it does not.
TEST_F(ViewTest, TheFirstPersonViewTurnsWithTheEntityItStandsOn) {
  constexpr int kMover = 300;
  memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
  g_cgEntities[0][kMover].lerpAngles[1] = 90.0f;
  struct Case {
    int16_t ground;
    float yaw;
  };
  for (const Case c : {Case{kMover, 110.0f}, Case{CG_ENTITY_NONE, 20.0f}}) {
    SCOPED_TRACE(c.ground);
    CgViewState* v = CG_GetViewState(0);
    const float angles[3] = {10.0f, 20.0f, 0.0f};
    memcpy(v->angles, angles, sizeof(angles));
    ps_->groundEntityNum = c.ground;
    CG_ApplyFirstPersonEyeOffsets(0, ps_);
    EXPECT_NEAR(v->angles[0], 10.0f, 1e-3f);
    EXPECT_NEAR(std::remainder(v->angles[1] - c.yaw, 360.0f), 0.0f, 1e-3f);
  }
  g_cgEntities[0][kMover].lerpAngles[1] = 0.0f;
  ps_->groundEntityNum = CG_ENTITY_NONE;
}

TEST_F(ViewTest, TheLandingDipIsFullAt150MsHalfAt300AndGoneAt450) {
  struct Case {
    int32_t since;
    float dip;
  };
  const Case cases[] = {{0, 0}, {75, -5}, {150, -10}, {300, -5}, {449, -10 * (1 - 299 / 300.0f)}, {450, 0}, {900, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since);
    CgViewState* v = CG_GetViewState(0);
    memset(v->origin, 0, sizeof(v->origin));
    v->landTime = cgs_->time - c.since;
    v->landChange = -10.0f;
    CG_ApplyFirstPersonEyeOffsets(0, ps_);
    EXPECT_NEAR(v->origin[2], 60.0f + c.dip, 1e-4f);
  }
}

// A hit's kick tips the first-person view at once, is full 100 ms later and gone 400 ms after
// that; aiming holds the view steadier (half the kick when fully aimed).
TEST_F(ViewTest, AHitsKickTipsTheFirstPersonViewAndFadesOut) {
  struct Case {
    int32_t since;
    float ads;
    float share;  // of the full kick
  };
  const Case cases[] = {{0, 0, 0}, {100, 0, 1}, {100, 1, 0.5f}, {500, 0, 0}, {2000, 0, 0}};
  CgPlayerFeedback* kick = CG_GetPlayerFeedback(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.since << " ms, aimed " << c.ads);
    CgViewState* v = CG_GetViewState(0);
    memset(v->angles, 0, sizeof(v->angles));
    kick->pitchKick = -6.0f;
    kick->rollKick = 3.0f;
    kick->lastDamageTime = cgs_->time - c.since;
    ps_->adsFraction = c.ads;
    CG_ApplyFirstPersonEyeOffsets(0, ps_);
    EXPECT_NEAR(v->angles[0], -6.0f * c.share, 1e-4f);
    EXPECT_NEAR(v->angles[2], 3.0f * c.share, 1e-4f);
    EXPECT_NEAR(v->angles[1], 0.0f, 1e-6f);
  }
  *kick = {};
  ps_->adsFraction = 0.0f;
}

// A dead player's view goes onto his body while it is in the snapshot; a living one's stays,
// whatever corpse slot his state still names, and a slot outside the eight is nobody's.
TEST_F(ViewTest, ADeadPlayersViewGoesOntoHisBody) {
  struct Case {
    const char* what;
    uint8_t pmType;
    int8_t corpseSlot;
    bool bodyInSnapshot;
    bool onBody;
  };
  const Case cases[] = {
      {"dead, his body in the snapshot", PM_TYPE_DEAD, 2, true, true},
      {"dead, the body gone", PM_TYPE_DEAD, 2, false, false},
      {"alive again", PM_TYPE_NORMAL, 2, true, false},
      {"dead without a body", PM_TYPE_DEAD, 15, true, false},
      {"a slot below the eight", PM_TYPE_DEAD, -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientEntity* body = CG_GetValidEntity(0, CG_CORPSE_FIRST + 2, false);
    ASSERT_NE(body, nullptr);
    body->flags = c.bodyInSnapshot ? CG_CENT_VALID : 0;
    const float at[3] = {300, -40, 12};
    memcpy(body->lerpOrigin, at, sizeof(at));
    ps_->pm_type = c.pmType;
    ps_->corpseIndex = c.corpseSlot;
    float origin[3] = {1, 2, 3};
    CG_AdjustViewOrigin(0, ps_, origin, true);
    EXPECT_EQ(origin[0], c.onBody ? 300.0f : 1.0f);
    EXPECT_EQ(origin[1], c.onBody ? -40.0f : 2.0f);
    EXPECT_EQ(origin[2], c.onBody ? 12.0f : 3.0f);
    body->flags = 0;
  }
  ps_->pm_type = PM_TYPE_NORMAL;
}

// A held player, or one whose view follows his link, rolls his view with the entity that holds
// him; a free player, one on a turret or whose holder is not in the snapshot keeps his own.
TEST_F(ViewTest, AHeldPlayersViewRollsWithWhatHoldsHim) {
  constexpr int kHolder = 120;
  struct Case {
    const char* what;
    uint8_t pmType;
    int16_t linkFlags;
    int32_t eFlags;
    bool holderInSnapshot;
    float roll;
  };
  const Case cases[] = {
      {"held", PM_TYPE_HELD, 0, 0, true, 30.0f},
      {"held and linked", PM_TYPE_HELD_LINKED, 0, 0, true, 30.0f},
      {"the view follows the link", PM_TYPE_NORMAL, 0x4, 0, true, 30.0f},
      {"free", PM_TYPE_NORMAL, 0, 0, true, 0.0f},
      {"held on a turret", PM_TYPE_HELD, 0, 0x2000, true, 0.0f},
      {"held, the weapon put away", PM_TYPE_HELD, 0, 0x200000, true, 0.0f},
      {"the holder gone from the snapshot", PM_TYPE_HELD, 0, 0, false, 0.0f},
  };
  GameModuleContext* context = CG_GetModuleContext(0);
  context->localClient = 0;
  context->getEntityAngles = CG_GetEntityAngles;
  BG_SetThreadGameContext(context);
  ClientEntity* holder = &g_cgEntities[0][kHolder];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    holder->flags = c.holderInSnapshot ? CG_CENT_VALID : 0;
    const float holderAngles[3] = {0, 0, 30};
    memcpy(holder->lerpAngles, holderAngles, sizeof(holderAngles));
    ps_->pm_type = c.pmType;
    ps_->linkFlags = c.linkFlags;
    ps_->eFlags = c.eFlags;
    ps_->psMember028 = kHolder;
    CG_ComputeView(0);
    EXPECT_NEAR(CG_GetViewState(0)->angles[2], c.roll, 1e-3f);
    // The scene's axis is built from the rolled angles: its right vector tips by the roll.
    EXPECT_NEAR(std::fabs(cg_->scene.viewAxis[1][2]), std::sin(c.roll / kRadToDeg), 1e-4f);
  }
  holder->flags = 0;
  ps_->pm_type = PM_TYPE_NORMAL;
  ps_->linkFlags = 0;
  ps_->eFlags = 0;
  ps_->psMember028 = CG_ENTITY_NONE;
  BG_SetThreadGameContext(nullptr);
}

// Pitch 60 is orbited as 30 (halved) while the camera looks at the point ahead along pitch 45.
TEST_F(ViewTest, TheFollowCameraOrbitsAtHalfThePitchAndAimsAtTheLimit) {
  CmInstall(WallInFront());  // nothing behind
  CgViewState* v = CG_GetViewState(0);
  const float eye[3] = {0, 0, 60};
  memcpy(v->origin, eye, sizeof(eye));
  v->angles[0] = 60.0f;
  CG_OrbitFollowCamera(0, 0.0f, 120.0f, false, false, true, false);
  EXPECT_NEAR(v->origin[0], -120.0f * std::cos(30.0f / kRadToDeg), 1e-3f);
  EXPECT_NEAR(v->origin[2], 60.0f + 8.0f + 120.0f * std::sin(30.0f / kRadToDeg), 1e-3f);
  // The aim point 512 ahead along pitch 45 lies below the camera's forward axis' pitch.
  const float focus[3] = {512.0f * std::cos(45.0f / kRadToDeg), 0.0f, 60.0f - 512.0f * std::sin(45.0f / kRadToDeg)};
  const float dx = focus[0] - v->origin[0], dz = focus[2] - v->origin[2];
  const float expectedPitch = -std::atan2(dz, dx) * kRadToDeg;
  const float axisPitch = -std::asin(v->axis[0][2]) * kRadToDeg;
  EXPECT_NEAR(axisPitch, expectedPitch, 1e-2f);
}

TEST_F(ViewTest, AWallBehindStopsTheCameraItsBoxShortOfIt) {
  CgViewState* v = CG_GetViewState(0);
  const float eye[3] = {0, 0, 60};
  memcpy(v->origin, eye, sizeof(eye));
  CG_OrbitFollowCamera(0, 0.0f, 120.0f, false, false, false, false);
  EXPECT_NEAR(v->origin[0], -45.0f, 0.2f) << "the wall at -60 less the 15-unit box, not 120 back";
}

TEST_F(ViewTest, TheThirdPersonAimNeverTurnsMoreThan30DegreesFromTheBase) {
  CmInstall(WallInFront());
  CgViewState* v = CG_GetViewState(0);
  const float base[3] = {0, 0, 0};
  CG_ThirdPersonCamera(0, base);
  EXPECT_NEAR(v->origin[0], -120.0f, 1e-3f) << "straight behind while not aiming";
  EXPECT_NEAR(v->origin[2], 74.0f, 1e-3f) << "14 above the eye";
  // The camera's line ahead meets the wall 10 units before the eye, 14 above it: the aim would
  // tilt by some 54 degrees.
  EXPECT_NEAR(v->aimPitch, -30.0f, 1e-3f);
  EXPECT_NEAR(v->aimYaw, 0.0f, 1e-3f);
}

// Faces 1 to 6 place the eye and the face's axis and stop; 0 is the player's own view.
TEST_F(ViewTest, ACubeMapFaceSkipsEveryOtherStep) {
  struct Case {
    int face;
    float forward[3];
  };
  const Case cases[] = {{1, {1, 0, 0}},  {2, {-1, 0, 0}}, {3, {0, 1, 0}},
                        {4, {0, -1, 0}}, {5, {0, 0, 1}},  {6, {0, 0, -1}}};
  CgPredictionState* p = CG_GetPredictionState(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    cg_->cubeFace = c.face;
    cg_->cubeFaceSize = 256;
    p->error[0] = 10.0f;
    p->errorTime = cgs_->time - 50;
    CG_ComputeView(0);
    EXPECT_FLOAT_EQ(cg_->scene.viewOrigin[0], 0.0f) << "no prediction error";
    EXPECT_FLOAT_EQ(cg_->scene.viewOrigin[2], 60.0f);
    EXPECT_EQ(cg_->scene.viewport.width, 256);
    EXPECT_FLOAT_EQ(cg_->scene.tanHalfFovY, 1.0f) << "no field-of-view step";
    for (int i = 0; i < 3; i++) EXPECT_NEAR(cg_->scene.viewAxis[0][i], c.forward[i], 1e-5f);
  }
  cg_->cubeFace = 0;
  CG_ComputeView(0);
  EXPECT_EQ(cg_->scene.viewport.width, 640);
  EXPECT_NEAR(cg_->scene.viewOrigin[0], 5.0f, 1e-4f) << "half the error, half way through its decay";
}

// The HUD pass's night-vision flag is in the next scene the view hands to the renderer, never
// in a cube-map face's.
TEST_F(ViewTest, TheNightVisionFlagReachesThePlayersSceneOnly) {
  struct Case {
    bool on;
    int face;
    uint8_t inScene;
  };
  const Case cases[] = {{true, 0, 1}, {false, 0, 0}, {true, 3, 0}, {true, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << " face " << c.face);
    cg_->cubeFace = c.face;
    cg_->cubeFaceSize = 256;
    CG_SetNightVisionFlag(0, c.on);
    CG_ComputeView(0);
    EXPECT_EQ(cg_->scene.nightVision, c.inScene);
  }
  cg_->cubeFace = 0;
  CG_SetNightVisionFlag(0, false);
}

// The scope overlay marks the frame's secondary view after the view is made: the mark lasts
// until the next view.
TEST_F(ViewTest, TheSecondaryViewByteLastsUntilTheNextView) {
  CG_SetSceneSubViewByte(0, 1);
  EXPECT_EQ(CG_GetViewState(0)->scene.secondaryViewRect, 1);
  CG_ComputeView(0);
  EXPECT_EQ(CG_GetViewState(0)->scene.secondaryViewRect, 0);
  CG_SetSceneSubViewByte(-1, 1);
  CG_SetSceneSubViewByte(CG_MAX_LOCAL_CLIENTS, 1);
}

TEST_F(ViewTest, ThePredictionErrorFadesOutOfTheViewOverItsDecayTime) {
  struct Case {
    const char* name;
    float decay;
    int32_t age;
    float added;
    bool spent;  // the error time is cleared
  };
  const Case cases[] = {
      {"fresh", 100, 0, 0, true},  // f = 1 is not below 1: spent at once
      {"a quarter through", 100, 25, 7.5f, false},
      {"past the decay", 100, 150, 0, true},
      {"no decay: never added, time kept", 0, 25, 0, false},
  };
  CgPredictionState* p = CG_GetPredictionState(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dvar_SetFloat(const_cast<Dvar*>(g_cgDvars.predictionErrorDecay), c.decay);
    p->error[0] = 10.0f;
    p->errorTime = cgs_->time - c.age;
    CG_ComputeView(0);
    EXPECT_NEAR(cg_->scene.viewOrigin[0], c.added, 1e-4f);
    EXPECT_EQ(p->errorTime, c.spent ? 0 : cgs_->time - c.age);
  }
}

TEST(LensTest, TheFNumberSmoothingStaysWithinItsRange) {
  struct Case {
    float target, current, rate;
  };
  const Case cases[] = {{0.001f, 1.0f, 1.0f}, {10000.0f, 400.0f, 1.0f}, {8.0f, 0.0f, 0.5f}, {-3.0f, 8.0f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    float n = c.current;
    for (int frame = 0; frame < 50; frame++) {
      n = Lens_SmoothReciprocal(c.target, 50.0f, c.rate * 0.001f * 20.0f, n);
      ASSERT_GE(n, 0.125f);
      ASSERT_LE(n, 512.0f);
    }
  }
}

TEST(LensTest, AFocusRangeNearerThanTheMinimumIsTreatedAsTheMinimum) {
  float focus = 0.0f, fNumber = 0.0f;
  Lens_FocusForRange(1.0f, 1.0f, 2.0f, 0.001f, 1.4f, 22.0f, 6.0f, &focus, &fNumber);
  EXPECT_FLOAT_EQ(focus, 6.0f);
  EXPECT_GE(fNumber, 1.4f);
  EXPECT_LE(fNumber, 22.0f);
  Lens_FocusForRange(1.0f, 100.0f, 300.0f, 0.001f, 1.4f, 22.0f, 6.0f, &focus, &fNumber);
  EXPECT_FLOAT_EQ(focus, 150.0f) << "the harmonic mean of the range";
}

TEST(LensTest, TheScopeFadesInOverTheLastPartOfAimingNeverLessThanOnePercent) {
  struct Case {
    float ads, blend, weight;
  };
  const Case cases[] = {{0.995f, 0.0f, 0.5f}, {0.98f, 0.0f, 0.0f}, {1.0f, -1.0f, 1.0f}, {0.75f, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ads);
    EXPECT_NEAR(CG_ScopeBlendWeight(c.ads, c.blend), c.weight, 1e-4f);
  }
}

// A scoped weapon's lens takes the depth of field over as the aim ends, from the lens it found;
// leaving the scope gives that lens back exactly, and the next scoping takes the lens anew.
TEST_F(ViewTest, TheScopesLensFadesInOverItsBlendAndLeavesTheSavedLens) {
  static WeaponDef def{};
  def.internalName = def.ammoName = def.clipName = "q_view_scope_lens";
  def.sharedAmmoCapName = def.altWeaponName = "";
  def.adsZoomValue = 10.0f;
  def.adsZoomClamp = 1;
  const float blend = 0.2f;
  memcpy(reinterpret_cast<uint8_t*>(&def) + WEAPON_KEY_SCOPE_BLEND_FRACTION, &blend, sizeof(blend));
  const uint32_t scoped = BG_SetupWeaponDef(&def, nullptr, true);
  CgViewScene& sc = CG_GetViewState(0)->scene;
  const float found[3] = {3.0f, 8.0f, 500.0f};
  memcpy(sc.scopeLens, found, sizeof(found));
  struct Case {
    const char* what;
    uint32_t weapon;
    float ads;
    bool owns;
    float lens[3];
  };
  const Case cases[] = {
      {"at the hip", scoped, 0.0f, false, {3, 8, 500}},
      {"half way through the blend", scoped, 0.9f, true, {11.5f, 4.0625f, 250}},
      {"fully aimed", scoped, 1.0f, true, {20, 0.125f, 0}},
      {"back out of the blend: the found lens", scoped, 0.7f, true, {3, 8, 500}},
      {"and then nothing more", scoped, 0.7f, false, {3, 8, 500}},
      {"a snapshot's weapon past the table", BG_GetNumWeapons(), 0.7f, false, {3, 8, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps_->weapon = c.weapon;
    ps_->adsFraction = c.ads;
    EXPECT_EQ(CG_ApplyScopeDepthOfField(0), c.owns);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(sc.scopeLens[i], c.lens[i], 1e-4f) << i;
  }
  // Another lens meanwhile (a killcam's): the next scoping starts from it.
  const float other[3] = {5.0f, 2.0f, 100.0f};
  memcpy(sc.scopeLens, other, sizeof(other));
  ps_->weapon = scoped;
  ps_->adsFraction = 0.9f;
  EXPECT_TRUE(CG_ApplyScopeDepthOfField(0));
  EXPECT_NEAR(sc.scopeLens[0], 12.5f, 1e-4f);
  EXPECT_NEAR(sc.scopeLens[2], 50.0f, 1e-4f);
  ps_->weapon = 0;
  ps_->adsFraction = 0.0f;
  BG_ClearWeaponTable();
}

TEST_F(ViewTest, TheAutomaticFarDistanceIsAtLeast8192) {
  CG_ComputeView(0);
  CgViewState* v = CG_GetViewState(0);
  float nearDist = 0, farDist = 0;
  CG_AutoFocusDistances(0, ps_, &nearDist, &farDist);
  EXPECT_FLOAT_EQ(nearDist, 8192.0f) << "nothing ahead";
  EXPECT_FLOAT_EQ(farDist, 8192.0f);
  v->axis[0][0] = -1.0f;  // looking at the wall 60 behind
  CG_AutoFocusDistances(0, ps_, &nearDist, &farDist);
  EXPECT_NEAR(nearDist, 60.0f, 0.5f);
  EXPECT_FLOAT_EQ(farDist, 8192.0f);
}

}  // namespace
