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

// The index of the vertex with the largest d.v, the lowest among equal maxima, as a scan in
// order finds it: four vertices a lane each (the dot products computed as wqVec_Dot3 computes
// them), then the lanes reduced, then the tail.
inline int32_t wqSimd_SupportIndex(const wqVector* v, int32_t count, const wqVector& d) {
  int32_t i = 0, best = 0;
  float bestValue = -WQ_FLT_MAX;
  if (count >= 4) {
    __m128 dx = _mm_set1_ps(d.x), dy = _mm_set1_ps(d.y), dz = _mm_set1_ps(d.z);
    __m128 bestV = _mm_set1_ps(-INFINITY), bestI = _mm_setzero_ps();
    __m128 index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), four = _mm_set1_ps(4.0f);
    for (; i + 4 <= count; i += 4) {
      __m128 x = wqSimd_Load(v[i]), y = wqSimd_Load(v[i + 1]);
      __m128 z = wqSimd_Load(v[i + 2]), w = wqSimd_Load(v[i + 3]);
      _MM_TRANSPOSE4_PS(x, y, z, w);
      __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, dx), _mm_mul_ps(y, dy)), _mm_mul_ps(z, dz));
      __m128 gt = _mm_cmpgt_ps(dot, bestV);
      bestV = _mm_or_ps(_mm_and_ps(gt, dot), _mm_andnot_ps(gt, bestV));
      bestI = _mm_or_ps(_mm_and_ps(gt, index), _mm_andnot_ps(gt, bestI));
      index = _mm_add_ps(index, four);
    }
    // The largest value in every lane, then the lowest index holding it.
    __m128 top = _mm_max_ps(bestV, _mm_shuffle_ps(bestV, bestV, _MM_SHUFFLE(2, 3, 0, 1)));
    top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(1, 0, 3, 2)));
    __m128 holds = _mm_cmpeq_ps(bestV, top);
    __m128 at = _mm_or_ps(_mm_and_ps(holds, bestI), _mm_andnot_ps(holds, _mm_set1_ps(1e9f)));
    at = _mm_min_ps(at, _mm_shuffle_ps(at, at, _MM_SHUFFLE(2, 3, 0, 1)));
    at = _mm_min_ps(at, _mm_shuffle_ps(at, at, _MM_SHUFFLE(1, 0, 3, 2)));
    bestValue = _mm_cvtss_f32(top);
    best = int32_t(_mm_cvtss_f32(at));
  } else if (count > 0) {
    bestValue = wqVec_Dot3(v[0], d);
    i = 1;
  }
  for (; i < count; i++) {
    float value = wqVec_Dot3(v[i], d);
    if (value > bestValue) {
      bestValue = value;
      best = i;
    }
  }
  return best;
}
