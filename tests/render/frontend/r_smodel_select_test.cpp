/*
 * Checks the choices made for a static model before it is drawn: its level of detail or cull
 * result, whether it takes the multi kind, its bucket, and the shadow map rectangle it dirties.
 * One fixture builds a model with two levels and neutral level parameters, and tests vary one
 * input at a time from there. A second fixture adds an identity projection and a dirty-rectangle
 * record. Bucket and spot shadow calls take indices into the world last given to
 * R_SetStaticModelWorld, so a test registers its instances before making them.
 */
#include "render/frontend/r_smodel_select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "anim/xmodel_types.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_lod.h"
#include "render/frontend/r_scene.h"

namespace {

class StaticModelSelectTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    // The base fixture goes first here and last in TearDown, so its setup surrounds the global
    // state changed in between.
    FrontEndDvarTest::SetUp();
    savedMinLod_ = g_lodSettings.minLod;
    // The minimum level is process-wide. Forcing it to 0 keeps the expected levels independent of
    // earlier tests, and TearDown puts the old value back.
    g_lodSettings.minLod = 0;
    model_ = std::make_unique<XModel>();
    *model_ = {};
    model_->numLods = 2;
    model_->lods[0].dist = 100;
    model_->lods[1].dist = 1000;
    // With scale and factors at 1 and the bias at 0, an instance's distance along x is compared
    // directly with 100 and 1000.
    lod_ = {};
    lod_.lodScale = 1;
    lod_.fovFactor = lod_.fovFactorClamped = 1;
  }
  void TearDown() override {
    g_lodSettings.minLod = savedMinLod_;
    // Tests register worlds that live on their own stack, so the global pointer must not outlast
    // them.
    R_SetStaticModelWorld(nullptr);
    FrontEndDvarTest::TearDown();
  }
  // Places an instance on the x axis, so x is its distance from the zeroed view origin. The
  // instance borrows model_ and must not outlive the fixture. Its axis stays all zero, which is
  // enough for distance tests but not for projecting bounds.
  GfxStaticModelInst At(float x, uint16_t cull, uint16_t flags = 6, float scale = 1) {
    GfxStaticModelInst inst = {};
    inst.origin[0] = x;
    inst.scale = scale;
    inst.model = model_.get();
    inst.cullDist = cull;
    inst.flags = flags;
    return inst;
  }
  int savedMinLod_ = 0;
  std::unique_ptr<XModel> model_;
  GfxLodParms lod_;
};

TEST_F(StaticModelSelectTest, DistanceCullingAndLevelOfDetail) {
  // The expected level follows from distance divided by the scales: 50 is under 100 and gives
  // level 0, 500 gives level 1, and 90000 / 100 = 900 still gives level 1. GFX_SMODEL_CULLED is
  // kept apart from -1, which means that no level reaches that far.
  struct Case {
    float x;
    uint16_t cull, flags;
    float scale;
    int level;
  } cases[] = {
      {50, 0, 6, 1, 0},                   // scale table entry 6 is 1.0
      {500, 0, 6, 1, 1},
      {5000, 0, 6, 1, -1},                // past the last level
      {90000, 0, 6, 100, 1},              // cull distance 0 never culls
      {600, 600, 6, 1, GFX_SMODEL_CULLED},  // at the cull distance
      {599, 600, 6, 1, 1},
      {150, 0, 11, 1, 0},                 // entry 11 is 2.0: 150 / 2 = 75
      {150, 0, 6, 2, 0},                  // the instance's own scale divides too
  };
  for (const Case& c : cases) {
    const GfxStaticModelInst inst = At(c.x, c.cull, c.flags, c.scale);
    EXPECT_EQ(R_StaticModelLod(&inst, &lod_), c.level) << c.x << " " << c.cull;
  }
  // The cull test takes the clamped field-of-view factor and the level scale and bias.
  lod_.fovFactorClamped = 2;
  // At 350 the instance is inside its cull distance of 600 until the factor doubles it to 700.
  const GfxStaticModelInst inst = At(350, 600);
  EXPECT_EQ(R_StaticModelLod(&inst, &lod_), GFX_SMODEL_CULLED);
  // Back to 1, so that the bias alone has to cause the next cull: 350 + 300 = 650, past 600.
  lod_.fovFactorClamped = 1;
  lod_.lodBias = 300;
  EXPECT_EQ(R_StaticModelLod(&inst, &lod_), GFX_SMODEL_CULLED);
}

