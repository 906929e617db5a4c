#include "render/draw/r_model_surf_draws.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "anim/xmodel_types.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_model_surfaces.h"
#include "render/backend/r_shader_binding.h"
#include "render/draw/r_bmodel_draw.h"
#include "render/draw/r_code_constants.h"
#include "render/draw/r_rigid_draw.h"
#include "render/draw/r_skinned_draw.h"
#include "render/draw/r_surface_draws.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr uint32_t GFX_MODEL_STATE_LAYOUT_BITS = 0x60;  // the geometry's first byte: bits 5 and 6
constexpr int GFX_MODEL_LAYOUT_PLAIN = 1, GFX_MODEL_LAYOUT_FLAGGED = 3, GFX_MODEL_LAYOUT_BOTH = 9;
constexpr float kVelocityOn[4] = {1.0f, 0.0f, 0.0f, 0.0f};

using RigidSelector = void (*)(GfxRigidDrawContext*, GfxModelSurfCursor*);
struct RigidKind {
  RigidSelector plain, entity, tech13;
  bool subdivided;  // the layout from the material; kind 9 from the geometry
  bool patches;
};
constexpr RigidKind kRigidSurf = {R_DrawRigidSurfPlain, R_DrawRigidSurfEntity, R_DrawRigidSurfTech13, false, false};
constexpr RigidKind kRigidFaces = {R_DrawRigidSubdivFacesPlain, R_DrawRigidSubdivFacesEntity,
                                   R_DrawRigidSubdivFacesTech13, true, false};
constexpr RigidKind kRigidPatches = {R_DrawRigidSubdivPatchesPlain, R_DrawRigidSubdivPatchesEntity,
                                     R_DrawRigidSubdivPatchesTech13, true, true};

bool R_VelocityTechnique(uint32_t techniqueType) { return techniqueType == 0 || techniqueType == 3 || techniqueType == 57; }

// Kind 9's layout from the first entry's geometry: 3 with the geometry's bit 3, else 1; 9 when
// bits 5 and 6 are both set and the pass keeps model state.
int R_RigidVertexLayout(const XModelSurface* surface, bool modelState) {
  if (!surface) return GFX_MODEL_LAYOUT_PLAIN;
  uint8_t flags;
  std::memcpy(&flags, surface, sizeof(flags));
  if (modelState && (flags & GFX_MODEL_STATE_LAYOUT_BITS) == GFX_MODEL_STATE_LAYOUT_BITS) return GFX_MODEL_LAYOUT_BOTH;
  return (flags & 0x8) ? GFX_MODEL_LAYOUT_FLAGGED : GFX_MODEL_LAYOUT_PLAIN;
}

// The frame's scene surface half the entries name, as the rigid draws read it.
void R_FillRigidContext(const GfxDrawSurfContext* c, GfxRigidDrawContext* ctx) {
  *ctx = {};
  ctx->cmd = c->context;
  const GfxShaderBindState& bind = c->context.cache->bind;
  ctx->entityState = c->pass ? c->pass->modelStateFlag : 0;
  ctx->techType = static_cast<int32_t>(c->techniqueType);
  if (bind.pass) {
    ctx->precompiledIndex = bind.pass->precompiledIndex;
    ctx->passFlags = bind.pass->worldTextureFlags;
  }
  if (const GfxCodeState* state = c->context.state) {
    std::memcpy(ctx->referenceOrigin, state->viewOrigin, sizeof(ctx->referenceOrigin));
    std::memcpy(ctx->prevReferenceOrigin, state->viewOrigin, sizeof(ctx->prevReferenceOrigin));
  }
  if (c->frame) {
    ctx->sceneSurfaces = R_GetSceneSurfaceAreaHalf(c->frame->frameIndex, &ctx->sceneSurfaceBytes);
    ctx->specialModels = c->frame->specialModels;
    ctx->specialModelCount = std::min<uint32_t>(c->frame->specialModelCount, GFX_MAX_SCENE_SPECIAL_MODELS);
  }
}

// The entry's record when word 0 bit 44 is set, else the all-zero one.
const GfxSceneSpecialModel* R_RigidEntryLighting(const GfxBackEndData* frame, const GfxRigidDrawContext& ctx,
                                                 const GfxDrawSurfEntry& e) {
  uint16_t index = 0;
  const uint64_t offset = 4ull * ((e.key >> 20) & 0xFFFF);
  if ((e.key & R_DRAWSURF_SPECIAL_MODEL_BIT) && ctx.sceneSurfaces && offset + R_RIGID_RECORD_BYTES <= ctx.sceneSurfaceBytes) {
    std::memcpy(&index, ctx.sceneSurfaces + offset + offsetof(GfxSkinnedSurfaceRecord, specialIndex), sizeof(index));
  }
  return R_GetModelLightingRecord(frame, index);
}

