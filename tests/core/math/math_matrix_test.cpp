/*
 * Checks the 3x3, 4x3, 4x4 and free-size matrix routines on inputs small enough to follow by hand.
 * Inverses are tested twice, against a table and by multiplying back to the identity. The
 * transform tests also fix the conventions: Mat33_TransformVector takes the dot product of each
 * row with the vector, while the 4x3 and 4x4 transforms multiply a row vector from the left and
 * keep the translation in the last row. The last tests fix the summation order and the behaviour
 * for empty sizes.
 */
#include "core/math/math_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

// Expected values by hand on integer matrices; the general inverses were computed exactly with
// python3's fractions and printed as doubles.

static void ExpectVec3Near(const float* got, float x, float y, float z, float tol) {
  // A tolerance of 0 is allowed and demands equal values, which several callers use for integer
  // results.
  EXPECT_NEAR(got[0], x, tol);
  EXPECT_NEAR(got[1], y, tol);
  EXPECT_NEAR(got[2], z, tol);
}

TEST(MathMatrix, Mat33Basics) {
  Mat33 m;
  Mat33_Identity(m);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(m[i][j], i == j ? 1.0f : 0.0f);
  // Filled with fives so that an element the call fails to write shows up.
  Mat33 s = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
  Mat33_SetIdentity(s);
  EXPECT_EQ(s[0][1], 0.0f);
  EXPECT_EQ(s[2][2], 1.0f);

  const Mat33 a = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  Mat33 t;
  Mat33_Transpose(a, t);
  EXPECT_EQ(t[0][1], 4.0f);
  EXPECT_EQ(t[2][0], 3.0f);
  Mat33 inPlace = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // Source and destination are the same matrix here, so the routine must not overwrite an element
  // before its mirror has been read: [0][2] has to receive the old 7 from [2][0].
  Mat33_TransposeTo(inPlace, inPlace);
  EXPECT_EQ(inPlace[0][2], 7.0f);
  EXPECT_EQ(inPlace[2][0], 3.0f);

  float copy[9];
  Math_Copy9(&a[0][0], copy);
  EXPECT_EQ(copy[8], 9.0f);
  // The copy runs row by row, so element 3 is row 1, column 0.
  EXPECT_EQ(copy[3], 4.0f);

  const Mat33 b = {{0, 1, 0}, {1, 0, 0}, {2, 0, 1}};
  Mat33 ab;
  Mat33_Multiply(a, b, ab);
  // Row 0 is 1·(0,1,0) + 2·(1,0,0) + 3·(2,0,1) = (8, 1, 3); b·a would give other numbers, so the
  // operand order is fixed too.
  const Mat33 expected = {{8, 1, 3}, {17, 4, 6}, {26, 7, 9}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(ab[i][j], expected[i][j]);
}

TEST(MathMatrix, Mat33InverseTable) {
  struct Case {
    Mat33 m;
    Mat33 inverse;
  };
  const float third = 1.0f / 3.0f;
  // The third matrix has determinant 2·(3 - 2) + 1·(1 - 0) = 3, which is why its inverse consists
  // of thirds.
  const Case cases[] = {
      {{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}, {{0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 0.125f}}},
      {{{1, 2, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, -2, 0}, {0, 1, 0}, {0, 0, 1}}},
      {{{2, -1, 0}, {1, 3, 2}, {0, 1, 1}},
       {{third, third, -2 * third}, {-third, 2 * third, -4 * third}, {third, -2 * third, 7 * third}}},
  };
  for (const Case& c : cases) {
    Mat33 inv;
    Mat33_Inverse(c.m, inv);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) EXPECT_NEAR(inv[i][j], c.inverse[i][j], 1e-6f) << i << "," << j;
    Mat33 product;
    Mat33_Multiply(c.m, inv, product);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) EXPECT_NEAR(product[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
  }
  // A singular matrix is not detected: the division by zero shows.
  const Mat33 singular = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Mat33 inv;
  Mat33_Inverse(singular, inv);
  // The cofactor for this element is 1 and the determinant is 0, so the quotient is infinite;
  // callers have to rule out singular input themselves.
  EXPECT_FALSE(std::isfinite(inv[0][0]));
}

TEST(MathMatrix, TransformAndTransposeTransform) {
  // The matrix is not symmetric, so mixing up rows and columns changes the result: the row
  // products give (-2, -2, -3) and the column products (-6, -6, -7).
  const Mat33 m = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
  const vec3_t v = {1, 0, -1};
  vec3_t out;
  Mat33_TransformVector(v, m, out);  // row_i · v
  ExpectVec3Near(out, -2, -2, -3, 0);
  Mat33_RotateVector(v, m, out);
  ExpectVec3Near(out, -2, -2, -3, 0);
  Mat33_TransposeTransformVector(v, m, out);  // row0 - row2
  ExpectVec3Near(out, -6, -6, -7, 0);
  // The same product through the overload that takes the matrix first.
  Mat33_TransposeTransformVector(m, v, out);
  ExpectVec3Near(out, -6, -6, -7, 0);
}

TEST(MathMatrix, AxisAngleRotationsAreCounterClockwise) {
  struct Case {
    vec3_t axis;
    float degrees;
    vec3_t point, result;
  };
  const Case cases[] = {
      {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 1}, 180, {1, 2, 3}, {-1, -2, 3}},
      {{0.57735027f, 0.57735027f, 0.57735027f}, 120, {1, 0, 0}, {0, 1, 0}},  // cycles the axes
  };
  for (const Case& c : cases) {
    vec3_t out;
    Math_RotatePointAroundVector(out, c.axis, c.point, c.degrees);
    ExpectVec3Near(out, c.result[0], c.result[1], c.result[2], 2e-6f);
    Mat33 m;
    // The matrix builder takes radians and the point rotation above takes degrees, hence the
    // factor π/180; both must turn the point the same way.
    Mat33_FromAxisAngle(c.axis, c.degrees * 0.017453292f, m);
    Mat33_TransformVector(c.point, m, out);
    ExpectVec3Near(out, c.result[0], c.result[1], c.result[2], 2e-6f);
  }
  Mat33 z;
  Mat33_RotationZ(z, 90.0f);
  vec3_t out;
  const vec3_t x = {1, 0, 0};
  Mat33_TransformVector(x, z, out);
  ExpectVec3Near(out, 0, 1, 0, 1e-6f);
  // The sign tells the convention apart: with rows dotted against the vector, turning x to y needs
  // +1 at [1][0] and -1 at [0][1]. The transposed matrix would turn clockwise.
  EXPECT_NEAR(z[0][1], -1.0f, 1e-6f);
}

