/*
 * Reduces one lens setting to a scale and bias that are linear in the reconstructed depth, so a
 * shader needs no lens arithmetic of its own for each pixel.
 */
#include "cgame/view/cg_dof_lens.h"

#include <algorithm>
#include <cmath>

void CG_DOFCoCFromLens(float f, float n, float s, float minimum, float k, const float* t, float x, float y,
                       float sensorSize, float* outScale, float* outBias) {
  constexpr float kEpsilon = 1.1920929e-7f;
  // A lens or sensor without size blurs nothing (instead of dividing by zero).
  if (!(n > 0.0f) || !(sensorSize > 0.0f) || k == 0.0f || t[0] == 0.0f) {
    *outScale = *outBias = 0.0f;
    return;
  }
  const float v = f / n;
  const float focus = std::max(s, minimum);
  // Focus at or inside the focal length would make this divisor zero or negative.
  const float d = std::max(focus - f, kEpsilon);
  const float p = std::sqrt(x * x + y * y) / sensorSize;
  *outScale = -(v * t[2] * f * focus / (k * t[0] * d)) * p;
  *outBias = (1.0f - focus / (k * t[0]) * t[1]) * v * f / d * p;
}
