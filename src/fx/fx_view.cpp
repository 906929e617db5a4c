#include "fx/fx_view.h"

#include <atomic>

bool FX_SphereOutsidePlanes(const FxViewPlane* planes, int count, const float* centre, float radius) {
  for (int i = 0; i < count; ++i) {
    const FxViewPlane& p = planes[i];
    if (p.normal[0] * centre[0] + p.normal[1] * centre[1] + p.normal[2] * centre[2] - p.dist + radius <= 0) return true;
  }
  return false;
}

bool FX_SphereOutsideView(const FxView* view, int planeCount, const float* centre, float radius) {
  if (planeCount > 6) planeCount = 6;
  return FX_SphereOutsidePlanes(view->planes, planeCount, centre, radius);
}

// Truncates into a u16, holding values beyond its range at its ends.
static uint16_t FX_TruncU16(float v) {
  if (!(v > 0)) return 0;
  return v >= 65535.0f ? 65535 : static_cast<uint16_t>(v);
}

void FX_AddSightBlocker(EffectSystem* system, const float* position, float radius, float opacity) {
  FxSightBlockerList* list = system->sightBlockersWrite;
  if (!list) return;
  const int index = std::atomic_ref<int32_t>(list->count).fetch_add(1);
  if (index >= FX_SIGHT_BLOCKER_LIMIT) return;
  FxSightBlocker& b = list->blockers[index];
  b.origin[0] = position[0];
  b.origin[1] = position[1];
  b.origin[2] = position[2];
  b.radius16 = FX_TruncU16(radius * 16.0f);
  b.transmittance16 = FX_TruncU16((1.0f - opacity) * 65536.0f);
}
