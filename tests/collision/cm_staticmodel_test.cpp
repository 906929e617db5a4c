#include <gtest/gtest.h>

#include <cmath>

#include "cm_builder.h"
#include "cm_model_double.h"
#include "collision/cm_staticmodel.h"
#include "collision/cm_trace.h"
#include "support/xmodel_coll_builder.h"

namespace {

// The models placed here have no collision parts, so whatever their layer, the three queries
// never see them.
TEST(CmStaticModels, ModelsWithoutCollisionSurfacesNeverBlock) {
  CmMapBuilder b;
  const float lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
  b.AddStaticModel(lo, hi, 0);
  b.AddStaticModel(lo, hi, 5);
  CmInstall(&b);
  const float s[3] = {-100, 0, 0}, e[3] = {100, 0, 0}, inside[3] = {0, 0, 0};
  for (uint32_t layer : {0u, 5u}) {
    CM_SetStaticModelLayer(layer);
    EXPECT_EQ(CM_GetStaticModelLayer(), layer);
    TraceResult r;
    CM_ClearTrace(&r);
    CM_TraceStaticModels(&r, s, e, ~0u);
    EXPECT_EQ(r.fraction, 1.0f);
    EXPECT_EQ(CM_SightStaticModels(s, e, ~0u), 1);
    EXPECT_EQ(CM_FirstStaticModelInBox(inside, inside, ~0u), -1);
  }
  CM_SetStaticModelLayer(0);
}

}  // namespace

