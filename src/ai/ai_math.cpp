#include "ai/ai_math.h"

#include <cmath>

// Not built yet: the path-node code's fast arc tangent; its formula is complete already.
float Math_FastAtan2(float y, float x) {
  float ay = std::fabs(y) + 1e-10f;
  float r;
  float base;
  if (x >= 0.0f) {
    r = (x - ay) / (x + ay);
    base = 0.7853982f;
  } else {
    r = (x + ay) / (ay - x);
    base = 2.3561945f;
  }
  float angle = base + (0.1963f * r * r - 0.9817f) * r;
  return y < 0.0f ? -angle : angle;
}
