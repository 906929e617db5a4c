/*
 * Turns the renderer's settings into window parameters and holds the configuration last published
 * from them. R_SetWindowParms fills a GfxWindowParms in order of dependency: mode, display size,
 * placement and aspect first, then the scene and render sizes, the shadow sizes and the feature
 * flags. R_PublishVidConfig copies such a record into the one static configuration, which
 * R_GetVidConfig hands out by pointer, so readers see new values only after a publish.
 * R_GetRenderResolutionOptions stands apart: it lists megapixel choices for a display size and
 * changes no state.
 */
#include "render/backend/r_window.h"

#include <cmath>

#include "core/config/dvar.h"
#include "render/backend/r_display.h"
#include "render/backend/r_dvars.h"

// Before the first start the configuration is that of a 640x480 window at its own size.
static GfxVidConfig s_vidConfig = {640, 480, 640, 480, 640, 480, 0, 8, 16,
                                   R_WINDOW_MODE_WINDOWED, 0, 1.3333334f, 1.3333334f, 1.0f};

// The address never changes and each publish overwrites the fields in place, so a caller that
// needs stable values has to copy them.
const GfxVidConfig* R_GetVidConfig() { return &s_vidConfig; }

static constexpr uint32_t R_DVAR_HASH_FEATURES_ON = 0x603E4785;
static constexpr uint32_t R_DVAR_HASH_FEATURE_SAMPLES = 0xA05F78FB;
static constexpr uint32_t R_DVAR_HASH_ANTI_ALIASING = 0x2CF72D9E;
static constexpr uint32_t R_DVAR_HASH_POST_FX_FEATURE = 0x4996A1BD;  // the post-processing's
static constexpr uint32_t R_DVAR_HASH_FEATURE_A = 0xBC06745C;
static constexpr uint32_t R_DVAR_HASH_FEATURE_MODE = 0xA42A64D5;
static constexpr uint32_t R_DVAR_HASH_FEATURE_B = 0x7B0FAEDC;
static constexpr uint32_t R_DVAR_HASH_FEATURE_C = 0x4A2D6B61;
static constexpr uint32_t R_DVAR_HASH_FEATURE_D = 0x78FF9C00;
static constexpr uint32_t R_DVAR_HASH_FEATURE_E = 0xDB441A69;
static constexpr uint32_t R_DVAR_HASH_SHADOWS = 0x7C8ED14B;
static constexpr uint32_t R_DVAR_HASH_SHADOW_MODE_A = 0x99435B40;
static constexpr uint32_t R_DVAR_HASH_SHADOW_MODE_B = 0xAA43BEFB;
static constexpr uint32_t R_DVAR_HASH_WIDESCREEN = 0x8A5F4350;  // the core's

// Indices of the anti-aliasing and feature enums.
enum { R_AA_NONE, R_AA_FXAA, R_AA_SMAA_1X };
// Only the zero value is named, because the flag builder tests for nothing else; any other value
// counts as on.
enum { R_FEATURE_MODE_NONE };
enum { R_SHADOW_MODE_DISABLED };

// The order of the steps matters, since later ones take back bits set earlier. Bits 3 to 10 are
// set when a setting is off, so a 1 there means the feature is absent. With the master switch off
// the result is plain 0, not a mask with those bits set.
uint32_t R_ComputeRenderFeatureFlags() {
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_FEATURES_ON)) return 0;
  uint32_t flags = 0;
  if (Dvar_GetIntByHash(R_DVAR_HASH_FEATURE_SAMPLES) != 1) flags |= 1u << 0;
  // Bits 1 and 2 start set and the anti-aliasing value clears them: 0 and 1 keep both, 2 drops bit
  // 1, anything higher drops both. Feature B can also drop bit 2, so value 2 with feature B on
  // leaves neither.
  flags |= (1u << 1) | (1u << 2);
  int aa = Dvar_GetIntByHash(R_DVAR_HASH_ANTI_ALIASING);
  if (aa == R_AA_SMAA_1X) flags &= ~(1u << 1);
  else if (aa > R_AA_SMAA_1X) flags &= ~((1u << 1) | (1u << 2));
  if (Dvar_GetIntByHash(R_DVAR_HASH_POST_FX_FEATURE) == 0) flags |= (1u << 3) | (1u << 4) | (1u << 6);
  bool noDof = Dvar_GetIntByHash(R_DVAR_HASH_FEATURE_MODE) == R_FEATURE_MODE_NONE;
  if (Dvar_GetIntByHash(R_DVAR_HASH_FEATURE_A) == 0 || noDof) flags |= (1u << 4) | (1u << 6);
  if (Dvar_GetIntByHash(R_DVAR_HASH_FEATURE_B) != 0) flags &= ~(1u << 2);
  if (Dvar_GetIntByHash(R_DVAR_HASH_FEATURE_C) == 0) flags |= 1u << 5;
  if (Dvar_GetIntByHash(R_DVAR_HASH_FEATURE_D) == 0 || noDof) flags |= 1u << 7;
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_FEATURE_E)) flags |= 1u << 8;
  bool shadows = Dvar_GetBoolByHash(R_DVAR_HASH_SHADOWS);
  if (!shadows || Dvar_GetIntByHash(R_DVAR_HASH_SHADOW_MODE_A) == R_SHADOW_MODE_DISABLED)
    flags |= 1u << 9;
  if (!shadows || Dvar_GetIntByHash(R_DVAR_HASH_SHADOW_MODE_B) == R_SHADOW_MODE_DISABLED)
    flags |= 1u << 10;
  return flags;
}

