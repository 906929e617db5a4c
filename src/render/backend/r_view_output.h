#pragma once
// The final output of the frame's views: the post-effects pass into an output target, anti-
// aliasing, the screen blur behind menus, night-vision overlays, the copy to the frame buffer
// and the view's own UI commands.

#include <cstdint>

#include "render/backend/r_frame_helpers.h"
#include "render/backend/r_rendertarget.h"

struct GfxViewInfo;

constexpr uint32_t R_POSTFX_COLOR_SET_1 = 0x01;
constexpr uint32_t R_POSTFX_COLOR_SET_2 = 0x02;
constexpr uint32_t R_POSTFX_CLUT = 0x04;
constexpr uint32_t R_POSTFX_DOF = 0x08;
constexpr uint32_t R_POSTFX_DOF_PHYSICAL = 0x10;
constexpr uint32_t R_POSTFX_GRAIN = 0x20;
constexpr uint32_t R_POSTFX_DALTONIZE = 0x40;
constexpr int R_POSTFX_VARIANT_COUNT = 128;

// The code material name of an output-pass variant; null for the empty ones.
const char* R_GetPostFxMaterialName(uint32_t variant);
// The variant the view's output pass draws (before the empty-material fallback).
uint32_t R_GetPostFxVariant(const GfxViewInfo* view);

void R_DrawViewsOutput();
GfxRenderTargetId R_GetViewOutputTarget(const GfxViewInfo* view);
bool R_IsScreenBlurActive(const GfxViewInfo* view);
bool R_ViewWantsDOF(const GfxViewInfo* view);
GfxRect16 R_GetViewportInTarget(const GfxViewInfo* view, GfxRenderTargetId target);
bool R_HasNoViewGrain(const GfxViewInfo* view);
bool R_ViewNeedsOverlays(const GfxViewInfo* view);
void R_DrawFinalPostEffects(const GfxViewInfo* view, bool fullDisplay);
void R_DrawViewOutput(const GfxViewInfo* view);

// The five depth-of-field constants (view model and far blur, scene, lerp scale, lerp bias, row
// delta); the range form fills the first two.
struct GfxDofConstants {
  float v[5][4];
};
GfxDofConstants R_SetupDofRanges(const GfxViewInfo* view, float blurExponent);
void R_SetupDepthOfField(const GfxViewInfo* view);
// The water-sheeting constants A (p0, p2, 1 / p1, p4) and B (0, 1, 0, the fraction of the effect
// left), each written and versioned only when it changed.
constexpr int R_WATER_SHEETING_CONSTANT = 84;  // POSTFX_CONTROL0 and 1
void R_SetWaterSheetingConstants(const GfxViewInfo* view);
void R_DrawDofBlurPasses(const GfxViewInfo* view, float radius, bool physical);
