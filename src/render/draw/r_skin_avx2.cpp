// The skinning kernels over eight lanes; this file alone is built for AVX2 (without fused
// multiply-add, so that it writes the bits of the other widths), and is called only where the
// processor has it.
#include <immintrin.h>

#include "render/draw/r_skin_lanes.h"

namespace {

struct SkinLanes8 {
  using F = __m256;
  using I = __m256i;
  static constexpr int W = 8;
  static F Set1(float x) { return _mm256_set1_ps(x); }
  static F Min(F a, F b) { return _mm256_min_ps(a, b); }
  static F Max(F a, F b) { return _mm256_max_ps(a, b); }
  // A lane equals itself unless it is NaN, so NaN becomes +0. R_PackLanes needs this before its
  // clamp: _mm256_max_ps returns the second operand on NaN, which would give -1 and pack as 0,
  // while 0 packs as 511.
  static F ZeroWhereNaN(F a) { return _mm256_and_ps(a, _mm256_cmp_ps(a, a, _CMP_ORD_Q)); }
  static I ISet1(int32_t x) { return _mm256_set1_epi32(x); }
  static I IAnd(I a, I b) { return _mm256_and_si256(a, b); }
  static I IOr(I a, I b) { return _mm256_or_si256(a, b); }
  template <int k> static I IShiftRight(I a) { return _mm256_srli_epi32(a, k); }
  template <int k> static I IShiftLeft(I a) { return _mm256_slli_epi32(a, k); }
  static I AsInts(F a) { return _mm256_castps_si256(a); }
  static F AsFloats(I a) { return _mm256_castsi256_ps(a); }
  static F ToFloats(I a) { return _mm256_cvtepi32_ps(a); }
  static I Truncate(F a) { return _mm256_cvttps_epi32(a); }
  static F Add(F a, F b) { return _mm256_add_ps(a, b); }
  static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm256_div_ps(a, b); }
  static F Sqrt(F a) { return _mm256_sqrt_ps(a); }
  // Flips the sign bit of w only where dot is below zero: 0.25 with a dot of -0.5 gives -0.25. A
  // zero or NaN dot compares false and leaves w alone.
  static F NegateWhereNegative(F w, F dot) {
    const F negative = _mm256_cmp_ps(dot, _mm256_setzero_ps(), _CMP_LT_OQ);
    return _mm256_xor_ps(w, _mm256_and_ps(negative, _mm256_set1_ps(-0.0f)));
  }
  static F FromInts(const int32_t* v) {
    return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)));
  }
  // Each 128-bit half on its own: lanes 0-3 in the low halves, 4-7 in the high ones.
  static void Transpose(F r[4]) {
    // Row j enters as the x y z w of vertex j. t0 is x0 x1 y0 y1 and t2 is x2 x3 y2 y3; 0x44 joins
    // their low pairs into x0 x1 x2 x3, 0xEE their high pairs into the y row.
    const F t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const F t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    r[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    r[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    r[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    r[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
  }
  static void Gather(const float* const* p, F out[4]) {
    for (int j = 0; j < 4; j++) {
      // Pointer j shares a vector with j + 4, so that after the per-half transpose lane i belongs
      // to pointer i. The cast leaves the upper half undefined until the insert fills it.
      out[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p[j])), _mm_loadu_ps(p[j + 4]), 1);
    }
    Transpose(out);
  }
  static void LoadVerts(const uint8_t* s, F head[4], F tail[4]) {
    for (int j = 0; j < 4; j++) {
      const F lo = _mm256_loadu_ps(reinterpret_cast<const float*>(s + 32 * j));
      const F hi = _mm256_loadu_ps(reinterpret_cast<const float*>(s + 32 * (j + 4)));
      head[j] = _mm256_permute2f128_ps(lo, hi, 0x20);
      tail[j] = _mm256_permute2f128_ps(lo, hi, 0x31);
    }
    Transpose(head);
    Transpose(tail);
  }
  static void StoreVerts(uint8_t* d, F head[4], F tail[4]) {
    // The transpose is its own inverse, so this turns component vectors back into vertex rows,
    // overwriting the caller's head and tail.
    Transpose(head);
    Transpose(tail);
    for (int j = 0; j < 4; j++) {
      _mm256_storeu_ps(reinterpret_cast<float*>(d + 32 * j), _mm256_permute2f128_ps(head[j], tail[j], 0x20));
      _mm256_storeu_ps(reinterpret_cast<float*>(d + 32 * (j + 4)), _mm256_permute2f128_ps(head[j], tail[j], 0x31));
    }
  }
};

}  // namespace

int R_SkinVertsNAvx2(int n, const uint8_t* src, const uint16_t* influences, const BoneDualQuat* dualQuats, int count,
                     uint8_t* dst) {
  // Only whole groups are done: a count of 21 returns 16 and leaves the last 5 vertices unwritten.
  // An n outside 2 to 8 returns 0 and writes nothing.
  return R_SkinVertsNLanes<SkinLanes8>(n, src, influences, dualQuats, count, dst);
}

int R_SkinVerts1Avx2(const uint8_t* src, const uint16_t* influences, const GfxBoneMatrix* matrices, int count,
                     uint8_t* dst) {
  return R_SkinVerts1Lanes<SkinLanes8>(src, influences, matrices, count, dst);
}
