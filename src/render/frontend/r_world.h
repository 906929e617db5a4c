#pragma once
// The world hooks: loading the graphics world sets the records through which the front end
// reaches the map's cells, portals and per-frame arrays; unloading clears them.

#include <cstdint>

struct GfxLight;

constexpr int GFX_MAP_HEADER_BYTES = 2864;

// Finds the map's graphics world (asset type 31) and loads it; a map the flood cannot walk
// safely is refused with a drop error naming the map and the record.
void R_LoadWorld(const char* name, uint32_t* checksum);
// The map's graphics world asset; null when the zones hold none.
const uint8_t* R_FindWorldAsset(const char* name);
// The same from a loaded header (2864 bytes, its pointers resolved).
void R_LoadWorldFromMap(const uint8_t* map, uint32_t* checksum);
// Harmless when no world is loaded.
void R_UnloadWorld();
const uint8_t* R_GetWorldMap();

// The GPU buffers and views the world's load made (its vertex, layer, index and displacement
// data), released and their fields cleared; the release hook of the world asset.
void R_FreeWorldResources(void* world);

// The world's primary lights: the common map's 144-byte records converted once, with the
// graphics world's counts (N lights, the sun lights 1 .. S) and each light's volumes; the scene,
// the views, the light sets and the model lighting reach them from here. A count, type or array
// the map gets wrong is a drop error naming the map.
void R_LoadWorldPrimaryLights(const uint8_t* map, const uint8_t* comMap);
struct GfxPrimaryLightWorld;
// Null while the loaded world has none.
const GfxPrimaryLightWorld* R_GetWorldPrimaryLights();
// Every light of the loaded world into out (GFX_MAX_PRIMARY_LIGHTS at most); returns how many.
uint32_t R_CopyWorldPrimaryLights(GfxLight* out);
// The client game's scene light records from the loaded world: the records past the world's
// lights are cleared, so that nothing of an earlier level lights this one.
uint32_t R_CopyPrimaryLights(struct GfxSceneDef* scene);
// One record's conversion.
void R_ConvertWorldPrimaryLight(const uint8_t* record, GfxLight* out);
constexpr int GFX_WORLD_PRIMARY_LIGHT_BYTES = 144;
