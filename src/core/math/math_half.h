#pragma once
// IEEE 754 binary16 conversions.

#include <cstdint>

#include "core/math/math_types.h"

float Math_HalfToFloat(uint16_t half);
// Nearest rounding with exact halfway values going away from zero; NaN becomes 0xFE00.
uint16_t Math_FloatToHalf(float value);
void Math_FloatToHalf3(const vec3_t v, uint16_t out[3]);
