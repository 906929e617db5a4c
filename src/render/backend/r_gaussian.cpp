/*
 * Blurs one render target into another with a chain of Gaussian filter passes.
 * R_GaussianBlurScheme turns a radius into a sigma per axis and picks the intermediate targets,
 * R_BuildGaussianPasses splits the sigmas into passes, and R_RunGaussianPasses draws them in
 * order. The plan carries taps, materials and targets from one step to the next. Each pass stores
 * one half of a symmetric kernel, with weights scaled towards a sum of 0.5, and the mirrored half
 * supplies the rest.
 */
#include "render/backend/r_gaussian.h"

#include <cmath>
#include <cstdio>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_resolve.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_tess.h"

namespace {

constexpr uint32_t kFilterMode = 7;
constexpr int kFilterTapConstant = 103;  // 8 of offsets (two taps each), then 4 of weights
constexpr int kResampleTaps = 8;

// "filter_symmetric_1" .. "_16" and their linear forms.
const Material* R_FilterMaterial(uint32_t taps, uint32_t variant) {
  char name[32];
  snprintf(name, sizeof(name), variant ? "filter_symmetric_%u_lin" : "filter_symmetric_%u", taps);
  return R_GetCodeMaterial(name);
}

float R_Square(float x) { return x * x; }

// Does no bounds check: R_BuildGaussianPasses clamps maxPasses to the array's limit and tests it
// before each call.
GaussianPass* R_AddGaussianPass(GaussianPlan* plan) { return &plan->passes[plan->passCount++]; }

}  // namespace

// Folds two neighbouring texels into each tap, read with one linear fetch placed between them.
// Returns the sum of the raw weights, which the callers use to normalise.
float R_GaussianTapWeights(float sigma, float sourceSize, float destSize, int n, float* weights, float* offsets) {
  const float ratio = destSize > 0.0f ? sourceSize / destSize : 1.0f;
  // An odd size ratio puts the kernel's centre on a texel, an even one between two. Equal sizes
  // give ratio 1 and texels 0, 1, 2, 3; 1280 to 640 gives ratio 2 and texels 0.5, 1.5, 2.5, 3.5.
  const float h = (static_cast<int>(floorf(ratio + 0.5f)) & 1) ? 0.0f : 0.5f;
  const float twoSigmaSq = 2.0f * sigma * sigma;
  auto weightAt = [twoSigmaSq](float x) {
    // A zero sigma would divide by zero, so only the exact centre gets weight.
    if (!(twoSigmaSq > 0.0f)) return x == 0.0f ? 1.0f : 0.0f;
    return expf(-(x * x) / twoSigmaSq);
  };
  float total = 0.0f;
  for (int i = 0; i < n; i++) {
    const float x0 = 2.0f * i + h, x1 = 2.0f * i + 1.0f + h;
    float w0 = weightAt(x0);
    const float w1 = weightAt(x1);
    if (i == 0 && h == 0.0f) w0 *= 0.5f;  // the centre texel is shared with the mirrored half
    const float w = w0 + w1;
    weights[i] = w;
    // The weighted mean position makes the linear fetch return both texels in the right
    // proportion. With sigma 1 and h 0, the first tap has weights 0.5 and 0.607 and sits 0.548
    // texels out. If both weights are zero, the midpoint avoids a division by zero.
    offsets[i] = w > 0.0f ? (w0 * x0 + w1 * x1) / (w * sourceSize) : (x0 + x1) * 0.5f / sourceSize;
    total += w;
  }
  return total;
}

uint32_t R_GaussianTapCount(float sigma) {
  float sums[R_GAUSSIAN_MAX_TAPS + 1];
  sums[0] = 0.0f;
  const float twoSigmaSq = 2.0f * sigma * sigma;
  for (int i = 0; i < R_GAUSSIAN_MAX_TAPS; i++) {
    float pair = 0.0f;
    if (twoSigmaSq > 0.0f) {
      pair = expf(-R_Square(2.0f * i + 0.5f) / twoSigmaSq) + expf(-R_Square(2.0f * i + 1.5f) / twoSigmaSq);
    }
    sums[i + 1] = sums[i] + pair;
  }
  // Tested first so that the shares below are not taken of a vanishing sum.
  if (sums[R_GAUSSIAN_MAX_TAPS] <= R_GAUSSIAN_MIN_TOTAL) return 1;
  for (int n = R_GAUSSIAN_MAX_TAPS; n >= 1; n--) {
    // Finds the outermost tap that still adds a worthwhile share of the sum up to it. With sigma 1
    // the sums for one and two taps are about 1.207 and 1.253, so the second tap's share is about
    // 3.7 percent.
    if (1.0f - sums[n - 1] / sums[n] >= R_GAUSSIAN_MIN_WEIGHT) return static_cast<uint32_t>(n);
  }
  return 1;
}

