/*
 * Checks the conversions between 32-bit floats and 16-bit halves against exact bit patterns. Two
 * tables pin chosen inputs in each direction, and a loop sends all 65536 half patterns to float
 * and back, so the two conversions also check each other. Bits and FromBits move patterns in and
 * out of floats, which keeps signed zeros and NaN payloads visible.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/math/math_half.h"

namespace {

// Comparing patterns matters because -0.0f == 0.0f holds and a NaN never equals itself; memcpy
// reads the bits without breaking the aliasing rules.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof(b));
  return b;
}

float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof(f));
  return f;
}

TEST(MathHalf, FloatToHalfTable) {
  struct Case {
    float in;
    uint16_t out;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // 65504 is the largest finite half and the next step would be 65536, so 65520 is the halfway
  // point: 65519 still rounds down to 0x7BFF, while 65520 becomes infinity.
  const Case cases[] = {
      {0.0f, 0x0000}, {-0.0f, 0x8000}, {1.0f, 0x3C00}, {-2.0f, 0xC000},
      {65504.0f, 0x7BFF}, {65519.0f, 0x7BFF}, {65520.0f, 0x7C00}, {65536.0f, 0x7C00},
      {1e6f, 0x7C00}, {-1e6f, 0xFC00}, {inf, 0x7C00}, {-inf, 0xFC00},
      // Float subnormals become signed zero.
      {1e-40f, 0x0000}, {-1e-40f, 0x8000},
      // Half subnormals and the edges of the normal range.
      {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -14), 0x0400},
      {std::ldexp(1023.0f, -24), 0x03FF}, {std::ldexp(1.0f, -26), 0x0000},
      {-std::ldexp(1.0f, -26), 0x8000},
      // Exact halfway values go away from zero (IEEE would give 0x0000, 0x0002, 0x3C00).
      {std::ldexp(1.0f, -25), 0x0001}, {std::ldexp(3.0f, -25), 0x0002},
      {1.0f + std::ldexp(1.0f, -11), 0x3C01}, {-(1.0f + std::ldexp(1.0f, -11)), 0xBC01},
      {1.0f + std::ldexp(3.0f, -11), 0x3C02},
      // Just off halfway rounds to nearest.
      {1.0f + std::ldexp(1.0f, -11) - std::ldexp(1.0f, -23), 0x3C00},
      {1.0f + std::ldexp(1.0f, -11) + std::ldexp(1.0f, -20), 0x3C01},
      // Ordinary values, expected from an independent IEEE conversion.
      {0.1f, 0x2E66}, {3.14159f, 0x4248}, {-123.456f, 0xD7B7}, {1e-5f, 0x00A8},
      {6e-8f, 0x0001}, {5e-5f, 0x0347}, {1000.7f, 0x63D1}, {-0.333f, 0xB554},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Math_FloatToHalf(c.in), c.out) << c.in;
  }
}

TEST(MathHalf, NaNOfEitherSignBecomesOneQuietNaN) {
  // Quiet NaNs of both signs, then signalling ones with the smallest and the largest payload.
  const uint32_t nans[] = {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFBFFFFFu};
  for (uint32_t b : nans) {
    EXPECT_EQ(Math_FloatToHalf(FromBits(b)), 0xFE00) << std::hex << b;
  }
}

TEST(MathHalf, HalfToFloatTable) {
  struct Case {
    uint16_t in;
    uint32_t bits;
  };
  const Case cases[] = {
      {0x0000, 0x00000000u}, {0x8000, 0x80000000u}, {0x3C00, 0x3F800000u},
      {0x0001, 0x33800000u},  // 2^-24
      {0x8001, 0xB3800000u}, {0x03FF, 0x387FC000u}, {0x0400, 0x38800000u},
      {0x7BFF, 0x477FE000u},  // 65504
      {0x7C00, 0x7F800000u}, {0xFC00, 0xFF800000u},
      // NaNs keep their payload, shifted up by 13 bits.
      {0x7E00, 0x7FC00000u}, {0x7C01, 0x7F802000u}, {0xFE01, 0xFFC02000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bits(Math_HalfToFloat(c.in)), c.bits) << std::hex << c.in;
  }
}

TEST(MathHalf, EveryHalfSurvivesARoundTrip) {
  // The counter is 32 bits wide because a uint16_t would wrap from 0xFFFF to 0 and the loop would
  // never end.
  for (uint32_t h = 0; h <= 0xFFFF; h++) {
    const uint16_t half = static_cast<uint16_t>(h);
    // An all-ones exponent with a zero mantissa is an infinity, which must come back unchanged.
    const bool isNaN = (half & 0x7C00) == 0x7C00 && (half & 0x3FF) != 0;
    EXPECT_EQ(Math_FloatToHalf(Math_HalfToFloat(half)), isNaN ? 0xFE00 : half) << std::hex << h;
  }
}

TEST(MathHalf, Vec3ConvertsEachComponent) {
  const vec3_t v = {1.0f, -2.0f, 65520.0f};
  uint16_t out[3];
  Math_FloatToHalf3(v, out);
  EXPECT_EQ(out[0], 0x3C00);
  EXPECT_EQ(out[1], 0xC000);
  EXPECT_EQ(out[2], 0x7C00);
}

}  // namespace
