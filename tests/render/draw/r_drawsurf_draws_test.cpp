// The list executor over real per-technique draws: world runs through the stream drawers, static
// model groups through their walkers and model entries through the draws of their kind, with the
// device calls they leave and where each stream's cursor ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_model_surfaces.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_bmodel_draw.h"
#include "render/draw/r_code_constants.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_model_surf_draws.h"
#include "render/draw/r_rigid_draw.h"
#include "render/draw/r_smodel_draw.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_surface_draws.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_draw_lists.h"
#include "render/draw/r_techniques.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ents.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_smodel_select.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"
#include "support/gpu_record_lines.h"
#include "render/draw/draw_list_fixtures.h"
#include "support/render_recording_fixture.h"

namespace {

using q7test::RecordsStartingWith;

constexpr uint32_t kLit = 13;

class DrawSurfDrawsTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    R_CreateFixedConstantBuffers();
    materials_.Install(kLit);

    cache_.context = nullptr;
    R_ResetGpuStateCache(&cache_);
    R_InitCodeState(&state_, R_GetDefaultCodeStateTemplate(), false);
    indices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX, 1024, nullptr);
    vertices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 4096, nullptr);
    context_ = {{&state_, &cache_}, nullptr, 0, nullptr, 0, nullptr};
    list_.pass.techniqueType = kLit;
    R_ClearSurfaceDrawLog();
  }
  void TearDown() override {
    R_SetDrawWorld(nullptr);
    R_SetDrawSurfWorldSurfaces(nullptr, 0);
    R_SetStaticModelDrawWorld(nullptr);
    materials_.Remove();
    Gpu_ReleaseBuffer(indices_);
    Gpu_ReleaseBuffer(vertices_);
    R_ReleaseFixedConstantBuffers();
    RecordingDeviceTest::TearDown();
  }
  MaterialPass& Pass(int material) { return materials_.Pass(material); }
  void Draw() {
    R_SetSurfaceDrawLogBase(&list_);
    Gpu_ClearRecords();
    R_DrawSurfList(&context_, &list_);
  }
  // Per executor run: the stream and the bytes it covered.
  std::vector<std::pair<int, uint32_t>> Runs() {
    const GfxSurfaceDrawRecord* r;
    const int n = R_GetSurfaceDrawLog(&r);
    std::vector<std::pair<int, uint32_t>> out;
    for (int i = 0; i < n; i++) out.emplace_back(r[i].stream, r[i].bytes);
    return out;
  }

  SortedTestMaterials materials_;
  GfxGpuStateCache cache_;
  GfxCodeState state_;
  GpuBuffer* indices_;
  GpuBuffer* vertices_;
  GfxDrawSurfContext context_;
  GfxDrawSurfList list_ = {};
};

// World surfaces 0-2 of material 0 and 3 of material 1. One run spans the groups of one state
// key, each group drawn by the stream drawer; the next material is a run of its own.
TEST_F(DrawSurfDrawsTest, WorldRunsDrawEachGroupOfTheirStateKey) {
  GfxWorldSurface surfaces[4] = {{0, 10, 1.0f, 4, 0, 100, 0, nullptr, 0},
                                 {0, 14, 1.0f, 2, 0, 112, 0, nullptr, 0},
                                 {0, 20, 1.0f, 1, 0, 200, 0, nullptr, 0},
                                 {0, 30, 1.0f, 5, 0, 300, 0, nullptr, 0}};
  GfxCullBox boxes[4] = {};
  GfxDrawWorld world = {};
  world.surfaces = surfaces;
  world.surfaceCount = 4;
  world.surfaceBoxes = boxes;
  world.vertexBuffer = vertices_;
  R_SetDrawWorld(&world);
  const GfxModelDrawSurf table[4] = {{0, 0}, {0, 0}, {0, 0}, {1ull << 50, 0}};
  R_SetDrawSurfWorldSurfaces(table, 4);
  // Group {0-1 merged}, group {2}, group {3}, then the terminating word.
  const uint32_t words[] = {0x10001, 0, 0x10000, 2, 0x10000, 3, 0x10000};
  const uint16_t sorts[3] = {};
  list_.worldA = {7, words, sorts};
  Draw();
  EXPECT_EQ(RecordsStartingWith("DrawIndexed"),
            (std::vector<std::string>{"DrawIndexed count=18 first=100 base=0", "DrawIndexed count=3 first=200 base=0",
                                      "DrawIndexed count=15 first=300 base=0"}));
  EXPECT_EQ(Runs(), (std::vector<std::pair<int, uint32_t>>{{GFX_DS_WORLD_A, 16}, {GFX_DS_WORLD_A, 8}}));
}

// Without a loaded world the drawer has nothing to draw; the run is still passed over whole.
TEST_F(DrawSurfDrawsTest, AWorldRunWithoutAWorldIsPassedOver) {
  const uint32_t words[] = {0x10000, 0, 0x10000, 1, 0x10000};
  list_.worldA = {5, words, nullptr};
  Draw();
  EXPECT_TRUE(RecordsStartingWith("DrawIndexed").empty());
  EXPECT_EQ(Runs(), (std::vector<std::pair<int, uint32_t>>{{GFX_DS_WORLD_A, 16}}));
}

