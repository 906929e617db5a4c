/*
 * Checks two packed vector formats and the table that maps small integers to directions. Packing
 * is tested by fixed bit fields and by a round trip over the sphere. The direction table is
 * compared with a subdivided icosahedron that is computed here from scratch, then encoding is
 * checked to return the index of each decoded row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/math/math_normal.h"

namespace {

// x sits in the lowest 10 bits and w in the top 2. Nothing is masked, so a field above 1023 would
// spill into its neighbour.
uint32_t Fields(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  return x | (y << 10) | (z << 20) | (w << 30);
}

TEST(MathPackNormal, PackTable) {
  struct Case {
    vec3_t in;
    uint32_t out;
  };
  // A component maps to c·511.5 + 511.5 + 0.5, cut to an integer: 0.5 gives 767.75 and so 767,
  // -0.5 gives 256.25 and so 256. The two top bits are set in each result.
  const Case cases[] = {
      // 511.5 + 0.5 rounds up.
      {{0.0f, 0.0f, 0.0f}, Fields(512, 512, 512, 3)},
      {{1.0f, -1.0f, 0.5f}, Fields(1023, 0, 767, 3)},
      // Out-of-range components clamp.
      {{2.0f, -3.0f, -0.5f}, Fields(1023, 0, 256, 3)},
      // Infinities clamp too; a NaN packs as 0.
      {{INFINITY, -INFINITY, NAN}, Fields(1023, 0, 512, 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Vec3_PackNormal(c.in), c.out);
  }
}

TEST(MathPackNormal, UnpackForms) {
  vec3_t v;
  Vec3_UnpackNormal(Fields(512, 0, 1023, 0), v);
  // No field stands for exactly 0, as the middle lies at 511.5; field 512 therefore decodes to 0.5
  // / 511.5 = 1/1023.
  EXPECT_FLOAT_EQ(v[0], 0.5f * 2.0f / 1023.0f);
  EXPECT_FLOAT_EQ(v[1], -1.0f);
  EXPECT_FLOAT_EQ(v[2], 1.0f);

  float w = -1.0f;
  Vec3_UnpackNormalW(Fields(0, 1023, 512, 2), v, &w);
  EXPECT_FLOAT_EQ(v[0], -1.0f);
  EXPECT_FLOAT_EQ(v[1], 1.0f);
  EXPECT_NEAR(v[2], 1.0f / 1023.0f, 1e-7f);
  // The 2-bit field is unsigned and scaled by 1/3, so it covers 0 to 1, unlike the signed
  // components.
  EXPECT_FLOAT_EQ(w, 2.0f / 3.0f);
}

TEST(MathPackNormal, RoundTripWithinOneStep) {
  // A quantisation step is 2/1023; rounding keeps every component within half of it.
  const float tolerance = 1.0f / 1023.0f + 1e-6f;
  // Yaw reaches 6.3, just over a full turn, and pitch runs from -1.6 to 1.5, so the samples go
  // nearly from pole to pole.
  for (int i = 0; i < 64; i++) {
    for (int j = 0; j < 32; j++) {
      const float yaw = i * 0.1f;
      const float pitch = j * 0.1f - 1.6f;
      const vec3_t n = {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw),
                        std::sin(pitch)};
      vec3_t back;
      Vec3_UnpackNormal(Vec3_PackNormal(n), back);
      for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(back[k], n[k], tolerance);
      }
    }
  }
}

TEST(MathPackNormal, R11G11B10Table) {
  struct Case {
    uint32_t r, g, b;  // fields
    vec3_t out;
  };
  // Red and green have 5 exponent bits over 6 mantissa bits, blue has 5 over 5. Green 16 and 32 is
  // 2·(1 + 32/64) = 3; blue 14 and 16 is 0.5·(1 + 16/32) = 0.75. The largest red is 65536·(1 +
  // 63/64) = 130048.
  const Case cases[] = {
      // Exponent 15 is 1.0; mantissa halves add 0.5.
      {15u << 6, (16u << 6) | 32u, (14u << 5) | 16u, {1.0f, 3.0f, 0.75f}},
      // Exponent 0 (zero or subnormal) decodes as 0.
      {63u, 1u, 31u, {0.0f, 0.0f, 0.0f}},
      // Exponent 31 is an ordinary large value, not infinity.
      {(31u << 6) | 63u, 31u << 6, 31u << 5, {130048.0f, 65536.0f, 65536.0f}},
  };
  for (const Case& c : cases) {
    vec3_t v;
    Vec3_UnpackR11G11B10(c.r | (c.g << 11) | (c.b << 22), v);
    EXPECT_EQ(v[0], c.out[0]);
    EXPECT_EQ(v[1], c.out[1]);
    EXPECT_EQ(v[2], c.out[2]);
  }
}

// The subdivided icosahedron, built independently of the table.
std::vector<std::array<double, 3>> SubdividedIcosahedron() {
  // The corners of an icosahedron are (±1, 0, ±phi) and its cyclic shifts; dividing by the length
  // makes a² + b² = 1, so they lie on the unit sphere.
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  const double a = 1.0 / std::sqrt(1.0 + phi * phi);
  const double b = phi * a;
  std::vector<std::array<double, 3>> v;
  // Four sign pairs times three axis arrangements give the 12 corners.
  for (int s1 = -1; s1 <= 1; s1 += 2) {
    for (int s2 = -1; s2 <= 1; s2 += 2) {
      v.push_back({s1 * a, 0.0, s2 * b});
      v.push_back({s2 * b, s1 * a, 0.0});
      v.push_back({0.0, s2 * b, s1 * a});
    }
  }
  auto dist = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
  };
  // The shortest distance between two corners is the edge length. The start value only has to
  // exceed 2, the largest distance on a unit sphere.
  double e = 10.0;
  for (size_t i = 0; i < v.size(); i++) {
    for (size_t j = i + 1; j < v.size(); j++) {
      e = std::min(e, dist(v[i], v[j]));
    }
  }
  std::vector<std::array<double, 3>> points;
  for (size_t i = 0; i < v.size(); i++) {
    for (size_t j = i + 1; j < v.size(); j++) {
      for (size_t k = j + 1; k < v.size(); k++) {
        // Three corners that are pairwise one edge apart form a face. The ordering i < j < k
        // visits each triple once, and the tolerance absorbs double rounding.
        if (std::fabs(dist(v[i], v[j]) - e) > 1e-9 || std::fabs(dist(v[j], v[k]) - e) > 1e-9 ||
            std::fabs(dist(v[i], v[k]) - e) > 1e-9) {
          continue;
        }
        for (int p = 0; p <= 4; p++) {
          // p, q and r are weights that sum to 4, which places 15 points on the face, corners and
          // edges included. They are flat at first and are pushed out to the sphere by the
          // division below.
          for (int q = 0; p + q <= 4; q++) {
            const int r = 4 - p - q;
            std::array<double, 3> x;
            for (int c = 0; c < 3; c++) {
              x[c] = (p * v[i][c] + q * v[j][c] + r * v[k][c]) / 4.0;
            }
            const double len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
            for (double& c : x) {
              c /= len;
            }
            // Neighbouring faces produce the same points along a shared edge. Dropping repeats
            // leaves 12 corners, 3 points on each of 30 edges and 3 inside each of 20 faces: 12 +
            // 90 + 60 = 162.
            bool seen = false;
            for (const auto& y : points) {
              seen = seen || dist(x, y) < 1e-9;
            }
            if (!seen) {
              points.push_back(x);
            }
          }
        }
      }
    }
  }
  return points;
}

TEST(MathByteDir, TableIsTheSubdividedIcosahedron) {
  const auto points = SubdividedIcosahedron();
  ASSERT_EQ(points.size(), 162u);
  // Remembers which row claimed each point, with -1 for none, so a row that occurs twice is
  // caught.
  std::vector<int> matchedBy(points.size(), -1);
  for (int i = 0; i < MATH_BYTE_DIR_COUNT; i++) {
    vec3_t row;
    Math_ByteToDir(i, row);
    int match = -1;
    for (size_t p = 0; p < points.size(); p++) {
      // The tolerance leaves room for table values given to six decimals, yet is far below the
      // distance between neighbouring points.
      if (std::fabs(row[0] - points[p][0]) < 1.5e-6 && std::fabs(row[1] - points[p][1]) < 1.5e-6 &&
          std::fabs(row[2] - points[p][2]) < 1.5e-6) {
        match = static_cast<int>(p);
      }
    }
    // This has to be fatal, since a match of -1 would index matchedBy out of range below.
    ASSERT_GE(match, 0) << "row " << i << " is not a point of the sphere";
    EXPECT_EQ(matchedBy[match], -1) << "rows " << matchedBy[match] << " and " << i << " repeat";
    matchedBy[match] = i;
  }
}

TEST(MathByteDir, FixedRows) {
  struct Case {
    int index;
    vec3_t row;
  };
  const Case cases[] = {
      {0, {-0.525731f, 0.0f, 0.850651f}},   {1, {-0.442863f, 0.238856f, 0.864188f}},
      {2, {-0.295242f, 0.0f, 0.955423f}},   {3, {-0.309017f, 0.5f, 0.809017f}},
      {4, {-0.16246f, 0.262866f, 0.951056f}}, {5, {0.0f, 0.0f, 1.0f}},
      {161, {-0.688191f, -0.587785f, -0.425325f}},
  };
  for (const Case& c : cases) {
    vec3_t row;
    Math_ByteToDir(c.index, row);
    EXPECT_EQ(row[0], c.row[0]) << c.index;
    EXPECT_EQ(row[1], c.row[1]) << c.index;
    EXPECT_EQ(row[2], c.row[2]) << c.index;
  }
}

TEST(MathByteDir, EveryRowEncodesToItsOwnIndex) {
  for (int i = 0; i < MATH_BYTE_DIR_COUNT; i++) {
    vec3_t row;
    Math_ByteToDir(i, row);
    // Each row must be the best match for itself, so decoding and encoding an index returns it
    // unchanged.
    EXPECT_EQ(Math_DirToByte(row), i);
    // Length does not matter, only direction.
    const vec3_t scaled = {row[0] * 7.0f, row[1] * 7.0f, row[2] * 7.0f};
    EXPECT_EQ(Math_DirToByte(scaled), i);
  }
}

TEST(MathByteDir, EdgeCases) {
  const vec3_t up = {0.0f, 0.0f, 1.0f};
  const vec3_t zero = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(Math_DirToByte(up), 5);
  // A zero vector has no direction and a null pointer no vector; both encode to index 0, which is
  // also a valid direction, so the caller can't tell them apart.
  EXPECT_EQ(Math_DirToByte(zero), 0);
  EXPECT_EQ(Math_DirToByte(nullptr), 0);
  for (int bad : {162, 200, 255, -1}) {
    // Nines beforehand prove that an index outside 0 to 161 really writes a zero vector.
    vec3_t v = {9.0f, 9.0f, 9.0f};
    Math_ByteToDir(bad, v);
    EXPECT_EQ(v[0], 0.0f) << bad;
    EXPECT_EQ(v[1], 0.0f) << bad;
    EXPECT_EQ(v[2], 0.0f) << bad;
  }
}

}  // namespace
