/*
 * Picks the technique that draws a surface and binds it in the state cache.
 * R_BuildLitTechniqueTable first folds a view's lights into a table of lit technique numbers.
 * R_SetDrawSurfTechnique then decodes a surface's key, reads that table for lit lists, and tries
 * techniques until one is accepted; R_PrepareSurface wraps this for a single surface. The builders
 * share the offsets in s_tech, which hold for one view and one mode at a time. Call
 * R_ResetTechniqueState before building a table: a zeroed litOverride counts as an override with
 * technique 0.
 */
#include "render/draw/r_techniques.h"

#include <cstring>

#include "core/config/dvar.h"

#include "render/backend/r_code_state.h"
#include "render/backend/r_light_set.h"
#include "render/backend/r_shader_binding.h"
#include "render/draw/r_light_constants.h"
#include "render/frontend/r_light.h"
#include "render/resources/r_material_types.h"

namespace {

struct TechniqueGlobals {
  GfxTechniqueState state;
  // Indexed by light set alone, without the vertex type: the vertex types of one mode share these
  // offsets.
  uint16_t offsets[R_LIT_LIGHT_SET_RANGE];
  int offsetsMode;  // 0: rebuild on the next use
  bool techniqueSwitch;
};
TechniqueGlobals s_tech;

constexpr uint8_t LIGHT_DIRECTIONAL = 1;
constexpr uint8_t LIGHT_SPOT = 2;
constexpr uint8_t LIGHT_OMNI = 3;
// A shadowed type is the plain type plus 3, which OffsetOfSet relies on. Type 7 is a shadowed spot
// whose definition has a second image.
constexpr uint8_t LIGHT_SHADOWED_DIRECTIONAL = 4;
constexpr uint8_t LIGHT_SHADOWED_SPOT = 5;
constexpr uint8_t LIGHT_SHADOWED_SPOT_IMAGE = 7;

constexpr int TECH_PREPASS = 0;
constexpr int TECH_PREPASS_ALT = 3;
constexpr int TECH_DIRECT = R_TECHNIQUE_SHADOW_CASTER;
constexpr int TECH_LIT = 13;
constexpr int TECH_VARIANT = 57;
// Numbers 0 to 179 are three blocks of 60, one per vertex-type offset; the alternates repeat them
// from 180 on.
constexpr int TECH_ALTERNATE_ADD = 180;

// The start of the vertex type's block of 60 techniques: lit technique 17 becomes 137 for vertex
// type 7.
int VertexTypeOffset(uint32_t vt) {
  if (vt == 3 || vt == 5) return 60;
  if (vt == 7 || vt == 13 || vt == 14) return 120;
  return 0;
}

// The +1 / +2 technique variants of vertex types 9 to 14.
int PrepassVariant(uint32_t vt) {
  if (vt < 9 || vt > 14) return 0;
  return (vt & 1) ? 1 : 2;
}

// Null stands for a missing material, a missing set, an empty slot or a number out of range, so
// callers can probe any computed number.
const MaterialTechnique* TechniqueOf(const Material* material, int n) {
  if (!material || !material->techniqueSet || n < 0 || n >= TECHSET_TECHNIQUE_COUNT) return nullptr;
  return material->techniqueSet->techniques[n];
}

uint16_t TechniqueFlags(const MaterialTechnique* technique) {
  uint16_t flags;
  memcpy(&flags, technique->bytes8, sizeof(flags));
  return flags;
}

// n + 180 when the key asks for the alternate technique and the set has it.
int WithAlternate(const Material* material, int n, uint64_t key) {
  if ((key & R_TECHKEY_ALTERNATE) && TechniqueOf(material, n + TECH_ALTERNATE_ADD)) return n + TECH_ALTERNATE_ADD;
  return n;
}

// Binds the technique even when it is null or later refused, so a bound technique alone does not
// mean success; go by the caller's result.
void StoreTechnique(GfxDrawListContext* ctx, const Material* material, int n, const MaterialTechnique* technique) {
  GfxShaderBindState& bind = ctx->cmd.cache->bind;
  bind.material = material;
  bind.techType = n;
  bind.technique = technique;
}

bool IsShadowed(const GfxLitView* view, uint32_t light) {
  // 32 lights to a word: light 37 is bit 5 of word 1.
  return view->shadowedLights && ((view->shadowedLights[light >> 5] >> (light & 31)) & 1u);
}

bool HasSecondImage(const GfxLight* light) {
  // A light's definition is the light-definition asset itself.
  const auto* def = reinterpret_cast<const LightDef*>(light->def);
  return def && def->images[1].image;
}

// The static set, or the single primary light, of an index below 32768.
void ExpandStatic(GfxExpandedLightSet* out, uint32_t index, const GfxLitView* view) {
  out->count = 0;
  if (index < view->staticSetCount) {
    const GfxLightSet& set = view->staticSets[index];
    uint32_t n = set.count < R_LIGHT_SET_MAX_LIGHTS ? set.count : R_LIGHT_SET_MAX_LIGHTS;
    for (uint32_t i = 0; i < n; ++i) out->lights[out->count++] = set.lights[i];
  } else {
    // Indices past the static sets name primary lights one by one: with 10 static sets and first
    // primary light 1, index 12 is light 3.
    out->lights[out->count++] = uint16_t(index - view->staticSetCount + view->firstPrimaryLight);
  }
}

// The technique offset, 0 to 11, of an expanded set: 0 for no lights, 1 to 7 by the type of a
// single light, 8 to 11 for several. The lights must be valid numbers in view->lights.
uint16_t OffsetOfSet(const GfxLitView* view, const GfxExpandedLightSet& set, int mode) {
  if (set.count == 0) return 0;
  bool secondImage = false;
  uint8_t first = view->lights[set.lights[0]].type;
  bool shadows = mode >= 2 && view->shadowsOn;
  if (shadows) {
    const GfxLight& l = view->lights[set.lights[0]];
    // Mode 2 leaves a directional first light unshadowed; mode 3 counts its shadow as well.
    if (IsShadowed(view, set.lights[0]) && !(first == LIGHT_DIRECTIONAL && mode == 2)) {
      first = uint8_t(first + 3);
      if (first == LIGHT_SHADOWED_SPOT && HasSecondImage(&l)) {
        first = LIGHT_SHADOWED_SPOT_IMAGE;
        secondImage = true;
      }
    }
    // The other lights matter only through a shadowed spot with a second image, which moves the
    // whole set to offsets 8 and 9.
    for (uint32_t i = 1; i < set.count; ++i) {
      const GfxLight& o = view->lights[set.lights[i]];
      if (o.type == LIGHT_SPOT && IsShadowed(view, set.lights[i]) && HasSecondImage(&o)) secondImage = true;
    }
  }
  if (set.count == 1) {
    // Indexed by light type after the shadow step: a spot is type 2 and gives 3, a shadowed spot
    // is 5 and gives 4, one with a second image is 7 and gives 5.
    static const uint8_t kSingle[8] = {0, 1, 3, 6, 2, 4, 7, 5};
    return first < 8 ? kSingle[first] : 0;
  }
  bool directional = first == LIGHT_DIRECTIONAL || first == LIGHT_SHADOWED_DIRECTIONAL;
  if (secondImage) return directional ? 9 : 8;
  return directional ? 11 : 10;
}

// The clamp to 2 lights keeps the combinations at 4 or fewer, and 4 * 32768 is exactly the offsets
// table's size.
uint32_t DynamicCount(const GfxLitView* view) {
  return view->dynamicLightCount < R_LIT_MAX_DYNAMIC_LIGHTS ? view->dynamicLightCount : R_LIT_MAX_DYNAMIC_LIGHTS;
}

// Clamped so that the sets of one dynamic-light combination do not run into the next one's
// entries.
uint32_t SetCount(const GfxLitView* view) {
  return view->lightSetCount < R_LIGHT_SET_DYNAMIC ? view->lightSetCount : R_LIGHT_SET_DYNAMIC;
}

void FillEntries(uint16_t* table, uint32_t vt, uint32_t count, uint16_t value) {
  for (uint32_t s = 0; s < count; ++s) table[(vt << 17) + s] = value;
}

// One nonzero version among constants 6, 15, 24, 33 and 60 to 63 is enough.
bool SpotFactorsSet(const GfxCodeState* state) {
  for (int i = 0; i < 4; ++i) {
    if (R_GetCodeConstantVersion(state, 9 * i + 6) || R_GetCodeConstantVersion(state, 60 + i)) return true;
  }
  return false;
}

// Clears only the bound material; the technique and its type stay as last stored.
int Fail(GfxDrawListContext* ctx) {
  ctx->cmd.cache->bind.material = nullptr;
  return 0;
}

}  // namespace

