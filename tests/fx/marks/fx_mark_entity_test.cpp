#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/dobj.h"
#include "anim/xmodel_collision.h"
#include "anim/xmodel_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_trace.h"
#include "client/cl_main.h"
#include "collision/cm_builder.h"
#include "collision/cm_trace.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "fx/marks/fx_mark_place.h"
#include "mark_block_world.h"
#include "mark_test_util.h"
#include "render/frontend/r_mark_fragments.h"
#include "render/frontend/r_mark_world.h"
#include "render/frontend/r_scene_ents.h"

namespace {

// What the clipper handed over: one record per batch.
struct Batch {
  std::vector<GfxMarkFragTri> tris;
  std::vector<GfxMarkFragVert> verts;
  float centre[3];
  float axis1[3];
};

void CollectBatch(void* context, uint32_t triCount, GfxMarkFragTri* tris, uint32_t vertCount, GfxMarkFragVert* verts,
                  const float* centre, const float* axis1) {
  Batch b;
  b.tris.assign(tris, tris + triCount);
  b.verts.assign(verts, verts + vertCount);
  std::memcpy(b.centre, centre, sizeof(b.centre));
  std::memcpy(b.axis1, axis1, sizeof(b.axis1));
  static_cast<std::vector<Batch>*>(context)->push_back(b);
}

float BatchArea(const Batch& b) {
  float area = 0;
  for (const GfxMarkFragTri& t : b.tris) {
    float e0[3], e1[3], n[3];
    Vec3_Sub(b.verts[t.indices[1]].xyz, b.verts[t.indices[0]].xyz, e0);
    Vec3_Sub(b.verts[t.indices[2]].xyz, b.verts[t.indices[0]].xyz, e1);
    Vec3_Cross(e0, e1, n);
    area += 0.5f * Vec3_Length(n);
  }
  return area;
}

class MarkTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tris_.resize(2048);
    verts_.resize(6144);
  }
  // A mark of half size r at centre looking down -z (axis 0 up), axis 1 +x.
  void Setup(int kind, const float* centre, float r, uint32_t callerId = 0) {
    request_ = {};
    Vec3_Copy(centre, request_.centre);
    request_.radius = r;
    const float axes[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    R_MarkSetup(&request_, kind, axes, poseOffset_, nullptr, 0, 0, true, callerId);
  }
  bool Run() {
    batches_.clear();
    return R_MarkFragments(&request_, CollectBatch, &batches_, 2048, tris_.data(), 6144, verts_.data());
  }
  MarkFragmentRequest request_;
  std::vector<GfxMarkFragTri> tris_;
  std::vector<GfxMarkFragVert> verts_;
  std::vector<Batch> batches_;
  const float* poseOffset_ = nullptr;
};

// A brush model of its own: a 16-unit block (z 0 to 16 in its space) as the map's inline model
// 1, placed by its entity's origin and angles.
class BrushModelMarkTest : public MarkTargetTest {
 protected:
  void SetUp() override {
    MarkTargetTest::SetUp();
    ASSERT_TRUE(MarkTest_InstallBlock(&builder_, records_));
    pose_ = {};
  }
  void TearDown() override { MarkTest_RemoveBlock(&builder_); }
  CmMapBuilder builder_;
  GfxBrushModel records_[2];
  GfxEntityPose pose_;
};

// The block's top lies where its entity puts it: a mark there lands on it in the model's space,
// one batch naming the entity; where the block is not, nothing.
TEST_F(BrushModelMarkTest, AMarkLandsOnTheBlockWhereItsEntityPlacesIt) {
  const struct {
    float origin[3];
    float yaw;
    float mark[3];
    bool lands;
    float localCentre[3];
    float localAxis1[3];
  } cases[] = {
      {{0, 0, 0}, 0, {2, 3, 16}, true, {2, 3, 16}, {1, 0, 0}},
      {{100, 50, 0}, 0, {102, 53, 16}, true, {2, 3, 16}, {1, 0, 0}},
      {{100, 0, 0}, 90, {100, 2, 16}, true, {2, 0, 16}, {0, -1, 0}},
      {{100, 0, 0}, 0, {2, 3, 16}, false, {}, {}},
      {{0, 0, -40}, 0, {2, 3, 16}, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "entity at " << c.origin[0] << "," << c.origin[1] << " yaw " << c.yaw);
    Vec3_Copy(c.origin, pose_.origin);
    Vec3_Set(pose_.angles, 0, c.yaw, 0);
    Setup(0, c.mark, 4);
    ASSERT_TRUE(R_MarkAddBrushModel(&request_, &records_[1], &pose_, 77));
    ASSERT_TRUE(Run());
    std::vector<const Batch*> brush;
    for (const Batch& b : batches_)
      if (!b.tris.empty() && b.tris[0].info.kind == GFX_MARK_KIND_BRUSH_MODEL) brush.push_back(&b);
    if (!c.lands) {
      EXPECT_TRUE(brush.empty());
      continue;
    }
    ASSERT_EQ(brush.size(), 1u);
    const Batch& b = *brush[0];
    for (const GfxMarkFragTri& t : b.tris) EXPECT_EQ(t.info.number, 77);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(b.centre[k], c.localCentre[k], 1e-4f);
      EXPECT_NEAR(b.axis1[k], c.localAxis1[k], 1e-4f);
    }
    // Only the top face, cut to the mark's 8 x 8 square, in the model's space.
    for (const GfxMarkFragVert& v : b.verts) {
      EXPECT_NEAR(v.xyz[2], 16, 1e-4f);
      EXPECT_LE(std::fabs(v.xyz[0] - c.localCentre[0]), 4 + 1e-3f);
      EXPECT_LE(std::fabs(v.xyz[1] - c.localCentre[1]), 4 + 1e-3f);
    }
    EXPECT_NEAR(BatchArea(b), 64, 1e-2f);
  }
}

