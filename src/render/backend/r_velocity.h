#pragma once
// The view's velocity composite: the camera's motion and the moving objects' velocities in one
// target, read by motion blur.

#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"

struct GfxViewInfo;

// Draws into target at the size target's size, without a depth target; the view's velocity mode
// chooses the materials (1 motion blur, 2 pure velocity, otherwise both). The objects' velocities
// go into the second target when target and size target are one.
void R_CompositeViewVelocity(GfxCmdBufContext context, const GfxViewInfo* view, GfxRenderTargetId target,
                             GfxRenderTargetId sizeTarget, GfxRenderTargetId secondTarget);
