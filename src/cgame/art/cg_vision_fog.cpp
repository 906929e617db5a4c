/*
 * Looks up the map's vision-set fog records by name and blends two fog settings or two sets of
 * lighting parameters. Both lookups go through CG_FindVisionFogAnyCase, which lower-cases a copy
 * of the name first. Each blend builds its result in a local before writing it out, so the output
 * may be one of the inputs.
 */
#include "cgame/art/cg_vision_fog.h"

#include <cstring>

#include "core/text/q_string.h"

namespace {

// The map's records are stored under lower-case names.
uint16_t CG_FindVisionFogAnyCase(const char* name) {
  // A name that would not fit the buffer is refused rather than cut, since a cut name could match
  // another record.
  if (!name || !name[0] || std::strlen(name) >= CG_VISION_SET_FOG_NAME_SIZE) return CG_VISION_SET_FOG_NONE;
  char lower[CG_VISION_SET_FOG_NAME_SIZE];
  I_strncpy(lower, name, sizeof(lower));
  I_strlwr(lower);
  return CG_FindVisionSetFog(lower);
}

// Does not clamp: t = 1.5 between 2 and 4 gives 5.
float CG_Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

int VisionSetFog_FindIndex(const char* name) {
  const uint16_t index = CG_FindVisionFogAnyCase(name);
  return index == CG_VISION_SET_FOG_NONE ? -1 : index;
}

bool CG_LoadVisionFog(void*, const char* name, int32_t, CgVisionFog* out) {
  const uint16_t index = CG_FindVisionFogAnyCase(name);
  const CgVisionSetFogTable* table = CG_GetVisionSetFogTable();
  if (index == CG_VISION_SET_FOG_NONE || index >= table->count) return false;
  *out = table->fogs[index];
  return true;
}

void CG_LerpFogSettings(const CgVisionFog* a, const CgVisionFog* b, CgVisionFog* out, float t) {
  // Either input may be the output.
  CgVisionFog blended = *b;
  CG_BlendVisionSetFog(a, b, &blended, t);
  *out = blended;
}

void CG_LerpLightingParams(const CgLightingParams* a, const CgLightingParams* b, CgLightingParams* out, float t) {
  CgLightingParams r = *b;
  for (int c = 0; c < 4; c++) {
    for (int k = 0; k < 4; k++) r.fogColors[c][k] = CG_Lerp(a->fogColors[c][k], b->fogColors[c][k], t);
    r.halfDistances[c] = CG_Lerp(a->halfDistances[c], b->halfDistances[c], t);
  }
  for (int i = 0; i < CG_LIGHTING_PARAM_VALUES; i++) r.values[i] = CG_Lerp(a->values[i], b->values[i], t);
  *out = r;
}
