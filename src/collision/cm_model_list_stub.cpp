#include "collision/cm_model_list.h"

#include "collision/cm_load.h"

// Not built yet: no second model table is loaded, so the list is the inline models.
void CM_GetModelBounds(uint32_t model, Bounds* out) { CM_GetInlineModelBounds(model, out); }
uint32_t CM_GetModelContents(uint32_t model) { return CM_GetInlineModelContents(model); }
