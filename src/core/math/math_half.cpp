/*
 * Converts between 32-bit floats and 16-bit halves by moving sign, exponent and mantissa bits with
 * integer arithmetic. Both directions handle zeros, subnormals, infinities and NaN in separate
 * branches, and the vector form converts three components in turn.
 */
#include "core/math/math_half.h"

#include <cstring>

static uint32_t Math_FloatBits(float f) {
  uint32_t b;
  // Copying the bytes reads the bits without breaking the aliasing rules.
  std::memcpy(&b, &f, sizeof(b));
  return b;
}

static float Math_BitsFloat(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof(f));
  return f;
}

float Math_HalfToFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
  const uint32_t exponent = (half >> 10) & 31;
  uint32_t mantissa = half & 0x3FF;
  if (exponent == 31) {
    return Math_BitsFloat(sign | 0x7F800000u | (mantissa << 13));
  }
  if (exponent != 0) {
    // 112 is the difference of the exponent biases, 127 - 15.
    return Math_BitsFloat(sign | ((exponent + 112) << 23) | (mantissa << 13));
  }
  if (mantissa == 0) {
    return Math_BitsFloat(sign);
  }
  // Subnormal half: shift the leading one up into the implicit bit of a normal float.
  uint32_t floatExponent = 113;
  // The zero test above guarantees that this loop ends. Mantissa 1 shifts ten times and leaves
  // exponent 103, which is 2^-24.
  while ((mantissa & 0x400) == 0) {
    mantissa <<= 1;
    floatExponent--;
  }
  return Math_BitsFloat(sign | (floatExponent << 23) | ((mantissa & 0x3FF) << 13));
}

uint16_t Math_FloatToHalf(float value) {
  const uint32_t b = Math_FloatBits(value);
  const uint32_t sign = (b >> 16) & 0x8000;
  const uint32_t m = b & 0x7FFFFF;
  const uint32_t field = (b >> 23) & 0xFF;
  if ((b & 0x7FFFFFFF) == 0) {
    return static_cast<uint16_t>(b >> 16);
  }
  if (field == 0) {
    return static_cast<uint16_t>(sign);
  }
  if (field == 0xFF) {
    return static_cast<uint16_t>(m == 0 ? (sign | 0x7C00) : 0xFE00);
  }
  const int e = static_cast<int>(field) - 112;
  // Magnitudes from 65536 up become infinity.
  if (e >= 31) {
    return static_cast<uint16_t>(sign | 0x7C00);
  }
  if (e >= 1) {
    // The rounding carry may run into the exponent, up to infinity.
    uint32_t h = sign | (static_cast<uint32_t>(e) << 10) | (m >> 13);
    // Bit 12 is half a unit of the last kept place. 65520 gives 0x7BFF plus 1, which is 0x7C00,
    // infinity.
    h += (m >> 12) & 1;
    return static_cast<uint16_t>(h);
  }
  // The result is a subnormal half, so the leading one must be explicit before shifting. At shift
  // 24 only the rounding bit is left, and 2^-25 rounds up to 2^-24; anything smaller is zero.
  const int shift = 14 - e;
  if (shift > 24) {
    return static_cast<uint16_t>(sign);
  }
  const uint32_t full = m | 0x800000;
  uint32_t h = sign | (full >> shift);
  h += (full >> (shift - 1)) & 1;
  return static_cast<uint16_t>(h);
}

void Math_FloatToHalf3(const vec3_t v, uint16_t out[3]) {
  for (int i = 0; i < 3; i++) {
    out[i] = Math_FloatToHalf(v[i]);
  }
}
