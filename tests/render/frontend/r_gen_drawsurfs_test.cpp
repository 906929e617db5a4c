#include "render/frontend/r_gen_drawsurfs.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_init.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_flares.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ent_surfs.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_workers.h"
#include "render/frontend/scene_ent_fixture.h"
#include "render/frontend/r_sparks.h"
#include "render/frontend/sorted_material.h"
#include "render/resources/r_glass_surfaces.h"

namespace {

constexpr uint32_t EARLY_DRAW = 0x4E163A23;
constexpr uint32_t WORKER_JOBS_ON_RENDER_THREAD = 0x9D559CCC;

std::vector<uint32_t> g_drawn;
void RecordDraw(const void* record) {
  GfxDrawListCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  g_drawn.push_back(cmd.listIndex);
}

class GenDrawSurfsTest : public SceneEntTest {
 protected:
  void SetUp() override {
    SceneEntTest::SetUp();
    if (!Dvar_FindByHash(EARLY_DRAW)) Dvar_RegisterBool(EARLY_DRAW, "", true, 0);
    if (!Dvar_FindByHash(WORKER_JOBS_ON_RENDER_THREAD)) Dvar_RegisterBool(WORKER_JOBS_ON_RENDER_THREAD, "", true, 0);
    R_BindGenDrawSurfsJob();
    R_BindSceneEntSurfacesJob();
    previousDraw = R_SetWorkerCmdHandler(WRKCMD_DRAW, RecordDraw);
    g_drawn.clear();
    frame = std::make_unique<GfxBackEndData>();
    parms = std::make_unique<GfxSceneParms>();
    view = {};
    view.viewIndex = 0;
    view.viewParms.parms.origin[0] = 7.0f;
    R_SetGenDrawSurfsTarget(0, frame.get(), &frame->views[0]);
    R_GetFrameDrawSurfArea(frame.get())->used = 0;
  }
  void TearDown() override {
    R_SetWorkerCmdHandler(WRKCMD_DRAW, previousDraw);
    R_SetGenDrawSurfsTarget(0, nullptr, nullptr);
    SceneEntTest::TearDown();
  }
  // The four stages from stage 0, as the scene set-up queues them.
  void Run(uint8_t sceneFlags) {
    view.sceneFlags = sceneFlags;
    GfxGenDrawSurfsCmd cmd = {0, 0, parms.get(), nullptr, nullptr, &view, 0, 0, 0};
    R_AddWorkerCmd(WRKCMD_GEN_DRAWSURFS, &cmd);
    R_FinishAllWorkerCmds();
  }
  void FillBuffer(int buffer, int count) {
    GfxSceneEntBuffers* b = R_GetSceneEntBuffers();
    for (int i = 0; i < count; i++) b->base[buffer][i] = {uint64_t(buffer) << 32 | uint64_t(i), 0};
    b->count[buffer] = count;
  }
  const GfxDrawList& List(uint32_t index) const { return frame->views[0].drawLists[index]; }

