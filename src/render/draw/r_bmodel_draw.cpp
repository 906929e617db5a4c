/*
 * Draws one run of brush-model surfaces from the frame's sorted draw list. Each entry's key
 * locates a record in the frame's scene surfaces, and that record points to a placement and a
 * world surface. State shared by the run is set once before the loop; inside it the stencil value,
 * object matrix and vertex buffers are set again only when they differ from the last entry's,
 * except that the velocity pass places each entry anew.
 */
#include "render/draw/r_bmodel_draw.h"

#include <cstring>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_model_surfaces.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_code_constants.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_model_surf_draws.h"
#include "render/draw/r_rigid_draw.h"
#include "render/draw/r_skinned_draw.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_surface_draws.h"
#include "render/draw/r_world_tess.h"

namespace {

// Covers bits 0 to 19 and 36 to 62. Bits 20 to 35, the record offset, are left out so that entries
// differing only in their record count as the same state.
constexpr uint64_t R_BMODEL_MASK_WORD0 = 0x7FFFFFF0000FFFFFull;
constexpr uint64_t R_BMODEL_MASK_WORD1 = 0x3FFFFFFFFFFFull;
constexpr uint32_t R_BMODEL_STENCIL_SHIFT = 36;
constexpr uint64_t R_BMODEL_TESS_MODE_MASK = 0x7;        // second word
constexpr uint64_t R_BMODEL_TESS_OFFSET_MASK = 0xFFFFF;  // first word: the factor offset
constexpr uint32_t GFX_TECHNIQUE_TYPE_VELOCITY = 57;
constexpr float kVelocityOn[4] = {1.0f, 0.0f, 0.0f, 0.0f};
constexpr float kUnitScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The entry's record in the frame's scene surfaces (4-byte aligned behind its block's
// placement); false when the key points past them.
bool R_BrushEntry(const uint8_t* surfaces, uint32_t bytes, const GfxDrawSurfEntry& e, GfxBrushSurfaceEntry* out) {
  // The 16-bit field counts 4-byte units: a key of 0x1000000 gives 16 and so byte 64. The whole
  // record must fit below the end, and it is copied out because its address may not suit its
  // pointer members.
  const uint64_t offset = 4ull * ((e.key >> 20) & 0xFFFF);
  if (!surfaces || offset + sizeof(GfxBrushSurfaceEntry) > bytes) return false;
  std::memcpy(out, surfaces + offset, sizeof(*out));
  return true;
}

bool R_SameBrushState(const GfxDrawSurfEntry& a, const GfxDrawSurfEntry& b) {
  return ((a.key ^ b.key) & R_BMODEL_MASK_WORD0) == 0 && ((a.second ^ b.second) & R_BMODEL_MASK_WORD1) == 0;
}

}  // namespace

// Only writes the matrix into the code state; the draw loop must commit the technique constants
// afterwards, before it draws.
void R_SetObjectMatrixFromPlacement(GfxCodeState* state, const GfxBrushPlacement* placement) {
  const float reference[4] = {state->viewOrigin[0], state->viewOrigin[1], state->viewOrigin[2], -1.0f};
  float m[4][4];
  R_BuildPlacementMatrix(m, placement->rotation, placement->origin, kUnitScale, reference);
  std::memcpy(R_GetWorldMatrixConst(state)->m, m, sizeof(m));
}

void R_DrawBModelSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  GfxDrawSurfCursor end = *cursor;
  R_SkipDrawSurfRun(&end, GFX_DS_MODEL);
  const auto* at = reinterpret_cast<const GfxDrawSurfEntry*>(cursor->pos[GFX_DS_MODEL]);
  const auto* last = reinterpret_cast<const GfxDrawSurfEntry*>(end.pos[GFX_DS_MODEL]);
  // The caller's cursor moves past the run before any early return, so a run that cannot be drawn
  // is skipped and not met again.
  cursor->pos[GFX_DS_MODEL] = end.pos[GFX_DS_MODEL];
  GfxCodeState* state = c->context.state;
  GfxGpuStateCache* cache = c->context.cache;
  const GfxDrawWorld* world = R_GetDrawWorld();
  uint32_t bytes = 0;
  const uint8_t* surfaces = c->frame ? R_GetSceneSurfaceAreaHalf(c->frame->frameIndex, &bytes) : nullptr;
  // An empty run has to leave here, since the tessellation mode is read from the first entry
  // below.
  if (!state || !world || !surfaces || at >= last) return;

