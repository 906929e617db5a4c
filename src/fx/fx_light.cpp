/*
 * Computes the light and placement that effect elements are drawn with. The draw state carries
 * light values; the colour functions multiply the element's colour by them, and FX_LightElemColour
 * can add a share sampled afresh at the element's own position. One dvar gates the two functions
 * that change the state's colour in place, while the packing, placement and sampling helpers
 * ignore it.
 */
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_half.h"
#include "core/math/math_quat.h"
#include "fx/fx_draw.h"
#include "fx/fx_dvars.h"
#include "render/backend/r_light_grid.h"

namespace {

constexpr uint32_t FX_RENDER_EFFECTS_LIGHTING_HASH = 0xEA530E34;
constexpr uint32_t FX_ELEM_ADD_DYNAMIC_LIGHTS = 1u << 20;

bool FX_EffectsLightingOn() {
  const Dvar* d = Dvar_FindByHash(FX_RENDER_EFFECTS_LIGHTING_HASH);
  // A dvar that is not registered counts as on.
  return !d || Dvar_GetBool(d);
}

uint32_t FX_PackUnit10(float c) {
  if (!(c > -1.0f)) c = -1.0f;  // NaN too
  if (c > 1.0f) c = 1.0f;
  // Maps -1..1 onto 0..1023 and truncates: 0 gives 511, 1 gives 1023. The clamps keep a component
  // inside its ten bits, so it cannot spill into its neighbour when packed.
  return static_cast<uint32_t>((c + 1.0f) * 511.5f);
}

}  // namespace

uint32_t FX_PackVec1010102(const float* v) {
  return FX_PackUnit10(v[0]) | FX_PackUnit10(v[1]) << 10 | FX_PackUnit10(v[2]) << 20 | 0xC0000000u;
}

uint32_t FX_PackTexCoord(float u, float v) {
  return uint32_t{Math_FloatToHalf(u)} | uint32_t{Math_FloatToHalf(v)} << 16;
}

void FX_ApplyElemLighting(const FxDrawState* state, const float* colour, const EffectElemDef* elemDef,
                          float* inoutColour, bool sampleHere, bool greyscale) {
  float light[3];
  const bool dynamic = (elemDef->flags & FX_ELEM_ADD_DYNAMIC_LIGHTS) != 0;
  if (sampleHere) {
    R_SampleLighting(state->position, 0, state->system->farFloat, light);
    if (dynamic) R_AddDynamicLightsAtPoint(state->position, 0.0f, light);
  } else {
    for (int k = 0; k < 3; ++k) light[k] = state->lighting[k] + (dynamic ? state->dynamicLight[k] : 0.0f);
  }
  if (greyscale) {
    const float l = 0.2126f * light[0] + 0.7152f * light[1] + 0.0722f * light[2];
    light[0] = light[1] = light[2] = l;
  }
  // Both pointers may name the same array, and memcpy must not be given overlapping ranges.
  if (inoutColour != colour) std::memcpy(inoutColour, colour, 3 * sizeof(float));
  for (int k = 0; k < 3; ++k) inoutColour[k] *= elemDef->lightingScale * light[k];
}

void FX_LightElemColour(FxDrawState* state, bool sampleHere, bool greyscale) {
  float* c = state->visual.colour;
  if (!FX_EffectsLightingOn()) {
    if (state->elemDef->colourTint != 0) FX_TintColourByEffectLight(&state->sampler, c, state->elemDef);
    return;
  }
  // The scaled light goes to a separate array because the sum below still needs the unlit colour:
  // with 0.5, a lighting of 0.8 and 0.2 in lit, the channel ends at 0.5 * 0.8 + 0.2 = 0.6.
  float lit[3] = {};
  if (state->elemDef->lightingScale > 0.0f) FX_ApplyElemLighting(state, c, state->elemDef, lit, sampleHere, greyscale);
  for (int k = 0; k < 3; ++k) c[k] = c[k] * state->lighting[k] + lit[k];
}

void FX_ModulateColourByLight(FxDrawState* state) {
  if (!FX_EffectsLightingOn()) return;
  for (int k = 0; k < 3; ++k) state->visual.colour[k] *= state->lighting[k];
}

void FX_GetLightFactorColour(const FxDrawState* state, float* out) {
  const float scale = state->system->nearFloat * 1000.0f;
  for (int k = 0; k < 3; ++k) out[k] = scale * state->lighting[k];
}

void FX_GetElemDrawPlacement(const FxDrawState* state, FxDrawPlacement* out) {
  // Only the low byte of value255 goes into the easing; the high byte holds the emission remainder
  // kept by FX_UpdateElemEmission.
  const float t = FX_EaseRestTime(state->age, state->lifespan, static_cast<uint8_t>(state->elem->value255));
  float angles[3];
  Mat33 axes;
  FX_GetElemAxes(state->elemDef, state->seed, state->frame.axis, t, angles, axes);
  Math_AxisToQuat(axes, out->quat);
  std::memcpy(out->origin, state->position, sizeof(out->origin));
  out->word = state->elem->word;
}

void FX_SampleLightingAt(const FxFrame* placement, float lightScale, float* out) {
  const Dvar* offsetDvar = FX_GetDvar(FX_DVAR_HASH_LIGHT_SAMPLE_OFFSET);
  const float offset = offsetDvar ? Dvar_GetFloat(offsetDvar) : 0.0f;
  Mat33 axis;
  Quat_UnitToAxis(placement->quat, axis);
  const float point[3] = {placement->origin[0] + axis[0][0] * offset, placement->origin[1] + axis[0][1] * offset,
                          placement->origin[2] + axis[0][2] * offset};
  R_SampleLighting(point, 0, lightScale, out);
}

void FX_SampleSpawnLighting(const FxSpawnRequest* request, float* out) {
  FX_SampleLightingAt(&request->spawn, 1.0f, out);
}
