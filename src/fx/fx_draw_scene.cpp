// Elements that hand the renderer scene objects: models, omni lights and spot lights.

#include <cstring>

#include "fx/fx_draw.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_move.h"
#include "fx/fx_physics.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_scene_vis.h"

namespace {

// The lights' intensity unit: 1000 per square inch in square metres.
constexpr float FX_LIGHT_INTENSITY_SCALE = 1000.0f / 0.00064516f;

constexpr uint32_t FX_MODEL_RENDER_FLAGS = 0xE00;
constexpr uint32_t FX_MODEL_RF_ELEM_FLAG = 1;
constexpr uint32_t FX_MODEL_RF_NOT_EMISSIVE = 0x10000;
constexpr uint32_t FX_MODEL_RF_LIT_COLOUR = 0x100000;

// Time, spawn frame and position, and the visual sample with sizes, for every scene element.
void FX_EvaluateSceneElem(FxDrawState* state) {
  FX_SetupElemTime(state, state->elem->spawnTime);
  FX_SetupElemPosition(state, state->elem->origin);
  FX_SampleElemVisuals(state);
}

// Colour and rotation lit for a light: mode 0 tinted by the effect's light, any other mode by the
// stored light in grey.
void FX_LightColourForLight(FxDrawState* state) {
  FX_SampleColourAndRotation(&state->sampler, state->lifespan, &state->visual);
  if (state->elemDef->lightingMode == 0) {
    FX_ModulateColourByLight(state);
  } else {
    FX_LightElemColour(state, false, true);
  }
}

}  // namespace

void FX_DrawModelElem(FxDrawState* state) {
  const EffectElemDef* e = state->elemDef;
  FX_EvaluateSceneElem(state);
  FX_SampleScale(&state->sampler, &state->visual);
  if (state->visual.scale == 0.0f) return;
  if ((e->flags2 & FX_ELEM2_LIT_MODEL) && FX_CullElemByAlpha(state)) return;
  FxDrawPlacement placement;
  FX_GetElemDrawPlacement(state, &placement);
  if (e->flags & FX_ELEM_PHYSICS) FX_GetPhysicsElemPlacement(state->elem, placement.origin, placement.quat);
  const EffectVisual* visual = FX_PickVisual(e, state->seed);
  if (!visual || !visual->model) return;
  uint32_t flags = FX_MODEL_RENDER_FLAGS;
  if (e->flags & FX_ELEM_MODEL_RENDER_FLAG) flags |= FX_MODEL_RF_ELEM_FLAG;
  if (!(e->flags2 & FX_ELEM2_EMISSIVE_A)) flags |= FX_MODEL_RF_NOT_EMISSIVE;
  float unlit[4], lightScale[3];
  std::memcpy(unlit, state->visual.colour, sizeof(unlit));
  if (e->flags2 & FX_ELEM2_LIT_MODEL) {
    flags |= FX_MODEL_RF_LIT_COLOUR;
    FX_LightElemByMode(state);
  }
  FX_GetLightFactorColour(state, lightScale);
  R_AddEffectModelToScene(visual->model, placement.origin, placement.quat, state->visual.scale, flags, nullptr,
                          state->visual.colour, unlit, lightScale);
}

void FX_DrawOmniLightElem(FxDrawState* state) {
  const uint32_t systemFlags = state->system->flags.load();
  if (systemFlags & (FX_SYSTEM_DRAW_OFF | FX_SYSTEM_FOURTH_SWITCH_OFF)) return;
  FX_EvaluateSceneElem(state);
  if (FX_CullOmniLightElem(state)) return;
  FX_LightColourForLight(state);
  FX_SampleScale(&state->sampler, &state->visual);
  const float factor = state->visual.scale * FX_LIGHT_INTENSITY_SCALE * state->system->nearFloat;
  GfxEffectLightParms parms{};
  if (state->elemDef->extra) std::memcpy(parms.shaderWords, state->elemDef->extra, sizeof(parms.shaderWords));
  const float* c = state->visual.colour;
  R_AddOmniLightToScene(state->position, state->frame.axis[2], state->visual.size[0], factor * c[0], factor * c[1],
                        factor * c[2], &parms);
}

void FX_DrawSpotLightElem(FxDrawState* state) {
  // The light record is the renderer's spot parameters up to its mode and shadow bytes.
  constexpr size_t kRecord = 48;
  static_assert(offsetof(GfxEffectLightParms, mode) == kRecord);
  GfxEffectLightParms parms{};
  if (!state->elemDef->extra) return;
  std::memcpy(&parms, state->elemDef->extra, kRecord);
  FX_EvaluateSceneElem(state);
  if (FX_CullSpotLightElem(state, parms.radiusScale)) return;
  FX_LightColourForLight(state);
  FX_SampleScale(&state->sampler, &state->visual);
  const float factor = FX_LIGHT_INTENSITY_SCALE * state->system->nearFloat;
  const float* c = state->visual.colour;
  R_AddSpotLightToScene(state->position, state->frame.axis[0], state->frame.axis[2], state->visual.size[0],
                        state->visual.size[1], state->visual.scale, factor * c[0], factor * c[1], factor * c[2],
                        nullptr, &parms);
}
