// The draws of the world-run and static-model streams: the state each run needs (topology,
// argument groups, vertex layout, depth range, the static-model eye offsets) around the
// per-technique draw that submits the primitives.

#include <cstring>

#include "render/backend/r_code_state.h"
#include "render/backend/r_shader_binding.h"
#include "render/draw/r_smodel_draw.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_surface_draws.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int R_CODE_MATERIAL_DEPTH_PREPASS = 11;  // the "depthprepass" row
constexpr uint32_t GFX_TECHNIQUE_TYPE_PREPASS_ALT = 3;
constexpr uint32_t GFX_TECHNIQUE_TYPE_LIT = 13;
constexpr int GFX_STATIC_MODEL_VERTEX_LAYOUT = 1;
constexpr int CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET = 80;
constexpr int CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX_EYE_OFFSET = 189;
constexpr size_t MATERIAL_MODEL_VERTEX_LAYOUT = 293;

}  // namespace

// Picks between the two drawer families: the world path takes the Lit drawers when this is true,
// the static-model path the Sampled walkers. Technique type 13 qualifies whatever is bound. Type 3
// qualifies only while the bound material is something other than the depthprepass code material,
// so the answer depends on the bind state and has to be asked after the material is bound.
bool R_UsesVariantB(const GfxDrawSurfContext* c) {
  if (c->techniqueType == GFX_TECHNIQUE_TYPE_LIT) return true;
  return c->techniqueType == GFX_TECHNIQUE_TYPE_PREPASS_ALT &&
         c->context.cache->bind.material != R_GetCodeMaterialSlot(R_CODE_MATERIAL_DEPTH_PREPASS);
}

// A missing pass counts as having no hull shader, so callers need no null check of their own
// before choosing the topology.
bool R_PassHasHullShader(const GfxDrawSurfContext* c) {
  const MaterialPass* pass = c->context.cache->bind.pass;
  return pass && pass->hullShader;
}

void R_SetDepthRangeFromHack(GfxDrawSurfContext* c) { R_SetDepthRange(c->context.cache, c->depthHack ? 0 : -1); }

