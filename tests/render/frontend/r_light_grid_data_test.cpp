#include "render/frontend/r_light_grid_data.h"

#include <gtest/gtest.h>

#include <algorithm>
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

  // Reads of every width run from deep inside the data to past its end, as one bit stream.
  std::vector<uint8_t> stream(21);
  for (size_t i = 0; i < stream.size(); i++) stream[i] = static_cast<uint8_t>(i * 37 + 11);
  for (uint32_t n = 1; n <= 32; n++) {
    LightGridBitReader s = {stream.data(), 20, 0, false};
    for (uint32_t at = 0; at + n <= 20 * 8; at += n) {
      uint32_t expected = 0;
      for (uint32_t b = 0; b < n; b++) expected |= ((stream[(at + b) / 8] >> ((at + b) % 8)) & 1u) << b;
      ASSERT_EQ(R_ReadBits(&s, n), expected) << n << " bits at " << at;
    }
    EXPECT_FALSE(s.overrun) << n;
  }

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

// With only the constant coefficient, every direction's colour is that coefficient clamped to
// 0 .. 65504 and rounded to a half as the core's conversion rounds, half way going up.
TEST(LightGridDirectionsTest, ColoursAreTheClampedCoefficientRoundedToHalves) {
  R_InitLightGridDirections();
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1e-8f,
                               1e-40f,                      // a float below the normal floats
                               std::ldexp(1.0f, -24),       // the smallest half
                               std::ldexp(1.0f, -25),       // half way to it
                               std::ldexp(3.0f, -26),
                               6.0e-5f,                     // below the smallest normal half
                               std::ldexp(1.0f, -14),       // the smallest normal half
                               std::nextafter(std::ldexp(1.0f, -14), 0.0f),
                               1.0f,
                               1.0f + std::ldexp(1.0f, -11),  // half way between two halves
                               1.0f + std::ldexp(3.0f, -12),
                               2047.5f,
                               65504.0f,
                               65519.0f,
                               1e9f,
                               INFINITY,
                               NAN,
                               -3.0f};
  std::mt19937 rng(17);
  for (int k = 0; k < 3000; k++) {
    // Mostly normal halves, some below them.
    const uint32_t bits = k % 4 ? (113u << 23) + rng() % (0x477FE001u - (113u << 23)) : rng() % (113u << 23);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    values.push_back(f);
  }
  // Each value in each lane, beside ordinary colours in the others.
  for (size_t at = 0; at < 3 * values.size(); at++) {
    float c[9][4] = {};
    for (int lane = 0; lane < 3; lane++) c[0][lane] = 1.5f + static_cast<float>(lane);
    c[0][at % 3] = values[at / 3];
    c[0][3] = 1e-30f;  // the spare lane takes no part
    uint16_t out[GFX_LIGHT_GRID_DIRECTIONS][3];
    R_LightGridShToColors(c, out);
    for (int lane = 0; lane < 3; lane++) {
      const float x = c[0][lane];
      const float clamped = x > 0.0f ? std::min(x, 65504.0f) : 0.0f;
      const uint16_t want = Math_FloatToHalf(clamped);
      EXPECT_EQ(out[0][lane], want) << x;
      EXPECT_EQ(out[GFX_LIGHT_GRID_DIRECTIONS - 1][lane], want) << x;
    }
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

// Writes fields least significant bit first, as the grid's leaves are packed.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint32_t bit = 0;
  BitWriter& Put(uint32_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; i++, bit++) {
      if ((bit >> 3) >= bytes.size()) bytes.push_back(0);
      if ((v >> i) & 1u) bytes[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
    }
    return *this;
  }
  BitWriter& Align() {
    bit = (bit + 7) & ~7u;
    while (bytes.size() < bit / 8) bytes.push_back(0);
    return *this;
  }
  BitWriter& Append(const std::vector<uint8_t>& more) {
    Align();
    bytes.insert(bytes.end(), more.begin(), more.end());
    bit = static_cast<uint32_t>(bytes.size() * 8);
    return *this;
  }
};

