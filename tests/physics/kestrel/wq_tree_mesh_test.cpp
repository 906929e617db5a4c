/*
 * Tests a triangle mesh searched through a bounding tree: construction, scaling, neighbour data,
 * bounds, box queries, ray casts and validation. The fixture makes a bumpy sheet, builds a tree
 * over it and constructs the mesh in raw member storage; tests that need another scale or an
 * altered description call Make again. The tree stores triangles in its own order, so tree.source
 * leads from a stored index back to the soup. Box and ray results are held against a brute-force
 * pass over the triangles, while hand-built trees cover two hits in one leaf and extreme depth.
 */
#include "physics/kestrel/wq_tree_mesh.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "kestrel_mesh_test.h"
#include "kestrel_test.h"

namespace {

const wqTransform kIdentity = {wqQuat_Identity(), wqVec_Zero()};

// A bumpy 12 x 12 sheet of 2-unit quads (288 triangles), its tree with leaves of up to 4, and
// a mesh over it; categories alternate 1 and 2 by triangle of the sheet.
class WqTreeMeshTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    Mesh_Sheet(&points, &soup, 12, 2.0f, [](float x, float y) {
      return 3.0f * std::sin(0.4f * x) * std::cos(0.3f * y) + 0.1f * x;
    });
    // Categories follow the soup order, not the tree's, so a stored triangle t has
    // categories[tree.source[t]].
    for (size_t i = 0; i < soup.size(); i++) categories.push_back(i % 2 ? 2u : 1u);
    tree = Mesh_BuildTree(points, soup, 4, categories);
    Make(wqVec(1, 1, 1, 1));
  }
  void TearDown() override {
    // The mesh is built inside the memory member, so its destructor is called by hand and nothing
    // is deleted.
    if (mesh) mesh->~wqTreeMesh();
    KestrelTest::TearDown();
  }
  // Rebuilds the mesh in the same storage, ending the old object first. A test that edits
  // tree.desc calls this afterwards so that Init sees the new values.
  void Make(const wqVector& scale) {
    if (mesh) mesh->~wqTreeMesh();
    mesh = wqTreeMesh_Construct(memory);
    wqTreeMesh_Init(mesh, tree.desc, scale);
  }
  std::vector<uint32_t> Collect(const wqAABB& box) const {
    wqTriangleIndexList list;
    mesh->CollectTriangles(&list, box);
    return std::vector<uint32_t>(list.data, list.data + list.count);
  }
  // The soup triangle's corners in the mesh frame.
  MeshD3 Corner(uint32_t stored, int k) const { return MeshD(points[soup[tree.source[stored]][k]]); }

  std::vector<wqVector> points;
  MeshTriangleSoup soup;
  std::vector<uint32_t> categories;
  MeshTree tree;
  alignas(16) unsigned char memory[sizeof(wqTreeMesh)];
  // Null until the first Make, which keeps Make and TearDown from destroying an object that was
  // never built.
  wqTreeMesh* mesh = nullptr;
};

