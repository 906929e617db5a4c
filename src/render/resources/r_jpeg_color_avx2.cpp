/*
 * Converts rows of Y, Cb and Cr bytes to RGBA in blocks of 32 pixels. Each block is widened to two
 * runs of sixteen 16-bit lanes, put through the fixed-point sums of Rgb16, narrowed to bytes with
 * clamping and interleaved with an alpha of 255. Pixels beyond the last whole block are left to
 * the caller, which continues from the returned count.
 */
#include "render/resources/r_jpeg_color_avx2.h"

#include <immintrin.h>

namespace {

// Sixteen pixels: yy holds Y, u and v Cb - 128 and Cr - 128, as 16-bit lanes. The lanes go
// through the same unpacks within each 128-bit half, so the packs put them back in order.
inline __attribute__((always_inline)) void Rgb16(__m256i yy, __m256i u, __m256i v, __m256i* r, __m256i* g,
                                                 __m256i* b) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i kR = _mm256_set1_epi32(26345);
  // One 32-bit constant carries two 16-bit factors for the multiply-add: 18734 meets v in the low
  // half and -22554 meets u in the high half.
  const __m256i kG = _mm256_set1_epi32((-22554 * 65536) + 18734);
  const __m256i kB = _mm256_set1_epi32(-14942 * 65536);
  const __m256i round = _mm256_set1_epi32(32768);
  // v sits in the low and u in the high 16 bits of each pair, the order the constants rely on.
  const __m256i vuLo = _mm256_unpacklo_epi16(v, u), vuHi = _mm256_unpackhi_epi16(v, u);
  const __m256i yLo = _mm256_add_epi32(_mm256_unpacklo_epi16(zero, yy), round);
  const __m256i yHi = _mm256_add_epi32(_mm256_unpackhi_epi16(zero, yy), round);
  const __m256i vLo = _mm256_unpacklo_epi16(zero, v), vHi = _mm256_unpackhi_epi16(zero, v);
  // Unpacking above zero multiplies by 65536 and the shift doubles that, so blue gets u x 131072 -
  // u x 14942 = u x 116130.
  const __m256i uLo = _mm256_slli_epi32(_mm256_unpacklo_epi16(zero, u), 1);
  const __m256i uHi = _mm256_slli_epi32(_mm256_unpackhi_epi16(zero, u), 1);
  const auto channel = [](__m256i lo, __m256i hi) {
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16));
  };
  *r = channel(_mm256_add_epi32(_mm256_add_epi32(yLo, vLo), _mm256_madd_epi16(vuLo, kR)),
               _mm256_add_epi32(_mm256_add_epi32(yHi, vHi), _mm256_madd_epi16(vuHi, kR)));
  *g = channel(_mm256_add_epi32(_mm256_sub_epi32(yLo, vLo), _mm256_madd_epi16(vuLo, kG)),
               _mm256_add_epi32(_mm256_sub_epi32(yHi, vHi), _mm256_madd_epi16(vuHi, kG)));
  *b = channel(_mm256_add_epi32(_mm256_add_epi32(yLo, uLo), _mm256_madd_epi16(vuLo, kB)),
               _mm256_add_epi32(_mm256_add_epi32(yHi, uHi), _mm256_madd_epi16(vuHi, kB)));
}

inline __m256i Widen(const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }

// Two runs of sixteen 16-bit values as 32 bytes in order.
inline __m256i Narrow(__m256i first, __m256i second) {
  // The pack works within 128-bit halves and leaves the quarters as first, second, first, second;
  // 0xD8 swaps the middle two. Its unsigned saturation is also the clamp to 0-255.
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
}

}  // namespace

int Jpeg_YCbCrToRgbaRowAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, uint8_t* out) {
  const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xFF)), bias = _mm256_set1_epi16(128);
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i r0, g0, b0, r1, g1, b1;
    Rgb16(Widen(y + i), _mm256_sub_epi16(Widen(cb + i), bias), _mm256_sub_epi16(Widen(cr + i), bias), &r0, &g0, &b0);
    Rgb16(Widen(y + i + 16), _mm256_sub_epi16(Widen(cb + i + 16), bias), _mm256_sub_epi16(Widen(cr + i + 16), bias),
          &r1, &g1, &b1);
    const __m256i r = Narrow(r0, r1), g = Narrow(g0, g1), b = Narrow(b0, b1);
    // Within each half: pixels 0-7 and 16-23 (low), 8-15 and 24-31 (high).
    const __m256i rgLo = _mm256_unpacklo_epi8(r, g), rgHi = _mm256_unpackhi_epi8(r, g);
    const __m256i baLo = _mm256_unpacklo_epi8(b, opaque), baHi = _mm256_unpackhi_epi8(b, opaque);
    // p0 holds pixels 0-3 and 16-19, p1 4-7 and 20-23, p2 8-11 and 24-27, p3 12-15 and 28-31.
    const __m256i p0 = _mm256_unpacklo_epi16(rgLo, baLo), p1 = _mm256_unpackhi_epi16(rgLo, baLo);
    const __m256i p2 = _mm256_unpacklo_epi16(rgHi, baHi), p3 = _mm256_unpackhi_epi16(rgHi, baHi);
    __m256i* to = reinterpret_cast<__m256i*>(out + i * 4);
    // 0x20 joins the low halves (pixels 0-7, then 8-15) and 0x31 the high halves (16-23, then
    // 24-31), which restores row order.
    _mm256_storeu_si256(to, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
  }
  return i;
}
