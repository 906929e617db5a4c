#include <gtest/gtest.h>

#include "bgame/cm_staticmodel.h"
#include "bgame/cm_trace.h"
#include "cm_builder.h"

namespace {

// The models placed here have no collision surfaces (the model assets carry none yet), so
// whatever their layer, the three queries never see them.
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
