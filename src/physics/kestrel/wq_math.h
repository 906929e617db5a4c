#pragma once
// Kestrel's numbers: 4-lane vectors (x, y, z, w; points and directions ignore w), quaternions
// with w the scalar part, 3x3 matrices as three vectors, and the library's tolerances.

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// A squared length counts as non-zero above this; reciprocals of magnitudes at or below it are 0.
constexpr float WQ_TAU = 1.17549435e-35f;
constexpr float WQ_FLT_EPSILON = 1.1920929e-07f;
constexpr float WQ_FLT_MAX = 3.40282347e+38f;
constexpr float WQ_PI = 3.14159265f;
// The linear slop: the library's unit of allowed overlap and of contact tolerances.
constexpr float WQ_LINEAR_SLOP = 0.049212597f;

struct alignas(16) wqVector {
  float x, y, z, w;
};

struct alignas(16) wqQuat {
  float x, y, z, w;
};

// Three vectors ex, ey, ez; applied to v as v.x ex + v.y ey + v.z ez. The symmetric tensors of
// bodies and shapes read the same as rows or columns.
struct wqMat33 {
  wqVector ex, ey, ez;
};

inline wqVector wqVec(float x, float y, float z, float w = 0.0f) { return {x, y, z, w}; }
inline wqVector wqVec_Splat(float v) { return {v, v, v, v}; }
inline wqVector wqVec_Zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
inline wqQuat wqQuat_Identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

// The lane-wise operations run on the four lanes at once; each lane is computed exactly as its
// scalar expression would be.
inline __m128 wqSimd_Load(const wqVector& v) { return _mm_load_ps(&v.x); }
inline void wqSimd_Store(wqVector* out, __m128 v) { _mm_store_ps(&out->x, v); }
inline wqVector wqVec_From(__m128 m) {
  wqVector v;
  wqSimd_Store(&v, m);
  return v;
}
// (y, z, x, w) and (z, x, y, w).
inline __m128 wqSimd_Yzx(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); }
inline __m128 wqSimd_Zxy(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); }
inline __m128 wqSimd_Cross(__m128 a, __m128 b) {
  return _mm_sub_ps(_mm_mul_ps(wqSimd_Yzx(a), wqSimd_Zxy(b)), _mm_mul_ps(wqSimd_Zxy(a), wqSimd_Yzx(b)));
}

inline wqVector operator+(const wqVector& a, const wqVector& b) {
  return wqVec_From(_mm_add_ps(wqSimd_Load(a), wqSimd_Load(b)));
}
inline wqVector operator-(const wqVector& a, const wqVector& b) {
  return wqVec_From(_mm_sub_ps(wqSimd_Load(a), wqSimd_Load(b)));
}
inline wqVector operator-(const wqVector& a) {
  return wqVec_From(_mm_xor_ps(wqSimd_Load(a), _mm_set1_ps(-0.0f)));
}
inline wqVector operator*(const wqVector& a, float s) {
  return wqVec_From(_mm_mul_ps(wqSimd_Load(a), _mm_set1_ps(s)));
}
inline wqVector operator*(float s, const wqVector& a) { return a * s; }
inline wqVector wqVec_Mul(const wqVector& a, const wqVector& b) {
  return wqVec_From(_mm_mul_ps(wqSimd_Load(a), wqSimd_Load(b)));
}
// (a < b ? a : b) per lane, as min_ps has it.
inline wqVector wqVec_Min(const wqVector& a, const wqVector& b) {
  return wqVec_From(_mm_min_ps(wqSimd_Load(a), wqSimd_Load(b)));
}
inline wqVector wqVec_Max(const wqVector& a, const wqVector& b) {
  return wqVec_From(_mm_max_ps(wqSimd_Load(a), wqSimd_Load(b)));
}
inline wqVector wqVec_Abs(const wqVector& a) {
  return wqVec_From(_mm_andnot_ps(_mm_set1_ps(-0.0f), wqSimd_Load(a)));
}

// In lanes, summed (x + y) + z as the scalar form would: the same bits, fewer instructions.
inline float wqVec_Dot3(const wqVector& a, const wqVector& b) {
  __m128 m = _mm_mul_ps(wqSimd_Load(a), wqSimd_Load(b));
  __m128 s = _mm_add_ss(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1)));
  return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehl_ps(m, m)));
}
inline float wqVec_LengthSq3(const wqVector& a) { return wqVec_Dot3(a, a); }
inline float wqVec_Length3(const wqVector& a) { return std::sqrt(wqVec_LengthSq3(a)); }

