// Stand-in, not built yet: the per-surface code constants; the material colour is the packed R,
// G, B, A colour unscaled, and the material time, the surface float and the material overrides
// are read by no shader.
#include "render/draw/r_code_constants.h"

#include "render/backend/r_code_state.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"

void R_SetMaterialTimeConstant(GfxCodeState*, float) {}

void R_SetMaterialColor(GfxCodeState* state, uint32_t c) {
  R_SetCodeConstant(state, CONST_SRC_CODE_MATERIAL_COLOR, float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                    float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
}

void R_SetSurfaceFloatConstant(GfxCodeState*, float) {}
void R_ResetMaterialOverrides(GfxCodeState*) {}
