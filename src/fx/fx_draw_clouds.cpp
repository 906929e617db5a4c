// Particle clouds and spark clouds: no geometry of their own, but records that the renderer
// expands on the GPU; a spark cloud streaks between its now and two earlier moments of its
// history.

#include <cmath>
#include <cstring>

#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "fx/fx_clouds.h"
#include "fx/fx_dvars.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_move.h"
#include "fx/fx_view.h"
#include "render/backend/r_light_grid.h"
#include "render/frontend/r_scene_ents.h"

namespace {

// History entries are at most this far apart in elapsed time.
constexpr float FX_SPARK_SAMPLE_MS = 16.666f;

// Time comes first because sampling reads the life fraction, and position comes before the visuals
// because the distance fade is measured from it. The scale needs the sampler that
// FX_SampleElemVisuals starts.
void FX_EvaluateCloudElem(FxDrawState* state) {
  FX_SetupElemTime(state, state->elem->spawnTime);
  FX_SetupElemPosition(state, state->elem->origin);
  FX_SampleElemVisuals(state);
  FX_SampleScale(&state->sampler, &state->visual);
}

const Material* FX_CloudMaterial(const FxDrawState* state) {
  const EffectVisual* visual = FX_PickVisual(state->elemDef, state->seed);
  return visual ? visual->material : nullptr;
}

}  // namespace

// Reads the scale that FX_EvaluateCloudElem samples, so it must run after it; a scale of exactly
// zero hides the cloud.
bool FX_CloudElemVisible(const FxDrawState* state) {
  return FX_DvarEnabled(FX_DVAR_HASH_DRAW_CLOUDS) && state->visual.scale != 0.0f;
}

// Expects the frame, age, sizes, scale and a started sampler in the state. Colour is sampled and
// lit here, so the state's visual changes as well as the record.
void FX_FillCloudRecord(FxDrawState* state, int kind, GfxParticleCloudData* out) {
  const EffectElemDef* e = state->elemDef;
  // 1. the direction of travel
  float dir[3] = {0, 0, 0};
  if (kind != FX_CLOUD_KIND_SPARK) {
    FX_GetElemVelocity(e, state->seed, state->lifespan, state->age, &state->frame, state->elem->velocity, dir);
    const float len2 = Vec3_Dot(dir, dir);
    // A still element keeps a zero direction, which avoids a division by zero and leaves its
    // second position equal to its first.
    if (len2 > 0.0f) {
      const float inv = 1.0f / std::sqrt(len2);
      for (float& d : dir) d *= inv;
    }
  }
  // 2. colour, lit by the mode
  FX_SampleColourAndRotation(&state->sampler, state->lifespan, &state->visual);
  // The colour must be sampled before it can be lit. Modes 1 and 2 use the light already in the
  // state, 3 and 4 ask for light sampled at the element, and higher modes stay unlit. A record has
  // no corners, so mode 4 is handled like 3.
  if (e->lightingMode == 0) {
    FX_ModulateColourByLight(state);
  } else if (e->lightingMode <= 2) {
    FX_LightElemColour(state, false, false);
  } else if (e->lightingMode <= 4) {
    FX_LightElemColour(state, true, false);
  }
  // 3-4.
  FxDrawPlacement placement;
  FX_GetElemDrawPlacement(state, &placement);
  std::memcpy(out->orientation, placement.quat, sizeof(out->orientation));
  std::memcpy(out->position, placement.origin, sizeof(out->position));
  out->scale = state->visual.scale;
  std::memcpy(out->colour, state->visual.colour, sizeof(out->colour));
  out->size[0] = state->visual.size[0];
  // For a spark, size[1] is a time in seconds that sets how far back the streak reaches, so
  // size[0] serves for both sizes.
  out->size[1] = kind == FX_CLOUD_KIND_SPARK ? state->visual.size[0] : state->visual.size[1];
  if (kind == FX_CLOUD_KIND_SPARK) {
    std::memcpy(out->secondPosition, out->position, sizeof(out->secondPosition));
    out->flags = GFX_CLOUD_FLAG_SPARK;
  } else {
    for (int k = 0; k < 3; ++k) out->secondPosition[k] = out->position[k] - dir[k];
    out->flags = 0;
  }
  // Bits 29 and 30 of the definition's flags land in bits 0 and 1. This adds to the value assigned
  // above, so it has to follow that assignment.
  out->flags |= (e->flags >> 29) & 3u;
  out->age = state->age;
  // 5. atlas
  out->atlasFrame = 0;
  if (kind != FX_CLOUD_KIND_SIM && e->atlasFrameCount > 1) {
    out->atlasFrame = static_cast<uint8_t>(FX_ComputeCloudAtlasFrame(state));
    out->flags |= GFX_CLOUD_FLAG_ATLAS;
    if ((e->atlasFlags & FX_ATLAS_START_MASK) == 1) out->flags |= GFX_CLOUD_FLAG_RANDOM_ATLAS_START;
  }
}

