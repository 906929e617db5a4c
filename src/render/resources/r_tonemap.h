#pragma once
// Exposure and tonemapping: the scene's average luminance metered on a small level of the scene
// mip chain, the exposure it gives (automatic with adaptation, or manual in exposure values), the
// two-segment filmic curve, and the tonemap material a view draws with.

#include <cstdint>

struct GfxViewInfo;

constexpr int R_TONEMAP_SLOT_COUNT = 4;
constexpr int R_TONEMAP_MATERIAL_COUNT = 33;  // 32 by operator and option, and "tonemap_luminance"
constexpr float R_TONEMAP_MIDDLE_GREY = 0.18f;
constexpr float R_TONEMAP_EV_BIAS = 2.84f;
constexpr float R_TONEMAP_MIN_LUMINANCE = 0.000061f;
constexpr float R_TONEMAP_MAX_LUMINANCE = 65504.0f;
constexpr uint32_t R_TONEMAP_MEASURE_MAX_WIDTH = 160, R_TONEMAP_MEASURE_MAX_HEIGHT = 90;
constexpr uint32_t R_TONEMAP_PARTIAL_SUMS_PER_GROUP = 128;

enum GfxTonemapOperator : uint8_t {
  R_TONEMAP_PERCEPTUAL = 0,
  R_TONEMAP_REINHARD = 1,
  R_TONEMAP_FILMIC = 2,
  R_TONEMAP_LINEAR = 3,
  R_TONEMAP_LUMINANCE = 4,
};

// A view's tonemapping and exposure settings, filled by the front end, and what the exposure
// step writes back.
struct GfxTonemapSettings {
  uint8_t op;  // GfxTonemapOperator
  uint8_t gpuMeasure;
  uint8_t autoExposure;
  uint8_t adaptation;
  uint8_t fixedTarget;
  uint8_t veil, blur, dark;
  uint8_t slot;  // 0 .. R_TONEMAP_SLOT_COUNT - 1
  float targetEV;
  float manualEV;
  float evOffset;
  float evCap;
  float adaptSpeed;
  float lensK;
  float targetCurve[8];  // three scene EVs, three target EVs, minimum and maximum target EV
  float filmic[5];       // black, white, crossover, shoulder, toe
  float whiteScale;
  float rangeExponent;
  int16_t meter[4];  // left, top, right, bottom (inclusive pixels of the scene target)
  // Written back.
  float targetLuminance;
  float exposure;
  float averageLuminance;
  float constants[16];  // the block the tonemap draw reads
};

// The back end's exposure-value relations (middle grey 0.18, EV bias 2.84, lens factor k;
// 0.001 stands for a k that is not positive).
float EVToLuminance(float ev);
float ExposureForEV(float ev, float k);
float EVBiasedLuminance(float ev);
float SceneLuminance(float l, float k);
float EVForExposure(float e, float k);

// The four 11-11-10 bit floats' colour of a packed pixel.
void R_DecodeR11G11B10Pixel(uint32_t packed, float* rgb);

// Halvings of a width and height (together) until they fit 160 x 90.
uint32_t R_TonemapMeasureLevelFor(uint32_t width, uint32_t height);
void R_UpdateTonemapMeasureLevel();
uint32_t R_GetTonemapMeasureLevel();

// The metering rectangle clamped into the view and scaled from the scene target onto the level:
// the first pixel and the size (0 x 0 when nothing is left).
struct GfxMeasureRect {
  int32_t x, y;
  uint32_t width, height;
};
GfxMeasureRect R_TonemapMeasureRect(const int16_t* meter, const int16_t* viewRect, uint32_t levelWidth,
                                    uint32_t levelHeight, uint32_t sceneWidth, uint32_t sceneHeight);

// Dispatches of the GPU path: the first reduction's groups, then how many continue steps a
// count of partial sums needs until at most 128 are left.
int R_TonemapContinueSteps(uint32_t partialSums);

// exp of the mean of the natural logs of the pixels' luminances (clamped into 0.000061..65504),
// non-finite ones adding nothing but counted; the minimum and maximum go to min and max.
float R_AverageSceneLuminance(const float* rgb, uint32_t pixelCount, float* min, float* max);

// Exposure from a measured average luminance (steps 5 to 8), advancing the slot's adapted
// exposure; the view's target luminance, exposure and average are written back.
float R_ExposureFromAverage(GfxTonemapSettings* settings, float average);
// The CPU path of a metered level's pixels, or the linear operator's fixed exposure; a metering
// rectangle of no pixels changes nothing.
void R_UpdateExposureFromPixels(GfxTonemapSettings* settings, const float* rgb, uint32_t pixelCount);

// The curve's coefficients before exposure: shoulder then toe, numerator scale, denominator
// scale, numerator offset, denominator offset.
void R_FilmicCoefficients(const GfxTonemapSettings* settings, float* out);
// Filmic coefficients at an exposure: crossover, value at the crossover, the four shoulder and
// the four toe coefficients.
void R_ComputeFilmicCurve(const GfxTonemapSettings* settings, float exposure, float* out);
// The view's 16-float constant block for the exposure it was given.
void R_BuildTonemapConstants(GfxTonemapSettings* settings);

bool R_UsesGPUExposure(const GfxTonemapSettings* settings);
// The tonemap material's index (0 .. 63 by operator plus 8 veil, 16 blur, 32 dark) and name;
// "tonemap_luminance" for the luminance operator.
int R_TonemapMaterialIndex(const GfxTonemapSettings* settings);
const char* R_TonemapMaterialName(const GfxTonemapSettings* settings);

// A block the front end has not filled (a white scale of 0): the linear operator at exposure 1,
// which leaves the picture as it is.
void R_SetNeutralTonemapSettings(GfxTonemapSettings* settings);

// The GPU side (device creation and release): the slots' exposure constant buffers, curve images
// and the staging buffer, and the white scale setting.
void R_InitTonemapping();
void R_ShutdownTonemapping();
// Every slot's constants zero but float 3 (1.0).
void R_ResetTonemapSlotConstants();
// The settings' constant block into their slot's buffer, through the staging buffer.
void R_UploadTonemapConstants(const GfxTonemapSettings* settings);
struct GfxCmdBufContext;
void R_BindTonemapConstants(GfxCmdBufContext context, int slot);
struct GfxImageResource;
const GfxImageResource* R_GetTonemapCurveImage(int slot);
// The exposure step of the view's frame: metered from the read-back level, or the linear
// operator's fixed exposure; the constants uploaded.
void R_UpdateExposure(GfxViewInfo* view);
// The view's scene from source into destination through its tonemap material.
enum GfxRenderTargetId : uint32_t;
void R_DrawTonemap(GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination);

// Every slot's adapted exposure back to 1 and its history cleared (a new scene).
void R_ResetTonemapSlots();
float R_GetTonemapAdaptedExposure(int slot);
// What the GPU metering adapted to, kept for the slot.
void R_SetTonemapAdaptedExposure(int slot, float adaptedLogExposure);
