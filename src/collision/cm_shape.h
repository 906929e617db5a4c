#pragma once
// Collision shapes by index, as other subsystems test points against them.

#include <cstdint>

// True when the point (relative to the shape's origin) lies inside the collision shape.
bool CM_ShapeContainsPoint(uint16_t shape, const float* point);
