/*
 * Collects textured quads in one shared vertex and index batch and draws it when the material
 * changes or a caller flushes. Callers choose a material with R_SetTessMaterial, add quads, then
 * flush; R_DrawTess2D copies the batch into the transient streams and R_DrawTessBatch runs the
 * technique's passes over it. The batch is emptied by a flush whether or not anything could be
 * drawn. The unbind helpers and the draw log work beside this path.
 */
#include "render/resources/r_tess.h"

#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_stream_draw.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material_types.h"

namespace {

// The log stops taking records once full, until R_ClearTess2DDrawLog; drawing goes on regardless.
// The hook runs before a non-empty batch is logged and drawn.
struct TessGlobals {
  Tess2DDrawRecord log[TESS2D_DRAW_LOG_CAPACITY];
  int logCount;
  void (*hook)();
};
TessGlobals s_tessBatch;

// Gives null for a missing material, a missing technique set or a type out of range, which sends
// the flush to its path without a technique.
const MaterialTechnique* R_TechniqueOfType(const Material* material, int techType) {
  if (!material || !material->techniqueSet || techType < 0 || techType >= TECHSET_TECHNIQUE_COUNT)
    return nullptr;
  return material->techniqueSet->techniques[techType];
}

void R_LookUpTessTechnique(Tess2D* tess) { tess->technique = R_TechniqueOfType(tess->material, tess->techType); }

}  // namespace

void R_SetTessMaterial(const Material* material, int techType, int) {
  Tess2D* tess = R_GetTess2D();
  if (tess->material == material && tess->techType == techType) return;
  // The flush reads the material and type from the batch itself, so waiting quads must be drawn
  // before these fields change.
  if (tess->vertexCount) R_FlushTess2D();
  tess->material = material;
  tess->techType = techType;
  R_LookUpTessTechnique(tess);
}

// R_SetTessMaterial skips the lookup while material and type stay the same. This renews the stored
// technique pointer for the current pair, after drawing what was batched under the old one.
void R_RefreshTessTechnique() {
  R_FlushTess2D();
  R_LookUpTessTechnique(R_GetTess2D());
}

void R_FlushTess2D() { R_DrawTess2D(nullptr); }
void R_FlushTess2DInRect(const GfxScissor* rect) { R_DrawTess2D(rect); }

// Returns the number of passes drawn, or 0 when there is no vertex stream or the technique cannot
// be set up. The caller has already appended the indices.
int R_DrawTessBatch(GfxCmdBufContext context, const GfxTessDrawRecord* draw) {
  const Tess2D* tess = R_GetTess2D();
  GfxGpuStateCache* cache = context.cache;
  const GfxVertexStream* vertices = R_GetTransientVertexStream();
  if (!vertices->buffer || !R_SetupTechnique(cache, tess->material, tess->techType)) return 0;
  // A batch drawn before a view was chosen falls back to the 2D view.
  if (context.state->viewMode == GFX_VIEW_MODE_NONE) R_Set2DView(context.state);
  // The transient stream starts over when the batch does not fit behind what it holds.
  const uint32_t offset = R_AppendVertices(context, tess->verts, sizeof(GfxTessVertex), tess->vertexCount);
  cache->vertexFormat = TESS2D_VERTEX_FORMAT;
  // Text quads sample the glyph cache: the glyphs they name are on it before the draw.
  R_UploadGlyphCache();
  const uint32_t passCount = cache->bind.technique->passCount;
  for (uint32_t p = 0; p < passCount; p++) {
    R_SetupPass(context, p);
    R_SetVertexShader(cache);
    // Indices count from the batch's own first vertex, so the stream is bound at the batch's
    // offset. The passes share that one copy of the vertices.
    R_SetVertexStream0(cache, vertices->buffer, offset, sizeof(GfxTessVertex));
    R_SetPerPrimitiveArgs(context);
    R_SetPerObjectArgs(context);
    R_SetStableArgs(context);
    R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
    R_DrawIndexedPrims(cache, draw->triangleCount, draw->firstIndex, 0);
  }
  return static_cast<int>(passCount);
}

int R_DrawTess2D(const GfxScissor* rect) {
  // Done even for an empty batch. The rectangle is used nowhere else, so it matters only while the
  // viewport is marked dirty.
  if (R_GetBackEndState()->codeState.flags & GFX_CODE_FLAG_VIEWPORT_DIRTY) R_ApplyDirtyViewport(rect);
  Tess2D* tess = R_GetTess2D();
  int result = 0;
  if (tess->indexCount) {
    if (s_tessBatch.hook) s_tessBatch.hook();
    if (s_tessBatch.logCount < TESS2D_DRAW_LOG_CAPACITY)
      s_tessBatch.log[s_tessBatch.logCount++] = {tess->material, tess->techType, tess->indexCount, tess->vertexCount};
    if (tess->technique) {
      GfxCmdBufContext context = {&R_GetBackEndState()->codeState, R_GetImmediateStateCache()};
      if (R_GetTransientIndexStream()->buffer) {
        // Two quads hold 12 indices, which makes 4 triangles.
        const GfxTessDrawRecord draw = {tess->indexCount / 3,
                                        R_AppendIndices(context, tess->indices, tess->indexCount / 3)};
        result = R_DrawTessBatch(context, &draw);
      }
    } else {
      result = R_DrawTess2DWithoutTechnique(tess);
    }
  }
  // Reset on every path: a batch that could not be drawn is dropped, not kept for the next flush.
  tess->indexCount = 0;
  tess->vertexCount = 0;
  return result;
}

