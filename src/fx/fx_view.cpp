#include "fx/fx_view.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "render/frontend/r_scene.h"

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
  // A full list is not counted on: the count stays within the limit and the drawing threads
  // beside this one, however many frames pass without a swap.
  std::atomic_ref<int32_t> count(list->count);
  if (count.load(std::memory_order_relaxed) >= FX_SIGHT_BLOCKER_LIMIT) return;
  const int index = count.fetch_add(1);
  if (index >= FX_SIGHT_BLOCKER_LIMIT) return;
  FxSightBlocker& b = list->blockers[index];
  b.origin[0] = position[0];
  b.origin[1] = position[1];
  b.origin[2] = position[2];
  b.radius16 = FX_TruncU16(radius * 16.0f);
  b.transmittance16 = FX_TruncU16((1.0f - opacity) * 65536.0f);
}

static void FX_SetPlane(FxViewPlane* p, const float* n, float scale, const float* origin) {
  for (int k = 0; k < 3; ++k) p->normal[k] = n[k] * scale;
  p->dist = p->normal[0] * origin[0] + p->normal[1] * origin[1] + p->normal[2] * origin[2];
}

void FX_SetupView(const GfxSceneDef* sceneView, float farDistance, int flagA, int flagB, FxView* out) {
  std::memcpy(out->origin, sceneView->viewOrigin, sizeof(out->origin));
  std::memcpy(out->axis, sceneView->viewAxis, sizeof(out->axis));
  // The client game places every bone relative to the scene origin, the view's origin: marks on
  // animated models add it back to reach the world.
  std::memcpy(out->offset, sceneView->viewOrigin, sizeof(out->offset));
  const float* fwd = out->axis[0];
  const float* left = out->axis[1];
  const float* up = out->axis[2];
  const float tx = sceneView->tanHalfFovX;
  const float ty = sceneView->tanHalfFovY;
  float n[3];
  FX_SetPlane(&out->planes[0], fwd, 1.0f, out->origin);
  const float sx = 1.0f / std::sqrt(tx * tx + 1.0f);
  const float sy = 1.0f / std::sqrt(ty * ty + 1.0f);
  for (int k = 0; k < 3; ++k) n[k] = tx * fwd[k] + left[k];
  FX_SetPlane(&out->planes[1], n, sx, out->origin);
  for (int k = 0; k < 3; ++k) n[k] = tx * fwd[k] - left[k];
  FX_SetPlane(&out->planes[2], n, sx, out->origin);
  for (int k = 0; k < 3; ++k) n[k] = ty * fwd[k] + up[k];
  FX_SetPlane(&out->planes[3], n, sy, out->origin);
  for (int k = 0; k < 3; ++k) n[k] = ty * fwd[k] - up[k];
  FX_SetPlane(&out->planes[4], n, sy, out->origin);
  out->planeCount = 5;
  if (farDistance > 0.0f) {
    FxViewPlane& p = out->planes[5];
    for (int k = 0; k < 3; ++k) p.normal[k] = -fwd[k];
    p.dist = -(fwd[0] * out->origin[0] + fwd[1] * out->origin[1] + fwd[2] * out->origin[2]) - farDistance;
    out->planeCount = 6;
  }
  out->flags[0] = flagA != 0;
  out->flags[1] = flagB != 0;
  out->tanHalfFov[0] = tx;
  out->tanHalfFov[1] = ty;
  out->extra = sceneView->viewExtra;
  out->valid = 1;
}