void R_ResetTechniqueState() {
  s_tech.state = {0, TECH_LIT, R_TECHNIQUE_EMISSIVE, R_LIT_NO_OVERRIDE};
  memset(s_tech.offsets, 0, sizeof(s_tech.offsets));
  s_tech.offsetsMode = 0;
}

GfxTechniqueState* R_GetTechniqueState() { return &s_tech.state; }

void R_UpdateTechniqueSwitch() {
  // On only while the first setting is true and the second false.
  s_tech.techniqueSwitch = Dvar_GetBoolByHash(0x7BE95AF5) && !Dvar_GetBoolByHash(0xEED6A1E7);
}
bool R_GetTechniqueSwitch() { return s_tech.techniqueSwitch; }
const uint16_t* R_GetLightSetTechniqueOffsets() { return s_tech.offsets; }

void R_ExpandLightSet(GfxExpandedLightSet* out, uint32_t lightSet, const GfxLitView* view) {
  ExpandStatic(out, lightSet & (R_LIGHT_SET_DYNAMIC - 1), view);
  if (lightSet < R_LIGHT_SET_DYNAMIC) return;
  for (uint32_t i = 0; i < DynamicCount(view) && out->count < 4; ++i) {
    // Bit 15 adds dynamic light 0 and bit 16 dynamic light 1: index 32768 + 5 is static set 5 plus
    // dynamicLights[0].
    if ((lightSet >> (15 + i)) & 1u) out->lights[out->count++] = view->dynamicLights[i];
  }
  // OffsetOfSet judges a set of several by its first light, so an omni light in front of a
  // directional one would hide it. Swapping the pair gives offset 11 or 9 in place of 10 or 8.
  if (out->count == 2 && out->lights[0] < view->lightCount && view->lights[out->lights[0]].type == LIGHT_OMNI) {
    uint16_t t = out->lights[0];
    out->lights[0] = out->lights[1];
    out->lights[1] = t;
  }
}

