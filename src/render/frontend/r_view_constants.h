#pragma once
// Per-view constants of the view set-up: the distance block, the post constants built on it and
// the viewport constants that map the main viewport into the screen and the secondary view.

#include <cstdint>

struct GfxSceneParms;
struct GfxSceneViewParms;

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

// The reprojection of a temporal view: last frame's matrices with this frame's jitter.
constexpr uint32_t GFX_TEMPORAL_AA = 2;
constexpr uint32_t GFX_TEMPORAL_OBJECT_MOTION_BLUR = 1;
struct GfxTemporalMatrices {
  uint32_t mode;  // GFX_TEMPORAL_*; 0: none and nothing below is set
  uint32_t motionBlurSampleLevel;
  uint8_t fullPrepassReprojection;
  float reprojection[4][4];        // last view x last projection, rejittered
  float lastViewProjection[4][4];  // from the last origin and axis
  float jitterRows[3][4];
  float tail[4];                   // 0, 0, 1, 0
  uint8_t motionBlur;              // the view draws motion blur: the block and rows below
  float motionBlurBlock[4];        // 1, 15, 0, 0
  float motionBlurRows[3][4];
};
// The near-plane rows of a projection: 2 tanX z and 2 tanY z at z = zNear x 0.984375, and the
// centring row of 0.5.
void R_BuildJitterMatrices(float tanHalfFovX, float tanHalfFovY, float zNear, float rows[3][4]);
void R_SetupTemporalMatrices(const GfxSceneParms* sceneParms, const GfxSceneViewParms* viewParms,
                             const GfxSceneViewParms* lastViewParms, bool motionBlur, GfxTemporalMatrices* out);

// The temporal alternation constant: (frame, frame & 1, frame & 1 while the frame rate is
// steady else 0, 1 when the anti-aliasing mode is neither 3 nor 5). Unsteady is a median rate
// below 31 or a frame-time jitter of 4 ms or more, and stays so for 3 s after the last such frame.
constexpr int GFX_STEADY_MIN_FPS = 31;
constexpr int GFX_STEADY_MAX_JITTER_MS = 4;
constexpr uint64_t GFX_STEADY_HOLD_US = 3000000;
struct GfxFrameSteadiness {
  uint8_t seenUnsteady;
  uint64_t lastUnsteadyUs;
};
void R_SetupTemporalAlternation(uint32_t frameNumber, uint16_t antiAliasMode, int medianFps, int jitterMs,
                                uint64_t nowUs, GfxFrameSteadiness* steadiness, float out[4]);