  GfxWorkerCmdHandler previousDraw = nullptr;
  std::unique_ptr<GfxBackEndData> frame;
  std::unique_ptr<GfxSceneParms> parms;
  GfxSceneView view = {};
};

TEST_F(GenDrawSurfsTest, DrawJobsFollowTheSceneFlagsInListOrder) {
  struct Case {
    uint8_t flags;
    bool postResolve, depthHackDof, motionBlur;
    std::vector<uint32_t> lists;
  };
  const Case cases[] = {
      {GFX_SCENE_EARLY_DRAW, false, false, false,
       {18, 19, 66, 67, 79, 80, 81, 82, 0, 14, 1, 13, 22, 15, 16, 27, 17}},
      // No prepass and no subsurface scattering.
      {GFX_SCENE_EARLY_DRAW | GFX_SCENE_NO_PREPASS | GFX_SCENE_NO_SUBSURFACE, false, false, false,
       {18, 67, 0, 1, 13, 22, 15, 16, 27, 17}},
      // Twelve lightmap lists; no lightmap prepass.
      {GFX_SCENE_EARLY_DRAW | GFX_SCENE_TWELVE_LIGHTMAP_LISTS | GFX_SCENE_NO_LIGHTMAP_PREPASS, false, false, false,
       {18, 19, 66, 79, 80, 81, 82, 0, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 22, 15, 16, 27, 17}},
      {GFX_SCENE_EARLY_DRAW | GFX_SCENE_TWELVE_LIGHTMAP_LISTS | GFX_SCENE_NO_PREPASS, false, false, false,
       {18, 19, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 0, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 22, 15,
        16, 27, 17}},
      // Lists 23 and 20 only with surfaces; 21 when the view draws motion blur.
      {GFX_SCENE_EARLY_DRAW | GFX_SCENE_NO_PREPASS | GFX_SCENE_NO_SUBSURFACE, true, true, true,
       {18, 67, 0, 1, 13, 22, 15, 16, 23, 20, 21, 27, 17}},
      // Early draw jobs are not this view's.
      {0, true, true, true, {}},
  };
  for (const Case& c : cases) {
    R_BeginScene(0);
    g_drawn.clear();
    if (c.postResolve) FillBuffer(GFX_SEB_POST_RESOLVE_LIT, 1);
    if (c.depthHackDof) FillBuffer(GFX_SEB_DEPTH_HACK_DOF, 1);
    frame->views[0].motionBlur = c.motionBlur;
    Run(c.flags);
    EXPECT_EQ(g_drawn, c.lists) << int(c.flags);
    EXPECT_EQ(frame->stage3Ready, 1u);
  }
  // The early-draw setting off: no draw job, whatever the view asks.
  Dvar_SetBool(Dvar_FindByHash(EARLY_DRAW), false);
  g_drawn.clear();
  Run(GFX_SCENE_EARLY_DRAW);
  EXPECT_TRUE(g_drawn.empty());
}

TEST_F(GenDrawSurfsTest, EntityBuffersLandInTheirListsWithTheirSortModes) {
  struct Case {
    int buffer;
    uint32_t list;
  };
  const Case cases[] = {{GFX_SEB_OPAQUE1, 13},        {GFX_SEB_SSS, 14},           {GFX_SEB_DECAL, 15},
                        {GFX_SEB_TRANS, 16},          {GFX_SEB_EMISSIVE, 27},      {GFX_SEB_POST_MOTIONBLUR, 17},
                        {GFX_SEB_DEPTH_HACK, 18},     {GFX_SEB_DEPTH_HACK_SSS, 19}, {GFX_SEB_DEPTH_HACK_DOF, 20},
                        {GFX_SEB_MOTIONBLUR, 21},     {GFX_SEB_POST_RESOLVE_LIT, 23}};
  for (size_t i = 0; i < std::size(cases); i++) FillBuffer(cases[i].buffer, static_cast<int>(i) + 1);
  parms->def.noDynamicLights = 1;
  Run(GFX_SCENE_EARLY_DRAW);
  for (size_t i = 0; i < std::size(cases); i++) {
    const GfxDrawList& list = List(cases[i].list);
    ASSERT_EQ(list.surfaceCount, i + 1) << cases[i].list;
    const auto* surfs = static_cast<const GfxDrawSurf*>(list.surfaces);
    for (uint32_t k = 0; k <= i; k++) {
      EXPECT_EQ(surfs[k].fields, uint64_t(cases[i].buffer) << 32 | k) << cases[i].list;
    }
  }
  // No dynamic lights: the entity lists sort with mode 8, list 23 never, list 20 always.
  EXPECT_EQ(R_GetDrawListInfo(0, 18)->sortMode, GFX_SORT_MODE_NO_DYNAMIC_LIGHTS);
  EXPECT_EQ(R_GetDrawListInfo(0, 13)->sortMode, GFX_SORT_MODE_NO_DYNAMIC_LIGHTS);
  EXPECT_EQ(R_GetDrawListInfo(0, 23)->sortMode, GFX_SORT_MODE_DEFAULT);
  EXPECT_EQ(R_GetDrawListInfo(0, 20)->sortMode, GFX_SORT_MODE_NO_DYNAMIC_LIGHTS);
  EXPECT_EQ(R_GetDrawListInfo(0, 21)->sortMode, GFX_SORT_MODE_MOTIONBLUR);
  EXPECT_EQ(R_GetDrawListInfo(0, 0)->mode1, -1);
  EXPECT_EQ(R_GetDrawListInfo(0, 13)->origin[0], 7.0f);
  parms->def.noDynamicLights = 0;
  Run(GFX_SCENE_EARLY_DRAW);
  EXPECT_EQ(R_GetDrawListInfo(0, 13)->sortMode, GFX_SORT_MODE_DEFAULT);
}

TEST_F(GenDrawSurfsTest, ABufferTheFrameCannotTakeIsNotAppendedAtAll) {
  FillBuffer(GFX_SEB_OPAQUE1, 8192);
  FillBuffer(GFX_SEB_TRANS, 2048);
  FillBuffer(GFX_SEB_EMISSIVE, 8192);  // 8192 + 2048 + 8192 > 16384
  Run(GFX_SCENE_EARLY_DRAW);
  EXPECT_EQ(List(13).surfaceCount, 8192u);
  EXPECT_EQ(List(16).surfaceCount, 2048u);
  EXPECT_EQ(List(27).surfaceCount, 0u);
  EXPECT_EQ(WarningCount(28), 1);
  EXPECT_EQ(R_GetFrameDrawSurfArea(frame.get())->used.load(), 8192u + 2048u);
}

TEST_F(GenDrawSurfsTest, TwelveLightmapListsStartAsTheFirstAndOneListClearsTheOthers) {
  const GfxDrawSurf world[2] = {{1, 0}, {2, 0}};
  frame->views[0].drawLists[1] = {2, world, {}, 0, nullptr, {}};
  frame->views[0].drawLists[5] = {9, world, {}, 0, nullptr, {}};
  Run(GFX_SCENE_EARLY_DRAW | GFX_SCENE_TWELVE_LIGHTMAP_LISTS);
  for (uint32_t l = 2; l <= 12; l++) EXPECT_EQ(List(l).surfaceCount, 2u) << l;
  Run(GFX_SCENE_EARLY_DRAW);
  for (uint32_t l = 2; l <= 12; l++) EXPECT_EQ(List(l).surfaceCount, 0u) << l;
  EXPECT_EQ(List(1).surfaceCount, 2u);
}

// The camera pass's static-model sub-lists become the static-model part of the view's lists in
// stage 1, by kind; an empty sub-list leaves nothing from an earlier frame behind.
TEST_F(GenDrawSurfsTest, TheCameraPassesStaticModelSubListsJoinTheViewsLists) {
  GfxStaticModelView* smodel = R_GetSceneStaticModelView(0);
  ASSERT_NE(smodel, nullptr);
  *smodel = {};
  const uint8_t surfs[24] = {}, instances[16] = {};
  smodel->lists[0][1] = {12, surfs, instances};
  smodel->lists[16][0] = {24, surfs, instances};
  frame->views[0].drawLists[1].staticModels[2] = {8, surfs, instances};  // the last frame's
  Run(GFX_SCENE_EARLY_DRAW);
  EXPECT_EQ(List(0).staticModels[1].byteSize, 12u);
  EXPECT_EQ(List(0).staticModels[1].surfs, surfs);
  EXPECT_EQ(List(0).staticModels[1].instanceData, instances);
  EXPECT_EQ(List(0).staticModels[0].surfs, nullptr);
  EXPECT_EQ(List(16).staticModels[0].byteSize, 24u);
  EXPECT_EQ(List(1).staticModels[2].surfs, nullptr);
  *smodel = {};
}

TEST_F(GenDrawSurfsTest, StageOneWaitsForTheRenderThreadToTakeThePreviousFrame) {
  view.sceneFlags = GFX_SCENE_EARLY_DRAW;
  Sys_IssueRenderWork(1);  // the previous frame, not taken yet
  GfxGenDrawSurfsCmd cmd = {1, 0, parms.get(), nullptr, nullptr, &view, 0, 0, 0};
  R_AddWorkerCmd(WRKCMD_GEN_DRAWSURFS, &cmd);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_GEN_DRAWSURFS, 1), 0);
  EXPECT_EQ(frame->stage1Ready, 0u);
  EXPECT_EQ(Sys_TakeRenderWorkValue(), 1u);
  Sys_FinishRenderWork();  // the render thread took it and is done with it
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_GEN_DRAWSURFS, 1), 1);
  EXPECT_EQ(frame->stage1Ready, 1u);
  R_FinishAllWorkerCmds();
  EXPECT_EQ(frame->stage3Ready, 1u);
}

