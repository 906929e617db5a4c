/*
 * Checks what a model answers about itself: bounds, bone and blend shape counts, level of detail
 * and bone lookup. A composite model combines the answers of its parts. The vector form of the
 * level choice is held against the scalar one, which serves as the reference. Both depend on the
 * global g_lodSettings.minLod, so tests that change it put it back to 0 for those that follow.
 */
#include "anim/xmodel.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "anim_test_support.h"
#include "render/frontend/r_lod.h"

namespace {

using XModelTest = AnimTest;

// Bounds are a centre and a half size, so the box runs from centreX - halfSize to centreX +
// halfSize.
XModel* BoxModel(const char* name, float centreX, float halfSize) {
  XModel* model = TestBuildModel({name, {"tag_origin"}});
  model->bounds = {{centreX, 0.0f, 0.0f}, {halfSize, halfSize, halfSize}};
  return model;
}

TEST_F(XModelTest, CompositesAnswerFromTheirParts) {
  XModel* a = BoxModel("a", 0.0f, 1.0f);
  XModel* b = BoxModel("b", 10.0f, 1.0f);
  a->numBlendShapeWeights = 3;
  b->numBlendShapeWeights = 4;
  XModel* both = TestBuildModel({"both", {}, 0.0f, {}, 0, {a, b}});
  XModelBounds box;
  XModel_GetBounds(both, &box);
  // The parts span -1 to 1 and 9 to 11 along x; together -1 to 11, which is centre 5 and half size
  // 6.
  EXPECT_FLOAT_EQ(box.centre[0], 5.0f);
  EXPECT_FLOAT_EQ(box.halfSize[0], 6.0f);
  EXPECT_FLOAT_EQ(box.centre[1], 0.0f);
  EXPECT_FLOAT_EQ(box.halfSize[1], 1.0f);
  EXPECT_EQ(XModel_GetNumBones(both), 2);
  EXPECT_EQ(XModel_GetNumBlendShapeWeights(both), 7);
  // The pointer is that of the first part, so it is not a merged array for both bones.
  EXPECT_EQ(XModel_GetBaseMats(both), a->baseMats);
  // Its own box for a plain model.
  XModel_GetBounds(b, &box);
  EXPECT_FLOAT_EQ(box.centre[0], 10.0f);
}

TEST_F(XModelTest, LevelOfDetailForADistance) {
  XModel* model = TestBuildModel({"lods", {"tag_origin"}});
  model->numLods = 3;
  model->lods[0].dist = 100.0f;
  model->lods[1].dist = 300.0f;
  model->lods[2].dist = 1000.0f;
  struct Case {
    float dist, cull;
    int lod;
  };
  // A level's distance is its exclusive end: 300 already gives level 2, and beyond the last end
  // the last level stays. A cull of 0 drops nothing. Otherwise cull is held against the level's
  // end: 999 keeps level 2, while 1000 reaches its end and gives -1.
  const Case cases[] = {{50, 0, 0}, {150, 0, 1}, {500, 999, 2}, {500, 1000, -1}, {5000, 0, 2}, {300, 0, 2}};
  for (const Case& c : cases) EXPECT_EQ(XModel_GetLodForDist(model, c.dist, c.cull), c.lod) << c.dist << " " << c.cull;
  // The renderer's lowest allowed level is the first candidate.
  g_lodSettings.minLod = 1;
  EXPECT_EQ(XModel_GetLodForDist(model, 50.0f, 0.0f), 1);
  g_lodSettings.minLod = 0;
}

// The table form gives the rule's level for models a zone may hold: levels out of order, a NaN
// distance, no level, one, and more than the six stored; every lowest allowed level; distances
// on and a float step either side of each level's end.
TEST_F(XModelTest, LevelTableGivesTheRulesLevel) {
  const float nan = __builtin_nanf("");
  struct Shape {
    int numLods;
    float dist[XMODEL_LOD_COUNT];
  };
  const Shape shapes[] = {
      {3, {100, 300, 1000}},          {4, {300, 100, 1000, 50}},       {3, {100, nan, 1000}},
      {0, {100}},                     {1, {500}},                      {6, {10, 20, 30, 40, 50, 60}},
      {7, {10, 20, 30, 40, 50, 60}}, {-2, {100}},                     {2, {nan, nan}},
      {5, {1000, 1000, 100, 2000, 3000}},
  };
  // Five special values, then three per stored distance. Entries a shape leaves out are 0 and are
  // probed as well.
  std::vector<float> probes = {0.0f, -1.0f, 1e30f, __builtin_inff(), nan};
  for (const Shape& shape : shapes) {
    for (float d : shape.dist) probes.insert(probes.end(), {d, std::nextafter(d, -1e9f), std::nextafter(d, 1e9f)});
  }
  XModel* model = TestBuildModel({"lods", {"tag_origin"}});
  for (const Shape& shape : shapes) {
    model->numLods = static_cast<int8_t>(shape.numLods);
    for (int i = 0; i < XMODEL_LOD_COUNT; i++) model->lods[i].dist = shape.dist[i];
    for (int minLod : {-1, 0, 1, 4, 7}) {
      g_lodSettings.minLod = minLod;
      XModelLodTable table;
      // Built after the levels and minLod are set, and again for each new pair of them.
      XModel_GetLodTable(model, &table);
      // Four probes a call, each in every lane.
      for (size_t p = 0; p < probes.size(); p++) {
        for (float cull : {0.0f, shape.dist[0], 1e30f, nan}) {
          float dists[4];
          // Shifting by one probe per call brings each value into each lane, next to different
          // neighbours; the modulo wraps the last calls round to the start.
          for (int lane = 0; lane < 4; lane++) dists[lane] = probes[(p + lane) % probes.size()];
          // _mm_store_si128 needs 16-byte alignment, while dists is read with the unaligned load.
          alignas(16) int32_t levels[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(levels),
                          XModel_GetLodsForDist4(table, _mm_loadu_ps(dists), _mm_set1_ps(cull)));
          for (int lane = 0; lane < 4; lane++) {
            // ASSERT ends the test at the first mismatch instead of printing one message per
            // failing lane.
            ASSERT_EQ(levels[lane], XModel_GetLodForDist(model, dists[lane], cull))
                << shape.numLods << " levels, min " << minLod << ", " << dists[lane] << " " << cull << " lane " << lane;
          }
        }
      }
    }
  }
  g_lodSettings.minLod = 0;
}

TEST_F(XModelTest, CollisionBounds) {
  XModel* model = TestBuildModel({"coll", {"tag_origin"}});
  XModelBounds box;
  EXPECT_FALSE(XModel_GetCollisionBounds(model, &box));
  EXPECT_EQ(box.centre[0], 0.0f);
  // With no parts the box is inside out, its half size negative, so the return value must be
  // checked before the box is used.
  EXPECT_EQ(box.halfSize[2], -131072.0f);
  XModelCollPart parts[2] = {};
  parts[0] = {{0, 0, 0}, {1, 1, 1}, 0, 1, 0};
  parts[1] = {{4, 0, 0}, {1, 2, 1}, 0, 1, 0};
  model->collParts = parts;
  model->numCollParts = 2;
  EXPECT_TRUE(XModel_GetCollisionBounds(model, &box));
  // The parts span -1 to 1 and 3 to 5 along x, so the union is -1 to 5. Along y the wider part
  // decides.
  EXPECT_FLOAT_EQ(box.centre[0], 2.0f);
  EXPECT_FLOAT_EQ(box.halfSize[0], 3.0f);
  EXPECT_FLOAT_EQ(box.halfSize[1], 2.0f);
}

TEST_F(XModelTest, FindBoneInEntriesCountsAcrossModels) {
  XModel* body = TestBuildModel({"body", {"tag_origin", "j_spine"}});
  XModel* p1 = TestBuildModel({"p1", {"j_a"}});
  XModel* p2 = TestBuildModel({"p2", {"j_b", "j_spine"}});
  XModel* pack = TestBuildModel({"pack", {}, 0.0f, {}, 0, {p1, p2}});
  DObjModelEntry entries[2] = {};
  entries[0].model = body;
  entries[1].model = pack;
  struct Case {
    const char* name;
    const XModel* only;
    uint8_t cached;
    bool found;
    int bone, entry;
  };
  // Bones are numbered through all entries: body has 0 and 1, then p1 has 2 and p2 has 3 and 4.
  // Limiting the search to pack still gives 4 for its j_spine, not an index within pack.
  const Case cases[] = {
      {"j_spine", nullptr, 0, true, 1, 0},  {"j_spine", pack, 0, true, 4, 1}, {"j_b", nullptr, 0, true, 3, 1},
      {"j_a", body, 0, false, 255, -1},     {"nothing", nullptr, 0, false, 255, -1},
      {"j_spine", nullptr, 255, false, 255, -1},  // a cached miss is not searched again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t bone = c.cached;
    // Starts at a value no case expects, so a miss has to write -1 itself.
    int entry = 7;
    EXPECT_EQ(XModel_FindBoneInEntries(entries, 2, c.only, TestString(c.name), &bone, &entry), c.found);
    EXPECT_EQ(bone, c.bone);
    EXPECT_EQ(entry, c.entry);
  }
}

}  // namespace
