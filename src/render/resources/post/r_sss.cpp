/*
 * Builds three blur kernels on the processor from a diffusion profile held in settings, and draws
 * the two scattering passes over the lit scene with one of them. Registering the settings builds
 * the kernels once; after that the draw compares the current settings with those last built from
 * and rebuilds on a change. A build has a fixed order: offsets, then weights over the intervals
 * between those offsets, then the centre sample moved to the front. The kernels and the profile
 * they came from sit in one file-wide state, which the build fills and the draw uploads as code
 * constants.
 */
#include "render/resources/post/r_sss.h"

#include <algorithm>
#include <cmath>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_backend_services.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_draw_source.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_state_cache.h"
#include "render/resources/post/r_post_draw.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_tess.h"

namespace {

// The kernels lie end to end: Med starts at 0 + 5 = 5, High at 5 + 9 = 14 and ends at 14 + 13 =
// 27, the table's size. A changed count moves the later starts and that size.
constexpr int kFirst[3] = {0, 5, 14};
constexpr int kCount[3] = {5, 9, 13};

struct SSSGlobals {
  GfxSSSKernel kernels;
  GfxSSSProfile built;  // the profile the kernels were built from
  int builtQuality;
  bool enabled;  // the back end's scattering enable and mode settings, both on
};
SSSGlobals s_sss;

float R_MaxOf(const float* v) { return std::max(v[0], std::max(v[1], v[2])); }

// Divided by sigma alone, without the 1 / sqrt(2 pi) of a unit-area curve, so sigma must be above
// 0.
float R_Gaussian(float r, float sigma) { return std::exp(-r * r / (2.0f * sigma * sigma)) / sigma; }

GfxSSSProfile R_ProfileFromSettings() {
  GfxSSSProfile p = {};
  if (const Dvar* a = Dvar_FindByHash(R_DVAR_HASH_SSS_LOBE_A)) {
    for (int c = 0; c < 3; c++) p.a[c] = a->current.vector[c];
  }
  if (const Dvar* b = Dvar_FindByHash(R_DVAR_HASH_SSS_LOBE_B)) {
    for (int c = 0; c < 3; c++) p.b[c] = b->current.vector[c];
  }
  p.mix = Dvar_GetFloatByHash(R_DVAR_HASH_SSS_MIX);
  return p;
}

// Exact comparison, so the smallest change of a setting counts as a new profile.
bool R_SameProfile(const GfxSSSProfile& x, const GfxSSSProfile& y) {
  return std::equal(x.a, x.a + 3, y.a) && std::equal(x.b, x.b + 3, y.b) && x.mix == y.mix;
}

// Clamped because the result indexes the three-entry program name tables.
int R_Quality() { return std::clamp(Dvar_GetIntByHash(R_DVAR_HASH_SSS_QUALITY), 0, 2); }

}  // namespace

void R_SSSProfile(const GfxSSSProfile* p, float x, float* rgb) {
  // Maps x = 1 to three sigmas of the widest first lobe. The three channels share this scale,
  // which keeps their widths in proportion: with a = (1, 0.3, 0.05), x = 0.5 gives r = 1.5 for
  // each.
  const float r = x * 3.0f * R_MaxOf(p->a);
  for (int c = 0; c < 3; c++) rgb[c] = (1.0f - p->mix) * R_Gaussian(r, p->a[c]) + p->mix * R_Gaussian(r, p->b[c]);
}

void R_BuildSSSKernelOffsets(const GfxSSSProfile* p, int n, float (*out)[4]) {
  // 1-3: the dominant channel's profile tabulated and its cumulative distribution.
  int dominant = 0;
  for (int c = 1; c < 3; c++) {
    if (p->a[c] > p->a[dominant]) dominant = c;
  }
  // One entry more than the points, as entry i holds the sum before point i. The table is static,
  // so two builds must not run at once.
  static float cumulative[R_SSS_TABLE_POINTS + 1];
  cumulative[0] = 0.0f;
  for (int i = 0; i < R_SSS_TABLE_POINTS; i++) {
    float rgb[3];
    // The step is 2 / 1023, so the 1024 points run from -1 to 1 with both ends included.
    R_SSSProfile(p, static_cast<float>(i) * 0.0019550342f - 1.0f, rgb);
    cumulative[i + 1] = cumulative[i] + rgb[dominant] / R_SSS_TABLE_POINTS;
  }
  const float total = cumulative[R_SSS_TABLE_POINTS];
  // Scaled to end at 1, so the profile's missing normalisation does not matter here; a zero total
  // leaves zeros instead of dividing by it.
  for (float& v : cumulative) v = total > 0.0f ? v / total : 0.0f;
  // 4: offsets where the distribution reaches the samples' midpoints.
  for (int j = 0; j < n; j++) {
    // For n = 5 the targets are 0.1, 0.3, 0.5, 0.7 and 0.9, so each sample stands for an equal
    // share of the dominant channel's energy and the offsets crowd where the profile is high.
    const float u = (2.0f * j + 1.0f) / (2.0f * n);
    const float* above = std::upper_bound(cumulative, cumulative + R_SSS_TABLE_POINTS + 1, u);
    // The last entry not above u starts the segment; the clamp keeps k + 1 inside the table even
    // when no entry exceeds u.
    const int k = std::clamp(static_cast<int>(above - cumulative) - 1, 0, R_SSS_TABLE_POINTS - 1);
    const float span = cumulative[k + 1] - cumulative[k];
    // Interpolates inside the segment: k = 511 and half a span give t = 511.5 / 1024, an offset of
    // about -0.001. A flat segment takes its start.
    const float t = (k + (span > 0.0f ? (u - cumulative[k]) / span : 0.0f)) / R_SSS_TABLE_POINTS;
    out[j][3] = 2.0f * t - 1.0f;
  }
}