TEST_F(GenDrawSurfsTest, MergedLightBitsSplitTouchedLightsFromDirectOnes) {
  R_ClearPrimaryLightSources();
  R_ClearPrimaryLightResults(0);
  R_MarkPrimaryLight(GFX_PLS_MODELS, 1);
  R_MarkPrimaryLight(GFX_PLS_DOBJS, 33);
  R_MarkPrimaryLight(GFX_PLS_STATIC_MODELS, 2079);
  R_MarkPrimaryLight(GFX_PLS_BRUSHES, 5);
  R_MarkPrimaryLight(GFX_PLS_SPOT, 5);       // touched and direct: visible, not shadowed
  R_MarkPrimaryLight(GFX_PLS_WORLD_USE, 40);  // direct only
  R_MarkPrimaryLight(GFX_PLS_MODELS, 2080);   // past the 2080 lights: ignored
  Run(GFX_SCENE_EARLY_DRAW);
  const uint32_t* visible = R_GetVisibleLightBits(0);
  const uint32_t* shadowed = R_GetShadowedLightBits(0);
  EXPECT_EQ(visible[0], (1u << 1) | (1u << 5));
  EXPECT_EQ(shadowed[0], 1u << 1);
  EXPECT_EQ(visible[1], (1u << 1) | (1u << 8));
  EXPECT_EQ(shadowed[1], 1u << 1);
  EXPECT_EQ(visible[64], 0x80000000u);
  EXPECT_EQ(shadowed[64], 0x80000000u);
  // The scene's merge flag keeps the view's sets as they were.
  R_ClearPrimaryLightResults(0);
  parms->def.mergeLightBits = 1;
  Run(GFX_SCENE_EARLY_DRAW);
  EXPECT_EQ(R_GetVisibleLightBits(0)[0], 0u);
}

}  // namespace

