// The frame path of the scene entities: the client game's adds, then a view's set-up, whose
// culling, "add scene ent" job and "gen drawsurfs" stages leave the view's entity surfaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bgame/bg_shared_rules.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/view/cg_view.h"
#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_window.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/r_sun_override.h"
#include "render/frontend/r_workers.h"
#include "render/frontend/scene_ent_fixture.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_resource_dvars.h"
#include "support/vid_config.h"

namespace {

class SceneFrameTest : public SceneEntTest {
 protected:
  void SetUp() override {
    SceneEntTest::SetUp();
    R_RegisterResourceDvars();
    BG_RegisterDvarBlock1(0);
    BG_RegisterDvarBlock2(0);
    BG_RegisterDvarBlock3(0);
    if (!Dvar_FindByHash(0x2CF72D9E)) Dvar_RegisterInt(0x2CF72D9E, "", 1, 0, 5, 1);
    if (!Dvar_FindByHash(0x7B0FAEDC)) Dvar_RegisterInt(0x7B0FAEDC, "", 0, 0, 3, 1);
    R_ResetSceneState();
    GfxWindowParms window = {};
    window.sunShadowSize = 2048;
    window.spotShadowSize = 1024;
    window.sceneWidth = 1280;
    window.sceneHeight = 720;
    R_PublishVidConfig(&window);
    def = std::make_unique<GfxSceneDef>();
    def->tanHalfFovX = 1.0f;
    def->tanHalfFovY = 0.75f;
    def->viewAxis[0][0] = def->viewAxis[1][1] = def->viewAxis[2][2] = 1.0f;  // looking along +x
    def->viewport = {0, 0, 640, 480};
    parms = std::make_unique<GfxSceneParms>();
  }
  // The scene of parms' definition, set up for a 1280 x 720 view that is its own last view.
  void SetUpScene() {
    GfxSceneViewParms viewParms;
    R_SetupViewParms(&parms->def, {0, 0, 1280, 720}, 0, &viewParms);
    GfxSceneViewParms last = viewParms;
    R_SetupScene(0, 0, parms.get(), &viewParms, &viewParms, &last);
  }
  int Add(float x, Material* material) {
    XModel* model = TestSceneModelOf(models, {100000.0f}, {material});
    GfxEntityPose& pose = poses.emplace_back();
    pose.origin[0] = pose.prevOrigin[0] = x;
    const int entity = static_cast<int>(poses.size());
    R_AddDObjToScene(TestSceneDObjOf(dobjs, {model}, true), &pose, entity, 0, pose.origin, 0.0f, 0);
    return entity;
  }
  std::unique_ptr<GfxSceneDef> def;
  std::unique_ptr<GfxSceneParms> parms;
  std::deque<GfxEntityPose> poses;
};

TEST_F(SceneFrameTest, AViewsSetUpLeavesTheSurfacesOfTheEntitiesItSees) {
  Material* opaque = TestSceneMaterialOf(materials, 0, false, -1, 0, 1);
  Material* trans = TestSceneMaterialOf(materials, 3, false, -1, 0, 2);
  R_ClearScene();
  R_BeginScene(0);
  Add(200.0f, opaque);   // ahead
  Add(300.0f, trans);    // ahead
  Add(-200.0f, opaque);  // behind the camera
  R_SetFrameSceneParms(def.get(), 1.0f);
  parms->def = *def;
  SetUpScene();

  const GfxSceneEntBuffers* b = R_GetSceneEntBuffers();
  ASSERT_EQ(b->count[GFX_SEB_OPAQUE1], 1);
  EXPECT_EQ(b->base[GFX_SEB_OPAQUE1][0].fields & 0xFFFFF, 1u);
  ASSERT_EQ(b->count[GFX_SEB_TRANS], 1);
  EXPECT_EQ(b->base[GFX_SEB_TRANS][0].fields & 0xFFFFF, 2u);
  EXPECT_EQ(R_SceneDObjVis(0)[0], GFX_VIS_VISIBLE);
  EXPECT_EQ(R_SceneDObjVis(0)[2], GFX_VIS_CULLED);
  // The set-up returns with every scene job done: the four stages ran (the last one's list).
  EXPECT_EQ(R_GetDrawListInfo(0, R_LIST_POST_MOTIONBLUR)->active, 1u);
  EXPECT_EQ(R_GetDrawListInfo(0, R_LIST_EMISSIVE)->view, R_GetSceneView(0));
}

// A scene with ambient shadows asks the opaque passes for the highlight direction the ambient
// shadows read (the view's flag bit 2); one without does not, nor one whose renderer left the
// ambient shadows' targets unmade (feature bit 0x10).
TEST_F(SceneFrameTest, AViewWithAmbientShadowsAsksForTheHighlightDirection) {
  struct Case {
    uint8_t level;
    uint32_t features;
    bool asks;
  } const cases[] = {{0, 0, false}, {2, 0, true}, {2, 0x10, false}};
  for (const Case& c : cases) {
    q7test::PublishSceneConfig(1280, 720, c.features);
    const uint8_t level = c.level;
    R_ClearScene();
    R_BeginScene(0);
    R_SetFrameSceneParms(def.get(), 1.0f);
    parms->def = *def;
    parms->def.ambientShadows = {level, 1000.0f, 900.0f, 1.0f, 1.0f};
    SetUpScene();
    EXPECT_EQ((R_GetSceneView(0)->sceneFlags & GFX_VIEW_MODEL_AO) != 0, c.asks) << int{level} << " " << c.features;
  }
}

// The level's screen-space occlusion darkens every view whose level gives it strength, with
// or without ambient shadows: the view gets the own high technique and starts on the pair the
// post-opaque pass flips. Ambient shadows add their level only while their targets are made.
TEST_F(SceneFrameTest, TheLevelsOcclusionAppliesWithOrWithoutAmbientShadows) {
  R_RegisterOcclusionSettings();
  struct Case {
    uint8_t level;
    float strength;
    uint32_t features;
    uint32_t technique, ambientShadows, target;
  } const cases[] = {
      {0, 3.0f, 0, R_AO_HIGH, 0, R_RENDERTARGET_SCENE_PINGPONG},
      {2, 3.0f, 0, R_AO_HIGH, 2, R_RENDERTARGET_SCENE_PINGPONG},
      {2, 3.0f, 0x10, R_AO_HIGH, 0, R_RENDERTARGET_SCENE_PINGPONG},
      {0, 0.0f, 0, R_AO_OFF, 0, R_RENDERTARGET_SCENE},
  };
  for (const Case& c : cases) {
    q7test::PublishSceneConfig(1280, 720, c.features);
    R_BeginFrontEndFrame();
    R_ClearScene();
    R_BeginScene(0);
    R_SetFrameSceneParms(def.get(), 1.0f);
    parms->def = *def;
    parms->def.ambientShadows = {c.level, 1000.0f, 900.0f, 1.0f, 1.0f};
    parms->def.occlusion.strength = c.strength;
    parms->def.occlusion.width = 36.0f / 720.0f;
    SetUpScene();
    const GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
    ASSERT_NE(frame, nullptr);
    const GfxViewInfo& view = frame->views[0];
    const std::string what = std::to_string(c.level) + " " + std::to_string(c.strength) + " " +
                             std::to_string(c.features);
    EXPECT_EQ(view.ambientOcclusion, c.technique) << what;
    EXPECT_EQ(view.post.occlusion.ambientShadows, c.ambientShadows) << what;
    EXPECT_FLOAT_EQ(view.post.occlusion.intensity, c.strength) << what;
    EXPECT_FLOAT_EQ(view.post.occlusion.radius, 36.0f) << what;
    EXPECT_EQ(view.sceneTarget, c.target) << what;
  }
  R_ClearFrontEndFrame();
}

// The client game's night-vision flag is the frame's view's, which the view's output reads to
// draw the goggles; the next scene without it clears it.
TEST_F(SceneFrameTest, TheScenesNightVisionIsTheFramesView) {
  for (uint8_t on : {1, 0, 1, 0}) {
    R_BeginFrontEndFrame();
    R_ClearScene();
    R_BeginScene(0);
    R_SetFrameSceneParms(def.get(), 1.0f);
    parms->def = *def;
    parms->def.nightVision = on;
    SetUpScene();
    const GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->views[0].nightVision, on);
  }
  R_ClearFrontEndFrame();
}

