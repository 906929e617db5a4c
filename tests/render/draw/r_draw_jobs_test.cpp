#include "render/draw/r_draw_jobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "support/gpu_record_lines.h"

#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_draw_workers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_draw_lists.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_mark_draw.h"
#include "render/draw/r_particle_cloud_draw.h"
#include "render/draw/r_techniques.h"
#include "render/draw/draw_list_fixtures.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_mark_surfs.h"
#include "render/resources/r_glass_surfaces.h"

namespace {

class DrawJobTest : public BackEndPassTest {
 protected:
  void SetUp() override {
    BackEndPassTest::SetUp();
    for (GpuCommandBuffer*& c : contexts_) c = Gpu_CreateCommandBuffer();
    R_SetDeferredContextsForTest(contexts_);
    frame_ = std::make_unique<GfxBackEndData>();
    frame_->viewCount = 1;
    View().sceneTarget = R_RENDERTARGET_SCENE;
    View().pingPong.target[0] = R_RENDERTARGET_SCENE;
    View().sceneViewport = View().outputViewport = {0, 0, 1280, 720};
    R_ClearSurfListLog();
    R_ClearListDrawLog();
  }
  void TearDown() override {
    for (GfxRecordedDrawList& slot : frame_->recordedLists) R_FreeDeferredContextList(slot.commands);
    R_SetDeferredContextsForTest(nullptr);
    for (GpuCommandBuffer* c : contexts_) Gpu_ReleaseCommandBuffer(c);
    BackEndPassTest::TearDown();
  }
  GfxViewInfo& View() { return frame_->views[0]; }
  // The job as the front end queues it.
  void RunJob(uint32_t list) {
    frame_->recordedLists[list].recorded = 1;
    frame_->recordedLists[list].busy = 1;
    const GfxDrawListCmd cmd = {frame_.get(), &View(), list, {0, 0}};
    R_DrawWorkerCmd(&cmd);
  }
  static std::vector<GfxSurfListRecord> SurfLists() {
    const GfxSurfListRecord* r;
    const int n = R_GetSurfListLog(&r);
    return std::vector<GfxSurfListRecord>(r, r + n);
  }

  // A rigid model surface of 5 triangles in the frame's scene surface area, as the front end
  // writes it, and the model entry (sorted material 1, kind 9) that names it.
  struct FrameModelSurface {
    GpuBuffer* indices = Gpu_CreateBuffer(GPU_BUFFER_INDEX, 1024, nullptr);
    GpuBuffer* vertices = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 1024, nullptr);
    XModelSurface surface = {};
    GfxDrawSurf entry = {};
    bool Add(GfxBackEndData* frame) {
      surface.triCount = 5;
      surface.indexBuffer = indices;
      surface.vertexBuffer = vertices;
      uint64_t record = 0;
      if (!AddTestSceneSurfaceRecord(&surface, 0.0f, frame, &record)) return false;
      entry = {record | 1ull << 50, uint64_t{9} << 25};
      return true;
    }
    ~FrameModelSurface() {
      Gpu_ReleaseBuffer(indices);
      Gpu_ReleaseBuffer(vertices);
    }
  };

  GpuCommandBuffer* contexts_[R_DEFERRED_CONTEXT_COUNT];
  std::unique_ptr<GfxBackEndData> frame_;
};

