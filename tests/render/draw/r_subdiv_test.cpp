#include "render/draw/r_subdiv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/resources/r_buffers.h"
#include "support/expect_error.h"
#include "support/gpu_record_lines.h"
#include "support/render_recording_fixture.h"
#include "render/draw/draw_list_fixtures.h"

namespace {

using q7test::RecordsStartingWith;

const float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct StrideCase {
  uint8_t flags;
  bool vertexLit;
  uint32_t stride;
};

TEST(SubdivAttribStride, ByVertexLightingLightmapTensionAndColour) {
  const StrideCase cases[] = {
      {0, true, 32},
      {R_SUBDIV_SURF_NO_COLOR, true, 28},
      {R_SUBDIV_SURF_LIGHTMAP, true, 32},  // baked vertex lighting wins
      {R_SUBDIV_SURF_LIGHTMAP, false, 20},
      {R_SUBDIV_SURF_LIGHTMAP | R_SUBDIV_SURF_NO_COLOR, false, 16},
      {R_SUBDIV_SURF_TENSION, false, 12},
      {R_SUBDIV_SURF_TENSION | R_SUBDIV_SURF_NO_COLOR, false, 12},
      {0, false, 12},
      {R_SUBDIV_SURF_NO_COLOR, false, 8},
  };
  for (const StrideCase& c : cases) EXPECT_EQ(R_SubdivAttribStride(c.flags, c.vertexLit), c.stride) << int(c.flags);
}

class SubdivTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    model_ = {};
    model_.radius = 1.0f;
    const float eye[3] = {0, 0, 0};
    R_SetSubdivView(eye, 1.0f);
    Dvar_SetFloatByHash(R_DVAR_HASH_SUBDIV_PIXEL_THRESHOLD, nullptr, 1.0f);  // x = radius / d / 0.001
    memset(levels_, 0, sizeof(levels_));
    data_ = {};
    data_.levels = levels_;
    surface_ = {};
    surface_.vertCount = 8;
    surface_.subdivCount = 3;
    surface_.subdiv = reinterpret_cast<XModelSubdivData*>(&data_);
    uint32_t start = 8, base = 0;
    const uint32_t outputs[3] = {26, 98, 386}, patches[3] = {0, 24, 96};
    for (int L = 0; L < 3; L++) {
      levels_[L].outputStart = start;
      levels_[L].outputVertexCount = outputs[L];
      levels_[L].regularPatchCount = patches[L];
      levels_[L].patchFactorBase = base;
      levels_[L].faceCount = 6u << (2 * L);
      start += outputs[L];
      base += patches[L];
    }
  }
  // The level for an instance whose box lies d from the eye along x (radius and scale 1).
  uint8_t LevelAt(float d, uint8_t flags = R_SUBDIV_LOD_SUBDIVIDED) {
    model_.bounds = {{d, 0, 0}, {0, 0, 0}};
    const float origin[3] = {0, 0, 0};
    return R_SubdivLevelForDistanceFlags(&model_, origin, kIdentity, 1.0f, flags);
  }

  XModel model_;
  GfxSubdivLevel levels_[4];
  GfxSubdivData data_;
  XModelSurface surface_;
};

struct DistanceCase {
  float d;  // x = 1000 / max(d, 1)
  uint8_t level;
};

TEST_F(SubdivTest, LevelFromTheProjectedSizeHeldToTheMaximum) {
  Dvar_SetIntByHash(R_DVAR_HASH_SUBDIV_MAX_LEVEL, nullptr, 8);
  const DistanceCase cases[] = {
      {1000.0f, 0},      // x = 1
      {500.0f, 1},       // x = 2
      {1000.0f / 2.9f, 2},  // log2 2.9 = 1.54, plus 0.5
      {0.5f, 8},         // d under 1 counts as 1: x = 1000, about 10, held to 8
      {125.0f, 3},       // x = 8
  };
  for (const DistanceCase& c : cases) EXPECT_EQ(LevelAt(c.d), c.level) << c.d;
  EXPECT_EQ(LevelAt(0.5f), LevelAt(1.0f));
  Dvar_SetIntByHash(R_DVAR_HASH_SUBDIV_MAX_LEVEL, nullptr, 3);
  EXPECT_EQ(LevelAt(0.5f), 3);
}

