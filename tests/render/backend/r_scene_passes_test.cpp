#include "render/backend/r_scene_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_frame_helpers.h"
#include "render/backend/r_mesh_buffer.h"
#include "render/backend/r_sun_passes.h"
#include "render/backend/r_velocity.h"
#include "render/backend/r_view_output.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_draw_lists.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_device_lock.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_post_passes.h"
#include "render/resources/r_tess.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_veil.h"
#include "support/material_args.h"

namespace {

using ListDraw = std::pair<uint32_t, GfxListDrawer>;

// A frame whose stages are all done, with one 1280 x 720 view on the HDR scene.
class ScenePassTest : public BackEndPassTest {
 protected:
  void SetUp() override {
    BackEndPassTest::SetUp();
    frame_ = std::make_unique<GfxBackEndData>();
    frame_->stage1Ready = frame_->stage2Ready = frame_->stage3Ready = 1;
    frame_->issued = 1;
    frame_->viewCount = 1;
    GfxViewInfo& v = frame_->views[0];
    v.sceneTarget = R_RENDERTARGET_SCENE;
    v.sceneViewport = v.outputViewport = {0, 0, 1280, 720};
    R_GetBackEndState()->frame = frame_.get();
    // The blur settings the game's settings blocks register.
    static const char* const kBlurModes[] = {"Fast", "PostSun", "PostSun HQ", "Scene HQ", nullptr};
    Dvar_RegisterEnum(0x3DD16BAB, "", kBlurModes, 0, 0);
    Dvar_RegisterInt(0xD34BFB26, "", 0, 0, 5, 0);
    Dvar_RegisterFloat(0x0006D120, "", 1.0f, 0.0f, 8.0f, 0);
    R_ClearListDrawLog();
    R_ClearSurfListLog();
    R_ClearPostPassLog();
  }
  void TearDown() override {
    R_GetBackEndState()->frame = nullptr;
    BackEndPassTest::TearDown();
  }
  GfxViewInfo& View() { return frame_->views[0]; }
  static std::vector<ListDraw> ListDraws() {
    const GfxListDrawRecord* r;
    int n = R_GetListDrawLog(&r);
    std::vector<ListDraw> out;
    for (int i = 0; i < n; i++) out.push_back({r[i].list, r[i].drawer});
    return out;
  }
  static bool Drew(uint32_t list, GfxListDrawer drawer) {
    auto all = ListDraws();
    return std::find(all.begin(), all.end(), ListDraw{list, drawer}) != all.end();
  }
  // A view list drawn by its caller on the immediate context.
  bool DrewByCaller(uint32_t list) {
    const GfxSurfListRecord* r;
    const int n = R_GetSurfListLog(&r);
    for (int i = 0; i < n; i++) {
      if (r[i].record == &View().drawLists[list] && !r[i].context) return true;
    }
    return false;
  }
  static int CountDrawer(GfxListDrawer drawer) {
    auto all = ListDraws();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const ListDraw& d) { return d.second == drawer; }));
  }
  std::unique_ptr<GfxBackEndData> frame_;
};

TEST_F(ScenePassTest, AFrameWithoutViewsRunsNoScenePass) {
  frame_->viewCount = 0;
  R_DrawBackEndScene();
  EXPECT_TRUE(ListDraws().empty());
  EXPECT_EQ(Gpu_CountRecords("ClearRenderTargetView"), 0);
  Dvar_SetBoolByHash(0x8917FB0D, "", true);  // linked GPUs: the targets are still cleared
  R_DrawBackEndScene();
  EXPECT_GT(Gpu_CountRecords("ClearRenderTargetView"), 0);
  EXPECT_TRUE(ListDraws().empty());
}

// Flag 0x20 leaves out every subsurface-scattering list (14, 19 and the prepass list 80), also
// a recorded one; with flag 0x10 clear only the first lightmap prepass list is drawn.
TEST_F(ScenePassTest, ViewFlagsChooseTheListsDrawn) {
  struct Case {
    uint8_t flags;
    bool sss;
    int lightmapPrepasses;
  } cases[] = {{0, true, 1}, {GFX_VIEW_NO_SSS, false, 1}, {GFX_VIEW_ALL_LIGHTMAP_PREPASS, true, 12}};
  GpuCommandBuffer* worker = Gpu_CreateCommandBuffer();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    R_ClearListDrawLog();
    R_ClearSurfListLog();
    View().flags = c.flags;
    frame_->recordedLists[R_LIST_SSS_PREPASS] = {1, worker, 0, 0};
    Gpu_ClearRecords();
    R_DrawViewPasses(&View());
    EXPECT_EQ(DrewByCaller(R_LIST_SSS), c.sss);
    EXPECT_EQ(DrewByCaller(R_LIST_DEPTH_HACK_SSS), c.sss);
    EXPECT_FALSE(Drew(R_LIST_SSS, R_DRAWER_PREPASS)) << "list 80 was recorded: executed, not drawn";
    EXPECT_EQ(frame_->recordedLists[R_LIST_SSS_PREPASS].recorded, c.sss ? 0u : 1u);
    EXPECT_EQ(Gpu_CountRecords("ExecuteCommandList"), c.sss ? 1 : 0);
    int lightmapPrepasses = 0;
    for (const ListDraw& d : ListDraws()) {
      if (d.second == R_DRAWER_PREPASS && d.first >= R_LIST_LIGHTMAP_FIRST && d.first < R_LIST_LIGHTMAP_FIRST + 12)
        lightmapPrepasses++;
    }
    EXPECT_EQ(lightmapPrepasses, c.lightmapPrepasses);
    EXPECT_TRUE(DrewByCaller(R_LIST_OPAQUE));
    EXPECT_TRUE(DrewByCaller(R_LIST_TRANS));
  }
  Gpu_ReleaseCommandBuffer(worker);
}

