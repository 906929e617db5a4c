#include "render/backend/r_run_material.h"

#include "database/db_unload.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_draw_split.h"
#include "render/backend/r_shader_binding.h"
#include "render/draw/r_techniques.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int R_STATE_KEY_SORT_SHIFT = 34;
constexpr uint32_t R_STATE_KEY_SORT_MASK = 0x1FFF;

// The selection binds what it chose (a designated prepass lends its technique to the material);
// without one the set's slot of the technique type is taken.
bool R_SelectRunTechnique(GfxCmdBufContext context, const Material* material, uint64_t stateKey,
                          uint32_t techniqueType, GfxDrawListContext* selection) {
  if (!selection) return R_SetupTechnique(context.cache, material, static_cast<int>(techniqueType));
  selection->cmd = context;
  return R_SetDrawSurfTechnique(selection, stateKey) && context.cache->bind.material == material &&
         context.cache->bind.technique;
}

void R_BeginRunPass(GfxCmdBufContext context, uint32_t passIndex) {
  if (context.state) {
    R_ResetSurfaceConstants(context.state);
    context.state->surfaceFlags |= GFX_CODE_SURFACE_DEFAULTS;
  }
  R_SetupPass(context, passIndex);
}

}  // namespace

bool R_SetupRunMaterial(GfxCmdBufContext context, uint64_t stateKey, uint32_t techniqueType,
                        GfxDrawListContext* selection) {
  const Material* material =
      R_GetSortedMaterial(static_cast<uint32_t>(stateKey >> R_STATE_KEY_SORT_SHIFT) & R_STATE_KEY_SORT_MASK);
  if (!material || DB_IsAssetPendingUnload(material)) return false;
  if (!R_SelectRunTechnique(context, material, stateKey, techniqueType, selection)) return false;
  if (!context.cache->bind.technique->passCount) return false;
  R_BeginRunPass(context, 0);
  return true;
}

void R_SetupRunMaterialSecondPass(GfxCmdBufContext context) {
  const MaterialTechnique* technique = context.cache->bind.technique;
  if (!technique || technique->passCount < 2) return;
  R_BeginRunPass(context, 1);
}
