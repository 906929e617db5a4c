/*
 * Fills shader constants through R_SetCodeConstant and keeps the inputs behind them in
 * GfxCodeState. The frame-level setters write unconditionally and record their input; the
 * per-object ones compare against that record first and return early when nothing changed.
 * R_SetSpecialModelConstants runs a whole record through those per-object setters and compares
 * constant versions to tell its caller whether anything moved. The game time has to be set before
 * any object time, because object times are derived from the frame time held in the state.
 */
#include "render/draw/r_code_constants.h"

#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_draw_consts.h"
#include "render/frontend/r_scene_ents.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr uint32_t DVAR_MATERIAL_DATA_SCALE = 0x06B94F17;
constexpr uint32_t DVAR_SCRIPT_PARMS = 0x2C3DE436;
constexpr uint32_t DVAR_DEPTH_HACK_FOG = 0xCEE1F7EC;
constexpr double TIME_WRAP = 43200.0;

struct CodeConstantGlobals {
  bool scriptParmsFlag;  // the renderer's script-parameter switch; nothing turns it on yet
};
CodeConstantGlobals s_codeConst;

// A setting not registered yet (a bare test, an early frame) reads as its default.
float SettingFloat(uint32_t hash, float fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetFloat(d) : fallback;
}
bool SettingBool(uint32_t hash, bool fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetBool(d) : fallback;
}

}  // namespace

// Also resets timeBase to 0, so a later object time base of 0 counts as unchanged. For t = 2.25, f
// is 0.25 and the constant is (1, 0, 0.25, 2.25), give or take rounding. With t = -0.25, floor
// makes f 0.75, while fmod keeps the sign and w is -0.25.
void R_SetGameTimeConstant(GfxCodeState* state, float t) {
  state->time = t;
  state->timeBase = 0.0f;
  double f = double(t) - std::floor(double(t));
  double angle = 2.0 * M_PI * f;
  R_SetCodeConstant(state, CONST_SRC_CODE_GAMETIME, float(std::sin(angle)), float(std::cos(angle)), float(f),
                    float(std::fmod(double(t), TIME_WRAP)));
}

void R_SetSystemTimeConstant(GfxCodeState* state) {
  const float* v = R_GetCodeConstant(state, CONST_SRC_CODE_SYSTEMTIME);
  // The modulo is taken on whole milliseconds before the conversion to float, so x stays below
  // 10800: 10801500 ms gives 1.5.
  R_SetCodeConstant(state, CONST_SRC_CODE_SYSTEMTIME, static_cast<float>(Sys_GetTimeMs() % 10800000u) / 1000.0f,
                    v[1], v[2], v[3]);
}

void R_SetGenericMaterialDataConstant(GfxCodeState* state, uint32_t c) {
  // Records the raw colour, not the scaled one, so a changed scale setting shows only with the
  // next write, not through R_SetObjectColorConstant with the same colour.
  state->packedColor = c;
  float g = SettingFloat(DVAR_MATERIAL_DATA_SCALE, 1.0f) / 255.0f;
  R_SetCodeConstant(state, CONST_SRC_CODE_GENERIC_MATERIAL_DATA, float(c >> 24) * g, float((c >> 16) & 0xFF) * g,
                    float((c >> 8) & 0xFF) * g, float(c & 0xFF) * g);
}

void R_SetScriptParmsConstant(GfxCodeState* state, float value) {
  state->scriptValue = value;
  // The conditional applies to both switches together: w is 1 only when the setting and the flag
  // are both on.
  float w = SettingBool(DVAR_SCRIPT_PARMS, true) && s_codeConst.scriptParmsFlag ? 1.0f : 0.0f;
  R_SetCodeConstant(state, CONST_SRC_CODE_SCRIPT_PARMS, value, value, value, w);
}

void R_SetObjectTimeConstant(GfxCodeState* state, float timeBase) {
  if (timeBase == state->timeBase) return;
  float now = state->time;
  // R_SetGameTimeConstant overwrites time and timeBase, hence the two assignments after it. With
  // time 10 and base 4 the constant is built for 6 and time goes back to 10; without that, a
  // following base of 1 would give 5 instead of 9.
  R_SetGameTimeConstant(state, now - timeBase);
  state->time = now;
  state->timeBase = timeBase;
}

void R_SetObjectColorConstant(GfxCodeState* state, uint32_t packedColor) {
  if (packedColor == state->packedColor) return;
  R_SetGenericMaterialDataConstant(state, packedColor);
}

void R_SetObjectScriptParmsConstant(GfxCodeState* state, float value) {
  if (value == state->scriptValue) return;
  R_SetScriptParmsConstant(state, value);
}

void R_SetMaterialTimeConstant(GfxCodeState* state, float timeBase) { R_SetObjectTimeConstant(state, timeBase); }
void R_SetMaterialColor(GfxCodeState* state, uint32_t packedColor) { R_SetObjectColorConstant(state, packedColor); }
void R_SetSurfaceFloatConstant(GfxCodeState* state, float value) { R_SetObjectScriptParmsConstant(state, value); }

// The object's own draw flags (its special-model bits and the stashed effect colours) last only
// for that object's surfaces.
void R_ResetMaterialOverrides(GfxCodeState* state) {
  // Only the flag bits go; the constants and stashed colours keep their last values.
  state->drawFlags &= ~(R_DRAW_FLAG_SPECIAL_MASK | R_DRAW_FLAG_EFFECT_COLORS);
}

