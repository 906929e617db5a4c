/*
 * Keeps the level weights the veil draws read and plans their two chains: how many levels each has
 * and which of them blur. There is one table for all views, so R_NormalizeViewVeilWeights has to
 * run for a view before its chains are drawn; until the first run the table is all zeros.
 */
#include "render/resources/r_veil.h"

#include <algorithm>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"

namespace {

constexpr uint32_t kVeilDvarFlags = 0x44;
// Variances of successive gaussians add, so two blurs at this factor spread as far as one at full
// radius: 0.5 + 0.5 = 1. The reference placement blurs in both chains and uses it on each level.
constexpr float kInvSqrt2 = 0.70710678f;

struct VeilGlobals {
  GfxVeilTables tables;
};
VeilGlobals s_veil;

}  // namespace

void R_RegisterVeilSettings() {
  Dvar_RegisterBool(0x94A3D21B, "", false, kVeilDvarFlags);  // blur option
  Dvar_RegisterFloat(0x0EE541AB, "", 0.6f, 0.33f, 8.0f, kVeilDvarFlags);  // blur radius
  Dvar_RegisterFloat(0xB684A3CC, "", 10.0f, 0.001f, 1000.0f, kVeilDvarFlags);  // veil parameter 3
  Dvar_RegisterBool(0x0683EB87, "", false, kVeilDvarFlags);  // dark option
  Dvar_RegisterFloat(0x3E2B8180, "", 25.0f, 0.001f, 1000.0f, kVeilDvarFlags);  // veil parameter 4
}

void R_NormalizeVeilWeights(const GfxVeilSettings* veil, GfxVeilTables* out) {
  float sum = 0.0f;
  for (float w : veil->weights) sum += w;
  for (int i = 0; i < R_VEIL_LEVELS; i++) {
    // Weights 1, 1, 2, 0, 0, 0 become 0.25, 0.25, 0.5 and zeros.
    out->weights[i] = sum > 0.0f ? veil->weights[i] / sum : veil->weights[i];
    out->radiusScales[i] = veil->radiusScales[i];
  }
}

const GfxVeilTables* R_GetVeilTables() { return &s_veil.tables; }
void R_NormalizeViewVeilWeights(const GfxViewInfo* view) { R_NormalizeVeilWeights(&view->veil, &s_veil.tables); }

GfxVeilQueries R_VeilQueries(const GfxViewInfo* view) {
  return {view->veil.veil != 0, view->veil.blur != 0, view->veil.dark != 0};
}

// A chain of three scene mips or fewer has nothing past MIP2 to build: only MIP1 and MIP2 are written.
int R_VeilDownsampleLevels(uint32_t measureLevel, uint32_t sceneMipCount) {
  if (sceneMipCount <= 3) return 0;
  const int mips = static_cast<int>(std::min<uint32_t>(sceneMipCount, R_VEIL_MAX_MIPS));
  // The chain must reach the metered level even where the veil needs fewer: 6 mips and measure
  // level 3 give max(1, 4) = 4.
  const int n = std::max(static_cast<int>(measureLevel) - 2, mips - 2);
  return n < 1 ? 0 : std::min(n, R_VEIL_LEVELS);
}

int R_VeilUpsampleLevels(uint32_t sceneMipCount) {
  if (sceneMipCount <= 3) return 0;
  const int m = static_cast<int>(std::min<uint32_t>(sceneMipCount, R_VEIL_MAX_MIPS)) - 2;
  return m < 1 ? 0 : m;
}

bool R_VeilDownsampleBlurs(uint8_t placement, int level, float* offsetScale) {
  *offsetScale = 1.0f;
  switch (placement) {
    case R_VEIL_BLUR_DOWNSCALE: return true;
    case R_VEIL_BLUR_HYBRID_FAST:
      if (level == 0) *offsetScale = kInvSqrt2;
      return level % 2 == 0;
    case R_VEIL_BLUR_HYBRID_REFERENCE: *offsetScale = kInvSqrt2; return true;
    default: return false;
  }
}

bool R_VeilUpsampleBlurs(uint8_t placement, int level, int levelCount, float* offsetScale) {
  *offsetScale = 1.0f;
  const bool last = level == levelCount - 1;
  switch (placement) {
    case R_VEIL_BLUR_UPSCALE: return true;
    case R_VEIL_BLUR_HYBRID_FAST:
      // The last level blurs even when its number is odd: of four levels 0, 2 and 3 blur, the last
      // with the smaller offsets.
      if (last) {
        *offsetScale = kInvSqrt2;
        return true;
      }
      return level % 2 == 0;
    case R_VEIL_BLUR_HYBRID_REFERENCE: *offsetScale = kInvSqrt2; return true;
    default: return false;
  }
}