void R_BuildGaussianFilterPass(GaussianPass* pass, float sigma, float size, uint32_t axis, uint32_t variant) {
  float weights[R_GAUSSIAN_MAX_TAPS], offsets[R_GAUSSIAN_MAX_TAPS];
  const float total = R_GaussianTapWeights(sigma, size, size, R_GAUSSIAN_MAX_TAPS, weights, offsets);
  uint32_t count = R_GAUSSIAN_MAX_TAPS;
  if (total <= R_GAUSSIAN_MIN_TOTAL) {
    count = 1;
    weights[0] = 0.5f;
  } else {
    // Scaled over all the taps first, so the cut-off below compares shares of the half kernel and
    // not raw values.
    for (float& w : weights) w = w * 0.5f / total;
    for (uint32_t i = 0; i < R_GAUSSIAN_MAX_TAPS; i++) {
      if (weights[i] < R_GAUSSIAN_MIN_WEIGHT) {
        count = i;
        break;
      }
    }
    // The filter materials are numbered from 1, so at least one tap has to remain.
    if (count == 0) count = 1;
  }
  *pass = {};
  for (uint32_t i = 0; i < count; i++) {
    // Slot 0 is the horizontal offset, slot 1 the vertical and slot 3 the weight. The axis not
    // being blurred keeps offset 0.
    pass->taps[i][axis == R_GAUSSIAN_AXIS_X ? 0 : 1] = offsets[i];
    pass->taps[i][3] = weights[i];
  }
  pass->tapCount = count;
  pass->material = R_FilterMaterial(count, variant);
  pass->filterMode = kFilterMode;
  pass->axis = axis;
  pass->sigma = sigma;
  pass->variant = variant;
}

// Two taps of one axis, scaled so that one side sums to 0.5.
static void R_ResampleAxisTaps(float sigma, float source, float dest, float* weights, float* offsets) {
  const float total = R_GaussianTapWeights(sigma, source, dest, 2, weights, offsets);
  if (total > R_GAUSSIAN_MIN_TOTAL) {
    weights[0] *= 0.5f / total;
    weights[1] *= 0.5f / total;
  } else {
    // Reached when sigma is close to 0. For a 2 to 1 reduction with sigma 0 the offset is one
    // source texel, midway between texels 0.5 and 1.5, so the pass becomes a plain box average.
    weights[0] = 0.5f;
  }
}

void R_BuildResampleFilterPass(GaussianPass* pass, float sigma, float sourceWidth, float sourceHeight,
                               float destWidth, float destHeight, uint32_t variant) {
  float wx[2], ox[2], wy[2], oy[2];
  R_ResampleAxisTaps(sigma, sourceWidth, destWidth, wx, ox);
  R_ResampleAxisTaps(sigma, sourceHeight, destHeight, wy, oy);
  *pass = {};
  int t = 0;
  // Builds a two-dimensional kernel from two rows of four taps, at minus and plus each column
  // offset. Each row's horizontal weights sum to 1 and the two vertical weights to 0.5, so the
  // eight taps sum to 0.5. Only positive rows are stored, as the mirrored half covers the others.
  for (int row = 0; row < 2; row++) {
    for (int k = 0; k < 4; k++) {
      const int column = k / 2;
      pass->taps[t][0] = (k & 1) ? ox[column] : -ox[column];
      pass->taps[t][1] = oy[row];
      pass->taps[t][3] = wx[column] * wy[row];
      t++;
    }
  }
  pass->tapCount = kResampleTaps;
  pass->material = R_FilterMaterial(kResampleTaps, variant);
  pass->filterMode = kFilterMode;
  pass->axis = R_GAUSSIAN_AXIS_BOTH;
  pass->sigma = sigma;
  pass->variant = variant;
}

