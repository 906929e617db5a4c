#include "render/draw/r_world_tess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_warnings.h"
#include "support/gpu_record_lines.h"
#include "support/render_recording_fixture.h"

namespace {

using q7test::RecordsStartingWith;

constexpr uint32_t kDvarMaxTess = 0x466B1C5F;

struct WordsCase {
  uint32_t S, triangles, words;
};

TEST(WorldTessFactorWords, HeaderThenRoundedTriangleData) {
  const WordsCase cases[] = {
      {1, 0, 80},     // an empty run still has its header
      {12, 10, 712},  // 80 + roundup4(10 x 63)
      {4, 1, 104},    // 23 rounded up to 24
      {9, 3, 224},    // 144
      {1, 1, 88},     // 8
  };
  for (const WordsCase& c : cases) EXPECT_EQ(R_TessFactorWords(c.S, c.triangles), c.words) << c.S << " " << c.triangles;
}

// Every entry of the mapping cuts the parent triangle into sub-triangles that cover it once:
// their areas in the two chosen coordinates add up to the parent's half, with one winding.
TEST(WorldTessSubdomainMapping, EveryEntryTilesTheTriangleWithOneWinding) {
  const float* mapping = R_GetSubdomainMappingData();
  for (uint32_t e = 0; e < R_SUBDOMAIN_MAPPING_ENTRIES; e++) {
    const float* entry = mapping + e * R_SUBDOMAIN_MAPPING_VECTORS * 4;
    double area = 0.0;
    int positive = 0, negative = 0, triangles = 0;
    for (int t = 0; t < 12; t++) {
      const float* v = entry + 8 * t;
      if (v[3] == 0.0f) {
        for (int k = 0; k < 8; k++) EXPECT_EQ(v[k], 0.0f) << e << " " << t;  // unused vectors stay zero
        continue;
      }
      triangles++;
      const double det = double{v[0]} * v[5] - double{v[1]} * v[4];
      area += std::fabs(det) / 2;
      (det > 0 ? positive : negative)++;
    }
    EXPECT_NEAR(area, 0.5, 1e-6) << "entry " << e;
    EXPECT_TRUE(positive == 0 || negative == 0) << "entry " << e;
    EXPECT_GE(triangles, 1) << e;
  }
  // Levels (0, 0, 0) are the triangle itself; (3, 3, 3) cut it into 12.
  const float whole[8] = {1, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(mapping + 1 * 96, whole, sizeof(whole)), 0);
  EXPECT_EQ(std::memcmp(mapping + 0 * 96, whole, sizeof(whole)), 0);
  int finest = 0;
  for (int t = 0; t < 12; t++) finest += mapping[127 * 96 + 8 * t + 3] == 1.0f;
  EXPECT_EQ(finest, 12);
}

class WorldTessTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    for (uint32_t i = 0; i < kSurfaces; i++) {
      surfaces_[i] = {};
      surfaces_[i].firstIndex = 30 * i;
      surfaces_[i].triCount = 10;
      surfaces_[i].tessSize = 1.0f;
      surfaces_[i].firstVertex = 1000 + i;
      boxes_[i] = {};
      boxes_[i].centre[0] = 1000.0f;  // far: level 0
    }
    world_ = {};
    world_.surfaces = surfaces_;
    world_.surfaceCount = kSurfaces;
    world_.surfaceBoxes = boxes_;
    world_.viewTessScale = 1.0f;
    R_SetDrawWorld(&world_);
    // Depth along x; vertical scale 1.
    GfxMatrix vp = {}, proj = {};
    vp.m[0][3] = 1.0f;
    proj.m[1][1] = 1.0f;
    const float origin[3] = {0, 0, 0};
    R_ClearTessViews();
    R_SetTessView(0, &vp, &proj, origin, 720.0f);
    raw_ = {};
    raw_.capacity = R_COMPUTE_RAW_BUFFER_BYTES;
    block_.assign(R_COMPUTE_CMD_BLOCK_BYTES / 8, 0);
    R_InitComputeCmdList(&list_, reinterpret_cast<uint8_t*>(block_.data()), R_COMPUTE_CMD_BLOCK_BYTES);
    R_ResetComputeCmdList(&list_);
  }
  void TearDown() override {
    R_ClearTessViews();
    R_SetDrawWorld(nullptr);
    RecordingDeviceTest::TearDown();
  }

  static constexpr uint32_t kSurfaces = 80;
  GfxWorldSurface surfaces_[kSurfaces];
  GfxCullBox boxes_[kSurfaces];
  GfxDrawWorld world_;
  GfxComputeRawBuffer raw_;
  std::vector<uint64_t> block_;
  ComputeCmdList list_;
};

