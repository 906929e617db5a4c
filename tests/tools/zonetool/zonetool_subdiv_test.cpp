// Subdivision tables from quad meshes: the points the tables make, level by level, against
// Catmull-Clark's known results, the topology of every level, and the meshes and sources refused.

#include "zonetool_subdiv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "database/db_assettypes.h"

#include "support/opensubdiv_refine.h"

namespace {

using Vec3 = std::array<float, 3>;

// A cube of side 2 about the origin, faces wound outwards.
ZoneSubdivMesh Cube() {
  ZoneSubdivMesh m;
  for (int i = 0; i < 8; i++) m.positions.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
  m.quads = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return m;
}

// A torus of n x n quads (every vertex of valence 4, no boundary).
ZoneSubdivMesh Torus(int n) {
  ZoneSubdivMesh m;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      const double u = 2 * M_PI * i / n, v = 2 * M_PI * j / n;
      m.positions.push_back({static_cast<float>((3 + std::cos(v)) * std::cos(u)),
                             static_cast<float>((3 + std::cos(v)) * std::sin(u)), static_cast<float>(std::sin(v))});
    }
  }
  auto at = [n](int i, int j) { return static_cast<uint32_t>((i % n) * n + j % n); };
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) m.quads.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  }
  return m;
}

// A flat grid of w x h unit quads in z = 0.
ZoneSubdivMesh Grid(int w, int h) {
  ZoneSubdivMesh m;
  for (int y = 0; y <= h; y++) {
    for (int x = 0; x <= w; x++) m.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0});
  }
  auto at = [w](int x, int y) { return static_cast<uint32_t>(y * (w + 1) + x); };
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) m.quads.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
  }
  return m;
}

std::vector<std::vector<Vec3>> Refine(const ZoneSubdivMesh& mesh, const std::vector<ZoneSubdivLevel>& levels) {
  std::vector<std::vector<Vec3>> blocks = {mesh.positions};
  for (const ZoneSubdivLevel& lv : levels) blocks.push_back(ZoneSubdiv_EvaluateLevel(lv, blocks.back()));
  return blocks;
}

bool Near(const Vec3& a, const Vec3& b, float eps) {
  return std::fabs(a[0] - b[0]) <= eps && std::fabs(a[1] - b[1]) <= eps && std::fabs(a[2] - b[2]) <= eps;
}

bool Contains(const std::vector<Vec3>& points, const Vec3& p) {
  for (const Vec3& q : points) {
    if (Near(p, q, 1e-6f)) return true;
  }
  return false;
}

#if Q7_HAVE_OPENSUBDIV
// The farthest a point of one block lies from its nearest of the other, both ways (the two
// number the points of a level in their own orders).
float SetDistance(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  auto oneWay = [](const std::vector<Vec3>& from, const std::vector<Vec3>& to) {
    float worst = 0.0f;
    for (const Vec3& p : from) {
      float best = INFINITY;
      for (const Vec3& q : to) {
        best = std::min(best, std::max({std::fabs(p[0] - q[0]), std::fabs(p[1] - q[1]), std::fabs(p[2] - q[2])}));
      }
      worst = std::max(worst, best);
    }
    return worst;
  };
  return std::max(oneWay(a, b), oneWay(b, a));
}
#endif

}  // namespace

