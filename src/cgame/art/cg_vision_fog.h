#pragma once
// The map's vision-set fog records as the server names them to its clients, and the vision and
// fog setting of a light set with the light sets' lighting parameters, as the light-set fog
// blends them.

#include <cstdint>

#include "cgame/art/cg_art_fog.h"

// The position of the name (any letter case) among the map's vision-set fog records, -1 when
// absent.
int VisionSetFog_FindIndex(const char* name);

constexpr int CG_LIGHTING_PARAM_VALUES = 16;

// A light set's vision and fog setting is one of the map's vision-set fog records.
using CgVisionFog = VisionSetFog;

struct CgLightingParams {
  char name[64];
  float fogColors[4][4];
  float halfDistances[4];
  float values[CG_LIGHTING_PARAM_VALUES];
};

// The map's vision-set fog record of that name (any letter case) into out; false, with out
// untouched, for an empty or unknown name or one too long to be a record's.
bool CG_LoadVisionFog(void* transitionState, const char* name, int32_t time, CgVisionFog* out);
// The vision-set fog blend: a at t = 0, b at t = 1.
void CG_LerpFogSettings(const CgVisionFog* a, const CgVisionFog* b, CgVisionFog* out, float t);
// Each colour, half distance and value a + (b - a) t; the name is b's.
void CG_LerpLightingParams(const CgLightingParams* a, const CgLightingParams* b, CgLightingParams* out, float t);
