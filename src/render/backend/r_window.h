#pragma once
// The window parameters: the renderer's settings turned into the window's mode, placement and
// the sizes of the back buffer, the scene and the render targets.

#include <cstdint>

#include "render/backend/r_device.h"

constexpr uint32_t R_WINDOW_MODE_FULLSCREEN = 0;
constexpr uint32_t R_WINDOW_MODE_BORDERLESS = 1;
constexpr uint32_t R_WINDOW_MODE_WINDOWED = 2;

// The smallest framed window.
constexpr uint32_t R_MIN_WINDOW_WIDTH = 320;
constexpr uint32_t R_MIN_WINDOW_HEIGHT = 180;

// 10 % to 200 % of the linear size in steps of 10 %, and the current setting.
constexpr int R_RENDER_RESOLUTION_OPTION_MAX = 21;

struct GfxWindowParms {
  void* hwnd;
  int32_t x, y;
  uint32_t featureFlags;
  uint32_t windowMode;
  uint32_t aspectMode;
  float aspectRatio;
  uint16_t spotShadowSize, sunShadowSize;
  uint32_t sceneWidth, sceneHeight;
  uint32_t renderWidth, renderHeight;
  uint32_t displayWidth, displayHeight;
  uint32_t sampleCount;
  uint32_t supersample;
};
static_assert(sizeof(GfxWindowParms) == 72);

void R_SetWindowParms(GfxWindowParms* parms, void* hwnd);
// Scene and render sizes from the display size, the native-resolution switch, the megapixel
// setting and the super-sampling factor.
void R_ComputeRenderSize(GfxWindowParms* parms);
uint32_t R_ComputeRenderFeatureFlags();
void R_PublishVidConfig(const GfxWindowParms* parms);

// The render-resolution choices of the options menu, in megapixels; returns their count.
int R_GetRenderResolutionOptions(uint32_t displayWidth, uint32_t displayHeight,
                                 float out[R_RENDER_RESOLUTION_OPTION_MAX]);
void R_MegapixelsToSize(float megapixels, float aspect, uint32_t* widthOut, uint32_t* heightOut);
