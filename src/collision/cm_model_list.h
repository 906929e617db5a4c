#pragma once
// The collision map's full model list: the inline models and the map's second model table.

#include <cstdint>

#include "collision/cm_trace.h"

// Not built yet: bounds and contents of a model of the full list.
void CM_GetModelBounds(uint32_t model, Bounds* out);
uint32_t CM_GetModelContents(uint32_t model);
