#include "render/draw/r_tess_services.h"

// Not built yet: there is no tessellation constant buffer; nothing is bound.
void R_BindTessellationConstantBuffer(GfxGpuStateCache*) {}
