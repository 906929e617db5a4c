#pragma once
// The veil: the glow bright parts of the scene spread, built down and back up the scene's mip
// chain. Its settings, the normalised level weights, and the plan of the two chains (how many
// levels, which are blurred) that the draws follow.

#include <cstdint>

struct GfxViewInfo;

constexpr int R_VEIL_LEVELS = 6;
constexpr int R_VEIL_MAX_MIPS = 8;

enum GfxVeilBlurPlacement : uint8_t {
  R_VEIL_BLUR_UPSCALE = 0,
  R_VEIL_BLUR_DOWNSCALE = 1,
  R_VEIL_BLUR_HYBRID_FAST = 2,
  R_VEIL_BLUR_HYBRID_REFERENCE = 3,
};

// A view's veil block, copied by the front end from the veil settings.
struct GfxVeilSettings {
  uint8_t veil, blur, dark;  // the three options the tonemap draw names
  uint8_t placement;         // GfxVeilBlurPlacement
  uint8_t filter;            // 0 linear, 1 log, 2 and above Karis
  uint8_t quality;           // 0 low, 1 medium, 2 high
  float radius;              // pixels of a 480-line display
  float blurRadius;
  float weights[R_VEIL_LEVELS];
  float radiusScales[R_VEIL_LEVELS];
  float params[4];
};

// The five veil settings of the renderer (device creation and reset).
void R_RegisterVeilSettings();

// The six weights over their sum (left as they are when the sum is not above 0) and the radius
// scales as they stand, into the tables the chains read.
struct GfxVeilTables {
  float weights[R_VEIL_LEVELS];
  float radiusScales[R_VEIL_LEVELS];
};
void R_NormalizeVeilWeights(const GfxVeilSettings* veil, GfxVeilTables* out);
const GfxVeilTables* R_GetVeilTables();
void R_NormalizeViewVeilWeights(const GfxViewInfo* view);

// The view's veil, blur and dark bytes.
struct GfxVeilQueries {
  bool veil, blur, dark;
};
GfxVeilQueries R_VeilQueries(const GfxViewInfo* view);

// Levels past MIP2 the downsample chain writes (0: none) and the upsample chain's levels.
int R_VeilDownsampleLevels(uint32_t measureLevel, uint32_t sceneMipCount);
int R_VeilUpsampleLevels(uint32_t sceneMipCount);
// Whether level i of a chain blurs, and the factor its offsets take (1 or 1/sqrt 2).
bool R_VeilDownsampleBlurs(uint8_t placement, int level, float* offsetScale);
bool R_VeilUpsampleBlurs(uint8_t placement, int level, int levelCount, float* offsetScale);

// The draws (inside the tonemapping bracket, screen-space throughout).
enum GfxRenderTargetId : uint32_t;
void R_VeilDownsample(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination, int filter);
// A separable gaussian in two draws through the temporary; with add, the second draw adds the
// second source (weighted by weight 2) to the blur (weighted by weight 1).
void R_VeilGaussianPass(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId secondSource,
                        GfxRenderTargetId destination, GfxRenderTargetId temporary, float offsetX, float offsetY,
                        float weight1, float weight2, bool add, int direction, uint8_t quality);
// One bilinear draw; the add form adds the feedback image the caller bound, by weight 2.
void R_VeilBilinearPass(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination, float weight1,
                        float weight2, bool add);
void R_VeilDownsampleChain(const GfxViewInfo* view, GfxRenderTargetId source);
// Whether anything of the view's frame reads the chain: the exposure metering (any operator but
// the linear one, of a settings block the front end filled), the veil or the blur option.
bool R_ViewReadsSceneMips(const GfxViewInfo* view);
// The upsample chain when the view asks for the veil, the blur option's blurred scene, and the
// veil parameters constant.
void R_VeilUpsampleAndGlare(GfxViewInfo* view);
// The four veil parameters into the perceptual constant.
void R_WriteVeilParams(const GfxViewInfo* view);
