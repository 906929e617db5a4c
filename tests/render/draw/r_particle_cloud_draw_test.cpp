// Particle clouds and spark runs on the recording device: the draw a cloud's level and kind give,
// the code constants a cloud record leaves, and where a spark run ends.

#include "render/draw/r_particle_cloud_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_draw_lists.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/frontend/r_scene_ents.h"
#include "render/draw/r_surface_draws.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"
#include "support/gpu_record_lines.h"
#include "render/draw/draw_list_fixtures.h"

namespace {

using q7test::RecordsStartingWith;

class ParticleCloudDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    materials_.Install(13);
    material_.info.bytes9[1] = 2;  // atlas rows
    material_.info.bytes9[2] = 4;  // atlas columns
    frame_ = std::make_unique<GfxBackEndData>();
    frame_->meshBuffers[7].vertexStride = 20;
    state_.constants.frameData = frame_.get();
    R_ResetGpuStateCache(&cache_);
    context_ = {{&state_, &cache_}, nullptr, 0, nullptr, 0, nullptr};
    list_.pass.techniqueType = 13;
    records_ = R_GetFrameCloudRecords(frame_.get());
    for (int i = 0; i < GFX_CLOUD_RECORD_COUNT; i++) records_[i] = {};
    R_ClearSurfaceDrawLog();
  }
  void TearDown() override {
    materials_.Remove();
    Gpu_DestroyDevice();
  }
  void DrawClouds(const uint64_t* entries, uint32_t count) {
    list_.clouds = {entries, count};
    Gpu_ClearRecords();
    R_DrawSurfList(&context_, &list_);
  }

  SortedTestMaterials materials_;
  Material material_ = {};
  std::unique_ptr<GfxBackEndData> frame_;
  GfxCodeState state_ = {};
  GfxGpuStateCache cache_ = {};
  GfxDrawSurfContext context_ = {};
  GfxDrawSurfList list_ = {};
  GfxParticleCloudRecord* records_ = nullptr;
};

