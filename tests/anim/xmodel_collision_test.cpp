/*
 * Traces segments against a model's collision triangles, first on the bare model and then through
 * an object whose bones move the parts, and against the hit boxes of bones. Most targets stand
 * across the x axis with the segment running along it, so the expected fraction is the x of the
 * face over the segment's length. A trace result is input as well as output: the fraction it holds
 * on entry limits what counts as a hit, so it is set up anew before each trace. Posed parts can be
 * hit only once the object has a skeleton with filled matrices.
 */
#include "anim/xmodel_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "anim/dobj_query.h"
#include "collision/cm_trace.h"
#include "skel_test_support.h"
#include "support/xmodel_coll_builder.h"

namespace {

// A triangle in the plane x = at, facing -x (a segment moving +x meets its front).
CollTri WallAt(float at, float y = 0.0f) {
  // At z = 0 the triangle is 5 wide, from y - 2.5 to y + 2.5. A segment on the x axis passes
  // through it at y = 0 and misses it clearly at y = 50.
  return {{{at, y - 5, -5}, {at, y + 5, -5}, {at, y, 5}}};
}

TraceResult Fresh(float fraction = 1.0f) {
  TraceResult r = {};
  r.fraction = fraction;
  // Set to 1 on purpose, so that a test can see a hit write 0 here.
  r.startSolid = 1;
  return r;
}

TEST(XModelCollisionTest, OneSidedTrianglesAndTheirNormal) {
  XModelCollBuilder b;
  const XModel* model = b.Build({{{WallAt(40)}, 0, 4, 0x20}});
  // Which side faces -x follows from the winding; check the builder agrees with the rule.
  const float s[3] = {0, 0, 0}, e[3] = {100, 0, 0};
  TraceResult r = Fresh();
  // The return value is the bone of the part that was hit, or -1 for no hit, so 0 is a success.
  // The fraction is 40 / 100.
  ASSERT_EQ(XModel_Trace(model, &r, s, e, ~0u), 0);
  EXPECT_NEAR(r.fraction, 0.4f, 1e-5f);
  EXPECT_NEAR(r.normal[0], -1.0f, 1e-3f);
  EXPECT_EQ(r.surfaceFlags, 0x20u);
  EXPECT_EQ(r.contents, 4u);
  EXPECT_EQ(r.startSolid, 0);
  TraceResult back = Fresh();
  // The same segment reversed meets the back of the wall; a miss leaves the fraction as it came
  // in.
  EXPECT_EQ(XModel_Trace(model, &back, e, s, ~0u), -1);
  EXPECT_EQ(back.fraction, 1.0f);
  TraceResult masked = Fresh();
  // The mask 3 shares no bit with the part's contents 4, so the part is skipped.
  EXPECT_EQ(XModel_Trace(model, &masked, s, e, 3), -1);
}

TEST(XModelCollisionTest, TheNearestHitAndItsBoneWinInEitherOrder) {
  XModelCollBuilder b;
  const float s[3] = {0, 0, 0}, e[3] = {100, 0, 0};
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    // The near wall hangs on bone 1 and the far one on bone 2, so the returned bone tells which
    // wall won, whatever the order of the parts.
    const CollPartSpec nearPart{{WallAt(40)}, 1, 1}, farPart{{WallAt(60)}, 2, 1};
    const XModel* model = nearFirst ? b.Build({nearPart, farPart}, 3) : b.Build({farPart, nearPart}, 3);
    TraceResult r = Fresh();
    EXPECT_EQ(XModel_Trace(model, &r, s, e, ~0u), 1);
    EXPECT_NEAR(r.fraction, 0.4f, 1e-5f);
    // A better fraction coming in is kept: no new hit.
    TraceResult better = Fresh(0.3f);
    EXPECT_EQ(XModel_Trace(model, &better, s, e, ~0u), -1);
    EXPECT_EQ(better.fraction, 0.3f);
  }
}

TEST(XModelCollisionTest, OnlyTheModelsOwnPartCountTakesPart) {
  XModelCollBuilder b;
  XModel* model = b.Build({{{WallAt(60)}, 0, 1}, {{WallAt(40)}, 0, 1}});
  // Both parts stay built, but the wall at 40 now lies beyond the count. Were it still tested, the
  // fraction would be 0.4 and not 60 / 100.
  model->numCollParts = 1;
  const float s[3] = {0, 0, 0}, e[3] = {100, 0, 0};
  TraceResult r = Fresh();
  XModel_Trace(model, &r, s, e, ~0u);
  EXPECT_NEAR(r.fraction, 0.6f, 1e-5f);
}