// A one-level tree over 8 x 8 x 1 cells from (16, 32, 5): children 1 (x 20..23, y 32..35) and
// 3 (x 20..23, y 36..39) exist.
struct GridFixture : ::testing::Test {
  std::vector<uint8_t> leaf;
  std::vector<uint32_t> nodes;
  GfxLightGridTree tree = {};

  void SetUp() override {
    R_InitLightGridTables();
    R_ClearLightGridCaches();
    // Child 1: samples 0 and 1 get entry value 5 (entry 4), samples 2, 7 and 15 value 9 (entry
    // 8); flag mask A is all samples.
    BitWriter c1;
    c1.Put(4 | 64, 8);
    c1.Put(3, 2).Put(1, 1).Put(0, 4).Put(0, 1).Put(0x3, 4).Put(5, 16).Put(1, 1);  // pattern 0, payload 0011
    c1.Put(1, 2).Put(1, 1).Put(2, 4).Put(7, 4).Put(15, 4).Put(9, 16).Put(0, 1);
    c1.Put(1, 2);
    c1.Align();
    // Child 3: its own entry base 101 with 3-bit values s & 7; light set 2 everywhere by its
    // own default; flag mask B on pattern 4 (samples 0, 2, 8, 10).
    BitWriter c3;
    c3.Put(1 | 4 | 8 | 16 | 128, 8);
    c3.Put(101, 16).Put(2, 4);
    c3.Put(0, 2);
    for (uint32_t s = 0; s < 16; s++) c3.Put(s & 7, 3);
    c3.Put(1, 1).Put(1, 1).Put(3, 2);
    c3.Put(2, 2).Put(4, 4).Put(0xF, 4);
    c3.Align();
    BitWriter h;
    h.Put(0, 8).Put(static_cast<uint32_t>(c1.bytes.size()), 7).Put(static_cast<uint32_t>(c3.bytes.size()), 7);
    h.Align().Append(c1.bytes).Append(c3.bytes);
    leaf = h.bytes;
    nodes = {(0x0Au << 24) | 0};
    tree.axisOrder = 0;
    tree.levelCount = 0;
    tree.present = 1;
    tree.mins[0] = 16;
    tree.mins[1] = 32;
    tree.mins[2] = 5;
    tree.maxs[0] = 23;
    tree.maxs[1] = 39;
    tree.maxs[2] = 5;
    tree.entryBits = 12;
    tree.lightSetBits = 8;
    tree.nodes = nodes.data();
    tree.nodeCount = static_cast<uint32_t>(nodes.size());
    tree.leafData = leaf.data();
    tree.leafDataSize = static_cast<uint32_t>(leaf.size());
  }
  void TearDown() override { R_ClearLightGridCaches(); }
};

TEST_F(GridFixture, CellsFindTheirLeafSampleThroughTheTree) {
  struct Case {
    uint16_t x, y, z;
    bool found;
    uint32_t entry;
    uint16_t lightSet;
    uint8_t flags;
  };
  const Case cases[] = {
      {20, 32, 5, true, 4, 0, 1},    // child 1, sample 0
      {21, 32, 5, true, 4, 0, 1},    // sample 1
      {20, 33, 5, true, 8, 0, 1},    // sample 2
      {23, 33, 5, true, 8, 0, 1},    // sample 7
      {23, 35, 5, true, 8, 0, 1},    // sample 15
      {22, 32, 5, false, 0, 0, 1},   // sample 4: none, its flags still read
      {16, 32, 5, false, 0, 0, 0},   // child 0 is missing
      {20, 36, 5, false, 0, 2, 2},   // child 3, sample 0: value 0 is none
      {21, 36, 5, true, 100, 2, 0},  // sample 1: value 1, entry 100
      {22, 37, 5, true, 105, 2, 0},  // sample 6: value 6
      {20, 38, 5, false, 0, 2, 2},   // sample 8: value 0
      {24, 32, 5, false, 0, 0, 0},   // outside the bounds
      {20, 32, 6, false, 0, 0, 0},
  };
  for (int pass = 0; pass < 2; pass++) {  // the second pass answers from the leaf cache
    for (const Case& c : cases) {
      LightGridSample s = {99, 99, 99};
      const bool found = R_LightGridLookupTree(&tree, c.x, c.y, c.z, &s);
      const uint32_t sampleNumber = R_LightGridSampleNumber(c.x, c.y);
      EXPECT_EQ(found, c.found) << c.x << " " << c.y << " sample " << sampleNumber;
      EXPECT_EQ(s.entry, c.entry) << c.x << " " << c.y;
      EXPECT_EQ(s.lightSet, c.lightSet) << c.x << " " << c.y;
      EXPECT_EQ(s.flags, c.flags) << c.x << " " << c.y;
    }
  }
}

