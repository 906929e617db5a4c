/*
 * Moves image data between render targets, either by a device resolve or copy or by drawing a
 * full-target material that reads its source as a code image. The scene resolve picks its route
 * from a dvar, and the scaled copy picks its material from the two target sizes. Post-tonemap
 * capture goes through s_resolve in two steps: a request sets a flag, and a later capture call
 * clears it, finds an unused file name, copies the view's current ping-pong target to the frame
 * buffer and saves that.
 */
#include "render/backend/r_resolve.h"
#include "render/backend/r_backend_services.h"

#include <cstdio>

#include "core/config/dvar.h"
#include "core/platform/sys_main.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_screenshot.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_thread.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_passes.h"
#include "render/resources/r_tess.h"

namespace {

constexpr uint32_t kDvarResolveMode = 0x07F6774B;

// Indexed directly by the dvar's value, so the order matters. Entry 0 can be looked up by name,
// but R_ResolveBoundTarget does not draw it. A shortened list would still compile and leave null
// names at the end.
const char* const kResolveMaterials[R_RESOLVE_MODE_COUNT] = {
    "white",
    "$color_resolve_msaa",
    "$color_resolve_msaa_tm",
    "$color_resolve_msaa_wide",
    "$color_resolve_msaa_wide_tm",
    "$color_resolve_msaa_wide_tm_1x",
    "$color_resolve_msaa_wide_con",
    "$color_resolve_msaa_wide_con_tm",
    "$color_resolve_msaa_wide_con_1x",
    "$color_resolve_msaa_wide_con_tm_1x",
    "$color_resolve_msaa_wide_cov",
    "$color_resolve_msaa_wide_cov_tm",
};

struct ResolveGlobals {
  bool captureRequested;
  bool captureLookupTable;
  // Starts at 0 in each run and only grows; the file test is what skips captures left by earlier
  // runs.
  uint32_t nextCaptureNumber;
};
ResolveGlobals s_resolve;

}  // namespace

const char* R_GetResolveMaterialName(int mode) {
  return mode >= 0 && mode < R_RESOLVE_MODE_COUNT ? kResolveMaterials[mode] : nullptr;
}

// In modes 1 to 11 both the destination and the bound target are ignored: the scene target is
// drawn into the resolved-scene target. Any other value, negative or too large included, resolves
// the bound target on the device.
void R_ResolveBoundTarget(GfxCmdBufContext context, GpuTexture* destination) {
  GfxGpuStateCache* cache = context.cache;
  const int mode = Dvar_GetIntByHash(kDvarResolveMode);
  if (mode <= 0 || mode >= R_RESOLVE_MODE_COUNT) {
    if (cache->renderTarget >= R_RENDERTARGET_COUNT || !destination) return;
    const GfxRenderTarget* bound = R_GetRenderTarget(static_cast<GfxRenderTargetId>(cache->renderTarget));
    if (!bound->image || !bound->image->texture) return;
    Gpu_ResolveSubresource(cache->context, destination, 0, bound->image->texture, 0,
                           static_cast<GpuFormat>(bound->format));
    return;
  }
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(R_RENDERTARGET_SCENE));
  R_MakeTargetCurrent(R_RENDERTARGET_RESOLVED_SCENE);
  R_DrawFullTargetMaterial(R_GetCodeMaterial(kResolveMaterials[mode]));
}

void R_ResolveFloatZ(GfxCmdBufContext context, const GfxViewInfo* view) {
  if (view->sceneTarget != R_RENDERTARGET_SCENE || !view->hemisphericalOcclusion) {
    R_MakeTargetCurrent(R_RENDERTARGET_FLOAT_Z);
    R_SetViewportFullTarget(context.state);
    R_FlushTess2D();
    R_Set2DView(context.state);
    GfxCodeState* state = context.state;
    // The scene's depth buffer is the material's depth texture for this draw only, and its two
    // depth terms come from the view's projection (the 2-D view replaced the code state's).
    GfxImageResource* const kept = state->constants.textures[TEXTURE_SRC_CODE_DEFAULT_DEPTH];
    R_SetCodeImage(TEXTURE_SRC_CODE_DEFAULT_DEPTH, R_GetSceneDepthImage());
    const float* w = R_GetCodeConstant(state, CONST_SRC_CODE_DEPTH_FROM_CLIP);
    const GfxMatrix& projection = view->viewParms.projectionMatrix;
    R_SetCodeConstant(state, CONST_SRC_CODE_DEPTH_FROM_CLIP, projection.m[2][2], projection.m[3][2], 0.0f, w[3]);
    R_TessQuad(R_GetCodeMaterial("$floatz_resolve"), 0, 0, state->targetWidth, state->targetHeight, 0, 0, 1, 1,
               R_COLOR_WHITE);
    // The queued quad has to be drawn while the scene depth is still the code image, so this flush
    // must precede the restore of kept.
    R_FlushTess2D();
    R_UnbindAllTextures();
    R_SetCodeImage(TEXTURE_SRC_CODE_DEFAULT_DEPTH, kept);
  } else {
    // The compute occlusion's depth step writes the float depth with its own reduced levels.
    R_RunPostPass(R_POST_HEMI_AO_FLOAT_Z, view, nullptr);
  }
  if (view->flags & GFX_VIEW_COPY_FLOAT_Z) {
    const GfxRenderTarget* z = R_GetRenderTarget(R_RENDERTARGET_FLOAT_Z);
    const GfxRenderTarget* copy = R_GetRenderTarget(R_RENDERTARGET_FLOAT_Z_COPY);
    // Two ids may share one image, and a resource cannot be copied onto itself.
    if (z->image && copy->image && z->image->texture && copy->image->texture && copy->image != z->image) {
      Gpu_CopyResource(context.cache->context, copy->image->texture, z->image->texture);
    }
  }
}