// Two draw surfaces of one state key, of one and two instance words, make one run: the walker
// draws every model of every word with the pass's precompiled routine. A pass without a
// precompiled index draws nothing but the run still ends after its entries.
TEST_F(DrawSurfDrawsTest, StaticModelRunsWalkEveryDrawSurfaceOfTheRun) {
  XModelSurface surface = {};
  surface.triCount = 12;
  surface.indexBuffer = indices_;
  surface.vertexBuffer = vertices_;
  GfxStaticModelInst insts[3] = {};
  GfxStaticModelDrawWorld smodels = {};
  smodels.insts = insts;
  smodels.count = 3;
  R_SetStaticModelDrawWorld(&smodels);
  // The instance record at word 1: the surface array, two models.
  alignas(8) uint8_t instance[32] = {};
  const XModelSurface* array = &surface;
  std::memcpy(instance + 4, &array, sizeof(array));
  const uint16_t record[3] = {2, 0, 2};
  std::memcpy(instance + 12, record, sizeof(record));
  alignas(8) uint8_t surfs[12 + 16] = {};
  const uint64_t one = 0, two = 1ull << 39;
  const uint32_t word = 1u << 4;
  std::memcpy(surfs, &one, 8);
  std::memcpy(surfs + 8, &word, 4);
  std::memcpy(surfs + 12, &two, 8);
  std::memcpy(surfs + 20, &word, 4);
  std::memcpy(surfs + 24, &word, 4);
  list_.staticModels[0] = {sizeof(surfs), surfs, instance};

  Pass(0).precompiledIndex = 2;
  Draw();
  EXPECT_EQ(RecordsStartingWith("DrawIndexed").size(), 6u);
  EXPECT_EQ(Runs(), (std::vector<std::pair<int, uint32_t>>{{GFX_DS_STATIC_MODEL_1, 28}}));

  Pass(0).precompiledIndex = 0;
  R_ClearSurfaceDrawLog();
  Draw();
  EXPECT_TRUE(RecordsStartingWith("DrawIndexed").empty());
  EXPECT_EQ(Runs(), (std::vector<std::pair<int, uint32_t>>{{GFX_DS_STATIC_MODEL_1, 28}}));

  // The stream's vertex layout follows the pass's precompiled index: 4 and 5 their own, else 1.
  for (const auto& [index, layout] : {std::pair{2, 1}, std::pair{4, 4}, std::pair{5, 5}}) {
    Pass(0).precompiledIndex = static_cast<uint8_t>(index);
    cache_.vertexFormat = 0;
    Draw();
    EXPECT_EQ(cache_.vertexFormat, layout) << "index " << index;
  }
}

// The scene surface record the front end writes for a model surface is what the rigid draw
// reads: a kind-9 entry naming it draws the surface once for its bone, from the frame's half of
// the scene surface area. A kind with no draw yet (brush models) passes its run over.
TEST_F(DrawSurfDrawsTest, AModelEntryDrawsTheFrontEndsSceneSurfaceRecord) {
  XModelSurface surface = {};
  surface.triCount = 7;
  surface.indexBuffer = indices_;
  surface.vertexBuffer = vertices_;
  auto frame = std::make_unique<GfxBackEndData>();
  uint64_t record = 0;
  ASSERT_TRUE(AddTestSceneSurfaceRecord(&surface, 8.0f, frame.get(), &record));
  context_.frame = frame.get();
  const GfxModelDrawSurf models[] = {{record, uint64_t{9} << 25}, {0, uint64_t{8} << 25}};
  list_.models = {models, 2};
  Draw();
  EXPECT_EQ(RecordsStartingWith("DrawIndexed"), std::vector<std::string>{"DrawIndexed count=21 first=0 base=0"});
  EXPECT_EQ(Runs(), (std::vector<std::pair<int, uint32_t>>{{GFX_DS_MODEL, 16}, {GFX_DS_MODEL, 16}}));
}

// A view list as each of the back end's own drawers draws it: a world run (no world loaded: the
// run is passed over whole), a static-model group and a model entry of a kind without a draw.
// The depth prepass draws them in the technique type of its variant, its alternative drawer
// (by distance) too, and a material without the variant's technique with the plain prepass's;
// the spot shadow draws every stream, its world drawer only the world's run and its static
// drawer everything but the world's.
TEST_F(DrawSurfDrawsTest, TheBackEndsDrawersDrawTheirShareOfAViewList) {
  materials_.Install(3);
  materials_.Install(R_TECHNIQUE_SHADOW_CASTER);
  XModelSurface surface = {};
  surface.triCount = 2;
  surface.indexBuffer = indices_;
  surface.vertexBuffer = vertices_;
  GfxStaticModelInst insts[1] = {};
  GfxStaticModelDrawWorld smodels = {};
  smodels.insts = insts;
  smodels.count = 1;
  R_SetStaticModelDrawWorld(&smodels);
  alignas(8) uint8_t instance[16] = {};
  const XModelSurface* array = &surface;
  std::memcpy(instance + 4, &array, sizeof(array));
  const uint16_t one = 1;
  std::memcpy(instance + 12, &one, sizeof(one));
  alignas(8) uint8_t group[12] = {};
  const uint32_t word = 1u << 4;
  std::memcpy(group + 8, &word, 4);
  const uint32_t words[] = {0x10000, 0, 0x10000};
  const uint16_t sorts[1] = {};
  const GfxModelDrawSurf models[] = {{0, uint64_t{8} << 25}};
  auto view = std::make_unique<GfxViewInfo>();
  GfxDrawList& record = view->drawLists[R_LIST_OPAQUE];
  record.world[0] = {3, words, sorts};
  record.staticModels[0] = {sizeof(group), group, instance};
  record.surfaces = models;
  record.surfaceCount = 1;
  using Streams = std::vector<int>;
  const Streams all = {GFX_DS_WORLD_A, GFX_DS_STATIC_MODEL_1, GFX_DS_MODEL};
  const struct {
    GfxListDrawer drawer;
    uint32_t variant;
    Streams drawn;
  } cases[] = {
      {R_DRAWER_PREPASS, 3, all},
      {R_DRAWER_PREPASS, 0, {}},  // no material has a technique of type 0
      {R_DRAWER_PREPASS_ALTERNATE, 3, all},
      {R_DRAWER_SPOT_SHADOW, 0, all},
      {R_DRAWER_SPOT_WORLD, 0, {GFX_DS_WORLD_A}},
      {R_DRAWER_SPOT_STATIC_MODELS, 0, {GFX_DS_STATIC_MODEL_1, GFX_DS_MODEL}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "drawer " << c.drawer << ", variant " << c.variant);
    R_ClearSurfaceDrawLog();
    R_DrawViewListSurfaces({&state_, &cache_}, view.get(), R_LIST_OPAQUE, c.drawer, c.variant);
    Streams drawn;
    for (const auto& run : Runs()) drawn.push_back(run.first);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, c.drawn);
  }
  // Materials with the plain prepass technique alone: the variant draws with it.
  SortedTestMaterials plain;
  plain.Install(0);
  R_ClearSurfaceDrawLog();
  R_DrawViewListSurfaces({&state_, &cache_}, view.get(), R_LIST_OPAQUE, R_DRAWER_PREPASS, R_TECHNIQUE_PREPASS_VARIANT);
  EXPECT_EQ(Runs().size(), all.size()) << "the variant falls back to the plain prepass technique";
}

