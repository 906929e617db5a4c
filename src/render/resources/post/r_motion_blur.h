#pragma once
// Motion blur: the velocity target reduced to tiles of their dominant velocity, spread to the
// neighbouring tiles, then the scene blurred along its velocity from one scene target into the
// other.

#include "render/backend/r_rendertarget.h"

struct GfxViewInfo;

// The material of the final draw: the tiled form by the view's quality, else the older one.
const char* R_MotionBlurMaterial(const GfxViewInfo* view, bool tiled);
void R_MotionBlur(const GfxViewInfo* view, GfxRenderTargetId velocity, GfxRenderTargetId source,
                  GfxRenderTargetId destination, bool draw);
