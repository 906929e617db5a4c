/*
 * Turns light sets into code constants and textures of the draw state. R_SetLightSetConstants
 * expands a set, then sends a single light to slot 0 of the per-light numbers and larger sets to
 * the light arrays; LightTargets lets both forms share the same writing helpers. The state's light
 * memo links one draw to the next: it holds the last set, count, flags and lights, and decides how
 * much is written again. R_SetViewSpotLightConstants takes a separate path from the frame's
 * spot-shadow records and does not touch the memo.
 */
#include "render/draw/r_light_constants.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_rendertarget.h"
#include "render/resources/r_material_types.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_light.h"

namespace {

constexpr uint8_t LIGHT_DIRECTIONAL = 1;
constexpr uint8_t LIGHT_SPOT = 2;
constexpr int SLOT_STRIDE = 9;
// First number of each array group that ZeroArraySlot clears. It includes falloff placement and
// the two spot-shadow groups, which LightTargets does not carry.
constexpr uint16_t ARRAY_GROUPS[] = {
    CONST_SRC_CODE_LIGHT_POSITION_DB_ARRAY_0,     CONST_SRC_CODE_LIGHT_DIFFUSE_DB_ARRAY_0,
    CONST_SRC_CODE_LIGHT_PHYSICALSIZE_DB_ARRAY_0, CONST_SRC_CODE_LIGHT_FADEOFFSET_DB_ARRAY_0,
    CONST_SRC_CODE_LIGHT_SPECULAR_DB_ARRAY_0,     CONST_SRC_CODE_LIGHT_SPOTDIR_DB_ARRAY_0,
    CONST_SRC_CODE_LIGHT_SPOTFACTORS_DB_ARRAY_0,  CONST_SRC_CODE_LIGHT_CUCOLORIS_ANIM_DB_ARRAY_0,
    CONST_SRC_CODE_LIGHT_FALLOFF_PLACEMENT_DB_ARRAY_0, CONST_SRC_CODE_SPOT_SHADOWMAP_PIXEL_ADJUST_ARRAY_0,
    CONST_SRC_CODE_SPOT_SHADOWMAP_ZTRANSFORM_ARRAY_0,
};
// Here a + b is 1, while a spot-shadow record gives 0; SetLocal writes that sum to the w of the
// spot direction.
constexpr GfxLightShadowValues UNSHADOWED = {0.0f, 1, 0.0f};

// Where each constant of one light goes: the per-light numbers of a slot or the array numbers.
struct LightTargets {
  int position, diffuse, physicalSize, fadeOffset, specular, spotDir, spotFactors, cucoloris;
};

// The constants of one light lie together, so the slot moves all of them by 9: in slot 2 the
// diffuse constant is 18 + 1 = 19.
LightTargets SingleTargets(int slot) {
  int b = SLOT_STRIDE * slot;
  return {b + CONST_SRC_CODE_LIGHT_POSITION,     b + CONST_SRC_CODE_LIGHT_DIFFUSE,
          b + CONST_SRC_CODE_LIGHT_PHYSICALSIZE, b + CONST_SRC_CODE_LIGHT_FADEOFFSET,
          b + CONST_SRC_CODE_LIGHT_SPECULAR,     b + CONST_SRC_CODE_LIGHT_SPOTDIR,
          b + CONST_SRC_CODE_LIGHT_SPOTFACTORS,  b + CONST_SRC_CODE_LIGHT_CUCOLORIS_ANIM};
}

// Here the same constant of all slots lies together, so the slot moves each by 1: the diffuse
// constant of slot 2 is 40 + 2 = 42.
LightTargets ArrayTargets(int slot) {
  return {CONST_SRC_CODE_LIGHT_POSITION_DB_ARRAY_0 + slot,     CONST_SRC_CODE_LIGHT_DIFFUSE_DB_ARRAY_0 + slot,
          CONST_SRC_CODE_LIGHT_PHYSICALSIZE_DB_ARRAY_0 + slot, CONST_SRC_CODE_LIGHT_FADEOFFSET_DB_ARRAY_0 + slot,
          CONST_SRC_CODE_LIGHT_SPECULAR_DB_ARRAY_0 + slot,     CONST_SRC_CODE_LIGHT_SPOTDIR_DB_ARRAY_0 + slot,
          CONST_SRC_CODE_LIGHT_SPOTFACTORS_DB_ARRAY_0 + slot,  CONST_SRC_CODE_LIGHT_CUCOLORIS_ANIM_DB_ARRAY_0 + slot};
}

void Set(GfxCodeState* state, int index, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  R_SetCodeConstantIfChanged(state, index, v);
}

// Copies the bits rather than converting the value: 0x3F800000 becomes 1.0, where a cast would
// give 1065353216.0.
float WordAsFloat(uint32_t w) {
  float f;
  memcpy(&f, &w, sizeof(f));
  return f;
}

// One bit per light, lowest bit first, in 32-bit words: light 37 is bit 5 of word 1. Without a
// mask, or with shadows off, no light is shadowed.
bool IsShadowed(const GfxLitView* view, uint32_t light) {
  return view->shadowsOn && view->shadowedLights && ((view->shadowedLights[light >> 5] >> (light & 31)) & 1u);
}

// Flag bit i multiplies in the view's factor pair i, so flags 3 applies both pairs and flags 0
// leaves the view's own scales.
GfxLightScales ScalesOf(const GfxLitView* view, uint8_t flags) {
  GfxLightScales s = {view->lightScales[0], view->lightScales[1]};
  for (int i = 0; i < 2; ++i) {
    if (flags & (1u << i)) {
      s.diffuse *= view->scaleFactors[i][0];
      s.specular *= view->scaleFactors[i][1];
    }
  }
  return s;
}

// The draw's scales multiply only the colour; w carries the light's own scale, or 1 for a
// directional light.
void SetColors(GfxCodeState* state, const LightTargets& t, const GfxLightScales* scales, const GfxLight* light) {
  bool sun = light->type == LIGHT_DIRECTIONAL;
  const float* c = light->color;
  Set(state, t.diffuse, c[0] * scales->diffuse, c[1] * scales->diffuse, c[2] * scales->diffuse,
      sun ? 1.0f : light->scales[0]);
  Set(state, t.specular, c[0] * scales->specular, c[1] * scales->specular, c[2] * scales->specular,
      sun ? 1.0f : light->scales[1]);
}

void SetSun(GfxCodeState* state, const LightTargets& t, const GfxLightScales* scales, const GfxLight* light) {
  // The direction takes the place of the position, with w 0 where a local light has its inverse
  // radius.
  Set(state, t.position, light->dir[0], light->dir[1], light->dir[2], 0.0f);
  SetColors(state, t, scales, light);
}

// An omni or spot light; the array form also zeroes the cucoloris animation of a light without one.
void SetLocal(GfxCodeState* state, const LightTargets& t, const GfxLightScales* scales, const GfxLight* light,
              const GfxLitView* view, const GfxLightShadowValues* shadow, bool shadowed, bool array) {
  if (array) Set(state, t.cucoloris, 0, 0, 0, 0);
  const float* o = light->origin;
  // The position is relative to the eye, so it is tied to the view it was written for. The radius
  // must not be zero, since w is its inverse.
  Set(state, t.position, o[0] - view->eye[0], o[1] - view->eye[1], o[2] - view->eye[2], 1.0f / light->radius);
  Set(state, t.physicalSize, light->shaderVector[0], light->shaderVector[1], light->shaderVector[2],
      WordAsFloat(light->shaderWords[2]));
  Set(state, t.fadeOffset, WordAsFloat(light->shaderWords[0]), WordAsFloat(light->shaderWords[1]), 0, 0);
  Set(state, t.spotDir, light->dir[0], light->dir[1], light->dir[2], float(shadow->b) + shadow->a);
  SetColors(state, t, scales, light);
  // The w of this constant carries the shadow's c, so a shadowed omni light needs it as well as a
  // spot light.
  if (light->type == LIGHT_SPOT || shadowed) {
    float d = light->cosInner - light->cosOuter;
    // x and y are a scale and an offset that take the cosine of an angle to 0 at the outer cone
    // and 1 at the inner. With inner 0.9 and outer 0.8 they are 10 and -8, so a cosine of 0.85
    // gives 0.5.
    Set(state, t.spotFactors, 1.0f / d, -light->cosOuter / d, float(light->exponent), shadow->c);
  }
}

void SetTexture(GfxCodeState* state, int index, GfxImageResource* image, uint8_t sampler) {
  state->constants.textures[index] = image;
  state->constants.samplers[index] = sampler;
}

// The black texture in the slot's place (a slot without a light of its own).
void SetDefaultTexture(GfxCodeState* state, int index) {
  // Copies whatever the black slot holds at this moment, so that slot has to be filled before any
  // light constants are set.
  SetTexture(state, index, state->constants.textures[TEXTURE_SRC_CODE_BLACK],
             state->constants.samplers[TEXTURE_SRC_CODE_BLACK]);
}

// The definition's image of a light-definition image slot (0 attenuation, 1 cucoloris).
bool SetDefinitionTexture(GfxCodeState* state, int index, const GfxLight* light, int which) {
  const auto* def = reinterpret_cast<const LightDef*>(light->def);
  // On false the slot keeps its earlier texture; the caller decides whether black should replace
  // it.
  if (!def || !def->images[which].image) return false;
  auto* image = const_cast<GfxImageResource*>(R_GetImageResourceOfImage(def->images[which].image));
  SetTexture(state, index, image, def->images[which].bytes8[0]);
  return true;
}

// The attenuation image of slot i, and the cucoloris image when the light casts one.
void SetLightTextures(GfxCodeState* state, int slot, const GfxLight* light, bool shadowed, bool array) {
  // Attenuation and cucoloris images alternate, hence the step of 2: slot 2 uses textures 24 and
  // 25.
  const int attenuation = TEXTURE_SRC_CODE_LIGHT_ATTENUATION + 2 * slot;
  const int cucoloris = TEXTURE_SRC_CODE_LIGHT_CUCOLORIS + 2 * slot;
  if (!SetDefinitionTexture(state, attenuation, light, 0) && array) SetDefaultTexture(state, attenuation);
  // The cucoloris image is looked up only for a shadowed light. In the array form a slot that gets
  // no image falls back to black, while the single form leaves it alone.
  const bool cast = shadowed && SetDefinitionTexture(state, cucoloris, light, 1);
  if (!cast && array) SetDefaultTexture(state, cucoloris);
}

void SetDefaultLightTextures(GfxCodeState* state, int slot) {
  SetDefaultTexture(state, TEXTURE_SRC_CODE_LIGHT_ATTENUATION + 2 * slot);
  SetDefaultTexture(state, TEXTURE_SRC_CODE_LIGHT_CUCOLORIS + 2 * slot);
  SetDefaultTexture(state, TEXTURE_SRC_CODE_SHADOWMAP_SPOT + slot);
}

// Clears an unused array slot completely, so that nothing of a light from an earlier, larger set
// stays in it.
void ZeroArraySlot(GfxCodeState* state, int slot) {
  for (uint16_t base : ARRAY_GROUPS) Set(state, base + slot, 0, 0, 0, 0);
  SetDefaultLightTextures(state, slot);
}

// The spot-shadow record of a shadowed light: the one its spot-shadow index names, when that
// record serves this light.
const GfxSpotShadow* LightSpotShadow(const GfxLitView* view, uint32_t number) {
  if (!view->spotShadows || number >= view->lightCount) return nullptr;
  const int32_t index = view->lights[number].spotShadowIndex;
  if (index < 0 || index >= GFX_MAX_SPOT_SHADOWS) return nullptr;
  const GfxSpotShadow* spot = &view->spotShadows[index];
  // The index alone is not enough: the record must name this light in return, or the light would
  // take another light's shadow map and matrix.
  return spot->lightIndex == number ? spot : nullptr;
}

// The shadow values of a light, from its spot-shadow record when it is shadowed and has one.
GfxLightShadowValues ShadowOf(GfxCodeState* state, int slot, const GfxLitView* view, uint32_t number, bool array) {
  const GfxSpotShadow* spot = IsShadowed(view, number) ? LightSpotShadow(view, number) : nullptr;
  return spot ? R_SetSpotShadowSlotConstants(state, slot, spot, array) : UNSHADOWED;
}

// Steps shared by both forms: remember the set, counts and flags; true when nothing changed.
bool SameAsLastDraw(GfxCodeState* state, uint32_t lightSet, uint32_t count, uint8_t flags, uint32_t* prevCount) {
  GfxCodeLightMemo& memo = state->lightMemo;
  *prevCount = memo.count;
  // The memo is overwritten whatever the result, so a caller that gets false must go on to fill
  // the constants; the next draw of this set and flags will return early. The old count is handed
  // out because it is lost here.
  bool same = memo.lightSet == lightSet && memo.scaleFlags == flags;
  memo.lightSet = lightSet;
  memo.count = count;
  memo.scaleFlags = flags;
  return same;
}

// Kept as number + 1, so that a fresh (zeroed) state remembers no light.
void RememberLights(GfxCodeState* state, const GfxExpandedLightSet* set) {
  // Cleared first so that entries past the set's count match no light: after a draw of light 5
  // alone, entry 0 is 6 and the rest are 0.
  memset(state->lightMemo.lights, 0, sizeof(state->lightMemo.lights));
  for (uint32_t i = 0; i < set->count; ++i) state->lightMemo.lights[i] = uint16_t(set->lights[i] + 1);
}

}  // namespace

