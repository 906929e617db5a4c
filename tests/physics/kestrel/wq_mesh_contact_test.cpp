/*
 * Checks contacts between a static triangle mesh and a moving shape in three stages: which
 * triangles are collected around the shape, how their manifolds merge into the contact's stored
 * ones, and what the time-of-impact pass leaves behind. World tests place a mesh with Ground and a
 * shape with Dynamic, step the world, then read the first mesh contact straight from the world's
 * pools. Those lookups return the first match, so tests that run several cases destroy the
 * previous body before making the next. The merge tests skip collision and feed hand-made
 * manifolds to the merge, with storage from the same world's block allocator.
 */
#include "physics/kestrel/wq_mesh_contact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kestrel_mesh_test.h"
#include "kestrel_test.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_polytope.h"

namespace {

constexpr float kSkins = 2.0f * WQ_POLYTOPE_SKIN;  // a box's and a triangle's

// A flat sheet of n x n quads of the given size at z = 0.
MeshTree FlatSheet(int n, float size) {
  std::vector<wqVector> points;
  MeshTriangleSoup soup;
  // The height function returns zero everywhere, which keeps all triangles coplanar. The 4 passed
  // to the tree builder is the number of triangles in a leaf: a 2 x 2 sheet has 8 triangles and
  // gets two leaves.
  Mesh_Sheet(&points, &soup, n, size, [](float, float) { return 0.0f; });
  return Mesh_BuildTree(points, soup, 4);
}

// The floor z = 0 and the walls x = 0 and y = 0 of a 10-unit corner, faces inwards, edges
// shared.
MeshTree Corner() {
  std::vector<wqVector> p = {wqVec(0, 0, 0),   wqVec(10, 0, 0),  wqVec(0, 10, 0),  wqVec(0, 0, 10),
                             wqVec(10, 10, 0), wqVec(0, 10, 10), wqVec(10, 0, 10)};
  // These names are indices into p, so their order must match the points above.
  enum { O, X, Y, Z, XY, YZ, XZ };
  // The winding sets the facing: for {O, X, XY}, (10, 0, 0) x (10, 10, 0) points along +z, into
  // the corner. Reversing two indices would turn that face outwards.
  MeshTriangleSoup soup = {{O, X, XY}, {O, XY, Y}, {O, Y, YZ}, {O, YZ, Z}, {O, Z, XZ}, {O, XZ, X}};
  return Mesh_BuildTree(p, soup, 2);
}

// Gives each test its own world and two polytopes: box, with half extents of 1, and slab, half as
// thick in z. The pointer w reaches into the world's records, so the tests can read and alter
// state directly.
class WqMeshContactTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    world = wqWorld_Create(Mesh_WorldSettings());
    w = wqWorld_Get(world);
    wqPolytopeData_Init(&box);
    wqPolytopeData_MakeBox(&box, wqVec(1, 1, 1));
    wqPolytopeData_Init(&slab);
    wqPolytopeData_MakeBox(&slab, wqVec(1, 1, 0.5f));
  }
  void TearDown() override {
    // The world goes first, while the polytope data its fixtures were made from still exists.
    wqWorld_Destroy(world);
    wqPolytopeData_Clear(&box);
    wqPolytopeData_Clear(&slab);
    KestrelTest::TearDown();
  }
  // The body sits at the origin unrotated, so mesh coordinates are also world coordinates in the
  // tests that use it.
  wqBodyHandle Ground(const wqFixtureDef& def, float friction = 0.5f) {
    wqBodyHandle g = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
    wqFixtureDef d = def;
    d.friction = friction;
    wqFixture_Create(g, d);
    return g;
  }
  // The definition comes by value, so setting friction and the move-buffer flag here leaves the
  // caller's copy unchanged for reuse.
  wqBodyHandle Dynamic(wqVector at, wqFixtureDef def, float friction = 0.5f) {
    wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(at));
    def.friction = friction;
    def.addToMoveBuffer = 1;
    wqFixture_Create(b, def);
    return b;
  }
  wqFixtureDef Ball(float radius) {
    wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), radius, 1.0f);
    return def;
  }
  // The first mesh contact, and its record.
  wqContact* Contact() {
    // Walks the pool's slots up to its high-water mark. A record counts only if it stores its own
    // slot number and is of the mesh kind; the result is null when none qualifies.
    for (int32_t i = 0; i < w->contacts.highWater; i++) {
      wqContact* c = &w->contacts.records[i];
      if (int32_t(c->index) == i && c->kind == WQ_CONTACT_MESH) return c;
    }
    return nullptr;
  }
  // Follows the contact's narrowIndex into the pool of mesh records. The pointer is into the
  // world's storage, so the tests fetch it anew after each step.
  wqMeshContact* Record() {
    wqContact* c = Contact();
    return c ? &w->meshContacts.records[c->narrowIndex] : nullptr;
  }
  // Copies the list, so entries taken before a step can be compared with those after it. A mesh
  // contact must exist when this is called.
  std::vector<wqMeshTriangleEntry> Entries() {
    wqMeshContact* r = Record();
    return std::vector<wqMeshTriangleEntry>(r->triangles, r->triangles + r->triangleCount);
  }
  // A step of zero length refreshes the contacts while the bodies stay where the test put them,
  // even with a velocity set.
  void Collide() { wqWorld_Step(world, 0.0f, 8, 2, 1); }

  uint16_t world = WQ_NO_WORLD;
  wqWorld* w = nullptr;
  wqPolytopeData box, slab;
};