// Skinned entries draw their surface's triangles from the frame's skinned-vertex buffer at
// the offset of their skinning record, 32 bytes a vertex: the GPU-written buffer with compute
// skinning, else the processor's. A record whose vertices would pass the cache draws nothing.
TEST_F(DrawSurfDrawsTest, SkinnedEntriesDrawFromTheSkinnedVertexBufferAtTheirOffsets) {
  XModelSurface surface = {};
  surface.flags = XSURFACE_FLAG_SKINNED;
  surface.vertCount = 40;
  surface.triCount = 5;
  surface.indexBuffer = indices_;
  GpuBuffer* processorWritten = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 4096, nullptr);
  GpuBuffer* gpuWritten = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_RAW, 4096, nullptr);
  GfxVertexStream stream = {};
  stream.buffer = processorWritten;
  stream.rawBuffer = gpuWritten;
  auto frame = std::make_unique<GfxBackEndData>();
  frame->dynamicVb = &stream;
  R_BeginSceneSurfaceFrame();
  const uint32_t offsets[2] = {3 * 1024, GFX_SKINNED_CACHE_BYTES - 39 * 32};
  uint64_t keys[2];
  for (int i = 0; i < 2; i++) {
    GfxSkinnedSurfaceRecord rec = {};
    rec.word0 = offsets[i];
    rec.surface = &surface;
    keys[i] = AddSurfaceRecord(rec);
  }
  uint32_t bytes;
  frame->frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
  context_.frame = frame.get();
  const GfxModelDrawSurf models[] = {{keys[0], uint64_t{10} << 25}, {keys[1], uint64_t{10} << 25}};
  list_.models = {models, 2};
  for (const bool compute : {true, false}) {
    SCOPED_TRACE(compute ? "compute skinning" : "processor skinning");
    R_SetComputeSkinning(compute);
    R_ResetGpuStateCache(&cache_);
    Draw();
    EXPECT_EQ(RecordsStartingWith("DrawIndexed"), std::vector<std::string>{"DrawIndexed count=15 first=0 base=0"});
    EXPECT_EQ(cache_.vertexBuffers[0], compute ? gpuWritten : processorWritten);
    EXPECT_EQ(cache_.offsets[0], offsets[0]);
    EXPECT_EQ(cache_.strides[0], 32u);
    EXPECT_EQ(cache_.indexBuffer, indices_);
  }
  R_SetComputeSkinning(false);
  Gpu_ReleaseBuffer(gpuWritten);
  Gpu_ReleaseBuffer(processorWritten);
}

// Subdivision patches, rigid (kind 13) and skinned (kind 14), draw with 16-point patch lists and
// leave triangle lists bound, whatever was bound before their run.
TEST_F(DrawSurfDrawsTest, SubdivisionPatchesLeaveTriangleListsBound) {
  auto frame = std::make_unique<GfxBackEndData>();
  XModelSurface rigid = {};
  rigid.triCount = 7;
  rigid.indexBuffer = indices_;
  rigid.vertexBuffer = vertices_;
  uint64_t rigidRecord = 0;
  ASSERT_TRUE(AddTestSceneSurfaceRecord(&rigid, 8.0f, frame.get(), &rigidRecord));  // begins the frame
  XModelSurface surface = {};
  surface.flags = XSURFACE_FLAG_SKINNED;
  GfxSkinnedSurfaceRecord rec = {};
  rec.surface = &surface;
  const uint64_t skinnedRecord = AddSurfaceRecord(rec);
  uint32_t bytes;
  frame->frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
  context_.frame = frame.get();
  const std::pair<const char*, GfxModelDrawSurf> cases[] = {
      {"rigid patches", {rigidRecord, uint64_t{13} << 25}},
      {"skinned patches", {skinnedRecord, uint64_t{14} << 25}},
  };
  for (const auto& [what, model] : cases) {
    SCOPED_TRACE(what);
    R_ClearSurfaceDrawLog();
    list_.models = {&model, 1};
    R_SetPrimitiveTopology(&cache_, R_TOPOLOGY_PATCH_LIST_16);
    Draw();
    EXPECT_EQ(cache_.topology, R_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, uint32_t>>{{GFX_DS_MODEL, 16}}));
  }
}

