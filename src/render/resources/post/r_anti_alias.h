#pragma once
// The view's anti-aliasing as it resolves into the frame buffer: FXAA, SMAA 1x, SMAA T2x with
// the previous frames, and either SMAA followed by the "filmic" temporal filter.

#include <cstdint>

#include "render/backend/r_rendertarget.h"

struct GfxViewInfo;

enum GfxAntiAliasMode : uint16_t {
  R_AA_NONE,
  R_AA_FXAA,
  R_AA_SMAA_1X,
  R_AA_SMAA_T2X,
  R_AA_FILMIC_SMAA_1X,
  R_AA_FILMIC_SMAA_T2X,
};

// True for modes 1 to 5, which draw; any other mode draws nothing.
bool R_AntiAlias(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId intermediate,
                 GfxRenderTargetId destination);
void R_FXAA(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination);
void R_SMAA(const GfxViewInfo* view, int drawFlag, GfxRenderTargetId source, GfxRenderTargetId intermediate,
            GfxRenderTargetId destination);
// The history targets of frame f: written (H3) and read (H2, H0) by the T2x draw.
GfxRenderTargetId R_SMAAHistoryTarget(uint32_t frame, uint32_t offset);
