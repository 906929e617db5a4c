#include "render/frontend/r_light_grid_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/math/math_half.h"

namespace {

constexpr LightGridThresholds kThresholds = {5, 10, 0};

uint16_t Header(int er, int eg, int eb) { return static_cast<uint16_t>(((er + 8) << 10) | ((eg + 8) << 5) | (eb + 8)); }

TEST(LightGridEntryTest, BlocksDecodeByTheirExponentsWidthsAndAlignment) {
  // Red 8-bit at e = 0, green 12-bit at e = 7 (after an alignment byte), blue 16-bit at e = 12.
  std::vector<uint8_t> e(44, 0);
  const uint16_t h = Header(0, 7, 12);
  e[0] = h & 0xFF;
  e[1] = h >> 8;
  const uint8_t red[9] = {128, 0, 255, 128, 64, 192, 1, 2, 3};
  std::memcpy(&e[2], red, 9);
  uint8_t* g = &e[12];  // 11 rounded up
  g[0] = 0x00;
  g[1] = 0x40;  // coefficient 0 = 0x4000 / 65536 x 128 = 32
  for (int k = 2; k <= 9; k++) g[k] = static_cast<uint8_t>(0x10 * k);
  g[9] = 0xA7;  // high byte of q8, its high nibble also q1's low nibble
  g[10] = 0x21;
  g[11] = 0x43;
  g[12] = 0x65;
  g[13] = 0xF8;  // the high nibble is not read
  uint8_t* b = &e[26];
  for (int k = 0; k < 9; k++) {
    b[2 * k] = static_cast<uint8_t>(k);
    b[2 * k + 1] = static_cast<uint8_t>(0x80 + k);
  }
  float c[9][4];
  ASSERT_EQ(R_DecodeLightGridEntry(kThresholds, e.data(), 44, c), 44u);
  const float redWant[9] = {0.5f, -1.0f, 255.0f / 128 - 1, 0.0f, -0.5f, 0.5f, 1.0f / 128 - 1, 2.0f / 128 - 1,
                            3.0f / 128 - 1};
  const int q[9] = {0,
                    0x20 * 16 + 0xA,  // byte 2, high nibble of byte 9
                    0x30 * 16 + 0x1, 0x40 * 16 + 0x2, 0x50 * 16 + 0x3, 0x60 * 16 + 0x4,
                    0x70 * 16 + 0x5, 0x80 * 16 + 0x6, 0xA7 * 16 + 0x8};
  for (int k = 0; k < 9; k++) {
    EXPECT_FLOAT_EQ(c[k][0], redWant[k]) << k;
    const double greenWant = k == 0 ? 32.0 : q[k] * 256.0 / 4096.0 - 128.0;
    EXPECT_FLOAT_EQ(c[k][1], static_cast<float>(greenWant)) << k;
    const double w = b[2 * k] + 256.0 * b[2 * k + 1];
    const double blueWant = k == 0 ? 4096.0 * w / 65536.0 : w * 8192.0 / 65536.0 - 4096.0;
    EXPECT_FLOAT_EQ(c[k][2], static_cast<float>(blueWant)) << k;
    EXPECT_EQ(c[k][3], 0.0f);
  }
}

TEST(LightGridEntryTest, SizesExponentLimitsAndShortData) {
  uint8_t data[64] = {};
  float c[9][4];
  data[2] = 128;
  EXPECT_EQ(R_DecodeLightGridEntry(kThresholds, data, 64, c), 30u);
  EXPECT_FLOAT_EQ(c[0][0], 1.0f / 512);  // field 0 is e = -8
  const uint16_t h = Header(23, -8, -8);
  data[0] = h & 0xFF;
  data[1] = h >> 8;
  data[2] = 0;
  data[3] = 0x80;  // u16 0x8000: half of 2^23
  EXPECT_EQ(R_DecodeLightGridEntry(kThresholds, data, 64, c), 38u);
  EXPECT_FLOAT_EQ(c[0][0], 4194304.0f);
  // An entry running past its data is no entry.
  EXPECT_EQ(R_DecodeLightGridEntry(kThresholds, data, 37, c), 0u);
  EXPECT_EQ(c[0][0], 0.0f);
  EXPECT_EQ(R_DecodeLightGridEntry(kThresholds, data, 1, c), 0u);
}

TEST(LightGridEntryTest, AnEightBitEntryReEncodesToItsOwnBytes) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; trial++) {
    uint8_t in[30] = {};
    const int er = static_cast<int>(rng() % 14) - 8, eg = static_cast<int>(rng() % 14) - 8,
              eb = static_cast<int>(rng() % 14) - 8;
    const uint16_t h = Header(er, eg, eb);
    in[0] = h & 0xFF;
    in[1] = h >> 8;
    for (int ch = 0; ch < 3; ch++) {
      uint8_t* b = in + 2 + 9 * ch;
      b[0] = static_cast<uint8_t>(rng() % 256);
      for (int k = 1; k < 9; k++) b[k] = static_cast<uint8_t>(1 + rng() % 255);  // never -s
      b[1 + rng() % 8] = static_cast<uint8_t>(rng() % 2 ? 200 + rng() % 56 : 1 + rng() % 56);  // |c| > s / 2
    }
    float c[9][4];
    ASSERT_EQ(R_DecodeLightGridEntry(kThresholds, in, 30, c), 30u);
    uint8_t out[GFX_LIGHT_GRID_MAX_ENTRY_BYTES];
    ASSERT_EQ(R_EncodeLightGridEntry(kThresholds, c, out), 30u);
    EXPECT_EQ(std::memcmp(in, out, 30), 0) << trial;
  }
}

