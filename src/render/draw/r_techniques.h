#pragma once
// Technique selection of a draw: which technique of a material's set draws a surface in a list,
// from the list's base technique type and the surface's technique key, and the per-frame lit
// technique table that folds each (vertex type, light set) pair into a lit technique number.

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct GfxLight;
struct GfxLightSet;
struct Material;

constexpr int R_LIT_VERTEX_TYPE_COUNT = 21;  // vertex types 0..20 have lit entries
constexpr uint32_t R_LIT_LIGHT_SET_RANGE = 1u << 17;
constexpr uint32_t R_LIT_TABLE_ENTRIES = R_LIT_VERTEX_TYPE_COUNT * R_LIT_LIGHT_SET_RANGE;
constexpr uint32_t R_LIGHT_SET_DYNAMIC = 32768;  // an index at or above: a static set plus dynamic lights
constexpr int R_LIT_MAX_DYNAMIC_LIGHTS = 2;      // bits 15 and 16 of the table's 17-bit light-set index
constexpr uint16_t R_LIT_NO_OVERRIDE = 242;
constexpr uint32_t R_MAX_LIGHT_NUMBER = 2047;

// Technique key bits.
constexpr uint64_t R_TECHKEY_LIGHT_SCALE_B = 1ull << 5;
constexpr uint64_t R_TECHKEY_ALTERNATE = 1ull << 30;
constexpr uint64_t R_TECHKEY_BASE_56 = 1ull << 31;
constexpr uint64_t R_TECHKEY_BASE_55 = 1ull << 32;
constexpr uint64_t R_TECHKEY_LIGHT_SCALE_A = 1ull << 33;
inline uint32_t R_TechKeyVertexType(uint64_t key) { return uint32_t(key >> 6) & 0x3F; }
inline uint32_t R_TechKeyLightSet(uint64_t key) { return uint32_t(key >> 12) & 0x3FFFF; }
inline uint32_t R_TechKeySortIndex(uint64_t key) { return uint32_t(key >> 34) & 0x3FFF; }

// Technique flags word bits.
constexpr uint16_t R_TECH_FLAG_SWITCHED = 0x01;
constexpr uint16_t R_TECH_FLAG_NEEDS_SPOT = 0x10;
constexpr uint16_t R_TECH_FLAG_EXTRA_CONSTANTS = 0x20;

// The renderer's technique state, set at start-up.
struct GfxTechniqueState {
  uint32_t rendererMode;
  uint32_t litTechType;
  uint32_t emissiveTechType;
  uint32_t litOverride;  // R_LIT_NO_OVERRIDE: none
};
void R_ResetTechniqueState();
GfxTechniqueState* R_GetTechniqueState();
// The frame's technique switch: techniques flagged R_TECH_FLAG_SWITCHED draw only while it is on.
void R_UpdateTechniqueSwitch();
bool R_GetTechniqueSwitch();

// What the lighting of one view reads: the frame's lights by number, the world's static light
// sets and primary lights, the view's dynamic lights and shadows.
struct GfxLitView {
  const GfxLight* lights;  // by light number
  uint32_t lightCount;
  const GfxLightSet* staticSets;
  uint32_t staticSetCount;
  uint32_t firstPrimaryLight;
  uint32_t lightSetCount;  // light sets per dynamic-light combination
  uint32_t dynamicLightCount;
  uint16_t dynamicLights[R_LIT_MAX_DYNAMIC_LIGHTS];
  uint8_t shadowsOn;
  uint8_t alternateLit;
  const uint32_t* shadowedLights;  // bits by light number; null: none
  // The frame's spot-shadow records, found by the lights' spot-shadow index; null: none.
  const struct GfxSpotShadow* spotShadows;
  uint32_t reservedLightCount;
  float eye[3];
  float lightScales[2];      // the frame's diffuse and specular light scales
  float scaleFactors[2][2];  // the view's {diffuse, specular} factors of the two light-scale flags
};

struct GfxExpandedLightSet {
  uint16_t lights[4];
  uint32_t count;
};
void R_ExpandLightSet(GfxExpandedLightSet* out, uint32_t lightSet, const GfxLitView* view);

// The table is R_LIT_TABLE_ENTRIES u16 entries indexed (vertex type << 17) + light set.
void R_BuildLitTechniqueTable(uint16_t* table, const GfxLitView* view);
void R_BuildLitTechniquesForVertexType(uint32_t vertexType, uint16_t* table, const GfxLitView* view, int mode);
void R_BuildLightSetTechniqueOffsets(const GfxLitView* view, int mode);
// The lit technique of a set of one light, `light` by number: what a light's own list draws its
// light's additive pass with.
uint32_t R_SingleLightTechnique(const GfxLitView* view, uint32_t light);
// The offsets last built (for tests): R_LIT_LIGHT_SET_RANGE entries.
const uint16_t* R_GetLightSetTechniqueOffsets();

// A list's drawing context: the command context, the view's lighting, and what the material
// resources give the selection.
struct GfxDrawListContext {
  GfxCmdBufContext cmd;
  const GfxLitView* view;
  const uint16_t* litTable;
  int baseTechType;
  const Material* (*materialOfSortIndex)(uint32_t sortIndex);
  uint32_t (*prepassMode)(const Material* material);         // bits 3-4 of the state word
  bool (*usesDesignatedPrepass)(const Material* material);   // bit 0 of the flags byte
  const Material* designatedPrepass;
  uint8_t prepassVariant;     // the source state's prepass-variant flag
  uint8_t techniqueSwitch;    // the frame's technique switch
  // Written by the selection.
  uint8_t extraConstants;
  uint32_t drawFlags;
  int techniqueNumber;
};

int R_SetTechnique(GfxDrawListContext* ctx, const Material* material, int n);

// A draw surface as its preparation takes it: its material, and the technique that draws it:
// the list's selection's for the state key when there is a selection, else the set's slot
// techType.
struct GfxPreparedSurface {
  const Material* material;
  int techType;
  uint64_t stateKey;
  GfxDrawListContext* selection;
};
// Selects the surface's technique on the context (bound as the current material and technique):
// the material, or null when nothing draws it (no material, no technique, or one of no passes).
const Material* R_PrepareSurface(GfxCmdBufContext context, const void* surface);
int R_CheckPrepassTechnique(GfxDrawListContext* ctx, const Material* material, int n);
// Whether technique n of the material has a pass that writes depth.
bool R_TechniqueWritesDepth(const Material* material, int n);
// The technique slot the shadow passes draw casters with: the list type whose technique is
// stored without the prepass's depth check (the front end already kept only casters).
constexpr int R_TECHNIQUE_SHADOW_CASTER = 6;
// The depth prepass's variant technique type (model ambient occlusion), whose surfaces without
// a technique of it take the plain prepass's (type 0).
constexpr int R_TECHNIQUE_PREPASS_VARIANT = 3;
// The emissive technique type: the emissive list's, and what marks an effect material.
constexpr int R_TECHNIQUE_EMISSIVE = 9;
// A shadow caster: a material whose shadow-caster technique writes depth.
bool R_MaterialCastsShadow(const Material* material);
int R_SetDrawSurfTechnique(GfxDrawListContext* ctx, uint64_t key);