// A recorded list is executed once where it would have been drawn, and released then.
TEST_F(ScenePassTest, ARecordedListIsExecutedOnceThenReleased) {
  GpuCommandBuffer* worker = Gpu_CreateCommandBuffer();
  frame_->recordedLists[R_LIST_OPAQUE] = {1, worker, 0, 0};
  R_DrawViewPasses(&View());
  EXPECT_EQ(Gpu_CountRecords("ExecuteCommandList"), 1);
  EXPECT_FALSE(DrewByCaller(R_LIST_OPAQUE));
  EXPECT_EQ(frame_->recordedLists[R_LIST_OPAQUE].recorded, 0u);
  EXPECT_EQ(frame_->recordedLists[R_LIST_OPAQUE].commands, nullptr);
  Gpu_ClearRecords();
  R_ClearSurfListLog();
  R_DrawViewPasses(&View());
  EXPECT_EQ(Gpu_CountRecords("ExecuteCommandList"), 0);
  EXPECT_TRUE(DrewByCaller(R_LIST_OPAQUE));
  Gpu_ReleaseCommandBuffer(worker);
}

// After the sequence the view's final target is the current one, and a view that is not on the
// HDR scene gets no second ping-pong target.
TEST_F(ScenePassTest, TheSequenceEndsWithTheFinalTargetAndItsPair) {
  R_DrawViewPasses(&View());
  // The tonemap pass read the scene and wrote its pair.
  EXPECT_EQ(View().pingPong.finalTarget, static_cast<uint32_t>(R_RENDERTARGET_SCENE_PINGPONG));
  EXPECT_EQ(View().pingPong.target[1], static_cast<uint32_t>(R_RENDERTARGET_SCENE));
  EXPECT_EQ(View().pingPong.index, 0u);

  View() = {};
  View().sceneTarget = R_RENDERTARGET_LDR_SCENE_PINGPONG_0;
  View().pingPong.target[1] = R_RENDERTARGET_NONE;
  View().sceneViewport = View().outputViewport = {0, 0, 1280, 720};
  R_DrawViewPasses(&View());
  EXPECT_EQ(View().pingPong.target[1], static_cast<uint32_t>(R_RENDERTARGET_NONE));
}

// The post passes the sequence asked for, in order.
std::vector<GfxPostPass> PostPasses() {
  const GfxPostPass* p;
  const int n = R_GetPostPassLog(&p);
  return std::vector<GfxPostPass>(p, p + n);
}

int IndexOf(const std::vector<GfxPostPass>& passes, GfxPostPass pass) {
  auto at = std::find(passes.begin(), passes.end(), pass);
  return at == passes.end() ? -1 : static_cast<int>(at - passes.begin());
}

// A view without both scene targets skips the post-opaque occlusion and fog, whatever its
// occlusion technique asks for.
TEST_F(ScenePassTest, PostOpaqueEffectsNeedBothSceneTargets) {
  struct Case {
    const char* name;
    uint32_t sceneTarget;
    uint32_t technique;
    bool runs;
  };
  const Case cases[] = {
      {"the HDR scene and its pair", R_RENDERTARGET_SCENE, 2, true},
      {"occlusion off", R_RENDERTARGET_SCENE, 0, false},
      {"no scene targets", R_RENDERTARGET_NONE, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ClearPostPassLog();
    View().sceneTarget = c.sceneTarget;
    View().pingPong.target[1] = R_RENDERTARGET_NONE;
    View().ambientOcclusion = c.technique;
    R_DrawViewPasses(&View());
    EXPECT_EQ(IndexOf(PostPasses(), R_POST_AO) >= 0, c.runs);
  }
}

// The scene's depth is resolved into the float depth once a frame, by the view's projection,
// whatever code state the pass before left.
TEST_F(ScenePassTest, TheSceneDepthIsResolvedOnceByTheViewsProjection) {
  View().viewParms.projectionMatrix.m[2][2] = 0.25f;
  View().viewParms.projectionMatrix.m[3][2] = 7.0f;
  R_SetCodeConstant(State(), CONST_SRC_CODE_DEPTH_FROM_CLIP, 9.0f, 9.0f, 0.0f, 1.0f);
  R_ResetTess2D();
  R_DrawViewPasses(&View());
  const std::vector<std::string> drawn = DrawnMaterials();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "$floatz_resolve"), 1);
  const float* fromClip = R_GetCodeConstant(State(), CONST_SRC_CODE_DEPTH_FROM_CLIP);
  EXPECT_EQ(fromClip[0], 0.25f);
  EXPECT_EQ(fromClip[1], 7.0f);
}