GfxLightShadowValues R_SetSpotShadowSlotConstants(GfxCodeState* state, int slot, const GfxSpotShadow* spot,
                                                  bool array) {
  GfxMatrix lookup;
  std::memcpy(lookup.m, spot->lookup, sizeof(lookup.m));
  // The comparison is bytewise, so the matrix is set again only when its bits differ from what the
  // slot already holds.
  if (std::memcmp(&state->shadowLookup[slot], &lookup, sizeof(lookup)) != 0) R_SetShadowLookupMatrix(state, &lookup, slot);
  const GfxRenderTarget* map = R_GetRenderTarget(static_cast<GfxRenderTargetId>(spot->atlas));
  if (map && map->image) SetTexture(state, TEXTURE_SRC_CODE_SHADOWMAP_SPOT + slot, map->image, 0);
  else SetDefaultTexture(state, TEXTURE_SRC_CODE_SHADOWMAP_SPOT + slot);
  const int zTransform = (array ? CONST_SRC_CODE_SPOT_SHADOWMAP_ZTRANSFORM_ARRAY_0 : CONST_SRC_CODE_SPOT_SHADOWMAP_ZTRANSFORM) + slot;
  const int adjust = (array ? CONST_SRC_CODE_SPOT_SHADOWMAP_PIXEL_ADJUST_ARRAY_0 : CONST_SRC_CODE_SPOT_SHADOWMAP_PIXEL_ADJUST) + slot;
  Set(state, zTransform, spot->zTransform[0], spot->zTransform[1], 0.0f, 0.0f);
  // The filter's texel steps, and the strip's top and height in the map's v.
  const float strips = static_cast<float>(spot->stripsPerMap ? spot->stripsPerMap : 1);
  Set(state, adjust, spot->texelSize[0], spot->texelSize[1], spot->stripOffset, 1.0f / strips);
  // The record's fade is the share of the light its shadow takes away.
  return {0.0f, 0, spot->parameter};
}

