// The draws of the world-run and static-model streams: the state each run needs (topology,
// argument groups, vertex layout, depth range, the static-model eye offsets) around the
// per-technique draw that submits the primitives.

#include <cstring>

#include "render/backend/r_code_state.h"
#include "render/backend/r_shader_binding.h"
#include "render/draw/r_list_draws.h"
#include "render/draw/r_surface_draws.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int R_CODE_MATERIAL_DEPTH_PREPASS = 11;  // the "depthprepass" row
constexpr uint32_t GFX_TECHNIQUE_TYPE_PREPASS_ALT = 3;
constexpr uint32_t GFX_TECHNIQUE_TYPE_LIT = 13;
constexpr int GFX_WORLD_VERTEX_LAYOUT = 14;
constexpr int GFX_STATIC_MODEL_VERTEX_LAYOUT = 1;
constexpr int CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET = 80;
constexpr int CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX_EYE_OFFSET = 189;
constexpr size_t MATERIAL_MODEL_VERTEX_LAYOUT = 293;

// Variant B: the lit technique, or the alternate prepass of a material that is not the
// designated prepass material.
bool R_UsesVariantB(const GfxDrawSurfContext* c) {
  if (c->techniqueType == GFX_TECHNIQUE_TYPE_LIT) return true;
  return c->techniqueType == GFX_TECHNIQUE_TYPE_PREPASS_ALT &&
         c->context.cache->bind.material != R_GetCodeMaterialSlot(R_CODE_MATERIAL_DEPTH_PREPASS);
}

bool R_PassHasHullShader(const GfxDrawSurfContext* c) {
  const MaterialPass* pass = c->context.cache->bind.pass;
  return pass && pass->hullShader;
}

void R_SetDepthRangeFromHack(GfxDrawSurfContext* c) { R_SetDepthRange(c->context.cache, c->depthHack ? 0 : -1); }

void R_EnterStaticModelMode(GfxDrawSurfContext* c) {
  if (GfxCodeState* state = c->context.state) {
    const float* eye = state->viewOrigin;
    R_SetCodeConstant(state, CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET, eye[0], eye[1], eye[2], 0.0f);
    R_SetCodeConstant(state, CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX_EYE_OFFSET, eye[0], eye[1], eye[2], 0.0f);
    state->lastPrevPlacement = nullptr;
  }
  R_SetStableArgs(c->context);
}

void R_LeaveStaticModelMode(GfxDrawSurfContext* c) {
  if (GfxCodeState* state = c->context.state) {
    R_SetCodeConstant(state, CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET, 0, 0, 0, 0);
    R_SetCodeConstant(state, CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX_EYE_OFFSET, 0, 0, 0, 0);
  }
}

using StaticModelDraw = void (*)(GfxDrawSurfContext*, GfxDrawSurfCursor*);

void R_DrawStaticModelStream(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, int layout, StaticModelDraw plain,
                             StaticModelDraw sampled) {
  R_EnterStaticModelMode(c);
  if (layout < 0) {
    R_SelectModelVertexLayout(c->context);
  } else {
    c->context.cache->vertexFormat = layout;
  }
  R_SetDepthRangeFromHack(c);
  R_SetPerObjectArgs(c->context);
  (R_UsesVariantB(c) ? sampled : plain)(c, cursor);
  R_LeaveStaticModelMode(c);
}

}  // namespace

void R_SelectModelVertexLayout(GfxCmdBufContext context) {
  const Material* m = context.cache->bind.material;
  const uint8_t selector = m ? reinterpret_cast<const uint8_t*>(m)[MATERIAL_MODEL_VERTEX_LAYOUT] : 0;
  int layout;
  switch (selector) {
    case 27: layout = 7; break;
    case 29: layout = 8; break;
    case 31: layout = 10; break;
    case 32: layout = 11; break;
    case 33: layout = 12; break;
    case 34: layout = 13; break;
    default: layout = 6; break;
  }
  context.cache->vertexFormat = layout;
}

void R_DrawWorldSurfRuns(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, uint32_t worldStream) {
  const int stream = worldStream ? GFX_DS_WORLD_B : GFX_DS_WORLD_A;
  GfxGpuStateCache* cache = c->context.cache;
  R_SetPrimitiveTopology(cache, R_PassHasHullShader(c) ? R_TOPOLOGY_PATCH_LIST_3 : R_TOPOLOGY_TRIANGLE_LIST);
  R_SetStableArgs(c->context);
  cache->vertexFormat = GFX_WORLD_VERTEX_LAYOUT;
  R_SetDepthRangeFromHack(c);
  uint32_t word0;
  std::memcpy(&word0, cursor->pos[stream], sizeof(word0));
  const uint32_t mode = R_WorldRunMode(word0);
  R_SetPerObjectArgs(c->context);
  R_SetPerPrimitiveArgs(c->context);
  const bool lit = R_UsesVariantB(c);
  if (mode == 1 || mode == 3 || mode == 4) {
    (lit ? R_DrawBspStreamLitTess : R_DrawBspStreamTess)(c, cursor, worldStream);
  } else {
    (lit ? R_DrawBspStreamLit : R_DrawBspStream)(c, cursor, worldStream);
  }
  R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
}

void R_DrawStaticModelStream1(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawStaticModelStream(c, cursor, GFX_STATIC_MODEL_VERTEX_LAYOUT, R_DrawStaticModelSurfsK4, R_DrawStaticModelSurfsK4Sampled);
}
void R_DrawStaticModelStream2(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawStaticModelStream(c, cursor, GFX_STATIC_MODEL_VERTEX_LAYOUT, R_DrawStaticModelSurfsK5, R_DrawStaticModelSurfsK5Sampled);
}
void R_DrawStaticModelStream3(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawStaticModelStream(c, cursor, -1, R_DrawStaticModelSurfsK6, R_DrawStaticModelSurfsK6Sampled);
}
void R_DrawStaticModelStream4(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawStaticModelStream(c, cursor, -1, R_DrawStaticModelSurfsK7, R_DrawStaticModelSurfsK7Sampled);
}