// A sigma past what the plan's passes can cover is clamped to R_GAUSSIAN_MAX_SIGMA (a NaN or a
// negative one blurs nothing).
static float R_ClampGaussianSigma(float sigma) {
  if (!(sigma > 0.0f)) return 0.0f;
  return sigma < R_GAUSSIAN_MAX_SIGMA ? sigma : R_GAUSSIAN_MAX_SIGMA;
}

uint32_t R_BuildGaussianPasses(GaussianPlan* plan, float sigmaX, float sigmaY, float sourceWidth,
                               float sourceHeight, float destWidth, float destHeight, uint32_t maxPasses,
                               uint32_t variant, uint32_t flags) {
  plan->passCount = 0;
  if (maxPasses > R_GAUSSIAN_MAX_PASSES) maxPasses = R_GAUSSIAN_MAX_PASSES;
  // When set, the first pass uses variant 0 and the later ones variant 1.
  const bool srgbFirst = variant == 1 && (flags & R_BLUR_SRGB_FIRST);
  auto passVariant = [&]() { return srgbFirst && plan->passCount == 0 ? 0u : variant; };
  float rx = R_ClampGaussianSigma(sigmaX), ry = R_ClampGaussianSigma(sigmaY);
  if (maxPasses > 0 && (sourceWidth != destWidth || sourceHeight != destHeight) && sourceWidth > 0.0f &&
      sourceHeight > 0.0f) {
    // The resample pass has one sigma for both axes, so it can take no more than the smaller of
    // the two.
    const float s0 = fminf(fminf(rx, ry), R_GAUSSIAN_MAX_RESAMPLE_SIGMA);
    // Read before R_AddGaussianPass raises passCount; inside the call's argument list the order
    // would be unspecified, and the first pass could be taken for a later one.
    const uint32_t v = passVariant();
    R_BuildResampleFilterPass(R_AddGaussianPass(plan), s0, sourceWidth, sourceHeight, destWidth, destHeight, v);
    // Variances add across passes, so what is left is the root of the difference, converted to
    // destination pixels. With rx 5 and s0 3, 4 source pixels remain, or 2 at half the width.
    rx = R_ClampGaussianSigma(sqrtf(fmaxf(0.0f, rx * rx - s0 * s0)) * destWidth / sourceWidth);
    ry = R_ClampGaussianSigma(sqrtf(fmaxf(0.0f, ry * ry - s0 * s0)) * destHeight / sourceHeight);
  }
  while (plan->passCount < maxPasses) {
    if (rx < R_GAUSSIAN_MIN_SIGMA && ry < R_GAUSSIAN_MIN_SIGMA) break;
    const float mean = (rx + ry) * 0.5f;
    // When both axes need nearly the same small blur, one two-dimensional pass finishes them
    // together.
    if (fabsf(rx - ry) < R_GAUSSIAN_MIN_SIGMA && mean <= R_GAUSSIAN_MAX_RESAMPLE_SIGMA) {
      const uint32_t v = passVariant();
      R_BuildResampleFilterPass(R_AddGaussianPass(plan), mean, destWidth, destHeight, destWidth, destHeight, v);
      break;
    }
    // The axis with more blur left goes first, and Y wins a tie. The reference below writes the
    // remainder back to rx or ry, so the loop moves between axes as they shrink.
    const uint32_t axis = rx > ry ? R_GAUSSIAN_AXIS_X : R_GAUSSIAN_AXIS_Y;
    float& remaining = axis == R_GAUSSIAN_AXIS_X ? rx : ry;
    const float s = fminf(remaining, R_GAUSSIAN_MAX_PASS_SIGMA);
    remaining = remaining > R_GAUSSIAN_MAX_PASS_SIGMA
                    ? sqrtf(fmaxf(0.0f, remaining * remaining - R_GAUSSIAN_MAX_PASS_VARIANCE))
                    : 0.0f;
    const uint32_t v = passVariant();
    R_BuildGaussianFilterPass(R_AddGaussianPass(plan), s, axis == R_GAUSSIAN_AXIS_X ? destWidth : destHeight, axis,
                              v);
  }
  return plan->passCount;
}