TEST_F(SubdivTest, MinimumLevelAndDisabledMode) {
  Dvar_SetIntByHash(R_DVAR_HASH_SUBDIV_MAX_LEVEL, nullptr, 0);
  for (int mode : {R_SUBDIV_MODE_IF_TAGGED, R_SUBDIV_MODE_ALWAYS}) {
    Dvar_SetIntByHash(R_DVAR_HASH_SUBDIV_MODE, nullptr, mode);
    EXPECT_EQ(LevelAt(1000.0f, R_SUBDIV_LOD_SUBDIVIDED | R_SUBDIV_LOD_MIN_LEVEL), 1) << mode;
    EXPECT_EQ(LevelAt(1000.0f), 0) << mode;
  }
  // "Disabled" refines every surface to the maximum level, however far.
  Dvar_SetIntByHash(R_DVAR_HASH_SUBDIV_MODE, nullptr, R_SUBDIV_MODE_DISABLED);
  Dvar_SetIntByHash(R_DVAR_HASH_SUBDIV_MAX_LEVEL, nullptr, 5);
  EXPECT_EQ(LevelAt(100000.0f), 5);
  Dvar_SetIntByHash(R_DVAR_HASH_SUBDIV_MAX_LEVEL, nullptr, 3);
  EXPECT_EQ(R_SubdivDrawLevel(&surface_, 1), 2u);  // the maximum level's, within the surface's 3
  float a[3];
  R_SubdivAdaptiveValues(&surface_, 2, 0, a);
  EXPECT_EQ(a[0], FLT_MAX);
  EXPECT_EQ(a[1], 8.0f);
  EXPECT_EQ(a[2], 8.0f);
}

TEST_F(SubdivTest, DrawLevelAndAdaptiveValuesFollowTheModeAndTag) {
  Dvar_SetIntByHash(R_DVAR_HASH_SUBDIV_MODE, nullptr, R_SUBDIV_MODE_IF_TAGGED);
  Dvar_SetIntByHash(R_DVAR_HASH_SUBDIV_MAX_LEVEL, nullptr, 2);
  EXPECT_EQ(R_SubdivDrawLevel(&surface_, 1), 0u);  // the instance's level
  EXPECT_EQ(R_SubdivDrawLevel(&surface_, 3), 2u);
  EXPECT_EQ(R_SubdivDrawLevel(&surface_, 9), 2u);  // held to the surface's levels
  Dvar_SetFloatByHash(R_DVAR_HASH_SUBDIV_EDGE_SIZE, nullptr, 0.5f);
  float a[3];
  R_SubdivAdaptiveValues(&surface_, 2, 1, a);
  EXPECT_FLOAT_EQ(a[0], 2000.0f);
  EXPECT_EQ(a[1], 15.0f);
  EXPECT_EQ(a[2], 4.0f);  // k = 2
  data_.flags = R_SUBDIV_DATA_TAGGED;
  EXPECT_EQ(R_SubdivDrawLevel(&surface_, 3), 1u);  // tagged: the maximum level - 1, whatever the instance's
  R_SubdivAdaptiveValues(&surface_, 2, 2, a);
  EXPECT_EQ(a[0], FLT_MAX);
  EXPECT_EQ(a[2], 2.0f);
}