TEST_F(GridFixture, PalettesDefaultsAndEmptyBlocks) {
  // Entry channel: base 500 in 10 bits, 6-bit values, default palette index 2, palette
  // {none, 506, 519}. Child 1 has no block bytes; child 3 reads its default (index 1) and a run
  // giving samples 0 and 15 indices 0 and 2.
  BitWriter c3;
  c3.Put(2 | 4, 8).Put(1, 2);
  c3.Put(2, 2).Put(0, 1).Put(0x8001, 16).Put(0, 2).Put(2, 2);
  c3.Align();
  BitWriter h;
  h.Put(1 | 2 | 4, 8).Put(0, 7).Put(static_cast<uint32_t>(c3.bytes.size()), 7);
  h.Put(500, 10).Put(5, 4).Put(2, 6).Put(2, 4).Put(7, 6).Put(20, 6);
  h.Align().Append(c3.bytes);
  leaf = h.bytes;
  tree.entryBits = 10;
  tree.leafData = leaf.data();
  tree.leafDataSize = static_cast<uint32_t>(leaf.size());
  struct Case {
    uint16_t x, y;
    uint32_t entry;
  };
  const Case cases[] = {{20, 32, 519}, {23, 35, 519}, {20, 36, 0}, {21, 36, 506}, {23, 39, 519}};
  for (const Case& c : cases) {
    LightGridSample s;
    R_LightGridLookupTree(&tree, c.x, c.y, 5, &s);
    EXPECT_EQ(s.entry, c.entry) << c.x << " " << c.y;
    EXPECT_EQ(s.lightSet, 0);
    EXPECT_EQ(s.flags, 0);
  }
}

// A run list of nine items: the ninth finds no room and sets nothing, but is read past, so
// the flag masks after it still come out whole.
TEST_F(GridFixture, RunItemsPastTheDecodersRoomAreReadAndIgnored) {
  struct Case {
    int items;
    uint32_t lastValue;  // the last item sets sample 5 to this value
  };
  const Case cases[] = {{8, 60}, {9, 60}, {12, 70}};
  constexpr uint32_t kFlagsB = 0xA5C3;
  for (const Case& c : cases) {
    BitWriter c1;
    c1.Put(4 | 64 | 128, 8);
    for (int k = 0; k < c.items; k++) {
      const bool last = k == c.items - 1;
      const uint32_t sample = last ? 5 : static_cast<uint32_t>(k % 8);
      c1.Put(3, 2).Put(0, 1).Put(1u << sample, 16).Put(last ? c.lastValue : 10 + sample, 16).Put(last ? 0 : 1, 1);
    }
    c1.Put(1, 2);                    // flag mask A: every sample
    c1.Put(0, 2).Put(kFlagsB, 16);  // flag mask B as it stands
    c1.Align();
    BitWriter h;
    h.Put(0, 8).Put(static_cast<uint32_t>(c1.bytes.size()), 7).Put(0, 7);
    h.Align().Append(c1.bytes);
    leaf = h.bytes;
    tree.leafData = leaf.data();
    tree.leafDataSize = static_cast<uint32_t>(leaf.size());
    R_ClearLightGridCaches();
    for (uint16_t y = 32; y < 36; y++) {
      for (uint16_t x = 20; x < 24; x++) {
        const uint32_t sample = R_LightGridSampleNumber(x, y);
        uint32_t value = sample < 8 && static_cast<int>(sample) < c.items - 1 ? 10 + sample : 0;
        if (sample == 5 && c.items <= GFX_LIGHT_GRID_MAX_RUN_ITEMS) value = c.lastValue;
        LightGridSample s;
        R_LightGridLookupTree(&tree, x, y, 5, &s);
        EXPECT_EQ(s.entry, value ? value - 1 : 0) << c.items << " items, sample " << sample;
        EXPECT_EQ(s.flags, (kFlagsB >> sample & 1) ? 3 : 1) << c.items << " items, sample " << sample;
      }
    }
  }
}

