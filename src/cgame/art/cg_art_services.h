#pragma once
// What the map-art load calls of the art-volume frame, the colour tables, the water tables, the
// vision slots and the map's lighting.

#include <cstdint>

#include "cgame/art/cg_art_volumes.h"
#include "cgame/art/cg_clut.h"

// The map's light-scale factor the fog colours are split with.
float CG_GetMapLightScale();
// Not built yet: the current snapshot's player state takes the underwater flag and the water
// kind's four numbers (which of its fields hold them is not settled).
void CG_SetSnapshotPlayerStateWater(int localClientNum, bool underwater, const float* numbers);
// The vision set the server named for a vision slot restarts at the time when it has weight.
void CG_RestartServerVisionSlot(int localClientNum, int slot, int32_t time);