// Skinned entries (kind 10) of one run split into batches: each batch takes its first entry's
// lighting record (with model state: the view mode and depth range, sent once a batch);
// technique type 13 also tells the state selector apart and draws each entry under its stencil
// byte. What the draw log leaves: the
// batches, and the stencil value each draw ran under.
TEST_F(DrawSurfDrawsTest, SkinnedRunsBreakIntoBatchesByStencilAndLightingRecord) {
  XModelSurface surface = {};
  surface.flags = XSURFACE_FLAG_SKINNED;
  surface.vertCount = 4;
  surface.triCount = 2;
  surface.indexBuffer = indices_;
  GpuBuffer* skinned = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 4096, nullptr);
  GfxVertexStream stream = {};
  stream.buffer = skinned;
  auto frame = std::make_unique<GfxBackEndData>();
  frame->dynamicVb = &stream;
  context_.frame = frame.get();

  GfxSceneSpecialModel* records = frame->specialModels;  // 0: none
  frame->specialModelCount = 4;
  records[1].fade = 1.0f;
  records[2] = records[1];   // equal to 1
  records[3] = records[1];   // set per case
  struct Entry {
    uint8_t stencil;
    bool lit;  // word 0 bit 44
    uint16_t lighting;
    uint8_t selector = 0;  // word 0 bits 45-49
  };
  struct Case {
    const char* what;
    uint32_t technique;
    uint32_t modelState;
    void (*third)(GfxSceneSpecialModel*);  // record 3
    Entry entries[3];
    int batches;  // with model state
    std::vector<uint32_t> stencils;  // per draw; empty: never set
  };
  const auto same = [](GfxSceneSpecialModel*) {};
  const Case cases[] = {
      {"one batch", 13, 1, same, {{5, false, 0}, {5, false, 0}, {5, false, 0}}, 1, {5, 5, 5}},
      {"technique 13 draws each entry under its stencil byte", 13, 1, same,
       {{5, false, 0}, {5, false, 0}, {7, false, 0}}, 1, {5, 5, 7}},
      {"other techniques leave the stencil alone", 2, 1, same, {{5, false, 0}, {5, false, 0}, {7, false, 0}}, 1, {}},
      {"technique 13 breaks at a state selector change", 13, 1, same,
       {{5, false, 0, 0}, {5, false, 0, 0}, {5, false, 0, 3}}, 2, {5, 5, 5}},
      {"other techniques keep the batch", 2, 1, same, {{5, false, 0, 0}, {5, false, 0, 0}, {5, false, 0, 3}}, 1, {}},
      {"equal records of another index keep it", 2, 1, same, {{0, true, 1}, {0, true, 2}, {0, true, 3}}, 1, {}},
      {"a record in another view mode breaks it", 2, 1,
       [](GfxSceneSpecialModel* r) { r->flags = GFX_MODEL_LIGHTING_VIEW_MODE; },
       {{0, true, 1}, {0, true, 2}, {0, true, 3}}, 2, {}},
      {"without bit 44 the records are not compared", 2, 1,
       [](GfxSceneSpecialModel* r) { r->flags = GFX_MODEL_LIGHTING_VIEW_MODE; },
       {{0, false, 1}, {0, false, 2}, {0, false, 3}}, 1, {}},
      {"a NaN always breaks it", 2, 1, [](GfxSceneSpecialModel* r) { r->fade = std::nanf(""); },
       {{0, true, 1}, {0, true, 2}, {0, true, 3}}, 2, {}},
      {"extra data counts only when the first record uses it", 2, 1,
       [](GfxSceneSpecialModel* r) { r->extended[0] = 1; }, {{0, true, 1}, {0, true, 2}, {0, true, 3}}, 1, {}},
      {"a batch restarts at the record that broke it", 2, 1,
       [](GfxSceneSpecialModel* r) { r->extra = 9; }, {{0, true, 1}, {0, true, 3}, {0, true, 3}}, 2, {}},
      {"technique 13 without model state still sets each stencil", 13, 0, same,
       {{3, false, 0}, {4, false, 0}, {4, false, 0}}, 0, {3, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    records[3] = records[1];
    c.third(&records[3]);
    R_BeginSceneSurfaceFrame();
    GfxModelDrawSurf models[3];
    for (int i = 0; i < 3; i++) {
      GfxSkinnedSurfaceRecord rec = {};
      rec.word0 = 128u * i;
      rec.specialIndex = c.entries[i].lighting;
      rec.surface = &surface;
      const uint64_t key = AddSurfaceRecord(rec) | uint64_t{c.entries[i].stencil} << 36 |
                           (c.entries[i].lit ? R_DRAWSURF_SPECIAL_MODEL_BIT : 0) | uint64_t{c.entries[i].selector} << 45;
      models[i] = {key, uint64_t{10} << 25};
    }
    uint32_t bytes;
    frame->frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
    if (c.technique != kLit) {
      materials_.Remove();
      materials_.Install(c.technique);
    }
    list_.pass.techniqueType = c.technique;
    list_.pass.modelStateFlag = c.modelState;
    list_.models = {models, 3};
    R_ResetGpuStateCache(&cache_);
    const uint32_t before = 0xEE;
    cache_.stencilRef = before;
    Draw();
    // Per draw the stencil value last set; batches: the viewports sent between draws, plus one.
    std::vector<uint32_t> stencils;
    uint32_t ref = before;
    int draws = 0, pending = 0, viewportsBetween = 0;
    for (int i = 0; i < Gpu_GetRecordCount(); i++) {
      const char* line = Gpu_GetRecord(i);
      unsigned value;
      if (sscanf(line, "OMSetDepthStencilState ref=%u", &value) == 1) ref = value;
      if (strncmp(line, "RSSetViewports", 14) == 0) pending++;
      if (strncmp(line, "DrawIndexed", 11) == 0) {
        if (draws++) viewportsBetween += pending;
        pending = 0;
        stencils.push_back(ref);
      }
    }
    EXPECT_EQ(draws, 3);
    if (c.stencils.empty()) {
      EXPECT_EQ(stencils, std::vector<uint32_t>(3, before));
    } else {
      EXPECT_EQ(stencils, c.stencils);
    }
    if (c.modelState) {
      EXPECT_EQ(1 + viewportsBetween, c.batches);
    }
    if (c.technique != kLit) {
      materials_.Remove();
      materials_.Install(kLit);
    }
  }
  list_.pass.modelStateFlag = 0;
  Gpu_ReleaseBuffer(skinned);
}

// The scene's special models reach the frame through the front end's copy, and under a
// model-state pass each skinned and rigid batch draws under its own first entry's record: the
// skinned batches by their view mode (a new depth range between them), the rigid ones by their
// script value. An index past the frame's count is the all-zero record, whatever the frame's
// array holds there.
TEST_F(DrawSurfDrawsTest, EachModelBatchTakesItsOwnSpecialModelRecordFromTheFrame) {
  XModelSurface skinnedSurface = {};
  skinnedSurface.flags = XSURFACE_FLAG_SKINNED;
  skinnedSurface.vertCount = 4;
  skinnedSurface.triCount = 2;
  skinnedSurface.indexBuffer = indices_;
  XModelSurface rigidSurface = {};
  rigidSurface.triCount = 3;
  rigidSurface.indexBuffer = indices_;
  rigidSurface.vertexBuffer = vertices_;
  GpuBuffer* skinned = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 4096, nullptr);
  GfxVertexStream stream = {};
  stream.buffer = skinned;
  auto frame = std::make_unique<GfxBackEndData>();
  frame->dynamicVb = &stream;
  frame->specialModels[3].alpha = 9.0f;  // stale: past the count the front end hands over

  GfxSceneLists* lists = R_GetSceneLists();
  lists->specialModels[1] = {};
  lists->specialModels[1].alpha = 0.25f;
  lists->specialModels[2] = {};
  lists->specialModels[2].flags = GFX_MODEL_LIGHTING_VIEW_MODE;
  lists->specialModels[2].alpha = 0.75f;
  lists->specialModelCount = 3;
  auto parms = std::make_unique<GfxSceneParms>();
  parms->def.noDynamicLights = 1;
  auto view = std::make_unique<GfxSceneView>();
  R_SetGenDrawSurfsTarget(0, frame.get(), &frame->views[0]);
  R_PrepareDynamicLights(view.get(), parms.get(), 0);
  R_SetGenDrawSurfsTarget(0, nullptr, nullptr);
  lists->specialModels[1] = lists->specialModels[2] = {};
  lists->specialModelCount = 1;
  ASSERT_EQ(frame->specialModelCount, 3u);

  R_BeginSceneSurfaceFrame();
  struct Entry {
    uint32_t kind;
    uint16_t special;
  } const entries[] = {{10, 1}, {10, 2}, {9, 1}, {9, 2}, {9, 3}};
  GfxModelDrawSurf models[5];
  for (int i = 0; i < 5; i++) {
    GfxSkinnedSurfaceRecord rec = {};
    rec.specialIndex = entries[i].special;
    const bool rigid = entries[i].kind == 9;
    rec.word0 = rigid ? R_RIGID_NOT_DRAWN - 1 : 128u * i;
    rec.motionPair = R_RIGID_NO_MOTION;
    rec.surface = rigid ? &rigidSurface : &skinnedSurface;
    const float scale = 1.0f;
    if (rigid) memcpy(&rec.subdivOffset, &scale, sizeof(scale));
    const GfxRigidBoneRecord bone = {{0, 0, 0, 1}, {0, 0, 0}, 65535};
    models[i] = {AddSurfaceRecord(rec, &bone, 1) | R_DRAWSURF_SPECIAL_MODEL_BIT, uint64_t{entries[i].kind} << 25};
  }
  uint32_t bytes;
  frame->frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
  context_.frame = frame.get();
  constexpr uint32_t kTechnique = 2;
  materials_.Remove();
  materials_.Install(kTechnique);
  list_.pass.techniqueType = kTechnique;
  list_.pass.modelStateFlag = 1;
  list_.models = {models, 5};
  R_ResetGpuStateCache(&cache_);
  const uint16_t scriptVersion = R_GetCodeConstantVersion(&state_, CONST_SRC_CODE_SCRIPT_PARMS);
  Draw();

  // The viewports sent before each draw: the second skinned batch moved the depth range.
  std::vector<int> viewportsBefore;
  int pending = 0;
  for (int i = 0; i < Gpu_GetRecordCount(); i++) {
    const char* line = Gpu_GetRecord(i);
    if (strncmp(line, "RSSetViewports", 14) == 0) pending++;
    if (strncmp(line, "DrawIndexed", 11) == 0) {
      viewportsBefore.push_back(pending);
      pending = 0;
    }
  }
  ASSERT_EQ(viewportsBefore.size(), 5u);
  EXPECT_GE(viewportsBefore[1], 1);
  // Three rigid batches, each setting its own record's value; the last is the all-zero record.
  EXPECT_EQ(static_cast<uint16_t>(R_GetCodeConstantVersion(&state_, CONST_SRC_CODE_SCRIPT_PARMS) - scriptVersion), 3);
  EXPECT_EQ(state_.constants.vectors[CONST_SRC_CODE_SCRIPT_PARMS].v[0], 0.0f);
  EXPECT_EQ(state_.scriptValue, 0.0f);

  list_.pass.modelStateFlag = 0;
  list_.pass.techniqueType = kLit;
  materials_.Remove();
  materials_.Install(kLit);
  Gpu_ReleaseBuffer(skinned);
}