// What the jobs of a view's set-up were handed, by type.
struct SeenJobs {
  const void* pointer[WRKCMD_COUNT];
  int runs[WRKCMD_COUNT];
  GfxDynMarkVertsCmd dynMark;
};
SeenJobs s_seen;
template <int Type>
void R_SeePointerJob(const void* record) {
  std::memcpy(&s_seen.pointer[Type], record, sizeof(void*));
  s_seen.runs[Type]++;
}
void R_SeeDynMarkJob(const void* record) {
  std::memcpy(&s_seen.dynMark, record, sizeof(s_seen.dynMark));
  s_seen.runs[WRKCMD_DYN_MARK_VERTS]++;
}

TEST_F(SceneFrameTest, AViewsSetUpRunsItsWorldStaticModelAndMarkJobsWithItsRecords) {
  Material* opaque = TestSceneMaterialOf(materials, 0, false, -1, 0, 1);
  R_ClearScene();
  R_BeginScene(0);
  Add(200.0f, opaque);
  Add(300.0f, opaque);
  R_SetFrameSceneParms(def.get(), 1.0f);
  parms->def = *def;
  parms->def.activeClient = 1;
  s_seen = {};
  struct Bound {
    int type;
    GfxWorkerCmdHandler handler;
  };
  const Bound bound[] = {{WRKCMD_ADD_BSP, R_SeePointerJob<WRKCMD_ADD_BSP>},
                         {WRKCMD_ADD_STATICMODEL, R_SeePointerJob<WRKCMD_ADD_STATICMODEL>},
                         {WRKCMD_REACTIVE_MOTION, R_SeePointerJob<WRKCMD_REACTIVE_MOTION>},
                         {WRKCMD_ADD_BSP_SUN, R_SeePointerJob<WRKCMD_ADD_BSP_SUN>},
                         {WRKCMD_DYN_MARK_VERTS, R_SeeDynMarkJob}};
  GfxWorkerCmdHandler previous[5];
  for (int i = 0; i < 5; i++) previous[i] = R_SetWorkerCmdHandler(bound[i].type, bound[i].handler);
  SetUpScene();
  for (int i = 0; i < 5; i++) R_SetWorkerCmdHandler(bound[i].type, previous[i]);

  EXPECT_EQ(s_seen.runs[WRKCMD_ADD_BSP], 1);
  EXPECT_EQ(s_seen.pointer[WRKCMD_ADD_BSP], R_GetSceneBspView(0));
  EXPECT_EQ(s_seen.runs[WRKCMD_ADD_STATICMODEL], 1);
  EXPECT_EQ(s_seen.pointer[WRKCMD_ADD_STATICMODEL], R_GetSceneStaticModelView(0));
  EXPECT_EQ(s_seen.pointer[WRKCMD_REACTIVE_MOTION], R_GetSceneStaticModelView(0));
  // No sun light is marked without the world's sun shadows: no sun jobs.
  EXPECT_EQ(s_seen.runs[WRKCMD_ADD_BSP_SUN], 0);
  EXPECT_FALSE(R_GetSceneView(0)->usesSun);
  ASSERT_EQ(s_seen.runs[WRKCMD_DYN_MARK_VERTS], 1);
  EXPECT_EQ(s_seen.dynMark.localClient, 1u);
  EXPECT_EQ(s_seen.dynMark.dobjCount, 2u);
  EXPECT_EQ(s_seen.dynMark.viewModelDObj, R_GetSceneLists()->viewModelDObj);
  // The frame stays in its scene set-up until it is issued.
  EXPECT_TRUE(R_IsBuildingScene());
  R_EndSceneBuilding();
  EXPECT_FALSE(R_IsBuildingScene());
}

