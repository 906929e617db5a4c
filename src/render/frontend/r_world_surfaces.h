#pragma once
// The loaded world's surfaces as the frame reaches them: the draw records and GPU buffers the
// stream drawers bind, the stream builders' surface records and material keys, the visibility
// block the cells' static trees mark, and the surface table the list executor reads state keys
// from. Built once when the world loads; the material keys follow the material sort.

#include <cstdint>

constexpr uint32_t GFX_MAX_WORLD_SURFACES = 65536;

// From the loaded map header (its pointers resolved, its GPU buffers made by the loader): a
// count or array the map gets wrong is a drop error naming the map. cellStatic receives the
// per-cell roots of the static trees (null for a cell without one).
void R_LoadWorldSurfaces(const uint8_t* map, const char* name, uint32_t cellCount, const void** cellStatic);
void R_UnloadWorldSurfaces();
// The sorted material indices in the keys and the surface table again, when the materials were
// sorted since they were taken. The main thread, before the view's stream jobs.
void R_RefreshWorldSurfaceKeys();
uint32_t R_GetWorldSurfaceCount();
// A loaded world waits for the frame start to put its surfaces in material order (the static
// trees follow). The main thread, with no frame of the world in flight.
bool R_IsWorldRefreshPending();
void R_RefreshWorldRendererData();

// The spot lights' caster lists the world's stream builders read (count records by light
// index); null: none.
void R_SetWorldSpotLightSurfaces(const struct GfxBspLightSurfaces* lights, uint32_t count);
