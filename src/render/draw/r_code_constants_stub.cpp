#include "render/draw/r_code_constants.h"

#include <cmath>

#include "core/platform/sys_time.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"

// Not built yet: the object time bases and the script-parameter switch of the drawing code.
void R_SetGameTimeConstant(GfxCodeState* state, float t) {
  float f = t - floorf(t);
  float angle = 2.0f * 3.14159265358979323846f * f;
  R_SetCodeConstant(state, CONST_SRC_CODE_GAMETIME, sinf(angle), cosf(angle), f, fmodf(t, 43200.0f));
}

void R_SetSystemTimeConstant(GfxCodeState* state) {
  const float* v = R_GetCodeConstant(state, CONST_SRC_CODE_SYSTEMTIME);
  R_SetCodeConstant(state, CONST_SRC_CODE_SYSTEMTIME, static_cast<float>(Sys_GetTimeMs() % 10800000u) / 1000.0f,
                    v[1], v[2], v[3]);
}

void R_SetScriptParmsConstant(GfxCodeState* state, float value) {
  R_SetCodeConstant(state, CONST_SRC_CODE_SCRIPT_PARMS, value, value, value, 0.0f);
}

void R_SetMaterialTimeConstant(GfxCodeState*, float) {}

void R_SetMaterialColor(GfxCodeState* state, uint32_t c) {
  R_SetCodeConstant(state, CONST_SRC_CODE_MATERIAL_COLOR, float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                    float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
}

void R_SetSurfaceFloatConstant(GfxCodeState*, float) {}
void R_ResetMaterialOverrides(GfxCodeState*) {}

const Material* R_PrepareDrawSurface(GfxCmdBufContext context, const void* surface) {
  const auto* s = static_cast<const GfxPreparedSurface*>(surface);
  if (!s || !s->material || !R_SetupTechnique(context.cache, s->material, s->techType)) return nullptr;
  return s->material;
}
