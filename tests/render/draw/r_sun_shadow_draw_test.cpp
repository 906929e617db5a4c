/*
 * Runs the sun shadow jobs on a recording device and compares what they leave behind: the log of
 * draw lists, the log of 2D materials and the GPU call records. The fixture builds one small pass
 * by hand, and the tests change a few of its fields before calling a job directly; the last test
 * has the pass built from frame data instead. The logs accumulate, so cases that share a test
 * clear them before each job.
 */
#include "render/draw/r_sun_shadow_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_draw_lists.h"

namespace {

// One entry of the list draw log. The defaulted comparison lets whole vectors be compared, so a
// test checks the order and number of draws as well as their targets.
struct Drawn {
  uint32_t list;
  uint32_t part;
  uint32_t target;
  bool operator==(const Drawn&) const = default;
};

// Two partitions of a 16-texel map, partition 0 with two cached cells.
class RSunShadowDrawTest : public BackEndPassTest {
 protected:
  void SetUp() override {
    BackEndPassTest::SetUp();
    R_CreateCachedShadowTargets();
    R_ClearListDrawLog();
    // Zeroing leaves the rebuild, cache, quad-clear and translucent flags off, so a test switches
    // on only what it is about. It also leaves partition 1 with no cells.
    std::memset(&pass, 0, sizeof(pass));
    pass.shadowMap = R_RENDERTARGET_SHADOWMAP_LARGE;
    pass.transMap = R_RENDERTARGET_TRANS_SHADOWMAP_LARGE;
    pass.size = 16;
    pass.partitionCount = 2;
    for (uint32_t p = 0; p < 2; p++) {
      GfxSunPartitionPass& part = pass.partitions[p];
      part.list = R_LIST_SHADOW_MAP_FIRST + p;
      part.transList = R_LIST_TRANS_SHADOW_MAP_FIRST + p;
      part.rect = {2, 3, 12, 10};
      // With the zeroed rest of the matrix this makes an identity projection.
      for (int k = 0; k < 4; k++) part.view.viewProjectionMatrix.m[k][k] = 1.0f;
    }
    GfxSunPartitionPass& first = pass.partitions[0];
    first.cellCount = 2;
    for (uint32_t c = 0; c < 2; c++) {
      first.cells[c] = {0, 0, nullptr, static_cast<uint16_t>(7 + c), 8, 8, R_SUN_CACHE_CELL_LIST_FIRST + c};
      // The cached entry points into this same pass, so a test's change to a cell is seen through
      // it; a copied pass would still point at the original's cells. The two 8 x 8 cells sit side
      // by side, at x 0 and 8.
      first.cached[c] = {&first.cells[c], {static_cast<int16_t>(8 * c), 0, 8, 8}};
    }
    std::memset(&view, 0, sizeof(view));
  }
  uint32_t FeatureFlags() const override { return 0x400; }  // with the sun cache's images
  GfxCmdBufContext Job() { return {&jobState, R_GetImmediateStateCache()}; }
  static std::vector<Drawn> Lists() {
    const GfxListDrawRecord* r;
    const int n = R_GetListDrawLog(&r);
    std::vector<Drawn> out;
    for (int i = 0; i < n; i++) out.push_back({r[i].list, r[i].part, r[i].target});
    return out;
  }
  GfxSunShadowPassData pass;
  GfxViewInfo view;
  // Kept as a member so that a test can read the viewport after the job has returned.
  GfxCodeState jobState;
};

// A rebuild draws the world into the world-only image, then world and others into the full one. A
// patch draws just the others, over rectangles restored from the world-only image.
TEST_F(RSunShadowDrawTest, ACellIsRebuiltWhenAskedEvenWithDirtyRectanglesElsePatched) {
  const uint16_t rects[2][4] = {{0, 4, 0, 2}, {2, 8, 6, 8}};
  // Cell 0 carries image index 7 in the fixture, hence the offset from the first target.
  const uint32_t bspOnly = R_RENDERTARGET_CACHED_SUN_BSP_ONLY_0 + 7, full = R_RENDERTARGET_CACHED_SUN_0 + 7;
  const uint32_t list = R_SUN_CACHE_CELL_LIST_FIRST;
  struct Case {
    const char* name;
    uint8_t rebuild;
    uint32_t dirty;
    std::vector<Drawn> lists;
    bool copied;  // the world-only image restores the rectangles
  };
  const Case cases[] = {
      {"rebuild wins", 1, 2,
       {{list, GFX_LIST_PART_WORLD, bspOnly}, {list, GFX_LIST_PART_WORLD, full}, {list, GFX_LIST_PART_OTHERS, full}}, false},
      {"dirty rectangles patched", 0, 2, {{list, GFX_LIST_PART_OTHERS, full}}, true},
      {"unchanged", 0, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ClearListDrawLog();
    R_ClearTess2DDrawLog();
    Gpu_ClearRecords();
    pass.partitions[0].cells[0].rebuild = c.rebuild;
    pass.partitions[0].cells[0].dirtyCount = c.dirty;
    pass.partitions[0].cells[0].dirtyRects = rects;
    R_DrawSunCacheCellJob(&pass, &view, 0, 0, Job());
    EXPECT_EQ(Lists(), c.lists);
    EXPECT_EQ(!DrawnMaterials().empty(), c.copied);
    EXPECT_EQ(Gpu_CountRecords("ClearDepthStencilView"), c.rebuild ? 2 : 0) << "both images cleared on a rebuild";
  }
}

TEST_F(RSunShadowDrawTest, DirtyQuadsSampleTheirOwnRectangle) {
  const uint16_t rects[1][4] = {{2, 6, 4, 8}};  // x0, x1, y0, y1
  // The image is 8 wide and 16 high, so the same 4-texel extent gives different coordinate spans:
  // x 2 to 6 becomes 0.25 to 0.75, y 4 to 8 becomes 0.25 to 0.5.
  GfxSunCacheCellRecord cell = {0, 1, rects, 0, 8, 16, 0};
  GfxSunQuadBatch batch;
  R_BuildSunCacheDirtyQuads(&cell, &batch);
  ASSERT_EQ(batch.count, 1u);
  const GfxSunQuad& q = batch.quads[0];
  EXPECT_FLOAT_EQ(q.x, 2);
  EXPECT_FLOAT_EQ(q.y, 4);
  EXPECT_FLOAT_EQ(q.w, 4);
  EXPECT_FLOAT_EQ(q.h, 4);
  EXPECT_FLOAT_EQ(q.s0, 0.25f);
  EXPECT_FLOAT_EQ(q.t0, 0.25f);
  EXPECT_FLOAT_EQ(q.s1, 0.75f);
  EXPECT_FLOAT_EQ(q.t1, 0.5f);
}

// Both partitions share one tall map and a depth clear covers the whole view, so a clear from
// partition 1 would wipe partition 0's depth.
TEST_F(RSunShadowDrawTest, OnlyPartitionZeroIsClearedAndOnlyWithoutTheCacheOrTheQuadClear) {
  struct Case {
    uint8_t cache, quad;
    uint32_t p;
    int clears;
    bool quads;
  };
  const Case cases[] = {{0, 0, 0, 1, false}, {0, 0, 1, 0, false}, {1, 0, 0, 0, true}, {0, 1, 0, 0, true},
                        {1, 0, 1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.cache) << int(c.quad) << c.p);
    Gpu_ClearRecords();
    R_ClearTess2DDrawLog();
    R_ClearListDrawLog();
    // The immediate state cache outlives a case; without this the next one would start with the
    // previous target still noted as bound.
    R_GetImmediateStateCache()->renderTarget = R_RENDERTARGET_NONE;
    pass.useSunCache = c.cache;
    pass.clearByQuad = c.quad;
    R_DrawSunPartitionJob(&pass, &view, c.p, Job());
    EXPECT_EQ(Gpu_CountRecords("ClearDepthStencilView"), c.clears);
    EXPECT_EQ(!DrawnMaterials().empty(), c.quads) << "cell copies or the clearing quad";
    const std::vector<Drawn> want = {
        {R_LIST_SHADOW_MAP_FIRST + c.p, GFX_LIST_PART_ALL, static_cast<uint32_t>(R_RENDERTARGET_SHADOWMAP_LARGE)}};
    EXPECT_EQ(Lists(), want);
  }
  // The partition's rows of the tall map: the view is its whole square (its projection spans
  // the square), a square down per partition, and its rectangle, moved down the same, clips.
  EXPECT_EQ(jobState.viewport.y, 16);
  EXPECT_EQ(jobState.viewport.height, 16);
  // The records are those of the last case, partition 1. The scissor is left, top, right, bottom:
  // 2, 3 + 16 = 19, 2 + 12 = 14, 19 + 10 = 29.
  bool clipped = false;
  for (int i = 0; i < Gpu_GetRecordCount(); i++) {
    clipped |= std::strstr(Gpu_GetRecord(i), "RSSetScissorRects count=1 first=2,19,14,29") != nullptr;
  }
  EXPECT_TRUE(clipped) << "the rectangle (2, 3 + 16, 12 x 10) clips the partition's draw";
}

TEST_F(RSunShadowDrawTest, TheTranslucentJobRunsOnlyWithItsFlag) {
  Gpu_ClearRecords();
  R_DrawSunTransPartitionJob(&pass, &view, 0, Job());
  EXPECT_TRUE(Lists().empty());
  EXPECT_EQ(Gpu_GetRecordCount(), 0);
  // The same pass recorded nothing at all a moment ago, so the draw and the clear below come from
  // this flag alone.
  pass.transEnabled = 1;
  R_DrawSunTransPartitionJob(&pass, &view, 0, Job());
  const std::vector<Drawn> want = {
      {R_LIST_TRANS_SHADOW_MAP_FIRST, GFX_LIST_PART_ALL, static_cast<uint32_t>(R_RENDERTARGET_TRANS_SHADOWMAP_LARGE)}};
  EXPECT_EQ(Lists(), want);
  EXPECT_EQ(Gpu_CountRecords("ClearRenderTargetView"), 1) << "partition 0 clears the colour to white";
}

TEST_F(RSunShadowDrawTest, APassWithoutCodeMeshCastersHasNoTranslucentMap) {
  auto frame = std::make_unique<GfxBackEndData>();
  frame->sunCascadeCount = 2;
  frame->sunShadow.partitionCount = 2;
  frame->sunShadow.target = R_RENDERTARGET_SHADOWMAP_LARGE;
  frame->sunShadow.transTarget = R_RENDERTARGET_NONE;
  frame->sunShadow.settings.size = 16;
  frame->sunShadow.settings.tileResolution = 8;
  frame->sunCascades[0].partitionCount = 1;
  // The redraw mark on the cascade's partition arrives as the rebuild flag of the built pass's
  // cell.
  frame->sunCascades[0].partitions[0].redraw = 1;
  view.cachedSun = 1;
  GfxSunShadowPassData built;
  R_BuildSunShadowPassData(frame.get(), &view, &built);
  EXPECT_EQ(built.transEnabled, 0);
  EXPECT_EQ(built.partitionCount, 2u);
  EXPECT_EQ(built.partitions[0].cellCount, 1u);
  EXPECT_EQ(built.partitions[0].cells[0].rebuild, 1);
  EXPECT_EQ(built.partitions[1].list, static_cast<uint32_t>(R_LIST_SHADOW_MAP_FIRST + 1));
  R_DrawSunShadowPasses(frame.get(), &view);
  for (const Drawn& d : Lists()) {
    EXPECT_TRUE(d.list < R_LIST_TRANS_SHADOW_MAP_FIRST || d.list > R_LIST_TRANS_SHADOW_MAP_FIRST + 2) << d.list;
  }
}

}  // namespace
