#include "render/draw/r_world_order.h"

#include "core/config/dvar.h"

namespace {
constexpr uint32_t R_DVAR_HASH_QUEUE_MATERIAL_UPLOADS = 0x2950CB6D;
constexpr uint32_t R_DVAR_HASH_QUEUE_ZONE_MATERIAL_UPLOADS = 0x49A44AFB;
}  // namespace

uint32_t g_textureSizeDivisor = 1;

bool Dvar_TakeModified(Dvar* dvar) {
  if (!dvar || !dvar->modified) return false;
  Dvar_ClearModified(dvar);
  return true;
}

bool R_EitherSettingOn() {
  return Dvar_GetBoolByHash(R_DVAR_HASH_QUEUE_MATERIAL_UPLOADS) ||
         Dvar_GetBoolByHash(R_DVAR_HASH_QUEUE_ZONE_MATERIAL_UPLOADS);
}

uint32_t R_GetTextureSizeDivisor() { return g_textureSizeDivisor; }
