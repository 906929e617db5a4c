/*
 * Builds, multiplies, inverts and applies 3x3, 4x3 and 4x4 matrices, plus row-major products of
 * any size. The fixed-size products, transposes and inverses finish in local storage before
 * writing, so their output may be one of their inputs; the general products write directly and
 * need a separate output. Vectors are applied in two ways, as row dot products or as a row vector
 * times the matrix, and for a rotation one undoes the other. The 4x4 product and inverse use SSE
 * with unaligned loads and stores, so matrices need no 16-byte alignment.
 */
#include "core/math/math_matrix.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "core/math/math_angles.h"

void Mat33_Identity(Mat33 out) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out[i][j] = i == j ? 1.0f : 0.0f;
}

void Mat33_SetIdentity(Mat33 out) { Mat33_Identity(out); }

// memmove allows the two ranges to overlap.
void Math_Copy9(const float* in, float* out) { std::memmove(out, in, 9 * sizeof(float)); }

void Mat33_Transpose(const Mat33 in, Mat33 out) {
  Mat33 t;
  // The temporary matters for in-place use: writing straight to out would overwrite elements still
  // to be read.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) t[j][i] = in[i][j];
  std::memcpy(out, t, sizeof(t));
}

void Mat33_TransposeTo(const Mat33 in, Mat33 out) { Mat33_Transpose(in, out); }

void Mat33_Multiply(const Mat33 a, const Mat33 b, Mat33 out) {
  Mat33 r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  std::memcpy(out, r, sizeof(r));
}

void Mat33_Inverse(const Mat33 m, Mat33 out) {
  // These three cofactors serve twice, for the determinant along row 0 and as the first column of
  // the inverse. The other cofactors are likewise stored with row and column exchanged.
  float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  Mat33 r;
  r[0][0] = c00 / det;
  r[1][0] = c01 / det;
  r[2][0] = c02 / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  std::memcpy(out, r, sizeof(r));
}

void Mat33_TransformVector(const vec3_t v, const Mat33 m, vec3_t out) {
  float r[3];
  for (int i = 0; i < 3; i++) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  std::memcpy(out, r, sizeof(r));
}

void Mat33_RotateVector(const vec3_t v, const Mat33 m, vec3_t out) { Mat33_TransformVector(v, m, out); }

void Mat33_TransposeTransformVector(const vec3_t v, const Mat33 m, vec3_t out) {
  float r[3];
  // Multiplies by the transpose of what Mat33_TransformVector applies, so for a rotation matrix
  // this turns a vector back.
  for (int j = 0; j < 3; j++) r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
  std::memcpy(out, r, sizeof(r));
}

void Mat33_TransposeTransformVector(const Mat33 m, const vec3_t v, vec3_t out) {
  // Same operation with the arguments in the other order.
  Mat33_TransposeTransformVector(v, m, out);
}

void Mat33_FromAxisAngle(const vec3_t axis, float radians, Mat33 out) {
  float c = std::cos(radians);
  float s = std::sin(radians);
  // The axis must have unit length, otherwise the result also scales and skews. About z by 90
  // degrees, out[0][1] = -1 and out[1][0] = 1, so Mat33_TransformVector takes (1,0,0) to (0,1,0).
  float k = 1.0f - c;
  float x = axis[0];
  float y = axis[1];
  float z = axis[2];
  out[0][0] = x * x * k + c;
  out[0][1] = x * y * k - z * s;
  out[0][2] = x * z * k + y * s;
  out[1][0] = x * y * k + z * s;
  out[1][1] = y * y * k + c;
  out[1][2] = y * z * k - x * s;
  out[2][0] = x * z * k - y * s;
  out[2][1] = y * z * k + x * s;
  out[2][2] = z * z * k + c;
}

void Math_RotatePointAroundVector(vec3_t out, const vec3_t dir, const vec3_t point, float degrees) {
  Mat33 m;
  Mat33_FromAxisAngle(dir, degrees * MATH_DEG2RAD, m);
  Mat33_TransformVector(point, m, out);
}