// One step of a cube, by hand: face centres, edge points (ends + the two face centres) / 4, and
// corners (F + 2R + (n - 3)P) / n with n = 3, that is 5/9 of the corner.
TEST(ZoneSubdivTest, ACubesFirstLevelHasCatmullClarksPoints) {
  const ZoneSubdivMesh cube = Cube();
  std::vector<ZoneSubdivLevel> levels;
  std::string error;
  ASSERT_TRUE(ZoneSubdiv_BuildLevels(cube, 1, &levels, &error)) << error;
  const std::vector<Vec3> out = Refine(cube, levels)[1];
  ASSERT_EQ(out.size(), 6u + 12u + 8u);
  const float c = 5.0f / 9.0f;
  const Vec3 expected[] = {
      {1, 0, 0},        {0, -1, 0},        {0, 0, 1},       // face points
      {0.75f, 0.75f, 0}, {-0.75f, 0, 0.75f}, {0, 0.75f, -0.75f},  // edge points
      {c, c, c},        {-c, -c, -c},      {c, -c, c},      // vertex points
  };
  for (const Vec3& p : expected) EXPECT_TRUE(Contains(out, p)) << p[0] << " " << p[1] << " " << p[2];
  // Face, edge and vertex points in their blocks.
  EXPECT_TRUE(Near(out[6 + 12 + 7], {c, c, c}, 1e-6f));
  for (int f = 0; f < 6; f++) {
    const float len = std::fabs(out[f][0]) + std::fabs(out[f][1]) + std::fabs(out[f][2]);
    EXPECT_FLOAT_EQ(len, 1.0f) << "face point " << f;
  }
}