// HUD effects are drawn once: before depth of field when the view asks for it (a physical
// camera's depth of field with the depth-hack byte), else after motion blur; the scene flips
// once for depth of field, once for motion blur and once for the tonemap draw, and every
// bracket gives the device back.
TEST_F(ScenePassTest, HudEffectsAreDrawnOnceAndTheTonemapFlipsTheScene) {
  struct Case {
    const char* name;
    bool dof;
    uint32_t depthHack;
    uint8_t motionBlur;
    bool beforeDof;
    uint32_t finalTarget;
  };
  const Case cases[] = {
      {"depth of field asking for them first", true, 1, 0, true, R_RENDERTARGET_SCENE},
      {"depth of field without the byte", true, 0, 1, false, R_RENDERTARGET_SCENE_PINGPONG},
      {"no depth of field", false, 1, 1, false, R_RENDERTARGET_SCENE},
      {"nothing", false, 0, 0, false, R_RENDERTARGET_SCENE_PINGPONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ClearPostPassLog();
    R_ClearTess2DDrawLog();
    GfxViewInfo& v = View();
    v.pingPong = {};
    v.dof = {};
    if (c.dof) {
      v.dof.physicalCamera = 0x3;
      v.dof.physicalBlurAmount = 1.0f;
    }
    v.depthHackDof = c.depthHack;
    v.motionBlur = c.motionBlur;
    R_DrawViewPasses(&v);
    const std::vector<GfxPostPass> passes = PostPasses();
    EXPECT_EQ(std::count(passes.begin(), passes.end(), R_POST_HUD_EFFECTS), 1);
    const int hud = IndexOf(passes, R_POST_HUD_EFFECTS);
    if (c.beforeDof) {
      EXPECT_LT(hud, IndexOf(passes, R_POST_DOF_TILES));
    } else {
      EXPECT_GT(hud, IndexOf(passes, R_POST_MOTION_BLUR));
    }
    EXPECT_EQ(IndexOf(passes, R_POST_MOTION_BLUR) >= 0, c.motionBlur != 0);
    // An unfilled settings block is drawn once with the linear operator, and nothing reads the
    // veil's chain then.
    const std::vector<std::string> drawn = DrawnMaterials();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "tonemap_linear"), 1);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "veil_downsample_linear"), 0);
    EXPECT_EQ(v.pingPong.finalTarget, c.finalTarget);
    EXPECT_EQ(R_GetDeviceLockCount(), 0u);
  }
}

// The view's passes reach what the queries and the HUD effects hold: the recording device has no
// query objects, so the view's slot is traced (nothing in an empty world hides it), another
// client's slot is left; a flash of the view's client is drawn once.
TEST_F(ScenePassTest, TheViewsQueriesAreMeasuredAndItsFlashIsDrawn) {
  R_InitOcclusionQueries();
  GfxViewInfo& v = View();
  v.viewParms.viewProjectionMatrix.m[1][0] = v.viewParms.viewProjectionMatrix.m[2][1] = 1;
  v.viewParms.viewProjectionMatrix.m[0][3] = 1;
  const float ahead[3] = {1, 0, 0};
  const uint16_t mine = R_AllocOcclusionQuery(0, ahead, 0, 0, 0);
  const uint16_t theirs = R_AllocOcclusionQuery(1, ahead, 0, 0, 0);
  const float red[3] = {1, 0, 0};
  v.hudFx.effectsOn = 1;
  R_AddHudFlash(&v.hudFx, red, -1.0f, 0);
  R_ClearTess2DDrawLog();
  R_DrawViewPasses(&v);
  EXPECT_FLOAT_EQ(R_GetOcclusionQueryVisibility(mine), 1.0f);
  EXPECT_EQ(R_GetOcclusionQueryVisibility(theirs), 0.0f);
  const std::vector<std::string> drawn = DrawnMaterials();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "radar_highlight_hss"), 1);
  R_FreeOcclusionQuery(mine);
  R_FreeOcclusionQuery(theirs);
  R_GetBackEndState()->codeState.viewParmsSource = nullptr;
}