// The lanes x, y, z kept, w cleared.
inline __m128 wqVec_MaskXyz(__m128 m) {
  return _mm_and_ps(m, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}
inline wqVector wqVec_Cross(const wqVector& a, const wqVector& b) {
  return wqVec_From(wqVec_MaskXyz(wqSimd_Cross(wqSimd_Load(a), wqSimd_Load(b))));
}
// The point or direction part only: w cleared.
inline wqVector wqVec_Xyz(const wqVector& a) { return wqVec_From(wqVec_MaskXyz(wqSimd_Load(a))); }

// v / |v|, or the fallback when v has no direction (|v|^2 at or below tau).
inline wqVector wqVec_NormalizeOr(const wqVector& v, const wqVector& fallback) {
  float len2 = wqVec_LengthSq3(v);
  return len2 > WQ_TAU ? wqVec_Xyz(v) * (1.0f / std::sqrt(len2)) : fallback;
}

// Reciprocal that gives 0 for magnitudes at or below tau instead of infinities.
inline float wqSafeRecip(float v) { return std::fabs(v) > WQ_TAU ? 1.0f / v : 0.0f; }

// The step's reciprocal: the processor's estimate refined by one Newton step, r (2 - x r), and 0
// for magnitudes at or below tau.
inline float wqFastRecip(float x) {
  if (!(std::fabs(x) > WQ_TAU)) return 0.0f;
  float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
  return r * (2.0f - x * r);
}

// 1 / sqrt(s) from the estimate refined by one Newton step, r (1.5 - 0.5 s r^2).
inline float wqFastRsqrt(float s) {
  float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
  return r * (1.5f - 0.5f * s * r * r);
}

// Finite: the exponent bits are not all ones (no infinity, no NaN).
inline bool wqIsFinite(float v) {
  uint32_t bits;
  memcpy(&bits, &v, sizeof(bits));
  return (bits & 0x7F800000u) != 0x7F800000u;
}
inline bool wqVec_IsFinite3(const wqVector& v) {
  return wqIsFinite(v.x) && wqIsFinite(v.y) && wqIsFinite(v.z);
}
inline bool wqQuat_IsFinite(const wqQuat& q) {
  return wqIsFinite(q.x) && wqIsFinite(q.y) && wqIsFinite(q.z) && wqIsFinite(q.w);
}
inline float wqQuat_LengthSq(const wqQuat& q) {
  return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
}

inline __m128 wqSimd_LoadQuat(const wqQuat& q) { return _mm_load_ps(&q.x); }
inline wqQuat wqQuat_From(__m128 m) {
  wqQuat q;
  _mm_store_ps(&q.x, m);
  return q;
}
inline __m128 wqSimd_SplatW(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }
// x + y + z, and x + y + z + w, in lane 0 of the result.
inline float wqSimd_Sum3(__m128 m) {
  __m128 y = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1));
  __m128 z = _mm_movehl_ps(m, m);
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(m, y), z));
}
inline float wqSimd_Sum4(__m128 m) {
  return wqSimd_Sum3(m) + _mm_cvtss_f32(wqSimd_SplatW(m));
}

// rotate(q, v) = v + 2w (q.xyz x v) + 2 q.xyz x (q.xyz x v), as t = 2 (q.xyz x v).
inline __m128 wqSimd_QuatRotate(__m128 q, __m128 v) {
  __m128 u = wqVec_MaskXyz(q);
  __m128 t = _mm_mul_ps(wqSimd_Cross(u, v), _mm_set1_ps(2.0f));
  __m128 r = _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(t, wqSimd_SplatW(q))), wqSimd_Cross(u, t));
  return wqVec_MaskXyz(r);
}
inline __m128 wqSimd_QuatConjugate(__m128 q) {
  return _mm_xor_ps(q, _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, INT32_MIN, INT32_MIN)));
}
// q + s ((v, 0) (x) q) for a spin v in the world frame, q + s (q (x) (v, 0)) in the body frame:
// the vector part q.w v + v x q.xyz (world) or q.xyz x v (body), the scalar part -q.xyz . v.
inline __m128 wqSimd_QuatSpin(__m128 q, __m128 v, float s, bool bodyFrame) {
  __m128 u = wqVec_MaskXyz(q);
  __m128 cross = bodyFrame ? wqSimd_Cross(u, v) : wqSimd_Cross(v, u);
  __m128 vec = wqVec_MaskXyz(_mm_add_ps(_mm_mul_ps(wqSimd_SplatW(q), v), cross));
  __m128 scalar = _mm_and_ps(_mm_set1_ps(-wqSimd_Sum3(_mm_mul_ps(u, v))),
                             _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0)));
  return _mm_add_ps(q, _mm_mul_ps(_mm_or_ps(vec, scalar), _mm_set1_ps(s)));
}
inline __m128 wqSimd_QuatNormalizeFast(__m128 q) {
  return _mm_mul_ps(q, _mm_set1_ps(wqFastRsqrt(wqSimd_Sum4(_mm_mul_ps(q, q)))));
}

