#include "cgame/cg_vision_fog.h"

#include <cstring>

#include "core/text/q_string.h"

// Not built yet: the map carries no vision-set fog records.
int VisionSetFog_FindIndex(const char*) { return -1; }

// Not built yet: a named vision loads with all values 0.
bool CG_LoadVisionFog(void*, const char* name, int32_t, CgVisionFog* out) {
  if (!name || !name[0]) return false;
  std::memset(out, 0, sizeof(*out));
  I_strncpy(out->name, name, sizeof(out->name));
  return true;
}

// Not built yet: plain linear blends.
void CG_LerpFogSettings(const CgVisionFog* a, const CgVisionFog* b, CgVisionFog* out, float t) {
  CgVisionFog r = *b;
  for (int i = 0; i < CG_VISION_FOG_VALUES; i++) r.values[i] = a->values[i] + (b->values[i] - a->values[i]) * t;
  *out = r;
}

void CG_LerpLightingParams(const CgLightingParams* a, const CgLightingParams* b, CgLightingParams* out, float t) {
  CgLightingParams r = *b;
  for (int c = 0; c < 4; c++) {
    for (int k = 0; k < 4; k++) r.fogColors[c][k] = a->fogColors[c][k] + (b->fogColors[c][k] - a->fogColors[c][k]) * t;
    r.halfDistances[c] = a->halfDistances[c] + (b->halfDistances[c] - a->halfDistances[c]) * t;
  }
  for (int i = 0; i < CG_LIGHTING_PARAM_VALUES; i++) r.values[i] = a->values[i] + (b->values[i] - a->values[i]) * t;
  *out = r;
}