void R_BuildLightSetTechniqueOffsets(const GfxLitView* view, int mode) {
  uint32_t combos = 1u << DynamicCount(view);
  uint32_t limit = R_MAX_LIGHT_NUMBER - view->reservedLightCount;
  for (uint32_t c = 0; c < combos; ++c) {
    // Every set of the view below 32768 (the primary-light sets too), so that each lit entry has its offset.
    for (uint32_t s = 0; s < SetCount(view); ++s) {
      uint32_t i = c * R_LIGHT_SET_DYNAMIC + s;
      GfxExpandedLightSet set;
      R_ExpandLightSet(&set, i, view);
      // Light numbers past the frame's lights are left as they were, like the reserved ones.
      bool usable = true;
      for (uint32_t l = 0; l < set.count; ++l) usable &= set.lights[l] < view->lightCount;
      if (!usable || (set.count && set.lights[0] > limit)) continue;
      s_tech.offsets[i] = OffsetOfSet(view, set, mode);
    }
  }
  // Marks the offsets as built, so that the next vertex type of the same mode reuses them.
  s_tech.offsetsMode = mode;
}

uint32_t R_SingleLightTechnique(const GfxLitView* view, uint32_t light) {
  const uint32_t base = view && view->alternateLit ? 25 : 13;
  if (!view || !view->lights || light >= view->lightCount) return base;
  const GfxExpandedLightSet set = {{uint16_t(light)}, 1};
  // Mode 3, so a directional light's shadow counts. An unshadowed spot gives 13 + 3 = 16, or 28
  // with alternateLit. The shared offsets are not touched.
  return base + OffsetOfSet(view, set, 3);
}

void R_BuildLitTechniquesForVertexType(uint32_t vt, uint16_t* table, const GfxLitView* view, int mode) {
  // Only the mode is compared, not the view: offsetsMode must be 0 when the view or its lights
  // have changed.
  if (s_tech.offsetsMode != mode) R_BuildLightSetTechniqueOffsets(view, mode);
  uint16_t base = view->alternateLit ? 25 : 13;
  uint32_t combos = 1u << DynamicCount(view);
  for (uint32_t c = 0; c < combos; ++c) {
    for (uint32_t s = 0; s < SetCount(view); ++s) {
      uint32_t i = c * R_LIGHT_SET_DYNAMIC + s;
      // Vertex type 2, light set 5 and offset 4 store 13 + 4 = 17 at entry 262144 + 5.
      table[(vt << 17) + i] = uint16_t(s_tech.offsets[i] + base);
    }
  }
}

