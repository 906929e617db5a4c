/*
 * Tests the height field shape directly, with no world or body around it. Make builds a sample
 * grid and constructs a field over it in the test's own memory; the field goes on reading the
 * grid's samples, so a hole marked later takes effect at once. Most expectations rest on one
 * numbering: with C columns, cell (i, j) is c = i x (C - 1) + j and owns triangles 2c and 2c + 1.
 * Neighbours, boxes and rays are compared with answers worked out by brute force from the
 * triangles or samples.
 */
#include "physics/kestrel/wq_height_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "kestrel_mesh_test.h"
#include "kestrel_test.h"

namespace {

// The field lives in the raw memory below, so it is ended by an explicit destructor call and never
// deleted. It refers to the samples in the grid, which has to stay alive and in place as long as
// the field is used.
class WqHeightFieldTest : public KestrelTest {
 protected:
  // A field over a grid that the test keeps.
  void Make(int32_t rows, int32_t columns, float spacing, bool flat = false) {
    // The field pointer is set before Init is checked, so TearDown ends the field even if Init
    // fails. A test that calls this again must first destroy the old field, because the memory is
    // reused.
    grid = Mesh_HeightGrid(rows, columns, spacing, flat);
    field = wqHeightField_Construct(memory);
    ASSERT_TRUE(wqHeightField_Init(field, grid.desc));
  }
  void TearDown() override {
    // Null means that the test never called Make or has already destroyed the field itself.
    if (field) field->~wqHeightField();
    KestrelTest::TearDown();
  }
  // P(i, j) as the grid defines it, for points inside.
  wqVector P(int32_t i, int32_t j) const {
    // Samples are stored row by row, with rows along x and columns along y: in a grid of 6 columns
    // P(1, 2) is sample 8. Nothing is clamped, so indices outside the grid must not be passed.
    const wqHeightSample& s = grid.samples[size_t(i) * size_t(grid.desc.columnCount) + size_t(j)];
    return wqVec(float(i) * grid.desc.spacing, float(j) * grid.desc.spacing,
                 float(s.height) * grid.desc.heightScale + grid.desc.heightOffset);
  }
  void Hole(int32_t i, int32_t j) {
    // The flag on a cell's first corner removes both triangles of that cell. Samples and cells
    // count differently: in a grid of 6 columns Hole(1, 2) marks sample 8, which is cell 7.
    grid.samples[size_t(i) * size_t(grid.desc.columnCount) + size_t(j)].flags = WQ_HEIGHT_SAMPLE_HOLE;
  }
  std::vector<uint32_t> Collect(const wqAABB& box) const {
    wqTriangleIndexList list;
    field->CollectTriangles(&list, box);
    // Copied out in the order collected, since one test compares the order as well as the content.
    return std::vector<uint32_t>(list.data, list.data + list.count);
  }
  MeshHeightGrid grid;
  alignas(16) unsigned char memory[sizeof(wqHeightField)];
  wqHeightField* field = nullptr;
};

const wqTransform kIdentity = {wqQuat_Identity(), wqVec_Zero()};

TEST_F(WqHeightFieldTest, ConstructionAndTriangleCount) {
  wqHeightField* empty = wqHeightField_Construct(memory);
  EXPECT_EQ(empty->type, uint32_t(WQ_SHAPE_MESH));
  EXPECT_EQ(empty->meshKind, uint32_t(WQ_MESH_HEIGHT_FIELD));
  EXPECT_EQ(empty->radius, 0.0f);
  EXPECT_EQ(empty->triangleCount, 0u);
  EXPECT_EQ(empty->samples, nullptr);
  // Make constructs the next field in the same memory, so this one has to end first.
  empty->~wqHeightField();
  struct Case {
    int32_t rows, columns;
    uint32_t triangles;
  } cases[] = {{2, 2, 2}, {3, 4, 12}, {5, 2, 8}, {2, 9, 16}, {17, 33, 1024}};
  for (const Case& c : cases) {
    Make(c.rows, c.columns, 2.0f);
    EXPECT_EQ(field->triangleCount, c.triangles) << c.rows << " x " << c.columns;
    // Two triangles for each of the (rows - 1) x (columns - 1) cells: 17 x 33 gives 2 x 16 x 32 =
    // 1024.
    EXPECT_EQ(field->triangleCount, uint32_t((2 * c.rows - 2) * (c.columns - 1)));
    field->~wqHeightField();
    // Cleared so that neither TearDown nor the next round destroys the field a second time.
    field = nullptr;
  }
}

TEST_F(WqHeightFieldTest, GridsWithoutCellsOrSpacingAreRefused) {
  MeshHeightGrid g = Mesh_HeightGrid(4, 4, 1.0f);
  // Each case spoils one property of a usable grid. In the last, 65536 x 65536 is 2^32, which a
  // 32-bit product would wrap to 0, so the size has to be judged in a wider type or by division.
  struct Case {
    const char* what;
    int32_t rows, columns;
    float spacing;
    bool samples;
    float scale;
  } cases[] = {
      {"one column", 4, 1, 1.0f, true, 0.25f},
      {"one row", 1, 4, 1.0f, true, 0.25f},
      {"no rows", 0, 4, 1.0f, true, 0.25f},
      {"negative columns", 4, -3, 1.0f, true, 0.25f},
      {"a spacing of 0", 4, 4, 0.0f, true, 0.25f},
      {"a negative spacing", 4, 4, -1.0f, true, 0.25f},
      {"a spacing that is not a number", 4, 4, std::numeric_limits<float>::quiet_NaN(), true, 0.25f},
      {"an infinite spacing", 4, 4, std::numeric_limits<float>::infinity(), true, 0.25f},
      {"an infinite height scale", 4, 4, 1.0f, true, std::numeric_limits<float>::infinity()},
      {"no samples", 4, 4, 1.0f, false, 0.25f},
      {"more samples than an index reaches", 65536, 65536, 1.0f, true, 0.25f},
  };
  for (const Case& c : cases) {
    hooks().prints.clear();
    // The array behind the pointer has just 16 samples whatever the case claims, so a refusal must
    // come before any sample is read.
    wqHeightFieldDesc desc = {c.rows, c.columns, c.spacing, c.samples ? g.samples.data() : nullptr,
                              0.0f, c.scale};
    wqHeightField* f = wqHeightField_Construct(memory);
    EXPECT_FALSE(wqHeightField_Init(f, desc)) << c.what;
    // After a refusal the field is as empty as a newly constructed one, which is why the queries
    // below can still be called on it.
    EXPECT_EQ(f->triangleCount, 0u) << c.what;
    EXPECT_EQ(f->samples, nullptr) << c.what;
    ASSERT_EQ(hooks().prints.size(), 1u) << c.what;
    EXPECT_NE(hooks().prints[0].find("height field"), std::string::npos) << hooks().prints[0];
    wqTriangleIndexList list;
    f->CollectTriangles(&list, {wqVec(-10, -10, -10), wqVec(10, 10, 10)});
    EXPECT_EQ(list.count, 0u) << c.what;
    wqRayCastResult r = {};
    wqRayCastInput in = {wqVec(1, 1, 100), wqVec(1, 1, -100), wqVec_Splat(1.0f), wqVec_Zero(), 0};
    EXPECT_FALSE(f->RayCast(&r, in, kIdentity)) << c.what;
    // This field is held in a local pointer, so TearDown doesn't know of it and it has to be ended
    // here.
    f->~wqHeightField();
  }
}

TEST_F(WqHeightFieldTest, CellsAlternateTheirDiagonalAndFaceUp) {
  Make(4, 5, 3.0f);
  // The diagonal follows the parity of i + j: (0, 0) and (1, 1) are even, (0, 1) and (2, 3) odd.
  struct Case {
    int32_t i, j;
    int32_t first[3][2], second[3][2];  // corner offsets of 2c and 2c + 1
  } cases[] = {
      {0, 0, {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}},  // even: P00-P11
      {1, 1, {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}},
      {0, 1, {{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 1}}},  // odd: P10-P01
      {2, 3, {{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    // Five columns make four cells to a row, so cell (2, 3) is 11 and owns triangles 22 and 23.
    uint32_t cell = uint32_t(c.i * 4 + c.j);
    for (int k = 0; k < 2; k++) {
      wqTriangle t;
      field->GetTriangle(&t, 2 * cell + uint32_t(k));
      const int32_t(*corners)[2] = k == 0 ? c.first : c.second;
      for (int v = 0; v < 3; v++) {
        wqVector p = P(c.i + corners[v][0], c.j + corners[v][1]);
        EXPECT_VEC3_NEAR(t.vertices[v], p.x, p.y, p.z, 0);
      }
      // The corners run counterclockwise seen from above, so the cross product points up. Ray
      // casts depend on this winding to tell front from back.
      wqVector n = wqVec_Cross(t.vertices[1] - t.vertices[0], t.vertices[2] - t.vertices[0]);
      EXPECT_GT(n.z, 0.0f) << "cell " << c.i << "," << c.j;
      EXPECT_EQ(t.material, uint16_t(c.i * 100 + c.j)) << "the cell's first corner";
      EXPECT_EQ(t.extra, 0xFFFF);
      EXPECT_EQ(t.triangleIndex, -1) << "GetTriangle leaves the index alone";
      EXPECT_EQ(field->GetTriangleMaterial(2 * cell + uint32_t(k)), uint16_t(c.i * 100 + c.j));
    }
  }
  // The rotation is a quarter turn about z. Triangle 9 is the second one of cell 4, which is cell
  // (1, 0).
  wqTransform xf = {{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}, wqVec(5, 6, 7)};
  wqTriangle local, moved;
  field->GetTriangle(&local, 9);
  field->GetTriangleTransformed(&moved, 9, xf);
  for (int v = 0; v < 3; v++) {
    wqVector w = wqTransform_Apply(xf, local.vertices[v]);
    EXPECT_VEC3_NEAR(moved.vertices[v], w.x, w.y, w.z, 1e-5f);
  }
  EXPECT_EQ(moved.material, local.material);
}

// The neighbour table against the triangles themselves: across every edge shared by two
// triangles, the reported neighbour point is the other triangle's third vertex.
TEST_F(WqHeightFieldTest, NeighboursAreTheVerticesAcrossEachEdge) {
  const int32_t rows = 5, columns = 6;
  Make(rows, columns, 2.0f);
  // Turns a point's x and y into whole numbers, so that points can be compared exactly as map
  // keys. Height is left out because a grid point has just one.
  auto key = [](const wqVector& p) { return std::make_pair(std::lround(p.x * 8), std::lround(p.y * 8)); };
  std::map<std::pair<std::pair<long, long>, std::pair<long, long>>, wqVector> across;
  for (uint32_t t = 0; t < field->triangleCount; t++) {
    wqTriangle tri;
    field->GetTriangle(&tri, t);
    // Stores the third corner under the directed edge from corner k to the next.
    for (int k = 0; k < 3; k++) across[{key(tri.vertices[k]), key(tri.vertices[(k + 1) % 3])}] = tri.vertices[(k + 2) % 3];
  }
  int interior = 0, border = 0;
  for (uint32_t t = 0; t < field->triangleCount; t++) {
    wqTriangle plain, tri;
    field->GetTriangle(&plain, t);
    field->GetTriangleWithNeighbours(&tri, t);
    EXPECT_EQ(tri.triangleIndex, int32_t(t));
    EXPECT_EQ(tri.material, plain.material);
    for (int k = 0; k < 3; k++) {
      EXPECT_VEC3_NEAR(tri.vertices[k], plain.vertices[k].x, plain.vertices[k].y, plain.vertices[k].z, 0);
      EXPECT_EQ(tri.neighbourFlags[k], 1) << "every edge, border ones too";
      const wqVector& n = tri.neighbours[k];
      // Both triangles wind the same way, so the one across runs along the shared edge in the
      // opposite direction. Looking up the reversed edge finds it, and a miss means the edge is on
      // the border.
      auto it = across.find({key(tri.vertices[(k + 1) % 3]), key(tri.vertices[k])});
      if (it != across.end()) {
        interior++;
        SCOPED_TRACE(testing::Message() << "triangle " << t << " edge " << k);
        EXPECT_VEC3_NEAR(n, it->second.x, it->second.y, it->second.z, 1e-5f);
      } else {
        // Beyond the border the grid continues at the height of the nearest sample inside.
        border++;
        int32_t i = int32_t(std::lround(n.x / 2.0f)), j = int32_t(std::lround(n.y / 2.0f));
        EXPECT_TRUE(i < 0 || j < 0 || i >= rows || j >= columns) << "triangle " << t << " edge " << k;
        // A point at row -1 takes its height from row 0, and one at row 5 from row 4, while its x
        // and y stay outside the grid.
        wqVector inside = P(std::min(std::max(i, 0), rows - 1), std::min(std::max(j, 0), columns - 1));
        EXPECT_EQ(n.z, inside.z);
        EXPECT_EQ(n.x, float(i) * 2.0f);
        EXPECT_EQ(n.y, float(j) * 2.0f);
      }
      // Ids number the points (i + 1) x columns + j + 1, from the unclamped point.
      auto id = [&](const wqVector& p) {
        // With 6 columns P(0, 0) has id 7, and the point (-1, 0) beyond the border has id 1. The
        // shift by one keeps ids from going negative there.
        return uint32_t((std::lround(p.x / 2.0f) + 1) * columns + std::lround(p.y / 2.0f) + 1);
      };
      EXPECT_EQ(tri.ids[k], id(tri.vertices[k]));
      // Ids 0 to 2 belong to the corners and 3 to 5 to the neighbours of edges 0 to 2.
      EXPECT_EQ(tri.ids[3 + k], id(n));
    }
  }
  // The outline of a 5 x 6 grid has 2 x (4 + 5) = 18 edges, each belonging to one triangle. The 40
  // triangles have 120 edges in all, which leaves 102, with each inner edge counted from both
  // sides.
  EXPECT_EQ(border, 2 * ((rows - 1) + (columns - 1)));
  EXPECT_EQ(interior, int(3 * field->triangleCount) - border);
}

TEST_F(WqHeightFieldTest, CollectingWalksRowsThenColumnsAndSkipsHoles) {
  Make(5, 6, 2.0f);
  Hole(1, 2);
  // Cells 1..2 in x (rows) and 1..3 in y (columns); the z range is not looked at.
  std::vector<uint32_t> got = Collect({wqVec(2.5f, 3.0f, 1000), wqVec(5.9f, 7.5f, 1001)});
  // Divided by the spacing of 2, x from 2.5 to 5.9 gives rows 1 to 2, and y from 3 to 7.5 gives
  // columns 1 to 3. Without the hole that leaves five cells and ten triangles.
  std::vector<uint32_t> expected;
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 3; j++) {
      if (i == 1 && j == 2) continue;
      uint32_t c = uint32_t(i * 5 + j);
      expected.push_back(2 * c);
      expected.push_back(2 * c + 1);
    }
  EXPECT_EQ(got, expected);
  // Cell 7 is 1 x 5 + 2, the hole; cell 8 is its solid neighbour.
  EXPECT_FALSE(field->IsTriangleSolid(2 * 7));
  EXPECT_FALSE(field->IsTriangleSolid(2 * 7 + 1));
  EXPECT_TRUE(field->IsTriangleSolid(2 * 8));
  wqTriangle hole;
  field->GetTriangle(&hole, 2 * 7);
  EXPECT_EQ(hole.vertices[0].x, 2.0f) << "a hole triangle still has its geometry";

  EXPECT_TRUE(Collect({wqVec(-9, -9, 0), wqVec(-0.1f, 100, 0)}).empty()) << "before the first row";
  // The four rows of cells end at x = 8, so a box that begins exactly on the far border takes
  // nothing.
  EXPECT_TRUE(Collect({wqVec(8.0f, 0, 0), wqVec(100, 100, 0)}).empty()) << "past the last cell";
  // 20 cells less the hole give 38 triangles. Converting 1e30 to an integer is undefined in C++,
  // so the range has to be limited while still in floating point.
  EXPECT_EQ(Collect({wqVec(-1e30f, -1e30f, 0), wqVec(1e30f, 1e30f, 0)}).size(), size_t(2 * 20 - 2))
      << "a vast box takes every cell once, without walking the empty plane";
  float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN can't be converted to a cell index either, and it has to end the query with an empty
  // list.
  EXPECT_TRUE(Collect({wqVec(nan, 0, 0), wqVec(4, 4, 0)}).empty());
}

TEST_F(WqHeightFieldTest, TheBoxHoldsEverySample) {
  Make(6, 7, 1.5f);
  wqTransformMatrix m = wqTransformMatrix_From({wqQuat_Identity(), wqVec(10, 0, 1)});
  wqAABB box;
  field->ComputeAABB(&box, m);
  // The expected height range is found by visiting each sample, so an extreme anywhere in the grid
  // counts.
  float lo = 1e30f, hi = -1e30f;
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 7; j++) {
      lo = std::min(lo, P(i, j).z);
      hi = std::max(hi, P(i, j).z);
    }
  // The transform moves the field by (10, 0, 1). Rows reach 5 x 1.5 = 7.5 in x, giving 17.5, and
  // columns reach 6 x 1.5 = 9 in y.
  EXPECT_VEC3_NEAR(box.min, 10, 0, lo + 1, 1e-5f);
  EXPECT_VEC3_NEAR(box.max, 17.5f, 9, hi + 1, 1e-5f);
  field->ComputeSweptAABB(&box, m, m);
  // The box still held the values from above, so zeros show that the swept call wrote to it.
  EXPECT_VEC3_NEAR(box.max, 0, 0, 0, 0);
}

TEST_F(WqHeightFieldTest, RaysAgreeWithEveryTriangleTestedInTurn) {
  Make(12, 10, 4.0f);
  Hole(3, 4);
  Hole(7, 2);
  // A fixed seed keeps the random sequence the same from run to run.
  std::mt19937 rng(3434);
  std::uniform_real_distribution<float> in(-10.0f, 54.0f), height(-40.0f, 40.0f);
  int hits = 0;
  for (int n = 0; n < 1500; n++) {
    // Starts lie at z 20 to 100 and ends at z -70 to 10. The grid covers 44 x 36 units and x and y
    // run from -10 to 54, so some rays begin or end beside it.
    wqVector s = wqVec(in(rng), in(rng), 60.0f + height(rng));
    wqVector e = wqVec(in(rng), in(rng), height(rng) - 30.0f);
    if (n % 5 == 0) e = wqVec(s.x + 0.1f, s.y - 0.2f, -80.0f);  // nearly vertical
    // The nearest front-facing hit over every solid triangle.
    double best = 2, edge = 1;
    // The best fraction starts at 2, beyond the largest a ray can report, so the first hit
    // replaces it. A triangle of -1 means that no hit was found.
    int32_t bestTri = -1;
    for (uint32_t t = 0; t < field->triangleCount; t++) {
      if (!field->IsTriangleSolid(t)) continue;
      wqTriangle tr;
      field->GetTriangle(&tr, t);
      double ed;
      double f = Ref_RayTriangle(MeshD(s), MeshD(e), MeshD(tr.vertices[0]), MeshD(tr.vertices[1]),
                                 MeshD(tr.vertices[2]), 1.0, &ed);
      // A negative fraction from the reference means a miss.
      if (f >= 0 && f < best) {
        best = f;
        bestTri = int32_t(t);
        edge = ed;
      }
    }
    wqRayCastInput input = {s, e, wqVec_Splat(1.0f), wqVec_Splat(3.0f), 0};
    wqRayCastResult r = {};
    r.triangleIndex = -1;
    bool hit = field->RayCast(&r, input, kIdentity);
    if (bestTri >= 0 && edge < 1e-4) continue;  // on an edge: either side's triangle is right
    ASSERT_EQ(hit, bestTri >= 0) << "ray " << n;
    if (!hit) continue;
    hits++;
    EXPECT_NEAR(r.fraction.x, best, 1e-4) << "ray " << n;
    EXPECT_EQ(r.triangleIndex, bestTri) << "ray " << n;
    wqTriangle tr;
    field->GetTriangle(&tr, uint32_t(bestTri));
    EXPECT_EQ(r.material, tr.material);
    // Taken from the corner order, so this also checks that the reported normal faces up from the
    // terrain.
    wqVector normal = wqVec_NormalizeOr(wqVec_Cross(tr.vertices[1] - tr.vertices[0], tr.vertices[2] - tr.vertices[0]), wqVec_Zero());
    EXPECT_VEC3_NEAR(r.normal, normal.x, normal.y, normal.z, 1e-5f);
  }
  // Guards against a test that passes because nearly all rays miss or are skipped.
  EXPECT_GT(hits, 600);
}

TEST_F(WqHeightFieldTest, RayEdgeCases) {
  Make(6, 6, 2.0f, true);  // flat at z = -3
  wqRayCastResult r = {};
  // The result is reset for each cast, so nothing from an earlier hit can satisfy a later check.
  auto cast = [&](wqVector s, wqVector e, float maxFraction = 1.0f) {
    r = {};
    r.triangleIndex = -1;
    return field->RayCast(&r, {s, e, wqVec_Splat(maxFraction), wqVec_Zero(), 0}, kIdentity);
  };
  // Cell (1, 1) is even: its diagonal runs P00-P11, through (3, 3).
  ASSERT_TRUE(cast(wqVec(3, 3, 7), wqVec(3, 3, -13)));
  // Each row has 5 cells, so cell (1, 1) is 6 and the expected triangle is 13.
  EXPECT_EQ(r.triangleIndex, 2 * (1 * 5 + 1) + 1) << "a hit on the diagonal reports 2c + 1";
  // The ray drops 20 units from z = 7 and meets z = -3 after 10 of them.
  EXPECT_NEAR(r.fraction.x, 0.5f, 1e-6f);
  ASSERT_TRUE(cast(wqVec(3.5f, 2.5f, 7), wqVec(3.5f, 2.5f, -13)));
  EXPECT_EQ(r.triangleIndex, 2 * 6) << "below the diagonal: 2c";
  EXPECT_EQ(r.material, 101);

  EXPECT_FALSE(cast(wqVec(3, 3, -20), wqVec(3, 3, 20))) << "from below";
  // The surface lies at fraction 0.5, just beyond the limit of 0.49.
  EXPECT_FALSE(cast(wqVec(3, 3, 7), wqVec(3, 3, -13), 0.49f)) << "short of the terrain";

  // From far outside the grid, the walk still finds the terrain.
  ASSERT_TRUE(cast(wqVec(-1e6f, 5, 1e6f - 2.0f), wqVec(1e6f, 5, -1e6f - 2.0f)));
  // The ray passes x = 0 at z = -2 and reaches -3 at x = 1, inside the first row of cells, at a
  // fraction barely above one half.
  EXPECT_NEAR(r.fraction.x, 0.5f, 1e-5f);
  EXPECT_EQ(r.triangleIndex / 2 / 5, 0) << "the first row it reaches";
  // The ray does pass z = -3, but at about x = -18, where there is no terrain.
  EXPECT_FALSE(cast(wqVec(-50, 5, 10), wqVec(-1, 5, -10))) << "ending before the grid";
  // A ray too long for single precision: whatever rounding makes of it, the walk stays on the
  // grid's cells and ends.
  if (cast(wqVec(-1e30f, -1e30f, 5), wqVec(1e30f, 1e30f, -5))) {
    EXPECT_GE(r.fraction.x, 0.0f);
    EXPECT_LE(r.fraction.x, 1.0f);
    // The cast turns a triangle of -1 into a huge number, so one comparison covers both ends of
    // the range.
    EXPECT_LT(uint32_t(r.triangleIndex), field->triangleCount);
  }

  // A hole passes the ray that would have hit it.
  ASSERT_TRUE(cast(wqVec(4.5f, 5, 0), wqVec(5.5f, 5, -6)));
  // The ray reaches z = -3 at (5, 5), in cell (2, 2). The cast before this line shows that it hits
  // while the cell is solid.
  Hole(2, 2);
  EXPECT_FALSE(cast(wqVec(4.5f, 5, 0), wqVec(5.5f, 5, -6)));
  EXPECT_FALSE(cast(wqVec(5, 5, 0), wqVec(5.1f, 5.1f, -6))) << "straight down into the hole";

  // In a turned and moved frame the normal turns with it.
  wqTransform xf = {{std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)}, wqVec(0, 100, 0)};
  r = {};
  ASSERT_TRUE(field->RayCast(&r, {wqVec(3, 90, 3), wqVec(3, 110, 3), wqVec_Splat(1.0f), wqVec_Zero(), 0}, xf));
  // The quarter turn about x carries local up to world -y, and local z = -3 to y = 3, or 103 with
  // the offset. The ray starts at y = 90 and runs 20 units, so it hits after 13.
  EXPECT_VEC3_NEAR(r.normal, 0, -1, 0, 1e-6f);
  EXPECT_NEAR(r.fraction.x, 13.0f / 20.0f, 1e-5f) << "the terrain lies at y = 103";
}

TEST_F(WqHeightFieldTest, ProbesOverlapTheSurfaceButNotHoles) {
  Make(6, 6, 2.0f, true);
  Hole(2, 2);
  wqSphere probe;
  // The centre is 0.5 above the flat surface, so a radius of 0.6 reaches it and 0.4 does not.
  wqSphere_Set(&probe, wqVec(3, 3, -2.5f), 0.6f);
  EXPECT_TRUE(field->TestOverlap(probe));
  wqSphere_Set(&probe, wqVec(3, 3, -2.5f), 0.4f);
  EXPECT_FALSE(field->TestOverlap(probe));
  // The hole spans 4 to 6 in x and y, so a probe centred at (5, 5) is 1 unit from each side: 0.9
  // stays clear and 1.1 touches the solid cells around it.
  wqSphere_Set(&probe, wqVec(5, 5, -3.0f), 0.9f);
  EXPECT_FALSE(field->TestOverlap(probe)) << "inside the hole, clear of its border";
  wqSphere_Set(&probe, wqVec(5, 5, -3.0f), 1.1f);
  EXPECT_TRUE(field->TestOverlap(probe)) << "reaching the hole's edge";
  EXPECT_EQ(hooks().allocs, 0) << "a small probe needs no heap";
}

}  // namespace