// A lit effect model's record carries its lit, unlit and emissive colours; a rigid entry drawn
// under it with an effect material leaves the lit colour in the effect-colour constant on a plain
// pass, the unlit one and the emissive colour on an emissive pass, and the 11 colours stashed.
// Another material keeps the constants as they were; a record without the flag stashes nothing.
TEST_F(DrawSurfDrawsTest, ARigidEffectModelDrawsUnderItsRecordsEffectColours) {
  XModelSurface rigidSurface = {};
  rigidSurface.triCount = 3;
  rigidSurface.indexBuffer = indices_;
  rigidSurface.vertexBuffer = vertices_;
  auto frame = std::make_unique<GfxBackEndData>();
  const float colours[11] = {0.9f, 0.8f, 0.7f, 1.0f, 0.1f, 0.2f, 0.3f, 0.5f, 4.0f, 5.0f, 6.0f};
  GfxSceneSpecialModel lit = {};
  lit.flags = R_DRAW_FLAG_EFFECT_COLORS;
  memcpy(lit.extended, colours, sizeof(lit.extended));
  memcpy(&lit.extendedLast, colours + 10, sizeof(lit.extendedLast));
  GfxSceneSpecialModel unflagged = lit;
  unflagged.flags = 0;
  frame->specialModelCount = 2;
  context_.frame = frame.get();
  constexpr uint32_t kTechnique = 2;
  materials_.Remove();
  materials_.Install(kTechnique);
  list_.pass.techniqueType = kTechnique;
  list_.pass.modelStateFlag = 1;
  struct Case {
    const char* what;
    uint8_t category;
    uint8_t emissive;
    const GfxSceneSpecialModel* record;
    const float* colour;  // null: the constant untouched
    bool emissiveWritten;
    bool stashed;
  } const cases[] = {
      {"plain pass of an effect material: the lit colour", 4, 0, &lit, colours, false, true},
      {"emissive pass: the unlit colour and the emissive one", 28, 1, &lit, colours + 4, true, true},
      {"not an effect material", 5, 1, &lit, nullptr, false, true},
      {"a record without the flag stashes nothing", 4, 0, &unflagged, colours, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame->specialModels[1] = *c.record;
    materials_.At(0).stateCategory = c.category;
    Pass(0).emissive = c.emissive;
    R_BeginSceneSurfaceFrame();
    GfxSkinnedSurfaceRecord rec = {};
    rec.specialIndex = 1;
    rec.word0 = R_RIGID_NOT_DRAWN - 1;
    rec.motionPair = R_RIGID_NO_MOTION;
    rec.surface = &rigidSurface;
    const float scale = 1.0f;
    memcpy(&rec.subdivOffset, &scale, sizeof(scale));
    const GfxRigidBoneRecord bone = {{0, 0, 0, 1}, {0, 0, 0}, 65535};
    const GfxModelDrawSurf model = {AddSurfaceRecord(rec, &bone, 1) | R_DRAWSURF_SPECIAL_MODEL_BIT, uint64_t{9} << 25};
    uint32_t bytes;
    frame->frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
    list_.models = {&model, 1};
    R_ResetGpuStateCache(&cache_);
    R_InitCodeState(&state_, R_GetDefaultCodeStateTemplate(), false);
    state_.drawFlags = c.stashed ? 0 : R_DRAW_FLAG_EFFECT_COLORS;  // an earlier object's
    Draw();
    EXPECT_EQ(RecordsStartingWith("DrawIndexed").size(), 1u);
    const float* colour = R_GetCodeConstant(&state_, CONST_SRC_CODE_EFFECT_MODEL_COLOR);
    if (c.colour) {
      EXPECT_EQ(std::vector<float>(colour, colour + 4), std::vector<float>(c.colour, c.colour + 4));
    } else {
      EXPECT_EQ(R_GetCodeConstantVersion(&state_, CONST_SRC_CODE_EFFECT_MODEL_COLOR), 0);
    }
    const float* emissive = R_GetCodeConstant(&state_, CONST_SRC_CODE_EFFECT_MODEL_COLOR_EMISSIVE);
    if (c.emissiveWritten) {
      EXPECT_EQ(std::vector<float>(emissive, emissive + 4), (std::vector<float>{4.0f, 5.0f, 6.0f, 0.0f}));
    } else {
      EXPECT_EQ(R_GetCodeConstantVersion(&state_, CONST_SRC_CODE_EFFECT_MODEL_COLOR_EMISSIVE), 0);
    }
    EXPECT_EQ((state_.drawFlags & R_DRAW_FLAG_EFFECT_COLORS) != 0, c.stashed);
    if (c.stashed) {
      EXPECT_EQ(memcmp(state_.effectColors, colours, sizeof(colours)), 0);
    }
  }
  materials_.At(0).stateCategory = 0;
  Pass(0).emissive = 0;
  list_.pass.modelStateFlag = 0;
  list_.pass.techniqueType = kLit;
  materials_.Remove();
  materials_.Install(kLit);
}

TEST(ModelLightingTest, RecordsDifferInTheFieldsThatChangeTheDrawState) {
  GfxSceneSpecialModel base = {};
  base.fade = 1.0f;
  base.alpha = 2.0f;
  struct Case {
    const char* what;
    void (*change)(GfxSceneSpecialModel*);
    bool differs;
  } const cases[] = {
      {"nothing", [](GfxSceneSpecialModel*) {}, false},
      {"view mode bit", [](GfxSceneSpecialModel* r) { r->flags ^= 0x1; }, true},
      {"lighting mode", [](GfxSceneSpecialModel* r) { r->flags ^= 0x40000; }, true},
      {"a flag outside the compared bits", [](GfxSceneSpecialModel* r) { r->flags ^= 0x2; }, false},
      {"extra data, not in use", [](GfxSceneSpecialModel* r) { r->extended[5] = 1; }, false},
      {"last word, not in use", [](GfxSceneSpecialModel* r) { r->extendedLast = 3; }, false},
      {"first float", [](GfxSceneSpecialModel* r) { r->fade = 1.5f; }, true},
      {"the word", [](GfxSceneSpecialModel* r) { r->extra = 1; }, true},
      {"second float", [](GfxSceneSpecialModel* r) { r->alpha = -2.0f; }, true},
      {"the 16-byte block", [](GfxSceneSpecialModel* r) { r->boneRotation[3] = 1.0f; }, true},
  };
  for (const Case& c : cases) {
    GfxSceneSpecialModel other = base;
    c.change(&other);
    EXPECT_EQ(R_ModelLightingDiffers(&base, &other), c.differs) << c.what;
  }
  // With the extra data in use, it and the last word count; a NaN never equals itself.
  GfxSceneSpecialModel extra = base;
  extra.flags = GFX_MODEL_LIGHTING_EXTRA;
  GfxSceneSpecialModel other = extra;
  other.extended[9] = 1;
  EXPECT_TRUE(R_ModelLightingDiffers(&extra, &other));
  other = extra;
  other.extendedLast = 1;
  EXPECT_TRUE(R_ModelLightingDiffers(&extra, &other));
  GfxSceneSpecialModel nan = base;
  nan.fade = std::nanf("");
  EXPECT_TRUE(R_ModelLightingDiffers(&nan, &nan));
}

}  // namespace

