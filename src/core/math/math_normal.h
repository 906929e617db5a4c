#pragma once
// Packed vector formats (10:10:10:2 normals, 11:11:10 small floats) and the table of 162
// fixed unit directions through which a direction travels as one byte.

#include <cstdint>

#include "core/math/math_types.h"

constexpr int MATH_BYTE_DIR_COUNT = 162;

uint32_t Vec3_PackNormal(const vec3_t v);
void Vec3_UnpackNormal(uint32_t packed, vec3_t out);
void Vec3_UnpackNormalW(uint32_t packed, vec3_t out, float* w);
void Vec3_UnpackR11G11B10(uint32_t packed, vec3_t out);

// An index beyond the table gives the zero vector.
void Math_ByteToDir(int index, vec3_t out);
// The closest table row by dot product; null or a vector with no positive dot gives 0.
uint8_t Math_DirToByte(const float* v);
