#pragma once
// The loaded world's brush models: the map's 96-byte records (model 0 is the world itself) and,
// for the world surfaces they own, the surface records the front end's brush entries name.

#include <cstdint>

struct GfxWorldSurface;

// From the loaded map header, after its surfaces: a count or surface range the map gets wrong is
// a drop error naming the map and the model.
void R_LoadWorldBrushModels(const uint8_t* map, const char* name);
void R_UnloadWorldBrushModels();
// The map's surface record of world surface index (the map's own order, which the brush models'
// ranges index), null past the world's surfaces.
const GfxWorldSurface* R_GetWorldBrushSurfaceRecord(uint32_t surfaceIndex);