namespace {

// The frame's glass reaches the "glass opaque" list: both surface lists in their drawing order
// (the first list's, then the second's), taken by the frame and drawn by every view of it; a frame
// without glass draws none.
TEST_F(GenDrawSurfsTest, TheGlassOpaqueListDrawsTheFramesTwoGlassLists) {
  R_BeginGlassFrame();
  for (uint16_t order : {3, 1, 2}) {
    GlassSurfaceDesc desc{};
    desc.secondList = order == 2;
    desc.indexCount = 3u * order;
    desc.order = order;
    R_AddGlassSurface(&desc);
  }
  R_EndGlassFrame();
  Run(GFX_SCENE_EARLY_DRAW);
  const GfxDrawList& glass = List(R_LIST_GLASS_OPAQUE);
  ASSERT_EQ(glass.glassCount, 3u);
  ASSERT_EQ(glass.glass, frame->glassSurfaces);
  // The first list keeps its order, the second's one entry comes last.
  EXPECT_EQ(frame->glassSurfaces[0].triCount, 3u);
  EXPECT_EQ(frame->glassSurfaces[1].triCount, 1u);
  EXPECT_EQ(frame->glassSurfaces[2].triCount, 2u);
  EXPECT_EQ(R_GetGlassSurfaceCount(0) + R_GetGlassSurfaceCount(1), 0u) << "the lists are emptied";
  // A second view of the frame draws the same glass.
  Run(GFX_SCENE_EARLY_DRAW);
  EXPECT_EQ(List(R_LIST_GLASS_OPAQUE).glassCount, 3u);
  // The next frame, without glass, draws none.
  frame->glassSurfaceCount = 0;
  Run(GFX_SCENE_EARLY_DRAW);
  EXPECT_EQ(List(R_LIST_GLASS_OPAQUE).glassCount, 0u);
  EXPECT_EQ(List(R_LIST_GLASS_OPAQUE).glass, nullptr);
}

// Stage 3 hands each view what its scene's flare pass wrote: its sun-post list, the view's share
// of the frame's flare elements (a later view's share follows the earlier one's), grouped by
// material; a scene without flares leaves its view an empty list.
// The clouds the effects claimed in the scene become the frame's records and cloud stream when
// its first view is built (material, record, kind; a spark cloud once, from its first record);
// a later view of the frame, whose earlier views' draw jobs may be reading them, leaves them.
TEST_F(GenDrawSurfsTest, TheFirstViewTakesTheScenesCloudsIntoTheFrame) {
  R_SetGenDrawSurfsTarget(1, frame.get(), &frame->views[1]);
  const SortedMaterial a(3, "a"), b(7, "b");
  GfxParticleCloud* single = R_AllocParticleCloud(&a.material);
  GfxParticleCloud* triple = R_AllocParticleCloudTriple(&b.material);
  ASSERT_TRUE(single && triple);
  single->data.position[2] = 40.0f;
  triple[2].data.position[2] = 60.0f;
  Run(GFX_SCENE_EARLY_DRAW);
  const std::vector<uint64_t> entries = {3 | 0u << 16 | 19u << 24, 7 | 1u << 16 | 20u << 24};
  EXPECT_EQ(std::vector<uint64_t>(frame->cloudEntries, frame->cloudEntries + frame->cloudEntryCount), entries);
  EXPECT_EQ(frame->cloudRecords[0].endA[2], 40.0f);
  EXPECT_EQ(frame->cloudRecords[3].endA[2], 60.0f);
  ASSERT_NE(R_AllocParticleCloud(&a.material), nullptr);
  view.viewIndex = 1;
  Run(GFX_SCENE_EARLY_DRAW);
  EXPECT_EQ(std::vector<uint64_t>(frame->cloudEntries, frame->cloudEntries + frame->cloudEntryCount), entries);
  R_SetGenDrawSurfsTarget(1, nullptr, nullptr);
}

TEST_F(GenDrawSurfsTest, EachViewTakesItsScenesFlaresAsItsSunPostList) {
  std::vector<uint8_t> verts(16384 * 48);
  std::vector<uint16_t> indices(24576);
  GfxMeshBuffer& stream = frame->meshBuffers[R_FLARE_STREAM];
  stream.vertices = verts.data();
  stream.indices = indices.data();
  stream.vertexStride = 48;
  stream.vertexCapacity = 16384 * 48;
  stream.indexCapacity = 24576;
  R_SetCodeMeshBuffers(frame->meshBuffers);
  R_SetSparkFlareFrame(frame.get());
  R_SetGenDrawSurfsTarget(1, frame.get(), &frame->views[1]);
  const SortedMaterial a(3, "a"), b(7, "b");
  auto scene = [&](int viewIndex, std::vector<const Material*> materials) {
    GfxFlareDesc* desc = nullptr;
    ASSERT_TRUE(R_BeginFlares(&desc));
    for (size_t i = 0; i < materials.size(); i++) R_AddFlareElem(desc, materials[i], 6 * uint32_t(i), 2, 0);
    ASSERT_TRUE(R_EndFlares(&desc));
    view.viewIndex = viewIndex;
    Run(GFX_SCENE_EARLY_DRAW);
  };
  scene(0, {&b.material, &a.material, &b.material});
  scene(1, {&a.material});
  const GfxFlareSubmission first = frame->views[0].sunPostList, second = frame->views[1].sunPostList;
  EXPECT_EQ(first.first, 0u);
  EXPECT_EQ(first.count, 3u);
  EXPECT_EQ(second.first, 3u);
  EXPECT_EQ(second.count, 1u);
  ASSERT_EQ(frame->flareElemCount, 4u);
  const Material* order[] = {&a.material, &b.material, &b.material, &a.material};
  for (int i = 0; i < 4; i++) EXPECT_EQ(frame->flareElems[i].material, order[i]) << i;
  scene(0, {});
  EXPECT_EQ(frame->views[0].sunPostList.count, 0u);
  R_SetGenDrawSurfsTarget(1, nullptr, nullptr);
  R_SetSparkFlareFrame(nullptr);
  R_SetCodeMeshBuffers(nullptr);
}

}  // namespace