TEST_F(WorldTessTest, RunLevelIsTheLargestOfItsSurfacesAsABudget) {
  EXPECT_EQ(R_BspTessLevel(0, 0, 2), 1u);  // both far
  boxes_[1].centre[0] = 1.0f;
  surfaces_[1].tessSize = 60.0f;  // 1 / 1 x 60 / 24 = 2.5: level 2
  EXPECT_EQ(R_BspTessLevel(0, 0, 2), 9u);
  EXPECT_EQ(R_BspTessLevel(0, 0, 1), 1u);
  boxes_[0].centre[0] = 0.0005f;  // reaching the near plane: the maximum level
  EXPECT_EQ(R_BspTessLevel(0, 0, 1), 12u);
  EXPECT_EQ(R_BspTessLevelForSurface(0, &boxes_[0], &surfaces_[0]), 12u);
  // Off: no count, no view slot, no view scale, or a maximum level of 0.
  EXPECT_EQ(R_BspTessLevel(0, 0, 0), 1u);
  EXPECT_EQ(R_BspTessLevel(5, 0, 2), 1u);
  world_.viewTessScale = 0.0f;
  EXPECT_EQ(R_BspTessLevel(0, 0, 2), 1u);
  world_.viewTessScale = 1.0f;
  Dvar_SetIntByHash(kDvarMaxTess, nullptr, 0);
  EXPECT_EQ(R_BspTessLevel(0, 0, 2), 1u);
  Dvar_SetIntByHash(kDvarMaxTess, nullptr, 2);
  EXPECT_EQ(R_BspTessLevel(0, 0, 1), 9u);  // the near box held to the setting
}

TEST_F(WorldTessTest, ReservationsFollowEachOtherInSixteenByteUnitsUntilTheLimit) {
  uint32_t offset = ~0u;
  ASSERT_TRUE(R_AllocTessFactorsIn(&raw_, 12, 0, 1, &offset));  // 10 triangles at S 12
  EXPECT_EQ(offset, 0u);
  surfaces_[1].triCount = 0;
  ASSERT_TRUE(R_AllocTessFactorsIn(&raw_, 1, 1, 1, &offset));
  EXPECT_EQ(offset, 712u / 4);
  EXPECT_EQ(raw_.used, 712u + 80u);
  raw_.used = R_MAX_TESS_FACTORS - 79;
  const int warned = R_GetWarningCount(R_WARN_MAX_TESS_FACTORS);
  EXPECT_FALSE(R_AllocTessFactorsIn(&raw_, 1, 1, 1, &offset));
  EXPECT_EQ(R_GetWarningCount(R_WARN_MAX_TESS_FACTORS), warned + 1);
  EXPECT_EQ(raw_.used, R_MAX_TESS_FACTORS + 1);  // the words stay counted
  EXPECT_FALSE(R_AllocTessFactorsIn(nullptr, 1, 0, 1, &offset));
}

TEST_F(WorldTessTest, ACommandCarriesItsRunAndAFullListRefusesIt) {
  GfxPlacement placement = {};
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 4, &placement, 9, 3, 2, 10, 1));
  const ComputeCmdNode* node = R_FirstComputeCmd(&list_, COMPUTE_CMD_BSP_TESS_FACTORS);
  ASSERT_NE(node, nullptr);
  const auto* cmd = static_cast<const GfxBspTessCmd*>(R_GetComputeCmdData(&list_, node));
  EXPECT_EQ(cmd->placement, &placement);
  EXPECT_EQ(cmd->viewIndex, 4u);
  EXPECT_EQ(cmd->firstSurface, 3u);
  EXPECT_EQ(cmd->surfaceCount, 2u);
  EXPECT_EQ(cmd->factorOffset, 40u);  // words
  EXPECT_EQ(cmd->S, 9u);
  EXPECT_EQ(cmd->triangleCount, 0u);
  EXPECT_EQ(cmd->kind3, 1u);
  EXPECT_FALSE(R_AddBspTessCmd(nullptr, 0, nullptr, 1, 0, 1, 0, 0));
  list_.used = list_.capacity;
  EXPECT_FALSE(R_AddBspTessCmd(&list_, 0, nullptr, 1, 0, 1, 0, 0));
}