TEST_F(StaticModelSelectTest, KindsAndBuckets) {
  // The four copies start out equal and three get one difference each, so a differing answer can
  // be traced to that field.
  std::vector<GfxStaticModelInst> insts(4, At(0, 0));
  insts[1].firstMultiLevel = 1;
  insts[2].flags |= GFX_SMODEL_FLAG_MULTI_IF_CLEAR;
  insts[3].flags |= GFX_SMODEL_FLAG_MULTI_IF_SET;
  std::vector<uint8_t> cache(4 * GFX_SMODEL_CACHE_ENTRY_BYTES, 0);
  const uint32_t ones = 0xFFFFFFFF;
  // Models 2 and 3 get the same non-zero word at byte 16 of their cache entries, so their opposite
  // flags must give opposite answers.
  std::memcpy(&cache[2 * GFX_SMODEL_CACHE_ENTRY_BYTES + 16], &ones, 4);
  std::memcpy(&cache[3 * GFX_SMODEL_CACHE_ENTRY_BYTES + 16], &ones, 4);
  const GfxStaticModelWorld world = {insts.data(), cache.data(), 4};
  R_SetStaticModelWorld(&world);
  EXPECT_TRUE(R_UseMultiKind(0, 0));
  EXPECT_FALSE(R_UseMultiKind(1, 0));  // below its first multi level
  EXPECT_TRUE(R_UseMultiKind(1, 1));
  EXPECT_FALSE(R_UseMultiKind(2, 0));  // its cache word is not 0
  EXPECT_TRUE(R_UseMultiKind(3, 0));
  EXPECT_FALSE(R_UseMultiKind(4, 0));  // no such model
  // Model 0 took the multi kind above, so a false result here comes from the setting alone. It is
  // switched back on because the bucket checks below expect multi buckets.
  Dvar_SetBoolByHash(0x29EF1FBA, "", false);
  EXPECT_FALSE(R_UseMultiKind(0, 0));
  Dvar_SetBoolByHash(0x29EF1FBA, "", true);

  auto store = std::make_unique<GfxStaticModelBuckets>();
  *store = {};
  // Model 1 at level 0 is below its first multi level and lands in a plain bucket, while model 0
  // at level 2 qualifies for the multi kind.
  EXPECT_EQ(R_AddStaticModelToBucket(store.get(), 1, 0, 0), 0);  // plain
  EXPECT_EQ(R_AddStaticModelToBucket(store.get(), 0, 2, 0), 9);  // multi
  EXPECT_EQ(R_AddStaticModelToBucket(store.get(), 0, 2, 3), 10);  // subdivided, level byte 2
  EXPECT_EQ(store->levels[10][0], 2);
  // Bucket b owns bit 63 - b, so bucket 0 is the top bit and buckets 9 and 10 are bits 54 and 53.
  EXPECT_EQ(store->mask, (1ull << 63) | (1ull << 54) | (1ull << 53));
  // Starts at 1 because the first call above already put one model in bucket 0.
  for (int k = 1; k < GFX_SMODEL_BUCKET_MODELS; k++) ASSERT_EQ(R_AddStaticModelToBucket(store.get(), 1, 0, 0), 0);
  EXPECT_EQ(store->counts[0], GFX_SMODEL_BUCKET_MODELS);
  EXPECT_EQ(R_AddStaticModelToBucket(store.get(), 1, 0, 0), -1);  // the emitter empties it first
  // Level 16 is refused although bucket 0 is the only one that has been filled up.
  EXPECT_EQ(R_AddStaticModelToBucket(store.get(), 1, 16, 0), -1);
}