// The tonemapping block of a 1280 x 720 view (eight scene mips, measured at level 3): MIP1 and
// MIP2, then six levels down and, with the veil byte, six back up, each blurred (B) or not (-)
// as the placement says; the tonemap draw comes last, with the veil when the view asks for it.
// A metered view without the veil builds only the chain down.
TEST_F(ScenePassTest, TheVeilChainsBlurWhereThePlacementSays) {
  struct Case {
    const char* name;
    uint8_t veil;
    uint8_t placement;
    const char* down;  // levels 0 .. 5
    const char* up;
    const char* tonemap;
  };
  const Case cases[] = {
      {"upscale", 1, R_VEIL_BLUR_UPSCALE, "------", "BBBBBB", "tonemap_veil_linear"},
      {"downscale", 1, R_VEIL_BLUR_DOWNSCALE, "BBBBBB", "------", "tonemap_veil_linear"},
      {"hybrid fast", 1, R_VEIL_BLUR_HYBRID_FAST, "B-B-B-", "B-B-BB", "tonemap_veil_linear"},
      {"no veil, metered", 0, R_VEIL_BLUR_DOWNSCALE, "BBBBBB", "", "tonemap_reinhard"},
  };
  R_UpdateTonemapMeasureLevel();
  ASSERT_EQ(R_GetSceneMipCount(), 8u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ClearTess2DDrawLog();
    GfxViewInfo& v = View();
    v.pingPong = {};
    v.veil = {};
    v.veil.veil = c.veil;
    v.veil.placement = c.placement;
    // The veil alone reads the chain; without it the metering does.
    v.tonemap = {};
    if (!c.veil) {
      v.tonemap.op = R_TONEMAP_REINHARD;
      v.tonemap.whiteScale = 1.0f;
    }
    v.veil.radius = 8.0f;
    for (float& w : v.veil.weights) w = 1.0f;
    for (float& r : v.veil.radiusScales) r = 1.0f;
    R_DrawViewPasses(&v);
    std::vector<std::string> expected = {"veil_downsample_linear", "veil_downsample_linear"};
    for (const char* d = c.down; *d; d++) {
      if (*d == 'B') {
        expected.insert(expected.end(), {"veil_gaussian_low", "veil_gaussian_low"});
      } else {
        expected.push_back("veil_downsample_linear");
      }
    }
    for (const char* u = c.up; *u; u++) {
      const bool last = u[1] == '\0';
      if (*u == 'B') {
        expected.insert(expected.end(), {"veil_gaussian_low", last ? "veil_gaussian_low" : "veil_gaussian_add_low"});
      } else {
        expected.push_back(last ? "veil_bilinear" : "veil_bilinear_add");
      }
    }
    expected.push_back(c.tonemap);
    std::vector<std::string> drawn;
    for (const std::string& m : DrawnMaterials()) {
      if (m.rfind("veil_", 0) == 0 || m.rfind("tonemap_", 0) == 0) drawn.push_back(m);
    }
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(ScenePassTest, TheTonemapBracketKeepsTheMeasurementLevelInItsSlot) {
  R_UpdateTonemapMeasureLevel();  // the 1280 x 720 resolved scene: level 3
  const uint32_t other = R_GetTonemapSlotMeasureLevel(1);
  View().tonemap.slot = 2;
  R_DrawViewPasses(&View());
  EXPECT_EQ(R_GetTonemapSlotMeasureLevel(2), 3u);
  EXPECT_EQ(R_GetTonemapSlotMeasureLevel(1), other) << "another slot's level stays";
  // An end without its begin gives nothing back.
  R_EndPostPass();
  EXPECT_EQ(R_GetDeviceLockCount(), 0u);
}

// After a device reset the immediate context's viewport is the display's, sent even when the
// cache held that rectangle already, and "$white" stands in the first 16 image slots.
TEST_F(ScenePassTest, AResetLeavesTheDisplayViewportAndWhiteImages) {
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  cache->viewport = {0, 0, 1280, 720};
  Gpu_ClearRecords();
  R_ResetViewportCache();
  EXPECT_EQ(Gpu_CountRecords("RSSetViewports"), 1);
  EXPECT_EQ(cache->viewport.width, 1280);
  EXPECT_EQ(cache->viewport.height, 720);
  R_InitBuiltinImages();
  R_ResetTextureSlots();
  const GfxImageResource* white = R_GetImageResourceOfImage(R_GetBuiltinImages()->white);
  for (int slot = 0; slot < 16; slot++) {
    EXPECT_EQ(cache->pixelImages[slot], white) << slot;
    EXPECT_EQ(cache->vertexImages[slot], white) << slot;
  }
  EXPECT_NE(cache->pixelImages[16], white);
  R_ShutdownBuiltinImages();
}

TEST_F(ScenePassTest, SunShadowsDrawCachedPartitionsOnlyForACachedSun) {
  frame_->sunCascadeCount = 2;
  frame_->sunShadow.partitionCount = 2;
  frame_->sunCascades[0].partitionCount = 3;
  frame_->sunCascades[0].partitions[1].redraw = 1;
  frame_->sunCascades[1].partitionCount = 2;
  frame_->sunCascades[1].partitions[0].redrawMask = 4;
  for (uint32_t cachedSun : {0u, 1u}) {
    SCOPED_TRACE(cachedSun);
    R_ClearListDrawLog();
    View().cachedSun = cachedSun;
    R_DrawSunShadowPasses(frame_.get(), &View());
    std::vector<ListDraw> expected;
    // A rebuilt cell draws its world part into both images and the rest into the full one; a
    // dirty count without its rectangles has nothing to patch.
    for (int k = 0; cachedSun && k < 3; k++) expected.push_back({R_LIST_SUN_CACHED_FIRST + 1, R_DRAWER_SUN_CACHED_PARTITION});
    expected.push_back({R_LIST_SHADOW_MAP_FIRST, R_DRAWER_SUN_CASCADE});
    expected.push_back({R_LIST_SHADOW_MAP_FIRST + 1, R_DRAWER_SUN_CASCADE});
    expected.push_back({R_LIST_TRANS_SHADOW_MAP_FIRST, R_DRAWER_SUN_TRANSPARENCY});
    expected.push_back({R_LIST_TRANS_SHADOW_MAP_FIRST + 1, R_DRAWER_SUN_TRANSPARENCY});
    EXPECT_EQ(ListDraws(), expected);
  }
}

// Small-atlas spots draw first; a spot without cached maps has its region cleared with
// "shadowclear", one with them gets its cached depth written back.
TEST_F(ScenePassTest, SpotShadowsClearTheirRegionsAndDrawTheSmallAtlasFirst) {
  frame_->spotShadowCount = 3;
  GfxSpotShadow* spots = frame_->spotShadows;
  spots[0].atlas = R_RENDERTARGET_SHADOWMAP_LARGE;
  spots[1].atlas = R_RENDERTARGET_SHADOWMAP_SMALL;
  spots[2].atlas = R_RENDERTARGET_SHADOWMAP_LARGE;
  spots[2].hasCache = 1;
  for (GfxSpotShadow& s : frame_->spotShadows) s.rect = {0, 0, 8, 8};
  View().spotShadowMode = 1;
  R_DrawSpotShadowPasses(frame_.get(), &View());
  std::vector<uint32_t> order;
  for (const ListDraw& d : ListDraws()) {
    if (d.second == R_DRAWER_SPOT_SHADOW) order.push_back(d.first);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{R_LIST_SPOT_SHADOW_FIRST + 1, R_LIST_SPOT_SHADOW_FIRST,
                                          R_LIST_SPOT_SHADOW_FIRST + 2}));
  EXPECT_EQ(DrawnMaterials(),
            (std::vector<std::string>{"shadowclear", "shadowclear", "$floatz_writedepth_stenciled"}));
}

// A spot whose cached maps are rebuilt draws the world into the world-only map, then world and
// static models into the full one, before its dynamic surfaces; once its cached pass is
// complete it draws no dynamic surfaces there.
TEST_F(ScenePassTest, CachedSpotMapsAreRebuiltBeforeTheDynamicSurfaces) {
  frame_->spotShadowCount = 1;
  GfxSpotShadow& spot = frame_->spotShadows[0];
  spot.atlas = R_RENDERTARGET_SHADOWMAP_LARGE;
  spot.rect = {0, 0, 8, 8};
  spot.hasCache = 1;
  spot.rebuildAll = 1;
  spot.cacheSlot = 2;
  View().spotShadowMode = 1;
  struct Case {
    uint32_t cachedComplete;
    std::vector<std::pair<GfxListDrawer, uint32_t>> draws;  // drawer, bound target
  } cases[] = {
      {0,
       {{R_DRAWER_SPOT_WORLD, R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_0 + 2},
        {R_DRAWER_SPOT_WORLD, R_RENDERTARGET_CACHED_SPOT_0 + 2},
        {R_DRAWER_SPOT_STATIC_MODELS, R_RENDERTARGET_CACHED_SPOT_0 + 2},
        {R_DRAWER_SPOT_SHADOW, R_RENDERTARGET_SHADOWMAP_LARGE}}},
      {1,
       {{R_DRAWER_SPOT_WORLD, R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_0 + 2},
        {R_DRAWER_SPOT_WORLD, R_RENDERTARGET_CACHED_SPOT_0 + 2},
        {R_DRAWER_SPOT_STATIC_MODELS, R_RENDERTARGET_CACHED_SPOT_0 + 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cachedComplete);
    spot.cachedComplete = c.cachedComplete;
    R_ClearListDrawLog();
    R_DrawSpotShadowList(&View(), R_LIST_SPOT_SHADOW_CACHED_FIRST, 0, R_BackEndContext(), true);
    const GfxListDrawRecord* r;
    const int n = R_GetListDrawLog(&r);
    std::vector<std::pair<GfxListDrawer, uint32_t>> draws;
    for (int i = 0; i < n; i++) draws.push_back({r[i].drawer, r[i].target});
    EXPECT_EQ(draws, c.draws);
  }
}

// With post effects off the output pass draws plain "postfx" and the screen blur never runs; a
// view not on the HDR scene gets no output pass.
TEST_F(ScenePassTest, ViewOutputFollowsPostEffectsAndTheSceneTarget) {
  View().pingPong.finalTarget = R_RENDERTARGET_SCENE;
  View().colorSet = 1;
  View().blurRadius = 2.0f;
  Dvar_SetBoolByHash(0xBF5836E6, "", false);
  R_DrawViewsOutput();
  std::vector<std::string> drawn = DrawnMaterials();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0], "postfx");
  for (const std::string& m : drawn) EXPECT_EQ(m.find("blur_apply"), std::string::npos) << m;
  EXPECT_EQ(R_GetViewOutputTarget(&View()), R_RENDERTARGET_FRAME_BUFFER);

  Dvar_SetBoolByHash(0xBF5836E6, "", true);
  R_ClearTess2DDrawLog();
  R_DrawViewsOutput();
  drawn = DrawnMaterials();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0], "postfx_color2");
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "blur_apply_replace"), drawn.end());

  R_ClearTess2DDrawLog();
  View().sceneTarget = R_RENDERTARGET_LDR_SCENE_PINGPONG_0;
  R_DrawViewsOutput();
  EXPECT_TRUE(DrawnMaterials().empty());
}

