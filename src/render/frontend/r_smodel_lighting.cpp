#include "render/frontend/r_smodel_lighting.h"

#include <cstring>
#include <mutex>

#include "render/backend/r_model_lighting.h"
#include "render/draw/r_smodel_draw.h"
#include "render/frontend/r_smodel_select.h"

namespace {

// The map's flag of a model that reads a lighting texel coordinate.
constexpr uint16_t GFX_SMODEL_FLAG_LIGHTING_TEXEL = 0x40;

struct StaticModelLightingGlobals {
  GfxStaticModelInstance instances[GFX_MAX_STATIC_MODELS];
  GfxStaticModelDrawInfo info[GFX_MAX_STATIC_MODELS];
  // The draws' two tables of the instances' constant buffers: A the one rewritten with the
  // instance's atlas slot, B the one kept as the world load made it.
  GpuBuffer* constants[2][GFX_MAX_STATIC_MODELS];
  uint32_t count;
  // Camera passes of several views take slots at once, and the scene set-up of a later view
  // samples while they do.
  std::mutex lock;
};
StaticModelLightingGlobals s_sml;

}  // namespace

void R_LoadStaticModelLighting(const GfxStaticModelInst* insts, uint32_t count, GfxStaticModelDrawWorld* draws) {
  std::lock_guard<std::mutex> hold(s_sml.lock);
  // The world before's buffers go with its instances.
  R_ReleaseStaticModelConstants();
  if (count > GFX_MAX_STATIC_MODELS) count = 0;  // the world load has refused such a map already
  s_sml.count = count;
  for (uint32_t i = 0; i < count; i++) {
    const GfxStaticModelInst& src = insts[i];
    const bool lit = (src.flags & GFX_SMODEL_FLAG_LIGHTING_TEXEL) != 0;
    GfxStaticModelInstance& inst = s_sml.instances[i];
    inst = {};
    inst.flags = lit ? GFX_SMODEL_FLAG_LIGHTING_TEXEL : 0;
    inst.slot = lit ? 0 : 1;
    std::memcpy(inst.axis, src.axis, sizeof(inst.axis));
    std::memcpy(inst.origin, src.origin, sizeof(inst.origin));
    inst.scale = src.scale;
    GfxStaticModelDrawInfo& info = s_sml.info[i];
    info = {};
    info.flags = lit ? R_SMODEL_DRAW_LIGHTING_COORD : 0;
    info.lightingHandle = R_SMODEL_NO_LIGHTING_HANDLE;
  }
  // No slot of the world before stays handed out or listed free.
  R_ResetStaticSlots();
  R_SetStaticModelInstances(count ? s_sml.instances : nullptr, count);
  R_ClearStaticLightingDirtyBits();
  R_ResetModelLighting();
  // Each instance's 80-byte constant block, which the precompiled static-model techniques read
  // from vertex constant slot 0.
  R_CreateStaticModelConstants();
  for (uint32_t i = 0; i < count; i++) {
    s_sml.constants[0][i] = s_sml.instances[i].constants[0];
    s_sml.constants[1][i] = s_sml.instances[i].constants[1];
  }
  if (draws) {
    draws->info = count ? s_sml.info : nullptr;
    draws->constantsA = count ? s_sml.constants[0] : nullptr;
    draws->constantsB = count ? s_sml.constants[1] : nullptr;
  }
}

void R_UnloadStaticModelLighting() {
  std::lock_guard<std::mutex> hold(s_sml.lock);
  R_ReleaseStaticModelConstants();
  s_sml.count = 0;
  R_SetStaticModelInstances(nullptr, 0);
  R_ResetModelLighting();
}

bool R_AllocStaticModelCameraLighting(uint32_t modelIndex) {
  std::lock_guard<std::mutex> hold(s_sml.lock);
  if (modelIndex >= s_sml.count) return true;
  // Without an atlas (no renderer memory for it) the model is drawn unlit, as entities are.
  if (!R_GetModelLightingGeometry()->staticCount) return true;
  if (!R_AllocStaticModelLighting(modelIndex)) return false;
  const uint16_t slot = s_sml.instances[modelIndex].slot;
  R_SetDrawLightingHandle(&s_sml.info[modelIndex], slot ? slot : R_SMODEL_NO_LIGHTING_HANDLE);
  return true;
}

void R_UpdateStaticModelLighting() {
  std::lock_guard<std::mutex> hold(s_sml.lock);
  if (!s_sml.count) return;
  R_UpdateDirtyStaticLighting();
}

uint16_t R_GetStaticModelLightingHandle(uint32_t modelIndex) {
  std::lock_guard<std::mutex> hold(s_sml.lock);
  return modelIndex < s_sml.count ? R_GetDrawLightingHandle(&s_sml.info[modelIndex]) : R_SMODEL_NO_LIGHTING_HANDLE;
}