// Recomputes the expected query box from the fixture's own box, axis by axis, and compares it with
// the one in the record.
TEST_F(WqMeshContactTest, TheQueryBoxGrowsByTheMarginAndTheMotionButAtMostHalfTheShape) {
  MeshTree sheet = FlatSheet(20, 2.0f);
  Ground(Mesh_TreeDef(sheet));
  struct Case {
    float radius;
    wqVector velocity;
  } cases[] = {
      {0.5f, wqVec(0, 0, 0)},     // half the shape (0.5) is less than the margin
      {3.0f, wqVec(0, 0, 0)},     // the margin
      {3.0f, wqVec(300, 0, 0)},   // 5 units of motion in x, capped at half the shape
      {3.0f, wqVec(-90, 60, 0)},  // 1.5 back in x (the margin wins), 1 in y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " velocity " << c.velocity.x);
    // The ball dips 0.01 into the sheet, so the two boxes overlap and a contact is made. The sheet
    // spans 0 to 40, so the query box stays well inside its edges.
    wqBodyHandle b = Dynamic(wqVec(20, 20, c.radius - 0.01f), Ball(c.radius));
    wqBody_SetLinearVelocity(b, c.velocity);
    Collide();
    ASSERT_NE(Record(), nullptr);
    const wqFixture& f = w->fixtures.records[w->bodies.records[b.index].fixtureList];
    // The components are read as consecutive floats, so one loop can index x, y and z.
    const float* lo = &f.box.min.x;
    const float* hi = &f.box.max.x;
    const float* v = &c.velocity.x;
    const float* qlo = &Record()->queryBox.min.x;
    const float* qhi = &Record()->queryBox.max.x;
    for (int k = 0; k < 3; k++) {
      double half = 0.5 * (double(hi[k]) - lo[k]), centre = 0.5 * (double(hi[k]) + lo[k]);
      // The motion allowed for is a sixtieth of a second's, although Collide steps by zero: a
      // velocity of 300 gives 5 units.
      double d = double(v[k]) / 60.0;
      // For radius 3 and velocity 300, the larger of 1.97 and 5 is 5, and the cap of half the
      // shape cuts it to 3. For radius 0.5 at rest, the margin of 1.97 is cut to 0.5.
      double upper = std::min(std::max(hi[k] + 1.9685039, hi[k] + d), centre + 2 * half);
      double lower = std::max(std::min(lo[k] - 1.9685039, lo[k] + d), centre - 2 * half);
      EXPECT_NEAR(qhi[k], upper, 1e-4) << "axis " << k;
      EXPECT_NEAR(qlo[k], lower, 1e-4) << "axis " << k;
    }
    // Without this, Contact would go on finding this ball's contact in the next case.
    wqBody_Destroy(b);
  }
}

