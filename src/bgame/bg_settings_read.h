#pragma once
// Settings the shared rules read by hash, with the value they have until their owner registers
// them.

#include <cstdint>

#include "core/config/dvar.h"

inline float BG_ReadFloatSetting(uint32_t hash, float fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_GetFloat(dvar) : fallback;
}

inline bool BG_ReadBoolSetting(uint32_t hash, bool fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_GetBool(dvar) : fallback;
}

inline void BG_ReadRangeSetting(uint32_t hash, float fallbackLo, float fallbackHi, float* out) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  out[0] = dvar ? dvar->current.vector[0] : fallbackLo;
  out[1] = dvar ? dvar->current.vector[1] : fallbackHi;
}