TEST(LightGridEntryTest, EncodingPicksTheExponentAboveTheLargestMagnitude) {
  struct Case {
    float largest;
    int exponent;
  };
  const Case cases[] = {
      {0.0f, -8},   {0.001f, -8}, {0.3f, -1},      {0.5f, 0},        {0.9f, 0},
      {1.0f, 1},    {1.5f, 1},    {2.0f, 2},       {-3.0f, 2},       {1000.0f, 10},
      {8388608.0f, 23},  // 2^23 cannot grow past the field's top
      {1e30f, 23},
  };
  for (const Case& k : cases) {
    float c[9][4] = {};
    c[4][1] = k.largest;
    c[2][1] = k.largest * 0.25f;
    uint8_t out[GFX_LIGHT_GRID_MAX_ENTRY_BYTES];
    R_EncodeLightGridEntry(kThresholds, c, out);
    const int field = ((out[0] | (out[1] << 8)) >> 5) & 31;
    EXPECT_EQ(field - 8, k.exponent) << k.largest;
  }
}

TEST(LightGridEntryTest, EncodedCoefficientsComeBackWithinTheirBlocksStep) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float ranges[] = {0.2f, 3.0f, 40.0f, 700.0f, 30000.0f};
  for (float range : ranges) {
    for (int trial = 0; trial < 40; trial++) {
      float c[9][4] = {};
      for (int k = 0; k < 9; k++)
        for (int lane = 0; lane < 3; lane++) c[k][lane] = k == 0 ? std::fabs(unit(rng)) * range : unit(rng) * range;
      uint8_t buf[GFX_LIGHT_GRID_MAX_ENTRY_BYTES];
      const uint32_t size = R_EncodeLightGridEntry(kThresholds, c, buf);
      float d[9][4];
      ASSERT_EQ(R_DecodeLightGridEntry(kThresholds, buf, size, d), size);
      const uint16_t h = static_cast<uint16_t>(buf[0] | (buf[1] << 8));
      for (int lane = 0; lane < 3; lane++) {
        const int e = ((h >> (10 - 5 * lane)) & 31) - 8;
        const float s = std::ldexp(1.0f, e);
        const int bits = e <= kThresholds.t0 ? 8 : e <= kThresholds.t1 ? 12 : 16;
        const float step = 2.0f * s / std::ldexp(1.0f, bits);
        EXPECT_LE(std::fabs(d[0][lane] - c[0][lane]), s / std::ldexp(1.0f, bits == 8 ? 8 : 16)) << range;
        for (int k = 1; k < 9; k++) {
          // q1's low bits are shared with q8 in the 12-bit form.
          const float tolerance = (bits == 12 && k == 1) ? 16.0f * step : step;
          EXPECT_LE(std::fabs(d[k][lane] - c[k][lane]), tolerance) << range << " lane " << lane << " k " << k;
        }
      }
    }
  }
}

TEST(LightGridBitReaderTest, BitsComeLeastSignificantFirstAndStopAtTheLimit) {
  const uint8_t data[] = {0xB5, 0x01, 0xFF};
  LightGridBitReader r = {data, 2, 0, false};
  EXPECT_EQ(R_ReadBits(&r, 0), 0u);
  EXPECT_EQ(R_ReadBits(&r, 3), 5u);     // 101
  EXPECT_EQ(R_ReadBits(&r, 5), 0x16u);  // 10110
  EXPECT_EQ(R_ReadBits(&r, 4), 1u);
  EXPECT_FALSE(r.overrun);
  EXPECT_EQ(R_ReadBits(&r, 8), 0u);  // 4 bits left in the limit, the byte past it is not read
  EXPECT_TRUE(r.overrun);

  const uint8_t words[] = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD};
  LightGridBitReader w = {words, 6, 4, false};
  EXPECT_EQ(R_ReadBits(&w, 32), 0xF1234567u);
  uint32_t nibbles[3];
  LightGridBitReader a = {words, 6, 0, false};
  R_ReadBitsArray(&a, 4, 3, nibbles);
  EXPECT_EQ(nibbles[0], 8u);
  EXPECT_EQ(nibbles[1], 7u);
  EXPECT_EQ(nibbles[2], 6u);

  struct Case {
    uint32_t value, n, count;
  };
  const Case cases[] = {{0xFFFFFFFF, 0, 0}, {0xFFFFFFFF, 32, 32}, {0xB5, 3, 2}, {0xB5, 8, 5}, {0x80000000, 31, 0}};
  for (const Case& c : cases) EXPECT_EQ(R_CountBitsBelow(c.value, c.n), c.count) << c.value << " " << c.n;
}

