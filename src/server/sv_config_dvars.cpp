/*
 * Walks the dvars and writes those whose flags meet a mask into a configstring range as key and
 * value pairs.
 */
#include "server/sv_configvalue.h"

#include <cstdint>

#include "core/config/dvar.h"

struct DvarConfigValueBuild {
  uint32_t mask;
  int firstConfigString;
  int slotCount;
};

static void Dvar_SetConfigValue(Dvar* dvar, void* userData) {
  const auto* build = static_cast<const DvarConfigValueBuild*>(userData);
  // One shared bit is enough: mask 6 takes a dvar with flags 2.
  if (dvar->flags & build->mask) {
    SV_SetConfigValueForKey(build->firstConfigString, build->slotCount, Dvar_HashToText(dvar),
                            Dvar_GetCurrentText(dvar));
  }
}

void Dvar_SetConfigValuesForFlags(int firstConfigString, int slotCount, uint32_t mask) {
  DvarConfigValueBuild build = {mask, firstConfigString, slotCount};
  Dvar_ForEach(Dvar_SetConfigValue, &build);
}
