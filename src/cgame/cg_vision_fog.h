#pragma once
// The vision and fog setting of a light set, and the light sets' lighting parameters, as the
// light-set fog blends them.

#include <cstdint>

constexpr int CG_VISION_FOG_VALUES = 16;
constexpr int CG_LIGHTING_PARAM_VALUES = 16;

struct CgVisionFog {
  char name[64];
  float values[CG_VISION_FOG_VALUES];
};

struct CgLightingParams {
  char name[64];
  float fogColors[4][4];
  float halfDistances[4];
  float values[CG_LIGHTING_PARAM_VALUES];
};

// Not built yet (the vision files): false when no vision of that name was read.
bool CG_LoadVisionFog(void* transitionState, const char* name, int32_t time, CgVisionFog* out);
// Not built yet: each value a + (b - a) t.
void CG_LerpFogSettings(const CgVisionFog* a, const CgVisionFog* b, CgVisionFog* out, float t);
// Not built yet (the light-set blend): each value a + (b - a) t; the name is b's.
void CG_LerpLightingParams(const CgLightingParams* a, const CgLightingParams* b, CgLightingParams* out, float t);
