/*
 * Changes the video mode of a running renderer and keeps the settings in line with what the window
 * system allows. Reconfigure and resize share one path: it pauses the render thread, applies
 * parked settings, takes the locks, and then tears down the targets, switches full screen, resizes
 * the swap chain and builds the targets again. A failed resize lowers one setting and tries again
 * until it works or nothing is left to lower. A separate check compares the real full-screen state
 * with the window mode, and parks its corrections when it runs off the main thread.
 */
#include "render/resources/r_tonemap.h"
#include "render/backend/r_vidmode.h"

#include <atomic>
#include <initializer_list>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_window.h"
#include "platform/display_sdl.h"
#include "platform/gpu_device.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_display.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_model_lighting.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_thread.h"

// What the last full-screen check found (the window system's full-screen word).
static struct {
  bool swapChainFullscreen;
  // Settings a check on the render thread wants (-1: none); the main thread sets them.
  std::atomic<int> pendingFullscreen{-1};
} s_vidmode;

// Encoded as 0 (off), 1 (on) and 2 (on, borderless off).
static void R_SetFullscreenSettings(int value) {
  // Off the main thread the value is parked, and a later one replaces it; R_ChangeVideoMode picks
  // it up.
  if (!Sys_IsMainThread()) {
    s_vidmode.pendingFullscreen = value;
    return;
  }
  Dvar_SetBool(r_fullscreen, value != 0);
  // The value 1 leaves the borderless setting as it is; 2 clears it, which together with full
  // screen means exclusive mode.
  if (value == 2) Dvar_SetBool(r_borderless, false);
}

static void R_ApplyPendingFullscreenSettings() {
  // The exchange reads and empties the slot in one step, so a request stored at the same moment is
  // either taken here or kept for next time.
  int value = s_vidmode.pendingFullscreen.exchange(-1);
  if (value >= 0) R_SetFullscreenSettings(value);
}

static constexpr uint32_t R_DVAR_HASH_SUN_SHADOW_CACHE = 0x99435B40;
static constexpr uint32_t R_DVAR_HASH_SPOT_SHADOW_CACHE = 0xAA43BEFB;
static constexpr int R_SHADOW_CACHE_DISABLED = 0;
static constexpr int R_SHADOW_QUALITY_NORMAL = 1;
// 640 x 480.
static constexpr float R_MIN_RENDER_MEGAPIXELS = 0.3072f;

// Each call makes one change and returns, so that the caller can try again with as little lost as
// possible. The order is supersampling, the two shadow caches, shadow quality, native resolution,
// render size and at last exclusive full screen.
bool R_LowerVideoSettings() {
  if (Dvar_GetInt(r_supersample) > 1) {
    Dvar_SetInt(r_supersample, Dvar_GetInt(r_supersample) - 1);
    return true;
  }
  for (uint32_t hash : {R_DVAR_HASH_SUN_SHADOW_CACHE, R_DVAR_HASH_SPOT_SHADOW_CACHE}) {
    Dvar* cache = Dvar_FindByHash(hash);
    // A cache setting that is not registered is passed over rather than ending the search.
    if (cache && Dvar_GetInt(cache) != R_SHADOW_CACHE_DISABLED) {
      Dvar_SetInt(cache, R_SHADOW_CACHE_DISABLED);
      return true;
    }
  }
  if (Dvar_GetInt(r_shadowQuality) > R_SHADOW_QUALITY_NORMAL) {
    Dvar_SetInt(r_shadowQuality, Dvar_GetInt(r_shadowQuality) - 1);
    return true;
  }
  if (Dvar_GetBool(r_nativeResolution)) {
    Dvar_SetBool(r_nativeResolution, false);
    return true;
  }
  float megapixels = Dvar_GetFloat(r_renderMegapixels);
  if (megapixels > R_MIN_RENDER_MEGAPIXELS) {
    // From 2.0 the steps are 1.2, 0.72, 0.432 and then the floor of 0.3072, as 0.432 * 0.6 would
    // be 0.2592. At the floor the test above fails and the next fallback gets its turn.
    float lowered = megapixels * 0.6f;
    Dvar_SetFloat(r_renderMegapixels, lowered > R_MIN_RENDER_MEGAPIXELS ? lowered : R_MIN_RENDER_MEGAPIXELS);
    return true;
  }
  if (Dvar_GetBool(r_fullscreen) && !Dvar_GetBool(r_borderless)) {
    Dvar_SetBool(r_borderless, true);
    return true;
  }
  return false;
}

