/*
 * Draws the sun's light shafts and builds a chain of successively downsampled scene images, both
 * with textured quads through the shared back-end code state. The shafts need the sun on screen;
 * three blur passes alternate between two targets before a last pass adds the result to the view's
 * target. The chain starts from the post-sun copy or the view's target, and each level samples the
 * one before. Constants and code images persist between draws, so they are set before the quad
 * that reads them and changed only after it is flushed.
 */
#include "render/backend/r_sun_passes.h"

#include <cmath>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_gaussian.h"
#include "render/backend/r_resolve.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_passes.h"
#include "render/resources/r_tess.h"

namespace {

constexpr uint32_t kDvarBlurQuality = 0x3DD16BAB;
constexpr uint32_t kDvarBlurredLevel = 0xD34BFB26;
constexpr uint32_t kDvarLevelBlurRadius = 0x0006D120;
constexpr int kBlurPostSunHq = 2, kBlurSceneHq = 3;
constexpr int kScatterConstant = 122;  // VOLUME_LIGHT_SCATTER_1 .. 3
constexpr int kScatterRectConstant = 123;
constexpr int kScatterDepthConstant = 124;
constexpr int kCodeTextureScatter0 = 50, kCodeTextureScatter1 = 51;

// The first flush draws queued quads under the old view; the second submits this quad before the
// caller changes targets or constants.
void R_DrawOverViewport(const char* material) {
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  R_FlushTess2D();
  R_Set2DView(&R_GetBackEndState()->codeState);
  R_TessQuad(R_GetCodeMaterial(material), 0, 0, state->targetWidth, state->targetHeight, 0, 0, 1, 1, R_COLOR_WHITE);
  R_FlushTess2D();
}

}  // namespace

// Converts three channels in place; 0.5 becomes about 0.214. The factors are 1/12.92 and 1/1.055.
void R_SrgbToLinear(float* color) {
  for (int i = 0; i < 3; i++) {
    const float c = color[i];
    color[i] = c <= 0.03928f ? c * 0.07739938f : powf((c + 0.055f) * 0.94786733f, 2.4f);
  }
}

// Only the direction is projected, without the matrix's translation row, as for a point at
// infinity. On false the outputs are left unwritten.
bool R_GetSunScreenPosition(const GfxViewInfo* view, const float* d, float fadeStart, float* u, float* v,
                            float* fade) {
  const float(*axis)[3] = view->viewParms.axis;
  // The negated comparison also rejects NaN, as does the range test below.
  if (!(d[0] * axis[0][0] + d[1] * axis[0][1] + d[2] * axis[0][2] > 0.0f)) return false;
  const GfxMatrix& m = view->viewParms.viewProjectionMatrix;
  const float x = d[0] * m.m[0][0] + d[1] * m.m[1][0] + d[2] * m.m[2][0];
  const float y = d[0] * m.m[0][1] + d[1] * m.m[1][1] + d[2] * m.m[2][1];
  const float w = d[0] * m.m[0][3] + d[1] * m.m[1][3] + d[2] * m.m[2][3];
  if (w == 0.0f) return false;
  const float nx = x / w, ny = y / w;
  if (!(fabsf(nx) <= 1.0f && fabsf(ny) <= 1.0f)) return false;
  *u = nx * 0.5f + 0.5f;
  *v = 1.0f - (ny * 0.5f + 0.5f);
  // The distance from the centre is taken along the larger axis, 0 to 0.5, and smoothed. With
  // fadeStart 0.3 and the sun at (0.9, 0.5), e is 0.4, t is 0.5 and the fade is 0.5. A fadeStart
  // of 0.5 or more means no fade and avoids dividing by zero.
  const float e = fmaxf(fabsf(*u - 0.5f), fabsf(*v - 0.5f));
  const float t = fadeStart < 0.5f ? fmaxf(0.0f, (e - fadeStart) / (0.5f - fadeStart)) : 0.0f;
  *fade = 1.0f - (3.0f - 2.0f * t) * t * t;
  return true;
}