  // Step 1: the per-entry state, the view mode and the topology.
  const bool perEntry = R_UsesVariantB(c);
  R_SetAlternateProjection(state, false);
  const bool hull = R_PassHasHullShader(c);
  R_SetPrimitiveTopology(cache, hull ? R_TOPOLOGY_PATCH_LIST_3 : R_TOPOLOGY_TRIANGLE_LIST);
  // Step 2: the world's vertex layout and the depth-hack range.
  cache->vertexFormat = R_VERTEX_FORMAT_WORLD;
  // The shader is set again after the layout changes, as the pass may have been bound under
  // another vertex format.
  if (cache->bind.pass) R_SetVertexShader(cache);
  R_SetDepthRangeFromHack(c);
  // Step 3: the velocity pass places every entry itself.
  const bool everyEntry = !perEntry && c->techniqueType == GFX_TECHNIQUE_TYPE_VELOCITY;
  if (everyEntry) R_SetCodeConstantIfChanged(state, CONST_SRC_CODE_MODEL_VELOCITY_PARMS, kVelocityOn);
  // Step 4: tessellated surfaces (the first entry's mode 1, 3 or 4) draw from the frame's
  // compute buffer's 32-bit indices, the others from the world's 16-bit indices.
  const uint32_t tessMode = static_cast<uint32_t>(at->second & R_BMODEL_TESS_MODE_MASK);
  const bool tessellated = tessMode == 1 || tessMode == 3 || tessMode == 4;
  if (tessellated) {
    R_SetTessIndexBuffer(cache);
  } else {
    R_SetIndexBuffer(cache, world->indexBuffer);
  }
  R_SetPerObjectArgs(c->context);

  const GfxDrawSurfEntry* applied = nullptr;
  const GfxBrushPlacement* bound = nullptr;
  const GfxWorldSurface* boundVertices = nullptr;
  for (; at < last; at++) {
    GfxBrushSurfaceEntry entry;
    // A skipped entry leaves the remembered state, placement and surface alone, so the next entry
    // still compares with what is really set.
    if (!R_BrushEntry(surfaces, bytes, *at, &entry) || !entry.placement || !entry.surface) continue;
    // Step 5: the entry's stencil value when its state changed.
    if (perEntry && (!applied || !R_SameBrushState(*applied, *at))) {
      applied = at;
      // Takes key bits 36 to 43: a key of 0x5000000000 gives stencil value 5.
      R_SetStencilRef(cache, static_cast<uint32_t>(at->key >> R_BMODEL_STENCIL_SHIFT) & 0xFF);
    }
    // Placements are compared by address, so neighbouring surfaces of one model share a single
    // matrix upload. The order inside matters: the matrix is written first, then committed with
    // the constants.
    if (everyEntry || entry.placement != bound) {
      bound = entry.placement;
      GfxBrushPlacement placement;  // 4-byte aligned in the scene surfaces
      std::memcpy(&placement, entry.placement, sizeof(placement));
      R_SetObjectMatrixFromPlacement(state, &placement);
      R_CommitTechniqueConstants(c->context);
      R_SetPerPrimitiveArgs(c->context);
    }
    const GfxWorldSurface* surface = entry.surface;
    // Separate from the placement test, because one surface can follow itself under another
    // placement and keep its vertex buffers.
    if (surface != boundVertices) {
      boundVertices = surface;
      R_BindWorldSurfaceVertices(cache, surface);
    }
    if (tessellated) {
      // The low 20 bits end just below the record offset field, so the two never overlap.
      const uint32_t offset16 = static_cast<uint32_t>(at->key & R_BMODEL_TESS_OFFSET_MASK);
      R_SetTessPatchConstants(cache, offset16);
      R_DrawTessIndirect(cache, tessMode, offset16);
      continue;
    }
    const GfxDrawPrimArgs args = {surface->triCount, surface->firstIndex, 0};
    R_DrawIndexed(cache, &args);
  }
  // Step 6.
  R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
}
