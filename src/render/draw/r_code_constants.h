#pragma once
// The code constants that change per frame, per pass or per drawn object: game and system time,
// the material's generic colour, script parameters, effect-model colours, depth-hack fog.

#include <cstdint>

struct GfxCodeState;
struct GfxCmdBufContext;
struct GfxSceneSpecialModel;
struct Material;

enum GfxObjectCodeConstant : uint16_t {
  CONST_SRC_CODE_EFFECT_MODEL_COLOR = 101,
  CONST_SRC_CODE_EFFECT_MODEL_COLOR_EMISSIVE = 102,
  CONST_SRC_CODE_FOG = 213,
  CONST_SRC_CODE_ATMOS_FOG_PARMS_2 = 224,
};

constexpr uint32_t R_DRAW_FLAG_SPECIAL_MASK = 0xE0000;
constexpr uint32_t R_DRAW_FLAG_EFFECT_COLORS = 0x100000;

// (sin 2 pi f, cos 2 pi f, f, t mod 43200) with f the fraction of t.
void R_SetGameTimeConstant(GfxCodeState* state, float seconds);
// x: the system time in ms modulo 10800000, in seconds; y, z, w kept.
void R_SetSystemTimeConstant(GfxCodeState* state);
// The four bytes of a packed colour, most significant first, each x the material data scale / 255.
void R_SetGenericMaterialDataConstant(GfxCodeState* state, uint32_t packedColor);
// (v, v, v, w): w 1 when script parameters are on.
void R_SetScriptParmsConstant(GfxCodeState* state, float value);

// The per-object forms: each writes only when its value differs from the last one.
void R_SetObjectTimeConstant(GfxCodeState* state, float timeBase);
void R_SetObjectColorConstant(GfxCodeState* state, uint32_t packedColor);
void R_SetObjectScriptParmsConstant(GfxCodeState* state, float value);
// Effect materials (material-type bytes 2, 4, ..., 12, 26, 28, 30) take the effect colours the
// record carries after its rotation: 4 plain, 4 alternate, 3 emissive. The bound material and
// pass of the context decide: an emissive pass takes the alternate and emissive ones. The record's
// flag 0x100000 stashes all 11 in the code state. Returns 0.
bool R_IsEffectMaterialType(uint8_t materialType);
int R_SetEffectModelColorConstants(GfxCodeState* state, GfxCmdBufContext context, const GfxSceneSpecialModel* record);
void R_ResetEffectModelColors(GfxCodeState* state, uint8_t materialType);
// The object's own time base, colour, effect colours, script value and head rotation; nonzero
// when any of the time, colour, script value or rotation changed.
int R_SetSpecialModelConstants(GfxCodeState* state, GfxCmdBufContext context, const GfxSceneSpecialModel* record);
// The depth-hack lists' fog: the view's fog F and atmospheric value A, blended by the setting.
void R_SetDepthHackFogConstants(GfxCodeState* state, const float* fog, const float* atmosFog2);

// The per-surface constants a surface kind starts from, each written only when it changes: the
// time base of the game time, the generic material colour and the script value; and the
// object's draw flags cleared.
void R_SetMaterialTimeConstant(GfxCodeState* state, float timeBase);
void R_SetMaterialColor(GfxCodeState* state, uint32_t packedColor);
void R_SetSurfaceFloatConstant(GfxCodeState* state, float value);
void R_ResetMaterialOverrides(GfxCodeState* state);
