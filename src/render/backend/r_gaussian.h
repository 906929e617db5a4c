#pragma once
// Full-screen Gaussian blur of one render target into another: planned as an optional resample
// pass and separable passes of at most 16 bilinear taps, each covering at most
// R_GAUSSIAN_MAX_PASS_SIGMA pixels; wider blurs are split into passes whose variances add up.
// Radii are in virtual 480-line units, so a blur looks the same at every resolution.

#include <cstdint>

#include "render/backend/r_rendertarget.h"

struct Material;
struct GfxViewInfo;

constexpr int R_GAUSSIAN_MAX_PASSES = 32;
constexpr int R_GAUSSIAN_MAX_TAPS = 16;
constexpr float R_GAUSSIAN_MAX_PASS_SIGMA = 18.408936f;
constexpr float R_GAUSSIAN_MAX_PASS_VARIANCE = 338.88892f;
constexpr float R_GAUSSIAN_MAX_RESAMPLE_SIGMA = 1.918457f;
constexpr float R_GAUSSIAN_MIN_SIGMA = 0.32950512f;
constexpr float R_GAUSSIAN_MIN_WEIGHT = 0.01f;
constexpr float R_GAUSSIAN_MIN_TOTAL = 0.001f;
// Separable passes one axis may take so that both axes, the resample pass and a final 2-D pass
// fit R_GAUSSIAN_MAX_PASSES; a wider sigma is clamped to what that many passes cover.
constexpr int R_GAUSSIAN_MAX_AXIS_PASSES = (R_GAUSSIAN_MAX_PASSES - 2) / 2;
constexpr float R_GAUSSIAN_MAX_SIGMA = 71.2975f;  // sqrt(15) x R_GAUSSIAN_MAX_PASS_SIGMA

// Blur flags.
constexpr uint32_t R_BLUR_LINEAR = 0x1;
constexpr uint32_t R_BLUR_SRGB_FIRST = 0x2;
constexpr uint32_t R_BLUR_VIEW_RECT = 0x4;
constexpr uint32_t R_BLUR_KEEP_FIRST = 0x8;
constexpr uint32_t R_BLUR_KEEP_LATER = 0x10;

enum GaussianPassAxis : uint32_t {
  R_GAUSSIAN_AXIS_X,
  R_GAUSSIAN_AXIS_Y,
  R_GAUSSIAN_AXIS_BOTH,  // a resample or final 2-D pass
};

struct GaussianPass {
  const Material* material;
  uint32_t tapCount;  // 1..16
  float taps[R_GAUSSIAN_MAX_TAPS][4];  // offset x, offset y (source texture coordinates), 0, weight
  uint32_t filterMode;  // the code state's filter level while the pass draws
  uint32_t axis;        // GaussianPassAxis
  float sigma;
  uint32_t variant;  // 1: the linear filters
};

struct GaussianPlan {
  uint32_t passCount;
  GaussianPass passes[R_GAUSSIAN_MAX_PASSES];
  const GfxImageResource* source;
  GfxRenderTargetId destination;
  uint32_t scheme;  // 1: one intermediate, 2: two
  GfxRenderTargetId intermediates[2];
  uint8_t srgbRead;
  uint8_t srgbApplied;
};

// The pair weights of n taps and their offsets (texture coordinates of the source); the total.
float R_GaussianTapWeights(float sigma, float sourceSize, float destSize, int n, float* weights, float* offsets);
uint32_t R_GaussianTapCount(float sigma);
void R_BuildGaussianFilterPass(GaussianPass* pass, float sigma, float size, uint32_t axis, uint32_t variant);
void R_BuildResampleFilterPass(GaussianPass* pass, float sigma, float sourceWidth, float sourceHeight,
                               float destWidth, float destHeight, uint32_t variant);
// Plans at most maxPasses passes into plan->passes; the number planned.
uint32_t R_BuildGaussianPasses(GaussianPlan* plan, float sigmaX, float sigmaY, float sourceWidth,
                               float sourceHeight, float destWidth, float destHeight, uint32_t maxPasses,
                               uint32_t variant, uint32_t flags);

void R_BlurRadiusToPixels(float radius, float* x, float* y);
void R_GaussianKernelSizes(float* x, float* y, float radius, float sourceWidth, float sourceHeight);

// Blurs source into destination (flags R_BLUR_*); the view gives the viewport for
// R_BLUR_VIEW_RECT and the output size for the clears.
void R_GaussianBlur(float radius, GfxRenderTargetId source, GfxRenderTargetId destination, const GfxViewInfo* view,
                    uint32_t flags);
void R_GaussianBlurEx(float radius, GfxRenderTargetId source, GfxRenderTargetId destination, const GfxViewInfo* view);
// Draws a planned blur.
void R_RunGaussianPasses(GaussianPlan* plan, const GfxViewInfo* view, uint32_t flags);
