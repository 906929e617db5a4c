#pragma once
// 3x3 axes, 4x3 rigid transforms, 4x4 matrices and general row-major products. Row vectors:
// a point transforms as p' = p·R + t with the translation in the last row.

#include "core/math/math_types.h"

void Mat33_Identity(Mat33 out);
void Mat33_SetIdentity(Mat33 out);
void Math_Copy9(const float* in, float* out);
void Mat33_Transpose(const Mat33 in, Mat33 out);
void Mat33_TransposeTo(const Mat33 in, Mat33 out);
void Mat33_Multiply(const Mat33 a, const Mat33 b, Mat33 out);
// Singular matrices are not detected.
void Mat33_Inverse(const Mat33 m, Mat33 out);
// out_i = row_i · v
void Mat33_TransformVector(const vec3_t v, const Mat33 m, vec3_t out);
void Mat33_RotateVector(const vec3_t v, const Mat33 m, vec3_t out);
// out = v·m
void Mat33_TransposeTransformVector(const vec3_t v, const Mat33 m, vec3_t out);
void Mat33_TransposeTransformVector(const Mat33 m, const vec3_t v, vec3_t out);
// Rotation by radians about a unit axis, counter-clockwise, applied as row_i · point.
void Mat33_FromAxisAngle(const vec3_t axis, float radians, Mat33 out);
void Math_RotatePointAroundVector(vec3_t out, const vec3_t dir, const vec3_t point, float degrees);
void Mat33_RotationZ(Mat33 out, float degrees);

// Apply a, then b.
void Mat43_Multiply(const Mat43 a, const Mat43 b, Mat43 out);
void Mat43_InverseRigid(const Mat43 m, Mat43 out);
void Mat43_TransformPoint(const vec3_t p, const Mat43 m, vec3_t out);
void Mat43_InverseTransformPoint(const vec3_t p, const Mat43 m, vec3_t out);

void Mat44_Identity(Mat44 out);
void Mat44_Multiply(const Mat44 a, const Mat44 b, Mat44 out);
void Mat44_Transpose(const Mat44 in, Mat44 out);
// out = v·m
void Mat44_TransformVec4(const vec4_t v, const Mat44 m, vec4_t out);
// Singular matrices are not detected.
void Mat44_Inverse(const Mat44 m, Mat44 out);

// Row-major general products: out is m×p; an inner size of 0 writes zeros.
void Mat_Multiply(int m, int n, int p, const float* a, const float* b, float* out);
// b is p×n.
void Mat_MultiplyTransposeB(int m, int n, int p, const float* a, const float* b, float* out);
// a is n×m.
void Mat_MultiplyTransposeA(int m, int n, int p, const float* a, const float* b, float* out);
