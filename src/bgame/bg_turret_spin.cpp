/*
 * Moves the fraction stored in a spin record linearly towards 1 or 0 by the time since its change,
 * and stops it at that end.
 */
#include "bgame/bg_turret_spin.h"

#include <cmath>


float BG_GetTurretSpinFraction(const BGTurretSpinDef* def, const TurretSpinRecord* r, int32_t timeMs) {
  const float value = r->value / 65535.0f;
  if (timeMs <= r->changeTime) return value;
  const float elapsed = static_cast<float>(timeMs - r->changeTime) / 1000.0f;
  if (r->spinning) return def->spinUpTime <= 0.0f ? 1.0f : std::fmin(1.0f, value + elapsed / def->spinUpTime);
  return def->spinDownTime <= 0.0f ? 0.0f : std::fmax(0.0f, value - elapsed / def->spinDownTime);
}