namespace {

// Loads the view origin into both eye-offset constants, current and previous frame, and forgets
// the last previous placement. Without a code state those steps are skipped but the stable
// arguments are still set. Every call needs a matching R_LeaveStaticModelMode, or the offsets stay
// in place for whatever is drawn next.
void R_EnterStaticModelMode(GfxDrawSurfContext* c) {
  if (GfxCodeState* state = c->context.state) {
    const float* eye = state->viewOrigin;
    R_SetCodeConstant(state, CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET, eye[0], eye[1], eye[2], 0.0f);
    R_SetCodeConstant(state, CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX_EYE_OFFSET, eye[0], eye[1], eye[2], 0.0f);
    state->lastPrevPlacement = nullptr;
  }
  R_SetStableArgs(c->context);
}

// Puts both eye offsets back to zero so that later draws sharing the code state are not shifted by
// the view origin.
void R_LeaveStaticModelMode(GfxDrawSurfContext* c) {
  if (GfxCodeState* state = c->context.state) {
    R_SetCodeConstant(state, CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET, 0, 0, 0, 0);
    R_SetCodeConstant(state, CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX_EYE_OFFSET, 0, 0, 0, 0);
  }
}

using StaticModelWalker = void (*)(GfxStaticModelCursor*, GfxStaticModelDrawContext*, const GfxStaticModelViewRecord*);

// The bound pass as the static-model walkers read it.
GfxStaticModelPass R_StaticModelPassOf(const GfxDrawSurfContext* c) {
  const GfxShaderBindState& bind = c->context.cache->bind;
  // Zeroed first, so with no bound pass the walkers see precompiled index 0, no flags and a null
  // shader name. Material and technique names are likewise null when nothing is bound.
  GfxStaticModelPass pass = {};
  pass.techType = bind.techType;
  if (bind.pass) {
    pass.precompiledIndex = bind.pass->precompiledIndex;
    pass.passFlags = bind.pass->worldTextureFlags;
    pass.shaderName = bind.pass->pixelShader ? bind.pass->pixelShader->name : nullptr;
  }
  pass.materialName = bind.material ? bind.material->info.name : nullptr;
  pass.techniqueName = bind.technique ? bind.technique->name : nullptr;
  return pass;
}

// The run's draw surfaces, one walker call each; the walker consumes the key and every instance
// word. A stream without instance data has nothing the words could name: its run is stepped over.
void R_WalkStaticModelRun(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, int stream, StaticModelWalker walk) {
  // The skip runs on a copy: it finds where the run stops while the caller's cursor stays at the
  // start for the walk.
  GfxDrawSurfCursor end = *cursor;
  R_SkipDrawSurfRun(&end, stream);
  // Instance data is indexed from the first static-model stream, so stream must be one of the
  // static-model streams; a world stream would index outside the intended entries.
  const uint8_t* instanceBase = static_cast<const uint8_t*>(cursor->instanceData[stream - GFX_DS_STATIC_MODEL_1]);
  if (instanceBase) {
    GfxStaticModelDrawContext ctx = {c->context, R_StaticModelPassOf(c), c->frame};
    // The origin stays zero when there is no code state to copy it from.
    GfxStaticModelViewRecord view = {0, {}};
    if (const GfxCodeState* state = c->context.state) std::memcpy(view.origin, state->viewOrigin, sizeof(view.origin));
    GfxStaticModelCursor at = {instanceBase, cursor->pos[stream]};
    while (at.at < end.pos[stream]) walk(&at, &ctx, &view);
  }
  // The position comes from the skipped copy and not from the walker, so the run is consumed in
  // full whether it was walked or stepped over.
  cursor->pos[stream] = end.pos[stream];
}

// Fixing the stream and the walker as template arguments gives each pair the plain StaticModelDraw
// signature, so R_DrawStaticModelStream can receive two candidates as simple function pointers and
// choose one late.
template <int S, StaticModelWalker W>
void R_WalkStream(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_WalkStaticModelRun(c, cursor, S, W);
}

using StaticModelDraw = void (*)(GfxDrawSurfContext*, GfxDrawSurfCursor*);

// Stream 1's layout is the state block of the pass's precompiled index: 4 and 5 have their own.
constexpr int GFX_STATIC_MODEL_LAYOUT_BY_PASS = -2;
// Reads the bound pass, so it must run after the pass is bound. With no pass the index counts as 0
// and the plain static-model layout, 1, is returned; only indices 4 and 5 send that same layout
// through a remap.
int R_StaticModelStream1Layout(const GfxDrawSurfContext* c) {
  const MaterialPass* pass = c->context.cache->bind.pass;
  const uint8_t index = pass ? pass->precompiledIndex : 0;
  if (index == 4) return static_cast<int>(R_RemapTechValueTo4(GFX_STATIC_MODEL_VERTEX_LAYOUT));
  if (index == 5) return static_cast<int>(R_RemapTechValueTo5(GFX_STATIC_MODEL_VERTEX_LAYOUT));
  return GFX_STATIC_MODEL_VERTEX_LAYOUT;
}

// The world run at the stream's position, group by group through the stream drawer; the cursor
// and the sort values end after the run even when the drawer had no world to draw.
using BspDrawer = void (*)(GfxBspStreamCursor*, GfxCmdBufContext);
void R_DrawWorldRunGroups(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, int stream, BspDrawer draw) {
  // As in the static-model walk, a copy is moved past the run to learn its end position and the
  // sort value that holds there.
  GfxDrawSurfCursor end = *cursor;
  R_SkipDrawSurfRun(&end, stream);
  GfxBspStreamCursor bsp = {reinterpret_cast<const uint32_t*>(cursor->pos[stream]),
                            reinterpret_cast<const uint32_t*>(end.pos[stream]), 0};
  while (bsp.words < bsp.end) {
    const uint32_t* before = bsp.words;
    draw(&bsp, c->context);
    // A drawer that consumes no words would make this loop spin forever, so lack of progress ends
    // it. The rest of the run is then dropped, because the cursor is set to the run's end below.
    if (bsp.words == before) break;
  }
  cursor->pos[stream] = end.pos[stream];
  cursor->sortValues[stream] = end.sortValues[stream];
}

// Common frame of the four static-model streams: enter the mode, store the layout, bind the vertex
// shader, set depth range and per-object arguments, walk the run, leave the mode. A non-negative
// layout is used as it is, GFX_STATIC_MODEL_LAYOUT_BY_PASS asks the pass, and any other negative
// value asks the material.
void R_DrawStaticModelStream(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, int layout, StaticModelDraw plain,
                             StaticModelDraw sampled) {
  R_EnterStaticModelMode(c);
  // This test has to come before the general negative one: the by-pass marker is -2 and would
  // otherwise be taken for the material's choice.
  if (layout == GFX_STATIC_MODEL_LAYOUT_BY_PASS) {
    c->context.cache->vertexFormat = R_StaticModelStream1Layout(c);
  } else if (layout < 0) {
    R_SelectModelVertexLayout(c->context);
  } else {
    c->context.cache->vertexFormat = layout;
  }
  // The layout is stored in the cache before this call here and in the world path alike; keep that
  // order when adding another way to choose it.
  R_SetVertexShader(c->context.cache);
  R_SetDepthRangeFromHack(c);
  R_SetPerObjectArgs(c->context);
  (R_UsesVariantB(c) ? sampled : plain)(c, cursor);
  R_LeaveStaticModelMode(c);
}

}  // namespace