void R_BuildSSSKernelWeights(const GfxSSSProfile* p, int n, float (*out)[4]) {
  // 5: Simpson's rule over each sample's interval (the offsets are still in order).
  float weights[R_SSS_KERNEL_SAMPLES][3];
  for (int j = 0; j < n; j++) {
    // Intervals meet halfway between neighbouring offsets and the outer two reach -1 and 1, so
    // together they cover the range without gap or overlap. This needs ascending offsets, hence
    // the centre is moved only afterwards.
    const float a = j == 0 ? -1.0f : 0.5f * (out[j - 1][3] + out[j][3]);
    const float b = j == n - 1 ? 1.0f : 0.5f * (out[j][3] + out[j + 1][3]);
    float pa[3], pm[3], pb[3];
    R_SSSProfile(p, a, pa);
    R_SSSProfile(p, 0.5f * (a + b), pm);
    R_SSSProfile(p, b, pb);
    for (int c = 0; c < 3; c++) weights[j][c] = (pa[c] + 4.0f * pm[c] + pb[c]) * (b - a) / 6.0f;
  }
  for (int j = 0; j < n; j++) {
    for (int c = 0; c < 3; c++) out[j][c] = weights[j][c];
  }
}

void R_SSSCentreFirst(int n, float (*out)[4]) {
  // 6: the centre sample first, those before it one place on.
  if (n <= 0) return;
  const int centre = n / 2;
  float moved[4] = {};
  std::copy(out[centre], out[centre] + 4, moved);
  // Runs downwards so that each sample is copied before it is overwritten: for n = 5 the order 0 1
  // 2 3 4 becomes 2 0 1 3 4.
  for (int j = centre; j > 0; j--) std::copy(out[j - 1], out[j - 1] + 4, out[j]);
  std::copy(moved, moved + 4, out[0]);
}

void R_BuildSSSKernel(const GfxSSSProfile* p, int n, float (*out)[4]) {
  // The weights step has room for R_SSS_KERNEL_SAMPLES samples; a count outside 1 .. 27 leaves out
  // untouched.
  if (n <= 0 || n > R_SSS_KERNEL_SAMPLES) return;
  R_BuildSSSKernelOffsets(p, n, out);
  R_BuildSSSKernelWeights(p, n, out);
  R_SSSCentreFirst(n, out);
}

void R_SSSKernelRange(int quality, int* first, int* count) {
  const int q = std::clamp(quality, 0, 2);
  *first = kFirst[q];
  *count = kCount[q];
}

void R_BuildSSSKernels() {
  const GfxSSSProfile p = R_ProfileFromSettings();
  for (int q = 0; q < 3; q++) R_BuildSSSKernel(&p, kCount[q], &s_sss.kernels.samples[kFirst[q]]);
  s_sss.built = p;
  s_sss.builtQuality = R_Quality();
}

const GfxSSSKernel* R_GetSSSKernels() { return &s_sss.kernels; }

void R_RegisterSSSSettings() {
  static const char* const kQualities[] = {"Low", "Med", "High", nullptr};
  Dvar_RegisterBool(R_DVAR_HASH_SSS_ON, "", true, 0x4);
  Dvar_RegisterEnum(R_DVAR_HASH_SSS_QUALITY, "", kQualities, 1, 0x4);
  Dvar_RegisterFloat(R_DVAR_HASH_SSS_WIDTH, "", 0.48f, 0.0f, 10.0f, 0x44);
  Dvar_RegisterVec3(R_DVAR_HASH_SSS_LOBE_B, "", 0.25f, 0.08f, 0.02f, 0.001f, 1.0f, 0x44);
  Dvar_RegisterVec3(R_DVAR_HASH_SSS_LOBE_A, "", 1.0f, 0.3f, 0.05f, 0.001f, 1.0f, 0x44);
  Dvar_RegisterFloat(R_DVAR_HASH_SSS_MIX, "", 0.6f, 0.0f, 1.0f, 0x44);
  Dvar_RegisterFloat(R_DVAR_HASH_SSS_STRENGTH, "", 0.11f, 0.0f, 1.0f, 0x44);
  Dvar_RegisterBool(R_DVAR_HASH_SSS_DEBUG, "", false, 0x4);
  // Built last, since the build reads the settings registered above. The 0.001 minimum of both
  // lobes keeps the Gaussian's divisor above zero.
  R_BuildSSSKernels();
}

