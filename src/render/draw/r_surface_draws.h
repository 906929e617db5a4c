#pragma once
// The draw functions of the draw-surface streams: each draws the run at its stream's cursor
// position after the run's material and technique are set, and leaves the cursor after it.

#include <cstdint>

#include "render/draw/r_drawsurf_list.h"

// worldStream: 0 for world stream A, 1 for B.
void R_DrawWorldSurfRuns(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor, uint32_t worldStream);
void R_DrawStaticModelStream1(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelStream2(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelStream3(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelStream4(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
// The vertex layout of the bound material's model vertex-layout selector (byte 293).
void R_SelectModelVertexLayout(GfxCmdBufContext context);
// Variant B (per-entry state): the lit technique, or the alternate prepass of a material that
// is not the designated prepass material.
bool R_UsesVariantB(const GfxDrawSurfContext* context);
bool R_PassHasHullShader(const GfxDrawSurfContext* context);
// The depth range of the context's depth-hack flag.
void R_SetDepthRangeFromHack(GfxDrawSurfContext* context);
// By the entry's surface kind (8 to 14).
void R_DrawModelSurfsByKind(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
// The frame whose mesh buffers a run draws from.
const struct GfxBackEndData* R_DrawFrame(const GfxDrawSurfContext* context);
void R_DrawCodeMeshSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawMarkSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawGlassSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
// One cloud: one entry.
void R_DrawParticleCloud(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawSparkSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);

// The runs the executor drew, one record per draw call (a two-pass technique gives two), in
// order, on the drawing thread (for tests).
struct GfxSurfaceDrawRecord {
  int stream;
  uint32_t first;  // byte offset of the run's first entry in its stream
  uint32_t bytes;  // of the entries drawn
  uint32_t pass;
  GfxScissor scissor;  // the context's when the run was drawn
  const struct Material* material;  // the run's, as its set-up bound it
};
constexpr int R_SURFACE_DRAW_LOG_CAPACITY = 512;
int R_GetSurfaceDrawLog(const GfxSurfaceDrawRecord** records);
void R_ClearSurfaceDrawLog();
// Where the stream's entries start, so that the record can name positions.
void R_SetSurfaceDrawLogBase(const GfxDrawSurfList* list);
