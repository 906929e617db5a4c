#pragma once
// The map's vision-set fog records as the server names them to its clients, and the vision and
// fog setting of a light set with the light sets' lighting parameters, as the light-set fog
// blends them.

#include <cstdint>

// Not built yet: the position of the name among the map's vision-set fog records, -1 when absent.
int VisionSetFog_FindIndex(const char* name);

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