TEST_F(SubdivTest, CacheAndFactorSizesThroughALevel) {
  // Level 1 ends at 8 + 26 + 98 vertices of 16 + 12 bytes.
  EXPECT_EQ(R_SubdivVertexBytes(&surface_, 1, false), (8u + 26u + 98u) * 28u);
  EXPECT_EQ(R_SubdivVertexBytes(&surface_, 1, true), (8u + 26u + 98u) * 48u);
  EXPECT_EQ(R_SubdivFactorBytes(&surface_, 2), (24u + 96u) * 4u);
  EXPECT_EQ(R_SubdivPatchDrawCount(&surface_, 1), 24u);
  EXPECT_EQ(R_SubdivFaceDrawCount(&surface_, 2), 96u * 2u);
  EXPECT_EQ(R_SubdivFaceDrawCount(&surface_, 3), 0u);  // past the levels
  EXPECT_EQ(R_SubdivVertexBytes(&surface_, 3, false), 0u);
}

// A draw job records a frame's list while the back end holds no frame yet, or the one before
// (it has no vertex cache here): a skinned level still draws from the list's frame's cache.
TEST_F(SubdivTest, ASkinnedLevelOfAListRecordedAheadDrawsFromTheListsFramesVertexCache) {
  GpuBuffer* faces = Gpu_CreateBuffer(GPU_BUFFER_INDEX, 256, nullptr);
  GfxVertexStream stream = {};
  stream.buffer = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 1 << 16, nullptr);
  levels_[1].faceIndexBuffer = faces;
  auto listFrame = std::make_unique<GfxBackEndData>();
  listFrame->dynamicVb = &stream;
  auto before = std::make_unique<GfxBackEndData>();
  ForEachBackEndFrameAheadOfTheList(before.get(), [&] {
    GfxGpuStateCache cache = {};
    GfxCmdBufContext context = {nullptr, &cache};
    uint32_t count = 0;
    R_SetListDrawFrame(listFrame.get());
    EXPECT_TRUE(R_SubdivBindSkinnedFaceLevel(context, &surface_, 1, 0, &count));
    R_SetListDrawFrame(nullptr);
    EXPECT_EQ(count, levels_[1].faceCount * 2);
    EXPECT_EQ(cache.indexBuffer, faces);
    EXPECT_EQ(cache.vertexBuffers[0], stream.buffer);
    EXPECT_EQ(cache.vertexBuffers[1], stream.buffer);
  });
  Gpu_ReleaseBuffer(stream.buffer);
  Gpu_ReleaseBuffer(faces);
}

class SubdivListTest : public SubdivTest {
 protected:
  void SetUp() override {
    SubdivTest::SetUp();
    block_.assign(R_COMPUTE_CMD_BLOCK_BYTES / 8, 0);
    R_InitComputeCmdList(&list_, reinterpret_cast<uint8_t*>(block_.data()), R_COMPUTE_CMD_BLOCK_BYTES);
    R_ResetComputeCmdList(&list_);
  }
  int Count(int type) {
    int n = 0;
    for (const ComputeCmdNode* c = R_FirstComputeCmd(&list_, type); c; c = R_NextComputeCmd(&list_, c)) n++;
    return n;
  }
  std::vector<uint64_t> block_;
  ComputeCmdList list_;
};

TEST_F(SubdivListTest, SkinnedPassesGoToTheirLevelsLists) {
  levels_[0].facePointCount = 6;
  levels_[0].edgePointCount = 12;
  levels_[1].facePointCount = 24;
  levels_[1].vertexPointCount = 26;
  ASSERT_TRUE(R_AddSubdivSkinnedCmds(&list_, &surface_, 0, 1, 4096));
  std::vector<int> filled;
  for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) {
    if (Count(t)) filled.push_back(t);
  }
  // Input 3; level 0 face 6 and edge 7; level 1 transition 11, face 12, vertex 14, normals 15.
  EXPECT_EQ(filled, (std::vector<int>{3, 6, 7, 11, 12, 14, 15}));
  ASSERT_TRUE(R_AddSubdivTessCmdsSkinned(&list_, 2, &surface_, 0, 64));
  EXPECT_EQ(Count(4), 1);
  EXPECT_EQ(Count(10), 1);
  EXPECT_EQ(Count(16), 1);
  EXPECT_EQ(Count(22), 0);
  list_.used = list_.capacity;
  EXPECT_FALSE(R_AddSubdivSkinnedCmds(&list_, &surface_, 0, 1, 0));
  EXPECT_FALSE(R_AddSubdivSurfaceCmd(nullptr, &surface_, nullptr, nullptr));
}

