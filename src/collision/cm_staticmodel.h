#pragma once
// Static models placed in the level: collide through their model's own collision surfaces,
// reached through a bounding-volume tree; a model with a layer collides only on that layer.

#include <cstdint>

#include "collision/cm_trace.h"

void CM_SetStaticModelLayer(uint32_t layer);
uint32_t CM_GetStaticModelLayer();
void CM_TraceStaticModels(TraceResult* result, const float* start, const float* end,
                          uint32_t contents);
int CM_SightStaticModels(const float* start, const float* end, uint32_t contents);
int CM_FirstStaticModelInBox(const float* a, const float* b, uint32_t contents);