void Mat33_RotationZ(Mat33 out, float degrees) {
  float a = degrees * MATH_DEG2RAD;
  float c = std::cos(a);
  float s = std::sin(a);
  // This is the layout of Mat33_FromAxisAngle for the axis (0,0,1). Applied as a row vector times
  // the matrix, it turns the opposite way.
  out[0][0] = c;
  out[0][1] = -s;
  out[0][2] = 0.0f;
  out[1][0] = s;
  out[1][1] = c;
  out[1][2] = 0.0f;
  out[2][0] = 0.0f;
  out[2][1] = 0.0f;
  out[2][2] = 1.0f;
}

void Mat43_Multiply(const Mat43 a, const Mat43 b, Mat43 out) {
  Mat43 r;
  // The loop includes row 3, so a's translation is turned by b before b's own is added. With a
  // moving by (1,0,0), and b mapping x to y and moving by (5,0,0), the combined translation is
  // (5,1,0).
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  for (int j = 0; j < 3; j++) r[3][j] += b[3][j];
  std::memcpy(out, r, sizeof(r));
}

void Mat43_InverseRigid(const Mat43 m, Mat43 out) {
  Mat43 r;
  // The transpose inverts the upper rows only if they are orthonormal; scale or skew would not be
  // undone.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[j][i] = m[i][j];
  // The new translation is the old one negated and turned by the inverse rotation, so that
  // applying m and then the result returns a point to its place.
  for (int j = 0; j < 3; j++) r[3][j] = -(m[3][0] * m[j][0] + m[3][1] * m[j][1] + m[3][2] * m[j][2]);
  std::memcpy(out, r, sizeof(r));
}

void Mat43_TransformPoint(const vec3_t p, const Mat43 m, vec3_t out) {
  float r[3];
  for (int j = 0; j < 3; j++) r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
  std::memcpy(out, r, sizeof(r));
}

void Mat43_InverseTransformPoint(const vec3_t p, const Mat43 m, vec3_t out) {
  // The translation comes off before the rotation is undone, the reverse of Mat43_TransformPoint.
  // The rows must be orthonormal here too. d holds the point, so out may be p.
  float d[3] = {p[0] - m[3][0], p[1] - m[3][1], p[2] - m[3][2]};
  for (int i = 0; i < 3; i++) out[i] = d[0] * m[i][0] + d[1] * m[i][1] + d[2] * m[i][2];
}

void Mat44_Identity(Mat44 out) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out[i][j] = i == j ? 1.0f : 0.0f;
}

// Each result row is the rows of b weighted by one row of a, summed in order.
void Mat44_Multiply(const Mat44 a, const Mat44 b, Mat44 out) {
  __m128 b0 = _mm_loadu_ps(b[0]);
  __m128 b1 = _mm_loadu_ps(b[1]);
  __m128 b2 = _mm_loadu_ps(b[2]);
  __m128 b3 = _mm_loadu_ps(b[3]);
  // Results wait here until a and b have been read completely, which lets out be either of them.
  __m128 rows[4];
  for (int i = 0; i < 4; i++) {
    __m128 r = _mm_mul_ps(_mm_set1_ps(a[i][0]), b0);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(a[i][1]), b1));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(a[i][2]), b2));
    rows[i] = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(a[i][3]), b3));
  }
  for (int i = 0; i < 4; i++) _mm_storeu_ps(out[i], rows[i]);
}

void Mat44_Transpose(const Mat44 in, Mat44 out) {
  Mat44 t;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) t[j][i] = in[i][j];
  std::memcpy(out, t, sizeof(t));
}

void Mat44_TransformVec4(const vec4_t v, const Mat44 m, vec4_t out) {
  float r[4];
  // The fourth component scales the last row: 1 adds the translation in full, 0 leaves a direction
  // unmoved.
  for (int j = 0; j < 4; j++) r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + v[3] * m[3][j];
  std::memcpy(out, r, sizeof(r));
}