TEST(MathMatrix, Mat43ComposeAndInvert) {
  // a moves by (1, 2, 3); b turns 90 degrees about z (x → y) and moves by (10, 0, 0).
  const Mat43 a = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}};
  // Points are row vectors here, so row 0 is the image of x, row 1 the image of y, and row 3 the
  // translation.
  const Mat43 b = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 0, 0}};
  Mat43 ab;
  // The left operand acts first. Swapping them would turn p to (0, 1, 0), move it to (10, 1, 0)
  // and then to (11, 3, 3).
  Mat43_Multiply(a, b, ab);
  const vec3_t p = {1, 0, 0};
  vec3_t out;
  Mat43_TransformPoint(p, ab, out);  // (2, 2, 3) turned is (-2, 2, 3), moved (8, 2, 3)
  ExpectVec3Near(out, 8, 2, 3, 0);

  Mat43 inv;
  // ab has no scale, so its rotation is undone by the transpose. Its translation (8, 1, 3) turned
  // back is (1, -8, 3), which makes the last row of the inverse (-1, 8, -3).
  Mat43_InverseRigid(ab, inv);
  vec3_t back;
  Mat43_TransformPoint(out, inv, back);
  ExpectVec3Near(back, 1, 0, 0, 0);
  // Does the same in one step from ab itself, without building the inverse.
  Mat43_InverseTransformPoint(out, ab, back);
  ExpectVec3Near(back, 1, 0, 0, 0);

  Mat43 both;
  Mat43_Multiply(ab, inv, both);
  // Row 3 has no diagonal element in a 4x3 matrix, so this also requires a zero translation.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(both[i][j], (i == j) ? 1.0f : 0.0f);
}