// Each list's caller: the executor, the pass kind, the alternate-lit flag and what is bound; a
// suite holds the view's scene target.
TEST_F(DrawJobTest, EachListIsDrawnByItsCallerOnADeferredContext) {
  constexpr uint32_t kSuite = 0, kTarget = 1;
  struct Case {
    uint32_t list;
    uint8_t viewFlags;
    uint32_t executor;
    uint32_t passKind;
    uint32_t altLit;
    uint32_t bindKind;
    uint32_t bound;  // suite number or target id
  } const cases[] = {
      {0, 0x00, 0, R_PASS_KIND_OPAQUE, 0, kSuite, 1},
      {0, 0x01, 0, R_PASS_KIND_OPAQUE_NO_PREPASS, 0, kSuite, 1},
      {13, 0x00, 0, R_PASS_KIND_OPAQUE, 0, kSuite, 1},
      {23, 0x00, 0, R_PASS_KIND_OPAQUE_NO_PREPASS, 0, kSuite, 2},
      {14, 0x00, 0, R_PASS_KIND_SSS, 0, kSuite, 1},
      {14, 0x41, 0, R_PASS_KIND_SSS_NO_PREPASS, 0, kSuite, 4},
      {3, 0x02, 1, 0, R_DRAW_FLAG_ALTERNATE_LIT, kSuite, 1},
      {12, 0x01, 1, 0, 0, kSuite, 1},
      {15, 0x00, 2, 0, 0, kSuite, 1},
      {16, 0x01, 3, 0, R_DRAW_FLAG_ALTERNATE_LIT, kSuite, 2},
      {17, 0x00, 0, 0, 0, kSuite, 3},
      {18, 0x40, 0, R_PASS_KIND_DEPTH_HACK, 0, kSuite, 1},
      {19, 0x40, 0, R_PASS_KIND_DEPTH_HACK_SSS, 0, kSuite, 4},
      {20, 0x00, 0, 0, 0, kTarget, R_RENDERTARGET_DEPTH_HACK_DOF},
      {21, 0x00, 0, R_PASS_KIND_MOTIONBLUR, 0, kTarget, R_RENDERTARGET_SCENE_VELOCITY},
      {27, 0x00, 0, 0, 0, kSuite, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "list " << c.list << " flags " << int(c.viewFlags));
    R_ClearSurfListLog();
    View().flags = c.viewFlags;
    RunJob(c.list);
    const GfxRecordedDrawList& slot = frame_->recordedLists[c.list];
    EXPECT_EQ(slot.busy, 0);
    ASSERT_NE(slot.commands, nullptr);
    const auto lists = SurfLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].record, &View().drawLists[c.list]);
    EXPECT_EQ(lists[0].executor, c.executor);
    EXPECT_EQ(lists[0].passKind, c.passKind);
    EXPECT_EQ(lists[0].drawFlags & R_DRAW_FLAG_ALTERNATE_LIT, c.altLit);
    EXPECT_EQ(lists[0].context, slot.commands);
    if (c.bindKind == kSuite) {
      EXPECT_EQ(lists[0].suite, c.bound);
      EXPECT_EQ(lists[0].suiteTarget, R_RENDERTARGET_SCENE);
    } else {
      EXPECT_EQ(lists[0].target, c.bound);
    }
    R_FreeDeferredContextList(slot.commands);
    frame_->recordedLists[c.list] = {};
  }
  EXPECT_EQ(R_CountTakenDeferredContexts(), 0);
}

// A view with a post-opaque pass: its lit lists draw into the pair's first target and the lists
// drawn after the pass into the second, whichever target the back end has flipped to while the
// lists are recorded.
TEST_F(DrawJobTest, ListsAfterThePostOpaquePassDrawIntoTheTargetThePassLeaves) {
  View().post.fog.density = 0.001f;
  View().sceneTarget = R_RENDERTARGET_SCENE_PINGPONG;
  View().pingPong.target[0] = R_RENDERTARGET_SCENE_PINGPONG;
  View().pingPong.target[1] = R_RENDERTARGET_SCENE;
  const struct {
    uint32_t list;
    uint32_t target;
  } cases[] = {{0, R_RENDERTARGET_SCENE_PINGPONG}, {15, R_RENDERTARGET_SCENE_PINGPONG},
               {16, R_RENDERTARGET_SCENE}, {17, R_RENDERTARGET_SCENE}, {27, R_RENDERTARGET_SCENE}};
  for (int flipped = 0; flipped < 2; flipped++) {
    View().pingPong.index = flipped;
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "list " << c.list << (flipped ? " after the flip" : " before the flip"));
      R_ClearSurfListLog();
      RunJob(c.list);
      const auto lists = SurfLists();
      ASSERT_EQ(lists.size(), 1u);
      EXPECT_EQ(lists[0].suiteTarget, c.target);
      R_FreeDeferredContextList(frame_->recordedLists[c.list].commands);
      frame_->recordedLists[c.list] = {};
    }
  }
}

