/*
 * Points the context's shader bind state at a material's technique for a run of draws and keeps a
 * per-thread log of the state keys asked for. R_SetupRunMaterial binds pass 0; the second-pass
 * call then moves the same binding to pass 1, so it counts on the first having succeeded on that
 * context.
 */
#include "render/backend/r_run_material.h"

#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

// Not built yet: the technique is the set's slot of the technique type; no pass state is bound.
namespace {
struct RunMaterialStub {
  uint64_t log[R_RUN_MATERIAL_LOG_CAPACITY];
  int count;
};
thread_local RunMaterialStub s_runMaterial;
}  // namespace

bool R_SetupRunMaterial(GfxCmdBufContext context, uint64_t stateKey, uint32_t techniqueType) {
  // Logged before the checks, so refused keys appear too; once the log is full, further keys are
  // dropped until it is cleared.
  if (s_runMaterial.count < R_RUN_MATERIAL_LOG_CAPACITY) s_runMaterial.log[s_runMaterial.count++] = stateKey;
  // Bits 34 to 46 of the key hold the material's sort index: 5 << 34 gives 5.
  const Material* material = R_GetSortedMaterial(static_cast<uint32_t>(stateKey >> 34) & 0x1FFF);
  if (!material || !material->techniqueSet || techniqueType >= TECHSET_TECHNIQUE_COUNT) return false;
  const MaterialTechnique* technique = material->techniqueSet->techniques[techniqueType];
  if (!technique || !technique->passCount) return false;
  GfxShaderBindState& bind = context.cache->bind;
  bind.material = material;
  bind.techType = static_cast<int32_t>(techniqueType);
  bind.technique = technique;
  bind.pass = &technique->passes[0];
  bind.passIndex = 0;
  return true;
}

void R_SetupRunMaterialSecondPass(GfxCmdBufContext context) {
  GfxShaderBindState& bind = context.cache->bind;
  if (!bind.technique || bind.technique->passCount < 2) return;
  bind.pass = &bind.technique->passes[1];
  bind.passIndex = 1;
}

int R_GetRunMaterialLog(const uint64_t** keys) {
  *keys = s_runMaterial.log;
  return s_runMaterial.count;
}

void R_ClearRunMaterialLog() { s_runMaterial.count = 0; }