void R_ClearBackBuffer() {
  GfxWindowTarget* target = R_GetWindowTarget(0);
  GpuTexture* buffer = target && target->swapChain ? Gpu_GetSwapChainBuffer(target->swapChain, 0) : nullptr;
  if (!buffer) return;
  GpuView* view = Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, buffer, GPU_FORMAT_R8G8B8A8_UNORM);
  if (!view) return;
  static const float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  Gpu_ClearRenderTargetView(nullptr, view, kOpaqueBlack);
  // The view exists for this one clear and must not outlive it, as it refers to a swap-chain
  // buffer.
  Gpu_ReleaseView(view);
}

bool R_SetFullscreenState() {
  GfxWindowTarget* target = R_GetWindowTarget(0);
  if (!target) return false;
  bool want = Dvar_GetBool(r_fullscreen) && !Dvar_GetBool(r_borderless);
  const DisplayMonitor* monitor = R_GetChosenMonitor();
  void* output = want && monitor ? const_cast<PlatDisplayOutput*>(monitor->output) : nullptr;
  // There is nothing to do when the state already fits; for full screen the output must be the
  // same as well, so a change of monitor still goes through.
  if (want == (target->exclusiveFullscreen != 0) && (!want || output == target->fullscreenOutput)) return true;
  void* previous = target->fullscreenOutput;
  // The output is stored ahead of the switch and put back on refusal, so the target goes on naming
  // the one it had.
  target->fullscreenOutput = output;
  if (R_SetFullscreenState(want) != 0) {
    target->fullscreenOutput = previous;
    return false;
  }
  target->exclusiveFullscreen = want ? 1 : 0;
  return true;
}

bool R_ResizeSwapChain(GfxWindowTarget* target, const GfxWindowParms* parms) {
  if (!target || !target->swapChain) return false;
  GpuSwapChainDesc desc;
  R_SetupSwapChainDesc(parms, &desc);
  // A window has no rate of its own: only the full-screen mode's counts.
  bool fullscreen = Dvar_GetBool(r_fullscreen);
  // In a window the target's own stored rate is used, so the rate comparison below holds and the
  // size alone decides.
  GfxRefreshRate rate = fullscreen ? R_GetChosenRefreshRate()
                                   : GfxRefreshRate{target->fullscreenMode.refreshNumerator,
                                                    target->fullscreenMode.refreshDenominator};
  if (desc.width == target->bufferWidth && desc.height == target->bufferHeight &&
      rate.numerator == target->fullscreenMode.refreshNumerator &&
      rate.denominator == target->fullscreenMode.refreshDenominator) {
    return true;
  }
  if (Gpu_ResizeTarget(target->swapChain, desc.width, desc.height) != GPU_OK) return false;
  if (fullscreen) R_GetCurrentDisplayMode(&target->fullscreenMode);
  if (Gpu_ResizeBuffers(target->swapChain, desc.bufferCount, desc.width, desc.height, desc.format) != GPU_OK) {
    return false;
  }
  // The size is recorded after both calls have succeeded. A failed resize to a new size is thus
  // not taken for finished work on the next try.
  target->bufferWidth = desc.width;
  target->bufferHeight = desc.height;
  return true;
}

void R_UpdateWindowPlacement(const GfxWindowParms* parms) {
  // The swap chain owns the placement in exclusive full screen, and without a window there is
  // nothing to place.
  if (parms->windowMode == R_WINDOW_MODE_FULLSCREEN || !parms->hwnd) return;
  Sys_PlaceMainWindow(parms->x, parms->y, static_cast<int>(parms->displayWidth), static_cast<int>(parms->displayHeight),
                      parms->windowMode != R_WINDOW_MODE_BORDERLESS);
}