// The triangle list is kept while the shape stays inside the query box. Once it leaves, the list
// is collected again, and triangles in both the old and the new list keep their caches.
TEST_F(WqMeshContactTest, TheListAndItsCachesFollowTheShape) {
  MeshTree sheet = FlatSheet(20, 2.0f);
  Ground(Mesh_TreeDef(sheet));
  wqBodyHandle b = Dynamic(wqVec(11, 11, 0.49f), Ball(0.5f));
  Collide();
  ASSERT_NE(Record(), nullptr);
  ASSERT_GT(Record()->triangleCount, 0);
  // Marks on every cache: the axis is written only by the time-of-impact pass.
  for (int32_t i = 0; i < Record()->triangleCount; i++) {
    wqMeshTriangleEntry& e = Record()->triangles[i];
    e.axis[0] = 1, e.axis[1] = 2, e.axis[2] = 3;
    // Any value other than zero works as a mark, because new entries start with a kind of 0.
    e.satCache.kind = 3;
  }
  std::vector<wqMeshTriangleEntry> before = Entries();
  wqAABB queryBefore = Record()->queryBox;

  // The ball's box was 10.5 to 11.5 and the query box 10 to 12 in x and y. The box is now 10.8 to
  // 11.8 in x and 10.3 to 11.3 in y, still inside, so no new collection is due.
  wqBody_SetPosition(b, wqVec(11.3f, 10.8f, 0.49f));  // within the query box
  Collide();
  std::vector<wqMeshTriangleEntry> same = Entries();
  ASSERT_EQ(same.size(), before.size());
  for (size_t i = 0; i < same.size(); i++) {
    EXPECT_EQ(same[i].triangle, before[i].triangle);
    EXPECT_EQ(same[i].axis[2], 3);
    EXPECT_EQ(same[i].satCache.kind, 3) << "a sphere never touches the polytope cache";
  }
  // Compared bit for bit: the box must be left alone, not rebuilt to nearly the same values.
  EXPECT_EQ(std::memcmp(&queryBefore, &Record()->queryBox, sizeof(wqAABB)), 0);

  // The ball now reaches 12.7 in x, past 12. The new query box runs from 11.2 to 13.2, so it
  // shares the quads from 10 to 12 with the old one and adds those from 12 to 14.
  wqBody_SetPosition(b, wqVec(12.2f, 11, 0.49f));  // out of it: some triangles stay listed
  Collide();
  std::vector<wqMeshTriangleEntry> moved = Entries();
  int kept = 0, fresh = 0;
  for (const wqMeshTriangleEntry& e : moved) {
    bool wasListed = false;
    for (const wqMeshTriangleEntry& o : before) wasListed |= o.triangle == e.triangle;
    if (wasListed) {
      kept++;
      EXPECT_EQ(e.axis[2], 3) << "triangle " << e.triangle << " keeps its caches";
    } else {
      fresh++;
      EXPECT_EQ(e.axis[0] | e.axis[1] | e.axis[2], 0) << "triangle " << e.triangle;
      EXPECT_EQ(e.satCache.kind, 0);
    }
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(fresh, 0);
  // Strictly ascending order also rules out a triangle listed twice.
  for (size_t i = 1; i < moved.size(); i++) EXPECT_LT(moved[i - 1].triangle, moved[i].triangle);

  // Far away and back: every triangle comes back with fresh caches.
  wqBody_SetPosition(b, wqVec(31, 31, 0.49f));
  // This step in between matters: it collects a list with none of the old triangles, so their
  // marks are lost before the ball returns.
  Collide();
  wqBody_SetPosition(b, wqVec(11, 11, 0.49f));
  Collide();
  for (const wqMeshTriangleEntry& e : Entries()) {
    EXPECT_EQ(e.axis[0] | e.axis[1] | e.axis[2], 0) << "triangle " << e.triangle;
    EXPECT_EQ(e.satCache.kind, 0);
  }
}

// A mesh whose leaves list triangles out of ascending order: caches survive only for the
// indices that come in order, and every index still gets its entry.
TEST_F(WqMeshContactTest, TrianglesOutOfOrderGetEntriesButLoseTheirCaches) {
  MeshTree sheet = FlatSheet(2, 2.0f);  // 8 triangles in two leaves of 4
  // One root and two leaves; the swap below relies on the leaves being nodes 1 and 2.
  ASSERT_EQ(sheet.nodes.size(), size_t(3));
  // Swap the two leaves' triangle ranges: the walk now reports 4..7, then 0..3.
  std::swap(sheet.nodes[1].word, sheet.nodes[2].word);
  std::swap(sheet.nodes[1].min, sheet.nodes[2].min);
  // Both leaves get the union of their bounds, so each still encloses the triangles it now names,
  // and a query that reaches one reaches both.
  for (int k = 0; k < 3; k++) {
    sheet.nodes[1].min[k] = sheet.nodes[2].min[k] = std::min(sheet.nodes[1].min[k], sheet.nodes[2].min[k]);
    sheet.nodes[1].max[k] = sheet.nodes[2].max[k] = std::max(sheet.nodes[1].max[k], sheet.nodes[2].max[k]);
  }
  Ground(Mesh_TreeDef(sheet));
  // The ball's box is 1 to 3 in x and y; the growth is capped at 1, which gives 0 to 4, the whole
  // sheet.
  wqBodyHandle b = Dynamic(wqVec(2, 2, 0.99f), Ball(1.0f));  // its query box takes the sheet
  Collide();
  std::vector<wqMeshTriangleEntry> first = Entries();
  ASSERT_EQ(first.size(), size_t(8));
  std::vector<uint32_t> order;
  for (const auto& e : first) order.push_back(e.triangle);
  EXPECT_EQ(order, (std::vector<uint32_t>{4, 5, 6, 7, 0, 1, 2, 3}));
  for (int32_t i = 0; i < Record()->triangleCount; i++) Record()->triangles[i].axis[2] = 3;
  // Force a new collection over the same triangles.
  Record()->queryBox = {wqVec_Zero(), wqVec_Zero()};
  wqBody_SetPosition(b, wqVec(2.1f, 2, 0.99f));
  Collide();
  std::vector<wqMeshTriangleEntry> again = Entries();
  ASSERT_EQ(again.size(), size_t(8));
  for (size_t i = 0; i < 8; i++) {
    EXPECT_EQ(again[i].triangle, order[i]);
    // Triangles 4 to 7 ascend from the start of the list and keep the mark of 3. Triangle 0 breaks
    // the order after 7, and it and the three after it start again from zero.
    EXPECT_EQ(again[i].axis[2], i < 4 ? 3 : 0) << "triangle " << order[i];
  }
  // Losing the caches must not cost the contact its manifolds.
  EXPECT_GT(Contact()->manifoldCount, 0);
}

// Both triangles beside the diagonal face straight up, so their manifolds must merge into one
// instead of counting the same support twice.
TEST_F(WqMeshContactTest, ASphereOnTwoCoplanarTrianglesGetsOneManifold) {
  MeshTree sheet = FlatSheet(4, 2.0f);
  Ground(Mesh_TreeDef(sheet));
  Dynamic(wqVec(3, 3, 0.5f), Ball(0.5f));  // over the diagonal of quad (1, 1)
  Collide();
  wqContact* c = Contact();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->manifoldCount, 1);
  EXPECT_VEC3_NEAR(c->manifolds[0].normal, 0, 0, 1, 1e-5f);
  ASSERT_GE(c->manifolds[0].pointCount, 1);
  EXPECT_NEAR(c->manifolds[0].points[0].position.z, 0.0f, 0.11f);
  EXPECT_TRUE(c->flags & WQ_CONTACT_TOUCHING);
}

