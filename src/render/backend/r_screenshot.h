#pragma once
// Screenshots, level shots and save pictures: a region of a render target (or the back
// buffer) read back through a staging texture, converted, resampled and written as TGA or JPEG.

#include <cstdint>

#include "render/backend/r_rendertarget.h"

constexpr int R_TGA_HEADER_SIZE = 18;
constexpr int R_SCREENSHOT_MAX_NUMBER = 9999;
constexpr int R_LEVELSHOT_SIZE = 128;
constexpr int R_SAVEGAMESHOT_SIZE = 512;
constexpr int R_CLUT_SIZE = 32;  // a 32 x 32 x 32 cube laid out as 1024 x 32 pixels

// "screenshot" and "screenshotJpeg" (the renderer's console commands).
void R_RegisterCommands();
void R_UnregisterCommands();
void R_ScreenShot_f(bool tga);

void R_LevelShot();
void R_SaveGameShot(const char* name);
void R_TakeScreenshotJpeg(const char* fileName, GfxRenderTargetId target, int x, int y, int width, int height);
// toGameFolder: written whole into the game folder; otherwise into "capture" under the
// executable's folder. lookupTable writes the colour strip over the top-left corner.
void R_TakeScreenshotTga(const char* fileName, bool toGameFolder, GfxRenderTargetId target, int x, int y, int width,
                         int height, bool lookupTable);
// The frame's captures: into the "capture" folder.
void R_TakeScreenshotTga(const char* fileName, GfxRenderTargetId target, int x, int y, int width, int height,
                         bool lookupTable);

// Reads rows y..y+h-1, columns x..x+w-1 of the target at its mip level, bytesPerPixel each
// (3 or 4 for colour targets: R, G, B (, A); the raw texels of float and single-channel ones).
bool R_ReadRenderTargetPixels(GfxRenderTargetId target, int x, int y, int width, int height, int bytesPerPixel,
                              uint8_t* out);
// A malloc'd buffer of at least minimumSize and headerBytes + w x h x bytesPerPixel bytes, the
// region after the header with bytes 0 and 2 of every pixel exchanged; null when the read
// failed. -1 for width or height means the target's whole width or height.
uint8_t* R_ReadPixelsSwapped(GfxRenderTargetId target, int x, int y, int width, int height, int bytesPerPixel,
                             int headerBytes, int minimumSize);
// The whole back buffer resampled to width x height after the header (malloc'd, or null).
uint8_t* R_ReadScreenScaled(int width, int height, int bytesPerPixel, int headerBytes);
// In place: rows to dstWidth, then columns to dstHeight; the first three bytes of each pixel.
void R_ResampleImage(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bytesPerPixel, uint8_t* pixels);
// The colour strip over the top 32 rows and left 1024 columns of B, G, R pixels.
void R_WriteColorLookupStrip(uint8_t* pixels, int width, int bytesPerPixel);
// A screenshot or capture name from the console: no "..", "::" or path separator.
bool R_IsSafeScreenshotName(const char* name);

// What the capture writer was last asked (for tests of the frame's captures).
struct GfxScreenshotRequest {
  char fileName[64];
  GfxRenderTargetId target;
  int x, y, width, height;
  bool lookupTable;
  uint32_t count;
};
const GfxScreenshotRequest* R_GetLastScreenshotRequest();
// The next number tried by numbered screenshots (starts at 0).
void R_ResetScreenshotCounter();