// The radius is measured on a screen 480 units high: at render height 1080, a radius of 4 gives 9
// pixels vertically. The horizontal value is corrected for pixel aspect.
void R_BlurRadiusToPixels(float radius, float* x, float* y) {
  const GfxVidConfig* vid = R_GetVidConfig();
  *y = static_cast<float>(vid->renderHeight) * radius / 480.0f;
  const float aspect = R_GetRenderPixelAspect();
  *x = aspect > 0.0f ? *y / aspect : *y;
}

void R_GaussianKernelSizes(float* x, float* y, float radius, float, float) {
  float px, py;
  R_BlurRadiusToPixels(radius, &px, &py);
  *x = fmaxf(2.0f * R_GaussianTapCount(px) + 1.0f, 0.1f);
  *y = fmaxf(2.0f * R_GaussianTapCount(py) + 1.0f, 0.1f);
}

// Scheme 1 alternates between the destination and one intermediate, counting back from the end so
// that the last pass lands on the destination. With three passes it writes destination,
// intermediate, destination. Other schemes alternate between two intermediates and write the
// destination only in the last pass. Each pass after the first reads what the one before it wrote.
void R_RunGaussianPasses(GaussianPlan* plan, const GfxViewInfo* view, uint32_t flags) {
  R_FlushTess2D();
  GfxCmdBufContext context = R_BackEndContext();
  GfxCodeState* state = context.state;
  // Without a view the blur covers whole targets.
  const bool matchesTarget = view ? R_ViewMatchesTargetSize(view) : true;
  const bool fullTargetViewport = view ? R_IsFullTargetViewport(view) : true;
  static const float kClearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  bool cleared[2] = {false, false};  // the intermediates
  bool destinationCleared = false;
  const uint32_t n = plan->passCount;
  for (uint32_t i = 0; i < n; i++) {
    const GaussianPass& pass = plan->passes[i];
    GfxRenderTargetId writes;
    const GfxImageResource* reads;
    int intermediate = -1;
    if (plan->scheme == 1) {
      if (((n - 1 - i) & 1) == 0) {
        writes = plan->destination;
      } else {
        writes = plan->intermediates[0];
        intermediate = 0;
      }
    } else if (i + 1 < n) {
      intermediate = static_cast<int>(i & 1);
      writes = plan->intermediates[intermediate];
    } else {
      writes = plan->destination;
    }
    if (i == 0) {
      reads = plan->source;
    } else if (plan->scheme == 1) {
      reads = R_TargetImage(((n - i) & 1) == 0 ? plan->destination : plan->intermediates[0]);
    } else {
      reads = R_TargetImage(plan->intermediates[1 - (i & 1)]);
    }
    // Has to precede the clear, which acts on the targets bound at that moment.
    R_MakeTargetCurrent(writes);
    const bool keep = (flags & (i == 0 ? R_BLUR_KEEP_FIRST : R_BLUR_KEEP_LATER)) != 0;
    bool clear = false;
    if (!keep) {
      // In scheme 2 the final pass clears only if the view does not match the target's size. Other
      // passes clear a target once, on its first use, when the viewport leaves part of it
      // uncovered. The keep flags suppress both.
      if (plan->scheme == 2 && i + 1 == n) {
        clear = !matchesTarget;
      } else if (!fullTargetViewport) {
        bool& done = intermediate >= 0 ? cleared[intermediate] : destinationCleared;
        clear = !done;
        done = true;
      }
    }
    if (clear) R_ClearBoundTargets(context, 4, kClearColor, 0.0f, 0);
    R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, reads);
    // Sends all sixteen taps, whatever tapCount is; unused ones were zeroed when the pass was
    // built. Constants 103 to 110 hold two offsets each and 111 to 114 four weights each, so taps
    // 6 and 7 go to 106 and their weights to 112.
    for (int k = 0; k < 8; k++) {
      const float* a = pass.taps[2 * k];
      const float* b = pass.taps[2 * k + 1];
      R_SetCodeConstant(state, kFilterTapConstant + k, a[0], a[1], b[0], b[1]);
    }
    for (int k = 0; k < 4; k++) {
      R_SetCodeConstant(state, kFilterTapConstant + 8 + k, pass.taps[4 * k][3], pass.taps[4 * k + 1][3],
                        pass.taps[4 * k + 2][3], pass.taps[4 * k + 3][3]);
    }
    state->maxFilterLevel = static_cast<uint8_t>(pass.filterMode);
    // Only the first pass reads the view's part of the source; later passes read whole
    // intermediates.
    if ((flags & R_BLUR_VIEW_RECT) && i == 0 && view) {
      const GfxTexRect r = R_GetViewTexRect(view);
      R_DrawFullTargetPic(pass.material, r.uL, r.vT, r.uR, r.vB, R_COLOR_WHITE);
    } else {
      R_DrawFullTargetMaterial(pass.material);
    }
    state->maxFilterLevel = GFX_CODE_MAX_FILTER_LEVEL;
  }
}

