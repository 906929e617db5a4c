/*
 * Places a pellet on a ring at the given range from two draws of the seed, then derives the
 * optional unit direction from the end point.
 */
#include "bgame/bg_bullet_spread.h"

#include <cmath>

#include "bgame/bg_player_util.h"

void BG_BulletEndPoint(uint32_t* seed, float minSpread, float maxSpread, const float* start, const float* forward,
                       const float* right, const float* up, float range, float fromAngle, float toAngle, float* end,
                       float* dir) {
  constexpr float kDegToRad = 0.017453292f;
  const float r0 = std::tan(minSpread * kDegToRad) * range;
  const float r1 = std::tan(maxSpread * kDegToRad) * range;
  float angle = BG_SeededRandomUnit(seed) * (toAngle - fromAngle) + fromAngle;
  angle = std::fmod(angle, 360.0f);
  // fmod keeps the sign of its input, so -30 needs the added turn to become 330.
  if (angle < 0.0f) angle += 360.0f;
  // The draw is linear in radius, not in area, so pellets crowd toward the centre: spreads of 0
  // and 45 degrees at range 100 with a draw of 0.5 give 50. This draw must stay after the angle's,
  // or the same seed gives another pellet.
  const float radius = r0 + (r1 - r0) * BG_SeededRandomUnit(seed);
  const float c = std::cos(angle * kDegToRad) * radius;
  const float s = std::sin(angle * kDegToRad) * radius;
  for (int i = 0; i < 3; i++) end[i] = start[i] + forward[i] * range + right[i] * c + up[i] * s;
  if (!dir) return;
  for (int i = 0; i < 3; i++) dir[i] = end[i] - start[i];
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (len > 0.0f) {
    for (int i = 0; i < 3; i++) dir[i] /= len;
  }
}