// The height is cut to a whole number before the width is derived from it, so the pair keeps the
// aspect closely and lands slightly under the request. One megapixel at 1.6 gives sqrt(625000) =
// 790.57, hence 790 high and 1264 wide, 998560 pixels. The aspect must be above zero.
void R_MegapixelsToSize(float megapixels, float aspect, uint32_t* widthOut, uint32_t* heightOut) {
  float height = std::trunc(std::sqrt(megapixels * 1000000.0f / aspect));
  *heightOut = static_cast<uint32_t>(height);
  *widthOut = static_cast<uint32_t>(height * aspect);
}

// Reads displayWidth, displayHeight and supersample, so the caller fills these first; the
// megapixel path divides by the display height, which must not be 0.
void R_ComputeRenderSize(GfxWindowParms* parms) {
  if (Dvar_GetBool(r_nativeResolution)) {
    parms->sceneWidth = parms->displayWidth;
    parms->sceneHeight = parms->displayHeight;
  } else {
    float aspect = static_cast<float>(parms->displayWidth) / static_cast<float>(parms->displayHeight);
    R_MegapixelsToSize(Dvar_GetFloat(r_renderMegapixels), aspect, &parms->sceneWidth,
                       &parms->sceneHeight);
  }
  // Width grows first: 2 and 8 double the width over the height.
  uint32_t wide = 1, high = 1;
  // A 1920x1080 scene renders at 3840x1080 with factor 2, at 3840x2160 with 4 and at 7680x2160
  // with 8. A factor not listed keeps both multipliers at 1, so the render size equals the scene
  // size.
  switch (parms->supersample) {
    case 2: wide = 2; break;
    case 4: wide = 2; high = 2; break;
    case 8: wide = 4; high = 2; break;
    case 16: wide = 4; high = 4; break;
    default: break;
  }
  parms->renderWidth = parms->sceneWidth * wide;
  parms->renderHeight = parms->sceneHeight * high;
}

static float R_AspectOfMode(int aspectMode, const GfxWindowParms* parms) {
  switch (aspectMode) {
    case 1: return 1.3333334f;
    case 2: return 1.6f;
    case 3: return 1.7777778f;
    case 4: return 2.3703704f;  // 64/27: the panels sold as 21:9
    default:
      // Mode 0 and unknown modes end here, which is why the display size has to be set before the
      // aspect is asked for.
      return static_cast<float>(parms->displayWidth) / static_cast<float>(parms->displayHeight);
  }
}

void R_SetWindowParms(GfxWindowParms* parms, void* hwnd) {
  parms->hwnd = hwnd;
  // The borderless setting counts only while fullscreen is on; with fullscreen off the window is
  // framed whatever it says.
  if (!Dvar_GetBool(r_fullscreen)) parms->windowMode = R_WINDOW_MODE_WINDOWED;
  else if (Dvar_GetBool(r_borderless)) parms->windowMode = R_WINDOW_MODE_BORDERLESS;
  else parms->windowMode = R_WINDOW_MODE_FULLSCREEN;

  GfxMonitorRect monitor = R_GetChosenMonitorRect();
  switch (parms->windowMode) {
    case R_WINDOW_MODE_FULLSCREEN:
      parms->displayWidth = R_GetChosenResolutionWidth();
      parms->displayHeight = R_GetChosenResolutionHeight();
      break;
    case R_WINDOW_MODE_BORDERLESS:
      parms->displayWidth = R_GetChosenMonitorWidth();
      parms->displayHeight = R_GetChosenMonitorHeight();
      break;
    default: {
      // The window thread keeps these settings at the client area's size and the outer
      // corner's position as the window is sized and moved.
      int width = Dvar_GetInt(r_windowWidth);
      int height = Dvar_GetInt(r_windowHeight);
      // The minimum is cast to int to keep the comparison signed: a negative setting then falls
      // back to the minimum instead of passing as a huge unsigned size.
      parms->displayWidth = width > static_cast<int>(R_MIN_WINDOW_WIDTH) ? width : R_MIN_WINDOW_WIDTH;
      parms->displayHeight = height > static_cast<int>(R_MIN_WINDOW_HEIGHT) ? height : R_MIN_WINDOW_HEIGHT;
      break;
    }
  }
  if (parms->windowMode == R_WINDOW_MODE_WINDOWED) {
    parms->x = Dvar_GetInt(r_windowX);
    parms->y = Dvar_GetInt(r_windowY);
  } else {
    parms->x = monitor.left;
    parms->y = monitor.top;
  }

  // A forced aspect applies in fullscreen mode only; the other modes use 0 and so get the ratio of
  // their own display size.
  parms->aspectMode = parms->windowMode == R_WINDOW_MODE_FULLSCREEN ? Dvar_GetInt(r_aspectRatio) : 0;
  parms->aspectRatio = R_AspectOfMode(static_cast<int>(parms->aspectMode), parms);
  parms->sampleCount = 1;
  parms->supersample = static_cast<uint32_t>(Dvar_GetInt(r_supersample));
  R_ComputeRenderSize(parms);

  if (!Dvar_GetBoolByHash(R_DVAR_HASH_SHADOWS)) {
    // Shadows off still yields small nonzero sizes. In every case here the sun size is twice the
    // spot size, and a quality other than 2 or 3 gets the smallest enabled pair.
    parms->spotShadowSize = 8;
    parms->sunShadowSize = 16;
  } else {
    switch (Dvar_GetInt(r_shadowQuality)) {
      case 2: parms->spotShadowSize = 1024; parms->sunShadowSize = 2048; break;
      case 3: parms->spotShadowSize = 1536; parms->sunShadowSize = 3072; break;
      default: parms->spotShadowSize = 512; parms->sunShadowSize = 1024; break;
    }
  }
  parms->featureFlags = R_ComputeRenderFeatureFlags();
}