// Fills or empties both slots on each call, so no light of an earlier view stays behind. With one
// record slot 1 is filled and slot 2 emptied; a null frame empties both.
void R_SetViewSpotLightConstants(GfxCodeState* state, const GfxBackEndData* frame) {
  // Only the eye is filled in, which is enough because SetLocal reads nothing else from the view.
  GfxLitView eye = {};
  std::memcpy(eye.eye, state->viewOrigin, sizeof(eye.eye));
  static const GfxLightScales kFull = {1.0f, 1.0f};
  const uint32_t spots = frame ? std::min<uint32_t>(frame->spotShadowCount, GFX_MAX_SPOT_SHADOWS) : 0;
  for (int s = 0; s < R_VIEW_SPOT_LIGHT_SLOTS; s++) {
    const int slot = R_VIEW_SPOT_LIGHT_FIRST_SLOT + s;
    const GfxSpotShadow* spot = static_cast<uint32_t>(s) < spots ? &frame->spotShadows[s] : nullptr;
    if (spot && spot->light) {
      const GfxLightShadowValues values = R_SetSpotShadowSlotConstants(state, slot, spot, false);
      // The false means shadowed, so the cucoloris image and the spot factors are written too.
      R_SetLightConstants(state, slot, &kFull, spot->light, &eye, false, &values);
    } else {
      // No light: nothing to add, and the slot's map is the black texture.
      const LightTargets t = SingleTargets(slot);
      for (int index : {t.position, t.diffuse, t.spotDir, t.spotFactors}) Set(state, index, 0, 0, 0, 0);
      SetDefaultTexture(state, TEXTURE_SRC_CODE_SHADOWMAP_SPOT + slot);
    }
  }
}

