#include "render/draw/r_code_constants.h"

#include <cmath>

#include "core/platform/sys_time.h"
#include "render/backend/r_code_state.h"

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