// A prepass list draws from the record of the list it prepasses; past the prepass lists there is
// no record, and the job still finishes an empty command list.
TEST_F(DrawJobTest, PrepassListsUseTheRecordOfTheirList) {
  EXPECT_EQ(R_ViewDrawListRecord(&View(), 65), &View().drawLists[65]);
  EXPECT_EQ(R_ViewDrawListRecord(&View(), 67), &View().drawLists[1]);
  EXPECT_EQ(R_ViewDrawListRecord(&View(), 82), &View().drawLists[16]);
  EXPECT_EQ(R_ViewDrawListRecord(&View(), 83), nullptr);

  RunJob(67);
  const GfxListDrawRecord* draws;
  ASSERT_EQ(R_GetListDrawLog(&draws), 1);
  EXPECT_EQ(draws[0].list, 1u);
  EXPECT_EQ(draws[0].drawer, R_DRAWER_PREPASS);

  R_ClearListDrawLog();
  RunJob(83);
  EXPECT_EQ(R_GetListDrawLog(&draws), 0);
  EXPECT_TRUE(SurfLists().empty());
  EXPECT_EQ(frame_->recordedLists[83].busy, 0);
  EXPECT_NE(frame_->recordedLists[83].commands, nullptr);
}

// The render thread executes a recorded list once and gives its context back; a list whose job
// found no free context is drawn by the render thread itself.
TEST_F(DrawJobTest, TheRenderThreadRunsRecordedListsAndDrawsTheOnesNoContextTook) {
  RunJob(R_LIST_OPAQUE);
  EXPECT_EQ(R_CountTakenDeferredContexts(), 1);
  Gpu_ClearRecords();
  EXPECT_FALSE(R_DrawListIsImmediate(frame_.get(), R_LIST_OPAQUE));
  EXPECT_EQ(Gpu_CountRecords("ExecuteCommandList"), 1);
  EXPECT_EQ(R_CountTakenDeferredContexts(), 0);
  EXPECT_EQ(frame_->recordedLists[R_LIST_OPAQUE].recorded, 0u);

  std::vector<GfxDeferredContext> taken;
  for (int i = 0; i < R_DEFERRED_CONTEXT_COUNT; i++) taken.push_back(R_AcquireDeferredContext());
  R_ClearSurfListLog();
  RunJob(R_LIST_SSS);
  EXPECT_TRUE(SurfLists().empty());
  EXPECT_EQ(frame_->recordedLists[R_LIST_SSS].busy, 0);
  EXPECT_EQ(frame_->recordedLists[R_LIST_SSS].commands, nullptr);
  EXPECT_TRUE(R_DrawListIsImmediate(frame_.get(), R_LIST_SSS));
  EXPECT_EQ(frame_->recordedLists[R_LIST_SSS].recorded, 0u);
  for (GfxDeferredContext& c : taken) R_ReleaseDeferredContext(c, nullptr);
}

// Lists recorded for passes that never ran give their contexts back with the scene's end.
TEST_F(DrawJobTest, UnexecutedListsAreDiscardedAndTheirContextsFreed) {
  for (uint32_t list : {0u, 14u, 27u}) RunJob(list);
  EXPECT_EQ(R_CountTakenDeferredContexts(), 3);
  Gpu_ClearRecords();
  R_DiscardRecordedDrawLists(frame_.get());
  EXPECT_EQ(R_CountTakenDeferredContexts(), 0);
  EXPECT_EQ(Gpu_CountRecords("ExecuteCommandList"), 0);
  for (uint32_t list : {0u, 14u, 27u}) {
    EXPECT_EQ(frame_->recordedLists[list].recorded, 0u);
    EXPECT_EQ(frame_->recordedLists[list].commands, nullptr);
  }
}

// The glass opaque list's job draws the frame's glass from the frame's glass mesh: entries of one
// state key whose indices follow each other become one draw, a gap starts the next.
TEST_F(DrawJobTest, TheGlassListDrawsItsPiecesFromTheFramesGlassMesh) {
  SortedTestMaterials materials;
  materials.Install(13);
  const GfxMeshBuffer& mesh = frame_->meshBuffers[R_GLASS_MESH_BUFFER];
  const uint64_t base = reinterpret_cast<uintptr_t>(mesh.indices ? mesh.indices : mesh.lastIndices);
  const uint64_t key = R_GlassStateKey(1, 0, 0);
  // Index addresses in bytes: 2 triangles at index 0, 1 right after them, 1 at index 30.
  const struct {
    uint16_t tris;
    uint64_t firstIndex;
  } pieces[] = {{2, 0}, {1, 12}, {1, 60}};
  GlassSurface surfaces[3] = {};
  for (int i = 0; i < 3; i++) {
    surfaces[i].key = key;
    surfaces[i].triCount = pieces[i].tris;
    surfaces[i].firstIndex = base + pieces[i].firstIndex;
  }
  View().drawLists[R_LIST_GLASS_OPAQUE] = {0, nullptr, {}, 3, surfaces, {}};
  Gpu_ClearRecords();
  RunJob(R_LIST_GLASS_OPAQUE);
  EXPECT_EQ(q7test::RecordsStartingWith("DrawIndexed"),
            (std::vector<std::string>{"DrawIndexed count=9 first=0 base=0", "DrawIndexed count=3 first=30 base=0"}));
  View().drawLists[R_LIST_GLASS_OPAQUE] = {};
  materials.Remove();
}

