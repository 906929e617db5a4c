/*
 * Builds three-vector view axes from two points and returns the distance between them. Both public
 * builders pass their points to LookAxis, which derives forward, a horizontal side vector and
 * their cross product.
 */
#include <cmath>
#include <cstring>

#include "cgame/cg_view_services.h"

namespace {
float LookAxis(const float* from, const float* to, float (*axis)[3]) {
  float f[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  if (len > 0.0f) {
    for (float& c : f) c /= len;
  }
  // Forward turned 90 degrees in the horizontal plane: (1,0,0) gives side (0,1,0) and third axis
  // (0,0,1).
  float r[3] = {-f[1], f[0], 0.0f};
  const float rl = std::sqrt(r[0] * r[0] + r[1] * r[1]);
  if (rl > 0.0f) {
    r[0] /= rl;
    r[1] /= rl;
  } else {
    // A vertical forward has no horizontal part to normalise, so a fixed side stands in.
    r[0] = 1.0f;
  }
  memcpy(axis[0], f, sizeof(f));
  memcpy(axis[1], r, sizeof(r));
  axis[2][0] = f[1] * r[2] - f[2] * r[1];
  axis[2][1] = f[2] * r[0] - f[0] * r[2];
  axis[2][2] = f[0] * r[1] - f[1] * r[0];
  return len;
}
}  // namespace

// Not built yet: the killcam's axis builders; both look straight from the origin at the first
// point.
float CG_AxisFromPoints(const float* a, const float* b, float (*axis)[3]) { return LookAxis(a, b, axis); }
float CG_AxisBetweenDirections(const float* a, const float*, const float* origin, float (*axis)[3]) {
  return LookAxis(origin, a, axis);
}
