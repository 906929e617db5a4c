/*
 * Composes a view's velocities by drawing full-target quads with materials picked by the velocity
 * mode. Each target is bound without depth through one helper and each quad goes through another,
 * which flushes the 2-D batch on both sides. Static and moving velocities share one target or are
 * split over two, so the order of binds and draws matters.
 */
#include "render/backend/r_velocity.h"

#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_tess.h"

namespace {

// The target's colour alone: with the scene's depth the composite would miss the sky. The cache
// then holds no target, so that the next binding of this one brings its depth back.
void R_BindVelocityTarget(GfxCmdBufContext context, GfxRenderTargetId target, GfxRenderTargetId sizeTarget) {
  R_SetRenderTargetSize(context.state, sizeTarget);
  R_BindRenderTarget(context, target);
  GfxGpuStateCache* cache = context.cache;
  // With no depth bound the cache already describes the device, and nothing needs undoing.
  if (!cache->boundDepth) return;
  GpuView* colour = cache->boundColor;
  // This call goes past the cache, so the two cache fields below must be corrected by hand.
  Gpu_SetRenderTargets(cache->context, colour ? 1 : 0, &colour, nullptr);
  cache->boundDepth = nullptr;
  cache->renderTarget = R_RENDERTARGET_NONE;
}

void R_DrawVelocityMaterial(GfxCmdBufContext context, const char* name) {
  // Quads still waiting belong to the earlier view state and must be drawn before it changes.
  R_FlushTess2D();
  R_Set2DView(context.state);
  R_TessQuad(R_GetCodeMaterial(name), 0, 0, context.state->targetWidth, context.state->targetHeight, 0, 0, 1, 1,
             R_COLOR_WHITE);
  // The quad must reach the device now, since the caller may bind another target next.
  R_FlushTess2D();
}

}  // namespace

void R_CompositeViewVelocity(GfxCmdBufContext context, const GfxViewInfo* view, GfxRenderTargetId target,
                             GfxRenderTargetId sizeTarget, GfxRenderTargetId secondTarget) {
  R_BindVelocityTarget(context, target, sizeTarget);
  R_SetupCodeStateForView(context.state, &view->viewParms, nullptr, view->viewTime);
  const char* staticMaterial = "velocity_composite_static_pure_mblur";
  const char* dynamicMaterial = "velocity_composite_dynamic_pure_mblur";
  if (view->velocityMode == 1) {
    staticMaterial = "velocity_composite_static_mblur";
    dynamicMaterial = "velocity_composite_dynamic_mblur";
  } else if (view->velocityMode == 2) {
    staticMaterial = "velocity_composite_static_pure";
    dynamicMaterial = "velocity_composite_dynamic_pure";
  }
  // With separate targets the moving objects are drawn first and the static part follows into the
  // same target. With one target they are drawn apart for odd modes, and for even modes just the
  // static part is drawn.
  if (target != sizeTarget) {
    R_DrawVelocityMaterial(context, dynamicMaterial);
  } else if (view->velocityMode & 0x1) {
    R_BindVelocityTarget(context, secondTarget, secondTarget);
    R_DrawVelocityMaterial(context, "velocity_composite_dynamic_mblur");
    // Without this second bind the static quad would land in the second target.
    R_BindVelocityTarget(context, target, sizeTarget);
  }
  R_DrawVelocityMaterial(context, staticMaterial);
}
