/*
 * Checks how a client scene definition becomes the values the renderer works from: pixel
 * viewports, view matrices and jitter, the LOD reference, and the per-view block of targets,
 * shadow sizes and fade constants. The entry tests build one scene in a fixture and hand it to
 * single set-up functions, while the set-up tests copy that scene into a parameter block and run
 * the whole scene set-up for view 1. Settings are found by hash and the LOD state is global, so
 * each test depends on the registrations made before it and puts back global state it would
 * otherwise leave behind. Two further tests cover culling a box against a k-DOP and swapping the
 * world's lightmap images.
 */
#include "render/frontend/r_scene.h"
#include "render/frontend/r_view_blocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <memory>

#include "bgame/bg_shared_rules.h"
#include "core/config/dvar.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_window.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_lod.h"
#include "render/resources/r_resource_dvars.h"

namespace {

// Settings are known by hash alone. Tests pass the lookup's result straight to the setters, so
// both of these must be registered before a test body runs.
constexpr uint32_t LOCK_VIEW = 0x579A1FE8;
constexpr uint32_t JITTER_OFF = 0x0221B677;

// Holds one scene that tests edit in place: an axis-aligned camera at the origin with no
// anti-aliasing mode and no near plane of its own.
class SceneEntryTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Dvar_RegisterBool(LOCK_VIEW, "", false, 4);
    Dvar_RegisterFloat(JITTER_OFF, "", 0.0f, 0.0f, 32.0f, 4);
    R_ResetSceneState();
    scene = std::make_unique<GfxSceneDef>();
    *scene = {};
    // The half-angle tangents give a 4:3 view, matching 640 x 480. The LOD tests derive their
    // expected factors from the 0.75.
    scene->tanHalfFovX = 1.0f;
    scene->tanHalfFovY = 0.75f;
    scene->viewAxis[0][0] = 1.0f;  // forward x, left y, up z
    scene->viewAxis[1][1] = 1.0f;
    scene->viewAxis[2][2] = 1.0f;
  }
  // A scene builder: the view at an origin.
  GfxSceneDef* At(float x, float y, float z) {
    // Moves the fixture's one scene rather than making a new one, so other fields changed earlier
    // in the test stay changed. The fixture keeps ownership of the returned pointer.
    scene->viewOrigin[0] = x;
    scene->viewOrigin[1] = y;
    scene->viewOrigin[2] = z;
    return scene.get();
  }

  std::unique_ptr<GfxSceneDef> scene;
};