// Whole-surface refinement: base conversion, then per level only the passes with points.
TEST_F(SubdivListTest, WholeSurfaceRefinementDispatchesOnlyCountedPasses) {
  R_CreateSubdivConstantBuffers();
  data_.cache.view = reinterpret_cast<GpuView*>(0x100);
  surface_.subdivCount = 1;
  levels_[0].facePointCount = 6;
  levels_[0].edgePointCount = 130;
  levels_[0].normalCount = 26;
  ASSERT_TRUE(R_AddSubdivSurfaceCmd(&list_, &surface_, nullptr, nullptr));
  ComputeContext ctx = {};
  ctx.constantsLow = R_COMPUTE_CB_SLOTS;
  ctx.resourcesLow = R_COMPUTE_SRV_SLOTS;
  ctx.uavsLow = R_COMPUTE_UAV_SLOTS;
  Gpu_ClearRecords();
  R_SubdivSurfaceCmd(&ctx, &list_, R_FirstComputeCmd(&list_, COMPUTE_CMD_SUBDIV_SURFACE), 0);
  // 8 base vertices, 6 face points, 130 edge points, 26 normals: one thread each in groups of 64.
  EXPECT_EQ(RecordsStartingWith("Dispatch"), (std::vector<std::string>{"Dispatch 1,1,1", "Dispatch 1,1,1",
                                                                        "Dispatch 3,1,1", "Dispatch 1,1,1"}));
  EXPECT_EQ(ctx.requestedUavs[0], nullptr);  // the handler leaves no cache bound
  R_ReleaseSubdivConstantBuffers();
}

XModel ModelWithSurfaces(XModelSurface* surfaces, uint16_t count) {
  XModel model = {};
  model.lods[0].surfaces = surfaces;
  model.lods[0].numsurfs = count;
  return model;
}

// The frames' own list: the once-bits are the frame's, cleared by its begin.
class SubdivFrameTest : public SubdivTest {
 protected:
  void SetUp() override {
    SubdivTest::SetUp();
    R_InitBackEndData();
  }
  void TearDown() override {
    R_ClearFrontEndFrame();
    R_ShutdownBackEndData();
    SubdivTest::TearDown();
  }
  static ComputeCmdList* BeginFrame() {
    R_BeginFrame();
    R_BeginFrontEndFrame();
    return R_GetCurrentComputeCmdList();
  }
  static int Refinements(ComputeCmdList* list) {
    int n = 0;
    for (const ComputeCmdNode* c = R_FirstComputeCmd(list, COMPUTE_CMD_SUBDIV_SURFACE); c; c = R_NextComputeCmd(list, c)) {
      n++;
    }
    return n;
  }
};

TEST_F(SubdivFrameTest, TwoViewsAskingForOneSurfaceQueueOneRefinementAFrame) {
  XModelSurface surfaces[2] = {surface_, {}};  // the second has no levels
  const XModel model = ModelWithSurfaces(surfaces, 2);
  ComputeCmdList* list = BeginFrame();
  ASSERT_NE(list, nullptr);
  // Many threads at once: the bit is taken once, and everyone is told the surface is refined.
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&] {
      if (!R_RequestSubdivision(&model, 0, nullptr, nullptr)) refused++;
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(Refinements(list), 1);
}

// Frame by frame: whether the list takes the command, what the request answers and how many
// refinements the frame's list then holds after a second request in the same frame.
struct FrameCase {
  bool listFull;
  bool answer;
  int queuedAfterRetry;
};

