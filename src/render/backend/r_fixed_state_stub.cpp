#include "render/backend/r_state_cache.h"

// Not built yet: no sampler-state objects exist; a sampler byte binds none.
GpuState* R_GetSamplerStateObject(uint8_t) { return nullptr; }

// Not built yet: the fixed-function state sets; every object is none.
GpuState* R_GetRasterizerStateObject(uint8_t) { return nullptr; }
GpuState* R_GetDepthStencilSetObject(uint8_t, uint8_t) { return nullptr; }
GpuState* R_GetBlendSetObject(uint8_t, uint8_t) { return nullptr; }
