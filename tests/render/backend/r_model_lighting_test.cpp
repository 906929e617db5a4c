#include "render/backend/r_model_lighting.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_dvars.h"
#include "render/frontend/r_warnings.h"

namespace {

class ModelLightingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterBool(R_DVAR_HASH_MODEL_LIGHT_MOVING_ONLY, "", true, 0);
    r_modelLightRefreshFrames = Dvar_RegisterInt(R_DVAR_HASH_MODEL_LIGHT_REFRESH_FRAMES, "", 10, 1, 1000, 0);
    r_modelLightMoveDist = Dvar_RegisterFloat(R_DVAR_HASH_MODEL_LIGHT_MOVE_DIST, "", 64.0f, 0.0f, 10000.0f, 0);
    r_modelLightStats = Dvar_RegisterBool(R_DVAR_HASH_MODEL_LIGHT_STATS, "", false, 0);
    static const char* const modes[] = {"legacy", "faster", "fastest", nullptr};
    Dvar_RegisterEnum(R_DVAR_HASH_MODEL_LIGHT_SET_MODE, "", modes, 1, 0);
    R_InitModelLightingMemory(1);
    R_SetModelLightingFrameFlags(false, false);
  }
  void TearDown() override {
    R_ShutdownModelLightingMemory();
    r_modelLightRefreshFrames = r_modelLightMoveDist = r_modelLightStats = nullptr;
    Dvar_Shutdown();
  }
  static uint16_t Alloc(const float* pos, uint16_t* handle, bool moving = false) {
    uint64_t record = 0;
    return R_AllocModelLighting(1, pos, handle, LightSetSeven, nullptr, &record, nullptr, nullptr, moving);
  }
  static uint16_t LightSetSeven(const void*) { return 7; }
};

TEST_F(ModelLightingTest, GeometryOfOneUnit) {
  const GfxModelLightingGeometry* g = R_GetModelLightingGeometry();
  EXPECT_EQ(g->width, 1024u);
  EXPECT_EQ(g->height, 128u);
  EXPECT_EQ(g->depth, 4u);
  EXPECT_EQ(g->staticCount, 4096u);
  EXPECT_EQ(g->dynamicCount, 4096u);
  uint32_t column, row;
  ASSERT_TRUE(R_GetModelLightingBlock(4097, &column, &row));  // dynamic entry 0, block 4096
  EXPECT_EQ(column, 0u);
  EXPECT_EQ(row, 64u);
  ASSERT_TRUE(R_GetModelLightingBlock(258, &column, &row));
  EXPECT_EQ(column, 4u);
  EXPECT_EQ(row, 4u);
  EXPECT_FALSE(R_GetModelLightingBlock(0, &column, &row));
  EXPECT_FALSE(R_GetModelLightingBlock(8193, &column, &row));
  float uv[4];
  R_GetLightingCoords(4097, uv);
  EXPECT_EQ(uv[0], 2.0f / 1024.0f);
  EXPECT_EQ(uv[1], 66.0f / 128.0f);

  R_InitModelLightingMemory(2);  // N 8192: 16384 blocks, 8192 static
  EXPECT_EQ(g->totalBlocks, 16384u);
  EXPECT_EQ(g->staticCount, 8192u);
  R_InitModelLightingMemory(100);  // held to the largest size whose handles fit 16 bits
  EXPECT_EQ(g->staticCount + g->dynamicCount, 32768u);
}

TEST_F(ModelLightingTest, FirstAllocationAndReuse) {
  const float pos[3] = {1, 2, 3};
  uint16_t handle = 0;
  EXPECT_EQ(Alloc(pos, &handle), 4097);
  EXPECT_EQ(handle, 4097);
  EXPECT_EQ(R_GetModelLightingRecord(4097) & 0xFFFF, 7u);  // the grid stand-in found none
  EXPECT_EQ(Alloc(pos, &handle), 4097);  // same place: kept
  const float moved[3] = {1, 2, 4};
  EXPECT_EQ(Alloc(moved, &handle), 4098);  // a still model that moved is sampled again
}

TEST_F(ModelLightingTest, FullCacheFailsTheFrameWithWarning6) {
  const int before = R_GetWarningCount(R_WARN_MODEL_LIGHT_CACHE_FULL);
  for (int i = 0; i < 4096; i++) {
    const float pos[3] = {float(i), 0, 0};
    uint16_t handle = 0;
    ASSERT_NE(Alloc(pos, &handle), 0) << i;
  }
  const float pos[3] = {-1, 0, 0};
  uint16_t handle = 0;
  EXPECT_EQ(Alloc(pos, &handle), 0);
  EXPECT_EQ(R_GetWarningCount(R_WARN_MODEL_LIGHT_CACHE_FULL), before + 1);
  EXPECT_EQ(Alloc(pos, &handle), 0);  // the full flag holds for the frame
  EXPECT_EQ(R_GetWarningCount(R_WARN_MODEL_LIGHT_CACHE_FULL), before + 1);
  // An entry unused in the last three frames is free again in the fourth.
  for (int frame = 1; frame <= 2; frame++) {
    R_BeginModelLightingFrame(false);
    EXPECT_EQ(Alloc(pos, &handle), 0) << frame;
  }
  R_BeginModelLightingFrame(false);
  EXPECT_GT(Alloc(pos, &handle), 4096);  // from the search cursor on
}

