#pragma once
// Screen placement: the mapping of the virtual 640 x 480 screen onto the real one by alignment
// codes, the title-safe and user safe areas, the placement mode that picks the active mapping,
// and the zoom of a tiled screenshot.

#include <cstdint>

constexpr float SCREEN_VIRTUAL_WIDTH = 640.0f;
constexpr float SCREEN_VIRTUAL_HEIGHT = 480.0f;
constexpr float SCREEN_ASPECT_4_3 = 1.3333334f;

// Settings: the safe fractions of the width and height.
constexpr uint32_t CL_DVAR_TITLE_SAFE_X = 0x3C2899B4;
constexpr uint32_t CL_DVAR_TITLE_SAFE_Y = 0x83BFE820;
constexpr uint32_t CL_DVAR_USER_SAFE_X = 0xFA9E8BEF;
constexpr uint32_t CL_DVAR_USER_SAFE_Y = 0x1B7105EB;

// Alignment codes of a coordinate.
enum ScreenAlign {
  SCREEN_ALIGN_DEFAULT = 0,  // horizontally within the centred 4:3 area
  SCREEN_ALIGN_TITLE_LEFT = 1,
  SCREEN_ALIGN_CENTER = 2,
  SCREEN_ALIGN_TITLE_RIGHT = 3,
  SCREEN_ALIGN_FULLSCREEN = 4,
  SCREEN_ALIGN_NOSCALE = 5,
  SCREEN_ALIGN_TO_VIRTUAL = 6,
  SCREEN_ALIGN_TITLE_CENTER = 7,
  SCREEN_ALIGN_USER_LEFT = 8,
  SCREEN_ALIGN_USER_CENTER = 9,
  SCREEN_ALIGN_USER_RIGHT = 10,
  SCREEN_ALIGN_KEEP_CENTER = 11,
  SCREEN_ALIGN_LEFT = 12,
};

struct ScreenRect {
  float left;
  float top;
  float right;
  float bottom;
};

struct ScreenMapping {
  float scaleX;  // of the centred 4:3 area
  float scaleY;
  float fullScaleX;  // of the whole screen
  float fullScaleY;
  float inverseScaleX;
  float inverseScaleY;
  float originX;
  float originY;
  float width;
  float height;
  ScreenRect titleSafeVirtual;
  ScreenRect titleSafePixels;  // relative to the origin
  ScreenRect userSafeVirtual;
  ScreenRect userSafePixels;
  float offsetX;  // the left edge of the centred 4:3 area
};
static_assert(sizeof(ScreenMapping) == 27 * 4);

void CL_InitScreenPlacement();
void CL_RebuildScreenMappings();
void ScreenMapping_Set(ScreenMapping* mapping, float x, float y, float w, float h, int screenWidth, int screenHeight);

// The placement mode: 0 the screen field by connection state, 1 the client game's frame and
// the scene, 2 a stretch of client-game drawing (saves and restores the mode), 3 the screen
// update's drawing.
void CL_SetPlacementMode0();
void CL_SetPlacementMode1();
void CL_SetPlacementMode3();
void CL_PushPlacementMode2();
void CL_PopPlacementMode();
int CL_GetPlacementMode();
ScreenMapping* CL_GetActiveScreenMapping(int localClient);
ScreenMapping* CL_GetViewScreenMapping(int localClient);

// A rectangle or one coordinate from virtual units to pixels, screen tiling included.
void CL_ApplyScreenMapping(const ScreenMapping* mapping, float* x, float* y, float* w, float* h, int horizontalAlign,
                           int verticalAlign);
// The mapping alone, without the screen tiling.
void CL_ApplyScreenMappingBody(const ScreenMapping* mapping, float* x, float* y, float* w, float* h,
                               int horizontalAlign, int verticalAlign);
// The same, then kept inside the title-safe pixel rectangle.
void CL_ApplyScreenMappingClamped(const ScreenMapping* mapping, float* x, float* y, float* w, float* h,
                                  int horizontalAlign, int verticalAlign);
float CL_ScreenMappingApplyX(const ScreenMapping* mapping, float x, int horizontalAlign);
float CL_ScreenMappingApplyY(const ScreenMapping* mapping, float y, int verticalAlign);

// Screen tiling: the zoom (1 while it is off) and the adjustment with and without the shift.
float CL_GetScreenScaleX();
float CL_GetScreenScaleY();
// Width over height of one display pixel; 1 for square pixels.
float CL_GetPixelAspectFactor();
void CL_ApplyScreenTiling(float* x, float* y, float* w, float* h);
void CL_ScaleByScreenTiling(float* x, float* y, float* w, float* h);