// The opaque list's job draws the view's model surface through the list executor while it
// records: the surface record the front end wrote in the frame's half of the scene surface area
// is drawn once for its bone, and the command list the job finished holds the list.
TEST_F(DrawJobTest, AJobDrawsItsListsSurfacesThroughTheExecutor) {
  SortedTestMaterials materials;
  materials.Install(13);
  FrameModelSurface model;
  ASSERT_TRUE(model.Add(frame_.get()));
  View().drawLists[R_LIST_OPAQUE] = {1, &model.entry, {}, 0, nullptr, {}};
  Gpu_ClearRecords();
  RunJob(R_LIST_OPAQUE);
  EXPECT_EQ(q7test::RecordsStartingWith("DrawIndexed"), std::vector<std::string>{"DrawIndexed count=15 first=0 base=0"});
  EXPECT_NE(frame_->recordedLists[R_LIST_OPAQUE].commands, nullptr);
  View().drawLists[R_LIST_OPAQUE] = {};
  materials.Remove();
}

// The decal list's job merges the view's light lists the front end handed over: the light's
// surface is drawn after the list's own, inside the light's rectangle, and the view's scissor
// comes back afterwards. The trans list's job merges them too.
TEST_F(DrawJobTest, TheDecalAndTransJobsDrawTheViewsLightListsInsideTheirRectangles) {
  SortedTestMaterials materials;
  materials.Install(13);
  // One surface, in the list and in the light's list (the light reaches it).
  FrameModelSurface model;
  ASSERT_TRUE(model.Add(frame_.get()));
  View().lightLists[0] = {};
  View().lightLists[0].models = {&model.entry, 1};
  View().lightLists[0].pass.lightIndex = 3;
  const int16_t rect[4] = {100, 50, 200, 120};
  memcpy(View().lightListRects[0], rect, sizeof(rect));
  View().lightListCount = 1;
  for (uint32_t list : {R_LIST_DECAL, R_LIST_TRANS}) {
    View().drawLists[list] = {1, &model.entry, {}, 0, nullptr, {}};
    Gpu_ClearRecords();
    RunJob(list);
    std::vector<std::string> order;
    for (int i = 0; i < Gpu_GetRecordCount(); i++) {
      const std::string line = Gpu_GetRecord(i);
      if (line.rfind("DrawIndexed", 0) == 0 || line.rfind("RSSetScissorRects count=1", 0) == 0) order.push_back(line);
    }
    // The pass's end gives the target's whole scissor back last.
    ASSERT_GE(order.size(), 5u) << list;
    const std::vector<std::string> tail(order.end() - 5, order.end() - 1);
    EXPECT_EQ(tail, (std::vector<std::string>{"DrawIndexed count=15 first=0 base=0",
                                              "RSSetScissorRects count=1 first=100,50,300,170",
                                              "DrawIndexed count=15 first=0 base=0",
                                              "RSSetScissorRects count=1 first=0,0,1280,720"}))
        << list;
    View().drawLists[list] = {};
  }
  View().lightListCount = 0;
  materials.Remove();
}

}  // namespace

