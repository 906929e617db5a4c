#pragma once
// The 2-D batch's material switch, flush and draw, the quad builders of the screen-aligned
// sprites, and the unbinding of shaders from the immediate context before their assets go.

#include <cstdint>

#include "render/backend/r_tess2d.h"

struct Material;
struct GfxScissor;
struct GfxCmdBufContext;

// The triangles of one batch draw: their count and their first index in the index stream.
struct GfxTessDrawRecord {
  uint32_t triangleCount;
  uint32_t firstIndex;
};

// Arms the material and technique type; a change draws the pending batch first. The third
// argument is the callers' and is not read.
void R_SetTessMaterial(const Material* material, int techType, int unused = 0);
// Draws the pending batch and looks the technique up again (the emitters' path when it is full).
void R_RefreshTessTechnique();
// Draws the batch (applying a dirty viewport first) and empties it.
void R_FlushTess2D();
// The same with the rectangle re-applied in place of the viewport's.
void R_FlushTess2DInRect(const GfxScissor* rect);
// The batch drawn and emptied: the passes drawn (0 when it was empty).
int R_DrawTess2D(const GfxScissor* rect);
// The batch's vertices uploaded and its triangles drawn through every pass of the current
// technique; the pass count.
int R_DrawTessBatch(GfxCmdBufContext context, const GfxTessDrawRecord* draw);

// Four vertices with texture corners (0, 0), (1, 0), (1, 1), (0, 1) and six indices at the
// batch's end; the caller has selected the material, makes room, and writes the positions.
GfxTessVertex* R_AddTessQuad(uint32_t color);
// A sprite of width x height pixels centred on a position projected by the view-projection:
// a point (relative to the view origin, pushed offsetDistance along the forward axis) or a
// direction (w = 0, drawn just behind what it projects onto).
void R_AddProjectedQuad(const float* position, int point, float width, float height, uint32_t color,
                        float offsetDistance);
constexpr float R_PROJECTED_DIRECTION_DEPTH_BIAS = 0.00003f;

// Each unbinds its stage (or the input layout) of the immediate context and forgets it.
void R_UnbindDomainShader();
void R_UnbindHullShader();
void R_UnbindPixelShader();
void R_UnbindVertexShader();
void R_UnbindInputLayout();

// A batch whose material has no technique of the batch's type, drawn without one.
int R_DrawTess2DWithoutTechnique(const Tess2D* tess);
// Gives back the GPU objects the batch draws with (before the device goes).
void R_ReleaseTess2DResources();

// What was drawn, one record per draw (for tests).
struct Tess2DDrawRecord {
  const Material* material;
  int techType;
  uint32_t indexCount;
  uint32_t vertexCount;
};
constexpr int TESS2D_DRAW_LOG_CAPACITY = 64;
int R_GetTess2DDrawLog(const Tess2DDrawRecord** records);  // draws since the last clear
void R_ClearTess2DDrawLog();
// Called with the batch right before it is emptied by a draw (null: none).
void R_SetTess2DDrawHookForTest(void (*hook)());
