#pragma once
// The screen-space passes' share of a view (occlusion, fog, depth of field, motion blur,
// anti-aliasing, scattering), filled by the front end each frame, and the code constants and
// textures those passes write and their programs read.

#include <cstdint>

// The view's occlusion block: what R_SetupViewOcclusion leaves for the passes (the technique and
// the compute-occlusion byte are the view's own fields).
struct GfxViewOcclusion {
  float intensity;
  float luminanceScale;  // the weight constant's scale of the intensity
  float p0, p1;          // the power and the blur sharpness
  float radius;          // pixels of a 720-line display
  float a, b, c, d, e, f, g;
  float hemiIntensity;
  float hemiValues[2];
  uint8_t variant;    // 0 "Original", 1 "QZ6"
  uint8_t blurMode;   // 0 "Disabled", 1 "Calculated", 2 "Blurred"
  uint8_t value;
  uint8_t sampleCount;  // 0 "4", 1 "7", 2 "8", 3 "16", 4 "auto"
  uint8_t halfResolution;
  uint8_t multiResolution;
  uint8_t ambientShadows;  // the ambient-shadow level, 0 none
  // The compute occlusion's share: its switch, the level count n (1 .. 4), the high-quality
  // level count q (0 .. 4), the max-depth, pre and mul bytes; the noise-filter, blur and
  // upsample tolerances (base-10 exponents), the scale s, the falloff and the view depth z.
  uint8_t hemi;
  uint8_t hemiLevels;
  uint8_t hemiQualityLevels;
  uint8_t hemiMaxDepth, hemiPre, hemiMul;
  float hemiNoise, hemiBlur, hemiUpsample;
  float hemiScale;
  float hemiFalloff;
  float hemiDepth;
};

// The fog models the post-opaque pass applies.
struct GfxViewFog {
  uint8_t model;         // 0 standard, 1 the second model
  float density;         // standard model
  float densityScale;    // the global fog density scale
  float vector[4];       // the second model's; (0, 1, 0, 0) is no fog
  float direction[2][4]; // per model, in world space
  float rows[3][3];      // the view's first three matrix rows
  float heightDensity[2];  // per model, the frame's
  float startDistance;
  float maxOpacity;      // standard model: the most of a pixel the fog covers
  float color[4];
};

// The camera model of depth of field.
struct GfxViewLens {
  uint8_t enable[2];
  float rotation;  // degrees
  float blend;
  uint8_t halfResolution;
  float sensorSize;  // millimetres
  float minFocusDistance;
  float maxBlur;  // pixels of a 480-line display
  float nearFNumber, nearFocusDistance;
  float cocScale;
  float farFNumber, farFocusDistance;
  uint8_t quality;  // 0 .. 2
  uint8_t shape;    // 0 hexagonal, 1 octagonal, 2 circular
  float focalLength;
  float nearPlane;
};

struct GfxViewPostSettings {
  GfxViewOcclusion occlusion;
  GfxViewFog fog;
  GfxViewLens lens;
  uint8_t motionBlurQuality;  // 0 .. 2
  float antiAlias[4];         // p0 .. p3 of the SMAA modes
  float fxaa;
  uint8_t sssDisabled;
  float sssLateralScale;
};