void R_ApplyVideoMode(GfxWindowParms* parms, GfxVidConfig* vidConfigOut) {
  GfxWindowTarget* target = R_GetWindowTarget(0);
  // The back buffer is cleared and the targets and its pointer are let go before the swap chain is
  // touched; new targets follow when the final size is known.
  R_ClearBackBuffer();
  R_ReleaseRenderTargets();
  target->backBuffer = nullptr;
  R_EnumerateDisplayModes();
  // Into full screen: the target takes the full-screen size before the switch.
  if (Dvar_GetBool(r_fullscreen) && target->swapChain && !Gpu_GetFullscreenState(target->swapChain)) {
    R_SetWindowParms(parms, target->hwnd);
    R_ResizeSwapChain(target, parms);
  }
  if (!R_SetFullscreenState()) {
    // A refused switch turns the setting off and asks again, now for a window. The parameters are
    // worked out afresh below because the setting may have changed.
    Dvar_SetBool(r_fullscreen, false);
    R_SetFullscreenState();
  }
  R_SetWindowParms(parms, target->hwnd);
  while (!R_ResizeSwapChain(target, parms)) {
    // Each lowering is a finite step, so the loop ends in a working size or in the fatal error.
    // The parameters are rebuilt after each one, since they come from the settings just lowered.
    if (!R_LowerVideoSettings()) Sys_DirectXFatalError();
    R_SetWindowParms(parms, target->hwnd);
  }
  target->windowMode = parms->windowMode;
  // Publishing comes first, so that the caller's copy and the new render targets see the new
  // sizes.
  R_PublishVidConfig(parms);
  if (vidConfigOut) *vidConfigOut = *R_GetVidConfig();
  R_CreateRenderTargetsAndCaches();
  R_UpdateTonemapMeasureLevel();
  R_ClearBackBuffer();
  R_ResetModelLighting();
  R_ResetBackEndTextures();
  // Nothing stays bound to the targets that went.
  R_ResetGpuStateCache(R_GetImmediateStateCache());
}

bool R_CheckFullscreenState() {
  GfxWindowTarget* target = R_GetWindowTarget(0);
  // Offscreen nothing takes full screen away behind the renderer's back.
  if (!target || !target->swapChain || !target->hwnd) return false;
  bool fullscreen = Gpu_GetFullscreenState(target->swapChain);
  s_vidmode.swapChainFullscreen = fullscreen;
  if (target->windowMode == R_WINDOW_MODE_FULLSCREEN) {
    if (fullscreen) return false;
    // Exclusive full screen was lost: the setting goes off, so that the next reconfigure builds a
    // window instead of fighting for the screen.
    R_SetFullscreenSettings(0);
    return true;
  }
  if (fullscreen) {
    // The chain went full screen on its own: 2 makes the settings say exclusive full screen.
    R_SetFullscreenSettings(2);
    return true;
  }
  if (target->windowMode == R_WINDOW_MODE_WINDOWED) return false;
  // A borderless window covers its monitor: a new desktop size asks for a restart.
  const DisplayMonitor* monitor = R_GetChosenMonitor();
  if (!monitor) return false;
  int32_t rect[4] = {monitor->desc.left, monitor->desc.top, monitor->desc.right, monitor->desc.bottom};
  // The rectangle starts with the stored bounds and is then asked for anew. Edges of 1920 and 4480
  // give a width of 2560; a monitor that merely moved keeps its size and asks for nothing.
  Plat_GetOutputBounds(monitor->output, rect);
  const GfxVidConfig* vid = R_GetVidConfig();
  return static_cast<uint32_t>(rect[2] - rect[0]) != vid->displayWidth ||
         static_cast<uint32_t>(rect[3] - rect[1]) != vid->displayHeight;
}

bool R_IsSwapChainFullscreen() { return s_vidmode.swapChainFullscreen; }

static void R_ChangeVideoMode(GfxVidConfig* vidConfigOut, bool reconfigure) {
  if (!R_IsDeviceCreated()) return;
  R_PauseRenderThread();
  // Parked settings must be in place before the mode is worked out from them.
  R_ApplyPendingFullscreenSettings();
  // A caller that already holds the renderer lock keeps it: the lock is given back here just when
  // it was taken here.
  bool takeLock = !R_IsRendererLockOwner();
  if (takeLock) R_AcquireRendererLock();
  R_LockDevice();
  GfxWindowParms parms = {};
  R_ApplyVideoMode(&parms, vidConfigOut);
  R_UnlockDevice();
  if (takeLock) R_ReleaseRendererLock();
  // A resize stops here and leaves the window where it is; placing the window happens after both
  // locks are released.
  if (!reconfigure) return;
  if (parms.windowMode != R_WINDOW_MODE_FULLSCREEN) {
    R_UpdateWindowPlacement(&parms);
  } else if (parms.hwnd) {
    // Without a window manager the system's full-screen switch leaves the window where it was:
    // it covers the monitor in the mode's size, as at the start.
    Sys_PlaceMainWindow(parms.x, parms.y, static_cast<int>(parms.displayWidth), static_cast<int>(parms.displayHeight),
                        true);
  }
}

void R_Reconfigure(GfxVidConfig* vidConfigOut) { R_ChangeVideoMode(vidConfigOut, true); }
void R_Resize(GfxVidConfig* vidConfigOut) { R_ChangeVideoMode(vidConfigOut, false); }