// Steps 1, 2, 6 and 7 of the rigid kinds: the placement caches invalid, the layout, the velocity
// constant, then the run through the selector the pass asks for. The selectors stop at their own
// masks; the run's end bounds them, and a selector that drew nothing leaves the run skipped.
void R_DrawRigidKind(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, const RigidKind& kind) {
  GfxDrawSurfCursor end = *cursor;
  R_SkipDrawSurfRun(&end, GFX_DS_MODEL);
  GfxCodeState* state = c->context.state;
  GfxGpuStateCache* cache = c->context.cache;
  if (state) state->lastPrevPlacement = nullptr;
  GfxRigidDrawContext ctx;
  R_FillRigidContext(c, &ctx);
  const bool modelState = ctx.entityState != 0;
  if (!modelState) {
    R_SetDepthRange(cache, -1);
  }
  if (state && R_VelocityTechnique(c->techniqueType)) {
    R_SetCodeConstantIfChanged(state, CONST_SRC_CODE_MODEL_VELOCITY_PARMS, kVelocityOn);
  }
  GfxModelSurfCursor at = {reinterpret_cast<const GfxDrawSurfEntry*>(cursor->pos[GFX_DS_MODEL]),
                           reinterpret_cast<const GfxDrawSurfEntry*>(end.pos[GFX_DS_MODEL])};
  if (ctx.sceneSurfaces) {
    const uint64_t offset = 4ull * ((at.at->key >> 20) & 0xFFFF);
    const XModelSurface* surface = nullptr;
    if (offset + R_RIGID_RECORD_BYTES <= ctx.sceneSurfaceBytes) {
      std::memcpy(&surface, ctx.sceneSurfaces + offset + R_RIGID_SURFACE_OFFSET, sizeof(surface));
    }
    if (kind.subdivided) {
      R_SelectModelVertexLayout(c->context);
    } else {
      cache->vertexFormat = R_RigidVertexLayout(surface, modelState);
    }
    // The pass was bound under the last draw's layout: its input layout follows this one.
    if (cache->bind.pass) R_SetVertexShader(cache);
    if (kind.patches) R_SetPrimitiveTopology(cache, R_TOPOLOGY_PATCH_LIST_16);
    const RigidSelector select = !modelState ? kind.plain : c->techniqueType == 13 ? kind.tech13 : kind.entity;
    while (at.at < at.end) {
      const GfxDrawSurfEntry* before = at.at;
      // With model state each batch draws under its first entry's special-model record.
      if (modelState && state) R_SetSpecialModelConstants(state, c->context, R_RigidEntryLighting(c->frame, ctx, *at.at));
      select(&ctx, &at);
      if (at.at == before) break;
    }
    if (kind.patches) R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
  }
  cursor->pos[GFX_DS_MODEL] = end.pos[GFX_DS_MODEL];
}

using ModelKindDraw = void (*)(GfxDrawSurfContext*, GfxDrawSurfCursor*);
constexpr ModelKindDraw kModelKindDraws[GFX_MODEL_SURF_KIND_COUNT] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    R_DrawBModelSurfs,       // 8: brush models
    R_DrawRigidModelSurfs,   // 9
    R_DrawSkinnedModelSurfs,  // 10
    R_DrawRigidSubdivSurfs,  // 11
    R_DrawSkinnedSubdivSurfs,  // 12
    R_DrawRigidSubdivPatches,  // 13
    R_DrawSkinnedSubdivPatches,  // 14
};

}  // namespace

const GfxSceneSpecialModel* R_GetModelLightingRecord(const GfxBackEndData* frame, uint32_t index) {
  static const GfxSceneSpecialModel kNone = {};
  const uint32_t count = frame ? std::min<uint32_t>(frame->specialModelCount, GFX_MAX_SCENE_SPECIAL_MODELS) : 0;
  return index && index < count ? &frame->specialModels[index] : &kNone;
}

bool R_ModelLightingDiffers(const GfxSceneSpecialModel* a, const GfxSceneSpecialModel* b) {
  constexpr uint32_t kCompared = GFX_MODEL_LIGHTING_VIEW_MODE | GFX_MODEL_LIGHTING_MODE_BITS | GFX_MODEL_LIGHTING_EXTRA;
  if ((a->flags ^ b->flags) & kCompared) return true;
  if ((a->flags & GFX_MODEL_LIGHTING_EXTRA) &&
      (std::memcmp(a->extended, b->extended, sizeof(a->extended)) != 0 || a->extendedLast != b->extendedLast)) {
    return true;
  }
  // Compared as floats: a NaN is never equal.
  return std::memcmp(a->boneRotation, b->boneRotation, sizeof(a->boneRotation)) != 0 || !(a->fade == b->fade) ||
         a->extra != b->extra || !(a->alpha == b->alpha);
}

void R_DrawRigidModelSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_DrawRigidKind(c, cursor, kRigidSurf); }
void R_DrawRigidSubdivSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawRigidKind(c, cursor, kRigidFaces);
}
void R_DrawRigidSubdivPatches(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawRigidKind(c, cursor, kRigidPatches);
}

void R_DrawModelSurfsByKind(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  uint64_t second;
  std::memcpy(&second, cursor->pos[GFX_DS_MODEL] + 8, sizeof(second));
  const ModelKindDraw draw = kModelKindDraws[(second >> 25) & (GFX_MODEL_SURF_KIND_COUNT - 1)];
  if (draw) {
    draw(c, cursor);
  } else {
    R_SkipDrawSurfRun(cursor, GFX_DS_MODEL);
  }
}