void R_BuildLitTechniqueTable(uint16_t* table, const GfxLitView* view) {
  uint32_t count = SetCount(view);
  if (s_tech.state.litOverride != R_LIT_NO_OVERRIDE) {
    for (uint32_t vt = 0; vt < R_LIT_VERTEX_TYPE_COUNT; ++vt) FillEntries(table, vt, count, uint16_t(s_tech.state.litOverride));
    return;
  }
  // The two lists cover vertex types 0 to 17 once each. Going through them mode by mode builds the
  // offsets twice in all; mixing the modes would rebuild them at each change.
  static const uint8_t kMode2[] = {1, 4, 5};
  static const uint8_t kMode3[] = {0, 2, 3, 8, 9, 10, 16, 17, 15, 6, 11, 12, 7, 13, 14};
  for (uint8_t vt : kMode2) R_BuildLitTechniquesForVertexType(vt, table, view, 2);
  for (uint8_t vt : kMode3) R_BuildLitTechniquesForVertexType(vt, table, view, 3);
  for (uint32_t vt = 18; vt <= 20; ++vt) FillEntries(table, vt, count, R_LIT_NO_OVERRIDE);
  // The offsets belong to this view. Left marked as mode 3, they would be reused by a later direct
  // call of R_BuildLitTechniquesForVertexType for another view.
  s_tech.offsetsMode = 0;
}

// Returns 1 when technique n may draw. A refusal leaves ctx->techniqueNumber alone, but the
// binding has already changed.
int R_SetTechnique(GfxDrawListContext* ctx, const Material* material, int n) {
  const MaterialTechnique* technique = TechniqueOf(material, n);
  StoreTechnique(ctx, material, n, technique);
  if (!technique) return 0;
  uint16_t flags = TechniqueFlags(technique);
  if ((flags & R_TECH_FLAG_SWITCHED) && !ctx->techniqueSwitch) return 0;
  if ((n == 8 || n == 9) && (flags & R_TECH_FLAG_NEEDS_SPOT) && !SpotFactorsSet(ctx->cmd.state)) return 0;
  if (flags & R_TECH_FLAG_EXTRA_CONSTANTS) {
    ctx->extraConstants = 1;
    // This bit is only ever set here, so it stays on for the list once one technique needed it,
    // while extraConstants follows the latest accepted technique.
    ctx->drawFlags |= 1u;
  } else {
    ctx->extraConstants = 0;
  }
  ctx->techniqueNumber = n;
  return 1;
}

int R_CheckPrepassTechnique(GfxDrawListContext* ctx, const Material* material, int n) {
  uint32_t m = ctx->prepassMode ? ctx->prepassMode(material) : 0;
  // Prepass mode 3 keeps the material out of the prepass, and the binding is not touched.
  if (m == 3) return 0;
  const Material* source = material;
  // Only numbers 0 to 59 can borrow the designated technique, so neither the other vertex-type
  // blocks nor the alternates do.
  if (m == 0 && n >= 0 && n <= 59 && ctx->designatedPrepass && ctx->usesDesignatedPrepass &&
      ctx->usesDesignatedPrepass(material)) {
    source = ctx->designatedPrepass;
  }
  const MaterialTechnique* technique = TechniqueOf(source, n);
  StoreTechnique(ctx, material, n, technique);
  // The depth check reads the state bits of the material that supplied the technique, while the
  // surface's own material stays bound.
  if (!R_TechniqueWritesDepth(source, n)) return 0;
  ctx->techniqueNumber = n;
  return 1;
}

bool R_TechniqueWritesDepth(const Material* material, int n) {
  const MaterialTechnique* technique = TechniqueOf(material, n);
  if (!technique) return false;
  // A pass that writes depth: bit 0 of the second word of its state-bits entry.
  for (uint32_t p = 0; p < technique->passCount; ++p) {
    // A technique's passes take consecutive state entries, starting at the one stored for its
    // number; entries outside the table count as not writing depth.
    uint32_t entry = uint32_t(material->stateBitsEntry[n]) + p;
    if (!material->stateTable || entry >= material->stateCount) continue;
    uint32_t word;
    memcpy(&word, material->stateTable[entry].bytes0 + 4, sizeof(word));
    if (word & 1u) return true;
  }
  return false;
}

// Looks at slot 6 alone, not at the slots 66 and 126 of other vertex types.
bool R_MaterialCastsShadow(const Material* material) { return R_TechniqueWritesDepth(material, R_TECHNIQUE_SHADOW_CASTER); }

