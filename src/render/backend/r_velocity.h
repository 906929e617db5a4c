#pragma once
// The view's velocity composite: the camera's motion and the moving objects' velocities in one
// target, read by motion blur.

#include "render/backend/r_rendertarget.h"

struct GfxViewInfo;

void R_CompositeViewVelocity(const GfxViewInfo* view, GfxRenderTargetId target, GfxRenderTargetId secondTarget);