TEST(LightGridTablesTest, ByteBitsPatternsAndTheMortonOrder) {
  R_InitLightGridTables();
  EXPECT_EQ(R_ByteBitCount(0), 0);
  EXPECT_EQ(R_ByteBitCount(0xA4), 3);
  EXPECT_EQ(R_ByteBitPositions(0xA4)[0], 2);
  EXPECT_EQ(R_ByteBitPositions(0xA4)[1], 5);
  EXPECT_EQ(R_ByteBitPositions(0xA4)[2], 7);
  // Every sample number appears once over the 4 x 4 positions; patterns 0 to 3 are the rows and
  // 4 to 7 the columns of the leaf.
  std::set<uint32_t> seen;
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 4; x++) seen.insert(R_LightGridSampleNumber(x, y));
  EXPECT_EQ(seen.size(), 16u);
  for (uint32_t p = 0; p < 4; p++) {
    for (uint32_t i = 0; i < 4; i++) {
      EXPECT_EQ(R_LightGridPattern(p)[i], R_LightGridSampleNumber(i, p)) << p;
      EXPECT_EQ(R_LightGridPattern(p + 4)[i], R_LightGridSampleNumber(p, i)) << p + 4;
    }
  }
}

TEST(LightGridDirectionsTest, TheCubeSurfaceDirectionsAndTheirColours) {
  R_InitLightGridDirections();
  const float* first = R_LightGridDirection(0);
  const float third = 1.0f / std::sqrt(3.0f);
  EXPECT_NEAR(first[0], -third, 1e-6f);
  EXPECT_NEAR(first[2], -third, 1e-6f);
  const float* last = R_LightGridDirection(GFX_LIGHT_GRID_DIRECTIONS - 1);
  EXPECT_NEAR(last[0], third, 1e-6f);
  std::set<std::vector<float>> unique;
  for (int i = 0; i < GFX_LIGHT_GRID_DIRECTIONS; i++) {
    const float* d = R_LightGridDirection(i);
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5f);
    unique.insert({d[0], d[1], d[2]});
    EXPECT_EQ(d[2] < -0.5f, i < 16) << i;  // z outermost: the 16 of the z = -1 face come first
  }
  EXPECT_EQ(unique.size(), 56u);

  float c[9][4] = {};
  c[0][0] = 2.0f;
  c[3][0] = 1.0f;         // red follows z
  c[0][1] = -5.0f;        // green below 0
  c[0][2] = 1e6f;         // blue past the largest half
  c[7][2] = 1.0f;
  uint16_t out[GFX_LIGHT_GRID_DIRECTIONS][3];
  R_LightGridShToColors(c, out);
  for (int i = 0; i < GFX_LIGHT_GRID_DIRECTIONS; i++) {
    EXPECT_NEAR(Math_HalfToFloat(out[i][0]), 2.0f + R_LightGridDirection(i)[2], 2e-3f) << i;
    EXPECT_EQ(out[i][1], 0u);
    EXPECT_EQ(Math_HalfToFloat(out[i][2]), 65504.0f);
  }
}

TEST(LightGridCacheTest, CornerMasksHitWithinTheirEightUnitCellUntilCleared) {
  R_ClearLightGridCaches();
  const float a[3] = {100.5f, -7.0f, 64.0f};
  const float sameCell[3] = {103.9f, -1.0f, 71.9f};
  const float nextCell[3] = {104.0f, -7.0f, 64.0f};
  uint8_t mask = 0;
  EXPECT_FALSE(R_LookupCornerMask(a, &mask));
  R_StoreCornerMask(a, 0x5A);
  ASSERT_TRUE(R_LookupCornerMask(sameCell, &mask));
  EXPECT_EQ(mask, 0x5A);
  EXPECT_FALSE(R_LookupCornerMask(nextCell, &mask));
  const float far[3] = {1e9f, -1e9f, 0};  // clamped to the world's edge
  const float edge[3] = {131072.0f, -131072.0f, 0};
  R_StoreCornerMask(far, 3);
  ASSERT_TRUE(R_LookupCornerMask(edge, &mask));
  EXPECT_EQ(mask, 3);
  R_ClearLightGridCaches();
  EXPECT_FALSE(R_LookupCornerMask(a, &mask));
}

}  // namespace