// The water-sheeting constants from the view's floats and times, written only when they change.
TEST_F(ScenePassTest, WaterSheetingLoadsItsTwoConstantsWhenTheyChange) {
  struct Case {
    float p[5];
    int32_t t[3];
    float a[4], b[4];
  };
  const Case cases[] = {
      {{2, 4, 3, 9, 5}, {1000, 1500, 2000}, {2, 3, 0.25f, 5}, {0, 1, 0, 0.25f}},
      {{1, 0, 7, 9, 6}, {3000, 1000, 4000}, {1, 7, 0, 6}, {0, 1, 0, -0.5f}},  // p1 0: no reciprocal
      {{1, -2, 7, 9, 6}, {3000, 1000, 0}, {1, 7, 0, 6}, {0, 1, 0, 0}},        // no length: nothing left
  };
  for (const Case& c : cases) {
    memcpy(View().waterSheetingParms, c.p, sizeof(c.p));
    memcpy(View().waterSheetingTimes, c.t, sizeof(c.t));
    R_SetWaterSheetingConstants(&View());
    const float* a = R_GetCodeConstant(State(), R_WATER_SHEETING_CONSTANT);
    const float* b = R_GetCodeConstant(State(), R_WATER_SHEETING_CONSTANT + 1);
    for (int i = 0; i < 4; i++) {
      EXPECT_FLOAT_EQ(a[i], c.a[i]) << "A " << i;
      EXPECT_FLOAT_EQ(b[i], c.b[i]) << "B " << i;
    }
  }
  const uint16_t versionA = R_GetCodeConstantVersion(State(), R_WATER_SHEETING_CONSTANT);
  const uint16_t versionB = R_GetCodeConstantVersion(State(), R_WATER_SHEETING_CONSTANT + 1);
  R_SetWaterSheetingConstants(&View());
  EXPECT_EQ(R_GetCodeConstantVersion(State(), R_WATER_SHEETING_CONSTANT), versionA);
  EXPECT_EQ(R_GetCodeConstantVersion(State(), R_WATER_SHEETING_CONSTANT + 1), versionB);
  View().waterSheetingTimes[2] = 500;
  R_SetWaterSheetingConstants(&View());
  EXPECT_EQ(R_GetCodeConstantVersion(State(), R_WATER_SHEETING_CONSTANT), versionA);
  EXPECT_NE(R_GetCodeConstantVersion(State(), R_WATER_SHEETING_CONSTANT + 1), versionB);

  // The output pass of a sheeted view loads them and draws the sheeting material.
  View().pingPong.finalTarget = R_RENDERTARGET_SCENE;
  View().waterSheeting = 1;
  View().waterSheetingTimes[2] = 1000;
  R_ClearTess2DDrawLog();
  R_DrawViewsOutput();
  ASSERT_FALSE(DrawnMaterials().empty());
  EXPECT_EQ(DrawnMaterials()[0], "postfx_watersheeting_color2");
  EXPECT_FLOAT_EQ(R_GetCodeConstant(State(), R_WATER_SHEETING_CONSTANT + 1)[3], -2.0f);  // 1 - (3000 - 1000 + 1000) / 1000
}

