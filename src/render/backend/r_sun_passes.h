#pragma once
// Two screen-space passes from the lit scene: the sun's volumetric light scattering, drawn when
// the sun is on screen, and the blurred scene chain (the post-sun copy and six halved, blurred
// levels) that distortion and 3-D UI materials sample.

#include <cstdint>

struct GfxViewInfo;
struct GfxBackEndData;

constexpr int R_BLUR_CHAIN_LEVELS = 6;

void R_SrgbToLinear(float* color);
// Where the sun falls on screen (u, v in [0, 1]) and its edge fade; false when it does not.
bool R_GetSunScreenPosition(const GfxViewInfo* view, const float* sunDirection, float fadeStart, float* u, float* v,
                            float* fade);
void R_DrawVolumetricLightScatter(const GfxViewInfo* view);
void R_ResolvePostSunScene(GfxBackEndData* data, GfxViewInfo* view, bool sceneUi);
void R_BuildBlurMipChain(const GfxViewInfo* view);
