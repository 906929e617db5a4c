#pragma once
// The loaded world's lightmaps as the stream drawers bind them: each lightmap's pair of images
// (the map's records at draw data 64) gives the lighting-texture records at 72 (first image,
// pixel slot 1) and 80 (second image), which the lighting word's bits 8-15 name per surface.

#include <cstdint>

struct GfxDrawWorld;
struct GfxWorldSurface;

// From the loaded map header: the lightmap count (at most GFX_MAX_LIGHTMAPS), the pairs and
// their records must be there, every surface must name a lightmap the map has (when it has
// any) and read only vertices and indices the world's buffers hold. A drop error names the map.
void R_LoadWorldLightmaps(const uint8_t* map, const char* name, const GfxWorldSurface* surfaces, uint32_t count,
                          GfxDrawWorld* draw);
// The records again from the pairs' images, after the lightmap override rewrote them.
void R_RefreshWorldLightmapRecords();
void R_UnloadWorldLightmaps();
