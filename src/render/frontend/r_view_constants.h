#pragma once
// Per-view constants of the view set-up: the distance block, the post constants built on it and
// the viewport constants that map the main viewport into the screen and the secondary view.

#include <cstdint>

struct GfxSceneParms;

// d0, d1, d2: the settings while the block's override is on, else the scene's three values.
void R_SetupDistanceBlock(const GfxSceneParms* sceneParms, float* distance);
// Eight values from the distance block and the post settings.
void R_SetupPostConstants(const float* distance, float* out);

struct GfxViewportConstants {
  float eyeMotion[4];       // (origin - last origin) x factor, factor
  float mainViewport[4];    // half size and centre of the real main viewport, screen units
  float thirdBounds[4];     // pixel-centre bounds of the third viewport
  float secondaryBounds[4];  // of the secondary viewport (the third when it has no size)
  float secondaryScaleOffset[4];
};
void R_SetupViewportConstants(const GfxSceneParms* sceneParms, int screenWidth, int screenHeight, const float* origin,
                              const float* lastOrigin, GfxViewportConstants* out);