TEST(MathMatrix, Mat44MultiplyTransposeTransform) {
  const Mat44 a = {{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {3, 0, 0, 1}};
  const Mat44 b = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 2}};
  Mat44 ab;
  Mat44_Multiply(a, b, ab);
  const Mat44 expected = {{1, 0, 2, 0}, {0, 0, 1, 0}, {0, 2, 0, 0}, {3, 0, 0, 2}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(ab[i][j], expected[i][j]);

  Mat44 t;
  Mat44_Transpose(a, t);
  EXPECT_EQ(t[0][3], 3.0f);
  EXPECT_EQ(t[1][0], 2.0f);

  Mat44 id;
  Mat44_Identity(id);
  const vec4_t v = {1, 2, 3, 1};
  vec4_t out;
  Mat44_TransformVec4(v, id, out);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], v[i]);
  // Column 0 gives 1·1 + 3·1·0 + 1·3 = 4, taking the 3 from the last row; multiplying from the
  // other side would give 1·1 + 2·2 = 5.
  Mat44_TransformVec4(v, a, out);  // v·a
  EXPECT_EQ(out[0], 4.0f);
  EXPECT_EQ(out[1], 4.0f);
  EXPECT_EQ(out[2], 6.0f);
  EXPECT_EQ(out[3], 1.0f);
}

TEST(MathMatrix, Mat44InverseTable) {
  struct Case {
    Mat44 m;
    Mat44 inverse;
    float tol;
  };
  // The diagonal and translation cases involve only values that floats hold exactly, so they allow
  // no error. The entries of the third inverse are multiples of 1/42 and need a tolerance.
  const Case cases[] = {
      {{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 16}},
       {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {0, 0, 0, 0.0625f}},
       0.0f},
      {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}},
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -2, -3, 1}},
       0.0f},
      {{{2, 1, 0, 3}, {0, 1, 4, 1}, {1, 0, 2, 0}, {5, 2, 1, 1}},
       {{0.047619048f, -0.23809524f, 0.42857143f, 0.095238095f},
        {-0.30952381f, 0.54761905f, -1.2857143f, 0.38095238f},
        {-0.023809524f, 0.11904762f, 0.28571429f, -0.047619048f},
        {0.40476190f, -0.023809524f, 0.14285714f, -0.19047619f}},
       1e-6f},
  };
  for (const Case& c : cases) {
    Mat44 inv;
    Mat44_Inverse(c.m, inv);
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) EXPECT_NEAR(inv[i][j], c.inverse[i][j], c.tol) << i << "," << j;
  }
}

TEST(MathMatrix, Mat44InverseRoundTrip) {
  // A rotation about (1, 2, 2)/3 by 40 degrees, scaled by 3, moved by (100, -50, 7), with a
  // projective column.
  Mat33 r;
  const vec3_t axis = {1.0f / 3, 2.0f / 3, 2.0f / 3};
  Mat33_FromAxisAngle(axis, 0.6981317f, r);
  Mat44 m;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) m[i][j] = 3.0f * r[i][j];
    m[i][3] = 0.0f;
  }
  // Makes the fourth coordinate depend on z, so a shortcut that assumes a last column of (0, 0, 0,
  // 1) would fail here.
  m[2][3] = 1.0f;
  m[3][0] = 100.0f;
  m[3][1] = -50.0f;
  m[3][2] = 7.0f;
  m[3][3] = 0.5f;
  Mat44 inv;
  Mat44_Inverse(m, inv);
  Mat44 product;
  // The inverse is checked from both sides; the tolerance is wider than in the table because
  // entries up to 100 enlarge the rounding errors that have to cancel.
  Mat44_Multiply(m, inv, product);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(product[i][j], i == j ? 1.0f : 0.0f, 1e-4f) << i << "," << j;
  Mat44_Multiply(inv, m, product);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(product[i][j], i == j ? 1.0f : 0.0f, 1e-4f) << i << "," << j;
}