// The borders around a view's rectangle of a quarter-size target: the view scaled into the
// target, grown by the margins, clamped to the target; a side without room is not drawn.
TEST_F(ScenePassTest, ViewBordersGrowTheScaledRectangleWithinTheTarget) {
  struct Case {
    GfxRect16 view;
    float mx, my;
    uint32_t vertices;  // four per quad: the sides and the corners between two of them
    float left, top, right, bottom;  // the outer rectangle drawn
  };
  const Case cases[] = {
      {{320, 180, 640, 360}, 10, 6, 8 * 4, 70, 39, 250, 141},
      {{0, 0, 640, 360}, 10, 6, 3 * 4, 0, 0, 170, 96},        // right, bottom and their corner
      {{8, 0, 1264, 720}, 10, 6, 2 * 4, 0, 0, 320, 180},      // left and right, each clamped
      {{0, 0, 1280, 720}, 10, 6, 0, 0, 0, 0, 0},              // the whole target: no room
  };
  GfxCmdBufContext context = R_BackEndContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view.x);
    R_MakeTargetCurrent(R_RENDERTARGET_HDR_POSTFX_1);
    ASSERT_EQ(State()->targetWidth, 320);
    ASSERT_EQ(State()->targetHeight, 180);
    View().sceneViewport = c.view;
    R_ClearTess2DDrawLog();
    float seen[4] = {1e9f, 1e9f, -1e9f, -1e9f};
    static float* s_seen;
    s_seen = seen;
    R_SetTess2DDrawHookForTest([] {
      const Tess2D* t = R_GetTess2D();
      for (uint32_t i = 0; i < t->vertexCount; i++) {
        s_seen[0] = std::min(s_seen[0], t->verts[i].x);
        s_seen[1] = std::min(s_seen[1], t->verts[i].y);
        s_seen[2] = std::max(s_seen[2], t->verts[i].x);
        s_seen[3] = std::max(s_seen[3], t->verts[i].y);
      }
    });
    R_FillViewBorders(context, &View(), 0xF, c.mx, c.my);
    R_SetTess2DDrawHookForTest(nullptr);
    const Tess2DDrawRecord* records;
    const int n = R_GetTess2DDrawLog(&records);
    if (c.vertices == 0) {
      EXPECT_EQ(n, 0);
      continue;
    }
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(records[0].material->info.name, "feedbackreplace");
    EXPECT_EQ(records[0].vertexCount, c.vertices);
    EXPECT_FLOAT_EQ(seen[0], c.left);
    EXPECT_FLOAT_EQ(seen[1], c.top);
    EXPECT_FLOAT_EQ(seen[2], c.right);
    EXPECT_FLOAT_EQ(seen[3], c.bottom);
  }
  EXPECT_EQ(State()->constants.textures[R_CODE_TEXTURE_FEEDBACK], R_TargetImage(R_RENDERTARGET_HDR_POSTFX_1));
}