// Covers scaling from the virtual screen to real pixels, including an empty viewport and a virtual
// width of 0, which must give an empty rectangle rather than a division by zero.
TEST_F(SceneEntryTest, ViewportsBecomeRealPixelsByTruncation) {
  struct Case {
    GfxSceneViewport in;
    int realW, realH, virtualW, virtualH;
    GfxSceneViewport out;
  };
  // The second case scales by 2 and 1.5: left 10 becomes 20 and right 110 becomes 220, so the
  // width is 200; top 15 and bottom 90 give 75. In the third, x scales by 1.5625, so the edges 1
  // and 2 land on 1.56 and 3.125, truncate to 1 and 3, and give width 2, where scaling the width
  // alone would give 1.
  const Case cases[] = {
      {{0, 0, 640, 480}, 1920, 1080, 640, 480, {0, 0, 1920, 1080}},
      {{10, 10, 100, 50}, 1280, 720, 640, 480, {20, 15, 200, 75}},
      // Each edge truncates on its own: the size is the difference of the edges.
      {{1, 1, 1, 1}, 1000, 700, 640, 480, {1, 1, 2, 1}},
      {{0, 0, 0, 0}, 1280, 720, 640, 480, {0, 0, 0, 0}},
      {{0, 0, 640, 480}, 1280, 720, 0, 480, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const GfxSceneViewport r = R_ConvertViewportToReal(c.in, c.realW, c.realH, c.virtualW, c.virtualH);
    EXPECT_EQ(r.x, c.out.x);
    EXPECT_EQ(r.y, c.out.y);
    EXPECT_EQ(r.width, c.out.width) << c.in.x << "," << c.in.width << " at " << c.realW;
    EXPECT_EQ(r.height, c.out.height);
  }
}

// The offset is half a unit over the viewport size: 0.5 / 200 = 0.0025 and 0.5 / 100 = 0.005. Clip
// space spans 2 units, so this is a quarter of a pixel on each axis. The frame number picks the
// sign, as frames 0 and 7 show.
TEST_F(SceneEntryTest, JitterOnlyForTheJitteringModes) {
  struct Case {
    uint16_t mode;
    float jitterOff;
    float setting;
    uint32_t frame;
    GfxSceneViewport vp;
    float jx, jy;
  };
  const Case cases[] = {
      {3, 0.0f, 0.0f, 0, {0, 0, 200, 100}, -0.0025f, 0.005f},
      {5, 0.0f, 0.0f, 7, {0, 0, 200, 100}, 0.0025f, -0.005f},
      {4, 0.0f, 0.0f, 0, {0, 0, 200, 100}, 0.0f, 0.0f},
      {1, 0.0f, 0.0f, 0, {0, 0, 200, 100}, 0.0f, 0.0f},
      {3, 0.5f, 0.0f, 0, {0, 0, 200, 100}, 0.0f, 0.0f},  // the scene turns it off
      {3, 0.0f, 1.0f, 0, {0, 0, 200, 100}, 0.0f, 0.0f},  // the setting turns it off
      {3, 0.0f, 0.0f, 0, {0, 0, 0, 100}, 0.0f, 0.0f},    // an empty view: no division by zero
  };
  for (const Case& c : cases) {
    // The mode and both off switches are written for every case, so a switch set by one case
    // cannot silence the jitter of the next.
    scene->antiAliasMode = c.mode;
    scene->jitterOff = c.jitterOff;
    Dvar_SetFloat(Dvar_FindByHash(JITTER_OFF), c.setting);
    GfxSceneViewParms vp;
    R_SetupViewParms(scene.get(), c.vp, c.frame, &vp);
    EXPECT_FLOAT_EQ(vp.jitter[0], c.jx) << "mode " << c.mode;
    EXPECT_FLOAT_EQ(vp.jitter[1], c.jy) << "mode " << c.mode;
    // The jitter moves clip space by that much per unit of w.
    EXPECT_FLOAT_EQ(vp.parms.projectionMatrix.m[2][0], c.jx);
    // Vectors are rows here, so row 2 multiplies the view depth. The depth is also w, and the
    // divide by w leaves the same shift at every distance.
    EXPECT_FLOAT_EQ(vp.parms.projectionMatrix.m[2][1], c.jy);
  }
}

TEST_F(SceneEntryTest, NearPlaneDepthRangesAndCarriedValues) {
  // A near plane of 0 means the scene has none of its own and the setting supplies it; the 2.0
  // further down is used as given.
  scene->zNear = 0.0f;
  scene->fovExtra[1] = 3.5f;
  scene->viewExtra = -2.0f;
  GfxSceneViewParms vp;
  R_SetupViewParms(scene.get(), {0, 0, 640, 480}, 0, &vp);
  EXPECT_EQ(vp.parms.zNear, 4.0f);  // the near-plane setting's default
  EXPECT_FLOAT_EQ(vp.zScale, 0.1f);
  EXPECT_EQ(vp.fovExtra[1], 3.5f);
  EXPECT_EQ(vp.viewExtra, -2.0f);
  EXPECT_EQ(vp.depthRangeA[0], 0.0f);
  EXPECT_EQ(vp.depthRangeA[1], 1.0f);

  scene->zNear = 2.0f;
  // The four numbers are two ranges. The first ends before it starts, so its end is raised to 0.5
  // + 0.0001 = 0.5001. The second shows that values outside 0 to 1 pass through unclamped.
  Dvar_SetFromString(Dvar_FindByHash(0xE6655726), "0.5 0.25 -1 3");
  R_SetupViewParms(scene.get(), {0, 0, 640, 480}, 0, &vp);
  EXPECT_EQ(vp.parms.zNear, 2.0f);
  EXPECT_FLOAT_EQ(vp.depthRangeA[1], 0.5001f);  // never shorter than 0.0001
  EXPECT_EQ(vp.depthRangeB[0], -1.0f);
  EXPECT_EQ(vp.depthRangeB[1], 3.0f);
}

// Projects a point and brings it back. The forward matrix expects the view origin already
// subtracted, while the inverse has it built in, so adding the origin after the way back would
// count it twice.
TEST_F(SceneEntryTest, MatricesAreCameraRelativeAndTheInverseWithOriginGivesWorldPoints) {
  GfxSceneViewParms vp;
  R_SetupViewParms(At(100, -50, 20), {0, 0, 640, 480}, 0, &vp);
  const float world[3] = {300, 10, 60};  // in front of the eye
  // The view-projection takes the position less the view origin.
  float relative[4] = {world[0] - 100, world[1] + 50, world[2] - 20, 1};
  // Both arrays are summed into, so they must start at zero.
  float clip[4] = {}, back[4] = {};
  for (int j = 0; j < 4; j++) {
    for (int i = 0; i < 4; i++) clip[j] += relative[i] * vp.parms.viewProjectionMatrix.m[i][j];
  }
  // The point less the origin is (200, 60, 40), and the camera looks along +x, which makes w 200.
  EXPECT_NEAR(clip[3], 200.0f, 1e-3f);  // w is the distance along the forward axis
  for (int j = 0; j < 4; j++) {
    for (int i = 0; i < 4; i++) back[j] += clip[i] * vp.inverseViewProjectionWithOrigin.m[i][j];
  }
  // The result is homogeneous and needs the divide by its own w. The tolerance is wider than for w
  // because the rounding of both matrices adds up.
  for (int k = 0; k < 3; k++) EXPECT_NEAR(back[k] / back[3], world[k], 0.05f) << k;
}

TEST_F(SceneEntryTest, LodReferenceFromTheSceneAndItsSettings) {
  GfxLodParms lod;
  R_SetLodParms(At(1, 2, 3), &lod, 1.0f);
  EXPECT_EQ(lod.origin[2], 3.0f);
  // 0.75 x 2.118673 is about 1.589, so the clamped factor stops at 1. With 0.25 and a scale of 0.5
  // it is about 0.265, below the limit, and the two factors agree.
  EXPECT_FLOAT_EQ(lod.fovFactor, 0.75f * 2.118673f);
  EXPECT_EQ(lod.fovFactorClamped, 1.0f);
  EXPECT_EQ(lod.lodScale, 1.0f);
  scene->tanHalfFovY = 0.25f;
  R_SetLodParms(scene.get(), &lod, 0.5f);
  EXPECT_FLOAT_EQ(lod.fovFactor, 0.25f * 2.118673f * 0.5f);
  EXPECT_FLOAT_EQ(lod.fovFactorClamped, lod.fovFactor);
  // The floor raises both factors.
  Dvar_SetFloat(Dvar_FindByHash(0x1AAC431A), 1.5f);
  // The floor of 1.5 is applied after the clamp: the clamped factor also becomes 1.5, above its
  // usual limit of 1.
  Dvar_SetInt(Dvar_FindByHash(0x09086254), 2);
  R_SetLodParms(scene.get(), &lod, 0.5f);
  EXPECT_EQ(lod.fovFactor, 1.5f);
  EXPECT_EQ(lod.fovFactorClamped, 1.5f);
  EXPECT_EQ(lod.minLod, 2);

  // The frame's call hands the client game's reference to model code.
  Dvar_SetFloat(Dvar_FindByHash(0x60D0FE59), 3.0f);
  // Publishes the reference to the global LOD settings. The scene's own factor is about 0.53 here,
  // so the 1.5 read back shows that the floor reaches model code too.
  R_SetFrameSceneParms(At(7, 8, 9), 1.0f);
  EXPECT_EQ(g_lodSettings.viewPos[0], 7.0f);
  EXPECT_EQ(g_lodSettings.lodFactors[0], 1.5f);
  EXPECT_EQ(g_lodSettings.ramps[1][0], 3.0f);
  EXPECT_EQ(g_lodSettings.ramps[0][0], 1.0f);
  EXPECT_EQ(g_lodSettings.minLod, 2);
  // These settings are global and outlive the fixture, so neutral values are put back by hand.
  g_lodSettings = {{0, 0, 0}, {1, 1}, {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, 0, 1.0f};
}

// The lock takes its reference from the first frame that sees it switched on, at x = 10, not from
// the frame before it at x = 1.
TEST_F(SceneEntryTest, LockedViewKeepsTheLodOfTheFrameItWasSwitchedOnIn) {
  Dvar* lock = Dvar_FindByHash(LOCK_VIEW);
  // With the modified flag cleared, the switch below is the only change the flag can report.
  Dvar_ClearModified(lock);
  R_SetFrameSceneParms(At(1, 0, 0), 1.0f);
  Dvar_SetBool(lock, true);
  R_SetFrameSceneParms(At(10, 0, 0), 1.0f);  // switched on here
  // Changes the field of view as well, so the check below shows that the held reference covers the
  // factor and not just the origin.
  scene->tanHalfFovY = 0.1f;
  R_SetFrameSceneParms(At(500, 0, 0), 1.0f);
  EXPECT_EQ(R_GetClientLodParms()->origin[0], 10.0f);
  EXPECT_FLOAT_EQ(R_GetClientLodParms()->fovFactor, 0.75f * 2.118673f);
  Dvar_SetBool(lock, false);
  R_SetFrameSceneParms(At(600, 0, 0), 1.0f);
  EXPECT_EQ(R_GetClientLodParms()->origin[0], 600.0f);
  g_lodSettings = {{0, 0, 0}, {1, 1}, {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, 0, 1.0f};
}

// Adds what a whole scene set-up reads: the resource and shared game settings, the published
// window sizes, and a parameter block with its view parameters.
class SceneSetupTest : public SceneEntryTest {
 protected:
  void SetUp() override {
    SceneEntryTest::SetUp();
    R_RegisterResourceDvars();
    BG_RegisterDvarBlock1(0);
    BG_RegisterDvarBlock2(0);
    BG_RegisterDvarBlock3(0);
    Dvar_RegisterInt(0x2CF72D9E, "", 1, 0, 5, 1);  // anti-aliasing
    Dvar_RegisterInt(0x7B0FAEDC, "", 0, 0, 3, 1);  // motion blur
    GfxWindowParms window = {};
    window.sunShadowSize = 2048;
    window.spotShadowSize = 1024;
    window.sceneWidth = 1280;
    window.sceneHeight = 720;
    R_PublishVidConfig(&window);
    parms = std::make_unique<GfxSceneParms>();
    *parms = {};
    // This is a copy, so later edits of the fixture's scene do not reach it. Tests change
    // parms->def instead, or rebuild viewParms from the scene.
    parms->def = *scene;
    // The scale of 0.6 and texel ratio of 0.5 differ from the settings' defaults of 1 and 0.25, so
    // a view that ignored the scene's block would show.
    parms->def.shadowSettings = {1, 4, 1, 0.6f, 2, 0.5f, 4.0f, 4.0f};
    R_SetupViewParms(&parms->def, {0, 0, 1280, 720}, 0, &viewParms);
  }
  // Uses view 1 rather than 0, so that a set-up writing to the wrong view is noticed. Changes to
  // settings or to the scene show only after another run.
  const GfxSceneView* RunSceneSetup() {
    GfxSceneViewParms last = {};
    R_SetupScene(0, 1, parms.get(), &viewParms, &viewParms, &last);
    return R_GetSceneView(1);
  }
  std::unique_ptr<GfxSceneParms> parms;
  GfxSceneViewParms viewParms;
};

// The velocity target is the third output when the anti-aliasing setting is 3 or 5, or when motion
// blur is 2. The mode comes from the setting here, whereas the jitter follows the scene's own
// antiAliasMode.
TEST_F(SceneSetupTest, ExtraOutputsFollowAntiAliasingAndMotionBlur) {
  struct Case {
    int aa, motionBlur;
    uint32_t third, fourth;
  };
  const Case cases[] = {
      {1, 0, R_RENDERTARGET_NONE, R_RENDERTARGET_NONE},
      {3, 0, R_RENDERTARGET_SCENE_VELOCITY, R_RENDERTARGET_NONE},
      {5, 0, R_RENDERTARGET_SCENE_VELOCITY, R_RENDERTARGET_NONE},
      {2, 0, R_RENDERTARGET_NONE, R_RENDERTARGET_NONE},
      {0, 2, R_RENDERTARGET_SCENE_VELOCITY, R_RENDERTARGET_NONE},
  };
  for (const Case& c : cases) {
    // Both settings are written for each case; the last one turns anti-aliasing to 0 so that
    // motion blur alone accounts for the velocity target.
    Dvar_SetInt(Dvar_FindByHash(0x2CF72D9E), c.aa);
    Dvar_SetInt(Dvar_FindByHash(0x7B0FAEDC), c.motionBlur);
    const GfxSceneView* view = RunSceneSetup();
    EXPECT_EQ(view->extraOutputs[0], uint32_t{R_RENDERTARGET_SCENE_SPECULAR});
    EXPECT_EQ(view->extraOutputs[1], uint32_t{R_RENDERTARGET_SCENE_ALBEDO});
    EXPECT_EQ(view->extraOutputs[2], c.third) << c.aa << " " << c.motionBlur;
    EXPECT_EQ(view->extraOutputs[3], c.fourth);
    EXPECT_EQ(view->drawListSortMode, 3u);
    EXPECT_EQ(view->viewIndex, 1);
  }
}

TEST_F(SceneSetupTest, DepthAndDistanceFadeConstants) {
  scene->zNear = 0.0f;
  // The near plane reaches the set-up through the view parameters, so they are rebuilt first. The
  // scene gives 0, the setting supplies 4, and the first depth constant is 4 x 0.984375 = 3.9375.
  R_SetupViewParms(scene.get(), {0, 0, 1280, 720}, 0, &viewParms);
  const GfxSceneView* view = RunSceneSetup();
  EXPECT_FLOAT_EQ(view->depthConstants[0], 4.0f * 0.984375f);
  EXPECT_EQ(view->depthConstants[1], 1.0f);
  // far 1000, near 400 by default: a ramp over 600 units.
  EXPECT_FLOAT_EQ(view->distanceFade[0][1], 1.0f / 600.0f);
  EXPECT_FLOAT_EQ(view->distanceFade[0][2], -400.0f / 600.0f);
  EXPECT_EQ(view->distanceFade[2][1], 1.0f);
  // Far not beyond near: slope 1 from -near.
  Dvar_SetFloat(Dvar_FindByHash(0xA4B2C907), 300.0f);
  // Far is now 300 and near still 400; dividing by their difference would give a negative slope,
  // hence the fixed one.
  view = RunSceneSetup();
  EXPECT_EQ(view->distanceFade[0][1], 1.0f);
  EXPECT_EQ(view->distanceFade[0][2], -400.0f);
  EXPECT_FLOAT_EQ(view->aoConstants[1], 0.225f);
  EXPECT_FLOAT_EQ(view->tintConstants[0][1], 0.8f);
  EXPECT_FLOAT_EQ(view->tintConstants[0][3], 6.5f);
}

TEST_F(SceneSetupTest, SunShadowMapSizeAndSettingsOverride) {
  const GfxSceneView* view = RunSceneSetup();
  EXPECT_EQ(view->sunShadowTarget, uint32_t{R_RENDERTARGET_SHADOWMAP_LARGE});
  EXPECT_EQ(view->sunShadowTransTarget, uint32_t{R_RENDERTARGET_TRANS_SHADOWMAP_LARGE});
  EXPECT_EQ(view->sunShadowRows, 3u);
  EXPECT_EQ(view->sunShadowResolution, 2048u);
  // ceil(2048 x 0.6 x 0.5) x 2 = 1230: an even size.
  EXPECT_EQ(view->sunShadowUsedSize, 1230u);
  EXPECT_FLOAT_EQ(view->sunShadowWorldTexelSize, 0.5f);
  EXPECT_EQ(view->shadowSettings.sunCascadeCount, 2);

  // A scale under the floor is raised to 0.25; the full-scale switch makes it 1.
  parms->def.shadowSettings.sunShadowScale = 0.1f;
  // 0.1 is raised to 0.25, and 2048 x 0.25 = 512.
  EXPECT_EQ(RunSceneSetup()->sunShadowUsedSize, 512u);
  Dvar_SetBool(Dvar_FindByHash(0xA3D8883E), true);
  EXPECT_EQ(RunSceneSetup()->sunShadowUsedSize, 2048u);
  // Switched off again so that the 2048 expected under the override comes from the setting's scale
  // of 1 and not from this switch.
  Dvar_SetBool(Dvar_FindByHash(0xA3D8883E), false);

  // Under the override the settings replace the scene's block.
  Dvar_SetBool(Dvar_FindByHash(0xAA1BCCA0), true);
  // The scene's block still asks for 2 cascades and a scale of 0.1, so 3 and 1.0 can only come
  // from the settings.
  Dvar_SetInt(Dvar_FindByHash(0xCD3D077C), 3);
  view = RunSceneSetup();
  EXPECT_EQ(view->shadowSettings.sunCascadeCount, 3);
  EXPECT_EQ(view->shadowSettings.sunShadowScale, 1.0f);
  EXPECT_EQ(view->sunShadowUsedSize, 2048u);
}

// A scene definition the client game prepares starts from the settings' defaults, whatever they
// were changed to since.
TEST_F(SceneSetupTest, SceneDefinitionDefaultsAreTheSettingsStartValues) {
  BG_RegisterDvarBlock4(0);  // tone mapping
  BG_RegisterDvarBlock5(0);
  // Moves three settings off their defaults; the checks below must still find 2 cascades, primary
  // lights on and a first haze value of 0.087.
  Dvar_SetInt(Dvar_FindByHash(0xCD3D077C), 3);         // sun cascades
  Dvar_SetBool(Dvar_FindByHash(0x27144D2B), false);    // primary lights on
  Dvar_SetFloat(Dvar_FindByHash(0x5CF42335), 4.0f);    // first haze value
  auto def = std::make_unique<GfxSceneDef>();
  // The filler makes a field that the call leaves unwritten show up as garbage instead of passing
  // for a zero.
  std::memset(def.get(), 0xCD, sizeof(GfxSceneDef));
  R_SetSceneDefDefaults(def.get());
  const GfxShadowSettings& s = def->shadowSettings;
  EXPECT_EQ(s.primaryLightsOn, 1);
  EXPECT_EQ(s.shadowWord, 4u);
  EXPECT_EQ(s.spotVolumeTest, 1);
  EXPECT_FLOAT_EQ(s.sunShadowScale, 1.0f);
  EXPECT_EQ(s.sunCascadeCount, 2);
  EXPECT_FLOAT_EQ(s.sunTexelRatio, 0.25f);
  EXPECT_FLOAT_EQ(s.sunSampleSize, 4.0f);
  EXPECT_FLOAT_EQ(s.sunSampleSize2, 4.0f);
  // The sky, tone-mapping and haze parts are copied out into typed values, which avoids reading
  // the definition's storage through a pointer of another type.
  float sky;
  std::memcpy(&sky, def->sky, sizeof(sky));
  EXPECT_FLOAT_EQ(sky, 1.0f);
  GfxToneMappingBlock tone;
  std::memcpy(&tone, def->toneMapping, sizeof(tone));
  EXPECT_EQ(tone.op, 3);  // "Linear"
  EXPECT_FLOAT_EQ(tone.white[2], 10.0f);
  EXPECT_FLOAT_EQ(tone.white[4], 0.02f);
  EXPECT_FLOAT_EQ(tone.curve[1], 512.0f);
  EXPECT_FLOAT_EQ(tone.coefficients[0], 2.84f);
  EXPECT_FLOAT_EQ(tone.coefficients[7], 2.3f);
  GfxHazeBlock haze;
  std::memcpy(&haze, def->haze, sizeof(haze));
  EXPECT_FLOAT_EQ(haze.values[0], 0.087f);
  EXPECT_FLOAT_EQ(haze.values[1], 0.913f);
}

// A box is outside once its centre is at least the slab's half-width plus the box's own reach away
// along some direction. Touching therefore counts as outside: 11 against 10 + 1.
TEST(BoxOutsideKDopTest, SlabsDiagonalsAndExtraPlanes) {
  // A chamfered cube at the origin: axis slabs +-10, diagonal slabs +-15.
  GfxKDop cube = {};
  // A full cube would reach 10 + 10 = 20 along x + y; the limit of 15 cuts its edges off. The
  // diagonals are not normalised, so a unit box reaches 2 along them: the last case has 10.5 +
  // 10.5 = 21 against 15 + 2 = 17.
  for (int d = 0; d < 9; d++) cube.halfWidths[d] = d < 3 ? 10.0f : 15.0f;
  const float unit[3] = {1, 1, 1};
  struct Case {
    const char* what;
    float centre[3];
    bool outside;
  };
  const Case cases[] = {
      {"inside", {0, 0, 0}, false},
      {"overlapping a face", {10.5f, 0, 0}, false},
      {"past a face", {11.5f, 0, 0}, true},
      {"exactly touching a face", {11, 0, 0}, true},
      // Inside every axis slab but beyond the x + y diagonal: the box corner region.
      {"beyond an edge", {10.5f, 10.5f, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(R_BoxOutsideKDop(&cube, c.centre, unit), c.outside) << c.what;

  // Both centres lie within the nine slabs, so the extra plane alone decides. It acts as a slab
  // around z = 5: the centre at z = 6 is 1 away, within the reach of 1 + 1 = 2. The k-DOP only
  // points at this array, which must outlive the calls.
  const float plane[5] = {0, 0, 1, 5, 1};  // z = 5, half-width 1
  cube.planes = plane;
  cube.planeCount = 1;
  const float near[3] = {0, 0, 6};
  const float far[3] = {0, 0, 0};
  EXPECT_FALSE(R_BoxOutsideKDop(&cube, near, unit));
  EXPECT_TRUE(R_BoxOutsideKDop(&cube, far, unit));  // 5 away, reach 2
}

// The lightmap choice: which of a lightmap's two image slots keep its own image. Without the
// device the built-in images are absent, so a replaced slot reads as no image.
TEST_F(SceneEntryTest, LightmapOverrideChoosesEachLightmapsImages) {
  // These addresses are only compared as identities and must never be dereferenced. The second
  // pair swaps them, so mixing up lightmaps or slots fails a check.
  const GfxImage* own0 = reinterpret_cast<const GfxImage*>(0x1000);
  const GfxImage* own1 = reinterpret_cast<const GfxImage*>(0x2000);
  GfxLightmapPair lightmaps[2] = {{{own0, own1}}, {{own1, own0}}};
  // The override rewrites the registered array in place, so the comparison needs a copy taken
  // beforehand.
  const GfxLightmapPair own[2] = {lightmaps[0], lightmaps[1]};
  R_SetWorldLightmaps(lightmaps, 2);
  struct Case {
    const char* name;
    int choice;
    bool ownFirst, ownSecond;
  };
  const Case cases[] = {
      {"Black", 0, false, false},   {"Unchanged", 1, true, true}, {"White", 2, false, false},
      {"Gray", 3, false, false},    {"Visibility Only", 4, true, false},
  };
  // The cases share one array and run in order: "Unchanged" follows "Black", which shows that a
  // replaced image can be brought back.
  for (const Case& c : cases) {
    Dvar_SetInt(Dvar_FindByHash(0x99BB0904), c.choice);
    R_ApplyLightmapOverride();
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(lightmaps[i].images[0] == own[i].images[0], c.ownFirst) << c.name;
      EXPECT_EQ(lightmaps[i].images[1] == own[i].images[1], c.ownSecond) << c.name;
    }
  }
  // The same choice again rewrites nothing: a slot changed since stays as it is.
  lightmaps[0].images[1] = own0;
  R_ApplyLightmapOverride();
  EXPECT_EQ(lightmaps[0].images[1], own0);
  // The registered array is local to this test, so it is withdrawn before it goes out of scope and
  // leaves a dangling pointer.
  R_SetWorldLightmaps(nullptr, 0);
}

}  // namespace
