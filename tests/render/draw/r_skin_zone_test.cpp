// Skinned model surfaces as their author writes them (vertices with bone weights, triangles),
// made into a zone by zonetool and read by the engine's loader: the processor's skinning of the
// loaded surface moves every vertex by its author's blend of the bones, and the triangles join
// the author's corners. Sources the engine could not skin are refused, naming the vertex.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "render/draw/r_gpu_skin.h"
#include "render/draw/r_skin.h"
#include "skin_zone_read.h"

namespace {

constexpr int kBones = 10;

struct AuthorVertex {
  float position[3];
  std::vector<std::pair<int, float>> weights;
};

// Vertices of 1 to 8 influences in no order of their counts, the heaviest bone not always first,
// each at a position of its own.
std::vector<AuthorVertex> AuthorVertices() {
  const int counts[] = {4, 1, 2, 8, 3, 1, 4, 2, 5, 6, 7, 2};
  std::vector<AuthorVertex> out;
  for (int v = 0; v < static_cast<int>(std::size(counts)); v++) {
    AuthorVertex a = {{1.5f * v, -2.0f + v % 3, 0.25f * v * v}, {}};
    // Bones 3 apart: eight of them are all different.
    for (int k = 0; k < counts[v]; k++) a.weights.push_back({(v + 3 * k) % kBones, 1.0f + static_cast<float>((v + k) % 4)});
    out.push_back(a);
  }
  return out;
}

std::string Number(float f) { return std::to_string(f); }

// A blend shape's move of one of the author's vertices.
struct AuthorDelta {
  int shape, vertex;
  float position[3];
  float scale;
};

std::string SkinSource(const std::vector<AuthorVertex>& vertices, const std::vector<int>& triangles,
                       const std::vector<AuthorDelta>& deltas = {}, int shapes = 0) {
  std::string json = "{\"bones\": " + std::to_string(kBones) + ", \"surfaces\": [{\"vertices\": [";
  for (size_t v = 0; v < vertices.size(); v++) {
    const AuthorVertex& a = vertices[v];
    json += std::string(v ? ", " : "") + "{\"position\": [" + Number(a.position[0]) + ", " + Number(a.position[1]) + ", " +
            Number(a.position[2]) + "], \"color\": [10, 20, 30, 255], \"uv\": [0.5, 0.25], \"weights\": [";
    for (size_t k = 0; k < a.weights.size(); k++) {
      json += std::string(k ? ", " : "") + "[" + std::to_string(a.weights[k].first) + ", " + Number(a.weights[k].second) + "]";
    }
    json += "]}";
  }
  json += "], \"triangles\": [";
  for (size_t t = 0; t < triangles.size(); t += 3) {
    json += std::string(t ? ", " : "") + "[" + std::to_string(triangles[t]) + ", " + std::to_string(triangles[t + 1]) +
            ", " + std::to_string(triangles[t + 2]) + "]";
  }
  json += "]";
  if (shapes) {
    json += ", \"blendShapes\": [";
    for (int i = 0; i < shapes; i++) {
      json += std::string(i ? ", " : "") + "{\"deltas\": [";
      bool first = true;
      for (const AuthorDelta& d : deltas) {
        if (d.shape != i) continue;
        json += std::string(first ? "" : ", ") + "{\"vertex\": " + std::to_string(d.vertex) + ", \"position\": [" +
                Number(d.position[0]) + ", " + Number(d.position[1]) + ", " + Number(d.position[2]) +
                "], \"scale\": " + Number(d.scale) + "}";
        first = false;
      }
      json += "]}";
    }
    json += "]";
  }
  return json + "}]}";
}

class SkinZoneTest : public DatabaseTest {};

TEST_F(SkinZoneTest, TheLoadedSurfaceSkinsAsItsAuthorWeightedItAndKeepsItsTriangles) {
  const std::vector<AuthorVertex> author = AuthorVertices();
  const std::vector<int> triangles = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 0, 5, 3, 8, 1};
  // Two shapes: the first moves two vertices (one blended by eight bones), the second one of
  // them again and another.
  const std::vector<AuthorDelta> deltas = {
      {0, 3, {1.0f, 2.0f, -4.0f}, 1.5f}, {0, 10, {-2.0f, 0.5f, 0.0f}, 1.0f}, {1, 3, {0.0f, 0.0f, 8.0f}, 0.5f},
      {1, 0, {4.0f, -1.0f, 2.0f}, 1.0f}};
  const float shapeWeights[2] = {0.5f, 0.25f};
  zonefiles::ZoneFolder folder;
  folder.Write("src/column.skin.json", SkinSource(author, triangles, deltas, 2));
  folder.Write("zone.txt", "xmodelsurfs skin_surfs src/column.skin.json\n");
  std::vector<uint8_t> file;
  const std::string refused = q7test::BuildAndReadZone(folder, &g_dbLoad.zones[BeginZone(2, "skin_zone", 0)], &file);
  ASSERT_EQ(refused, "");
  const auto* surfs = static_cast<const XModelSurfs*>(DB_FindXAssetHeader(ASSET_TYPE_XMODELSURFS, "skin_surfs", 0));
  ASSERT_NE(surfs, nullptr);
  ASSERT_EQ(surfs->surfaceCount, 1);
  const XModelSurface& s = surfs->surfaces[0];
  ASSERT_EQ(s.vertCount, author.size());
  ASSERT_EQ(s.triCount, triangles.size() / 3);
  EXPECT_TRUE(s.flags & XSURFACE_FLAG_WEIGHTED);
  int perCount[XSURFACE_BLEND_COUNTS] = {};
  uint32_t bones[8] = {};
  for (const AuthorVertex& a : author) {
    perCount[a.weights.size() - 1]++;
    for (const auto& w : a.weights) bones[w.first / 32] |= 0x80000000u >> (w.first % 32);
  }
  for (int n = 0; n < XSURFACE_BLEND_COUNTS; n++) EXPECT_EQ(s.blendVertCounts[n], perCount[n]) << n + 1 << " influences";
  // The surface's bone set and the level's, which the loader copies into each level using it.
  for (int w = 0; w < 8; w++) {
    EXPECT_EQ(s.partBits[w], bones[w]) << w;
    uint32_t level;
    memcpy(&level, surfs->lodData + 4 * w, sizeof(level));
    EXPECT_EQ(level, bones[w]) << w;
  }