namespace {

// A brush model's block in the frame's scene surfaces: its placement, then one entry per surface
// naming the world's record; the keys' word-index bits of the entries.
std::vector<uint64_t> AddBrushBlock(const GfxBrushPlacement& placement, std::initializer_list<const GfxWorldSurface*> surfaces) {
  const uint32_t n = static_cast<uint32_t>(surfaces.size());
  const int32_t at = R_AllocSceneSurfaceBytes(sizeof(placement) + n * sizeof(GfxBrushSurfaceEntry));
  if (at < 0) {
    ADD_FAILURE() << "the scene surface buffer is full";
    return {};
  }
  uint8_t* block = R_GetSceneSurfaceBuffer() + at;
  memcpy(block, &placement, sizeof(placement));
  std::vector<uint64_t> keys;
  uint32_t i = 0;
  for (const GfxWorldSurface* s : surfaces) {
    const GfxBrushSurfaceEntry entry = {reinterpret_cast<const GfxBrushPlacement*>(block), s, nullptr};
    const uint32_t offset = static_cast<uint32_t>(at) + sizeof(placement) + i++ * sizeof(entry);
    memcpy(R_GetSceneSurfaceBuffer() + offset, &entry, sizeof(entry));
    keys.push_back(uint64_t{offset / 4} << 20);
  }
  return keys;
}

}  // namespace