TEST_F(ModelLightingTest, MovingModelIsResampledEveryTenthFrame) {
  float pos[3] = {0, 0, 0};
  uint16_t handle = 0;
  Alloc(pos, &handle, true);
  const uint16_t first = handle;
  std::vector<int> resampled;
  for (int frame = 1; frame <= 25; frame++) {
    R_BeginModelLightingFrame(false);
    pos[0] += 1.0f;
    uint16_t before = handle;
    Alloc(pos, &handle, true);
    if (handle != before) resampled.push_back(frame);
  }
  // Entry e is re-sampled when (frame + e) is a multiple of 10: entry 0 at frame 10 moves it to
  // entry 1 (entry 0 was used within three frames), re-sampled at 19; that takes entry 0 again,
  // due at 20, which takes entry 2, due at 28.
  EXPECT_EQ(first, 4097);
  EXPECT_EQ(resampled, (std::vector<int>{10, 19, 20}));
}

// The two settings decide when a model moving 1 unit a frame is sampled again: every
// refresh-frames frames (staggered by entry), or once it is the move distance from where it was
// sampled.
TEST_F(ModelLightingTest, RefreshFramesAndMoveDistanceDecideTheResample) {
  struct Case {
    const char* name;
    int refreshFrames;
    float moveDist;
    int frames;
    std::vector<int> resampled;
  };
  const Case cases[] = {
      {"three units away", 1000, 3.0f, 10, {3, 6, 9}},
      {"every frame", 1, 64.0f, 5, {1, 2, 3, 4, 5}},
      {"neither reached", 1000, 64.0f, 12, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_InitModelLightingMemory(1);
    Dvar_SetInt(r_modelLightRefreshFrames, c.refreshFrames);
    Dvar_SetFloat(r_modelLightMoveDist, c.moveDist);
    float pos[3] = {0, 0, 0};
    uint16_t handle = 0;
    Alloc(pos, &handle, true);
    std::vector<int> resampled;
    for (int frame = 1; frame <= c.frames; frame++) {
      R_BeginModelLightingFrame(false);
      pos[0] += 1.0f;
      const uint16_t before = handle;
      Alloc(pos, &handle, true);
      if (handle != before) resampled.push_back(frame);
    }
    EXPECT_EQ(resampled, c.resampled);
  }
}

TEST_F(ModelLightingTest, StatsKeepTheFewestFreeEntriesSeen) {
  const float a[3] = {1, 0, 0}, b[3] = {2, 0, 0}, c[3] = {3, 0, 0};
  uint16_t ha = 0, hb = 0, hc = 0;
  Alloc(a, &ha);
  EXPECT_EQ(R_GetModelLightingMinFree(), 0x7FFFFFFFu);  // off: nothing counted
  Dvar_SetBool(r_modelLightStats, true);
  Alloc(b, &hb);
  Alloc(c, &hc);
  EXPECT_EQ(R_GetModelLightingMinFree(), 4094u);  // counted before the third took its entry
  Alloc(a, &ha);                                   // kept: no search, no count
  EXPECT_EQ(R_GetModelLightingMinFree(), 4094u);
}

TEST_F(ModelLightingTest, StaticSlotsRecycleAfterFourFrames) {
  std::vector<GfxStaticModelInstance> instances(5000);
  for (GfxStaticModelInstance& inst : instances) inst.flags = GFX_STATIC_LIT_BY_ATLAS;
  R_SetStaticModelInstances(instances.data(), uint32_t(instances.size()));
  auto slots = [&instances](size_t i) { return instances[i].slot; };
  for (uint32_t i = 0; i < 4095; i++) ASSERT_TRUE(R_AllocStaticModelLighting(i)) << i;
  EXPECT_EQ(slots(0), 2);  // handle 1 is never handed out
  EXPECT_EQ(slots(4094), 4096);
  EXPECT_FALSE(R_AllocStaticModelLighting(4095));  // every slot used this frame
  for (int frame = 1; frame <= 3; frame++) {
    R_BeginModelLightingFrame(false);
    EXPECT_FALSE(R_AllocStaticModelLighting(4095)) << frame;
  }
  R_BeginModelLightingFrame(false);
  ASSERT_TRUE(R_AllocStaticModelLighting(4095));
  const uint16_t taken = slots(4095);
  EXPECT_GE(taken, 2);
  EXPECT_EQ(slots(taken - 2), 0);  // the previous owner lost it
}

}  // namespace
