/*
 * Keeps the 2-D batch's state and a log of its draws without putting a triangle on the screen.
 * Both flushes go through one static function, which applies a dirty viewport, calls the test hook
 * while the batch is still filled, records the batch and empties it. The batch itself is the
 * shared one from R_GetTess2D.
 */
#include "render/resources/r_tess.h"

#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_material_types.h"

// Not built yet: no technique is drawn; every draw of the batch is recorded and the batch emptied.
struct TessStubGlobals {
  Tess2DDrawRecord log[TESS2D_DRAW_LOG_CAPACITY];
  int count;
  void (*hook)();
};
static TessStubGlobals s_tessStub;

static const MaterialTechnique* R_TechniqueOfType(const Material* material, int techType) {
  if (!material || !material->techniqueSet || techType < 0 || techType >= TECHSET_TECHNIQUE_COUNT)
    return nullptr;
  return material->techniqueSet->techniques[techType];
}

void R_SetTessMaterial(const Material* material, int techType) {
  Tess2D* tess = R_GetTess2D();
  if (tess->material == material && tess->techType == techType) return;
  // The pending batch goes out before the new material is stored, because its record is read from
  // the batch's current material and technique type.
  if (tess->vertexCount) R_FlushTess2D();
  tess->material = material;
  tess->techType = techType;
  tess->technique = R_TechniqueOfType(material, techType);
}

static void R_DrawTess2D(const GfxScissor* scissor) {
  if (R_GetBackEndState()->codeState.flags & GFX_CODE_FLAG_VIEWPORT_DIRTY) R_ApplyDirtyViewport(scissor);
  Tess2D* tess = R_GetTess2D();
  if (tess->indexCount) {
    if (s_tessStub.hook) s_tessStub.hook();
    // With the log full, further draws go unrecorded until R_ClearTess2DDrawLog, but the batch is
    // still emptied.
    if (s_tessStub.count < TESS2D_DRAW_LOG_CAPACITY)
      s_tessStub.log[s_tessStub.count++] = {tess->material, tess->techType, tess->indexCount, tess->vertexCount};
  }
  tess->indexCount = 0;
  tess->vertexCount = 0;
}

void R_FlushTess2D() { R_DrawTess2D(nullptr); }
void R_FlushTess2DScissor(const GfxScissor* scissor) { R_DrawTess2D(scissor); }

void R_FlushTess2DOverflow() {
  R_FlushTess2D();
  Tess2D* tess = R_GetTess2D();
  tess->technique = R_TechniqueOfType(tess->material, tess->techType);
}

int R_GetTess2DDrawLog(const Tess2DDrawRecord** records) {
  *records = s_tessStub.log;
  return s_tessStub.count;
}
void R_ClearTess2DDrawLog() { s_tessStub.count = 0; }
void R_SetTess2DDrawHookForTest(void (*hook)()) { s_tessStub.hook = hook; }