// Kind 8: each entry draws its world surface's indices from the world's buffers, under the
// object matrix of its brush model's placement; an entry whose key points past the frame's
// scene surfaces draws nothing.
TEST_F(DrawSurfDrawsTest, BrushModelEntriesDrawTheirWorldSurfacesUnderTheirPlacement) {
  GfxWorldSurface surfaces[3] = {{0, 0, 1.0f, 2, 0, 36, 0, nullptr, 0},
                                 {0, 0, 1.0f, 2, 0, 42, 0, nullptr, 0},
                                 {0, 0, 1.0f, 4, 0, 60, 0, nullptr, 0}};
  GfxDrawWorld world = {};
  world.surfaces = surfaces;
  world.surfaceCount = 3;
  world.vertexBuffer = vertices_;
  world.indexBuffer = indices_;
  R_SetDrawWorld(&world);
  R_BeginSceneSurfaceFrame();
  const float s = std::sqrt(0.5f);
  const GfxBrushPlacement door = {{0, 0, s, s}, {100 * 4096, 0, 0}};  // turned 90 degrees about z
  const GfxBrushPlacement block = {{0, 0, 0, 1}, {0, 50 * 4096, 8 * 4096}};
  const std::vector<uint64_t> doorKeys = AddBrushBlock(door, {&surfaces[0], &surfaces[1]});
  const std::vector<uint64_t> blockKeys = AddBrushBlock(block, {&surfaces[2]});
  ASSERT_EQ(doorKeys.size() + blockKeys.size(), 3u);
  const uint64_t brush = uint64_t{8} << 25;
  GfxModelDrawSurf models[4] = {{doorKeys[0], brush}, {doorKeys[1], brush}, {uint64_t{0xFFFF} << 20, brush},
                                {blockKeys[0], brush}};
  auto frame = std::make_unique<GfxBackEndData>();
  uint32_t bytes;
  frame->frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
  context_.frame = frame.get();
  list_.models = {models, 4};
  state_.viewOrigin[0] = 10;
  state_.viewOrigin[1] = 20;
  state_.viewOrigin[2] = 30;
  R_SetPrimitiveTopology(&cache_, R_TOPOLOGY_POINT_LIST);
  Draw();
  EXPECT_EQ(RecordsStartingWith("DrawIndexed"),
            (std::vector<std::string>{"DrawIndexed count=6 first=36 base=0", "DrawIndexed count=6 first=42 base=0",
                                      "DrawIndexed count=12 first=60 base=0"}));
  // The last placement's matrix: no turn, its origin less the view's.
  const float want[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-10, 30, -22, 1}};
  const GfxMatrix* m = R_GetWorldMatrixConst(&state_);
  for (int r = 0; r < 4; r++) {
    for (int k = 0; k < 4; k++) EXPECT_NEAR(m->m[r][k], want[r][k], 1e-6f) << r << k;
  }
  EXPECT_EQ(cache_.topology, R_TOPOLOGY_TRIANGLE_LIST);
  R_SetDrawWorld(nullptr);
}

