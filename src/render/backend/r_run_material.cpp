/*
 * Turns the sorted-material index packed in a draw state key into bound material state for pass 0,
 * and binds pass 1 on request from the technique left in the context's cache.
 */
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
// Thirteen bits, so an index runs from 0 to 8191 and occupies key bits 34 to 46.
constexpr uint32_t R_STATE_KEY_SORT_MASK = 0x1FFF;

}  // namespace

bool R_SetupRunMaterial(GfxCmdBufContext context, uint64_t stateKey, uint32_t techniqueType,
                        GfxDrawListContext* selection) {
  const Material* material =
      R_GetSortedMaterial(static_cast<uint32_t>(stateKey >> R_STATE_KEY_SORT_SHIFT) & R_STATE_KEY_SORT_MASK);
  // A material being unloaded is not selected at all: its technique may point into freed memory.
  if (!material || DB_IsAssetPendingUnload(material)) return false;
  const GfxPreparedSurface surface = {material, static_cast<int>(techniqueType), stateKey, selection};
  return R_SetupSurfaceDefaults(context, &surface);
}

void R_SetupRunMaterialSecondPass(GfxCmdBufContext context) {
  const MaterialTechnique* technique = context.cache->bind.technique;
  // A single-pass technique leaves the pass 0 state bound, so callers must check the pass count
  // before drawing again.
  if (!technique || technique->passCount < 2) return;
  R_SetupSurfaceDefaultsPass1(context);
}