// Positions start at zero for the caller to fill in through the returned pointer, which covers
// four consecutive vertices and must be used before the next flush lets new quads overwrite them.
GfxTessVertex* R_AddTessQuad(uint32_t color) {
  Tess2D* tess = R_GetTess2D();
  const uint32_t v = tess->vertexCount;
  static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (uint32_t i = 0; i < 4; i++) R_SetTess2DVertex(v + i, 0, 0, 0, 1, color, kCorners[i][0], kCorners[i][1]);
  uint16_t* idx = &tess->indices[tess->indexCount];
  const uint16_t pattern[6] = {3, 0, 2, 2, 0, 1};
  // For a second quad, v is 4 and the indices become 7, 4, 6 and 6, 4, 5.
  for (int i = 0; i < 6; i++) idx[i] = static_cast<uint16_t>(v + pattern[i]);
  tess->vertexCount += 4;
  tess->indexCount += 6;
  return &tess->verts[v];
}

void R_AddProjectedQuad(const float* position, int point, float width, float height, uint32_t color,
                        float offsetDistance) {
  const GfxBackEndState* backEnd = R_GetBackEndState();
  const GfxCodeState* state = &backEnd->codeState;
  // The scene view's, also in the clip-space mode, whose own block is the identity.
  const GfxViewParms& view = state->viewParmsSource ? *state->viewParmsSource : state->viewParms;
  float in[4];
  if (point) {
    for (int k = 0; k < 3; k++) in[k] = position[k] - view.origin[k] + offsetDistance * view.axis[0][k];
    in[3] = 1.0f;
  } else {
    for (int k = 0; k < 3; k++) in[k] = position[k];
    // A w of 0 leaves the matrix's translation out, so a direction lands at the same place
    // wherever the view stands.
    in[3] = 0.0f;
  }
  float clip[4];
  for (int j = 0; j < 4; j++) {
    clip[j] = 0.0f;
    for (int k = 0; k < 4; k++) clip[j] += in[k] * view.viewProjectionMatrix.m[k][j];
  }
  const float x = clip[0] / clip[3], y = clip[1] / clip[3];
  const float z = clip[2] / clip[3] + (point ? 0.0f : R_PROJECTED_DIRECTION_DEPTH_BIAS);
  // The screen spans 2 units here, so pixels over viewport width is already half the quad's
  // extent: 32 pixels in a width of 1280, at pixel aspect 1, give 0.025 to either side.
  const float hx = width / (backEnd->pixelAspect * static_cast<float>(state->viewport.width));
  const float hy = height / static_cast<float>(state->viewport.height);
  GfxTessVertex* v = R_AddTessQuad(color);
  const float corners[4][2] = {{x + hx, y + hy}, {x + hx, y - hy}, {x - hx, y - hy}, {x - hx, y + hy}};
  for (int i = 0; i < 4; i++) {
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].z = z;
    // The divide by w was done above, so the vertices are final clip-space positions and need a
    // view mode that leaves them unchanged.
    v[i].w = 1.0f;
  }
}

namespace {

void R_UnbindShaderStage(GpuShaderStage stage) {
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  if (Gpu_GetBackend() != GPU_BACKEND_NONE) Gpu_SetShader(cache->context, stage, nullptr);
  // Cleared together with the device's binding so that the two agree; without a backend, the cache
  // entry is all there is to clear.
  cache->shaders[stage] = nullptr;
}

}  // namespace

void R_UnbindDomainShader() { R_UnbindShaderStage(GPU_STAGE_DOMAIN); }
void R_UnbindHullShader() { R_UnbindShaderStage(GPU_STAGE_HULL); }
void R_UnbindPixelShader() { R_UnbindShaderStage(GPU_STAGE_PIXEL); }
void R_UnbindVertexShader() { R_UnbindShaderStage(GPU_STAGE_VERTEX); }
void R_UnbindInputLayout() {
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  if (Gpu_GetBackend() != GPU_BACKEND_NONE) Gpu_SetInputLayout(cache->context, nullptr);
  cache->inputLayout = nullptr;
}

// Hands out the live array, not a copy: clearing the log and drawing again overwrites the records.
int R_GetTess2DDrawLog(const Tess2DDrawRecord** records) {
  *records = s_tessBatch.log;
  return s_tessBatch.logCount;
}
void R_ClearTess2DDrawLog() { s_tessBatch.logCount = 0; }
void R_SetTess2DDrawHookForTest(void (*hook)()) { s_tessBatch.hook = hook; }