// The back end may hold the frame already (an early hand-off) and wait on its stages: a device
// lost while the frame is built gives the frame up, so no wait is left without an end.
TEST_F(GenDrawSurfsTest, ADeviceLostWhileTheFrameIsBuiltGivesTheFrameUp) {
  const bool created = R_IsDeviceCreated();
  R_SetDeviceStateForTest(created, true);
  Run(0);
  R_SetDeviceStateForTest(created, false);
  EXPECT_EQ(frame->stage1Ready, 0u);
  EXPECT_EQ(frame->stage3Ready, 0u);
  EXPECT_EQ(frame->abandoned, 1u);
  EXPECT_TRUE(g_drawn.empty());
}

TEST_F(GenDrawSurfsTest, TheEmissiveListTakesTheEmissiveSurfacesTheCameraSees) {
  for (uint32_t hash : {0xA373E220u, 0x24B9687Au})
    if (!Dvar_FindByHash(hash)) Dvar_RegisterBool(hash, "", false, 0);
  if (!Dvar_FindByHash(0xDF9A1737u)) {
    static const char* const kTessModes[] = {"Off", "Near", "All", nullptr};
    Dvar_RegisterEnum(0xDF9A1737u, "", kTessModes, 0, 0);
  }
  // Five surfaces of one material, one triangle each, back to back; 3 and 4 are emissive (range
  // E), and the camera sees 1, 3 and 4.
  std::vector<GfxBspSurface> surfaces(5);
  std::vector<std::array<uint64_t, 2>> keys(5, {uint64_t{1} << 50, 2});
  for (uint32_t s = 0; s < 5; s++) surfaces[s] = {7, 1, 3 * s, nullptr, 3, 0};
  GfxBspWorld world = {};
  world.surfaceCount = 5;
  world.surfaces = surfaces.data();
  world.materialKeys = reinterpret_cast<const uint64_t(*)[2]>(keys.data());
  world.ranges[GFX_BSP_RANGE_A][1] = 3;
  world.ranges[GFX_BSP_RANGE_E][0] = 3;
  world.ranges[GFX_BSP_RANGE_E][1] = 5;
  const uint32_t seen[1] = {0x80000000u >> 1 | 0x80000000u >> 3 | 0x80000000u >> 4};
  R_ResetBspStreamBuffer();
  GfxBspView* bsp = R_GetSceneBspView(0);
  ASSERT_NE(bsp, nullptr);
  *bsp = {};
  bsp->world = &world;
  bsp->cameraBits = seen;
  Run(GFX_SCENE_EARLY_DRAW);
  const GfxDrawListWorldStream& emissive = List(R_LIST_EMISSIVE).world[0];
  ASSERT_NE(emissive.words, nullptr);
  // One merged run of surfaces 3 and 4, then the end mark: surface 1 is not emissive.
  EXPECT_EQ(std::vector<uint32_t>(emissive.words, emissive.words + emissive.wordCount),
            (std::vector<uint32_t>{1u | 2u << 17, 3, GFX_BSP_STREAM_END}));
  *bsp = {};
}