// The back end's enable and mode settings are not in its tables yet, nor the frame's flag byte:
// scattering is off unless switched on, and the surfaces keep the constant of a scene without it.
bool R_IsSSSEnabled() { return s_sss.enabled; }

bool R_SSSDebugView() { return Dvar_GetBoolByHash(R_DVAR_HASH_SSS_DEBUG); }

void R_SetSSSEnabledSettings(bool enabled) { s_sss.enabled = enabled; }

void R_SubsurfaceScattering(GfxViewInfo* view) {
  // 1.
  if (view->post.sssDisabled || !R_IsSSSEnabled()) return;
  // 2.
  const float w = Dvar_GetBoolByHash(R_DVAR_HASH_SSS_ON) ? Dvar_GetFloatByHash(R_DVAR_HASH_SSS_WIDTH) : 0.0f;
  const GfxSSSProfile profile = R_ProfileFromSettings();
  const int quality = R_Quality();
  // Rebuilt before the constants below, which read both the built profile and the kernels.
  if (!R_SameProfile(profile, s_sss.built) || quality != s_sss.builtQuality) R_BuildSSSKernels();
  // 3.
  GfxCmdBufContext context = R_BackEndContext();
  R_SetupPassForView(context.state, view);
  R_LockGfxDevice(context);
  // 4.
  GfxCodeState* state = context.state;
  // At least 1 each, so an empty viewport cannot divide by zero.
  const float vw = std::max<float>(view->sceneViewport.width, 1.0f), vh = std::max<float>(view->sceneViewport.height, 1.0f);
  const float q = R_GetResolutionScale() * vw / vh;
  R_SetCodeConstant(state, CONST_SRC_CODE_SSSS_PARAMS, q, q != 0.0f ? 1.0f / q : 0.0f,
                    Dvar_GetFloatByHash(R_DVAR_HASH_SSS_STRENGTH), 0.0f);
  const float* a = s_sss.built.a;
  const float maxA = R_MaxOf(a);
  const float maxA2 = std::max(a[0] * a[0], std::max(a[1] * a[1], a[2] * a[2]));
  const float s = view->post.sssLateralScale;
  // With the on setting off, w is 0: both passes still draw, with a lateral scale of 0, and the
  // floor keeps the second term finite. The third term turns the Gaussian's exponent into a power
  // of two, exp(-r * r / (2 * a * a)) being 2 to the -r * r / (2 * ln 2 * a * a).
  R_SetCodeConstant(state, CONST_SRC_CODE_SSSS_SCALE, s != 0.0f ? 0.5f * w / s : 0.0f,
                    maxA * 3.0f / std::max(w, 1.1920929e-7f), 1.0f / (0.69314718f * 2.0f * maxA2), 0.0f);
  int first = 0, count = 0;
  R_SSSKernelRange(quality, &first, &count);
  // High's 13 samples fill constants 254 .. 266, the whole kernel range; the shorter kernels leave
  // the rest as they were.
  for (int i = 0; i < count; i++) {
    const float* k = s_sss.kernels.samples[first + i];
    R_SetCodeConstant(state, CONST_SRC_CODE_SSSS_KERNEL_0 + i, k[0], k[1], k[2], k[3]);
  }
  // 5-7: across into the other target, then down into the current one.
  static const char* const kX[3] = {"sss_reflectance_x_low", "sss_reflectance_x_med", "sss_reflectance_x_high"};
  static const char* const kY[3] = {"sss_reflectance_y_low", "sss_reflectance_y_med", "sss_reflectance_y_high"};
  // Both ids are read before a target is made current, so the two passes work on the same pair.
  const GfxRenderTargetId current = R_GetViewCurrentTarget(view), other = R_GetViewOtherTarget(view);
  // Both passes are drawn as the view's rectangle in screen space: the layer's quad program
  // always applies the current projection, which a clip-space quad would need to be the identity.
  R_MakeTargetCurrent(other);
  if (view->localClient == 0) {
    static const float kClear[4] = {0, 0, 0, 1};
    R_ClearTarget(context, 4, kClear, 0.0f, 0);
  }
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, current);
  R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, R_RENDERTARGET_FLOAT_Z);
  R_PostDraw(kX[quality], other, view);
  // The second pass reads what the first wrote and draws over the first one's source, so the
  // result ends in the target the view started with.
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, other);
  R_PostDraw(kY[quality], current, view);
  // 8.
  R_UnlockGfxDevice(context);
}
