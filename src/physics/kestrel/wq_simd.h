#pragma once
// Four-lane helpers over wqVector for the hot loops (SSE2, the x86-64 baseline). A test over
// x, y and z reads the lane mask's low three bits; w is carried along without meaning.

#include <xmmintrin.h>

#include "physics/kestrel/wq_math.h"

constexpr int WQ_SIMD_XYZ = 7;

// Sign bits of x, y, z as a 3-bit mask.
inline int wqSimd_SignsXyz(__m128 v) { return _mm_movemask_ps(v) & WQ_SIMD_XYZ; }

inline __m128 wqSimd_Abs(__m128 v) {
  return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

// Surface area 2 (ex ey + ey ez + ez ex) of the box [lower, upper].
inline float wqSimd_Area(__m128 lower, __m128 upper) {
  __m128 e = _mm_sub_ps(upper, lower);
  __m128 p = _mm_mul_ps(e, wqSimd_Yzx(e));  // ex ey, ey ez, ez ex
  __m128 sum = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 1)));
  sum = _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 2)));
  return 2.0f * _mm_cvtss_f32(sum);
}