// The frame's spot lights without a shadow of their own become the view's primary-light slots
// after the world's lights (after light 0, "none", in a world without any), unless the frame or
// the scene has no dynamic lights.
TEST_F(SceneFrameTest, SpotLightsWithoutAShadowTakePrimaryLightSlotsAfterTheWorlds) {
  struct Case {
    const char* what;
    uint32_t primaries;
    int budget;
    uint8_t noDynamicLights;
    uint32_t slots;
  };
  const Case cases[] = {{"lights on", 5, 4, 0, 1},
                        {"no budget", 5, 0, 0, 0},
                        {"scene without", 5, 4, 1, 0},
                        {"a world without primary lights", 0, 4, 0, 1}};
  for (const Case& c : cases) {
    R_GetSceneWorld()->primaryLightCount = c.primaries;
    GfxAddedLights* added = R_GetAddedLights();
    added->spotCount = 2;
    added->spots[0] = {};
    added->spots[0].spotShadowIndex = 0;  // has its shadow
    added->spots[1] = {};
    added->spots[1].spotShadowIndex = -1;
    added->spots[1].radius = 10.0f;
    added->budget = c.budget;
    R_ClearPrimaryLightSources();
    uint32_t* visible = R_GetVisibleLightBits(0);
    std::memset(visible, 0, GFX_PRIMARY_LIGHT_WORDS * sizeof(uint32_t));
    GfxSceneView view = {};
    view.noDynamicLights = c.noDynamicLights;
    R_MarkSpotShadowLights(&view);
    EXPECT_EQ(view.spotShadowSlotCount, c.slots) << c.what;
    const uint32_t bit = 1u << std::max(c.primaries, 1u);
    EXPECT_EQ((visible[0] & bit) != 0, c.slots == 1) << c.what;
    EXPECT_EQ((R_GetPrimaryLightSource(GFX_PLS_SPOT)[0] & bit) != 0, c.slots == 1) << c.what;
    EXPECT_EQ(visible[0] & ~bit, 0u) << c.what;
  }
}