inline wqVector wqQuat_Rotate(const wqQuat& q, const wqVector& v) {
  return wqVec_From(wqSimd_QuatRotate(wqSimd_LoadQuat(q), wqSimd_Load(v)));
}
inline wqVector wqQuat_InvRotate(const wqQuat& q, const wqVector& v) {
  return wqVec_From(wqSimd_QuatRotate(wqSimd_QuatConjugate(wqSimd_LoadQuat(q)), wqSimd_Load(v)));
}

inline wqQuat wqQuat_Conjugate(const wqQuat& q) { return {-q.x, -q.y, -q.z, q.w}; }

// a (x) b, the Hamilton product.
inline wqQuat wqQuat_Mul(const wqQuat& a, const wqQuat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// q + s ((v, 0) (x) q): a rotation advanced by the small angle s v given in the world frame.
inline wqQuat wqQuat_AddWorldSpin(const wqQuat& q, const wqVector& v, float s) {
  return wqQuat_From(wqSimd_QuatSpin(wqSimd_LoadQuat(q), wqSimd_Load(v), s, false));
}

// q + s (q (x) (v, 0)): the same with v in the body frame.
inline wqQuat wqQuat_AddBodySpin(const wqQuat& q, const wqVector& v, float s) {
  return wqQuat_From(wqSimd_QuatSpin(wqSimd_LoadQuat(q), wqSimd_Load(v), s, true));
}

// q / |q| through the refined estimate; callers test |q|^2 first where a zero can arrive.
inline wqQuat wqQuat_NormalizeFast(const wqQuat& q) {
  return wqQuat_From(wqSimd_QuatNormalizeFast(wqSimd_LoadQuat(q)));
}

// Columns of the rotation matrix of a unit quaternion.
inline wqMat33 wqQuat_ToMat33(const wqQuat& q) {
  float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
  float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  return {{1.0f - (yy + zz), xy + wz, xz - wy, 0.0f},
          {xy - wz, 1.0f - (xx + zz), yz + wx, 0.0f},
          {xz + wy, yz - wx, 1.0f - (xx + yy), 0.0f}};
}

inline wqVector wqMat33_Mul(const wqMat33& m, const wqVector& v) {
  __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wqSimd_Load(m.ex), _mm_set1_ps(v.x)),
                                   _mm_mul_ps(wqSimd_Load(m.ey), _mm_set1_ps(v.y))),
                        _mm_mul_ps(wqSimd_Load(m.ez), _mm_set1_ps(v.z)));
  return wqVec_From(wqVec_MaskXyz(r));
}
// M^T v: a direction in the frame of the matrix's columns.
inline wqVector wqMat33_MulT(const wqMat33& m, const wqVector& v) {
  return {wqVec_Dot3(m.ex, v), wqVec_Dot3(m.ey, v), wqVec_Dot3(m.ez, v), 0.0f};
}
inline wqMat33 wqMat33_MulMat(const wqMat33& a, const wqMat33& b) {
  return {wqMat33_Mul(a, b.ex), wqMat33_Mul(a, b.ey), wqMat33_Mul(a, b.ez)};
}
inline wqMat33 wqMat33_Transpose(const wqMat33& m) {
  return {{m.ex.x, m.ey.x, m.ez.x, 0.0f}, {m.ex.y, m.ey.y, m.ez.y, 0.0f},
          {m.ex.z, m.ey.z, m.ez.z, 0.0f}};
}
inline wqMat33 wqMat33_Scale(const wqMat33& m, float s) { return {m.ex * s, m.ey * s, m.ez * s}; }
inline wqMat33 wqMat33_Add(const wqMat33& a, const wqMat33& b) {
  return {a.ex + b.ex, a.ey + b.ey, a.ez + b.ez};
}
inline wqMat33 wqMat33_Zero() { return {wqVec_Zero(), wqVec_Zero(), wqVec_Zero()}; }
inline wqMat33 wqMat33_Identity() {
  return {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
}
inline float wqMat33_Determinant(const wqMat33& m) {
  return wqVec_Dot3(m.ex, wqVec_Cross(m.ey, m.ez));
}

// K x = b by Cramer's rule; a singular K gives the zero vector. The fourth lane repeats z.
inline wqVector wqMat33_Solve33(const wqMat33& k, const wqVector& b) {
  float r = wqFastRecip(wqMat33_Determinant(k));
  float x = r * wqVec_Dot3(b, wqVec_Cross(k.ey, k.ez));
  float y = r * wqVec_Dot3(k.ex, wqVec_Cross(b, k.ez));
  float z = r * wqVec_Dot3(k.ex, wqVec_Cross(k.ey, b));
  return {x, y, z, z};
}

// Inverse by cofactors; a singular matrix gives the zero matrix.
inline wqMat33 wqMat33_GetInverse(const wqMat33& k) {
  float r = wqFastRecip(wqMat33_Determinant(k));
  wqMat33 rows = {wqVec_Cross(k.ey, k.ez) * r, wqVec_Cross(k.ez, k.ex) * r,
                  wqVec_Cross(k.ex, k.ey) * r};
  return wqMat33_Transpose(rows);
}

// The world inverse inertia R invI R^T of a body whose rotation matrix is r.
inline wqMat33 wqWorldInverseInertia(const wqMat33& r, const wqMat33& inverseInertia) {
  return wqMat33_MulMat(wqMat33_MulMat(r, inverseInertia), wqMat33_Transpose(r));
}

// x scaled down to length limit when longer.
inline wqVector wqVec_ClampLength(const wqVector& x, float limit) {
  float ll = wqVec_LengthSq3(x);
  if (ll > limit * limit) return x * (limit * wqFastRsqrt(ll));
  return x;
}

// The same solution with a fourth lane of 0.
inline wqVector wqMat33_Solve33Clean(const wqMat33& k, const wqVector& b) {
  wqVector x = wqMat33_Solve33(k, b);
  x.w = 0.0f;
  return x;
}

// The symmetric 2x2 block [a c; c d] with a = ex.x, c = ex.y, d = ey.y; ey.x is never read.
inline wqMat33 wqMat33_GetSymInverse22(const wqMat33& k) {
  float a = k.ex.x, c = k.ex.y, d = k.ey.y;
  float r = wqFastRecip(a * d - c * c);
  return {{r * d, -r * c, 0.0f, 0.0f}, {-r * c, r * a, 0.0f, 0.0f}, wqVec_Zero()};
}

inline wqVector wqMat33_Solve22(const wqMat33& k, const wqVector& b) {
  float a = k.ex.x, c = k.ex.y, d = k.ey.y;
  float r = wqFastRecip(a * d - c * c);
  return {r * (d * b.x - c * b.y), r * (a * b.y - c * b.x), 0.0f, 0.0f};
}

// The matrix of r x v: its columns are r x e_j.
inline wqMat33 wqMat33_Cross(const wqVector& r) {
  return {{0.0f, r.z, -r.y, 0.0f}, {-r.z, 0.0f, r.x, 0.0f}, {r.y, -r.x, 0.0f, 0.0f}};
}

// v / |v| over x, y, z through the refined estimate; callers test |v|^2 first where a zero can
// arrive.
inline wqVector wqVec_NormalizeFast3(const wqVector& v) {
  return wqVec_Xyz(v) * wqFastRsqrt(wqVec_LengthSq3(v));
}

inline float wqQuat_Dot(const wqQuat& a, const wqQuat& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline wqQuat wqQuat_Negate(const wqQuat& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// The unit quaternion of a rotation matrix given by its columns m0, m1, m2, from the largest of
// the trace and the three diagonal terms.
inline wqQuat wqQuat_FromMat33(const wqVector& m0, const wqVector& m1, const wqVector& m2) {
  float t = m0.x + m1.y + m2.z;
  wqQuat q;
  if (t + 1.0f >= 1.0f) {
    q = {m1.z - m2.y, m2.x - m0.z, m0.y - m1.x, 1.0f + t};
  } else if (m0.x > m1.y && m0.x > m2.z) {
    q = {1.0f + m0.x - m1.y - m2.z, m0.y + m1.x, m0.z + m2.x, m1.z - m2.y};
  } else if (m1.y > m2.z) {
    q = {m0.y + m1.x, 1.0f + m1.y - m2.z - m0.x, m1.z + m2.y, m2.x - m0.z};
  } else {
    q = {m0.z + m2.x, m1.z + m2.y, 1.0f + m2.z - m0.x - m1.y, m0.y - m1.x};
  }
  return wqQuat_NormalizeFast(q);
}

// The fast two-argument arc tangent, within 0.005 rad of the true angle.
inline float wqAtan2(float y, float x) {
  constexpr float pi = 3.14159274f, halfPi = 1.57079637f;
  if (x == 0.0f) return y > 0.0f ? halfPi : (y == 0.0f ? 0.0f : -halfPi);
  float z = y / x;
  if (std::fabs(z) < 1.0f) {
    float a = z / (1.0f + 0.28f * z * z);
    if (x < 0.0f) return y >= 0.0f ? a + pi : a - pi;
    return a;
  }
  float a = halfPi - z / (z * z + 0.28f);
  return y < 0.0f ? a - pi : a;
}
