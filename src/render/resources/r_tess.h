#pragma once
// The 2-D batch's material switch and draw, as the back end's emitters call them.

#include <cstdint>

struct Material;
struct GfxScissor;

// Arms the material and technique type; a change draws the pending batch first.
void R_SetTessMaterial(const Material* material, int techType);
// Draws the batch (applying a dirty viewport first) and empties it.
void R_FlushTess2D();
// The same with the scissor rectangle re-applied in place of the viewport's.
void R_FlushTess2DScissor(const GfxScissor* scissor);
// The reserve rule's path: draws, then arms the same material and technique again.
void R_FlushTess2DOverflow();

// Gives back the GPU objects the batch draws with (before the device goes).
void R_ReleaseTess2DResources();

// What the stand-in drew, one record per draw (for tests).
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
