#pragma once
// The screen tiling of a tiled screenshot: while it is on, 2-D drawing is zoomed and shifted so
// that each capture shows one tile of the screen.

struct GfxScreenTiling {
  bool enabled;
  float zoomX;
  float zoomY;
  float offsetX;  // fractions of the screen
  float offsetY;
};

// Not built yet: tiled screenshots are not taken, so the tiling stays off.
const GfxScreenTiling* R_GetScreenTiling();
// The stand-in's control, for tests.
void R_SetScreenTilingForTest(const GfxScreenTiling* tiling);
