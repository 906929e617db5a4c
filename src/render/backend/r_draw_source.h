#pragma once
// What a draw job does to its own context: a private source state, its viewport and view, the
// callback that binds, clears and draws, and the pass's end.

#include <cstdint>

#include "render/backend/r_code_state.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"

constexpr uint32_t R_CLEAR_COLOR = 4, R_CLEAR_DEPTH = 1, R_CLEAR_STENCIL = 2;
constexpr int32_t R_DEPTH_RANGE_NORMAL = -1;

using GfxDrawCallback = void (*)(const void* arg, GfxCmdBufContext context);

void R_InitDrawSourceState(GfxCodeState* state);
void R_SetDrawViewportRect(GfxCodeState* state, int x, int y, int width, int height);
// The callback between the acquisition and the release of the context's GPU state.
void R_RunDrawCallback(GfxDrawCallback callback, const void* arg, GfxCmdBufContext context);
void R_ClearTarget(GfxCmdBufContext context, uint32_t flags, const float* colour, float depth, uint8_t stencil);
void R_SetDepthRangeMode(GfxCmdBufContext context, int32_t mode);
// The 3-D view's matrices again after a 2-D draw.
void R_SetViewMatrixConstants(GfxCmdBufContext context);
// The view's constants, the viewport and, unless null, a scissor rectangle.
void R_SetDrawView(GfxCmdBufContext context, const GfxViewParms* view, const GfxViewport* viewport,
                   const GfxViewport* scissor);
void R_SetScissorRect(GfxCmdBufContext context, const GfxViewport* rect);
// Gives back the full scissor.
void R_EndDrawPass(GfxCmdBufContext context);
void R_Begin2D(GfxCmdBufContext context);
