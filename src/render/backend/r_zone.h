#pragma once
// The renderer's per-zone resources and frame counter as the asset database uses them.

#include <cstdint>

// Releases the renderer's resources of a zone that unloads: the buffers and views made for it.
void R_ReleaseZoneResources(uint16_t zoneIndex);
// Not built yet: drops the renderer's cached material state.
void R_NotifyMaterialsChanged();
// Not built yet: the renderer's frame counter.
uint32_t R_GetFrameCount();
// Not built yet: ends a frame (the counter moves on).
void R_EndFrame();