TEST_F(StaticModelSelectTest, DirtyRectanglesOverlapOnlyStrictly) {
  // Rectangles are stored as min x, max x, min y, max y. The third case hits only the second
  // rectangle, so the search has to go past the first, and the fourth lies in the gap between
  // them.
  const float rects[2][4] = {{0, 10, 0, 10}, {20, 30, 20, 30}};
  struct Case {
    float m[4];
    bool in;
  } cases[] = {
      {{5, 15, 5, 15}, true}, {{10, 20, 0, 10}, false},  // touching edges
      {{25, 26, 25, 26}, true}, {{11, 19, 11, 19}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(R_StaticModelInDirtyRect(c.m, rects, 2), c.in) << c.m[0];
  // The same rectangle overlapped above, but with a count of 0 nothing may be tested.
  EXPECT_FALSE(R_StaticModelInDirtyRect(cases[0].m, rects, 0));
}

}  // namespace

namespace {

class SpotShadowDirtyTest : public StaticModelSelectTest {
 protected:
  void SetUp() override {
    StaticModelSelectTest::SetUp();
    // A midpoint at the origin and half sizes of 0.1, so an instance spans 0.2 units on each axis.
    model_->bounds = {{0, 0, 0}, {0.1f, 0.1f, 0.1f}};
    // An orthographic map: clip x and y are the light-relative x and y.
    spot_ = {};
    for (int k = 0; k < 4; k++) spot_.viewProjection[k][k] = 1;
    spot_.width = spot_.height = 100;
    record_ = std::make_unique<GfxSpotShadowDirtyRects>();
    *record_ = {};
  }
  // Unlike At, this sets an identity axis, so the bounds keep their size and orientation when they
  // are placed in the world.
  GfxStaticModelInst Placed(float x, float y) {
    GfxStaticModelInst inst = At(x, 0);
    inst.origin[1] = y;
    for (int k = 0; k < 3; k++) inst.axis[k][k] = 1;
    return inst;
  }
  GfxSpotShadowProjection spot_;
  std::unique_ptr<GfxSpotShadowDirtyRects> record_;
};

TEST_F(SpotShadowDirtyTest, RectanglesAreTheProjectedBoundsInTexels) {
  const GfxStaticModelInst inst = Placed(0.5f, 0);
  float rect[4];
  R_ProjectStaticModelRect(&inst, &spot_, rect);
  // Clip -1..1 maps to 0..100 texels: (0.4 + 1) / 2 * 100 = 70 and (0.6 + 1) / 2 * 100 = 80.
  const float expected[4] = {70, 80, 45, 55};  // x 0.4..0.6 and y -0.1..0.1 on a 100-texel map
  for (int k = 0; k < 4; k++) EXPECT_NEAR(rect[k], expected[k], 1e-3f) << k;
  // Far off the map, x would be about 295 and is clamped to 100. Clip y of -5 also ends at 100
  // rather than 0, which shows that texel y grows as clip y falls.
  const GfxStaticModelInst outside = Placed(5, -5);
  R_ProjectStaticModelRect(&outside, &spot_, rect);
  EXPECT_EQ(rect[0], 100.0f);
  EXPECT_EQ(rect[1], 100.0f);
  EXPECT_EQ(rect[3], 100.0f);
}

TEST_F(SpotShadowDirtyTest, ChangedLevelsAddRectanglesUntilAFullRedraw) {
  std::vector<GfxStaticModelInst> insts = {Placed(0.5f, 0), Placed(0.5f, 0), Placed(0.5f, 0)};
  insts[1].cullDist = 1;  // culled from the start: 0.5 away x 4 passes 1
  lod_.fovFactorClamped = 4;
  // This instance adds no rectangle, which leaves instance 0 as the only source of the single one
  // expected below.
  insts[2].flags |= GFX_SMODEL_FLAG_NEVER_CACHED;
  const GfxStaticModelWorld world = {insts.data(), nullptr, 3};
  R_SetStaticModelWorld(&world);
  const uint16_t list[3] = {0, 1, 2};
  // 0xFF differs from level 0, so instance 0 counts as changed and its new level is stored. The
  // culled instance keeps 0xFF.
  uint8_t stored[3] = {0xFF, 0xFF, 0xFF};
  R_CollectSpotShadowDirtyRects(record_.get(), list, 3, stored, &lod_, &spot_);
  EXPECT_EQ(record_->rectCount, 1u);
  EXPECT_EQ(record_->partialRedraw, 1u);
  EXPECT_EQ(stored[0], 0);
  EXPECT_EQ(stored[1], 0xFF);
  // Nothing moved: no rectangle, and the culled model does not count as changed again.
  R_CollectSpotShadowDirtyRects(record_.get(), list, 3, stored, &lod_, &spot_);
  // The count starts over on each collection instead of adding to the previous one.
  EXPECT_EQ(record_->rectCount, 0u);

  // 1025 changes: the last turns the record to a full redraw.
  std::vector<GfxStaticModelInst> many(1025, Placed(0.5f, 0));
  const GfxStaticModelWorld manyWorld = {many.data(), nullptr, 1025};
  R_SetStaticModelWorld(&manyWorld);
  std::vector<uint16_t> manyList(1025);
  for (uint16_t k = 0; k < 1025; k++) manyList[k] = k;
  std::vector<uint8_t> manyStored(1025, 0xFF);
  *record_ = {};
  R_CollectSpotShadowDirtyRects(record_.get(), manyList.data(), 1025, manyStored.data(), &lod_, &spot_);
  // The record stops at 1024 rectangles. The change that does not fit sets fullRedraw and clears
  // partialRedraw, so the two are not set together.
  EXPECT_EQ(record_->rectCount, 1024u);
  EXPECT_EQ(record_->fullRedraw, 1u);
  EXPECT_EQ(record_->partialRedraw, 0u);
}

}  // namespace
