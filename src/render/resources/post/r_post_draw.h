#pragma once
// What the screen-space passes share: a target's size, and one code material drawn into a
// target, over the whole of it or over the view's rectangle, through the 2-D batch.

#include <cstdint>

#include "render/backend/r_rendertarget.h"

struct GfxViewInfo;
struct GfxCodeState;

float R_PostTargetWidth(GfxRenderTargetId id);
float R_PostTargetHeight(GfxRenderTargetId id);
GfxCodeState* R_PostCodeState();
// The code texture slot pointed at a target's image.
void R_PostSetTexture(int slot, GfxRenderTargetId id);
// The material drawn over the whole destination, or (view non-null) over the view's rectangle
// of it. A destination this configuration left out is not drawn.
void R_PostDraw(const char* material, GfxRenderTargetId destination, const GfxViewInfo* view = nullptr);