TEST_F(GridFixture, TwoLevelsTruncatedLeavesAndBadNodes) {
  // Two levels over 16 x 16 cells: the root keeps children 0 and 1 (bit 2 of x >> 2), whose
  // nodes follow it; both name the fixture's leaf block with its children 1 and 3.
  nodes = {(0x03u << 24) | 1, (0x0Au << 24) | 0, (0x0Au << 24) | 0};
  tree.levelCount = 1;
  tree.maxs[0] = 16 + 15;
  tree.maxs[1] = 32 + 15;
  tree.nodes = nodes.data();
  tree.nodeCount = 3;
  LightGridSample s;
  struct Case {
    uint16_t x, y;
    bool found;
  };
  const Case cases[] = {
      {20, 32, true},   // x >> 2 = 1: root child 0, then child 1
      {28, 32, true},   // x >> 2 = 3: root child 1 (the second node word), then child 1
      {24, 32, false},  // x >> 2 = 2: root child 1, then child 0, which is missing
      {16, 40, false},  // y >> 2 = 2: root child 2, which is missing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(R_LightGridLookupTree(&tree, c.x, c.y, 5, &s), c.found) << c.x << " " << c.y;
    EXPECT_EQ(s.entry, c.found ? 4u : 0u) << c.x << " " << c.y;
  }

  R_ClearLightGridCaches();
  tree.nodeCount = 2;  // node 2 lies past the array
  EXPECT_FALSE(R_LightGridLookupTree(&tree, 28, 32, 5, &s));
  tree.nodeCount = 3;
  tree.leafDataSize = 4;  // the leaf is cut short
  EXPECT_FALSE(R_LightGridLookupTree(&tree, 20, 32, 5, &s));
  EXPECT_EQ(s.entry, 0u);
}

TEST_F(GridFixture, ALightingStatesOwnTreeComesFirstAndTheBaseTreeFillsIn) {
  GfxLightGridTree trees[3] = {tree, tree, tree};
  // State 1's tree has only child 3.
  std::vector<uint32_t> stateNodes = {(0x08u << 24) | 0};
  BitWriter h;
  BitWriter c3;
  c3.Put(2, 8).Put(7, 16);  // its default value 7: entry 6 everywhere
  c3.Align();
  h.Put(0, 8).Put(static_cast<uint32_t>(c3.bytes.size()), 7).Align().Append(c3.bytes);
  std::vector<uint8_t> stateLeaf = h.bytes;
  trees[1].nodes = stateNodes.data();
  trees[1].leafData = stateLeaf.data();
  trees[1].leafDataSize = static_cast<uint32_t>(stateLeaf.size());
  trees[2].present = 0;
  struct Case {
    uint32_t state;
    uint16_t x, y;
    uint32_t entry;
  };
  const Case cases[] = {
      {1, 21, 36, 6},    // state 1's own sample
      {1, 21, 32, 4},    // state 1 has no child 1: the base tree's
      {0, 21, 36, 100},  // the base tree
      {2, 21, 36, 100},  // state 2 has no tree of its own
      {7, 21, 36, 100},  // past the descriptors
  };
  for (const Case& c : cases) {
    LightGridSample s;
    EXPECT_TRUE(R_LightGridLookup(trees, 3, c.state, c.x, c.y, 5, &s)) << c.state;
    EXPECT_EQ(s.entry, c.entry) << c.state << " " << c.x << " " << c.y;
  }
}