// With the view's primary lights off the world's sun lights leave its visible set; the others stay.
TEST_F(SceneFrameTest, PrimaryLightsOffClearsOnlyTheSunLightsOfTheVisibleSet) {
  R_GetSceneWorld()->sunLightCount = 2;
  for (const uint8_t on : {uint8_t{1}, uint8_t{0}}) {
    uint32_t* visible = R_GetVisibleLightBits(0);
    visible[0] = 0xF;  // lights 0 to 3
    GfxSceneView view = {};
    view.shadowSettings.primaryLightsOn = on;
    parms->def = *def;
    GfxSceneViewParms viewParms;
    R_SetupViewParms(&parms->def, {0, 0, 1280, 720}, 0, &viewParms);
    R_StartSunJobs(&view, parms.get(), &viewParms, false);
    EXPECT_EQ(visible[0], on ? 0xFu : 0x9u);
    EXPECT_FALSE(view.usesSun);
  }
}

// The camera passes of the world and the static models split what the view sees by the sun
// partitions, which the sun jobs set: neither is given to the workers before them, whether the
// merge of the light bits runs them inside the sun jobs or the sun jobs queue them last.
int s_cameraPassRuns[2];
void CountBspCameraPass(const void*) { s_cameraPassRuns[0]++; }
void CountStaticModelCameraPass(const void*) { s_cameraPassRuns[1]++; }