TEST_F(SubdivFrameTest, EachFrameRefinesAgainAndAQueueingThatFailedIsTriedAgain) {
  const XModel model = ModelWithSurfaces(&surface_, 1);
  const FrameCase frames[] = {
      {false, true, 1},  // refined once, the second request finds the bit
      {false, true, 1},  // the frame's begin cleared the bit: refined again
      {true, false, 1},  // refused while full; with room again the retry queues it
      {false, true, 1},
  };
  for (const FrameCase& f : frames) {
    ComputeCmdList* list = BeginFrame();
    ASSERT_NE(list, nullptr);
    const int32_t used = list->used;
    if (f.listFull) list->used = list->capacity;
    EXPECT_EQ(R_RequestSubdivision(&model, 0, nullptr, nullptr), f.answer);
    list->used = used;
    EXPECT_TRUE(R_RequestSubdivision(&model, 0, nullptr, nullptr));
    EXPECT_EQ(Refinements(list), f.queuedAfterRetry) << "full " << f.listFull;
  }
}

class SubdivLoadTest : public SubdivTest {
 protected:
  void SetUp() override {
    SubdivTest::SetUp();
    surface_.subdivCount = 1;
    levels_[0] = {};
    levels_[0].outputStart = 8;
    levels_[0].outputVertexCount = 4;
    Dvar_SetBoolByHash(R_DVAR_HASH_SUBDIV_BUFFERS, nullptr, true);
  }
  void TearDown() override {
    R_ReleaseAllZoneBuffers();  // the tables' data buffers live with the zone
    SubdivTest::TearDown();
  }
};

TEST_F(SubdivLoadTest, TablesBecomeBuffersPaddedToTheirRoundedSizes) {
  const uint8_t edges[3 * 8] = {1, 0, 2, 0, 3};
  const uint8_t transitions[5 * 4] = {};
  levels_[0].edgePointCount = 3;
  levels_[0].edgePoints = edges;
  levels_[0].transitionPointCount = 5;
  levels_[0].transitionPoints = transitions;
  Gpu_ClearRecords();
  R_CreateSubdivSurfaceBuffers(&surface_);
  // 3 edge points round up to 4 x 8 bytes; 5 transition points to 2 x 16.
  EXPECT_EQ(RecordsStartingWith("CreateBuffer"), (std::vector<std::string>{"CreateBuffer kind=0x208 size=32",
                                                                            "CreateBuffer kind=0x208 size=32"}));
  EXPECT_NE(levels_[0].edgePointsView, nullptr);
  EXPECT_NE(levels_[0].transitionPointsView, nullptr);
  EXPECT_EQ(levels_[0].facePointsView, nullptr);
  R_ReleaseSubdivSurfaceBuffers(&surface_);
  EXPECT_EQ(levels_[0].edgePointsView, nullptr);
}

TEST_F(SubdivLoadTest, PatchesIndexingPastTheirInputAreRefused) {
  uint16_t patch[16] = {};
  uint8_t flags[4] = {};
  patch[15] = 8;  // the base block has 8 vertices: 0..7
  levels_[0].regularPatchCount = 1;
  levels_[0].regularPatchIndices = patch;
  levels_[0].regularPatchFlags = flags;
  Q7_EXPECT_COM_ERROR(R_CreateSubdivSurfaceBuffers(&surface_), ERR_DROP, "level 0 patch index past its block");
  patch[15] = 7;
  R_CreateSubdivSurfaceBuffers(&surface_);
  EXPECT_NE(levels_[0].regularPatchIndexBuffer, nullptr);
  R_ReleaseSubdivSurfaceBuffers(&surface_);
  surface_.subdivCount = 5;
  Q7_EXPECT_COM_ERROR(R_CreateSubdivSurfaceBuffers(&surface_), ERR_DROP, "5 levels (at most 4)");
}

// The surface's own cache holds every block the refinement writes: 8 base vertices and the
// level's 4, of 16 + 12 bytes each.
TEST_F(SubdivLoadTest, ACacheShorterThanTheLastBlockIsRefused) {
  data_.cache.size = 12 * 28 - 1;
  Q7_EXPECT_COM_ERROR(R_CreateSubdivSurfaceBuffers(&surface_), ERR_DROP, "level 0 output block past the cache");
  data_.cache.size = 12 * 28;
  R_CreateSubdivSurfaceBuffers(&surface_);
  data_.cache.size = 0;  // the cache itself was never made
  R_ReleaseSubdivSurfaceBuffers(&surface_);
}

