#pragma once
// How much of an entity an explosion sees: sight lines from the point to samples of the
// entity's volume, shared by the game and the rules code. Server thread for the game module.

#include <cstdint>

#include "collision/cm_trace.h"

constexpr int BG_DAMAGE_VISIBILITY_MAX_SAMPLES = 8;

// The share of sample points seen from point (0..1). A player-shaped figure (box null) is
// sampled count times from sample up to height above it; a box at its centre (count 1), or at
// its centre and count - 1 corners. 0 when the range check is on and the point lies at or
// beyond range. coneCos (-1: none) and coneDir (null: none) limit the seen samples to a cone
// around coneDir from point; the cover flag passes through to the caller's shield test.
float BG_GetDamageVisibility(uint16_t entityNum, const float* sample, const Bounds* box, uint16_t ignoreNum,
                             const float* point, bool rangeCheck, float range, float coneCos, const float* coneDir,
                             bool player, float width, float height, uint32_t contents, int count, int module,
                             uint32_t cover);