TEST_F(SceneFrameTest, TheCameraPassesStartOnlyOnceTheSunJobsSetThePartitions) {
  const GfxWorkerCmdHandler bsp = R_SetWorkerCmdHandler(WRKCMD_ADD_BSP, CountBspCameraPass);
  const GfxWorkerCmdHandler smodel = R_SetWorkerCmdHandler(WRKCMD_ADD_STATICMODEL, CountStaticModelCameraPass);
  for (const uint8_t merge : {uint8_t{0}, uint8_t{1}}) {
    s_cameraPassRuns[0] = s_cameraPassRuns[1] = 0;
    parms->def = *def;
    parms->def.mergeLightBits = merge;
    GfxSceneViewParms viewParms;
    R_SetupViewParms(&parms->def, {0, 0, 1280, 720}, 0, &viewParms);
    GfxSceneView view = {};
    R_StartBspJobs(&view);
    R_StartStaticModelJobs(&view);
    R_FinishAllWorkerCmds();
    EXPECT_EQ(s_cameraPassRuns[0] + s_cameraPassRuns[1], 0) << "merge " << int{merge};
    R_StartSunJobs(&view, parms.get(), &viewParms, false);
    R_FinishAllWorkerCmds();
    EXPECT_EQ(s_cameraPassRuns[0], 1) << "merge " << int{merge};
    EXPECT_EQ(s_cameraPassRuns[1], 1) << "merge " << int{merge};
  }
  R_SetWorkerCmdHandler(WRKCMD_ADD_BSP, bsp);
  R_SetWorkerCmdHandler(WRKCMD_ADD_STATICMODEL, smodel);
}

}  // namespace

// The view's shadowed-light choice marks in the frame's light mask the world's sun lights that
// point along the sun; the first marked one is the sun the view's shadow follows.
class SceneSunTest : public SceneFrameTest {
 protected:
  void SetUp() override {
    SceneFrameTest::SetUp();
    R_RegisterShadowSelectionDvars();
    frame = std::make_unique<GfxBackEndData>();
    GfxSceneWorld* world = R_GetSceneWorld();
    world->primaryLightCount = 4;
    world->sunLightCount = 2;
    // Lights 1 and 2 are the world's suns, 3 an omni light.
    const float dirs[4][3] = {{0, 0, 0}, {0, 0, 1}, {0.6f, 0, 0.8f}, {0, 0, 1}};
    for (uint32_t i = 0; i < 4; i++) {
      GfxLight& l = parms->def.primaryLights[i];
      l = {};
      l.type = i == 3 ? GFX_LIGHT_OMNI : 1;
      std::memcpy(l.dir, dirs[i], sizeof(l.dir));
      l.radius = 100.0f;
    }
    parms->primaryLightCount = 4;
  }
  // The copy the scene set-up makes, the view's sun from world volume 0's sun, then the marks.
  const GfxSceneView* Mark(uint8_t sunMode, uint32_t sun, bool mapHasSunShadows) {
    R_GetSceneWorld()->sunShadowsAvailable = mapHasSunShadows ? 1 : 0;
    const bool sunShadows = R_TakeSunShadowsLatch(0);
    frame->primaryLightCount = parms->primaryLightCount;
    std::memcpy(frame->primaryLights, parms->def.primaryLights, sizeof(GfxLight) * parms->primaryLightCount);
    R_SetupSunLight(frame->primaryLights, frame->primaryLightCount, sun, mapHasSunShadows, 0);
    std::memset(R_GetVisibleLightBits(0), 0, GFX_PRIMARY_LIGHT_WORDS * sizeof(uint32_t));
    view = {};
    view.prepared = 1;
    view.sunShadowMode = sunMode;
    view.sunLightIndex = static_cast<uint8_t>(sun);  // the scene's sun record, as the scene set-up gives it
    parms->def.time = ++time;
    R_MarkViewLights(&view, parms.get(), frame.get(), sunShadows);
    return &view;
  }
  std::unique_ptr<GfxBackEndData> frame;
  GfxSceneView view = {};
  uint32_t time = 0;
};