  // Bones moved apart without turning: a dual-quaternion blend of translations is the weighted
  // sum of them, so each vertex must move by its author's weights.
  float shift[kBones][3];
  GfxBoneMatrix matrices[kBones] = {};
  BoneDualQuat dualQuats[kBones] = {};
  for (int b = 0; b < kBones; b++) {
    const float t[3] = {3.0f * b + 1.0f, -7.0f * (b % 3), 0.5f * b * b};
    memcpy(shift[b], t, sizeof(t));
    for (int k = 0; k < 3; k++) {
      matrices[b].m[k][k] = 1.0f;
      matrices[b].m[3][k] = t[k];
      dualQuats[b].dual[k] = 0.5f * t[k];
    }
    matrices[b].m[3][3] = 1.0f;
    dualQuats[b].real[3] = 1.0f;
  }
  std::vector<uint8_t> skinned(size_t{s.vertCount} * XSURFACE_VERTEX_SIZE);
  R_SkinVertices(s.verts, &s, matrices, dualQuats, skinned.data());
  // Each stored vertex is one of the author's, found by its position.
  std::vector<int> authorOf(s.vertCount, -1);
  for (int v = 0; v < s.vertCount; v++) {
    float p[3];
    memcpy(p, s.verts + XSURFACE_VERTEX_SIZE * v, sizeof(p));
    for (size_t a = 0; a < author.size(); a++) {
      if (memcmp(p, author[a].position, sizeof(p)) == 0) authorOf[v] = static_cast<int>(a);
    }
    ASSERT_GE(authorOf[v], 0) << "vertex " << v << " is none of the author's";
    const AuthorVertex& a = author[authorOf[v]];
    float sum = 0.0f;
    for (const auto& w : a.weights) sum += w.second;
    float expected[3];
    memcpy(expected, a.position, sizeof(expected));
    for (const auto& w : a.weights) {
      for (int k = 0; k < 3; k++) expected[k] += w.second / sum * shift[w.first][k];
    }
    float got[3];
    memcpy(got, skinned.data() + XSURFACE_VERTEX_SIZE * v, sizeof(got));
    // Weights are stored in 65536ths.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], expected[k], 2e-3f) << "author's vertex " << authorOf[v] << " axis " << k;
  }
  for (size_t i = 0; i < triangles.size(); i++) {
    EXPECT_EQ(authorOf[s.tris[i]], triangles[i]) << "corner " << i % 3 << " of triangle " << i / 3;
  }

  // The shapes at their weights move the author's vertices they name, and scale their binormal
  // scale; the others stay.
  ASSERT_EQ(s.blendShapeCount, 2);
  std::vector<uint8_t> shaped(size_t{s.vertCount} * XSURFACE_VERTEX_SIZE);
  R_ApplyBlendShapesCPU(&s, s.verts, shapeWeights, shaped.data());
  for (int v = 0; v < s.vertCount; v++) {
    float expected[4];
    memcpy(expected, author[authorOf[v]].position, 12);
    expected[3] = 1.0f;
    for (const AuthorDelta& d : deltas) {
      if (d.vertex != authorOf[v]) continue;
      for (int k = 0; k < 3; k++) expected[k] += shapeWeights[d.shape] * d.position[k];
      expected[3] += (d.scale - 1.0f) * shapeWeights[d.shape];
    }
    float got[4];
    memcpy(got, shaped.data() + XSURFACE_VERTEX_SIZE * v, sizeof(got));
    for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], expected[k], 1e-5f) << "author's vertex " << authorOf[v] << " word " << k;
  }
}