namespace {

constexpr float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A model whose one surface is the cube of half size 10 about its origin.
const XModel* Cube(uint32_t contents = 1) {
  return CmMakeModelDouble({{{-10, -10, -10}, {10, 10, 10}, contents}});
}

void PlaceCube(CmMapBuilder* b, const XModel* model, float x, uint32_t layer) {
  const float origin[3] = {x, 0, 0}, lo[3] = {x - 10, -10, -10}, hi[3] = {x + 10, 10, 10};
  b->AddStaticModel(model, origin, kIdentity, lo, hi, layer);
}

struct LayerScope {
  explicit LayerScope(uint32_t layer) { CM_SetStaticModelLayer(layer); }
  ~LayerScope() { CM_SetStaticModelLayer(0); }
};

TEST(CmStaticModels, AModelOfALayerCollidesOnlyWhileItsLayerIsCurrent) {
  CmMapBuilder b;
  PlaceCube(&b, Cube(), 50, 5);   // model 0: layer 5
  PlaceCube(&b, Cube(), 150, 0);  // model 1: always
  CmInstall(&b);
  const float s[3] = {0, 0, 0}, e[3] = {200, 0, 0}, inA[3] = {50, 0, 0}, inB[3] = {150, 0, 0};
  struct Case {
    uint32_t layer;
    float fraction;  // the near face of the first cube that collides
    int firstAtA;
  } cases[] = {{0, 0.7f, -1}, {4, 0.7f, -1}, {5, 0.2f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    LayerScope layer(c.layer);
    TraceResult r;
    CM_ClearTrace(&r);
    CM_TraceStaticModels(&r, s, e, ~0u);
    EXPECT_FLOAT_EQ(r.fraction, c.fraction);
    EXPECT_EQ(CM_SightStaticModels(s, e, ~0u), 0);
    EXPECT_EQ(CM_FirstStaticModelInBox(inA, inA, ~0u), c.firstAtA);
    EXPECT_EQ(CM_FirstStaticModelInBox(inB, inB, ~0u), 1);
  }
}

// Five cubes under three nodes of the static-model tree, the nearest first: the walk reaches
// every node, skips models whose contents miss the mask, and does not trace models beyond the
// best hit.
TEST(CmStaticModels, TheWalkFindsTheNearestModelAndCullsThoseBehindIt) {
  CmMapBuilder b;
  const XModel* models[5];
  for (int i = 0; i < 5; ++i) {
    models[i] = Cube(i == 0 ? 2 : 1);
    PlaceCube(&b, models[i], 100.0f + 100.0f * i, 0);
  }
  CmInstall(&b);
  ASSERT_GT(b.map.worldTree.staticModelTree.nodeCount, 1u);
  const float s[3] = {0, 0, 0}, e[3] = {1000, 0, 0};
  TraceResult r;
  CM_ClearTrace(&r);
  CM_TraceStaticModels(&r, s, e, 1);  // the cube at 100 is of contents 2: the one at 200 is hit
  EXPECT_FLOAT_EQ(r.fraction, 0.19f);
  EXPECT_EQ(r.contents, 1u);
  EXPECT_EQ(CmModelDoubleTraceCount(models[0]), 0);
  EXPECT_EQ(CmModelDoubleTraceCount(models[1]), 1);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(CmModelDoubleTraceCount(models[i]), 0) << i;

  CM_ClearTrace(&r);
  CM_TraceStaticModels(&r, s, e, 3);
  EXPECT_FLOAT_EQ(r.fraction, 0.09f);
  const float shortEnd[3] = {85, 0, 0}, far[3] = {500, 0, 0};
  EXPECT_EQ(CM_SightStaticModels(s, shortEnd, ~0u), 1);
  EXPECT_EQ(CM_SightStaticModels(s, e, 2), 0);
  EXPECT_EQ(CM_FirstStaticModelInBox(far, far, 1), 4);
  EXPECT_EQ(CM_FirstStaticModelInBox(far, far, 2), -1);
}

// The segment goes into the model's frame and the hit's normal comes back out of it.
TEST(CmStaticModels, HitsOfARotatedModelComeBackInTheWorldFrame) {
  const float c = std::sqrt(0.5f);
  struct Case {
    const char* name;
    float axis[3][3];
    float direction[3];  // the model's +x in the world, as the stored axis places it
  } cases[] = {
      {"quarter turn", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, -1, 0}},
      {"eighth turn", {{c, c, 0}, {-c, c, 0}, {0, 0, 1}}, {c, -c, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CmMapBuilder b;
    // A box from 10 to 20 along the model's x.
    const XModel* model = CmMakeModelDouble({{{10, -5, -5}, {20, 5, 5}, 1}});
    const float origin[3] = {300, 200, 0}, lo[3] = {270, 170, -30}, hi[3] = {330, 230, 30};
    b.AddStaticModel(model, origin, k.axis, lo, hi, 0);
    CmInstall(&b);
    // From the model's origin 40 units out along its x: the near face is met a quarter of the way.
    const float end[3] = {origin[0] + 40 * k.direction[0], origin[1] + 40 * k.direction[1], origin[2]};
    TraceResult r;
    CM_ClearTrace(&r);
    CM_TraceStaticModels(&r, origin, end, ~0u);
    EXPECT_NEAR(r.fraction, 0.25f, 1e-6f);
    EXPECT_NEAR(r.normal[0], -k.direction[0], 1e-6f);
    EXPECT_NEAR(r.normal[1], -k.direction[1], 1e-6f);
    EXPECT_NEAR(r.normal[2], 0.0f, 1e-6f);
    EXPECT_EQ(r.hitType, static_cast<uint32_t>(TRACE_HIT_ENTITY));
    EXPECT_EQ(r.hitId, CM_ENTITY_WORLD);
  }
}

// A model asset with the triangles of a box as its collision part collides as the map's
// static model, in the world frame, and blocks sight.
TEST(CmStaticModels, AModelsCollisionTrianglesCollide) {
  XModelCollBuilder models;
  const float boxLo[3] = {10, -5, -5}, boxHi[3] = {20, 5, 5};
  const XModel* model = models.Build({{BoxTriangles(boxLo, boxHi), 0, 1, 0x40}});
  CmMapBuilder b;
  const float axis[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const float origin[3] = {300, 200, 0}, lo[3] = {270, 170, -30}, hi[3] = {330, 230, 30};
  b.AddStaticModel(model, origin, axis, lo, hi, 0);
  CmInstall(&b);
  // The model's +x is the world's -y.
  const float end[3] = {origin[0], origin[1] - 40, origin[2]};
  TraceResult r;
  CM_ClearTrace(&r);
  CM_TraceStaticModels(&r, origin, end, ~0u);
  EXPECT_NEAR(r.fraction, 0.25f, 1e-5f);
  EXPECT_NEAR(r.normal[0], 0.0f, 1e-5f);
  EXPECT_NEAR(r.normal[1], 1.0f, 1e-5f);
  EXPECT_EQ(r.surfaceFlags, 0x40u);
  EXPECT_EQ(CM_SightStaticModels(origin, end, ~0u), 0);
  const float aside[3] = {origin[0], origin[1] + 40, origin[2]};
  EXPECT_EQ(CM_SightStaticModels(origin, aside, ~0u), 1);
  CM_ClearTrace(&r);
  CM_TraceStaticModels(&r, origin, end, 2);
  EXPECT_EQ(r.fraction, 1.0f);
}

}  // namespace