TEST_F(WqTreeMeshTest, ConstructionAndScale) {
  alignas(16) unsigned char other[sizeof(wqTreeMesh)];
  wqTreeMesh* empty = wqTreeMesh_Construct(other);
  EXPECT_EQ(empty->type, uint32_t(WQ_SHAPE_MESH));
  EXPECT_EQ(empty->meshKind, uint32_t(WQ_MESH_TREE));
  EXPECT_EQ(empty->radius, 0.0f);
  EXPECT_EQ(empty->triangleCount, 0u);
  EXPECT_EQ(empty->nodes, nullptr);
  EXPECT_EQ(empty->scale.w, 1.0f);
  wqTriangleIndexList list;
  empty->CollectTriangles(&list, {wqVec(-1e6f, -1e6f, -1e6f), wqVec(1e6f, 1e6f, 1e6f)});
  EXPECT_EQ(list.count, 0u) << "no nodes, nothing collected";
  wqRayCastResult r = {};
  EXPECT_FALSE(empty->RayCast(&r, {wqVec(0, 0, 9), wqVec(0, 0, -9), wqVec_Splat(1), wqVec_Zero(), ~0u}, kIdentity));
  empty->~wqTreeMesh();

  EXPECT_EQ(mesh->triangleCount, 288u);
  Make(wqVec(2, 1, 0, 1));
  EXPECT_NEAR(mesh->inverseScale.x, 0.5f, 1e-7f);
  EXPECT_EQ(mesh->inverseScale.z, 0.0f) << "a zero lane has no inverse";
  wqTriangle t;
  mesh->GetTriangle(&t, 5);
  const wqTreeMeshTriangle& tri = tree.triangles[5];
  const wqVector& v = tree.vertices[tri.vertex[0]];
  // Stored vertices are relative to the tree's centre, so the centre is added before the scale is
  // applied; the reverse order would leave the offset unscaled.
  EXPECT_FLOAT_EQ(t.vertices[0].x, (v.x + tree.desc.centre[0]) * 2.0f);
  EXPECT_FLOAT_EQ(t.vertices[0].y, v.y + tree.desc.centre[1]);
  EXPECT_EQ(t.vertices[0].z, 0.0f);
  EXPECT_EQ(t.extra, tri.extra);
  EXPECT_EQ(t.categoryBits, tri.categoryBits);
  EXPECT_EQ(t.material, 0) << "GetTriangle leaves the material alone";
  // Multiplies onto the present scale: x becomes 2 * 0.5 = 1 and y becomes 1 * 3 = 3, and the
  // inverses must follow.
  mesh->ApplyScale(wqVec(0.5f, 3, 1, 1));
  EXPECT_EQ(mesh->scale.x, 1.0f);
  EXPECT_EQ(mesh->scale.y, 3.0f);
  EXPECT_NEAR(mesh->inverseScale.y, 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(mesh->inverseScale.x, 1.0f, 1e-6f);
}

TEST_F(WqTreeMeshTest, TrianglesWithNeighbours) {
  wqTransform xf = {Kestrel_AxisAngle(wqVec(0, 0, 1), 0.7f), wqVec(3, -2, 1)};
  int open = 0;
  for (uint32_t t = 0; t < mesh->triangleCount; t++) {
    SCOPED_TRACE(testing::Message() << "triangle " << t);
    const wqTreeMeshTriangle& rec = tree.triangles[t];
    wqTriangle tri;
    mesh->GetTriangleWithNeighbours(&tri, t);
    EXPECT_EQ(tri.triangleIndex, int32_t(t));
    EXPECT_EQ(tri.material, rec.material);
    EXPECT_EQ(tri.extra, rec.extra);
    EXPECT_EQ(tri.categoryBits, rec.categoryBits);
    for (int k = 0; k < 3; k++) {
      MeshD3 c = Corner(t, k);
      EXPECT_VEC3_NEAR(tri.vertices[k], c.x, c.y, c.z, 1e-5f);
      EXPECT_EQ(tri.ids[k], rec.vertex[k]);
      EXPECT_EQ(tri.ids[3 + k], rec.neighbour[k]);
      // Neighbour k belongs to the edge from vertex k to the next, so the vertex opposite it is (k
      // + 2) % 3: for k = 0 that is vertex 2. A border edge reports this vertex, with flag 0, in
      // place of a neighbour's.
      if (rec.neighbour[k] == WQ_TRIANGLE_NO_ID) {
        open++;
        EXPECT_EQ(tri.neighbourFlags[k], 0);
        const wqVector& own = tri.vertices[(k + 2) % 3];
        EXPECT_VEC3_NEAR(tri.neighbours[k], own.x, own.y, own.z, 0) << "the own opposite vertex";
      } else {
        EXPECT_EQ(tri.neighbourFlags[k], 1);
        // Neighbour ids index points directly, because the tree keeps the vertex numbering; only
        // the triangles are reordered and need tree.source.
        const wqVector& p = points[rec.neighbour[k]];
        EXPECT_VEC3_NEAR(tri.neighbours[k], p.x, p.y, p.z, 1e-5f);
      }
    }
    wqTriangle moved;
    mesh->GetTriangleTransformed(&moved, t, xf);
    for (int k = 0; k < 3; k++) {
      wqVector want = wqTransform_Apply(xf, tri.vertices[k]);
      EXPECT_VEC3_NEAR(moved.vertices[k], want.x, want.y, want.z, 1e-4f);
    }
    EXPECT_EQ(mesh->GetTriangleMaterial(t), rec.material);
    EXPECT_TRUE(mesh->IsTriangleSolid(t));
  }
  // Each of the 4 sides has 12 quads, and a border edge belongs to one triangle, giving 48 open
  // edges.
  EXPECT_EQ(open, 4 * 12) << "the sheet's border edges";
}

TEST_F(WqTreeMeshTest, Boxes) {
  wqTransform xf = {Kestrel_AxisAngle(wqVec(0, 0, 1), 1.5707964f), wqVec(100, 0, 0)};
  wqTransformMatrix m = wqTransformMatrix_From(xf);
  wqAABB box;
  mesh->ComputeAABB(&box, m);
  // With the shift of 100, the local y range from c[1] - h[1] to c[1] + h[1] turns into world x
  // from 100 - (c[1] + h[1]) to 100 - (c[1] - h[1]), so the ends trade places.
  const float* c = tree.desc.centre;
  const float* h = tree.desc.halfExtents;
  // A quarter turn about z: x takes -y, y takes x.
  EXPECT_VEC3_NEAR(box.min, 100 - (c[1] + h[1]), c[0] - h[0], c[2] - h[2], 1e-3f);
  EXPECT_VEC3_NEAR(box.max, 100 - (c[1] - h[1]), c[0] + h[0], c[2] + h[2], 1e-3f);
  wqAABB swept;
  wqTransformMatrix still = wqTransformMatrix_From(kIdentity);
  mesh->ComputeSweptAABB(&swept, still, m);
  // The swept box joins both poses: its low x comes from the resting pose and its high x from the
  // one moved by 100.
  EXPECT_NEAR(swept.min.x, c[0] - h[0], 1e-3f);
  EXPECT_NEAR(swept.max.x, 100 - (c[1] - h[1]), 1e-3f);

  // A secondCount of 0 makes the mesh count as empty, though its arrays are still filled.
  tree.desc.secondCount = 0;
  Make(wqVec(1, 1, 1, 1));
  mesh->ComputeAABB(&box, m);
  EXPECT_VEC3_NEAR(box.min, -1, -1, -1, 0) << "no content: the fixed box, not transformed";
  EXPECT_VEC3_NEAR(box.max, 1, 1, 1, 0);
}

TEST_F(WqTreeMeshTest, BoxQueriesAgreeWithClipping) {
  std::mt19937 rng(115);
  std::uniform_real_distribution<float> at(-2.0f, 26.0f), size(0.05f, 3.0f), z(-4.0f, 6.0f);
  int found = 0;
  for (int n = 0; n < 400; n++) {
    wqVector lo = wqVec(at(rng), at(rng), z(rng));
    wqAABB box = {lo, lo + wqVec(size(rng), size(rng), size(rng))};
    std::vector<uint32_t> got = Collect(box);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << "leaves in tree order";
    std::set<uint32_t> seen(got.begin(), got.end());
    EXPECT_EQ(seen.size(), got.size()) << "each triangle once";
    MeshD3 centre = (MeshD(box.min) + MeshD(box.max)) * 0.5, half = (MeshD(box.max) - MeshD(box.min)) * 0.5;
    for (uint32_t t = 0; t < mesh->triangleCount; t++) {
      // The reference runs with a margin of 1e-3 either way. Triangles that reach the shrunk box
      // must be found, those clear of the grown box must not, and those in between may go either
      // way through rounding.
      bool inside = Ref_TriangleInBox(centre, half, Corner(t, 0), Corner(t, 1), Corner(t, 2), -1e-3);
      bool near = Ref_TriangleInBox(centre, half, Corner(t, 0), Corner(t, 1), Corner(t, 2), 1e-3);
      if (inside) {
        EXPECT_TRUE(seen.count(t)) << "box " << n << " misses triangle " << t;
      }
      if (!near) {
        EXPECT_FALSE(seen.count(t)) << "box " << n << " takes triangle " << t;
      }
    }
    found += int(got.size());
  }
  EXPECT_GT(found, 150) << "enough boxes reach the sheet";

  // More than the list's inline room.
  std::vector<uint32_t> all = Collect({wqVec(-1, -1, -10), wqVec(25, 25, 10)});
  ASSERT_EQ(all.size(), size_t(288));
  // With the whole sheet inside the box the indices come out as 0 to 287, so leaves hold
  // consecutive runs in search order.
  for (uint32_t t = 0; t < 288; t++) EXPECT_EQ(all[t], t);
  EXPECT_GT(hooks().allocs, 0) << "the list spilled to the heap";

  // Scaled by 2 in x, the same box over twice the x range finds the same triangles.
  std::vector<uint32_t> unscaled = Collect({wqVec(3, 4, -10), wqVec(7, 9, 10)});
  Make(wqVec(2, 1, 1, 1));
  EXPECT_EQ(Collect({wqVec(6, 4, -10), wqVec(14, 9, 10)}), unscaled);
}

TEST_F(WqTreeMeshTest, TreesOfTheRefusedDepthCollectNothing) {
  // Only the stated depth changes while the tree itself stays the same: 127 is still accepted and
  // 128 is refused.
  for (uint32_t depth : {127u, 128u, 200u}) {
    tree.desc.depth = depth;
    Make(wqVec(1, 1, 1, 1));
    EXPECT_EQ(Collect({wqVec(-1, -1, -10), wqVec(25, 25, 10)}).empty(), depth >= 128) << depth;
  }
}

TEST_F(WqTreeMeshTest, RaysFindTheNearestTriangleOfTheMask) {
  std::mt19937 rng(1150);
  std::uniform_real_distribution<float> at(-3.0f, 27.0f), height(8.0f, 20.0f), low(-20.0f, -5.0f);
  wqTransform xf = {Kestrel_AxisAngle(wqVec_NormalizeOr(wqVec(0.3f, 0.2f, 0.9f), wqVec_Zero()), 0.8f), wqVec(-5, 7, 2)};
  int hits = 0;
  for (int n = 0; n < 600; n++) {
    // The moduli 3, 4 and 5 share no factor, so every mix of mask, direction and fraction limit
    // turns up within 60 rays.
    uint32_t mask = n % 3 == 0 ? 1u : (n % 3 == 1 ? 2u : 3u);
    wqVector s = wqVec(at(rng), at(rng), height(rng)), e = wqVec(at(rng), at(rng), low(rng));
    if (n % 4 == 0) std::swap(s, e);  // from below: one-sided, never hits
    float maxFraction = n % 5 == 0 ? 0.5f : 1.0f;
    double best = 2, edge = 1;
    int32_t bestTri = -1;
    for (uint32_t t = 0; t < mesh->triangleCount; t++) {
      if (!(categories[tree.source[t]] & mask)) continue;
      double ed;
      double f = Ref_RayTriangle(MeshD(s), MeshD(e), Corner(t, 0), Corner(t, 1), Corner(t, 2), maxFraction, &ed);
      if (f >= 0 && f < best) {
        best = f;
        bestTri = int32_t(t);
        edge = ed;
      }
    }
    // A ray this close to an edge may be given to either neighbour, or miss, through rounding, so
    // it is left out.
    if (bestTri >= 0 && edge < 1e-4) continue;
    wqRayCastResult r = {};
    r.triangleIndex = -1;
    // The ray is moved by the same transform as the mesh. A rigid motion keeps fractions, so best,
    // found in the mesh frame, still applies.
    wqRayCastInput in = {wqTransform_Apply(xf, s), wqTransform_Apply(xf, e), wqVec_Splat(maxFraction),
                         wqVec_Zero(), mask};
    bool hit = mesh->RayCast(&r, in, xf);
    ASSERT_EQ(hit, bestTri >= 0) << "ray " << n;
    if (!hit) continue;
    EXPECT_GT(r.leavesVisited, 0u);
    hits++;
    EXPECT_NEAR(r.fraction.x, best, 1e-4) << "ray " << n;
    EXPECT_EQ(r.triangleIndex, bestTri) << "ray " << n;
    EXPECT_EQ(r.material, tree.triangles[bestTri].material);
    // The corner order decides which side the normal faces. Being a direction, it is rotated but
    // not translated.
    MeshD3 nd = MeshCross(Corner(bestTri, 1) - Corner(bestTri, 0), Corner(bestTri, 2) - Corner(bestTri, 0));
    wqVector nw = wqQuat_Rotate(xf.rotation, wqVec_NormalizeOr(wqVec(float(nd.x), float(nd.y), float(nd.z)), wqVec_Zero()));
    EXPECT_VEC3_NEAR(r.normal, nw.x, nw.y, nw.z, 1e-4f);
  }
  EXPECT_GT(hits, 200);
}

TEST_F(WqTreeMeshTest, ScaledRaysUseTheScaledNormal) {
  // Uneven scale tilts the surface, so the expected normal is taken from the already scaled
  // corners that GetTriangle returns.
  Make(wqVec(3, 1, 1, 1));
  // Through the middle of triangle 0, from above.
  wqTriangle t;
  mesh->GetTriangle(&t, 0);
  wqVector mid = (t.vertices[0] + t.vertices[1] + t.vertices[2]) * (1.0f / 3.0f);
  wqRayCastResult r = {};
  ASSERT_TRUE(mesh->RayCast(&r, {mid + wqVec(0, 0, 10), mid - wqVec(0, 0, 10), wqVec_Splat(1), wqVec_Zero(), ~0u}, kIdentity));
  EXPECT_EQ(r.triangleIndex, 0);
  wqVector n = wqVec_NormalizeOr(wqVec_Cross(t.vertices[1] - t.vertices[0], t.vertices[2] - t.vertices[0]), wqVec_Zero());
  EXPECT_VEC3_NEAR(r.normal, n.x, n.y, n.z, 1e-5f);
  EXPECT_NEAR(r.fraction.x, 0.5f, 1e-4f);
}

// Two stacked triangles in one leaf: the nearer one wins whichever comes first.
TEST_F(WqTreeMeshTest, TheNearerOfTwoInOneLeafWins) {
  std::vector<wqVector> p = {wqVec(0, 0, 0), wqVec(4, 0, 0), wqVec(0, 4, 0),
                             wqVec(0, 0, 2), wqVec(4, 0, 2), wqVec(0, 4, 2)};
  for (auto order : {MeshTriangleSoup{{0, 1, 2}, {3, 4, 5}}, MeshTriangleSoup{{3, 4, 5}, {0, 1, 2}}}) {
    MeshTree two = Mesh_BuildTree(p, order, 4);
    ASSERT_EQ(two.nodes.size(), size_t(1)) << "a single leaf";
    alignas(16) unsigned char m[sizeof(wqTreeMesh)];
    wqTreeMesh* tm = wqTreeMesh_Construct(m);
    wqTreeMesh_Init(tm, two.desc, wqVec(1, 1, 1, 1));
    wqRayCastResult r = {};
    ASSERT_TRUE(tm->RayCast(&r, {wqVec(1, 1, 10), wqVec(1, 1, -10), wqVec_Splat(1), wqVec_Zero(), ~0u}, kIdentity));
    // The ray falls from 10 to -10, so it meets the triangle at height 2 at 8 / 20 = 0.4 and the
    // one at height 0 at 0.5.
    EXPECT_NEAR(r.fraction.x, 0.4f, 1e-5f);
    // The returned index is in tree order; source gives the place in the soup, where the upper
    // triangle is the one that starts with vertex 3.
    EXPECT_EQ(order[two.source[uint32_t(r.triangleIndex)]][0], 3u) << "the upper one";
    EXPECT_EQ(r.leavesVisited, 1u);
    EXPECT_EQ(r.innerNodesVisited, 0u);
    tm->~wqTreeMesh();
  }
}

// A chain 300 levels deep whose nearer children continue the chain and whose farther children
// are leaves, in depth-first order: the ray search keeps one pending leaf per level, past its
// inline room, and box queries refuse the depth.
TEST_F(WqTreeMeshTest, RaysSearchTreesDeeperThanBoxQueriesAccept) {
  const uint32_t levels = 300;
  std::vector<wqVector> vertices = {wqVec(-1, -1, 0), wqVec(1, -1, 0), wqVec(-1, 1, 0)};
  std::vector<wqTreeMeshTriangle> triangles = {
      {{0, 1, 2}, {WQ_TRIANGLE_NO_ID, WQ_TRIANGLE_NO_ID, WQ_TRIANGLE_NO_ID}, 9, 0, 1}};
  const wqTreeMeshNode box = {{-2, -2, -2}, {2, 2, 2}, 0};
  // Inner nodes 0 .. levels - 1, then the deepest node's two leaves, then the other inner
  // nodes' second children from the deepest up: inner i's second child is node 2 levels - i.
  std::vector<wqTreeMeshNode> nodes(2 * levels + 1, box);
  // The bits from 6 up hold the distance to the second child, counted from the node itself, and
  // the low two bits the axis. Node 0 gets 600 and leads to node 600; node 299 gets 2 and leads to
  // 301, right after its first child at 300.
  for (uint32_t i = 0; i < levels; i++) nodes[i].word = (2 * levels - 2 * i) << 6;  // split along x
  // In a leaf the bits from 2 hold the triangle count and those from 6 the first index, so every
  // leaf holds the same single triangle.
  for (uint32_t i = levels; i <= 2 * levels; i++) nodes[i].word = 1u << 2;  // triangle 0
  wqTreeMeshDesc desc = {nodes.data(), vertices.data(), triangles.data(), {0, 0, 0}, {1, 1, 0},
                         {1, 1, 1}, 3, 1, 1, levels, 0};
  ASSERT_TRUE(wqTreeMesh_IsValid(desc, uint32_t(nodes.size()), 3));
  alignas(16) unsigned char m[sizeof(wqTreeMesh)];
  wqTreeMesh* deep = wqTreeMesh_Construct(m);
  wqTreeMesh_Init(deep, desc, wqVec(1, 1, 1, 1));
  wqRayCastResult r = {};
  // Along +x: the first child (the chain) comes off first, each second child waits.
  ASSERT_TRUE(deep->RayCast(&r, {wqVec(-0.5f, -0.5f, 1), wqVec(0.5f, -0.5f, -1), wqVec_Splat(1), wqVec_Zero(), 1}, kIdentity));
  EXPECT_NEAR(r.fraction.x, 0.5f, 1e-6f);
  // The ray starts inside the box that all nodes share, so the hit at 0.5 prunes nothing: 300
  // inner nodes and 301 leaves are visited.
  EXPECT_EQ(r.innerNodesVisited, levels);
  EXPECT_EQ(r.leavesVisited, levels + 1);
  EXPECT_EQ(r.material, 9);
  EXPECT_GT(hooks().allocs, 0) << "the search stack spilled";
  wqTriangleIndexList list;
  deep->CollectTriangles(&list, {wqVec(-1, -1, -1), wqVec(1, 1, 1)});
  EXPECT_EQ(list.count, 0u) << "box queries refuse the depth";
  deep->~wqTreeMesh();
}

TEST_F(WqTreeMeshTest, ValidationRefusesArraysThatLeadOutside) {
  uint32_t nodeCount = uint32_t(tree.nodes.size()), vertexCount = uint32_t(tree.vertices.size());
  EXPECT_TRUE(wqTreeMesh_IsValid(tree.desc, nodeCount, vertexCount));
  EXPECT_TRUE(hooks().prints.empty());
  // The first leaf and the first inner node, to break.
  size_t leaf = 0, inner = 0;
  while (!wqTreeMeshNode_LeafCount(tree.nodes[leaf])) leaf++;
  // The field print is a part of the message that must appear. In the first case a leaf of 2
  // triangles starts at index 287 and so reaches 288, one past the end. The inner node to break is
  // the root, as 288 triangles cannot fit in one leaf of 4.
  struct Case {
    const char* what;
    std::function<void(MeshTree*)> breakIt;
    const char* print;
  } cases[] = {
      {"a leaf past the triangles", [&](MeshTree* t) { t->nodes[leaf].word = (t->desc.triangleCount - 1) << 6 | 2u << 2; }, "a leaf past the triangles"},
      {"a second child past the array", [&](MeshTree* t) { t->nodes[inner].word = uint32_t(t->nodes.size()) << 6; }, "leave its part"},
      {"a second child of 1, the first child's own slot", [&](MeshTree* t) { t->nodes[inner].word = 1u << 6; }, "leave its part"},
      {"a split axis of 3", [&](MeshTree* t) { t->nodes[inner].word |= 3u; }, "split axis"},
      {"a vertex past the array", [&](MeshTree* t) { t->triangles[7].vertex[1] = uint32_t(t->vertices.size()); }, "vertex past"},
      {"a neighbour past the array", [&](MeshTree* t) { t->triangles[3].neighbour[2] = uint32_t(t->vertices.size()) + 5; }, "vertex past"},
      {"deeper than stated", [&](MeshTree* t) { t->desc.depth = 2; }, "stated depth"},
  };
  for (const Case& c : cases) {
    MeshTree broken = tree;
    // The description holds raw array pointers, so Refresh comes between the copy and the damage,
    // to have broken.desc refer to the copy's own arrays and not to those of tree.
    broken.Refresh();
    c.breakIt(&broken);
    hooks().prints.clear();
    EXPECT_FALSE(wqTreeMesh_IsValid(broken.desc, nodeCount, vertexCount)) << c.what;
    ASSERT_EQ(hooks().prints.size(), 1u) << c.what;
    EXPECT_NE(hooks().prints[0].find(c.print), std::string::npos) << hooks().prints[0];
  }
  // Missing triangles are refused while the counts and nodes still refer to them. Missing nodes
  // are accepted with a node count of 0, since there is then no tree to follow.
  wqTreeMeshDesc none = tree.desc;
  none.triangles = nullptr;
  EXPECT_FALSE(wqTreeMesh_IsValid(none, nodeCount, vertexCount)) << "triangles without an array";
  none = tree.desc;
  none.nodes = nullptr;
  EXPECT_TRUE(wqTreeMesh_IsValid(none, 0, vertexCount)) << "no tree is a mesh that collects nothing";
}

}  // namespace