void R_SetSunLightConstants(GfxCodeState* state, int slot, const GfxLightScales* scales, const GfxLight* light) {
  SetSun(state, SingleTargets(slot), scales, light);
}

// The flag is inverted here: the helpers take shadowed, the callers pass unshadowed.
void R_SetLightConstants(GfxCodeState* state, int slot, const GfxLightScales* scales, const GfxLight* light,
                         const GfxLitView* view, bool unshadowed, const GfxLightShadowValues* shadow) {
  SetLightTextures(state, slot, light, !unshadowed, false);
  SetLocal(state, SingleTargets(slot), scales, light, view, shadow, !unshadowed, false);
}

void R_SetLightArrayConstants(GfxCodeState* state, int slot, const GfxLightScales* scales, const GfxLight* light,
                              const GfxLitView* view, bool unshadowed, const GfxLightShadowValues* shadow) {
  SetLightTextures(state, slot, light, !unshadowed, true);
  SetLocal(state, ArrayTargets(slot), scales, light, view, shadow, !unshadowed, true);
}

// Takes at most four lights, the size of the local arrays and of the constant groups. The memo's
// lights are copied at the start and replaced only at the end, after the slots have been compared
// with them.
void R_SetLightArraysConstants(GfxCodeState* state, uint32_t lightSet, const GfxExpandedLightSet* set, bool scaleA,
                               bool scaleB, const GfxLitView* view) {
  uint8_t flags = uint8_t((scaleA ? 1 : 0) | (scaleB ? 2 : 0));
  uint32_t prevCount;
  uint16_t previous[4];
  memcpy(previous, state->lightMemo.lights, sizeof(previous));
  if (SameAsLastDraw(state, lightSet, set->count, flags, &prevCount)) return;
  GfxLightScales scales = ScalesOf(view, flags);
  float types[4] = {}, shadowTypes[4] = {};
  for (uint32_t i = 0; i < set->count; ++i) {
    const GfxLight* light = &view->lights[set->lights[i]];
    bool shadowed = IsShadowed(view, set->lights[i]);
    // Both types are recorded ahead of the skip below, because the type constants are written
    // whole after the loop and need the values of kept slots too.
    types[i] = float(light->type);
    // 0 is unshadowed, 1 a shadowed directional light and 2 a shadowed omni or spot light.
    shadowTypes[i] = shadowed ? (light->type == LIGHT_DIRECTIONAL ? 1.0f : 2.0f) : 0.0f;
    if (previous[i] == set->lights[i] + 1 && prevCount >= 2) continue;
    LightTargets t = ArrayTargets(int(i));
    if (light->type == LIGHT_DIRECTIONAL) {
      SetSun(state, t, &scales, light);
      // The spot-only constants of the directional light's own slot.
      for (int index : {t.physicalSize, t.fadeOffset, t.spotDir, t.spotFactors, t.cucoloris,
                        int(CONST_SRC_CODE_LIGHT_FALLOFF_PLACEMENT_DB_ARRAY_0 + i)}) {
        Set(state, index, 0, 0, 0, 0);
      }
      SetDefaultTexture(state, TEXTURE_SRC_CODE_LIGHT_ATTENUATION + 2 * int(i));
      SetDefaultTexture(state, TEXTURE_SRC_CODE_SHADOWMAP_SPOT + int(i));
    } else {
      const GfxLightShadowValues values = ShadowOf(state, int(i), view, set->lights[i], true);
      R_SetLightArrayConstants(state, int(i), &scales, light, view, !shadowed, &values);
    }
  }
  // A set of two lights zeroes slots 2 and 3.
  for (uint32_t i = set->count; i < 4; ++i) ZeroArraySlot(state, int(i));
  Set(state, CONST_SRC_CODE_LIGHT_DYN_COUNT, float(set->count), 0, 0, 0);
  Set(state, CONST_SRC_CODE_LIGHT_DYN_TYPES, types[0], types[1], types[2], types[3]);
  Set(state, CONST_SRC_CODE_LIGHT_DYN_SHADOW_TYPES, shadowTypes[0], shadowTypes[1], shadowTypes[2], shadowTypes[3]);
  RememberLights(state, set);
}

