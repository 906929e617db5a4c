/*
 * Puts marks on static models in a hand-built world and checks which models a model pass takes and
 * where their marks end up. The fixture links one triangle to a surface, that surface to one model
 * and forty instances to that model, then registers the world and its visibility data before a
 * test body runs. R_MarkSetup fills a request from the candidate bits; R_MarkFragments works
 * through that request and hands its results to FX_MarkFragmentsCallback, which leaves the marks
 * in mark system 0. The registered data are pointers to fixture members, so TearDown unregisters
 * them before the fixture goes away.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "mark_test_util.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_mark_fragments.h"
#include "render/frontend/r_smodel_select.h"

namespace {

const Material* const kModelMat = reinterpret_cast<const Material*>(0x3000);
const float kColor[4] = {1, 1, 1, 1};

// 40 static models standing at the origin, each a model whose one surface holds one collision
// triangle: a 16-unit floor piece at z = 0 in the model's space, facing up. Every model is a
// candidate of the mark's sphere.
class StaticModelMarkTest : public MarkSystemTest {
 protected:
  // More than 32, so that the request's cap is reached and the candidate bits need a second word.
  static constexpr uint32_t kModels = 40;
  void SetUp() override {
    MarkSystemTest::SetUp();
    const float corners[3][3] = {{-8, -8, 0}, {8, -8, 0}, {-8, 8, 0}};
    for (int c = 0; c < 3; c++) {
      std::memcpy(verts_[c].xyz, corners[c], sizeof(corners[c]));
      // Packed (0, 0, 1): in each ten-bit field 511 stands for 0 and 1023 for 1.
      verts_[c].normal = 511u | 511u << 10 | 1023u << 20;
    }
    MarkTest_OneLeafTree(&tree_, &node_, &ref_, 0);
    part_ = {0, 1, {}, &tree_};
    std::memset(&surface_, 0, sizeof(surface_));
    surface_.vertCount = 3;
    surface_.triCount = 1;
    surface_.triangles = tris_;
    surface_.collVerts = verts_;
    surface_.numCollParts = 1;
    surface_.partTriangles = &part_;
    std::memset(static_cast<void*>(&model_), 0, sizeof(model_));
    model_.numLods = 1;
    model_.lods[0].numsurfs = 1;
    model_.lods[0].surfaces = &surface_;
    for (uint32_t i = 0; i < kModels; i++) {
      GfxStaticModelInst& m = insts_[i];
      m = {};
      m.axis[0][0] = m.axis[1][1] = m.axis[2][2] = 1;
      m.scale = 1;
      m.model = &model_;
      m.flags = GFX_SMODEL_FLAG_TAKES_MARKS;
      indices_[i] = i;
      // The half size covers the triangle's reach of 8 in x and y, with 1 to spare around its flat
      // z.
      boxes_[i] = {{0, 0, 0}, {8, 8, 1}, {}};
    }
    world_ = {insts_, nullptr, kModels};
    R_SetStaticModelWorld(&world_);
    vis_ = {};
    vis_.staticModelCount = kModels;
    vis_.staticModelIndices = indices_;
    vis_.staticModelIndexCount = kModels;
    vis_.staticModelBoxes = boxes_;
    R_SetWorldVisData(&vis_, nullptr, 0);
    // Sets all 64 bits, 24 more than there are models.
    std::memset(candidates_, 0xFF, sizeof(candidates_));
    MarkTest_CollectWarnings();
  }
  void TearDown() override {
    MarkTest_StopCollectingWarnings();
    R_SetWorldVisData(nullptr, nullptr, 0);
    R_SetStaticModelWorld(nullptr);
    MarkSystemTest::TearDown();
  }
  // A model pass at the origin facing up, of half size 4, with the candidates given.
  void Setup(MarkFragmentRequest* request) {
    *request = {};
    request->radius = 4;
    request->staticModelCandidates = candidates_;
    const float axes[3][3] = {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
    R_MarkSetup(request, 1, axes, nullptr, kModelMat, 0, 0, false, 0);
  }

  XModelCollVert verts_[3];
  // From corner 0 the edges are (0, 16, 0) and (16, 0, 0); their cross product points to -z,
  // against the vertex normals, so the order is clockwise seen from above.
  uint16_t tris_[3] = {0, 2, 1};  // wound as traces from above hit it
  CollTreeNode node_;
  uint16_t ref_ = 0;
  CollTree tree_;
  XSurfaceCollisionPart part_;
  XModelSurface surface_;
  XModel model_;
  GfxStaticModelInst insts_[kModels];
  uint32_t indices_[kModels];
  GfxCullBox boxes_[kModels];
  GfxStaticModelWorld world_;
  GfxWorldVisData vis_;
  uint32_t candidates_[2];
};

TEST_F(StaticModelMarkTest, AModelPassTakes32StaticModelsAndSaysMoreMayHaveBeenInReach) {
  MarkFragmentRequest request;
  Setup(&request);
  EXPECT_EQ(request.staticModelCount, 32u);
  EXPECT_EQ(MarkTest_Warnings(), std::vector<std::string>{"Max mark static models collided (32) potentially exceeded\n"});
  // A model without the flag that lets marks on is not a target.
  for (GfxStaticModelInst& m : insts_) m.flags = 0;
  // The candidate bits are still all set, so the flag alone brings the count to 0.
  Setup(&request);
  EXPECT_EQ(request.staticModelCount, 0u);
}

TEST_F(StaticModelMarkTest, EachStaticModelGetsAMarkOfItsOwnOnItsList) {
  // Eight of the models in reach.
  candidates_[0] = 0xFF000000u;
  // The highest bit stands for the lowest model: bits 31 to 24 of word 0 are models 0 to 7, and
  // clearing word 1 drops models 32 to 39.
  candidates_[1] = 0;
  MarkFragmentRequest request;
  Setup(&request);
  ASSERT_EQ(request.staticModelCount, 8u);
  MarkCallbackContext context = {0, kModelMat, nullptr, 4, kColor, 0, 0, 0, 0};
  std::vector<GfxMarkFragTri> tris(FX_MARK_MAX_FRAGMENTS);
  std::vector<GfxMarkFragVert> points(FX_MARK_MAX_POINTS);
  ASSERT_TRUE(R_MarkFragments(&request, FX_MarkFragmentsCallback, &context, FX_MARK_MAX_FRAGMENTS, tris.data(),
                              FX_MARK_MAX_POINTS, points.data()));
  const MarkSystem* s = FX_GetMarkSystem(0);
  for (uint16_t model = 0; model < 8; model++) {
    const uint32_t head = FX_FindStaticModelListHead(s, model);
    ASSERT_NE(head, MARK_NONE) << model;
    const Mark& m = s->marks[head];
    EXPECT_EQ(m.surfaceKey.kind, MARK_KIND_STATIC_MODEL);
    EXPECT_EQ(m.surfaceKey.surfaceByte, GFX_MARK_SURFACE_KIND_31);
    EXPECT_EQ(m.material, kModelMat);
    EXPECT_GT(m.triangleCount, 0u);
  }
  // Model 8 would be bit 23 of word 0, the first one left clear.
  EXPECT_EQ(FX_FindStaticModelListHead(s, 8), MARK_NONE);
}

}  // namespace
