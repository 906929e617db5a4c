#pragma once
// Culling tests of spheres and cones against boxes, used by the renderer's lights. A cone is an
// apex, a unit back axis (the cone opens toward -axis) and the cosine of its half angle.

#include "core/math/math_types.h"

struct MathBox {
  vec3_t centre;
  vec3_t halfSize;
};
static_assert(sizeof(MathBox) == 24, "a box is six words");

bool Math_SphereOutsideBox(const vec3_t centre, float radius, const MathBox* box);
bool Math_BoxOutsideCone(const vec3_t apex, const vec3_t axis, float cosHalfAngle, const MathBox* box);
bool Math_BoxOutsideSpot(const vec3_t apex, const vec3_t axis, float cosHalfAngle, float range,
                            const MathBox* box);
bool Math_ConeCullsSphere(const vec3_t apex, const vec3_t axis, float cosHalfAngle, const vec3_t centre,
                          float radius);
float Math_PointConeDistance(const vec3_t apex, const vec3_t axis, float cosHalfAngle, const vec3_t point);