// Each bad source is refused by the tool with the surface, the vertex or triangle and the
// reason; nothing is written.
TEST(SkinZoneSourceTest, SourcesTheEngineCouldNotSkinAreRefused) {
  const std::string vertex = R"({"position": [0, 0, 0], "weights": [[0, 1]]})";
  const auto source = [&](const std::string& bones, const std::string& second, const std::string& triangles) {
    return "{\"bones\": " + bones + ", \"surfaces\": [{\"vertices\": [" + vertex + ", " + vertex + ", " + second +
           "], \"triangles\": [" + triangles + "]}]}";
  };
  const struct {
    std::string json;
    const char* reason;
  } cases[] = {
      {source("2", R"({"position": [1, 0, 0], "weights": [[2, 1]]})", "[0, 1, 2]"),
       "surface 0: vertex 2: names bone 2 of a model of 2 bones"},
      {source("9", R"({"position": [1, 0, 0], "weights": [[0, 1], [1, 1], [2, 1], [3, 1], [4, 1], [5, 1], [6, 1], [7, 1], [8, 1]]})",
              "[0, 1, 2]"),
       "vertex 2: is blended by more than 8 bones"},
      {source("2", R"({"position": [1, 0, 0], "weights": [[0, 1], [1, 0]]})", "[0, 1, 2]"),
       "vertex 2: has a weight that is not above 0"},
      {source("2", R"({"position": [1, 0, 0], "weights": [[1, 0.5], [1, 0.5]]})", "[0, 1, 2]"), "vertex 2: names bone 1 twice"},
      {source("2", R"({"position": [1, 0, 0], "weights": []})", "[0, 1, 2]"), "vertex 2: has no bone weights"},
      {source("2", R"({"weights": [[0, 1]]})", "[0, 1, 2]"), "vertex 2: \"position\" is missing"},
      {source("2", R"({"position": [1, 0], "weights": [[0, 1]]})", "[0, 1, 2]"), "vertex 2: position takes 3 numbers"},
      {source("2", R"({"position": [1, 0, 0], "normal": [0, 0, 0], "weights": [[0, 1]]})", "[0, 1, 2]"),
       "vertex 2: normal has no length"},
      {source("2", R"({"position": [1, 0, 0], "color": [0, 0, 300, 255], "weights": [[0, 1]]})", "[0, 1, 2]"),
       "vertex 2: a colour channel lies outside 0 to 255"},
      {source("2", vertex, "[0, 1, 3]"), "surface 0: triangle 0: names vertex 3 of 3"},
      {source("2", vertex, "[0, 1]"), "triangle 0: a triangle takes 3 numbers"},
      {source("2", vertex, ""), "surface 0: has no vertices or no triangles"},
      {source("0", vertex, "[0, 1, 2]"), "\"bones\" must be a count from 1 to 254"},
      {source("255", vertex, "[0, 1, 2]"), "\"bones\" must be a count from 1 to 254"},
      {R"({"bones": 1, "surfaces": []})", "\"surfaces\" is missing, empty or not an array"},
      {"{\"bones\": 1", "not valid JSON"},
      {source("2", vertex, "[0, 1, 2]], \"blendShapes\": [{\"deltas\": [{\"vertex\": 3, \"position\": [0, 0, 1]}]}"),
       "surface 0: blend shape 0: a delta names no vertex of the surface's 3"},
      {source("2", vertex,
              "[0, 1, 2]], \"blendShapes\": [{\"deltas\": [{\"vertex\": 1, \"position\": [0, 0, 1]}, "
              "{\"vertex\": 1, \"position\": [1, 0, 0]}]}"),
       "blend shape 0: moves vertex 1 twice"},
      {source("2", vertex,
              "[0, 1, 2]], \"blendShapes\": [{\"deltas\": [{\"vertex\": 0, \"position\": [0, 0, 1], \"normal\": [0, 2, 0]}]}"),
       "a normal or tangent delta lies outside -1 to 1"},
      {source("2", vertex, "[0, 1, 2]], \"blendShapes\": [{\"deltas\": []}"), "\"deltas\" is missing, empty or not an array"},
  };
  zonefiles::ZoneFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    folder.Write("src/bad.skin.json", c.json);
    folder.Write("bad.txt", "xmodelsurfs bad_surfs src/bad.skin.json\n");
    std::string out;
    EXPECT_EQ(folder.Run("build " + (folder.dir / "bad.txt").string() + " -o " + (folder.dir / "bad.ff").string(), &out), 1);
    EXPECT_NE(out.find("bad.txt:1: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(folder.dir / "bad.ff"));
  }
}

}  // namespace