class WorldTessPassTest : public WorldTessTest {
 protected:
  void SetUp() override {
    WorldTessTest::SetUp();
    R_CreateSubdomainMapping();
    R_CreateTessConstantBuffers();
    ctx_ = {};
    ctx_.constantsLow = R_COMPUTE_CB_SLOTS;
    ctx_.resourcesLow = R_COMPUTE_SRV_SLOTS;
    ctx_.uavsLow = R_COMPUTE_UAV_SLOTS;
  }
  void TearDown() override {
    R_ReleaseTessConstantBuffers();
    R_ReleaseSubdomainMapping();
    WorldTessTest::TearDown();
  }
  void Run() {
    Gpu_ClearRecords();
    R_BspTessFactorsCmd(&ctx_, &list_, R_FirstComputeCmd(&list_, COMPUTE_CMD_BSP_TESS_FACTORS), 0);
  }
  // The bytes last written into the constant buffer bound at a compute slot.
  const uint8_t* Constants(int slot) {
    GpuMapped mapped = {};
    if (!Gpu_MapBuffer(nullptr, ctx_.boundConstants[slot], GPU_MAP_READ, &mapped)) return nullptr;
    Gpu_UnmapBuffer(nullptr, ctx_.boundConstants[slot]);
    return static_cast<const uint8_t*>(mapped.data);
  }
  ComputeContext ctx_;
};

// Runs are walked newest first: small runs batch until the placement changes, the large run
// goes alone with one thread per triangle; singles are flushed before the last batch.
TEST_F(WorldTessPassTest, PlacementChangesSplitBatchesAndLargeRunsGoAlone) {
  GfxPlacement placed = {{0, 0, 0, 1}, {5, 6, 7}, 1.0f};
  surfaces_[20].triCount = 100;
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, nullptr, 1, 30, 1, 300, 0));   // D
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, nullptr, 4, 20, 1, 200, 0));   // C: 100 triangles
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, &placed, 1, 10, 1, 100, 0));   // B
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, nullptr, 1, 2, 3, 0, 0));      // A: surfaces 2-4
  Run();
  // Headers, batch A, batch B, single C (two groups of 64), batch D.
  EXPECT_EQ(RecordsStartingWith("Dispatch"),
            (std::vector<std::string>{"Dispatch 1,1,1", "Dispatch 1,1,1", "Dispatch 1,1,1", "Dispatch 2,1,1",
                                      "Dispatch 1,1,1"}));
  // The header pass filled each run's triangles in place.
  const ComputeCmdNode* a = R_FirstComputeCmd(&list_, COMPUTE_CMD_BSP_TESS_FACTORS);
  const auto* cmd = static_cast<const GfxBspTessCmd*>(R_GetComputeCmdData(&list_, a));
  EXPECT_EQ(cmd->firstTriangle, 20u);  // first index 60
  EXPECT_EQ(cmd->triangleCount, 30u);
  // The last batch (D) as the shader reads it: identity placement, one record, the count.
  const uint8_t* batch = Constants(2);
  ASSERT_NE(batch, nullptr);
  float m[16];
  std::memcpy(m, batch, sizeof(m));
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  GfxTessTriangleRecord record;
  std::memcpy(&record, batch + 64, sizeof(record));
  EXPECT_EQ(record.firstTriangle, 300u);
  EXPECT_EQ(record.triangleCount, 10u);
  EXPECT_EQ(record.factorOffset, 300u * 4);
  EXPECT_EQ(record.surfaceWord1, 1030u);  // the surface's first vertex word
  uint32_t count;
  std::memcpy(&count, batch + 2112, 4);
  EXPECT_EQ(count, 1u);
}

TEST_F(WorldTessPassTest, SixtyFourSmallRunsFillOneBatchSortedByTrianglesThenOffset) {
  for (uint32_t i = 0; i < 64; i++) {
    surfaces_[i].triCount = static_cast<uint16_t>(i % 4);
    ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, nullptr, 1, i, 1, i, 0));
  }
  Run();
  EXPECT_EQ(RecordsStartingWith("Dispatch"), (std::vector<std::string>{"Dispatch 1,1,1", "Dispatch 1,1,1"}));
  const uint8_t* headers = Constants(4);
  ASSERT_NE(headers, nullptr);
  uint32_t headerCount;
  std::memcpy(&headerCount, headers + 1024, 4);
  EXPECT_EQ(headerCount, 64u);
  const uint8_t* batch = Constants(2);
  ASSERT_NE(batch, nullptr);
  uint32_t count;
  std::memcpy(&count, batch + 2112, 4);
  EXPECT_EQ(count, 64u);
  GfxTessTriangleRecord records[64];
  std::memcpy(records, batch + 64, sizeof(records));
  for (int i = 1; i < 64; i++) {
    const bool ordered = records[i - 1].triangleCount > records[i].triangleCount ||
                         (records[i - 1].triangleCount == records[i].triangleCount &&
                          records[i - 1].factorOffset > records[i].factorOffset);
    EXPECT_TRUE(ordered) << i;
  }
  EXPECT_EQ(records[0].triangleCount, 3u);
  EXPECT_EQ(records[0].factorOffset, 63u * 4);
}

}  // namespace
