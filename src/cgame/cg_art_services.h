#pragma once
// What the map-art load calls of the art-volume frame, the colour tables, the water tables, the
// vision slots and the map's lighting.

#include <cstdint>

// The map's light-scale factor the fog colours are split with.
float CG_GetMapLightScale();
// Fog slot `slot` between the fogs of two art volumes (1024: the map's own) at a fraction, over
// a transition time (-1: the volume's own).
void CG_SetFogSlot(int localClientNum, int slot, uint32_t volumeA, uint32_t volumeB, float fraction,
                   int transitionMs);
void CG_InitClutState(int localClientNum);
void CG_LoadMapClut(const char* mapName);
void CG_ResetMapClut(int localClientNum);
void CG_LoadWaterTables(int localClientNum, const char* mapName);
// The vision set the server named for a vision slot restarts at the time when it has weight.
void CG_RestartServerVisionSlot(int localClientNum, int slot, int32_t time);