TEST(ViewCodeMeshesTest, TheTransAndEmissiveListsDrawTheViewsCodeMeshSurfacesOfTheirStreams) {
  auto view = std::make_unique<GfxViewInfo>();
  GfxCodeMeshSurf trans[2] = {}, emissive[3] = {};
  view->codeMeshLists[R_CODE_MESH_STREAM_TRANS] = {2, trans, {}, 0, nullptr, {}};
  view->codeMeshLists[R_CODE_MESH_STREAM_EMISSIVE] = {3, emissive, {}, 0, nullptr, {}};
  const struct {
    uint32_t list;
    const void* entries;
    uint64_t count;
    uint32_t codeMeshNumber;  // 1 indexes the translucent stream's buffer, 0 the emissive's
  } cases[] = {
      {R_LIST_TRANS, trans, 2, 1},
      {R_LIST_EMISSIVE, emissive, 3, 0},
      {R_LIST_OPAQUE, nullptr, 0, 77},
      {R_LIST_DECAL, nullptr, 0, 77},
  };
  for (const auto& c : cases) {
    GfxDrawSurfList list = {};
    list.pass.codeMeshNumber = 77;
    R_AddViewCodeMeshes(view.get(), c.list, &list);
    EXPECT_EQ(list.codeMeshes.entries, c.entries) << c.list;
    EXPECT_EQ(list.codeMeshes.count, c.count) << c.list;
    EXPECT_EQ(list.pass.codeMeshNumber, c.codeMeshNumber) << c.list;
  }
  // A view that took no surfaces (no list copied into it) gives an empty stream.
  view->codeMeshLists[R_CODE_MESH_STREAM_TRANS] = {5, nullptr, {}, 0, nullptr, {}};
  GfxDrawSurfList list = {};
  R_AddViewCodeMeshes(view.get(), R_LIST_TRANS, &list);
  EXPECT_EQ(list.codeMeshes.entries, nullptr);
  EXPECT_EQ(list.codeMeshes.count, 0u);
}

// A job records a frame's spot shadow list while the back end holds no frame yet, or the one
// before (it has no spots): the spot's list is still drawn, from the list's frame's spot record.
TEST_F(DrawJobTest, AJobRecordingAheadDrawsItsListFramesSpotShadow) {
  frame_->spotShadowCount = 1;
  frame_->spotShadows[0] = {};
  auto before = std::make_unique<GfxBackEndData>();
  ForEachBackEndFrameAheadOfTheList(before.get(), [&] {
    R_ClearListDrawLog();
    RunJob(R_LIST_SPOT_SHADOW_FIRST);
    const GfxListDrawRecord* log;
    const int n = R_GetListDrawLog(&log);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(log[0].list, static_cast<uint32_t>(R_LIST_SPOT_SHADOW_FIRST));
    EXPECT_EQ(log[0].drawer, R_DRAWER_SPOT_SHADOW);
  });
  frame_->spotShadowCount = 0;
}

// A job records a frame's emissive list while the back end holds no frame yet, or the one
// before: the list's frame's particle clouds are still drawn.
TEST_F(DrawJobTest, AJobRecordingAheadDrawsItsListFramesParticleClouds) {
  SortedTestMaterials materials;
  materials.Install(R_TECHNIQUE_EMISSIVE);
  frame_->meshBuffers[7].vertexStride = 20;
  R_GetFrameCloudRecords(frame_.get())[5] = {};
  frame_->cloudEntries[0] = uint64_t{5} << 16;  // sorted material 0, record 5
  frame_->cloudEntryCount = 1;
  auto before = std::make_unique<GfxBackEndData>();
  ForEachBackEndFrameAheadOfTheList(before.get(), [&] {
    Gpu_ClearRecords();
    RunJob(R_LIST_EMISSIVE);
    EXPECT_EQ(q7test::RecordsStartingWith("DrawIndexed"), std::vector<std::string>{"DrawIndexed count=6144 first=0 base=0"});
  });
  frame_->cloudEntryCount = 0;
  materials.Remove();
}