// The velocity composite's materials by the view's mode, each with the target it drew into: the
// objects' velocities into the motion-blur target first when the mode blurs, then the camera's.
TEST_F(ScenePassTest, TheVelocityCompositeDrawsByTheViewsMode) {
  // A draw's material and the target whose colour alone was bound (303 for anything else).
  using Draw = std::pair<std::string, uint32_t>;
  static std::vector<Draw> s_draws;
  R_SetTess2DDrawHookForTest([] {
    const GfxGpuStateCache* cache = R_GetImmediateStateCache();
    uint32_t bound = R_RENDERTARGET_NONE;
    for (uint32_t id : {R_RENDERTARGET_SCENE_VELOCITY, R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY,
                        R_RENDERTARGET_HDR_POSTFX_0}) {
      const GfxRenderTarget* t = R_GetRenderTarget(static_cast<GfxRenderTargetId>(id));
      if (t->colorView && cache->boundColor == t->colorView && !cache->boundDepth) bound = id;
    }
    s_draws.push_back({R_GetTess2D()->material->info.name, bound});
  });
  constexpr uint32_t kVelocity = R_RENDERTARGET_SCENE_VELOCITY, kBlur = R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY;
  struct Case {
    uint32_t mode;
    std::vector<Draw> draws;
  };
  const Case cases[] = {
      {1, {{"velocity_composite_dynamic_mblur", kBlur}, {"velocity_composite_static_mblur", kVelocity}}},
      {2, {{"velocity_composite_static_pure", kVelocity}}},
      {3, {{"velocity_composite_dynamic_mblur", kBlur}, {"velocity_composite_static_pure_mblur", kVelocity}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    View().velocityMode = c.mode;
    s_draws.clear();
    R_DrawViewVelocity(&View());
    EXPECT_EQ(s_draws, c.draws);
  }
  // Apart, the size target gives the size and the dynamic material draws into the target.
  View().velocityMode = 2;
  s_draws.clear();
  R_CompositeViewVelocity(R_BackEndContext(), &View(), R_RENDERTARGET_HDR_POSTFX_0, R_RENDERTARGET_SCENE_VELOCITY,
                          R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY);
  const std::vector<Draw> apart = {{"velocity_composite_dynamic_pure", R_RENDERTARGET_HDR_POSTFX_0},
                                   {"velocity_composite_static_pure", R_RENDERTARGET_HDR_POSTFX_0}};
  EXPECT_EQ(s_draws, apart);
  EXPECT_EQ(State()->targetWidth, 1280);
  R_SetTess2DDrawHookForTest(nullptr);
}

TEST(PostFxMaterialTest, VariantsNameTheirMaterialsAndTheEmptyOnesHaveNone) {
  struct Case {
    uint32_t variant;
    const char* name;
  } cases[] = {
      {0, "postfx"},
      {0x01, "postfx_color"},
      {0x06, "postfx_color2_clut"},
      {0x16, "postfx_dofphy_color2_clut"},
      {0x29, "postfx_grain_dof_color"},
      {0x40, "postfx_daltonize"},
      {0x56, "postfx_daltonize_dofphy_color2_clut"},
      {0x03, nullptr},
      {0x18, nullptr},
      {0x25, nullptr},  // grain with a lookup table
      {0x60, nullptr},
      {127, nullptr},
  };
  for (const Case& c : cases) {
    const char* name = R_GetPostFxMaterialName(c.variant);
    if (c.name) {
      EXPECT_STREQ(name, c.name) << c.variant;
    } else {
      EXPECT_EQ(name, nullptr) << c.variant;
    }
  }
}

// The sun behind the camera or off screen draws nothing; on screen its edge fade follows the
// distance from the centre.
TEST(SunScreenPositionTest, OnlyASunOnScreenScatters) {
  GfxViewInfo view = {};
  view.viewParms.axis[0][0] = 1.0f;  // forward +x
  GfxMatrix& m = view.viewParms.viewProjectionMatrix;
  // Clip x = -y, clip y = z, clip w = x (a camera looking down +x).
  m.m[1][0] = -1.0f;
  m.m[2][1] = 1.0f;
  m.m[0][3] = 1.0f;
  struct Case {
    float d[3];
    bool on;
    float u, v, fade;
  } cases[] = {
      {{1, 0, 0}, true, 0.5f, 0.5f, 1.0f},
      {{-1, 0, 0}, false, 0, 0, 0},        // behind
      {{0.5f, 0, 0.6f}, false, 0, 0, 0},    // above the top edge
      {{0.5f, -0.5f, 0}, true, 1.0f, 0.5f, 0.0f},  // at the right edge
  };
  for (const Case& c : cases) {
    float u = -1, v = -1, fade = -1;
    ASSERT_EQ(R_GetSunScreenPosition(&view, c.d, 0.25f, &u, &v, &fade), c.on) << c.d[0] << " " << c.d[1];
    if (!c.on) continue;
    EXPECT_FLOAT_EQ(u, c.u);
    EXPECT_FLOAT_EQ(v, c.v);
    EXPECT_FLOAT_EQ(fade, c.fade);
  }
  float c[3] = {0.02f, 0.5f, 1.0f};
  R_SrgbToLinear(c);
  EXPECT_FLOAT_EQ(c[0], 0.02f * 0.07739938f);
  EXPECT_NEAR(c[1], 0.21404f, 1e-4f);
  EXPECT_NEAR(c[2], 1.0f, 1e-5f);
}

// "Scene HQ" builds the chain from the current scene target into target 82 onward without
// resetting the viewport; "Fast" from the post-sun copy into the distortion chain.
TEST_F(ScenePassTest, TheBlurChainTakesItsSourceAndTargetsFromTheMode) {
  struct Draw {
    uint32_t target;
    const GfxImageResource* source;
  };
  static std::vector<Draw> draws;
  draws.clear();
  R_SetTess2DDrawHookForTest([] {
    draws.push_back({R_GetImmediateStateCache()->renderTarget, State()->constants.textures[12]});
  });
  Dvar_SetIntByHash(0xD34BFB26, "", 5);  // the level blur on the last level only
  Dvar_SetFromString(Dvar_FindByHash(0x3DD16BAB), "Scene HQ");
  View().pingPong.target[0] = R_RENDERTARGET_SCENE;
  R_BuildBlurMipChain(&View());
  ASSERT_GE(draws.size(), 6u);
  EXPECT_EQ(draws[0].target, static_cast<uint32_t>(R_RENDERTARGET_SCENE_MIPMAP));
  EXPECT_EQ(draws[0].source, R_GetRenderTarget(R_RENDERTARGET_SCENE)->image);
  for (uint32_t k = 1; k < 6; k++) {
    EXPECT_EQ(draws[k].target, R_RENDERTARGET_SCENE_MIPMAP + 1 + k) << k;
    EXPECT_EQ(draws[k].source, R_GetRenderTarget(static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIPMAP + k))->image);
  }
  draws.clear();
  Dvar_SetFromString(Dvar_FindByHash(0x3DD16BAB), "Fast");
  R_BuildBlurMipChain(&View());
  ASSERT_GE(draws.size(), 6u);
  EXPECT_EQ(draws[0].target, static_cast<uint32_t>(R_RENDERTARGET_BLUR_DISTORTION_MIPMAP));
  EXPECT_EQ(draws[0].source, R_GetRenderTarget(R_RENDERTARGET_RESOLVED_POST_SUN)->image);
}

}  // namespace