TEST(MathMatrix, GeneralProducts) {
  const float a[2 * 3] = {1, 2, 3, 4, 5, 6};       // 2×3
  const float b[3 * 2] = {7, 8, 9, 10, 11, 12};    // 3×2
  const float expected[2 * 2] = {58, 64, 139, 154};
  float out[4];
  // The sizes are rows of the result, inner length and columns of the result. The first element is
  // 1·7 + 2·9 + 3·11 = 58.
  Mat_Multiply(2, 3, 2, a, b, out);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], expected[i]);

  const float bT[2 * 3] = {7, 9, 11, 8, 10, 12};   // bᵀ, 2×3
  Mat_MultiplyTransposeB(2, 3, 2, a, bT, out);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], expected[i]);

  const float aT[3 * 2] = {1, 4, 2, 5, 3, 6};      // aᵀ, 3×2
  // The sizes still describe the product a·b, not the stored shape of the transposed operand, so
  // they stay 2, 3, 2 although aT is 3×2.
  Mat_MultiplyTransposeA(2, 3, 2, aT, b, out);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], expected[i]);
}

TEST(MathMatrix, GeneralProductSumsInOrder) {
  // In f32, 1e8 + 1 is 1e8: summing in order gives ((1e8 + 1) - 1e8) + 1 + 1 = 2.
  const float row[5] = {1e8f, 1.0f, -1e8f, 1.0f, 1.0f};
  const float ones[5] = {1, 1, 1, 1, 1};
  float out = 0.0f;
  Mat_Multiply(1, 5, 1, row, ones, &out);
  EXPECT_EQ(out, 2.0f);
  Mat_MultiplyTransposeB(1, 5, 1, row, ones, &out);
  EXPECT_EQ(out, 2.0f);
  Mat_MultiplyTransposeA(1, 5, 1, row, ones, &out);
  EXPECT_EQ(out, 2.0f);
  // Nine terms: two blocks of four, then one.
  const float nine[9] = {1e8f, 1, 1, 1, -1e8f, 1, 1, 1, 1};
  const float nineOnes[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  Mat_Multiply(1, 9, 1, nine, nineOnes, &out);
  // In order, the first three ones vanish into 1e8, -1e8 brings the sum to 0, and the last four
  // ones give 4. Adding up each block of four on its own would give 1e8, -1e8 and 1, so 1 in
  // total.
  EXPECT_EQ(out, 4.0f);
}

TEST(MathMatrix, GeneralProductEdgeSizes) {
  const float a[4] = {1, 2, 3, 4};
  // The sevens separate an output that was written with zeros from one that was left alone.
  float out[4] = {7, 7, 7, 7};
  Mat_Multiply(2, 0, 2, a, a, out);  // inner size 0: zeros
  for (float v : out) EXPECT_EQ(v, 0.0f);
  float untouched[4] = {7, 7, 7, 7};
  Mat_Multiply(0, 2, 2, a, a, untouched);
  Mat_Multiply(2, 2, 0, a, a, untouched);
  Mat_MultiplyTransposeA(0, 2, 2, a, a, untouched);
  // A negative size counts as empty, like 0.
  Mat_MultiplyTransposeB(2, 2, -1, a, a, untouched);
  for (float v : untouched) EXPECT_EQ(v, 7.0f);
}
