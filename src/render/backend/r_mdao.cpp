#include "render/backend/r_mdao.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "render/frontend/r_warnings.h"

namespace {

// A sphere touching the frustum still darkens what is on screen.
bool R_MdaoSphereInView(const GfxMdaoView* view, const float* centre, float radius) {
  for (const float* p : view->sidePlanes)
    if (p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3] < -radius) return false;
  return true;
}

}  // namespace

void R_ResetMdaoOccluders(GfxMdaoOccluders* record, const GfxMdaoView* view) {
  record->ellipsoidCount = 0;
  record->boxCount = 0;
  const float range = std::max(view->occlusionDistance - view->fadeStart, 0.01f);
  record->fadeScale = -1.0f / range;
  record->fadeBias = 1.0f - record->fadeScale * view->fadeStart;
  record->fadeThird = view->strength;
  std::memset(record->ellipsoids, 0, sizeof(record->ellipsoids));
  std::memset(record->ellipsoidBounds, 0, sizeof(record->ellipsoidBounds));
}

bool R_MdaoDistanceFade(const GfxMdaoView* view, const float* position, float* fade) {
  const float dx = position[0] - view->origin[0], dy = position[1] - view->origin[1], dz = position[2] - view->origin[2];
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (distance > view->occlusionDistance) return false;
  const float range = std::max(view->occlusionDistance - view->fadeStart, 0.01f);
  const float t = std::clamp((distance - view->fadeStart) / range, 0.0f, 1.0f);
  *fade = 1.0f - (1.0f - t) * view->strength;
  return true;
}

void R_AddMdaoBox(GfxMdaoOccluders* record, const GfxMdaoView* view, const float* origin, const float* axisX,
                  const float* axisY, const float* axisZ, const float* bounds, const uint16_t* dims, float fade,
                  const void* volumeTexture) {
  const uint32_t index = record->boxCount.fetch_add(1);
  if (index >= R_MDAO_MAX_BOXES) {
    record->boxCount = R_MDAO_MAX_BOXES;
    return;
  }
  GfxMdaoBox& box = record->boxes[index];
  const float* axes[3] = {axisX, axisY, axisZ};
  float local[3], half[3];
  for (int i = 0; i < 3; i++) {
    local[i] = 0.5f * (bounds[i] + bounds[i + 3]);
    half[i] = 0.5f * (bounds[i + 3] - bounds[i]);
  }
  for (int row = 0; row < 3; row++) {
    for (int c = 0; c < 3; c++) box.transform[row][c] = axes[row][c] * half[row];
    box.transform[row][3] = 0.0f;
  }
  for (int c = 0; c < 3; c++)
    box.transform[c][3] = origin[c] - view->origin[c] + axisX[c] * local[0] + axisY[c] * local[1] + axisZ[c] * local[2];
  const uint16_t smallest = std::max<uint16_t>(1, std::min({dims[0], dims[1], dims[2]}));
  box.invMinDimension = 1.0f / float(smallest);
  box.volumeTexture = volumeTexture;
  box.fade = fade;
}

void R_FillMdaoEllipsoid(GfxMdaoOccluders* record, uint32_t index, const float* centre, const float (*axes)[3],
                         const float* extents, int largest, float s, float m, float radius) {
  (void)extents;
  // The largest extent's axis first, the other two in axis order.
  const int second = largest == 0 ? 1 : 0;
  const int third = largest == 2 ? 1 : 2;
  float* e = record->ellipsoids[index];
  const float values[4][4] = {
      {centre[0], centre[1], centre[2], radius},
      {axes[largest][0], axes[largest][1], axes[largest][2], s},
      {axes[third][0], axes[third][1], axes[third][2], m > 0.0f ? s / m : 0.0f},
      {axes[second][0], axes[second][1], axes[second][2], 0.85f * radius},
  };
  std::memcpy(e, values, sizeof(values));
  float* b = record->ellipsoidBounds[index];
  b[0] = centre[0];
  b[1] = centre[1];
  b[2] = centre[2];
  b[3] = radius;
}

bool R_AddMdaoEllipsoid(GfxMdaoOccluders* record, const GfxMdaoView* view, const float* centre,
                        const float (*axes)[3], const float* extents) {
  if (extents[0] == 0.0f && extents[1] == 0.0f && extents[2] == 0.0f) return false;
  if (extents[0] * extents[1] * extents[2] * 8.0f < Dvar_GetFloatByHash(R_DVAR_HASH_MDAO_MIN_VOLUME)) return false;
  int largest = 0;
  for (int i = 1; i < 3; i++)
    if (extents[i] > extents[largest]) largest = i;
  const float m = extents[largest];
  const float s = 0.9f * std::min({extents[0], extents[1], extents[2]});
  const float radius = s * Dvar_GetFloatByHash(R_DVAR_HASH_MDAO_RADIUS_SCALE) + m;
  if (!R_MdaoSphereInView(view, centre, radius)) return false;
  const uint32_t index = record->ellipsoidCount.fetch_add(1);
  if (index >= R_MDAO_MAX_ELLIPSOIDS) {
    record->ellipsoidCount = R_MDAO_MAX_ELLIPSOIDS;
    R_WarnRateLimited(R_WARN_MDAO_OCCLUDER_LIMIT);
    return false;
  }
  R_FillMdaoEllipsoid(record, index, centre, axes, extents, largest, s, m, radius);
  return true;
}