// Cofactors four lanes at a time from 2x2 sub-determinant products of the transposed rows.
// The determinant's reciprocal is an exact division: the processor's reciprocal estimate
// differs between makers, and one Newton step on it reaches no more than this precision.
void Mat44_Inverse(const Mat44 m, Mat44 out) {
  const float* src = &m[0][0];
  // The half loads keep the other half of their first operand, so the register needs a defined
  // start value.
  __m128 tmp1 = _mm_setzero_ps();
  __m128 row0, row1, row2, row3;
  __m128 minor0, minor1, minor2, minor3;

  tmp1 = _mm_loadh_pi(_mm_loadl_pi(tmp1, reinterpret_cast<const __m64*>(src)),
                      reinterpret_cast<const __m64*>(src + 4));
  row1 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(src + 8)),
                      reinterpret_cast<const __m64*>(src + 12));
  // row0 and row2 receive columns 0 and 2 of m in order. row1 and row3 receive columns 1 and 3
  // with their halves exchanged, for example row1 = (m21, m31, m01, m11), which sets up the cross
  // products below.
  row0 = _mm_shuffle_ps(tmp1, row1, 0x88);
  row1 = _mm_shuffle_ps(row1, tmp1, 0xDD);
  tmp1 = _mm_loadh_pi(_mm_loadl_pi(tmp1, reinterpret_cast<const __m64*>(src + 2)),
                      reinterpret_cast<const __m64*>(src + 6));
  row3 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(src + 10)),
                      reinterpret_cast<const __m64*>(src + 14));
  row2 = _mm_shuffle_ps(tmp1, row3, 0x88);
  row3 = _mm_shuffle_ps(row3, tmp1, 0xDD);

  // Six blocks follow, one for each pair of rows. A block multiplies its pair and adds the
  // products, times a third row, to the minor of the remaining row; here row2 and row3 feed minor0
  // and minor1. Shuffle 0xB1 swaps neighbouring lanes and 0x4E swaps halves, giving the two
  // opposite-signed products of a 2x2 determinant.
  tmp1 = _mm_mul_ps(row2, row3);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
  minor0 = _mm_mul_ps(row1, tmp1);
  minor1 = _mm_mul_ps(row0, tmp1);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
  minor0 = _mm_sub_ps(_mm_mul_ps(row1, tmp1), minor0);
  minor1 = _mm_sub_ps(_mm_mul_ps(row0, tmp1), minor1);
  // Swapping halves moves terms to their final lanes. Lane 0 held m00 * (m32 * m13 - m12 * m33),
  // part of the cofactor of m21, which belongs in lane 2.
  minor1 = _mm_shuffle_ps(minor1, minor1, 0x4E);

  tmp1 = _mm_mul_ps(row1, row2);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
  minor0 = _mm_add_ps(_mm_mul_ps(row3, tmp1), minor0);
  minor3 = _mm_mul_ps(row0, tmp1);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
  minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row3, tmp1));
  minor3 = _mm_sub_ps(_mm_mul_ps(row0, tmp1), minor3);
  minor3 = _mm_shuffle_ps(minor3, minor3, 0x4E);

  tmp1 = _mm_mul_ps(_mm_shuffle_ps(row1, row1, 0x4E), row3);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
  // row2 stays half-swapped from here on, and the later blocks depend on it.
  row2 = _mm_shuffle_ps(row2, row2, 0x4E);
  minor0 = _mm_add_ps(_mm_mul_ps(row2, tmp1), minor0);
  minor2 = _mm_mul_ps(row0, tmp1);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
  minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row2, tmp1));
  minor2 = _mm_sub_ps(_mm_mul_ps(row0, tmp1), minor2);
  minor2 = _mm_shuffle_ps(minor2, minor2, 0x4E);

  tmp1 = _mm_mul_ps(row0, row1);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
  minor2 = _mm_add_ps(_mm_mul_ps(row3, tmp1), minor2);
  // The sign order differs between blocks because minor2 and minor3 were left negated or not by
  // earlier steps; reordering the blocks would break the alternating signs.
  minor3 = _mm_sub_ps(_mm_mul_ps(row2, tmp1), minor3);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
  minor2 = _mm_sub_ps(_mm_mul_ps(row3, tmp1), minor2);
  minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row2, tmp1));

  tmp1 = _mm_mul_ps(row0, row3);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
  minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row2, tmp1));
  minor2 = _mm_add_ps(_mm_mul_ps(row1, tmp1), minor2);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
  minor1 = _mm_add_ps(_mm_mul_ps(row2, tmp1), minor1);
  minor2 = _mm_sub_ps(minor2, _mm_mul_ps(row1, tmp1));

  tmp1 = _mm_mul_ps(row0, row2);
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
  minor1 = _mm_add_ps(_mm_mul_ps(row3, tmp1), minor1);
  minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row1, tmp1));
  tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
  minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row3, tmp1));
  minor3 = _mm_add_ps(_mm_mul_ps(row1, tmp1), minor3);

  // The determinant is the dot product of row0 and minor0, summed across lanes. Products (1,2,3,4)
  // become (4,6,4,6), and then lane 0 holds 10.
  __m128 det = _mm_mul_ps(row0, minor0);
  det = _mm_add_ps(_mm_shuffle_ps(det, det, 0x4E), det);
  det = _mm_add_ss(_mm_shuffle_ps(det, det, 0xB1), det);
  det = _mm_div_ss(_mm_set_ss(1.0f), det);
  // Only lane 0 holds the reciprocal, so it is spread to all four before scaling.
  det = _mm_shuffle_ps(det, det, 0x00);

  // The cofactors came from transposed rows, so they are stored without another transpose. m has
  // been read fully by now, so out may be m.
  _mm_storeu_ps(out[0], _mm_mul_ps(det, minor0));
  _mm_storeu_ps(out[1], _mm_mul_ps(det, minor1));
  _mm_storeu_ps(out[2], _mm_mul_ps(det, minor2));
  _mm_storeu_ps(out[3], _mm_mul_ps(det, minor3));
}