// Code constants of these passes (the code state's numbering).
enum GfxPostCodeConstant : uint16_t {
  CONST_SRC_CODE_POSTFX_CONTROL0 = 84,
  CONST_SRC_CODE_FXAA_RCPFRAMEOPT = 121,
  CONST_SRC_CODE_SSAO_POWER_BB_SHARPNESS_STEP = 129,
  CONST_SRC_CODE_SSAO_COLOR_COEFF = 130,
  CONST_SRC_CODE_SSAO_FALLOFF_DEPTH_SCALE = 131,
  CONST_SRC_CODE_SSAO_UV_TO_ROT_SCALE_AND_FADE = 132,
  CONST_SRC_CODE_SSAO_SAMPLE_MAT_SCALE = 133,
  CONST_SRC_CODE_SSAO_DEPTH_OFFSET_REJECT = 134,
  CONST_SRC_CODE_DOF_EQUATION = 152,
  CONST_SRC_CODE_DOF_PARAMS = 153,
  CONST_SRC_CODE_DOF_TILE_PARAMS = 154,
  // The occlusion volumes' draw (one program reads them all, in this order).
  CONST_SRC_CODE_MDAO_SCREEN_PARAMS = 155,
  CONST_SRC_CODE_MDAO_CAMERA_PARAMS = 156,
  CONST_SRC_CODE_MDAO_LOOKUP_PARAMS = 157,
  CONST_SRC_CODE_MDAO_VIEWTOOCCLUDER_MATRIX_R0 = 158,
  CONST_SRC_CODE_MDAO_VIEWTOOCCLUDER_MATRIX_R1 = 159,
  CONST_SRC_CODE_MDAO_VIEWTOOCCLUDER_MATRIX_R2 = 160,
  CONST_SRC_CODE_MDAO_VIEWTOOCCLUDER_MATRIX_R3 = 161,
  CONST_SRC_CODE_MDAO_WORLDTOOCCLUDERFRAME_MATRIX_R0 = 162,
  CONST_SRC_CODE_MDAO_WORLDTOOCCLUDERFRAME_MATRIX_R1 = 163,
  CONST_SRC_CODE_MDAO_WORLDTOOCCLUDERFRAME_MATRIX_R2 = 164,
  CONST_SRC_CODE_MDAO_WORLDTOOCCLUDERFRAME_MATRIX_R3 = 165,
  CONST_SRC_CODE_MDAO_VOLUME_PARAMS = 166,
  CONST_SRC_CODE_MOTION_BLUR_HQ_TILE_MAX_PARAMS = 192,
  CONST_SRC_CODE_FOG_SUN_DIR = 219,
  CONST_SRC_CODE_ATMOS_FOG_PARMS_0 = 222,  // the pass's fog colour
  CONST_SRC_CODE_ATMOS_FOG_PARMS_4 = 226,
  CONST_SRC_CODE_ATMOS_FOG_PARMS_5 = 227,  // start distance, height density, the second model's x, 1 - y
  CONST_SRC_CODE_ATMOS_FOG_PARMS_6 = 228,
  CONST_SRC_CODE_SSSS_PARAMS = 252,
  CONST_SRC_CODE_SSSS_SCALE = 253,
  CONST_SRC_CODE_SSSS_KERNEL_0 = 254,
  CONST_SRC_CODE_SSSS_KERNEL_12 = 266,
};
// The occlusion upsample's weight constant (its first three components 0).
constexpr uint16_t CONST_SRC_CODE_SSAO_UPSAMPLE_WEIGHT = CONST_SRC_CODE_POSTFX_CONTROL0;

// Code textures of these passes (the back end's code-texture numbering).
enum GfxPostCodeTexture : uint8_t {
  TEXTURE_SRC_CODE_RANDOM_ROTATIONS = 48,
  TEXTURE_SRC_CODE_SSAO = 49,
  TEXTURE_SRC_CODE_POSTFX_TEXTURE_0 = 50,
  TEXTURE_SRC_CODE_POSTFX_TEXTURE_1 = 51,
  TEXTURE_SRC_CODE_POSTFX_TEXTURE_2 = 52,
  TEXTURE_SRC_CODE_POSTFX_TEXTURE_3 = 53,
  TEXTURE_SRC_CODE_SCENE_VELOCITY = 58,
  TEXTURE_SRC_CODE_SCENE_VELOCITY_TILE0 = 59,
  TEXTURE_SRC_CODE_DOF_FLOATZ = 61,
  TEXTURE_SRC_CODE_DOF_HALF_COLOR = 63,
  TEXTURE_SRC_CODE_DOF_HALF_ALPHA = 64,
  TEXTURE_SRC_CODE_DOF_TILE0 = 65,
  TEXTURE_SRC_CODE_MDAO_HDIR = 66,
  TEXTURE_SRC_CODE_MDAO_DEPTH = 67,
  TEXTURE_SRC_CODE_MDAO_OCCLUSION_VOLUME = 68,
  TEXTURE_SRC_CODE_MDAO_LOOKUP = 69,
};