// The frame's two mark lists become the decal list's mark stream: the world's surfaces, then the
// models', each entry naming its record by the surface's position, keyed by its sort key, at its
// first index, of its triangles and kind, its surface bytes and number as its state selector,
// stencil value and probe; a world surface's record holds its mark's centre and radius, and a
// layered one's its layers as role textures and constants. No other list takes marks.
TEST(FrameMarksTest, TheDecalListDrawsBothMarkListsAsEntriesWithTheirRecords) {
  auto frame = std::make_unique<GfxBackEndData>();
  GfxMarkDrawSurf* world = frame->worldMarks;
  world[0] = {4, 0, 0x1111, 0xA000, 0, 3, GFX_MARK_KIND_WORLD, 0, 9, 2, 0};
  world[1] = {1, 0, 0x2222, 0xA012, 0, 1, GFX_MARK_KIND_WORLD_LAYERED, 0, 0, 0, 0};
  frame->worldMarkList = {world, 2};
  frame->modelMarks[0] = {0, 0, 0x3333, 0xB000, 0, 2, GFX_MARK_KIND_ANIMATED_MODEL, 0, 0, 0x81, 7};
  frame->modelMarkList = {frame->modelMarks, 1};
  const float radius = 6.0f;
  GfxMarkDrawInfo& info = frame->worldMarkInfos[4];
  info.values[0] = 10;
  info.values[1] = -20;
  info.values[2] = 30;
  std::memcpy(&info.word, &radius, sizeof(radius));
  // Two layers, then one past the first empty entry that is not taken.
  alignas(8) static uint8_t images[3][64];
  GfxMarkDrawInfo& layered = frame->worldMarkInfos[1];
  for (int l : {0, 1, 3}) {
    layered.layers[l].value = reinterpret_cast<uintptr_t>(images[l == 3 ? 2 : l]);
    for (int k = 0; k < 4; k++) layered.layers[l].params[k] = 100u * l + k;
  }
  // A plain world mark's layers are not its roles.
  frame->worldMarkInfos[4].layers[0] = layered.layers[0];
  R_BuildFrameMarkEntries(frame.get());

  GfxDrawSurfList list = {};
  R_AddFrameMarks(frame.get(), R_LIST_DECAL, &list);
  ASSERT_EQ(list.marks.count, 3u);
  GfxMarkEntry e[3];
  std::memcpy(e, list.marks.entries, sizeof(e));
  const struct {
    uint64_t record, key, firstIndex;
    uint16_t triangles;
    uint8_t mode, selector, stencil;
    uint16_t probe;
  } expected[] = {{4, 0x1111, 0xA000, 3, 0, 9, 2, 0}, {1, 0x2222, 0xA012, 1, 1, 0, 0, 0},
                  {0, 0x3333, 0xB000, 2, 4, 0, 0x81, 7}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(e[i].record, expected[i].record) << i;
    EXPECT_EQ(e[i].stateKey, expected[i].key) << i;
    EXPECT_EQ(e[i].firstIndex, expected[i].firstIndex) << i;
    EXPECT_EQ(e[i].triCount, expected[i].triangles) << i;
    EXPECT_EQ(e[i].mode, expected[i].mode) << i;
    EXPECT_EQ(e[i].stateSelector, expected[i].selector) << i;
    EXPECT_EQ(e[i].stencil, expected[i].stencil) << i;
    EXPECT_EQ(e[i].lightProbe, expected[i].probe) << i;
  }
  const GfxMarkRecord& record = R_GetFrameMarkRecords(frame.get())[4];
  EXPECT_EQ(record.tessOrigin[0], 10.0f);
  EXPECT_EQ(record.tessOrigin[1], -20.0f);
  EXPECT_EQ(record.tessOrigin[2], 30.0f);
  EXPECT_EQ(record.tessScale, radius);
  EXPECT_EQ(record.roles[0].texture, nullptr);
  const GfxMarkRecord& roles = R_GetFrameMarkRecords(frame.get())[1];
  for (int r = 0; r < 2; r++) {
    EXPECT_EQ(roles.roles[r].texture, reinterpret_cast<const GfxImage*>(images[r])) << r;
    for (int k = 0; k < 4; k++) EXPECT_EQ(roles.roles[r].constants[k], 100u * r + k) << r;
  }
  for (int r = 2; r < GFX_MARK_ROLE_COUNT; r++) EXPECT_EQ(roles.roles[r].texture, nullptr) << r;

  for (uint32_t other : {R_LIST_OPAQUE, R_LIST_TRANS, R_LIST_EMISSIVE}) {
    GfxDrawSurfList none = {};
    R_AddFrameMarks(frame.get(), other, &none);
    EXPECT_EQ(none.marks.count, 0u) << other;
  }
  // A frame whose views took no marks draws none.
  frame->worldMarkList = frame->modelMarkList = {};
  R_BuildFrameMarkEntries(frame.get());
  GfxDrawSurfList empty = {};
  R_AddFrameMarks(frame.get(), R_LIST_DECAL, &empty);
  EXPECT_EQ(empty.marks.count, 0u);
}
