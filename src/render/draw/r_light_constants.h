#pragma once
// The light constants of a lit draw: one light in the per-light constants of slot 0, two to four
// in the light arrays with their count and types. Every constant is compared before it is
// written, and a draw of the light set and scale flags of the previous one writes nothing.

#include <cstdint>

struct GfxCodeState;
struct GfxLight;
struct GfxLitView;
struct GfxExpandedLightSet;

// Per-light constants of slot i are 9 i + these.
enum GfxLightConstant : uint16_t {
  CONST_SRC_CODE_LIGHT_DIFFUSE = 1,
  CONST_SRC_CODE_LIGHT_PHYSICALSIZE = 2,
  CONST_SRC_CODE_LIGHT_FADEOFFSET = 3,
  CONST_SRC_CODE_LIGHT_SPECULAR = 4,
  CONST_SRC_CODE_LIGHT_SPOTDIR = 5,
  CONST_SRC_CODE_LIGHT_SPOTFACTORS = 6,
  CONST_SRC_CODE_LIGHT_FALLOFF_PLACEMENT = 7,
  CONST_SRC_CODE_LIGHT_CUCOLORIS_ANIM = 8,
  CONST_SRC_CODE_LIGHT_SPOTFACTORS3 = 33,
  // The arrays: slot i adds i.
  CONST_SRC_CODE_LIGHT_POSITION_DB_ARRAY_0 = 36,
  CONST_SRC_CODE_LIGHT_POSITION_DB_ARRAY_3 = 39,
  CONST_SRC_CODE_LIGHT_DIFFUSE_DB_ARRAY_0 = 40,
  CONST_SRC_CODE_LIGHT_PHYSICALSIZE_DB_ARRAY_0 = 44,
  CONST_SRC_CODE_LIGHT_FADEOFFSET_DB_ARRAY_0 = 48,
  CONST_SRC_CODE_LIGHT_SPECULAR_DB_ARRAY_0 = 52,
  CONST_SRC_CODE_LIGHT_SPOTDIR_DB_ARRAY_0 = 56,
  CONST_SRC_CODE_LIGHT_SPOTFACTORS_DB_ARRAY_0 = 60,
  CONST_SRC_CODE_LIGHT_CUCOLORIS_ANIM_DB_ARRAY_0 = 64,
  CONST_SRC_CODE_LIGHT_FALLOFF_PLACEMENT_DB_ARRAY_0 = 68,
  CONST_SRC_CODE_LIGHT_DYN_COUNT = 72,
  CONST_SRC_CODE_LIGHT_DYN_TYPES = 73,
  CONST_SRC_CODE_LIGHT_DYN_SHADOW_TYPES = 74,
  CONST_SRC_CODE_SPOT_SHADOWMAP_PIXEL_ADJUST = 274,
  CONST_SRC_CODE_SPOT_SHADOWMAP_PIXEL_ADJUST_ARRAY_0 = 278,
  CONST_SRC_CODE_SPOT_SHADOWMAP_ZTRANSFORM = 282,
  CONST_SRC_CODE_SPOT_SHADOWMAP_ZTRANSFORM_ARRAY_0 = 286,
};

// Code textures of light slot i: the spot shadow map 8 + i, the attenuation 20 + 2i and the
// cucoloris 21 + 2i; the black texture stands in where a slot has no light of its own.
enum GfxLightTexture : uint8_t {
  TEXTURE_SRC_CODE_BLACK = 0,
  TEXTURE_SRC_CODE_SHADOWMAP_SPOT = 8,
  TEXTURE_SRC_CODE_LIGHT_ATTENUATION = 20,
  TEXTURE_SRC_CODE_LIGHT_CUCOLORIS = 21,
};

// The diffuse and specular scales of a draw.
struct GfxLightScales {
  float diffuse;
  float specular;
};

// Shadow values of a light: A and C as floats, B an integer added to A.
struct GfxLightShadowValues {
  float a;
  int32_t b;
  float c;
};

// The world's lit program takes the frame's first two shadowed spot lights in light slots 1 and
// 2, each with its shadow strip, beside the sun in slot 0.
constexpr int R_VIEW_SPOT_LIGHT_FIRST_SLOT = 1;
constexpr int R_VIEW_SPOT_LIGHT_SLOTS = 2;

// A shadowed omni or spot light's shadow in light slot i: its record's lookup matrix into shadow
// matrix i, its map, depth transform and strip; returns the record's shadow values.
GfxLightShadowValues R_SetSpotShadowSlotConstants(GfxCodeState* state, int slot, const struct GfxSpotShadow* spot,
                                                  bool array);
// The view's share: the frame's spot-shadow records in slots 1 and 2 (an empty slot adds no light).
void R_SetViewSpotLightConstants(GfxCodeState* state, const struct GfxBackEndData* frame);
void R_SetLightSetConstants(GfxCodeState* state, uint32_t lightSet, bool scaleA, bool scaleB, const GfxLitView* view);
void R_SetSunLightConstants(GfxCodeState* state, int slot, const GfxLightScales* scales, const GfxLight* light);
void R_SetLightConstants(GfxCodeState* state, int slot, const GfxLightScales* scales, const GfxLight* light,
                         const GfxLitView* view, bool unshadowed, const GfxLightShadowValues* shadow);
void R_SetLightArrayConstants(GfxCodeState* state, int slot, const GfxLightScales* scales, const GfxLight* light,
                              const GfxLitView* view, bool unshadowed, const GfxLightShadowValues* shadow);
void R_SetLightArraysConstants(GfxCodeState* state, uint32_t lightSet, const GfxExpandedLightSet* lights, bool scaleA,
                               bool scaleB, const GfxLitView* view);