// Catmull-Clark reproduces a flat uniform grid: every level of a grid of unit quads is the
// lattice of half the spacing of the level before, boundary included (corners stay put).
TEST(ZoneSubdivTest, AFlatGridRefinesToTheFinerLattice) {
  const ZoneSubdivMesh grid = Grid(3, 2);
  std::vector<ZoneSubdivLevel> levels;
  std::string error;
  ASSERT_TRUE(ZoneSubdiv_BuildLevels(grid, 3, &levels, &error)) << error;
  const auto blocks = Refine(grid, levels);
  for (int L = 1; L <= 3; L++) {
    SCOPED_TRACE(L);
    const float step = 1.0f / static_cast<float>(1 << L);
    std::set<std::pair<int, int>> seen;
    for (const Vec3& p : blocks[L]) {
      const float x = p[0] / step, y = p[1] / step;
      EXPECT_NEAR(x, std::round(x), 1e-4f);
      EXPECT_NEAR(y, std::round(y), 1e-4f);
      EXPECT_EQ(p[2], 0.0f);
      seen.insert({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
    }
    EXPECT_EQ(seen.size(), blocks[L].size()) << "two points at one lattice place";
    EXPECT_EQ(seen.size(), static_cast<size_t>((3 * (1 << L) + 1) * (2 * (1 << L) + 1)));
  }
}

// Every level's points are affine combinations: a moved mesh gives moved points, at every
// valence (the cube's 3, the torus's 4) and on levels 1-3.
TEST(ZoneSubdivTest, MovingTheMeshMovesEveryLevel) {
  for (const ZoneSubdivMesh& mesh : {Cube(), Torus(5)}) {
    std::vector<ZoneSubdivLevel> levels;
    std::string error;
    ASSERT_TRUE(ZoneSubdiv_BuildLevels(mesh, 3, &levels, &error)) << error;
    ZoneSubdivMesh moved = mesh;
    for (Vec3& p : moved.positions) p = {p[0] + 10, p[1] - 4, p[2] + 0.5f};
    const auto a = Refine(mesh, levels), b = Refine(moved, levels);
    for (size_t L = 1; L < a.size(); L++) {
      for (size_t i = 0; i < a[L].size(); i++) {
        ASSERT_TRUE(Near({a[L][i][0] + 10, a[L][i][1] - 4, a[L][i][2] + 0.5f}, b[L][i], 1e-4f)) << L << " " << i;
      }
    }
  }
}

// The output quads of every level are a closed manifold of the same genus (V - E + F: 2 for the
// cube, 0 for the torus), each level's block follows the one before, and the face indices stay
// inside their block.
TEST(ZoneSubdivTest, EveryLevelKeepsTheSurfacesTopology) {
  const struct {
    ZoneSubdivMesh mesh;
    int euler;
  } cases[] = {{Cube(), 2}, {Torus(4), 0}};
  for (const auto& c : cases) {
    std::vector<ZoneSubdivLevel> levels;
    std::string error;
    ASSERT_TRUE(ZoneSubdiv_BuildLevels(c.mesh, 4, &levels, &error)) << error;
    uint32_t start = static_cast<uint32_t>(c.mesh.positions.size());
    size_t quads = c.mesh.quads.size();
    for (size_t L = 0; L < levels.size(); L++) {
      const ZoneSubdivLevel& lv = levels[L];
      SCOPED_TRACE(L);
      EXPECT_EQ(lv.outputStart, start);
      EXPECT_EQ(lv.outputQuads.size(), quads * 4);
      std::set<std::pair<uint32_t, uint32_t>> edges;
      std::map<std::pair<uint32_t, uint32_t>, int> directed;
      for (const auto& q : lv.outputQuads) {
        for (int i = 0; i < 4; i++) {
          ASSERT_LT(q[i], lv.OutputCount());
          edges.insert({std::min(q[i], q[(i + 1) % 4]), std::max(q[i], q[(i + 1) % 4])});
          directed[{q[i], q[(i + 1) % 4]}]++;
        }
      }
      // Closed and consistently wound: each directed edge once, its reverse once.
      for (const auto& [e, n] : directed) {
        EXPECT_EQ(n, 1);
        EXPECT_EQ(directed.count({e.second, e.first}), 1u);
      }
      EXPECT_EQ(static_cast<int>(lv.OutputCount()) - static_cast<int>(edges.size()) +
                    static_cast<int>(lv.outputQuads.size()),
                c.euler);
      for (uint16_t i : lv.faceIndices) ASSERT_LT(i, lv.OutputCount());
      EXPECT_EQ(lv.faceIndices.size(), lv.outputQuads.size() * 6);
      start += lv.OutputCount();
      quads = lv.outputQuads.size();
    }
  }
}

TEST(ZoneSubdivTest, RefusesMeshesThatAreNotManifoldsOfQuads) {
  ZoneSubdivMesh strip = Grid(2, 1);
  const struct {
    std::vector<std::array<uint32_t, 4>> quads;
    size_t positions;
    int levels;
    const char* reason;
  } cases[] = {
      {{{0, 1, 4, 9}}, 6, 1, "quad 0 names vertex 9 of 6"},
      {{{0, 1, 4, 1}}, 6, 1, "quad 0 repeats vertex 1"},
      {{{0, 1, 4, 3}, {1, 2, 5, 4}, {1, 4, 5, 2}}, 6, 1, "edge 1-4 belongs to more than two quads"},
      {{{0, 1, 4, 3}, {1, 4, 5, 2}}, 6, 1, "level 0: quads 0 and 1 run edge 1-4 the same way"},
      {{{0, 1, 4, 3}}, 6, 1, "vertex 2 belongs to no quad"},
      {{}, 6, 1, "no quads"},
      {{{0, 1, 4, 3}}, 4, 0, "a surface takes 1 to 4 levels"},
      {{{0, 1, 4, 3}}, 4, 5, "a surface takes 1 to 4 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    ZoneSubdivMesh mesh;
    mesh.positions.assign(strip.positions.begin(), strip.positions.begin() + c.positions);
    mesh.quads = c.quads;
    std::vector<ZoneSubdivLevel> levels;
    std::string error;
    EXPECT_FALSE(ZoneSubdiv_BuildLevels(mesh, c.levels, &levels, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Two quads that touch at one corner: that vertex has two boundary fans.
  ZoneSubdivMesh bowtie;
  bowtie.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
  bowtie.quads = {{0, 1, 2, 3}, {2, 4, 5, 6}};
  std::vector<ZoneSubdivLevel> levels;
  std::string error;
  EXPECT_FALSE(ZoneSubdiv_BuildLevels(bowtie, 1, &levels, &error));
  EXPECT_NE(error.find("vertex 2 lies on 4 boundary edges"), std::string::npos) << error;
  // Levels whose blocks pass what 16-bit indices reach.
  error.clear();
  EXPECT_FALSE(ZoneSubdiv_BuildLevels(Grid(60, 60), 3, &levels, &error));
  EXPECT_NE(error.find("level 1: level of"), std::string::npos) << error;
  EXPECT_NE(error.find("passes the 65536 vertices"), std::string::npos) << error;
}

// The source as a manifest gives it: the surface record fits the model-surface tables of the
// loader, and bad sources are refused naming what is wrong.
TEST(ZoneSubdivTest, SourcesBecomeSurfaceRecordsOrAreRefused) {
  const std::string cube =
      "{\"levels\": 2, \"surfaces\": [{\"positions\": [[-1,-1,-1],[1,-1,-1],[-1,1,-1],[1,1,-1],[-1,-1,1],[1,-1,1],"
      "[-1,1,1],[1,1,1]], \"quads\": [[0,2,3,1],[4,5,7,6],[0,1,5,4],[2,6,7,3],[0,4,6,2],[1,3,7,5]],"
      " \"color\": [200, 120, 40, 255]}]}";
  ZoneJsonBuilder builder;
  std::vector<ZoneWriteAsset> assets;
  ASSERT_TRUE(ZoneSubdiv_AddSubdivSurfs(&builder, "cube", cube, &assets)) << builder.error;
  EXPECT_EQ(assets.size(), 1u);
  EXPECT_TRUE(ZoneSubdiv_IsSubdivSource("models/cube.subdiv.json"));
  EXPECT_FALSE(ZoneSubdiv_IsSubdivSource("models/cube.skin.json"));

  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"[1]", "not a JSON object"},
      {"{\"levels\": 9, \"surfaces\": []}", "\"levels\" must be a count from 1 to 4"},
      {"{\"levels\": 1}", "\"surfaces\" is missing, empty or not an array"},
      {"{\"levels\": 1, \"surfaces\": [{\"quads\": [[0,1,2,3]]}]}", "surface 0: \"positions\" is missing"},
      {"{\"levels\": 1, \"surfaces\": [{\"positions\": [[0,0]], \"quads\": [[0,1,2,3]]}]}",
       "surface 0: positions 0 takes 3 numbers"},
      {"{\"levels\": 1, \"surfaces\": [{\"positions\": [[0,0,0]], \"quads\": [[0,1,2.5,3]]}]}",
       "surface 0: quads 0 takes 4 indices"},
      {"{\"levels\": 1, \"surfaces\": [{\"positions\": [[0,0,0]], \"quads\": [[0,1,2,70000]]}]}",
       "surface 0: quads 0 holds an index past 16 bits"},
      {"{\"levels\": 1, \"surfaces\": [{\"positions\": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]], \"quads\": [[0,1,2,3]],"
       " \"color\": [1,2,3]}]}",
       "surface 0: \"color\" takes 4 whole numbers from 0 to 255"},
      {"{\"levels\": 1, \"surfaces\": [{\"positions\": [[0,0,0],[1,0,0],[1,1,0]], \"quads\": [[0,1,2,3]]}]}",
       "surface 0: quad 0 names vertex 3 of 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_TRUE(ZoneSubdiv_SurfsSource(c.text, &error).empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Levels 1-3 of a cube (valence 3), a torus (valence 4) and a flat grid (boundaries and corners)
// hold OpenSubdiv's points within 1e-4.
TEST(ZoneSubdivTest, EveryLevelHoldsOpenSubdivsPoints) {
#if !Q7_HAVE_OPENSUBDIV
  GTEST_SKIP() << "OpenSubdiv (Debian's libosd-dev) is not installed: nothing to compare with";
#else
  const struct {
    const char* what;
    ZoneSubdivMesh mesh;
  } cases[] = {{"cube", Cube()}, {"torus", Torus(6)}, {"grid", Grid(3, 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ZoneSubdivLevel> levels;
    std::string error;
    ASSERT_TRUE(ZoneSubdiv_BuildLevels(c.mesh, 3, &levels, &error)) << error;
    const auto ours = Refine(c.mesh, levels);
    const auto theirs = q7test::OsdRefine(c.mesh, 3);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t L = 1; L < ours.size(); L++) {
      EXPECT_EQ(ours[L].size(), theirs[L].size()) << "level " << L;
      EXPECT_LE(SetDistance(ours[L], theirs[L]), 1e-4f) << "level " << L;
    }
  }
#endif
}