TEST_F(SceneSunTest, TheSunLightAlongTheSunDirectionBecomesTheViewsSun) {
  struct Case {
    const char* what;
    uint8_t sunMode;
    uint32_t sun;  // the volume's sun: its direction is the frame's
    bool mapHasSunShadows;
    uint32_t marked;  // light-mask bits 1..3
    uint8_t sunLight;
  };
  const Case cases[] = {
      {"always, second sun", 1, 2, true, 1u << 2, 2},
      {"always, first sun", 1, 1, true, 1u << 1, 1},
      {"never", 2, 2, true, 0, 0},
      {"no sun shadows on the map", 1, 2, false, 0, 0},
      {"by cells, no sun visible yet", 0, 2, true, 0, 0},
  };
  for (const Case& c : cases) {
    const GfxSceneView* v = Mark(c.sunMode, c.sun, c.mapHasSunShadows);
    EXPECT_EQ(frame->lightMask[0] & 0xEu, c.marked) << c.what;
    EXPECT_EQ(v->usesSun, c.sunLight ? 1 : 0) << c.what;
    EXPECT_EQ(v->sunLightIndex, c.sun) << c.what << ": marking leaves the scene's sun record";
    EXPECT_EQ(R_GetSunShadowsAvailable(frame.get()), c.sunLight != 0) << c.what;
  }
}

// A visible sun light of a view that follows its cells is marked too; one the view cannot see
// is not.
TEST_F(SceneSunTest, AViewByItsCellsMarksOnlyTheSunItSees) {
  Mark(0, 2, true);
  R_GetVisibleLightBits(0)[0] = 1u << 2;
  parms->def.time = ++time;
  R_MarkViewLights(&view, parms.get(), frame.get(), true);
  EXPECT_EQ(frame->lightMask[0] & 0xEu, 1u << 2);
  EXPECT_TRUE(view.usesSun);
  R_GetVisibleLightBits(0)[0] = 1u << 1;  // the other sun: it points elsewhere
  parms->def.time = ++time;
  R_MarkViewLights(&view, parms.get(), frame.get(), true);
  EXPECT_EQ(frame->lightMask[0] & 0xEu, 0u);
  EXPECT_FALSE(view.usesSun);
}

namespace {

// The light set's colour scales, which the client game hands on in the scene, are the frame's
// diffuse and specular light scales and the view's lighting scales every light by them; under
// the override the two settings stand instead. A scene from the defaults scales by 1.
TEST_F(SceneSunTest, TheLightSetsColourScalesAreTheFramesLightScales) {
  CgSceneLightSet ls = {};
  ls.diffuseColorScale = 2.5f;
  ls.specularColorScale = 4.0f;
  CG_HandLightSetToScene(&ls, &parms->def);
  Mark(2, 0, false);
  EXPECT_EQ(frame->lightScales[0], 2.5f);
  EXPECT_EQ(frame->lightScales[1], 4.0f);
  const GfxLitView* lit = R_GetSceneLitView(0);
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->lightScales[0], 2.5f);
  EXPECT_EQ(lit->lightScales[1], 4.0f);
  for (const auto& pair : lit->scaleFactors) EXPECT_TRUE(pair[0] == 1.0f && pair[1] == 1.0f);

  Dvar_SetBoolByHash(0xAEAAED1F, "", true);
  Dvar_SetFloat(Dvar_FindByHash(0x285B76ED), 3.0f);
  Dvar_SetFloat(Dvar_FindByHash(0xF00EBF7C), 7.0f);
  Mark(2, 0, false);
  EXPECT_EQ(frame->lightScales[0], 3.0f);
  EXPECT_EQ(frame->lightScales[1], 7.0f);
  Dvar_SetBoolByHash(0xAEAAED1F, "", false);
  Dvar_SetFloat(Dvar_FindByHash(0x285B76ED), 1.0f);
  Dvar_SetFloat(Dvar_FindByHash(0xF00EBF7C), 1.0f);

  R_SetSceneDefDefaults(&parms->def);
  Mark(2, 0, false);
  EXPECT_EQ(frame->lightScales[0], 1.0f);
  EXPECT_EQ(R_GetSceneLitView(0)->lightScales[1], 1.0f);
}

}  // namespace
