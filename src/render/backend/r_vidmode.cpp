#include "render/backend/r_vidmode.h"

#include <initializer_list>

#include "core/config/dvar.h"
#include "render/backend/r_dvars.h"

static constexpr uint32_t R_DVAR_HASH_SUN_SHADOW_CACHE = 0x99435B40;
static constexpr uint32_t R_DVAR_HASH_SPOT_SHADOW_CACHE = 0xAA43BEFB;
static constexpr int R_SHADOW_CACHE_DISABLED = 0;
static constexpr int R_SHADOW_QUALITY_NORMAL = 1;
// 640 x 480.
static constexpr float R_MIN_RENDER_MEGAPIXELS = 0.3072f;

bool R_LowerVideoSettings() {
  if (Dvar_GetInt(r_supersample) > 1) {
    Dvar_SetInt(r_supersample, Dvar_GetInt(r_supersample) - 1);
    return true;
  }
  for (uint32_t hash : {R_DVAR_HASH_SUN_SHADOW_CACHE, R_DVAR_HASH_SPOT_SHADOW_CACHE}) {
    Dvar* cache = Dvar_FindByHash(hash);
    if (cache && Dvar_GetInt(cache) != R_SHADOW_CACHE_DISABLED) {
      Dvar_SetInt(cache, R_SHADOW_CACHE_DISABLED);
      return true;
    }
  }
  if (Dvar_GetInt(r_shadowQuality) > R_SHADOW_QUALITY_NORMAL) {
    Dvar_SetInt(r_shadowQuality, Dvar_GetInt(r_shadowQuality) - 1);
    return true;
  }
  if (Dvar_GetBool(r_nativeResolution)) {
    Dvar_SetBool(r_nativeResolution, false);
    return true;
  }
  float megapixels = Dvar_GetFloat(r_renderMegapixels);
  if (megapixels > R_MIN_RENDER_MEGAPIXELS) {
    float lowered = megapixels * 0.6f;
    Dvar_SetFloat(r_renderMegapixels, lowered > R_MIN_RENDER_MEGAPIXELS ? lowered : R_MIN_RENDER_MEGAPIXELS);
    return true;
  }
  if (Dvar_GetBool(r_fullscreen) && !Dvar_GetBool(r_borderless)) {
    Dvar_SetBool(r_borderless, true);
    return true;
  }
  return false;
}