// Each base type has its own order of attempts. The result is 1 with the technique bound, or 0
// with the bound material cleared.
int R_SetDrawSurfTechnique(GfxDrawListContext* ctx, uint64_t key) {
  const Material* material = ctx->materialOfSortIndex ? ctx->materialOfSortIndex(R_TechKeySortIndex(key)) : nullptr;
  if (!material) return Fail(ctx);
  uint32_t vt = R_TechKeyVertexType(key);
  int off = VertexTypeOffset(vt);
  int T = ctx->baseTechType;
  int ok = 0;
  if (T == TECH_PREPASS) {
    int n = WithAlternate(material, off, key);
    // The variant goes on top of the alternate: vertex type 10 tries 2, or 182 with an alternate,
    // before the depth-checked 0 or 180.
    int v = ctx->prepassVariant ? PrepassVariant(vt) : 0;
    if (v && TechniqueOf(material, n + v)) ok = R_SetTechnique(ctx, material, n + v);
    else ok = R_CheckPrepassTechnique(ctx, material, n);
  } else if (T == TECH_PREPASS_ALT) {
    int n = TECH_PREPASS_ALT + off + (ctx->prepassVariant ? PrepassVariant(vt) : 0);
    if ((key & R_TECHKEY_ALTERNATE) && TechniqueOf(material, n + TECH_ALTERNATE_ADD)) ok = R_SetTechnique(ctx, material, n + TECH_ALTERNATE_ADD);
    else if (TechniqueOf(material, n)) ok = R_SetTechnique(ctx, material, n);
    else ok = R_CheckPrepassTechnique(ctx, material, n - TECH_PREPASS_ALT);
  } else if (T == TECH_DIRECT) {
    // The technique only has to exist here; its flags are not looked at.
    int n = WithAlternate(material, TECH_DIRECT + off, key);
    const MaterialTechnique* technique = TechniqueOf(material, n);
    StoreTechnique(ctx, material, n, technique);
    if (technique) ctx->techniqueNumber = n;
    ok = technique != nullptr;
  } else if (T == TECH_LIT) {
    uint32_t lightSet = R_TechKeyLightSet(key);
    int b;
    if (key & R_TECHKEY_BASE_56) b = 56;
    else if (key & R_TECHKEY_BASE_55) b = 55;
    else if (vt < uint32_t(R_LIT_VERTEX_TYPE_COUNT) && ctx->litTable && lightSet < R_LIT_LIGHT_SET_RANGE) b = ctx->litTable[(vt << 17) + lightSet];
    else b = R_LIT_NO_OVERRIDE;
    int n = WithAlternate(material, b + off, key);
    ok = R_SetTechnique(ctx, material, n);
    // Vertex types 9 and 15 have a second chance with the plain technique 9, or 10 when the view
    // is alternate-lit.
    if (!ok && (vt == 15 || vt == 9)) ok = R_SetTechnique(ctx, material, ctx->view && ctx->view->alternateLit ? 10 : 9);
    // Light constants are set only for a surface that will draw, with the key's whole light-set
    // index.
    if (ok && ctx->view) {
      R_SetLightSetConstants(ctx->cmd.state, lightSet, (key & R_TECHKEY_LIGHT_SCALE_A) != 0,
                             (key & R_TECHKEY_LIGHT_SCALE_B) != 0, ctx->view);
    }
  } else if (T == TECH_VARIANT) {
    // 177 and 178 are 57 and 58 moved up by 120, the block of vertex types 13 and 14. The key's
    // alternate bit is not used for this type.
    int n = TECH_VARIANT;
    if (vt == 10 || vt == 12) n = 58;
    else if (vt == 13) n = 177;
    else if (vt == 14) n = 178;
    ok = R_SetTechnique(ctx, material, n);
  } else {
    int b = T;
    // Type 53 keeps its own base whatever the key's base bits say; for the other types, bit 56
    // wins over 55.
    if (T != 53) {
      if (key & R_TECHKEY_BASE_56) b = 56;
      else if (key & R_TECHKEY_BASE_55) b = 55;
    }
    ok = R_SetTechnique(ctx, material, WithAlternate(material, b + off, key));
  }
  return ok ? 1 : Fail(ctx);
}

const Material* R_PrepareSurface(GfxCmdBufContext context, const void* surface) {
  const auto* s = static_cast<const GfxPreparedSurface*>(surface);
  if (!s || !s->material) return nullptr;
  // The selection binds what it chose (a designated prepass lends its technique to the material).
  bool selected;
  if (s->selection) {
    // The selection binds through its own command context, so it has to take the caller's before
    // it runs.
    s->selection->cmd = context;
    // The key finds its material by sort index, which need not give this surface's; a different
    // one counts as not selected.
    selected = R_SetDrawSurfTechnique(s->selection, s->stateKey) && context.cache->bind.material == s->material &&
               context.cache->bind.technique;
  } else {
    selected = R_SetupTechnique(context.cache, s->material, s->techType);
    // The prepass's variant falls back to the plain prepass technique, as a list's selection does.
    if (!selected && s->techType == R_TECHNIQUE_PREPASS_VARIANT) {
      selected = R_SetupTechnique(context.cache, s->material, 0);
    }
  }
  // A technique without passes draws nothing, so it is reported as null too.
  return selected && context.cache->bind.technique->passCount ? s->material : nullptr;
}