TEST_F(WqMeshContactTest, ABoxInACornerGetsThreeManifolds) {
  MeshTree corner = Corner();
  Ground(Mesh_TreeDef(corner));
  // A half extent of 1 plus both skins is where the surfaces just meet; taking off 0.04 makes them
  // overlap by that much. Adding 3 in x and y keeps the first box clear of the walls.
  const float at = 1.0f + kSkins - 0.04f;
  wqBodyHandle onFloor = Dynamic(wqVec(at + 3, at + 3, at), Mesh_PolytopeDef(&box, 1.0f));
  Collide();
  ASSERT_NE(Contact(), nullptr);
  EXPECT_EQ(Contact()->manifoldCount, 1) << "on the floor only";
  wqBody_Destroy(onFloor);
  Dynamic(wqVec(at, at, at), Mesh_PolytopeDef(&box, 1.0f));
  Collide();
  wqContact* c = Contact();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->manifoldCount, 3);
  bool seen[3] = {};
  for (int i = 0; i < 3; i++) {
    const wqManifold& m = c->manifolds[i];
    // Picks the axis the normal points along, or -1 if it follows none. With exactly three
    // manifolds and no axis seen twice, floor and walls must each have given one.
    int axis = m.normal.x > 0.99f ? 0 : m.normal.y > 0.99f ? 1 : m.normal.z > 0.99f ? 2 : -1;
    ASSERT_GE(axis, 0) << "a face normal, pointing out of the mesh";
    EXPECT_FALSE(seen[axis]);
    seen[axis] = true;
    EXPECT_GE(m.pointCount, 1);
    EXPECT_LE(m.pointCount, 4);
    for (int j = 0; j < m.pointCount; j++) {
      EXPECT_NEAR((&m.points[j].position.x)[axis], 0.0f, 0.11f) << "on the face of axis " << axis;
      EXPECT_LT(m.points[j].separation, 0.0f);
    }
  }
}