// A factor of 0 gives a and 1 gives b. The flags come from a, and atlasFrame is not written, so
// out keeps the one it held.
void FX_LerpCloudRecord(const GfxParticleCloudData* a, const GfxParticleCloudData* b, float f, GfxParticleCloudData* out) {
  const auto lerp = [f](float x, float y) { return x + (y - x) * f; };
  Quat_LerpNormalized(a->orientation, b->orientation, f, out->orientation);
  for (int k = 0; k < 3; ++k) out->position[k] = lerp(a->position[k], b->position[k]);
  std::memcpy(out->secondPosition, out->position, sizeof(out->secondPosition));
  out->scale = lerp(a->scale, b->scale);
  for (int k = 0; k < 4; ++k) out->colour[k] = lerp(a->colour[k], b->colour[k]);
  for (int k = 0; k < 2; ++k) out->size[k] = lerp(a->size[k], b->size[k]);
  out->age = lerp(a->age, b->age);
  out->flags = a->flags;
}

// Record 0 is the element now; records 1 and 2 are found by walking back through the history. The
// history must hold at least one entry, or count - 1 would wrap.
void FX_FillSparkCloudRecords(FxDrawState* state, const FxElemStateBlock* history, GfxParticleCloudData* records) {
  FX_FillCloudRecord(state, FX_CLOUD_KIND_SPARK, &records[0]);
  const auto entry = [history](uint32_t i) { return &history->entries[i % FX_SPARK_HISTORY_SLOTS]; };
  // One scratch record carries from one target to the next, so that an interpolated record keeps
  // the atlas frame of the one before it.
  GfxParticleCloudData scratch = records[0];
  const GfxParticleCloudData* newer = nullptr;
  uint32_t i = history->count - 1;
  const float sizeSeconds = state->visual.size[1];
  // Ages in milliseconds: at age 1000 with size[1] at 0.2 the targets are 900 and 800.
  const float targets[2] = {state->age - 500.0f * sizeSeconds, state->age - 1000.0f * sizeSeconds};
  for (int r = 0; r < 2; ++r) {
    // Stops at the newest entry not later than the target, or at the oldest one kept. Both i and
    // newer carry over to the second target, so the walk resumes where it stopped.
    while (i != history->first && entry(i)->age > targets[r]) {
      newer = entry(i);
      --i;
    }
    const GfxParticleCloudData* older = entry(i);
    // When no entry is later than the target, the record made just before closes the interval: the
    // present one for the first target.
    const GfxParticleCloudData* n = newer ? newer : &records[r];
    // Equal ages would divide by zero. For a target of 900 between ages 890 and 906 the factor is
    // 10 / 16 = 0.625. The oldest kept entry is copied without blending.
    if (i != history->first && n->age != older->age) {
      FX_LerpCloudRecord(older, n, (targets[r] - older->age) / (n->age - older->age), &scratch);
    } else {
      scratch = *older;
    }
    records[r + 1] = scratch;
  }
}

