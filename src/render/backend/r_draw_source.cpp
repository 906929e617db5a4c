/*
 * Forwards a draw job's steps to the code state, the state cache and the render target code,
 * choosing for each whether it acts on the context's source state, its cache or both.
 * R_InitDrawSourceState comes first, as the viewport and view calls write into that state.
 */
#include "render/backend/r_draw_source.h"

void R_InitDrawSourceState(GfxCodeState* state) { R_InitCodeState(state, R_GetDefaultCodeStateTemplate(), false); }

void R_SetDrawViewportRect(GfxCodeState* state, int x, int y, int width, int height) {
  R_SetViewportValues(state, x, y, width, height);
}

// The callback must return normally: the release runs only after it, and nothing else here gives
// the state back.
void R_RunDrawCallback(GfxDrawCallback callback, const void* arg, GfxCmdBufContext context) {
  R_AcquireGpuState(0, context.cache);
  callback(arg, context);
  R_ReleaseGpuState(0, context.cache);
}

void R_ClearTarget(GfxCmdBufContext context, uint32_t flags, const float* colour, float depth, uint8_t stencil) {
  R_ClearBoundTargets(context, flags, colour, depth, stencil);
}

void R_SetDepthRangeMode(GfxCmdBufContext context, int32_t mode) { R_SetDepthRange(context.cache, mode); }

void R_SetViewMatrixConstants(GfxCmdBufContext context) { R_Set3DView(context.state); }

void R_SetDrawView(GfxCmdBufContext context, const GfxViewParms* view, const GfxViewport* viewport,
                   const GfxViewport* scissor) {
  // The view and viewport are stored in the source state first; the update calls below then work
  // from the whole context.
  R_SetupCodeStateForView(context.state, view, nullptr, 0);
  R_SetViewportRect(context.state, viewport);
  if (!scissor) {
    R_UpdateViewportIfDirty(context);
    return;
  }
  const GfxScissor rect = {scissor->x, scissor->y, scissor->width, scissor->height};
  R_UpdateViewportAndScissor(context, &rect);
}

void R_SetScissorRect(GfxCmdBufContext context, const GfxViewport* rect) {
  const GfxScissor scissor = {rect->x, rect->y, rect->width, rect->height};
  R_SetScissor(context.cache, &scissor);
}

void R_EndDrawPass(GfxCmdBufContext context) { R_ResetScissor(context.cache); }

void R_Begin2D(GfxCmdBufContext context) { R_Set2DView(context.state); }