// A door of two tessellated world surfaces in the scene's brush block, drawn in a frame whose
// compute buffer the test makes.
class TessBrushDrawsTest : public DrawSurfDrawsTest {
 protected:
  void SetUp() override {
    DrawSurfDrawsTest::SetUp();
    world_.surfaces = surfaces_;
    world_.surfaceCount = 2;
    world_.vertexBuffer = vertices_;
    world_.indexBuffer = indices_;
    R_SetDrawWorld(&world_);
    R_BeginSceneSurfaceFrame();
    const GfxBrushPlacement door = {{0, 0, 0, 1}, {0, 0, 0}};
    keys_ = AddBrushBlock(door, {&surfaces_[0], &surfaces_[1]});
    uint32_t bytes;
    frame_.frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
    context_.frame = &frame_;
    raw_ = R_GetComputeRawBuffer(static_cast<int>(frame_.frameIndex));
    saved_ = *raw_;
    raw_->buffer = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_RAW, 4096, nullptr);
  }
  void TearDown() override {
    Gpu_ReleaseBuffer(raw_->buffer);
    *raw_ = saved_;
    R_GetBackEndState()->frame = nullptr;
    R_SetDrawWorld(nullptr);
    DrawSurfDrawsTest::TearDown();
  }
  // The door's two entries in the brush mode (1, 3 or 4), drawn.
  void DrawDoor(uint64_t mode) {
    const uint64_t brush = uint64_t{8} << 25 | mode;
    models_[0] = {keys_[0] | 2, brush};
    models_[1] = {keys_[1] | 5, brush};
    list_.models = {models_, 2};
    cache_.indexBuffer = nullptr;
    Draw();
  }
  GfxWorldSurface surfaces_[2] = {{0, 0, 1.0f, 2, 0, 36, 0, nullptr, 0}, {0, 0, 1.0f, 2, 0, 42, 0, nullptr, 0}};
  GfxDrawWorld world_ = {};
  std::vector<uint64_t> keys_;
  GfxModelDrawSurf models_[2];
  std::unique_ptr<GfxBackEndData> frameRecord_ = std::make_unique<GfxBackEndData>();
  GfxBackEndData& frame_ = *frameRecord_;
  GfxComputeRawBuffer* raw_ = nullptr;
  GfxComputeRawBuffer saved_ = {};
};

// Tessellated brush entries (the first entry's mode 1, 3 or 4) draw from the frame's compute
// buffer's 32-bit indices, each by the arguments at its factor offset (the key's low 20 bits,
// 16-byte units; the header's second set for the replayed mode 4); no plain draw is made.
TEST_F(TessBrushDrawsTest, TessellatedBrushEntriesDrawIndirectlyFromTheirFactorOffsets) {
  ASSERT_EQ(keys_.size(), 2u);
  R_GetBackEndState()->frame = &frame_;
  struct Case {
    uint64_t mode;
    uint32_t offsets[2];  // bytes
  };
  const Case cases[] = {{1, {32, 80}}, {4, {32 + 160, 80 + 160}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DrawDoor(c.mode);
    EXPECT_TRUE(RecordsStartingWith("DrawIndexed ").empty());
    const std::vector<std::string> indirect = RecordsStartingWith("DrawIndexedInstancedIndirect");
    ASSERT_EQ(indirect.size(), 2u);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(indirect[i].substr(indirect[i].rfind(' ') + 1), "offset=" + std::to_string(c.offsets[i]));
    }
    const std::vector<std::string> binds = RecordsStartingWith("IASetIndexBuffer");
    ASSERT_FALSE(binds.empty());
    EXPECT_NE(binds.back().find("format=42"), std::string::npos) << binds.back();
  }
}

// A draw job records a frame's list while the back end holds no frame yet, or the one before:
// the tessellated entries still draw from the list's frame's compute buffer (the other frame's
// has none here), not from the back end's.
TEST_F(TessBrushDrawsTest, TessellatedEntriesOfAListRecordedAheadDrawFromTheListsFrame) {
  ASSERT_EQ(keys_.size(), 2u);
  auto before = std::make_unique<GfxBackEndData>();
  before->frameIndex = frame_.frameIndex ^ 1;
  GfxComputeRawBuffer* otherRaw = R_GetComputeRawBuffer(static_cast<int>(before->frameIndex));
  const GfxComputeRawBuffer otherSaved = *otherRaw;
  otherRaw->buffer = nullptr;
  ForEachBackEndFrameAheadOfTheList(before.get(), [&] {
    R_SetListDrawFrame(&frame_);
    DrawDoor(1);
    R_SetListDrawFrame(nullptr);
    EXPECT_EQ(RecordsStartingWith("DrawIndexedInstancedIndirect").size(), 2u);
    EXPECT_EQ(cache_.indexBuffer, raw_->buffer);
  });
  *otherRaw = otherSaved;
}

// The object matrix of a placement: the rotation's axis rows and the origin (1/4096 units) less
// the view origin.
TEST(BrushPlacementTest, TheObjectMatrixIsTheRotationsAxesAndTheOriginFromTheEye) {
  const float s = std::sqrt(0.5f);
  const struct {
    const char* name;
    GfxBrushPlacement placement;
    float viewOrigin[3];
    float rows[4][3];
  } cases[] = {
      {"no turn at the eye", {{0, 0, 0, 1}, {5 * 4096, 6 * 4096, 7 * 4096}}, {5, 6, 7},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
      {"a quarter turn about z", {{0, 0, s, s}, {100 * 4096, 0, 0}}, {0, 0, 0},
       {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {100, 0, 0}}},
      {"a half turn about x, far from the eye", {{1, 0, 0, 0}, {0, 0, 64 * 4096}}, {-8, 4, 0},
       {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {8, -4, 64}}},
      // Both sides are taken in 1/4096 units first: exact half a unit from a far eye.
      {"far from the world's origin", {{0, 0, 0, 1}, {100000 * 4096, 0, 0}}, {100000.5f, 0, 0},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-0.5f, 0, 0}}},
  };
  auto state = std::make_unique<GfxCodeState>();
  R_InitCodeState(state.get(), R_GetDefaultCodeStateTemplate(), false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memcpy(state->viewOrigin, c.viewOrigin, sizeof(c.viewOrigin));
    R_SetObjectMatrixFromPlacement(state.get(), &c.placement);
    const GfxMatrix* m = R_GetWorldMatrixConst(state.get());
    for (int r = 0; r < 4; r++) {
      for (int k = 0; k < 3; k++) EXPECT_NEAR(m->m[r][k], c.rows[r][k], 1e-6f) << r << k;
      EXPECT_EQ(m->m[r][3], r == 3 ? 1.0f : 0.0f) << r;
    }
  }
}