// Turns a selector byte of the bound material into a vertex layout. Selector 29 gives layout 8,
// while 28, 30 or any other unlisted value gives 6, as does having no material, which reads as
// selector 0.
void R_SelectModelVertexLayout(GfxCmdBufContext context) {
  const Material* m = context.cache->bind.material;
  // The byte is fetched by its raw offset in Material, so a change to that struct's layout must be
  // matched in MATERIAL_MODEL_VERTEX_LAYOUT.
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

// Draws one world run from stream B when worldStream is non-zero, otherwise from stream A. The
// caller must make sure a run is present, since its first word is read unconditionally.
void R_DrawWorldSurfRuns(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, uint32_t worldStream) {
  const int stream = worldStream ? GFX_DS_WORLD_B : GFX_DS_WORLD_A;
  GfxGpuStateCache* cache = c->context.cache;
  // A hull shader takes control-point patches as input, so a pass that has one needs the
  // three-point patch list in place of plain triangles.
  R_SetPrimitiveTopology(cache, R_PassHasHullShader(c) ? R_TOPOLOGY_PATCH_LIST_3 : R_TOPOLOGY_TRIANGLE_LIST);
  R_SetStableArgs(c->context);
  cache->vertexFormat = R_VERTEX_FORMAT_WORLD;
  R_SetVertexShader(cache);
  R_SetDepthRangeFromHack(c);
  uint32_t word0;
  // Only the first word is examined: its mode settles the index buffer and the drawer for the
  // entire run, so surfaces of different modes must not share one.
  std::memcpy(&word0, cursor->pos[stream], sizeof(word0));
  const uint32_t mode = R_WorldRunMode(word0);
  // The tessellated modes bind their own index buffer through the tessellation slots.
  const GfxDrawWorld* world = R_GetDrawWorld();
  if (world && mode != 1 && mode != 3 && mode != 4) R_SetIndexBuffer(cache, world->indexBuffer);
  R_SetPerObjectArgs(c->context);
  R_SetPerPrimitiveArgs(c->context);
  const bool lit = R_UsesVariantB(c);
  if (mode == 1 || mode == 3 || mode == 4) {
    R_DrawWorldRunGroups(c, cursor, stream, lit ? R_DrawBspStreamLitTess : R_DrawBspStreamTess);
  } else {
    R_DrawWorldRunGroups(c, cursor, stream, lit ? R_DrawBspStreamLit : R_DrawBspStream);
  }
  // Undoes a possible patch list, which draws without a hull shader could not use.
  R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
}

// The only stream whose layout follows the precompiled index of the bound pass.
void R_DrawStaticModelStream1(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawStaticModelStream(c, cursor, GFX_STATIC_MODEL_LAYOUT_BY_PASS,
                          R_WalkStream<GFX_DS_STATIC_MODEL_1, R_DrawStaticModelSurfsK4>,
                          R_WalkStream<GFX_DS_STATIC_MODEL_1, R_DrawStaticModelSurfsK4Sampled>);
}
// Uses the fixed static-model layout whatever pass or material is bound.
void R_DrawStaticModelStream2(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawStaticModelStream(c, cursor, GFX_STATIC_MODEL_VERTEX_LAYOUT,
                          R_WalkStream<GFX_DS_STATIC_MODEL_2, R_DrawStaticModelSurfsK5>,
                          R_WalkStream<GFX_DS_STATIC_MODEL_2, R_DrawStaticModelSurfsK5Sampled>);
}
// The -1 leaves the layout to the material's selector byte, as it does for stream 4.
void R_DrawStaticModelStream3(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawStaticModelStream(c, cursor, -1, R_WalkStream<GFX_DS_STATIC_MODEL_3, R_DrawStaticModelSurfsK6>,
                          R_WalkStream<GFX_DS_STATIC_MODEL_3, R_DrawStaticModelSurfsK6Sampled>);
}
void R_DrawStaticModelStream4(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawStaticModelStream(c, cursor, -1, R_WalkStream<GFX_DS_STATIC_MODEL_4, R_DrawStaticModelSurfsK7>,
                          R_WalkStream<GFX_DS_STATIC_MODEL_4, R_DrawStaticModelSurfsK7Sampled>);
}