void R_DrawVolumetricLightScatter(const GfxViewInfo* view) {
  const float* p = view->volumetricParms;
  const GfxBackEndData* frame = R_GetBackEndState()->frame;
  float u, v, fade;
  // Leaves before the device is locked, so this path has nothing to undo.
  if (!frame || !R_GetSunScreenPosition(view, frame->sunDirection, p[5], &u, &v, &fade)) return;
  // The exponent makes p[9] a scale in stops: 2.84 gives a factor of 1, 3.84 a factor of 2.
  const float intensity = exp2f(p[9] - 2.84f) * (view->exposureScale > 0.0f ? view->exposureScale : 0.001f);
  float color[3] = {p[0], p[1], p[2]};
  // Linearised before scaling, because the curve is not linear and scaling first would change the
  // result.
  R_SrgbToLinear(color);
  for (float& c : color) c *= fade * intensity;
  R_SetupCodeStateForView(&R_GetBackEndState()->codeState, &view->viewParms, nullptr, view->viewTime);
  R_LockDevice();
  GfxCmdBufContext context = R_BackEndContext();
  R_AcquireGpuState(0, context.cache);
  GfxCodeState* state = context.state;
  R_SetCodeConstant(state, kScatterConstant, u, v, 1.0f / fmaxf(p[8], 1.1920929e-7f), p[3]);
  // Remembered here because the blur passes make other targets current.
  const GfxRenderTargetId current = R_GetViewCurrentTarget(view);
  uint16_t wc = 0, hc = 0;
  R_GetRenderTargetSize(current, &wc, &hc);
  const GfxRect16& r = view->sceneViewport;
  if (wc && hc) {
    // The half-texel inset puts the limits on the centres of the outermost texels: a 1920-wide
    // viewport filling its target gives 0.5/1920 to 1919.5/1920.
    R_SetCodeConstant(state, kScatterRectConstant, (r.x + 0.5f) / wc, (r.y + 0.5f) / hc,
                      (r.x + r.width - 0.5f) / wc, (r.y + r.height - 0.5f) / hc);
  }
  static const struct {
    GfxRenderTargetId target;
    const char* material;
    int slot;
  } kBlurs[] = {{R_RENDERTARGET_DEPTH_BLUR_0, "volume_light_scatter_blur0", kCodeTextureScatter0},
                {R_RENDERTARGET_DEPTH_BLUR_1, "volume_light_scatter_blur1", kCodeTextureScatter1},
                {R_RENDERTARGET_DEPTH_BLUR_0, "volume_light_scatter_blur2", kCodeTextureScatter0}};
  // After the first blur the shafts are read from the half-size targets: their rectangle.
  uint16_t wd = 0, hd = 0;
  R_GetRenderTargetSize(R_RENDERTARGET_DEPTH_BLUR_0, &wd, &hd);
  for (const auto& blur : kBlurs) {
    R_MakeTargetCurrent(blur.target);
    R_DrawOverViewport(blur.material);
    const GfxRenderTarget* t = R_GetRenderTarget(blur.target);
    R_ResolveBoundTarget(context, t->image ? t->image->texture : nullptr);
    R_SetCodeImage(blur.slot, t->image);
    // Converted once, after the first pass has read the full-size scene. With a 1920-wide source
    // and a 960-wide blur target, a right edge of 1920 becomes 960 and the limit 959.5/960.
    if (&blur == &kBlurs[0] && wc && hc && wd && hd) {
      const int64_t left = int64_t{r.x} * wd / wc, top = int64_t{r.y} * hd / hc;
      const int64_t right = int64_t{r.x + r.width} * wd / wc, bottom = int64_t{r.y + r.height} * hd / hc;
      R_SetCodeConstant(state, kScatterRectConstant, (left + 0.5f) / wd, (top + 0.5f) / hd, (right - 0.5f) / wd,
                        (bottom - 0.5f) / hd);
    }
  }
  R_MakeTargetCurrent(current);
  // The rectangle's slot now carries the colour, which is possible because the last blur has
  // already been flushed.
  R_SetCodeConstant(state, kScatterRectConstant, color[0], color[1], color[2], p[4]);
  const char* apply = "volume_light_scatter_apply";
  if (fmaxf(p[6], p[7]) > 0.0f && p[7] >= p[6]) {
    // The second value is the inverse of the depth range: 100 to 600 gives 0.002. Equal ends use
    // 10000, a steep step in place of a division by zero.
    R_SetCodeConstant(state, kScatterDepthConstant, p[6], p[7] == p[6] ? 10000.0f : 1.0f / (p[7] - p[6]), 0, 0);
    apply = "volume_light_scatter_apply_depth_atten";
  }
  R_SetViewportValues(state, r.x, r.y, r.width, r.height);
  R_DrawOverViewport(apply);
  R_ReleaseGpuState(0, context.cache);
  R_UnlockDevice();
}