// Boxes, balls and capsules moving over flat meshes at speed, without friction: shared edges
// must never push them up or slow them.
TEST_F(WqMeshContactTest, SlidingOverSharedEdgesMakesNoBumps) {
  // Gravity presses the shapes onto the mesh, so that they stay in contact while they slide.
  wqWorld_SetGravity(world, wqVec(0, 0, -386.09f));
  MeshTree sheet = FlatSheet(24, 2.0f);
  MeshHeightGrid grid = Mesh_HeightGrid(25, 25, 2.0f, true, 1.0f, 0.0f);
  wqFixtureDef capsule = Kestrel_CapsuleDef(wqVec(-1, 0, 0), wqVec(1, 0, 0), 0.5f, 1.0f);
  struct Case {
    const char* what;
    bool field;
    wqFixtureDef shape;
    float height;
  } cases[] = {
      {"a box on a tree mesh", false, Mesh_PolytopeDef(&slab, 1.0f), 0.5f + kSkins - WQ_LINEAR_SLOP},
      {"a box on a height field", true, Mesh_PolytopeDef(&slab, 1.0f), 0.5f + kSkins - WQ_LINEAR_SLOP},
      {"a ball on a tree mesh", false, Ball(0.5f), 0.5f},
      {"a capsule on a height field", true, capsule, 0.5f},
      {"a capsule on a tree mesh", false, capsule, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both fixtures get zero friction, so any loss of speed must come from the contact normals.
    wqBodyHandle ground = Ground(c.field ? Mesh_FieldDef(grid) : Mesh_TreeDef(sheet), 0.0f);
    wqBodyHandle b = Dynamic(wqVec(5.3f, 5.1f, c.height), c.shape, 0.0f);
    // In 60 steps, one second, the shape moves about 20 units in x and 7 in y, from (5.3, 5.1) to
    // about (25.3, 12.1). That crosses an edge between quads every 2 units and stays on the
    // 48-unit mesh.
    wqBody_SetLinearVelocity(b, wqVec(20, 7, 0));
    int touching = 0;
    for (int step = 0; step < 60; step++) {
      wqWorld_Step(world, 1.0f / 60.0f, 8, 2, 1);
      wqContact* contact = Contact();
      if (!contact) continue;
      // Counts the steps with at least one manifold; more than 55 of the 60 are required below, so
      // a shape that flies off cannot pass.
      touching += contact->manifoldCount > 0;
      for (int m = 0; m < contact->manifoldCount; m++) {
        // 0.9962 is the cosine of 5 degrees: no normal may lean further than that from straight
        // up, as a hit on an edge's side would.
        EXPECT_GT(contact->manifolds[m].normal.z, 0.9962f) << "step " << step << " manifold " << m;
      }
      wqVector v = wqBody_GetLinearVelocity(b);
      EXPECT_LT(std::fabs(v.z), 1.0f) << "step " << step;
    }
    EXPECT_GT(touching, 55);
    wqVector v = wqBody_GetLinearVelocity(b), p = wqBody_GetPosition(b);
    // A ball's points from triangles within 5 degrees of its own sit a little off its
    // centre: they spin it, which costs it a little speed, but never bump it.
    bool ball = c.shape.shapeKind == WQ_FIXTURE_SPHERE;
    EXPECT_NEAR(v.x, 20.0f, ball ? 0.5f : 0.2f);
    EXPECT_NEAR(v.y, 7.0f, ball ? 0.2f : 0.1f);
    EXPECT_NEAR(p.z, c.height, 0.1f);
    if (!ball) {
      EXPECT_LT(wqVec_Length3(wqBody_GetAngularVelocity(b)), 0.2f) << "no tipping over an edge";
    }
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

// The contact-filter hook sees every triangle: those it closes contribute nothing.
uint16_t gBlockedBelow = 0;
// Closes a triangle by clearing its mask bits, and leaves shapes of other types as they are. A
// limit of 0 blocks nothing, since the material is unsigned and cannot be below it.
void BlockTriangles(wqWorld*, const wqShape* shape, wqFilter* filter) {
  if (shape->type != WQ_SHAPE_TRIANGLE) return;
  if (static_cast<const wqTriangle*>(shape)->material < gBlockedBelow) filter->maskBits = 0;
}

TEST_F(WqMeshContactTest, TrianglesTheFilterClosesContributeNothing) {
  MeshTree sheet = FlatSheet(4, 2.0f);
  Ground(Mesh_TreeDef(sheet));
  wqSetContactFilter(BlockTriangles);
  wqBodyHandle b = Dynamic(wqVec(3, 3, 0.5f), Ball(0.5f));
  // First no triangle is closed, then those with a material below 1000, here all of them. In the
  // second case the contact still exists, but with no manifolds, a null array and no touching
  // flag.
  for (uint16_t blocked : {uint16_t(0), uint16_t(1000)}) {
    gBlockedBelow = blocked;
    wqBody_SetPosition(b, wqVec(3, 3, 0.5f));
    Collide();
    wqContact* c = Contact();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->manifoldCount, blocked ? 0 : 1) << blocked;
    EXPECT_EQ(bool(c->flags & WQ_CONTACT_TOUCHING), !blocked) << blocked;
    EXPECT_EQ(c->manifolds == nullptr, bool(blocked));
  }
  // The hook is set without naming a world, so it must be cleared or it would act in later tests
  // too.
  wqSetContactFilter(nullptr);
}

// Merging by hand: manifolds in the mesh frame into the stored (world) ones.
class WqMeshMergeTest : public WqMeshContactTest {
 protected:
  // Builds a manifold with one point per key, spaced along x with y alternating between 0 and 1.
  // Keys {5, 6} with x = 10 give (10, 0, 0) and (11, 1, 0). All impulses start at zero from the
  // memset.
  static wqManifold Made(wqVector normal, std::initializer_list<uint64_t> keys, float x = 0) {
    wqManifold m;
    std::memset(&m, 0, sizeof(m));
    m.normal = normal;
    int i = 0;
    for (uint64_t k : keys) {
      m.points[i].position = wqVec(x + float(i), float(i % 2), 0);
      m.points[i].separation = -0.01f;
      m.points[i].key = k;
      m.points[i].isNew = 1;
      i++;
    }
    m.pointCount = i;
    return m;
  }
  // The stored array and its count go in as the previous manifolds and come out as the merged
  // ones, so successive calls act like successive steps. The quaternion is the mesh's rotation
  // into the world.
  void Merge(const std::vector<wqManifold>& list, const wqQuat& q = wqQuat_Identity()) {
    wqMeshContact_MergeManifolds(&stored, &storedCount, list.data(), int32_t(list.size()), q,
                                 &w->blockAllocator, nullptr);
  }
  void TearDown() override {
    // The array belongs to the world's block allocator, so it is returned before the base class
    // destroys that world. The free needs the size, hence the count must match the array.
    if (storedCount) wqBlockAllocator_Free(&w->blockAllocator, stored, storedCount * int32_t(sizeof(wqManifold)), false);
    WqMeshContactTest::TearDown();
  }
  wqManifold* stored = nullptr;
  int32_t storedCount = 0;
};

TEST_F(WqMeshMergeTest, AFourthDirectionJoinsTheNearestOfThree) {
  wqVector tilted = wqVec_NormalizeOr(wqVec(0.1f, 0, 1), wqVec_Zero());  // 5.7 degrees off z
  Merge({Made(wqVec(0, 0, 1), {1, 2}), Made(wqVec(1, 0, 0), {3}), Made(wqVec(0, 1, 0), {4}),
         Made(tilted, {5, 6}, 10)});
  ASSERT_EQ(storedCount, 3);
  // The sum of two unit normals lies halfway between them, here about 2.9 degrees off z.
  wqVector zSum = wqVec_NormalizeOr(wqVec(0, 0, 1) + tilted, wqVec_Zero());
  EXPECT_VEC3_NEAR(stored[0].normal, zSum.x, zSum.y, zSum.z, 1e-6f) << "the sum of its members";
  EXPECT_EQ(stored[0].pointCount, 4) << "both manifolds' points";
  EXPECT_VEC3_NEAR(stored[1].normal, 1, 0, 0, 0);
  EXPECT_VEC3_NEAR(stored[2].normal, 0, 1, 0, 0);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < stored[i].pointCount; j++) EXPECT_EQ(stored[i].points[j].isNew, 1);
  }
}