// Set 0 writes nothing and leaves the memo as it was, so a later draw of the earlier set can still
// match it.
void R_SetLightSetConstants(GfxCodeState* state, uint32_t lightSet, bool scaleA, bool scaleB, const GfxLitView* view) {
  if (lightSet == 0) return;
  GfxExpandedLightSet set;
  R_ExpandLightSet(&set, lightSet, view);
  // All lights are checked before the memo changes, so a rejected set is never remembered as the
  // last one drawn.
  for (uint32_t i = 0; i < set.count; ++i) {
    if (set.lights[i] >= view->lightCount) return;  // a light the frame does not hold: nothing to fill
  }
  if (lightSet >= R_LIGHT_SET_DYNAMIC && set.count == 0) return;
  if (set.count >= 2) {
    // The array form does its own memo check. It has to run before the one below, which would
    // record the set and make the array form return at once.
    R_SetLightArraysConstants(state, lightSet, &set, scaleA, scaleB, view);
    return;
  }
  // Bit 0 is scaleA and bit 1 scaleB, the order in which ScalesOf reads the view's factor pairs.
  uint8_t flags = uint8_t((scaleA ? 1 : 0) | (scaleB ? 2 : 0));
  uint32_t prevCount;
  uint16_t previous = state->lightMemo.lights[0];
  if (SameAsLastDraw(state, lightSet, set.count, flags, &prevCount)) return;
  if (set.count == 0) {
    // An empty set forgets the earlier light, so the next single light is written in full.
    RememberLights(state, &set);
    return;
  }
  uint16_t number = set.lights[0];
  const GfxLight* light = &view->lights[number];
  GfxLightScales scales = ScalesOf(view, flags);
  // Slot 0 already holds this light, and of its constants only the colours depend on the scale
  // flags. The count test matters because a previous draw of two or more lights filled the arrays
  // and not slot 0: light 5 remembered as 6 from such a draw still needs the full write.
  if (previous == number + 1 && prevCount < 2) {
    SetColors(state, SingleTargets(0), &scales, light);
  } else if (light->type == LIGHT_DIRECTIONAL) {
    R_SetSunLightConstants(state, 0, &scales, light);
  } else {
    const GfxLightShadowValues values = ShadowOf(state, 0, view, number, false);
    R_SetLightConstants(state, 0, &scales, light, view, !IsShadowed(view, number), &values);
  }
  RememberLights(state, &set);
}