// Distortion alone needs only the copy; the chain is built as well when scene UI or 3-D UI will
// sample it. The copy comes first because the chain may start from it.
void R_ResolvePostSunScene(GfxBackEndData*, GfxViewInfo* view, bool sceneUi) {
  if (!sceneUi && view->distortionCount == 0) return;
  R_LockDevice();
  GfxCmdBufContext context = R_BackEndContext();
  R_MakeTargetCurrent(R_GetViewCurrentTarget(view));
  const GfxRenderTarget* postSun = R_GetRenderTarget(R_RENDERTARGET_RESOLVED_POST_SUN);
  R_ResolveBoundTarget(context, postSun->image ? postSun->image->texture : nullptr);
  R_UnlockDevice();
  if (sceneUi || view->ui3dCount) R_BuildBlurMipChain(view);
}

void R_BuildBlurMipChain(const GfxViewInfo* view) {
  const int mode = Dvar_GetIntByHash(kDvarBlurQuality);
  const bool hq = mode == kBlurSceneHq;
  // Modes 2 and 3 share a downsampling material; mode 3 also switches to the other chain and reads
  // the view's target directly.
  const Material* material =
      R_GetCodeMaterial(mode == kBlurPostSunHq || hq ? "veil_downsample_karis" : "ssr_downsample_color");
  R_SetupCodeStateForView(&R_GetBackEndState()->codeState, &view->viewParms, nullptr, view->viewTime);
  GfxCmdBufContext context = R_BackEndContext();
  GfxCodeState* state = context.state;
  R_AcquireGpuState(0, context.cache);
  const GfxRenderTargetId base = hq ? R_RENDERTARGET_SCENE_MIPMAP : R_RENDERTARGET_BLUR_DISTORTION_MIPMAP;
  const int blurred = Dvar_GetIntByHash(kDvarBlurredLevel);
  for (int k = 0; k < R_BLUR_CHAIN_LEVELS; k++) {
    // Level 0 is written through the chain's base, the others through their level views.
    const GfxRenderTargetId target = static_cast<GfxRenderTargetId>(k == 0 ? base : base + 1 + k);
    // Level k's view is base + 1 + k, so the target ids must be consecutive. Level 1 writes base +
    // 2 and reads base + 1, the view of level 0.
    const GfxRenderTargetId source = k > 0                      ? static_cast<GfxRenderTargetId>(base + k)
                                     : hq                       ? R_GetViewCurrentTarget(view)
                                                                : R_RENDERTARGET_RESOLVED_POST_SUN;
    R_MakeTargetCurrent(target);
    R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(source));
    R_SetRenderSourceSize(state, source);
    if (!hq) R_SetViewportFullTarget(state);
    R_FlushTess2D();
    R_Set2DView(state);
    R_TessQuad(material, 0, 0, state->targetWidth, state->targetHeight, 0, 0, 1, 1, R_COLOR_WHITE);
    R_FlushTess2D();
    // Blurred in place before the next level samples it, so the blur carries into all smaller
    // levels. A dvar value outside 0 to 5 blurs none.
    if (blurred == k) {
      const GfxRenderTargetId level = static_cast<GfxRenderTargetId>(base + 1 + k);
      R_GaussianBlurEx(Dvar_GetFloatByHash(kDvarLevelBlurRadius), level, level, view);
    }
  }
  R_ReleaseGpuState(0, context.cache);
}