static void R_GaussianBlurScheme(float radius, GfxRenderTargetId source, GfxRenderTargetId destination,
                                 const GfxViewInfo* view, uint32_t flags, bool pingPongPair) {
  float sigmaX, sigmaY;
  R_BlurRadiusToPixels(radius, &sigmaX, &sigmaY);
  GaussianPlan plan;
  plan.passCount = 0;
  plan.source = R_TargetImage(source);
  plan.destination = destination;
  // Scheme 1 needs float formats at both ends because the destination also serves as a working
  // target.
  if (!pingPongPair && R_IsRenderTargetFloatFormat(source) && R_IsRenderTargetFloatFormat(destination)) {
    plan.scheme = 1;
    plan.intermediates[0] = plan.intermediates[1] = R_RENDERTARGET_HDR_PINGPONG;
  } else {
    plan.scheme = 2;
    plan.intermediates[0] = R_RENDERTARGET_PINGPONG_0;
    plan.intermediates[1] = R_RENDERTARGET_PINGPONG_1;
  }
  if (flags & R_BLUR_LINEAR) flags &= ~R_BLUR_SRGB_FIRST;
  // R_BLUR_LINEAR gives every pass the linear materials, R_BLUR_SRGB_FIRST all but the first, and
  // neither flag gives none.
  const uint32_t variant = (flags & (R_BLUR_LINEAR | R_BLUR_SRGB_FIRST)) ? 1 : 0;
  plan.srgbRead = static_cast<uint8_t>(variant);
  plan.srgbApplied = 0;
  if ((flags & R_BLUR_VIEW_RECT) && view) {
    const GfxVidConfig* vid = R_GetVidConfig();
    if (view->sceneViewport.width > 0 && view->sceneViewport.height > 0) {
      // The view's rectangle is stretched over the whole target, so the blur grows with it: a
      // 960-wide view at render width 1920 doubles sigmaX.
      sigmaX *= static_cast<float>(vid->renderWidth) / view->sceneViewport.width;
      sigmaY *= static_cast<float>(vid->renderHeight) / view->sceneViewport.height;
    }
  }
  uint16_t sw = 0, sh = 0, dw = 0, dh = 0;
  R_GetRenderTargetSize(source, &sw, &sh);
  R_GetRenderTargetSize(destination, &dw, &dh);
  R_BuildGaussianPasses(&plan, sigmaX, sigmaY, sw, sh, dw, dh, R_GAUSSIAN_MAX_PASSES, variant, flags);
  // Textures are unbound on both sides of the run, so that no target is still bound for reading
  // when it is next drawn to.
  R_UnbindAllTextures();
  if (plan.passCount) R_RunGaussianPasses(&plan, view, flags);
  R_UnbindAllTextures();
}

void R_GaussianBlur(float radius, GfxRenderTargetId source, GfxRenderTargetId destination, const GfxViewInfo* view,
                    uint32_t flags) {
  R_GaussianBlurScheme(radius, source, destination, view, flags, false);
}

void R_GaussianBlurEx(float radius, GfxRenderTargetId source, GfxRenderTargetId destination, const GfxViewInfo* view) {
  R_GaussianBlurScheme(radius, source, destination, view, R_BLUR_LINEAR, true);
}