// The point tables the passes read: any index out of its block, record out of its table or
// point out of the output block is refused at load, naming the level.
TEST_F(SubdivLoadTest, PointTablesReachingPastTheirBlocksAreRefused) {
  struct Tables {
    uint16_t face[4] = {0, 1, 2, 3};
    uint16_t edge[4] = {0, 1, 0, 0xFFFF};
    // Offsets of two points, then a corner and an inner vertex of 3 quads.
    uint32_t offsets[2] = {8, 12};
    uint16_t records[8] = {4, 0x8000, 5, 3, 6, 0, 7, 0};
    uint16_t more[4] = {1, 0, 0, 0};
  };
  static_assert(sizeof(Tables) == 48);
  const struct {
    void (*spoil)(Tables*, GfxSubdivLevel*);
    const char* error;  // null: loads
  } cases[] = {
      {[](Tables*, GfxSubdivLevel*) {}, nullptr},
      {[](Tables* t, GfxSubdivLevel*) { t->face[3] = 8; }, "level 0 face point corner past its block"},
      {[](Tables*, GfxSubdivLevel* lv) { lv->facePointBytes = 4; }, "level 0 face point table too short"},
      {[](Tables* t, GfxSubdivLevel*) { t->edge[1] = 8; }, "level 0 edge point index past its block"},
      {[](Tables* t, GfxSubdivLevel*) { t->edge[3] = 4; }, "level 0 edge point index past its block"},
      {[](Tables* t, GfxSubdivLevel*) { t->offsets[1] = 30; }, "level 0 vertex point record past its table"},
      {[](Tables* t, GfxSubdivLevel*) { t->offsets[1] = 32; }, "level 0 vertex point record past its table"},
      {[](Tables* t, GfxSubdivLevel*) { t->records[3] = 65; }, "level 0 vertex point of a valence the passes do not take"},
      {[](Tables* t, GfxSubdivLevel*) { t->records[3] = 0; }, "level 0 vertex point of a valence the passes do not take"},
      {[](Tables* t, GfxSubdivLevel*) { t->records[3] = 7; }, "level 0 vertex point record past its table"},
      {[](Tables* t, GfxSubdivLevel*) { t->records[2] = 8; }, "level 0 vertex point index past its block"},
      {[](Tables* t, GfxSubdivLevel*) { t->more[0] = 8; }, "level 0 vertex point index past its block"},
      {[](Tables* t, GfxSubdivLevel*) { t->records[5] = 4; }, "level 0 vertex point index past its block"},
      {[](Tables*, GfxSubdivLevel* lv) { lv->outputVertexCount = 3; }, "level 0 points past the output block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error ? c.error : "loads");
    Tables t;
    levels_[0] = {};
    GfxSubdivLevel& lv = levels_[0];
    lv.outputStart = 8;
    lv.outputVertexCount = 4;
    lv.facePointCount = 1;
    lv.facePointBytes = 8;
    lv.facePoints = reinterpret_cast<const uint8_t*>(t.face);
    lv.edgePointCount = 1;
    lv.edgePoints = reinterpret_cast<const uint8_t*>(t.edge);
    lv.vertexPointCount = 2;
    lv.vertexPointBytes = 32;  // the second record ends at 28
    lv.vertexPoints = reinterpret_cast<const uint8_t*>(t.offsets);
    c.spoil(&t, &lv);
    if (c.error) {
      Q7_EXPECT_COM_ERROR(R_CreateSubdivSurfaceBuffers(&surface_), ERR_DROP, c.error);
      continue;
    }
    R_CreateSubdivSurfaceBuffers(&surface_);
    EXPECT_NE(lv.vertexPointsView, nullptr);
    R_ReleaseSubdivSurfaceBuffers(&surface_);
  }
}

}  // namespace