// The world's own record (0) and one past the map's models add nothing, and the world pass
// still marks the world around them.
TEST_F(BrushModelMarkTest, RecordsWithoutSurfacesOfTheirOwnTakeNoMark) {
  const float mark[3] = {0, 0, -512};
  Setup(0, mark, 4);
  EXPECT_TRUE(R_MarkAddBrushModel(&request_, &records_[0], &pose_, 5));
  GfxBrushModel stray = records_[1];
  EXPECT_TRUE(R_MarkAddBrushModel(&request_, &stray, &pose_, 6));
  ASSERT_TRUE(Run());
  ASSERT_EQ(batches_.size(), 1u);
  EXPECT_EQ(batches_[0].tris[0].info.kind, GFX_MARK_KIND_WORLD);
}

// An effect aimed at a brush entity leaves a mark on that entity's list; the same effect with no
// target entity leaves nothing there.
TEST_F(BrushModelMarkTest, AnEffectOnABrushEntityLeavesAMarkOnItsList) {
  FxTest_ResetDvars(true);
  FX_InitMarkSystem(0);
  ClientEntity* cent = CG_GetClientEntity(0, 40);
  ASSERT_NE(cent, nullptr);
  const ClientEntity saved = *cent;
  cent->flags |= CG_CENT_VALID;
  cent->currentState.esMember13 = static_cast<int32_t>(CG_PACKED_BOX_BRUSH);
  cent->currentState.esMember14 = 1;  // the word a brush entity names its inline model in
  Vec3_Set(cent->pose.scene.origin, 200, 0, 0);
  const float origin[3] = {201, 1, 16};
  const Mat33 axes = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  float quat[4];
  Math_AxisToQuat(axes, quat);
  const Material* mat = reinterpret_cast<const Material*>(0x1000);
  const float colour[4] = {1, 1, 1, 1};
  FX_ImpactMark(0, mat, mat, mat, 0, 0, 0, origin, quat, 0.0f, colour, 4, FX_MARK_TARGET_NONE, false, false, 0);
  MarkSystem* s = FX_GetMarkSystem(0);
  MarkSurfaceKey key = {};
  key.kind = MARK_KIND_BRUSH_MODEL;
  key.number = 40;
  EXPECT_TRUE(MarkTest_List(*FX_MarkListHead(s, key)).empty());
  FX_ImpactMark(0, mat, mat, mat, 0, 0, 0, origin, quat, 0.0f, colour, 4, 40, false, false, 0);
  const std::vector<uint32_t> marks = MarkTest_List(*FX_MarkListHead(s, key));
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(s->marks[marks[0]].surfaceKey.kind, MARK_KIND_BRUSH_MODEL);
  *cent = saved;
  Dvar_Shutdown();
}

