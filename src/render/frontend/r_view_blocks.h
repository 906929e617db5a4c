#pragma once
// The view's shading blocks. Each is the scene's own unless its override setting is on, when a
// group of settings replaces it (for tuning); the rules every view applies follow either way.

#include <cstdint>

struct GfxSceneDef;
struct GfxSceneParms;

// The scene's tone-mapping block (64 + 16 bytes).
struct GfxToneMappingBlock {
  int32_t op;  // "Perceptual", "Reinhard", "Filmic", "Linear", "Luminance"
  uint8_t switches[3];
  uint8_t pad;
  float white[5];  // [0] the white value, [1] the exposure value, [4] the tone value
  float curve[5];
  float coefficients[8];
};
static_assert(sizeof(GfxToneMappingBlock) == 80);

struct GfxExposureBlock {
  uint8_t on;
  uint8_t pad[3];
  float values[6];
  float colour[3];
  float stops;
};
static_assert(sizeof(GfxExposureBlock) == 44);

struct GfxHazeBlock {
  uint8_t on;
  uint8_t pad[3];
  float values[2];
};
static_assert(sizeof(GfxHazeBlock) == 12);

struct GfxFilmBlock {
  uint8_t enable;
  uint8_t pad[3];
  float values[4];  // f0 to f3 of the film constants
  uint8_t invert;
  uint8_t pad2[3];
  float tints[3][3];  // dark, mid, light
};
static_assert(sizeof(GfxFilmBlock) == 60);

constexpr int GFX_TONE_OP_FILMIC = 2;
constexpr int GFX_BLOCK_D_VALUES = 22;
constexpr int GFX_SCENE_BLOCK_D_VALUES = 20;  // the scene's 80 bytes

struct GfxViewBlocks {
  float sky[3];  // the sky value, then the two further values
  GfxToneMappingBlock toneMapping;
  float toneScale;  // divides the exposure curve
  float toneStops;
  uint8_t toneOn;
  GfxExposureBlock exposure;
  GfxHazeBlock haze;
  uint8_t secondHazeOn;
  float secondHaze[3];
  uint8_t secondHazeSwitch;
  float blockC[5];  // two values and a vector
  float blockS[5];
  float blockD[GFX_BLOCK_D_VALUES];
  int32_t blockDQuality;
  GfxFilmBlock film;
  uint8_t filmThreeTint;
  // The exposure curve: black point, mid point, linear white, scale and the exposure value,
  // then two vectors.
  float exposureCurve[5];
  float exposureCurveVectors[2][4];
};

// The scene flags byte's bits.
constexpr uint8_t GFX_SCENE_NO_PREPASS = 1;
constexpr uint8_t GFX_SCENE_NO_LIGHTMAP_PREPASS = 2;
constexpr uint8_t GFX_SCENE_FORCED_PREPASS = 4;
constexpr uint8_t GFX_SCENE_TWELVE_LIGHTMAP_LISTS = 16;
constexpr uint8_t GFX_SCENE_NO_SUBSURFACE = 32;
constexpr uint8_t GFX_SCENE_SUBSURFACE = 64;
constexpr uint8_t GFX_SCENE_DRAW_FLAG = 128;
uint8_t R_SceneFlagsByte(bool forcePrepass, bool subsurface);
// The sky value, tone-mapping and haze blocks of a scene definition at their settings' defaults.
void R_SetViewBlockDefaults(GfxSceneDef* def);

void R_SetupViewSky(const GfxSceneParms* sceneParms, GfxViewBlocks* out);
void R_SetupToneMapping(const GfxSceneParms* sceneParms, GfxViewBlocks* out);
void R_SetupExposureBlock(const GfxSceneParms* sceneParms, GfxViewBlocks* out);
void R_SetupHaze(const GfxSceneParms* sceneParms, GfxViewBlocks* out);
void R_SetupBlockC(const GfxSceneParms* sceneParms, GfxViewBlocks* out);
void R_SetupBlockS(const GfxSceneParms* sceneParms, GfxViewBlocks* out);
void R_SetupBlockD(const GfxSceneParms* sceneParms, GfxViewBlocks* out);
// The film block, then the exposure curve from the tone mapping already in out.
void R_SetupFilm(const GfxSceneParms* sceneParms, GfxViewBlocks* out);
void R_SetupExposureCurve(GfxViewBlocks* out);
// Every block above in the view set-up's order.
void R_SetupViewBlocks(const GfxSceneParms* sceneParms, GfxViewBlocks* out);

// The view's colour-grading blend from the client game's tables: off unless every table it names
// is 32 x 32 x 32; a blend at its start first takes the look on screen as its source.
struct GfxViewInfo;
void R_SetupViewColorGrading(const GfxSceneDef* def, GfxViewInfo* info);
// The view's tonemapping and exposure settings from its tone-mapping block (linear at exposure 1
// while the tonemap switch is off), metered over the whole view in its local client's slot; and
// its veil, blur and dark options from the haze blocks with the veil chain's settings.
void R_SetupViewTonemap(const GfxViewBlocks* blocks, GfxViewInfo* info);
void R_SetupViewVeil(const GfxViewBlocks* blocks, GfxViewInfo* info);

void R_RegisterViewBlockDvars();