void FX_DrawCloudElem(FxDrawState* state) {
  if (state->cascade >= 0) return;
  FX_EvaluateCloudElem(state);
  if (!FX_CloudElemVisible(state)) return;
  if (FX_DvarEnabled(FX_DVAR_HASH_CULL)) {
    const float r = std::fmax(state->visual.size[0], state->visual.size[1]) + state->visual.scale;
    const int planes = (state->elemDef->flags & FX_ELEM_FIVE_PLANES) ? 5 : static_cast<int>(state->view->planeCount);
    if (FX_SphereOutsideView(state->view, planes, state->position, r)) return;
  }
  // Counted before the allocation, so the count rises even when the renderer returns no record.
  state->system->cloudCount.fetch_add(1);
  GfxParticleCloud* cloud = R_AllocParticleCloud(FX_CloudMaterial(state));
  if (cloud) FX_FillCloudRecord(state, FX_CLOUD_KIND_PARTICLE, &cloud->data);
}

void FX_DrawSparkCloudElem(FxDrawState* state) {
  if (state->cascade >= 0) return;
  FX_EvaluateCloudElem(state);
  if (!FX_CloudElemVisible(state)) return;
  // The first map value is the element's state block; one at or above the limit means it has no
  // history to streak through.
  const uint16_t b = state->system->elemMap[state->elemHandle / FX_ELEM_HANDLE_SCALE][0];
  if (b >= FX_STATE_BLOCK_LIMIT) return;
  const FxElemStateBlock* history = &state->system->stateBlocks[b];
  if (history->count == 0) return;
  state->system->cloudCount.fetch_add(3);
  GfxParticleCloud* clouds = R_AllocParticleCloudTriple(FX_CloudMaterial(state));
  if (!clouds) return;
  GfxParticleCloudData records[3];
  FX_FillSparkCloudRecords(state, history, records);
  for (int r = 0; r < 3; ++r) clouds[r].data = records[r];
}

// Rebuilds a draw state from the update's values, so that a history entry is filled by the same
// routine as the record drawn now and the two can be blended.
void FX_RecordSparkHistory(EffectSystem* system, const FxUpdateElem* u, FxElem* elem, uint32_t elemHandle,
                           GfxParticleCloudData* record) {
  FxDrawState state{};
  state.system = system;
  state.effect = u->effect;
  state.elem = elem;
  state.elemDef = u->elemDef;
  state.frame = u->frame;
  state.seed = u->seed;
  state.lifespan = u->life;
  state.age = u->elapsed;
  state.lifeFraction = u->elapsed * u->reciprocalLife;
  std::memcpy(state.position, u->world, sizeof(state.position));
  state.elemHandle = elemHandle;
  state.cascade = -1;
  FX_BeginVisualSample(u->elemDef, u->effect, u->seed, state.lifeFraction, &state.sampler);
  FX_SampleSizes(&state.sampler, &state.visual);
  FX_SampleScale(&state.sampler, &state.visual);
  std::memcpy(state.lighting, u->effect->lighting, sizeof(state.lighting));
  if (u->effect->def->flags & FX_DEF_DYNAMIC_LIGHTS)
    R_AddDynamicLightsAtPoint(u->effect->current.origin, 0.0f, state.dynamicLight);
  FX_FillCloudRecord(&state, FX_CLOUD_KIND_SPARK, record);
}

void FX_SampleSparkHistory(EffectSystem* system, const FxUpdateElem* u, FxElem* elem, uint32_t elemHandle) {
  const uint16_t b = system->elemMap[elemHandle / FX_ELEM_HANDLE_SCALE][0];
  if (b >= FX_STATE_BLOCK_LIMIT) return;
  FxElemStateBlock* history = &system->stateBlocks[b];
  // The first sample is taken at once; later ones wait until the interval has passed since the
  // last.
  if (history->count != 0 && u->elapsed - history->lastSample < FX_SPARK_SAMPLE_MS) return;
  history->count++;
  history->lastSample = u->elapsed;
  // Both counters run on and are reduced to a slot by the modulo. Once the ring is full, first
  // moves up by one, because the new entry overwrites the oldest slot.
  if (history->count - history->first > FX_SPARK_HISTORY_SLOTS) history->first++;
  FX_RecordSparkHistory(system, u, elem, elemHandle,
                        &history->entries[(history->count - 1) % FX_SPARK_HISTORY_SLOTS]);
}
