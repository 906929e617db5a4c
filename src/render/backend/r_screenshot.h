#pragma once
// The screenshot writer: a region of a render target read back and written as a TGA file.

#include <cstdint>

#include "render/backend/r_rendertarget.h"

// Writes the region (x, y, w, h) of the target to the file; lookupTable appends the colour strip.
void R_TakeScreenshotTga(const char* fileName, GfxRenderTargetId target, int x, int y, int width, int height,
                         bool lookupTable);

// What the writer was last asked (for tests).
struct GfxScreenshotRequest {
  char fileName[64];
  GfxRenderTargetId target;
  int x, y, width, height;
  bool lookupTable;
  uint32_t count;
};
const GfxScreenshotRequest* R_GetLastScreenshotRequest();
