/*
 * Shapes linear amounts into eased ones and applies them, or an orientation's axes, to vectors.
 */
#include "core/text/com_ease.h"

#include <cmath>

#include "core/math/math_angles.h"

// Keeps the sign: 0.5 gives 0.75 and -0.5 gives -0.75.
float Com_EaseOutSigned(float x) { return x * (2.0f - fabsf(x)); }

// Needs x of at most 1; 0.75 gives 0.5.
float Com_EaseInCircular(float x) { return 1.0f - sqrtf(1.0f - x); }

void Com_AddRollOffset(vec3_t vector, float yaw, float amount, float rollScale, float distance) {
  if (amount == 0.0f) {
    return;
  }
  float e = Com_EaseOutSigned(amount);
  const vec3_t angles = {0.0f, yaw, e * rollScale};
  vec3_t right;
  Math_AngleVectors(angles, nullptr, right, nullptr);
  float scale = e * distance;
  for (int i = 0; i < 3; i++) {
    vector[i] += right[i] * scale;
  }
}

void Com_RotateByAxis(const ComOrientation* orientation, const vec3_t vector, vec3_t out) {
  for (int i = 0; i < 3; i++) {
    const float* row = orientation->axis[i];
    // The output must not be the input vector, which later rows still read.
    out[i] = row[0] * vector[0] + row[1] * vector[1] + row[2] * vector[2];
  }
}