// The inner sums run in order, four terms per step and then the remainder.
static float InnerSum(int n, const float* a, int aStride, const float* b, int bStride) {
  float sum = 0.0f;
  int k = 0;
  // For n = 6 this loop takes terms 0 to 3 and the next takes 4 and 5. The additions go to one
  // running sum, so the split does not regroup them. With n = 0 neither loop runs.
  for (; k + 4 <= n; k += 4) {
    sum += a[k * aStride] * b[k * bStride];
    sum += a[(k + 1) * aStride] * b[(k + 1) * bStride];
    sum += a[(k + 2) * aStride] * b[(k + 2) * bStride];
    sum += a[(k + 3) * aStride] * b[(k + 3) * bStride];
  }
  for (; k < n; k++) sum += a[k * aStride] * b[k * bStride];
  return sum;
}

void Mat_Multiply(int m, int n, int p, const float* a, const float* b, float* out) {
  for (int i = 0; i < m; i++)
    for (int j = 0; j < p; j++) out[i * p + j] = InnerSum(n, a + i * n, 1, b + j, p);
}

void Mat_MultiplyTransposeB(int m, int n, int p, const float* a, const float* b, float* out) {
  for (int i = 0; i < m; i++)
    for (int j = 0; j < p; j++) out[i * p + j] = InnerSum(n, a + i * n, 1, b + j * n, 1);
}

void Mat_MultiplyTransposeA(int m, int n, int p, const float* a, const float* b, float* out) {
  for (int i = 0; i < m; i++)
    for (int j = 0; j < p; j++) out[i * p + j] = InnerSum(n, a + i, m, b + j, p);
}
