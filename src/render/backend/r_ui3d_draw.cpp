// The render thread's side of the UI 3-D windows: the window target's clear, the state the world
// reads it through, and the replay of each window's commands into its rectangle.

#include <cmath>

#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_gaussian.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_tess.h"

namespace {

// The one window state of the renderer: R_GetUI3DState hands out its address, so a change through
// that pointer is what later readers see.
GfxUI3DState s_ui3dState;

// Nothing shows through where no window drew.
const float kUI3DClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

bool R_UI3DTargetExists(GfxRenderTargetId id) {
  const GfxRenderTarget* target = R_GetRenderTarget(id);
  return target && target->colorView && target->width && target->height;
}

// The blend blurs the window target through the post-effect pair into its ping-pong partner
// and draws that back, fading it in below a blend of 0.5.
void R_BlendUI3DTarget(float blend, const GfxViewInfo* view) {
  // Written as a negated comparison so that a NaN blend leaves here too, along with zero and
  // negative ones.
  if (!(blend > 0.0f) || !R_UI3DTargetExists(R_RENDERTARGET_UI3D_PING_PONG)) return;
  const GfxRenderTarget* ui = R_GetRenderTarget(R_RENDERTARGET_UI3D);
  const GfxRenderTarget* pingPong = R_GetRenderTarget(R_RENDERTARGET_UI3D_PING_PONG);
  // Targets of different sizes skip the blend altogether, and the windows stay unblurred.
  if (ui->width != pingPong->width || ui->height != pingPong->height) return;
  uint32_t color = R_COLOR_WHITE;
  if (blend < 0.5f) {
    // Below 0.5 the blur keeps its 0.5 strength and the opacity does the fading. A blend of 0.25
    // gives 2 * 0.25 * 255 + 0.5 = 128, so the colour becomes 0x80FFFFFF; from 0.5 up it is opaque
    // white.
    const uint32_t alpha = uint32_t(std::floor(2.0f * blend * 255.0f + 0.5f));
    color = (color & 0x00FFFFFFu) | (alpha << 24);
    blend = 0.5f;
  }
  float sigmaX, sigmaY;
  R_BlurRadiusToPixels(blend, &sigmaX, &sigmaY);
  GaussianPlan plan;
  plan.passCount = 0;
  plan.source = R_TargetImage(R_RENDERTARGET_UI3D);
  plan.destination = R_RENDERTARGET_UI3D_PING_PONG;
  plan.scheme = 2;
  plan.intermediates[0] = R_RENDERTARGET_POST_EFFECT_0;
  plan.intermediates[1] = R_RENDERTARGET_POST_EFFECT_1;
  plan.srgbRead = plan.srgbApplied = 0;
  R_BuildGaussianPasses(&plan, sigmaX, sigmaY, ui->width, ui->height, pingPong->width, pingPong->height,
                        R_GAUSSIAN_MAX_PASSES, 0, 0);
  if (plan.passCount) R_RunGaussianPasses(&plan, view, 0);
  // The blur passes draw into other targets, so the window target has to be made current again.
  // The source is the partner's image, because a target cannot be read while it is drawn into.
  R_MakeTargetCurrent(R_RENDERTARGET_UI3D);
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(R_RENDERTARGET_UI3D_PING_PONG));
  R_DrawFullTargetPicColor(R_GetCodeMaterial("feedbackreplace"), color);
}

}  // namespace

GfxUI3DState* R_GetUI3DState() { return &s_ui3dState; }

void R_PrepareUI3DState(GfxUI3DState* state, const float* source) {
  // Without a target the surface keeps its former value; the view constants are set in either
  // case.
  if (R_UI3DTargetExists(R_RENDERTARGET_UI3D)) state->surface = R_TargetImage(R_RENDERTARGET_UI3D);
  R_SetUI3DViewConstants(state->viewConstants, source);
}

void R_ClearUI3DTarget() {
  if (!R_UI3DTargetExists(R_RENDERTARGET_UI3D)) return;
  GfxCmdBufContext context = R_BackEndContext();
  R_MakeTargetCurrent(R_RENDERTARGET_UI3D);
  R_ClearBoundTargets(context, 4, kUI3DClearColor, 0.0f, 0);
}

void R_DrawUI3DWindows(const GfxCmdList* list, const GfxUI3DFrame* frame, GfxCodeState* state,
                       const GfxViewInfo* view) {
  GfxCmdBufContext context = R_BackEndContext();
  // This stands before the early returns so that a frame without windows still gets a clear that
  // is due.
  if (R_UI3DClearNeeded()) {
    R_AcquireGpuState(0, context.cache);
    R_ClearUI3DTarget();
    R_ReleaseGpuState(0, context.cache);
    R_SetUI3DClearDone();
  }
  if (!frame || frame->totalCommands < 1 || frame->totalDraws < 1 || !list || !list->base) return;
  uint32_t windows[R_UI3D_WINDOW_COUNT];
  uint32_t count = 0;
  for (uint32_t i = 0; i < R_UI3D_WINDOW_COUNT; i++) {
    // A window takes part with at least one command, one draw and a rectangle of 1 by 1. The kept
    // indices stay in rising order, which is also the drawing order.
    if (frame->commandCount[i] >= 1 && frame->drawCount[i] >= 1 && frame->rect[i][2] >= 1 && frame->rect[i][3] >= 1)
      windows[count++] = i;
  }
  if (!count || !R_UI3DTargetExists(R_RENDERTARGET_UI3D)) return;
  if (R_UI3DWindowsActive()) {
    R_AcquireGpuState(0, context.cache);
    R_ClearUI3DTarget();
    for (uint32_t k = 0; k < count; k++) {
      const uint32_t w = windows[k];
      const uint16_t* r = frame->rect[w];
      R_SetViewportValues(state, r[0], r[1], r[2], r[3]);
      // The scissor repeats the viewport's rectangle, so that a window's draws cannot spill into
      // its neighbours in the shared target.
      const GfxScissor scissor = {r[0], r[1], r[2], r[3]};
      R_SetScissor(context.cache, &scissor);
      R_Set2DView(state);
      R_ExecuteCommandsForCategory(list, &w, false);
    }
    // Otherwise the last window's rectangle would go on clipping whatever is drawn next.
    R_ResetScissor(context.cache);
    R_ReleaseGpuState(0, context.cache);
  }
  R_BlendUI3DTarget(frame->blend, view);
}