// Both divisions truncate, so a ratio of 4 or 5 gives 2, and 2 or 3 gives 1. From 1920x1080, a
// 480x270 destination gives 2 and 2 and takes the 4x4 material; 480x540 gives 2 and 1 and takes
// 4x2. A 960x540 destination gives 1 and 1 and falls through to the plain copy, as does an empty
// destination. gamma has no effect on the downsample choices.
const char* R_GetCopyScaledMaterialName(int sourceWidth, int sourceHeight, int destWidth, int destHeight,
                                        bool gamma) {
  const int rx = destWidth > 0 ? sourceWidth / destWidth / 2 : 0;
  const int ry = destHeight > 0 ? sourceHeight / destHeight / 2 : 0;
  if (rx == 2 && ry == 2) return "downsample_4x4";
  if (rx == 2 && ry == 1) return "downsample_4x2";
  return gamma ? "feedbackreplace_gamma" : "feedbackreplace";
}

void R_CopyTargetScaled(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination,
                        bool fullScreen, bool gamma) {
  R_LockDevice();
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  R_MakeTargetCurrent(destination);
  if (fullScreen || !view) {
    R_SetViewportFullTarget(state);
  } else {
    R_SetViewportValues(state, view->outputViewport.x, view->outputViewport.y, view->outputViewport.width,
                        view->outputViewport.height);
  }
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(source));
  uint16_t sw = 0, sh = 0, dw = 0, dh = 0;
  R_GetRenderTargetSize(source, &sw, &sh);
  R_GetRenderTargetSize(destination, &dw, &dh);
  const char* name = R_GetCopyScaledMaterialName(sw, sh, dw, dh, gamma);
  // The first letter tells the downsample names from the feedbackreplace ones, so a renamed
  // material can change whether the source size is set.
  if (name[0] == 'd') R_SetRenderSourceSize(state, source);
  R_DrawFullTargetMaterial(R_GetCodeMaterial(name));
  R_UnlockDevice();
}

void R_RequestPostTonemapCapture(bool lookupTable) {
  s_resolve.captureRequested = true;
  s_resolve.captureLookupTable = lookupTable;
}

bool R_IsPostTonemapCaptureRequested() { return s_resolve.captureRequested; }
uint32_t R_GetNextCaptureNumber() { return s_resolve.nextCaptureNumber; }

static void R_FormatCaptureName(char* name, size_t size, uint32_t number, bool lookupTable) {
  if (lookupTable) {
    snprintf(name, size, "posttonemapping%04u_clut_%d.tga", number, 32);
  } else {
    snprintf(name, size, "posttonemapping%04u.tga", number);
  }
}

void R_CapturePostTonemapFrame(const GfxViewInfo* view, bool fullScreen) {
  if (!s_resolve.captureRequested) return;
  // Cleared before the search, so a request is spent even when no name is free.
  s_resolve.captureRequested = false;
  char name[64];
  bool found = false;
  // Once 9999 is passed the counter rests at 10000, and later requests give up without testing a
  // file.
  while (s_resolve.nextCaptureNumber <= R_CAPTURE_LAST_NUMBER) {
    R_FormatCaptureName(name, sizeof(name), s_resolve.nextCaptureNumber, s_resolve.captureLookupTable);
    if (!Sys_FileExists(name)) {
      found = true;
      break;
    }
    s_resolve.nextCaptureNumber++;
  }
  if (!found) return;
  s_resolve.nextCaptureNumber++;
  // Only the low bit of index counts, so an index of 5 selects target 1.
  const GfxRenderTargetId current =
      static_cast<GfxRenderTargetId>(view->pingPong.target[view->pingPong.index & 1]);
  R_CopyTargetScaled(view, current, R_RENDERTARGET_FRAME_BUFFER, fullScreen, true);
  R_SaveFrameBufferCapture(R_RENDERTARGET_FRAME_BUFFER, name, s_resolve.captureLookupTable, false, 0);
}

void R_SaveFrameBufferCapture(GfxRenderTargetId target, const char* fileName, bool lookupTable, bool crop,
                              int cropWidth) {
  R_LockDevice();
  uint16_t w = 0, h = 0;
  R_GetRenderTargetSize(target, &w, &h);
  // The crop is a centred column of full height: a width of 1920 cropped to 1080 starts at x =
  // 420.
  if (crop) {
    R_SaveCaptureToFile(fileName, true, target, (w - cropWidth) >> 1, 0, cropWidth, h, lookupTable);
  } else {
    R_SaveCaptureToFile(fileName, true, target, 0, 0, w, h, lookupTable);
  }
  R_UnlockDevice();
}

void R_UnbindAllTextures() {
  if (!R_IsDeviceCreated() || R_IsDeviceLost() || !R_IsDeviceUsable()) return;
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  R_ClearVertexImages(cache);
  R_ClearDomainImages(cache);
  R_ClearPixelImages(cache);
  R_FlushShaderResources(cache);
}

void R_ReleaseBackendLockIfOwner() {
  // A thread that does not hold the lock passes through unchanged, so callers need not know
  // whether they own it.
  if (R_IsRendererLockOwner()) R_ReleaseRendererLock();
}
