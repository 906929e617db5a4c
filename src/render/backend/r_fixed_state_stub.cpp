#include "render/backend/r_state_cache.h"

// Not built yet: no sampler-state objects exist; a sampler byte binds none.
GpuState* R_GetSamplerStateObject(uint8_t) { return nullptr; }