TEST(XModelCollisionTest, PairReferencesOfATreeLeafTestTwoTriangles) {
  // Ten walls at x = 10, 20, ..., 100; a hand-made tree of one leaf holding one reference.
  struct Case {
    uint16_t ref;
    bool moveSeventhAway;
    float fraction;
  };
  // With the COLL_TREE_LEAF bit a reference means a triangle and the one after it, without it a
  // single triangle. Over a length of 200, x 80 gives 0.4 and x 90 gives 0.45. The wall at x 10
  // would give 0.05 if triangles that the leaf does not name were tested.
  const Case cases[] = {
      {7, false, 0.4f},                    // triangle 7 alone, at x 80
      {COLL_TREE_LEAF + 7, false, 0.4f},   // 7 and 8: 7 is nearer
      {COLL_TREE_LEAF + 7, true, 0.45f},   // 7 off the path: 8 at x 90
      {8, true, 0.45f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    std::vector<CollTri> walls;
    for (int i = 0; i < 10; ++i) walls.push_back(WallAt(10.0f * (i + 1), i == 7 && c.moveSeventhAway ? 50.0f : 0.0f));
    XModelCollBuilder b;
    XModel* model = b.Build({{walls, 0, 1, 0, false}});
    CollTree tree = {};
    for (int a = 0; a < 3; ++a) {
      tree.offset[a] = 1000.0f;
      tree.scale[a] = 10.0f;
    }
    // The flag that marks a pair in a reference marks a leaf in a node; here the rest of the value
    // is the leaf's reference count, 1.
    CollTreeNode leaf = {{0, 0, 0}, {60000, 60000, 60000}, 0, static_cast<uint16_t>(COLL_TREE_LEAF + 1)};
    uint16_t refs[1] = {c.ref};
    tree.nodes = &leaf;
    tree.numNodes = 1;
    tree.triangleRefs = refs;
    tree.numTriangleRefs = 1;
    // The model now points at the tree, node and references of this loop pass, so it must not be
    // traced after the pass ends.
    model->lods[0].surfaces->partTriangles[0].tree = &tree;
    const float s[3] = {0, 0, 0}, e[3] = {200, 0, 0};
    TraceResult r = Fresh();
    ASSERT_EQ(XModel_Trace(model, &r, s, e, ~0u), 0);
    EXPECT_NEAR(r.fraction, c.fraction, 1e-5f);
  }
}

TEST(XModelCollisionTest, TheTreeFindsWhatEveryTriangleFinds) {
  // The seed fixes the generator's numbers, but what the distribution makes of them depends on the
  // standard library, so the checks on leaves and hits are loose lower bounds.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-50.0f, 50.0f);
  std::vector<CollTri> tris;
  for (int i = 0; i < 200; ++i) {
    const float c[3] = {u(rng), u(rng), u(rng)};
    CollTri t;
    for (auto& v : t) {
      // Corners lie within 15 units of a centre on each axis, which keeps the triangles small
      // against the volume and lets a tree separate them.
      for (int a = 0; a < 3; ++a) v[a] = c[a] + u(rng) * 0.3f;
    }
    tris.push_back(t);
  }
  XModelCollBuilder b;
  const XModel* withTree = b.Build({{tris, 0, 1, 0, true}});
  // With few leaves the tree would hardly skip anything, and the comparison would say little about
  // it.
  ASSERT_GT(b.lastLeaves, 50);
  // The first model is still used after this call, so the builder has to keep what it built
  // before.
  const XModel* flat = b.Build({{tris, 0, 1, 0, false}});
  int hits = 0;
  for (int i = 0; i < 500; ++i) {
    const float s[3] = {u(rng) * 2, u(rng) * 2, u(rng) * 2}, e[3] = {u(rng) * 2, u(rng) * 2, u(rng) * 2};
    TraceResult a = Fresh(), f = Fresh();
    const int ha = XModel_Trace(withTree, &a, s, e, ~0u), hf = XModel_Trace(flat, &f, s, e, ~0u);
    ASSERT_EQ(ha, hf) << i;
    // Compared exactly: the tree may decide which triangles are tested, but not change the
    // arithmetic of a test. The bone says little here, as both models have one part on bone 0.
    ASSERT_EQ(a.fraction, f.fraction) << i;
    hits += ha >= 0;
  }
  // Guards against a run where nearly all segments miss and both models agree on nothing but that.
  EXPECT_GT(hits, 20);
}

TEST(XModelCollisionTest, TrianglesOfAPartInABox) {
  std::vector<CollTri> walls;
  for (int i = 0; i < 10; ++i) walls.push_back(WallAt(10.0f * (i + 1)));
  XModelCollBuilder b;
  const XModel* model = b.Build({{walls, 0, 1, 0, true}});
  const XModelSurface* surf = model->lods[0].surfaces;
  struct Seen {
    std::vector<float> xs;
    size_t stopAfter = 100;
  };
  // Captures nothing, so it can convert to a plain function pointer; its state comes in through
  // ctx. Returning false ends the query early, and the query then returns false as well.
  auto collect = [](void* ctx, const XModelTriangleVerts* t) {
    Seen* seen = static_cast<Seen*>(ctx);
    seen->xs.push_back(t->xyz[0][0]);
    EXPECT_NEAR(t->normal[0][2], 1.0f, 2e-3f);  // the builder packs +z
    return seen->xs.size() < seen->stopAfter;
  };
  const float lo[3] = {25, -1, -1}, hi[3] = {55, 1, 1};
  Seen seen;
  EXPECT_TRUE(XModel_QuerySurfaceTriangles(surf, 0, lo, hi, collect, &seen));
  // The order in which triangles are reported is not part of the check, so the values are sorted
  // first. The box from 25 to 55 takes in the walls at 30, 40 and 50.
  std::sort(seen.xs.begin(), seen.xs.end());
  EXPECT_EQ(seen.xs, (std::vector<float>{30, 40, 50}));
  Seen once;
  once.stopAfter = 1;
  EXPECT_FALSE(XModel_QuerySurfaceTriangles(surf, 0, lo, hi, collect, &once));
  EXPECT_EQ(once.xs.size(), 1u);
  const XModel* noTree = b.Build({{walls, 0, 1, 0, false}});
  // Without a tree the query returns false, the same answer as for a stop by the callback.
  EXPECT_FALSE(XModel_QuerySurfaceTriangles(noTree->lods[0].surfaces, 0, lo, hi, collect, &seen));
}

TEST(XModelCollisionTest, NormalsUnpackFromTenBitFields) {
  struct Case {
    uint32_t packed;
    float n[3];
  };
  // Each field maps to field / 511.5 - 1, with x in the lowest ten bits, then y, then z. 512 gives
  // 0.5 / 511.5, about 0.001: zero lies between 511 and 512 and has no exact code.
  const Case cases[] = {
      {0, {-1, -1, -1}},
      {0x3FFu | 0x3FFu << 10 | 0x3FFu << 20, {1, 1, 1}},
      {1023u | 0u << 10 | 512u << 20, {1, -1, 0.5f / 511.5f}},
  };
  for (const Case& c : cases) {
    float n[3];
    XModel_UnpackCollNormal(c.packed, n);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(n[a], c.n[a], 1e-5f);
  }
}

class InstanceTraceTest : public AnimTest {
 protected:
  SkelBuffer buffer_;
};

TEST_F(InstanceTraceTest, PartsFollowTheirBonesAndHiddenBonesAreNeverHit) {
  XModelCollBuilder b;
  XModel* model = b.Build({{{WallAt(40)}, 1, 1, 0x7}}, 2);
  uint32_t names[2] = {TestString("root"), TestString("arm")};
  model->boneNames = names;
  DObj* obj = ServerObj(nullptr, 5, model);
  const float s[3] = {0, 0, 0}, e[3] = {100, 0, 0};
  DObjTrace t = {};
  t.fraction = 1.0f;
  DObj_TraceCollisionSurfaces(obj, s, e, ~0u, &t);
  EXPECT_EQ(t.fraction, 1.0f);  // no skeleton yet
  buffer_.Attach(obj, 1);
  uint32_t all[8];
  AllBones(all, 2);
  DObj_CalcBaseSkel(obj, all);
  DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  // In the bind pose the segment is traced as it is; moved by 20 along x the wall is met later.
  for (float shift : {0.0f, 20.0f}) {
    SCOPED_TRACE(shift);
    // The part hangs on bone 1, so moving that matrix by 20 puts the wall at 60 and the fraction
    // at 0.6.
    m[1].trans[0] = shift;
    // Each pass starts from fraction 1, so the 0.4 of the first can neither pass for the second
    // hit nor shut it out.
    t = {};
    t.fraction = 1.0f;
    EXPECT_EQ(DObj_TraceCollisionSurfaces(obj, s, e, ~0u, &t), 0x7u);
    EXPECT_NEAR(t.fraction, 0.4f + shift / 100.0f, 1e-5f);
    EXPECT_NEAR(t.normal[0], -1.0f, 1e-3f);
    EXPECT_EQ(t.bone, 1);
    EXPECT_EQ(t.boneName, names[1]);
  }
  uint32_t bits[8];
  DObj_GetCollisionPartBits(obj, ~0u, bits);
  // Bone 0 is included although the only part belongs to bone 1.
  EXPECT_TRUE(DObj_TestBone(bits, 0) && DObj_TestBone(bits, 1));
  uint32_t hide[8] = {};
  DObj_SetBone(hide, 1);
  DObj_SetHidePartBits(obj, hide);
  t = {};
  t.fraction = 1.0f;
  DObj_TraceCollisionSurfaces(obj, s, e, ~0u, &t);
  EXPECT_EQ(t.fraction, 1.0f);
  DObj_GetCollisionPartBits(obj, ~0u, bits);
  EXPECT_FALSE(DObj_TestBone(bits, 1));
  // The bind-pose trace needs no skeleton.
  std::memset(hide, 0, sizeof(hide));
  DObj_SetHidePartBits(obj, hide);
  t = {};
  t.fraction = 1.0f;
  // Bone 1 still has the shift of 20 from the last pass; 0.4 instead of 0.6 shows that its matrix
  // is not used.
  DObj_TraceBaseCollisionSurfaces(obj, s, e, ~0u, &t);
  EXPECT_NEAR(t.fraction, 0.4f, 1e-5f);
}

// Hit boxes: bone i of a flat model (all roots of bone 0's frame) at x = 20 i, a unit box each.
class HitBoxTest : public AnimTest {
 protected:
  // Builds an object whose boxes stand at x 20, 40, 60 and so on, with faces one unit either side.
  // The matrices are written by hand, so the skeleton must be attached before they are fetched.
  DObj* Boxes(std::vector<uint8_t> parts, std::vector<int> parents = {}) {
    const int n = static_cast<int>(parts.size());
    XModel* model = BuildChainModel({"boxes", "h", n, parents, 0.0f});
    parts_.push_back(parts);
    model->partClassification = parts_.back().data();
    boxes_.emplace_back(n);
    for (int i = 0; i < n; ++i) boxes_.back()[i] = {{0, 0, 0}, {1, 1, 1}, 3.0f};
    model->hitBoxes = boxes_.back().data();
    DObj* obj = ServerObj(nullptr, 5 + static_cast<int>(parts_.size()), model);
    buffer_.emplace_back().Attach(obj, 1);
    DObjAnimMat* m = DObj_GetSkelMatrices(obj);
    for (int i = 0; i < n; ++i) m[i] = {{0, 0, 0, 1}, {20.0f * static_cast<float>(i + 1), 0, 0}, 2.0f};
    return obj;
  }
  // Models keep raw pointers into these. Adding at the end of a deque does not move its elements,
  // so objects from earlier calls stay valid.
  std::deque<std::vector<uint8_t>> parts_;
  std::deque<std::vector<XModelHitBox>> boxes_;
  std::deque<SkelBuffer> buffer_;
  // Maps a part index to its class. Parts that a test does not set have class 0 and are not
  // tested.
  uint8_t classes_[256] = {};
};

TEST_F(HitBoxTest, AHigherClassBeatsANearerBoxAndEqualClassesTakeTheNearer) {
  // Part index = class here.
  for (int c = 0; c < 256; ++c) classes_[c] = static_cast<uint8_t>(c);
  struct Case {
    std::vector<uint8_t> parts;
    int bone;
    float fraction;
  };
  // The near face of bone 0 is at 19 and that of bone 1 at 39. Class 5 wins from behind in the
  // first row; with equal classes the 19 wins.
  const Case cases[] = {
      {{3, 5}, 1, 39.0f / 100.0f},
      {{5, 3}, 0, 19.0f / 100.0f},
      {{3, 3}, 0, 19.0f / 100.0f},
      {{0, 3}, 1, 39.0f / 100.0f},  // class 0 is never tested
  };
  const float s[3] = {0, 0, 0}, e[3] = {100, 0, 0};
  for (const Case& c : cases) {
    DObj* obj = Boxes(c.parts);
    DObjTrace t = {};
    t.fraction = 1.0f;
    DObj_TraceHitBoxes(obj, s, e, classes_, &t, false, nullptr);
    EXPECT_EQ(t.bone, c.bone);
    EXPECT_NEAR(t.fraction, c.fraction, 1e-5f);
    EXPECT_EQ(t.partIndex, c.parts[c.bone]);
    EXPECT_NEAR(t.normal[0], -1.0f, 1e-5f);
  }
}

TEST_F(HitBoxTest, AnInheritingBoneTakesItsParentsClass) {
  classes_[7] = 5;
  classes_[8] = 3;
  classes_[9] = 1;
  // Bone 2 (class 1) under bone 1 (class 5) beats bone 0 (class 3), and reports part 7.
  DObj* obj = Boxes({8, 7, 9}, {0, 0, 1});
  const float s[3] = {0, 0, 0}, e[3] = {100, 0, 0};
  uint32_t hide[8] = {};
  // Unhidden, bone 1 would win itself: same class 5 as bone 2, but nearer.
  DObj_SetBone(hide, 1);  // hidden: bone 2 still inherits its part
  DObj_SetHidePartBits(obj, hide);
  DObjTrace t = {};
  t.fraction = 1.0f;
  DObj_TraceHitBoxes(obj, s, e, classes_, &t, false, nullptr);
  EXPECT_EQ(t.bone, 2);
  EXPECT_EQ(t.partIndex, 7);
}

TEST_F(HitBoxTest, StartingInsideABox) {
  classes_[1] = 3;
  struct Case {
    float start[3];
    float end[3];
    bool hit;
  };
  // The box of bone 0 is about (20, 0, 0).
  const Case cases[] = {
      {{20.5f, 0, 0}, {0, 0, 0}, true},     // toward the vertical axis
      {{20.5f, 0, 0}, {100, 0, 0}, false},  // away: that box is ignored, the next is not hit either
  };
  for (const Case& c : cases) {
    DObj* obj = Boxes({1});
    DObjTrace t = {};
    t.fraction = 1.0f;
    DObj_TraceHitBoxes(obj, c.start, c.end, classes_, &t, false, nullptr);
    EXPECT_EQ(t.fraction, c.hit ? 0.0f : 1.0f);
    if (c.hit) {
      EXPECT_FLOAT_EQ(t.normal[0], 1.0f);
    }
  }
}

TEST_F(HitBoxTest, AConfirmedClassNeedsTheModelsSurfaces) {
  classes_[1] = DOBJ_HITBOX_CLASS_CONFIRMED;
  classes_[2] = DOBJ_HITBOX_CLASS_PLAIN;
  const float s[3] = {0, 0, 0}, e[3] = {100, 0, 0};
  // The box lies in the path, but this model was given no collision surfaces to confirm the hit,
  // so no bone is reported.
  DObj* confirmed = Boxes({1});
  DObjTrace t = {};
  t.fraction = 1.0f;
  DObj_TraceHitBoxes(confirmed, s, e, classes_, &t, false, nullptr);
  EXPECT_EQ(t.bone, DOBJ_NO_BONE);
  DObj* plain = Boxes({2});
  t = {};
  t.fraction = 1.0f;
  DObj_TraceHitBoxes(plain, s, e, classes_, &t, false, nullptr);
  EXPECT_EQ(t.bone, 0);
  // A zero-length segment ends the trace.
  t = {};
  t.fraction = 1.0f;
  // The same object was hit just above, so the missing length alone accounts for the result.
  DObj_TraceHitBoxes(plain, s, s, classes_, &t, false, nullptr);
  EXPECT_EQ(t.bone, DOBJ_NO_BONE);
}

}  // namespace