bool R_IsEffectMaterialType(uint8_t t) {
  return (t >= 2 && t <= 12 && !(t & 1)) || t == 26 || t == 28 || t == 30;
}

int R_SetEffectModelColorConstants(GfxCodeState* state, GfxCmdBufContext context, const GfxSceneSpecialModel* record) {
  // Laid out as 0-3 plain, 4-7 alternate, 8-10 emissive; the assertion ties the record's two
  // fields to these 11 floats.
  float colors[11];
  static_assert(sizeof(record->extended) + sizeof(record->extendedLast) == sizeof(colors));
  memcpy(colors, record->extended, sizeof(record->extended));
  memcpy(colors + 10, &record->extendedLast, sizeof(record->extendedLast));
  const GfxShaderBindState* bound = context.cache ? &context.cache->bind : nullptr;
  // Without a cache or a bound effect material no constant is written, yet the flag and stash
  // below are still updated.
  if (bound && bound->material && R_IsEffectMaterialType(bound->material->stateCategory)) {
    const bool emissivePass = bound->pass && bound->pass->emissive == 1;
    const float* c = emissivePass ? colors + 4 : colors;
    R_SetCodeConstant(state, CONST_SRC_CODE_EFFECT_MODEL_COLOR, c[0], c[1], c[2], c[3]);
    if (emissivePass) R_SetCodeConstant(state, CONST_SRC_CODE_EFFECT_MODEL_COLOR_EMISSIVE, colors[8], colors[9], colors[10], 0.0f);
  }
  if (record->flags & R_DRAW_FLAG_EFFECT_COLORS) {
    state->drawFlags |= R_DRAW_FLAG_EFFECT_COLORS;
    memcpy(state->effectColors, colors, sizeof(state->effectColors));
  } else {
    state->drawFlags &= ~R_DRAW_FLAG_EFFECT_COLORS;
  }
  return 0;
}

// Back to neutral: white for the colour, zero for the emissive part. Other material types only
// lose the stash flag.
void R_ResetEffectModelColors(GfxCodeState* state, uint8_t materialType) {
  state->drawFlags &= ~R_DRAW_FLAG_EFFECT_COLORS;
  if (!R_IsEffectMaterialType(materialType)) return;
  R_SetCodeConstant(state, CONST_SRC_CODE_EFFECT_MODEL_COLOR, 1, 1, 1, 1);
  R_SetCodeConstant(state, CONST_SRC_CODE_EFFECT_MODEL_COLOR_EMISSIVE, 0, 0, 0, 0);
}

int R_SetSpecialModelConstants(GfxCodeState* state, GfxCmdBufContext context, const GfxSceneSpecialModel* record) {
  // Versions are taken before the setters run, since each setter may return early and does not
  // report whether it wrote.
  uint16_t before[3] = {R_GetCodeConstantVersion(state, CONST_SRC_CODE_GAMETIME),
                        R_GetCodeConstantVersion(state, CONST_SRC_CODE_GENERIC_MATERIAL_DATA),
                        R_GetCodeConstantVersion(state, CONST_SRC_CODE_SCRIPT_PARMS)};
  R_SetObjectTimeConstant(state, record->fade);
  R_SetObjectColorConstant(state, record->extra);
  R_SetEffectModelColorConstants(state, context, record);
  R_SetObjectScriptParmsConstant(state, record->alpha);
  // A bytewise comparison, so 0.0 and -0.0 count as different rotations.
  bool rotated = memcmp(state->headRotation, record->boneRotation, sizeof(record->boneRotation)) != 0;
  if (rotated) R_SetHeadRotationConstants(state, record->boneRotation);
  // Replaces just the special-model bits; the effect-colour bit set or cleared a few lines up must
  // survive.
  state->drawFlags = (state->drawFlags & ~R_DRAW_FLAG_SPECIAL_MASK) | (record->flags & R_DRAW_FLAG_SPECIAL_MASK);
  // Effect colours and draw flags do not count as a change in this result.
  return rotated || before[0] != R_GetCodeConstantVersion(state, CONST_SRC_CODE_GAMETIME) ||
         before[1] != R_GetCodeConstantVersion(state, CONST_SRC_CODE_GENERIC_MATERIAL_DATA) ||
         before[2] != R_GetCodeConstantVersion(state, CONST_SRC_CODE_SCRIPT_PARMS);
}

void R_SetDepthHackFogConstants(GfxCodeState* state, const float* F, const float* A) {
  float f = SettingFloat(DVAR_DEPTH_HACK_FOG, 1.0f);
  // At 1 or more, and for NaN, the fog constants stay as they are.
  if (!(f < 1.0f)) return;
  // F[1] is blended towards 1 and the other terms towards 0: with f = 0.5, an F[1] of 0.2 becomes
  // 0.6. At f = 0 the fog constant is (0, 1, 0, 0).
  R_SetCodeConstant(state, CONST_SRC_CODE_FOG, F[0] * f, (F[1] - 1.0f) * f + 1.0f, F[2] * f, F[3] * f);
  R_SetCodeConstant(state, CONST_SRC_CODE_ATMOS_FOG_PARMS_2, A[0], A[1], A[2], A[3] * f);
}
