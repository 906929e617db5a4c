#pragma once

// The vector, matrix and quaternion types every subsystem shares. All of them are plain f32
// arrays owned by the caller, so they decay to `float *` and can be laid over stored records.

typedef float vec2_t[2];
typedef float vec3_t[3];
typedef float vec4_t[4];

// Quaternion {x, y, z, w}, w last.
typedef float quat_t[4];

// Three rows; as an axis the rows are {forward, left, up}.
typedef float Mat33[3][3];
// Rigid transform: rows 0..2 the rotation, row 3 the translation (p' = p·R + t).
typedef float Mat43[4][3];
// Row-vector convention, translation in row 3.
typedef float Mat44[4][4];

// Quaternion-and-translation transform; `scale` is 2 / |quat|² as kept by its owner.
struct QuatTrans {
  quat_t quat;
  vec3_t trans;
  float scale;
};
static_assert(sizeof(QuatTrans) == 32, "QuatTrans is eight words");