// More trees than a thread's leaf record tells apart, all with a leaf at the same cells and each
// with its own entry there, asked in turn: no tree answers with another's leaf.
// A block whose 16 samples differ in everything: the entry, the light set and both flag
// masks, so that an answer taken from another sample, another half of the block or the other
// mask shows.
TEST_F(GridFixture, EverySampleOfABlockAnswersItsOwnEntryLightSetAndFlags) {
  constexpr uint32_t kFlagsA = 0x36C9, kFlagsB = 0x5A93;
  auto entryOf = [](uint32_t s) { return 1000 + 37 * s; };
  auto setValueOf = [](uint32_t s) { return 1 + (s * 11) % 16 + 16 * (s & 1); };  // light set 39 + value
  BitWriter c0;
  c0.Put(4 | 32 | 64 | 128, 8);  // run lists for both channels, both flag masks
  c0.Put(0, 2);                  // every entry value in the leaf's 16 bits
  for (uint32_t s = 0; s < 16; s++) c0.Put(entryOf(s) + 1, 16);
  c0.Put(0, 2);  // every light-set value in the leaf's 8 bits
  for (uint32_t s = 0; s < 16; s++) c0.Put(setValueOf(s), 8);
  c0.Put(0, 2).Put(kFlagsA, 16).Put(0, 2).Put(kFlagsB, 16);
  c0.Align();
  BitWriter h;
  h.Put(8, 8).Put(static_cast<uint32_t>(c0.bytes.size()), 7);  // light sets: a leaf base
  h.Put(40, 8).Put(7, 3);                                         // base 40, 8-bit values
  h.Align().Append(c0.bytes);
  std::vector<uint8_t> data = h.bytes;
  std::vector<uint32_t> childZero = {(0x01u << 24) | 0};
  GfxLightGridTree own = tree;
  own.nodes = childZero.data();
  own.leafData = data.data();
  own.leafDataSize = static_cast<uint32_t>(data.size());
  for (int pass = 0; pass < 2; pass++) {  // the second pass answers from the leaf cache
    for (uint16_t y = 32; y < 36; y++) {
      for (uint16_t x = 16; x < 20; x++) {
        const uint32_t n = R_LightGridSampleNumber(x, y);
        LightGridSample s = {99, 99, 99};
        EXPECT_TRUE(R_LightGridLookupTree(&own, x, y, 5, &s)) << "sample " << n;
        EXPECT_EQ(s.entry, entryOf(n)) << "sample " << n;
        EXPECT_EQ(s.lightSet, 39 + setValueOf(n)) << "sample " << n;
        EXPECT_EQ(s.flags, ((kFlagsA >> n) & 1) + 2 * ((kFlagsB >> n) & 1)) << "sample " << n;
      }
    }
  }
}

TEST_F(GridFixture, ManyTreesOverTheSameCellsEachAnswerTheirOwn) {
  constexpr int kTrees = 9;
  std::vector<uint32_t> stateNodes = {(0x08u << 24) | 0};  // child 3 only
  std::vector<std::vector<uint8_t>> leaves(kTrees);
  GfxLightGridTree trees[kTrees];
  for (int i = 0; i < kTrees; i++) {
    BitWriter c3;
    c3.Put(2, 8).Put(static_cast<uint32_t>(10 + i), 16);  // default value 10 + i: entry 9 + i
    c3.Align();
    BitWriter h;
    h.Put(0, 8).Put(static_cast<uint32_t>(c3.bytes.size()), 7).Align().Append(c3.bytes);
    leaves[i] = h.bytes;
    trees[i] = tree;
    trees[i].nodes = stateNodes.data();
    trees[i].nodeCount = 1;
    trees[i].leafData = leaves[i].data();
    trees[i].leafDataSize = static_cast<uint32_t>(leaves[i].size());
  }
  const int orders[][kTrees] = {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 8, 1, 7, 2, 6, 3, 5, 4}};
  for (const auto& order : orders) {
    for (int i : order) {
      for (uint16_t x = 20; x < 24; x++) {
        LightGridSample s;
        EXPECT_TRUE(R_LightGridLookupTree(&trees[i], x, 37, 5, &s));
        EXPECT_EQ(s.entry, static_cast<uint32_t>(9 + i)) << "tree " << i << " x " << x;
      }
      LightGridSample s;
      EXPECT_FALSE(R_LightGridLookupTree(&trees[i], 21, 32, 5, &s)) << "tree " << i;  // its child 1 is missing
      EXPECT_TRUE(R_LightGridLookupTree(&tree, 21, 32, 5, &s));  // the fixture's own tree has it
      EXPECT_EQ(s.entry, 4u);
    }
  }
}

}  // namespace