TEST_F(ParticleCloudDrawTest, TheLevelHalvesTheParticlesAndASparkCloudDrawsSixTrianglesEach) {
  const struct {
    uint32_t flags;
    const char* draw;
  } cases[] = {
      {0, "DrawIndexed count=6144 first=0 base=0"},                       // 1024 particles x 2
      {2, "DrawIndexed count=1536 first=0 base=0"},                       // 256 x 2 = 512 triangles
      {2 | GFX_CLOUD_FLAG_SPARK, "DrawIndexed count=4608 first=0 base=0"},  // 256 x 6 = 1536
      {3, "DrawIndexed count=768 first=0 base=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    records_[5].flags = c.flags;
    const uint64_t entry = uint64_t{5} << 16;  // sorted material 0, record 5
    DrawClouds(&entry, 1);
    EXPECT_EQ(RecordsStartingWith("DrawIndexed"), std::vector<std::string>{c.draw});
  }
}

TEST_F(ParticleCloudDrawTest, ASparkCloudPastTheRecordTableIsNotDrawn) {
  records_[254].flags = GFX_CLOUD_FLAG_SPARK;
  const uint64_t entry = uint64_t{254} << 16;
  DrawClouds(&entry, 1);
  EXPECT_TRUE(RecordsStartingWith("DrawIndexed").empty());
}

TEST_F(ParticleCloudDrawTest, RecordConstantsAndTheAtlasSettingsOnlyWhenAsked) {
  GfxParticleCloudRecord r = {};
  r.radiusA = r.radiusB = 3.0f;
  r.timeMs = 1500.0f;
  r.atlasFrameCount = 6;
  const float unchanged[4] = {9, 9, 9, 9};
  R_SetCodeConstant(&state_, CONST_SRC_CODE_PARTICLE_CLOUD_TEXTURE_ATLAS_SETTINGS, 9, 9, 9, 9);
  R_SetParticleCloudConstants(&state_, &r, &material_, 0, false);
  const float* atlas = R_GetCodeConstant(&state_, CONST_SRC_CODE_PARTICLE_CLOUD_TEXTURE_ATLAS_SETTINGS);
  EXPECT_EQ(std::vector<float>(atlas, atlas + 4), std::vector<float>(unchanged, unchanged + 4));
  const float* parm0 = R_GetCodeConstant(&state_, CONST_SRC_CODE_PARTICLE_FOUNTAIN_PARM0);
  EXPECT_FLOAT_EQ(parm0[0], 1.0f);
  EXPECT_FLOAT_EQ(parm0[1], 1.5f);

  r.flags = GFX_CLOUD_FLAG_ATLAS | GFX_CLOUD_FLAG_ATLAS_BLEND;
  const uint16_t before = R_GetCodeConstantVersion(&state_, CONST_SRC_CODE_PARTICLE_CLOUD_TEXTURE_ATLAS_SETTINGS);
  R_SetParticleCloudConstants(&state_, &r, &material_, 0, false);
  const std::vector<float> expected = {4, 2, 6, 1};  // columns, rows, frames, blending
  EXPECT_EQ(std::vector<float>(atlas, atlas + 4), expected);
  EXPECT_NE(R_GetCodeConstantVersion(&state_, CONST_SRC_CODE_PARTICLE_CLOUD_TEXTURE_ATLAS_SETTINGS), before);
}

// The colour the effects write is four floats; both colour constants take them as they are.
TEST_F(ParticleCloudDrawTest, TheCloudColourConstantsAreTheRecordsFloats) {
  GfxParticleCloudData d = {};
  const float colour[4] = {1.0f, 0.5f, 0.25f, 0.75f};
  std::memcpy(d.colour, colour, sizeof(colour));
  GfxParticleCloudRecord r;
  std::memcpy(&r, &d, sizeof(r));
  R_SetParticleCloudConstants(&state_, &r, &material_, 0, false);
  for (int constant : {CONST_SRC_CODE_PARTICLE_CLOUD_COLOR, CONST_SRC_CODE_PARTICLE_CLOUD_SPARK_COLOR0}) {
    const float* v = R_GetCodeConstant(&state_, constant);
    EXPECT_EQ(std::vector<float>(v, v + 4), std::vector<float>(colour, colour + 4)) << constant;
  }
}

// The scene's claims as the effects make them, copied into the frame: one stream entry per cloud
// (a spark cloud's from its first record) with its material, record and kind; every record's
// data; a claim without a material draws nothing. Only the emissive list takes the streams.
TEST_F(ParticleCloudDrawTest, TheScenesCloudsBecomeTheFramesRecordsAndTheEmissiveListsStream) {
  R_ClearScene();
  GfxParticleCloud* single = R_AllocParticleCloud(&materials_.At(1));
  GfxParticleCloud* triple = R_AllocParticleCloudTriple(&materials_.At(0));
  GfxParticleCloud* none = R_AllocParticleCloud(nullptr);
  ASSERT_TRUE(single && triple && none);
  for (int r = 0; r < 5; r++) R_GetSceneLists()->clouds[r].data.position[0] = 10.0f + r;
  const GfxSceneLists* lists = R_GetSceneLists();
  R_CopyFrameClouds(frame_.get(), lists->clouds, lists->cloudCount);
  const uint64_t m1 = R_GetMaterialSortedIndex(&materials_.At(1)), m0 = R_GetMaterialSortedIndex(&materials_.At(0));
  ASSERT_NE(m0, m1);
  const std::vector<uint64_t> entries(frame_->cloudEntries, frame_->cloudEntries + frame_->cloudEntryCount);
  EXPECT_EQ(entries, (std::vector<uint64_t>{m1 | 0u << 16 | 19u << 24, m0 | 1u << 16 | 20u << 24}));
  for (int r = 0; r < 5; r++) EXPECT_EQ(records_[r].endA[0], 10.0f + r) << r;

  const struct {
    uint32_t list;
    uint64_t clouds;
  } cases[] = {{R_LIST_EMISSIVE, 2}, {R_LIST_TRANS, 0}, {R_LIST_DECAL, 0}, {R_LIST_OPAQUE, 0}};
  for (const auto& c : cases) {
    GfxDrawSurfList list = {};
    R_AddFrameClouds(frame_.get(), c.list, &list);
    EXPECT_EQ(list.clouds.count, c.clouds) << c.list;
    EXPECT_EQ(list.clouds.count ? list.clouds.entries : nullptr, c.clouds ? frame_->cloudEntries : nullptr);
  }
  R_ClearScene();
}

// The sorted spark surfaces become the spark stream's entries: material, surface, sort value.
TEST_F(ParticleCloudDrawTest, TheFramesSortedSparksBecomeItsSparkStream) {
  frame_->sortedSparks[0] = {3, 7, 0x1234};
  frame_->sortedSparks[1] = {5, 2, 0};
  frame_->sortedSparkCount = 2;
  R_BuildFrameSparkEntries(frame_.get());
  EXPECT_EQ(std::vector<uint64_t>(frame_->sparkEntries, frame_->sparkEntries + frame_->sparkEntryCount),
            (std::vector<uint64_t>{3 | 7u << 16 | uint64_t{0x1234} << 32, 5 | 2u << 16}));
}

TEST(CloudSpreadTest, RadiiAlongTheEndPointsDirectionInView) {
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const struct {
    float a[3], b[3], radiusA, radiusB;
    float expected[4];
  } cases[] = {
      {{0, 0, 0}, {50, 7, 3}, 2, 2, {2, 0, 0, 2}},        // equal radii, whatever the end points
      {{1, 1, 1}, {1, 1, 1.0001f}, 2, 5, {2, 0, 0, 5}},   // end points (almost) together
      {{0, 0, 0}, {0, 0, 10}, 2, 5, {2, 0, 0, 5}},        // along the view's z: nothing on screen
      {{0, 0, 0}, {0, 10, 0}, 1, 2, {1, 0, 0, 2}},
      {{0, 0, 0}, {0, 10, 0}, 2, 1, {2, 0, 0, 2}},        // radius A past the length scales all four
  };
  for (const auto& c : cases) {
    GfxParticleCloudRecord r = {};
    std::memcpy(r.endA, c.a, sizeof(c.a));
    std::memcpy(r.endB, c.b, sizeof(c.b));
    r.radiusA = c.radiusA;
    r.radiusB = c.radiusB;
    float v[4];
    R_ComputeCloudSpread(&r, axis, v);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(v[k], c.expected[k], 1e-6) << k;
  }
}

TEST_F(ParticleCloudDrawTest, ASparkRunEndsAtTheFirstEntryWithAnotherMaterial) {
  GfxSparkSurf* sparks = frame_->sparkSurfs;
  sparks[3] = {};
  sparks[3].triCount = 4;
  sparks[3].firstVertex = 10;
  sparks[9] = {};
  sparks[9].triCount = 2;
  sparks[9].firstVertex = 100;
  // Material 0 twice, then material 1 with the same record: a run of its own.
  const uint64_t entries[] = {uint64_t{3} << 16, uint64_t{9} << 16, (uint64_t{3} << 16) | 1};
  list_.sparks = {entries, 3};
  R_SetSurfaceDrawLogBase(&list_);
  Gpu_ClearRecords();
  R_DrawSurfList(&context_, &list_);
  const std::vector<std::string> draws = {"DrawIndexed count=12 first=0 base=0", "DrawIndexed count=6 first=0 base=0",
                                          "DrawIndexed count=12 first=0 base=0"};
  EXPECT_EQ(RecordsStartingWith("DrawIndexed"), draws);
  const GfxSurfaceDrawRecord* runs;
  ASSERT_EQ(R_GetSurfaceDrawLog(&runs), 2);
  EXPECT_EQ(runs[0].bytes, 16u);
  EXPECT_EQ(runs[1].first, 16u);
  EXPECT_EQ(runs[1].bytes, 8u);
}

// A spark surface is drawn from the spark cloud's indices over the mesh buffer from its first
// vertex: one whose triangles would reach past either is left out, the others of the run drawn.
TEST_F(ParticleCloudDrawTest, ASparkSurfaceReachingPastTheIndicesOrTheMeshIsNotDrawn) {
  const struct {
    uint32_t triCount, firstVertex;
    bool drawn;
  } cases[] = {
      {6144, 0, true},            // every spark particle
      {6145, 0, false},           // one triangle past the spark indices
      {6, 36864 - 8, true},       // the last particle of the mesh
      {7, 36864 - 8, false},      // a second particle past its end
      {1, 36864, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.triCount);
    frame_->sparkSurfs[0] = {};
    frame_->sparkSurfs[0].triCount = c.triCount;
    frame_->sparkSurfs[0].firstVertex = c.firstVertex;
    frame_->sparkSurfs[1] = {};
    frame_->sparkSurfs[1].triCount = 2;
    const uint64_t entries[] = {0, uint64_t{1} << 16};
    list_.sparks = {entries, 2};
    Gpu_ClearRecords();
    R_DrawSurfList(&context_, &list_);
    std::vector<std::string> draws;
    if (c.drawn) draws.push_back("DrawIndexed count=" + std::to_string(3 * c.triCount) + " first=0 base=0");
    draws.push_back("DrawIndexed count=6 first=0 base=0");
    EXPECT_EQ(RecordsStartingWith("DrawIndexed"), draws);
  }
}

}  // namespace
