/*
 * Reads a target's size as floats, points a code texture slot at a target's image, and draws one
 * material into one target. Callers bind their textures before the draw, which flushes its batch
 * before returning.
 */
#include "render/resources/post/r_post_draw.h"

#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_frame_copy.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_tess.h"

float R_PostTargetWidth(GfxRenderTargetId id) {
  uint16_t w = 0, h = 0;
  R_GetRenderTargetSize(id, &w, &h);
  return w;
}

float R_PostTargetHeight(GfxRenderTargetId id) {
  uint16_t w = 0, h = 0;
  R_GetRenderTargetSize(id, &w, &h);
  return h;
}

GfxCodeState* R_PostCodeState() { return R_BackEndContext().state; }

void R_PostSetTexture(int slot, GfxRenderTargetId id) { R_SetCodeImage(slot, R_TargetImage(id)); }

void R_PostDraw(const char* material, GfxRenderTargetId destination, const GfxViewInfo* view) {
  const GfxRenderTarget* target = R_GetRenderTarget(destination);
  // Tested before any state changes, so a skipped draw leaves the current target and viewport
  // alone; an image or a colour view is enough.
  if (!target || (!target->image && !target->colorView)) return;
  GfxCodeState* state = R_PostCodeState();
  Gpu_MarkPass(material);
  R_MakeTargetCurrent(destination);
  if (view) {
    R_SetViewportValues(state, view->sceneViewport.x, view->sceneViewport.y, view->sceneViewport.width,
                        view->sceneViewport.height);
    R_Set2DView(state);
    R_DrawViewRectMaterial(R_GetCodeMaterial(material), view);
  } else {
    R_SetViewportFullTarget(state);
    R_Set2DView(state);
    R_DrawFullTargetMaterial(R_GetCodeMaterial(material));
  }
  // Flushed here so that the target and textures a later pass sets cannot apply to this draw.
  R_FlushTess2D();
}