// A model of two bones, each with one collision part: a 16-unit floor triangle pair at z = 0
// around x = 0 (bone 0) and around x = 40 (bone 1, whose bind pose stands at x = 40).
class AnimatedModelMarkTest : public MarkTargetTest {
 protected:
  void SetUp() override {
    MarkTargetTest::SetUp();
    const float xs[2] = {0, 40};
    for (int p = 0; p < 2; p++) {
      const float quad[4][3] = {{xs[p] - 8, -8, 0}, {xs[p] + 8, -8, 0}, {xs[p] + 8, 8, 0}, {xs[p] - 8, 8, 0}};
      for (int c = 0; c < 4; c++) {
        std::memcpy(collVerts_[4 * p + c].xyz, quad[c], sizeof(quad[c]));
        collVerts_[4 * p + c].normal = 511u | 511u << 10 | 1023u << 20;
      }
      const uint16_t base = static_cast<uint16_t>(4 * p);
      // Wound as traces from above hit them.
      const uint16_t tris[6] = {base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                                base, static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2)};
      std::memcpy(&triangles_[6 * p], tris, sizeof(tris));
      parts_[p] = {static_cast<uint16_t>(2 * p), 2, {}, &tree_};
      collParts_[p] = {};
      collParts_[p].bone = static_cast<uint32_t>(p);
    }
    MarkTest_OneLeafTree(&tree_, &node_, &ref_, COLL_TREE_LEAF);  // the part's triangles 0 and 1
    std::memset(&surface_, 0, sizeof(surface_));
    surface_.vertCount = 8;
    surface_.triCount = 4;
    surface_.triangles = triangles_;
    surface_.collVerts = collVerts_;
    surface_.numCollParts = 2;
    surface_.partTriangles = parts_;
    std::memset(static_cast<void*>(&model_), 0, sizeof(model_));
    model_.numLods = 1;
    model_.lods[0].numsurfs = 1;
    model_.lods[0].surfaces = &surface_;
    model_.numBones = 2;
    model_.numCollParts = 2;
    model_.collParts = collParts_;
    bind_[0] = {{0, 0, 0, 1}, {0, 0, 0}, 1};
    bind_[1] = {{0, 0, 0, 1}, {40, 0, 0}, 1};
    model_.baseMats = bind_;
    models_[0] = &model_;
    std::memset(static_cast<void*>(&dobj_), 0, sizeof(dobj_));
    dobj_.numModels = 1;
    dobj_.numBones = 2;
    dobj_.models = models_;
    // This frame's skeleton, every bone computed: the instance stands posed at once.
    pose_[0] = {{0, 0, 0, 1}, {0, 0, 0}, 2};
    pose_[1] = {{0, 0, 0, 1}, {40, 0, 0}, 2};
    dobj_.skel.mat = pose_;
    dobj_.skel.timeStamp = CL_GetSkeletonFrameStamp();
    DObj_SetBone(dobj_.skel.calculatedBones, 0);
    DObj_SetBone(dobj_.skel.calculatedBones, 1);
  }
  // The batches of kind 4.
  std::vector<const Batch*> Animated() const {
    std::vector<const Batch*> out;
    for (const Batch& b : batches_)
      if (!b.tris.empty() && b.tris[0].info.kind == GFX_MARK_KIND_ANIMATED_MODEL) out.push_back(&b);
    return out;
  }

  XModelCollVert collVerts_[8];
  uint16_t triangles_[12];
  XSurfaceCollisionPart parts_[2];
  XModelCollPart collParts_[2];
  CollTreeNode node_;
  uint16_t ref_;
  CollTree tree_;
  XModelSurface surface_;
  XModel model_;
  XModelBaseMat bind_[2];
  XModel* models_[1];
  DObj dobj_;
  DObjAnimMat pose_[2];
};

// Bone 1 posed 20 units along y and turned a quarter about z: a mark where the part now is
// lands on it, given in the part's bind space, one batch for that bone alone.
TEST_F(AnimatedModelMarkTest, AMarkFollowsThePosedBoneIntoItsBindSpace) {
  const float s = std::sqrt(0.5f);
  pose_[1] = {{0, 0, s, s}, {40, 20, 0}, 2};
  const float mark[3] = {41, 22, 0};
  Setup(1, mark, 4);
  ASSERT_TRUE(R_MarkAddAnimatedModel(&request_, &dobj_, nullptr, 9));
  ASSERT_TRUE(Run());
  const std::vector<const Batch*> got = Animated();
  ASSERT_EQ(got.size(), 1u);
  const Batch& b = *got[0];
  EXPECT_EQ(b.tris[0].info.surfaceByte, 1);  // the bone of the model
  EXPECT_EQ(b.tris[0].info.number, 9);
  EXPECT_EQ(b.tris[0].info.modelIndex, 0);
  // (41, 22) is (1, 2) from the bone; turned back a quarter it is (2, -1) from x = 40.
  EXPECT_NEAR(b.centre[0], 42, 1e-4f);
  EXPECT_NEAR(b.centre[1], -1, 1e-4f);
  EXPECT_NEAR(b.centre[2], 0, 1e-4f);
  EXPECT_NEAR(b.axis1[0], 0, 1e-4f);
  EXPECT_NEAR(b.axis1[1], -1, 1e-4f);
  EXPECT_NEAR(BatchArea(b), 64, 1e-2f);
  for (const GfxMarkFragVert& v : b.verts) {
    EXPECT_NEAR(v.xyz[2], 0, 1e-4f);
    EXPECT_LE(std::fabs(v.xyz[0] - 42), 4 + 1e-3f);
    EXPECT_LE(std::fabs(v.xyz[1] + 1), 4 + 1e-3f);
    EXPECT_NEAR(v.normal[2], 1, 1e-3f);
  }
  // Where bone 1's part stood in its bind pose nothing is left now.
  const float old[3] = {40, 0, 0};
  Setup(1, old, 4);
  ASSERT_TRUE(R_MarkAddAnimatedModel(&request_, &dobj_, nullptr, 9));
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Animated().empty());
}

