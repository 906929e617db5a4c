#include "cgame/cg_module.h"

// Not built yet: an empty world without entities.
void CG_TraceBox(TraceResult* result, const float*, const float*, const Bounds*, uint16_t, uint32_t,
                 uint32_t) {
  CM_ClearTrace(result);
}
float CG_GetViewModelFov(int) { return 65.0f; }