void R_PublishVidConfig(const GfxWindowParms* parms) {
  GfxVidConfig* vid = &s_vidConfig;
  vid->renderWidth = parms->renderWidth;
  vid->renderHeight = parms->renderHeight;
  vid->sceneWidth = parms->sceneWidth;
  vid->sceneHeight = parms->sceneHeight;
  vid->displayWidth = parms->displayWidth;
  vid->displayHeight = parms->displayHeight;
  vid->featureFlags = parms->featureFlags;
  vid->spotShadowSize = parms->spotShadowSize;
  vid->sunShadowSize = parms->sunShadowSize;
  vid->windowMode = parms->windowMode;
  vid->aspectMode = parms->aspectMode;
  vid->aspectRatio = parms->aspectRatio;
  // Differs from aspectRatio when super-sampling is uneven: 3840x1080 gives 3.56 here although the
  // picture is shown at 1.78.
  vid->renderAspect = static_cast<float>(parms->renderWidth) / static_cast<float>(parms->renderHeight);
  // The width of one display pixel relative to its height: 1 when the aspect is the display's own,
  // but 1024 * 1.3333334 / 1280 = 1.067 for 1280x1024 shown at 4:3.
  vid->pixelAspect = static_cast<float>(parms->displayHeight) * parms->aspectRatio /
                     static_cast<float>(parms->displayWidth);
  Dvar* wide = Dvar_FindByHash(R_DVAR_HASH_WIDESCREEN);
  // The exact float comparison works because aspect mode 1 returns this same constant and a 4:3
  // division such as 640 / 480 rounds to the same float.
  if (wide) Dvar_SetBool(wide, parms->aspectRatio != 1.3333334f);
}

// Builds an ascending list with the current setting merged in, then copies it to out without
// repeats. The 20 steps plus the current value fill the arrays exactly, so a finer step needs a
// larger R_RENDER_RESOLUTION_OPTION_MAX.
int R_GetRenderResolutionOptions(uint32_t displayWidth, uint32_t displayHeight,
                                 float out[R_RENDER_RESOLUTION_OPTION_MAX]) {
  static constexpr double kMinMegapixels = 0.3072;  // 640x480
  float current = Dvar_GetFloat(r_renderMegapixels);
  float values[R_RENDER_RESOLUTION_OPTION_MAX];
  int count = 0;
  bool inserted = false;
  for (int percent = 10; percent <= 200; percent += 10) {
    double scale = percent / 100.0;
    double megapixels = scale * scale * displayWidth * displayHeight / 1000000.0;
    // Pixel count grows with the square of the scale: at 1920x1080, 30 % is 0.187 megapixels and
    // is skipped, 40 % is 0.332 and becomes the first step kept.
    if (megapixels < kMinMegapixels) continue;
    // The current value goes in before the first larger step, so 1.0 at 1920x1080 lands between
    // 0.746 (60 %) and 1.016 (70 %). One above every step is appended after the loop.
    if (!inserted && megapixels > current) {
      values[count++] = current;
      inserted = true;
    }
    values[count++] = static_cast<float>(megapixels);
  }
  if (!inserted) values[count++] = current;
  // Equal to the micro-pixel: the first of them stays.
  int kept = 0;
  for (int i = 0; i < count; i++) {
    // Comparing with the last kept value is enough because the list is sorted. It drops the double
    // that arises when the current setting is itself one of the steps.
    if (kept && static_cast<int64_t>(out[kept - 1] * 1000000.0) == static_cast<int64_t>(values[i] * 1000000.0))
      continue;
    out[kept++] = values[i];
  }
  return kept;
}