// A new normal is compared with the stored one in world space. Impulses of the whole manifold
// carry over when the two are close enough, and those of a point also need a matching key.
TEST_F(WqMeshMergeTest, ImpulsesFollowOnlyAManifoldThatTurnedLessThanFiveDegrees) {
  const wqQuat quarterX = Kestrel_AxisAngle(wqVec(1, 0, 0), 1.5707964f);  // mesh z is world -y
  struct Case {
    const char* what;
    wqQuat mesh;
    wqVector previous;  // world
    float turn;         // of the new mesh-frame normal about x
    bool carried;
  } cases[] = {
      {"4 degrees", wqQuat_Identity(), wqVec(0, 0, 1), 0.0698f, true},
      {"6 degrees", wqQuat_Identity(), wqVec(0, 0, 1), 0.1047f, false},
      {"4 degrees, in a turned mesh", quarterX, wqVec(0, -1, 0), 0.0698f, true},
      {"the mesh's own frame is not the world's", quarterX, wqVec(0, 0, 1), 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Releases the previous case's result before a fresh previous manifold is put in its place.
    if (storedCount) wqBlockAllocator_Free(&w->blockAllocator, stored, storedCount * int32_t(sizeof(wqManifold)), false);
    stored = static_cast<wqManifold*>(wqBlockAllocator_Alloc(&w->blockAllocator, sizeof(wqManifold), false));
    storedCount = 1;
    stored[0] = Made(c.previous, {11, 12});
    stored[0].frictionImpulse = wqVec(1, 2, 3);
    stored[0].rollingImpulse = wqVec(4, 5, 6);
    stored[0].twistImpulse = 7;
    stored[0].points[0].normalImpulse = 8;
    stored[0].points[1].normalImpulse = 9;
    wqVector n = wqQuat_Rotate(Kestrel_AxisAngle(wqVec(1, 0, 0), c.turn), wqVec(0, 0, 1));
    // Key 12 was the second stored point and is now the first, so a match by position would hand
    // it 8 in place of 9. Key 13 has no predecessor and must start at zero.
    Merge({Made(n, {12, 13})}, c.mesh);
    ASSERT_EQ(storedCount, 1);
    const wqManifold& m = stored[0];
    ASSERT_EQ(m.pointCount, 2);
    // The order of the merged points is not relied on; the keys tell which is which.
    const wqManifoldPoint* kept = m.points[0].key == 12 ? &m.points[0] : &m.points[1];
    const wqManifoldPoint* other = kept == &m.points[0] ? &m.points[1] : &m.points[0];
    EXPECT_EQ(other->key, 13u);
    EXPECT_EQ(other->normalImpulse, 0.0f);
    EXPECT_EQ(other->isNew, 1);
    if (c.carried) {
      EXPECT_VEC3_NEAR(m.frictionImpulse, 1, 2, 3, 0);
      EXPECT_VEC3_NEAR(m.rollingImpulse, 4, 5, 6, 0);
      EXPECT_EQ(m.twistImpulse, 7.0f);
      EXPECT_EQ(kept->normalImpulse, 9.0f) << "by key";
      EXPECT_EQ(kept->isNew, 0);
    } else {
      EXPECT_VEC3_NEAR(m.frictionImpulse, 0, 0, 0, 0);
      EXPECT_VEC3_NEAR(m.rollingImpulse, 0, 0, 0, 0);
      EXPECT_EQ(m.twistImpulse, 0.0f);
      EXPECT_EQ(kept->normalImpulse, 0.0f);
      EXPECT_EQ(kept->isNew, 1);
    }
  }
}

// More manifolds and points than the merge's inline room: one cluster, reduced to four.
TEST_F(WqMeshMergeTest, ManyTrianglesMergeIntoOneManifold) {
  std::vector<wqManifold> list;
  // Forty manifolds of two points make 80 points with keys 0 to 79, strung along x from 0 to 79.
  for (int i = 0; i < 40; i++) list.push_back(Made(wqVec(0, 0, 1), {uint64_t(2 * i), uint64_t(2 * i + 1)}, float(2 * i)));
  Merge(list);
  ASSERT_EQ(storedCount, 1);
  EXPECT_EQ(stored[0].pointCount, 4);
  // A new count takes a new stored array.
  Merge({Made(wqVec(0, 0, 1), {1}), Made(wqVec(1, 0, 0), {2})});
  EXPECT_EQ(storedCount, 2);
}

// Through a world: a box flat on a fine sheet lies over hundreds of triangles, every one of
// which makes points.
TEST_F(WqMeshContactTest, ABoxOverHundredsOfTrianglesGetsOneManifold) {
  MeshTree fine = FlatSheet(40, 0.25f);
  Ground(Mesh_TreeDef(fine));
  wqPolytopeData big;
  wqPolytopeData_Init(&big);
  wqPolytopeData_MakeBox(&big, wqVec(3, 3, 0.5f));
  // The box's bottom spans 2 to 8 in x and y, which is 24 by 24 quads or 1152 triangles.
  wqBodyHandle b = Dynamic(wqVec(5, 5, 0.5f + kSkins - 0.02f), Mesh_PolytopeDef(&big, 1.0f));
  Collide();
  ASSERT_NE(Record(), nullptr);
  EXPECT_GT(Record()->triangleCount, 128);
  ASSERT_EQ(Contact()->manifoldCount, 1);
  EXPECT_VEC3_NEAR(Contact()->manifolds[0].normal, 0, 0, 1, 1e-4f);
  EXPECT_EQ(Contact()->manifolds[0].pointCount, 4);
  // The polytope is local to this test, so the body made from it must go before it is cleared;
  // TearDown would come too late.
  wqBody_Destroy(b);
  wqPolytopeData_Clear(&big);
}

// The time-of-impact pass remembers the axis that separated a triangle from the shape.
TEST_F(WqMeshContactTest, TheTimeOfImpactKeepsTheSeparatingAxis) {
  MeshTree sheet = FlatSheet(2, 2.0f);
  Ground(Mesh_TreeDef(sheet));
  // The ball's box ends at z = 0.4, and growth by the capped 0.5 takes the query box to -0.1. The
  // sheet's triangles are therefore listed though none touches the ball.
  wqBodyHandle b = Dynamic(wqVec(1.2f, 0.7f, 0.9f), Ball(0.5f));  // 0.3 clear of the sheet
  Collide();
  wqContact* c = Contact();
  ASSERT_NE(c, nullptr);
  const wqBody& ground = w->bodies.records[c->edgeA.owner];
  const wqBody& ball = Kestrel_Body(b);
  // Both sweeps begin with no motion, the same centre at start and end. The test then changes only
  // sb.center, the end of the ball's path.
  wqSweep sa = {ground.center, ground.sweepRotation, ground.localCenter, ground.center, ground.sweepRotation, wqVec_Zero()};
  wqSweep sb = {ball.center, ball.sweepRotation, ball.localCenter, ball.center, ball.sweepRotation, wqVec_Zero()};
  sb.center = sb.center + wqVec(0.2f, 0, 0);  // sliding along, never closer
  wqTOIOutput out;
  wqMeshContact_ComputeTOI(Record(), &out, w, c, sa, sb, nullptr);
  EXPECT_EQ(out.state, WQ_TOI_SEPARATED);
  EXPECT_EQ(out.t, WQ_FLT_MAX);
  int straightUp = 0;
  for (const wqMeshTriangleEntry& e : Entries()) {
    // Components are stored as integers with 32767 for 1, so this is exactly +z. Triangles off to
    // the side may be separated along a slanted axis, so one match is enough.
    if (e.axis[0] == 0 && e.axis[1] == 0 && e.axis[2] == 32767) straightUp++;
  }
  EXPECT_GE(straightUp, 1) << "the triangle under the ball is separated straight up";

  sb.center = wqVec(1.2f, 0.7f, -2.0f);  // now down through the sheet
  wqMeshContact_ComputeTOI(Record(), &out, w, c, sa, sb, nullptr);
  EXPECT_EQ(out.state, WQ_TOI_TOUCHING);
  EXPECT_GT(out.t, 0.0f);
  // The ball falls 2.9 units over the whole sweep and its centre is one radius above the sheet
  // after 0.4, so the hit is expected near t = 0.14.
  EXPECT_LT(out.t, 1.0f);
  // The sweep stops three slops into the skins.
  EXPECT_NEAR(0.9f + (-2.0f - 0.9f) * out.t, 0.5f + WQ_POLYTOPE_SKIN - 3 * WQ_LINEAR_SLOP, 0.01f);
}

}  // namespace