namespace {

// The depth-of-field ranges by hand: near (0, 100) and far (200, 1000) with the near plane at 4;
// an empty view-model range becomes (0, 0.05); a near range that ends before its start becomes
// (0, z / 2).
TEST(DepthOfFieldTest, RangesGiveTheSceneAndViewModelEquations) {
  GfxViewInfo view = {};
  view.viewParms.zNear = 4.0f;
  view.dof.nearStart = 0;
  view.dof.nearEnd = 100;
  view.dof.farStart = 200;
  view.dof.farEnd = 1000;
  view.dof.nearBlur = 4;
  view.dof.farBlur = 2;
  GfxDofConstants c = R_SetupDofRanges(&view, 0.5f);
  EXPECT_FLOAT_EQ(c.v[1][0], 0.984375f * 4 / -100);
  EXPECT_FLOAT_EQ(c.v[1][1], 0.984375f * 4 / 800);
  EXPECT_FLOAT_EQ(c.v[1][2], 1.0f);
  EXPECT_FLOAT_EQ(c.v[1][3], -0.25f);
  EXPECT_FLOAT_EQ(c.v[0][0], 0.0015625f / -0.05f);
  EXPECT_FLOAT_EQ(c.v[0][2], 1.0f);
  EXPECT_NEAR(c.v[0][3], 0.70710678f, 1e-6f);

  view.dof.nearStart = 10;
  view.dof.nearEnd = 3;
  view.dof.farEnd = 150;  // ends before it starts: no far blur
  c = R_SetupDofRanges(&view, 0.5f);
  EXPECT_FLOAT_EQ(c.v[1][0], 0.984375f * 4 / -2);
  EXPECT_FLOAT_EQ(c.v[1][2], 1.0f);
  EXPECT_EQ(c.v[1][1], 0.0f);
  EXPECT_EQ(c.v[1][3], 0.0f);
}

// The "SunPost" pass draws the view's sun-post list from the frame's flare stream: one indexed
// draw per surface of the list, in its order, none for the surfaces before or after its range or
// for a material without the list's technique; the post-effects setting off leaves the pass out.
// An empty list makes no device call at all.
TEST_F(ScenePassTest, TheSunPostPassDrawsTheViewsListOfFlares) {
  std::vector<uint8_t> storage;
  MaterialTechnique* technique = q7test::OnePassTechnique(&storage, "flare", nullptr, nullptr, nullptr, 0, {0, 0, 0},
                                                          nullptr);
  TechSet flareSet = {}, litSet = {};
  flareSet.techniques[R_SURFACE_LIST_TECHNIQUE] = technique;
  litSet.techniques[13] = technique;
  MaterialStateEntry states[1] = {};
  Material flare = {}, lit = {};
  for (Material* m : {&flare, &lit}) {
    m->info.name = m == &flare ? "flare" : "lit";
    m->stateTable = states;
    m->stateCount = 1;
    memset(m->constantBufferIndex, 0xFF, sizeof(m->constantBufferIndex));
  }
  flare.techniqueSet = &flareSet;
  lit.techniqueSet = &litSet;
  GfxMeshBuffer& stream = frame_->meshBuffers[GFX_VIEW_SUN_POST_LIST];
  R_LockDevice();
  R_InitMeshBuffer(&stream, 24576, 16384, 48);
  R_UnlockDevice();
  // Element 0 belongs to another view; the list is elements 1 to 4.
  const GfxFlareElem elems[] = {{&flare, 2, 600, 0}, {&flare, 2, 6, 10}, {&flare, 4, 12, 20}, {&lit, 2, 36, 30},
                                {&flare, 2, 48, 40}, {&flare, 2, 700, 0}};
  std::copy(std::begin(elems), std::end(elems), frame_->flareElems);
  frame_->flareElemCount = 6;
  auto draws = [] {
    std::vector<std::string> out;
    for (int i = 0; i < Gpu_GetRecordCount(); i++) {
      if (strncmp(Gpu_GetRecord(i), "DrawIndexed count=", 18) == 0) out.push_back(Gpu_GetRecord(i));
    }
    return out;
  };
  auto has = [](const std::vector<std::string>& all, const char* line) {
    return std::find(all.begin(), all.end(), line) != all.end();
  };
  struct Case {
    bool postEffects;
    GfxFlareSubmission list;
    bool drawn;
  } cases[] = {{true, {1, 4}, true}, {false, {1, 4}, false}, {true, {0, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.postEffects);
    Dvar_SetBoolByHash(0xBF5836E6, "", c.postEffects);
    View().sunPostList = c.list;
    Gpu_ClearRecords();
    R_DrawViewPasses(&View());
    const std::vector<std::string> all = draws();
    EXPECT_EQ(has(all, "DrawIndexed count=6 first=6 base=10"), c.drawn);
    EXPECT_EQ(has(all, "DrawIndexed count=12 first=12 base=20"), c.drawn);
    EXPECT_EQ(has(all, "DrawIndexed count=6 first=48 base=40"), c.drawn);
    EXPECT_FALSE(has(all, "DrawIndexed count=6 first=36 base=30")) << "the lit-only material is skipped";
    EXPECT_FALSE(has(all, "DrawIndexed count=6 first=600 base=0")) << "before the list";
    EXPECT_FALSE(has(all, "DrawIndexed count=6 first=700 base=0")) << "after the list";
    if (c.drawn) {
      const auto at = [&](const char* line) { return std::find(all.begin(), all.end(), line) - all.begin(); };
      EXPECT_LT(at("DrawIndexed count=6 first=6 base=10"), at("DrawIndexed count=12 first=12 base=20"));
      EXPECT_LT(at("DrawIndexed count=12 first=12 base=20"), at("DrawIndexed count=6 first=48 base=40"));
    }
  }
  // An empty list, or a list the frame's elements do not hold, draws and binds nothing.
  for (GfxFlareSubmission list : {GfxFlareSubmission{0, 0}, GfxFlareSubmission{6, 2}, GfxFlareSubmission{9, 1}}) {
    SCOPED_TRACE(list.first);
    View().sunPostList = list;
    R_GetBackEndState()->frame = frame_.get();
    R_BeginViewPass(&View(), "SunPost");
    Gpu_ClearRecords();
    R_DrawSunPostList(&View());
    EXPECT_EQ(Gpu_GetRecordCount(), 0) << (Gpu_GetRecordCount() ? Gpu_GetRecord(0) : "");
    R_EndViewPass();
  }
  R_LockDevice();
  R_FreeMeshBuffer(&stream);
  R_UnlockDevice();
}

}  // namespace