// One collision triangle set serves shots and marks: the face a trace from above hits is the one a
// mark from above lands on, and from below a trace passes through.
TEST_F(AnimatedModelMarkTest, TheFaceAShotHitsIsTheFaceItsMarkTakes) {
  for (int p = 0; p < 2; p++) {
    collParts_[p].centre[0] = 40.0f * p;
    collParts_[p].halfSize[0] = collParts_[p].halfSize[1] = 8.0f;
    collParts_[p].contents = 1;
  }
  const struct {
    float start[3], end[3];
    int bone;
  } shots[] = {{{2, 1, 10}, {2, 1, -10}, 0}, {{2, 1, -10}, {2, 1, 10}, -1}, {{41, 1, 10}, {41, 1, -10}, 1}};
  for (const auto& shot : shots) {
    TraceResult trace = {};
    trace.fraction = 1.0f;
    EXPECT_EQ(XModel_Trace(&model_, &trace, shot.start, shot.end, 0xFFFFFFFFu), shot.bone) << shot.start[2];
  }
  const float mark[3] = {2, 1, 0};
  Setup(1, mark, 4);
  ASSERT_TRUE(R_MarkAddAnimatedModel(&request_, &dobj_, nullptr, 9));
  ASSERT_TRUE(Run());
  ASSERT_EQ(Animated().size(), 1u);
  EXPECT_NEAR(BatchArea(*Animated()[0]), 64, 1e-2f);
}

// The request's pose offset moves every bone; a hidden bone's part takes nothing; the special
// target's model byte is 128 or more and carries the caller id's low two bits.
TEST_F(AnimatedModelMarkTest, OffsetHiddenBonesAndTheSpecialTarget) {
  const float offset[3] = {0, 100, 0};
  poseOffset_ = offset;
  const float mark[3] = {0, 100, 0};
  Setup(1, mark, 4);
  ASSERT_TRUE(R_MarkAddAnimatedModel(&request_, &dobj_, nullptr, 3));
  ASSERT_TRUE(Run());
  ASSERT_EQ(Animated().size(), 1u);
  EXPECT_EQ(Animated()[0]->tris[0].info.surfaceByte, 0);

  DObj_SetBone(dobj_.hidePartBits, 0);
  Setup(1, mark, 4);
  ASSERT_TRUE(R_MarkAddAnimatedModel(&request_, &dobj_, nullptr, 3));
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Animated().empty());
  dobj_.hidePartBits[0] = 0;

  const struct {
    uint32_t callerId;
    uint8_t byte;
  } special[] = {{0, 128}, {1, 160}, {2, 192}, {7, 224}};
  for (const auto& c : special) {
    Setup(1, mark, 4, c.callerId);
    ASSERT_TRUE(R_MarkAddSpecialModel(&request_, &dobj_, nullptr));
    EXPECT_FALSE(R_MarkAddSpecialModel(&request_, &dobj_, nullptr));
    ASSERT_TRUE(Run());
    ASSERT_EQ(Animated().size(), 1u);
    EXPECT_EQ(Animated()[0]->tris[0].info.modelIndex, c.byte);
  }
}

// A part whose pieces do not all fit ends the call with false and hands nothing over.
TEST_F(AnimatedModelMarkTest, ABufferTooSmallEndsTheCall) {
  const float mark[3] = {0, 0, 0};
  Setup(1, mark, 4);
  ASSERT_TRUE(R_MarkAddAnimatedModel(&request_, &dobj_, nullptr, 3));
  batches_.clear();
  EXPECT_FALSE(R_MarkFragments(&request_, CollectBatch, &batches_, 1, tris_.data(), 6144, verts_.data()));
  EXPECT_TRUE(batches_.empty());
}

}  // namespace
