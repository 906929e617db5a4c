#pragma once
// Render-thread operations the passes share: making a bound colour target readable (resolve),
// the linear float depth, copying or downsampling one target into another, the post-tonemapping
// capture, unbinding every texture, and the ring of GPU fences that keeps the CPU at most 32
// frames ahead.

#include <cstdint>

#include "render/backend/r_fence.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"

struct GpuQuery;
struct GpuTexture;
struct GfxViewInfo;

constexpr int R_RESOLVE_MODE_COUNT = 12;
constexpr uint32_t R_CAPTURE_LAST_NUMBER = 9999;

// The code material of a resolve mode (mode 0, "hardware", resolves on the device).
const char* R_GetResolveMaterialName(int mode);
void R_ResolveBoundTarget(GfxCmdBufContext context, GpuTexture* destination);
void R_ResolveFloatZ(GfxCmdBufContext context, const GfxViewInfo* view);

// The material a copy of a source size into a destination size draws with.
const char* R_GetCopyScaledMaterialName(int sourceWidth, int sourceHeight, int destWidth, int destHeight,
                                        bool gamma);
void R_CopyTargetScaled(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination,
                        bool fullScreen, bool gamma);

// The screenshot command's request of the next post-tonemapping capture.
void R_RequestPostTonemapCapture(bool lookupTable);
bool R_IsPostTonemapCaptureRequested();
uint32_t R_GetNextCaptureNumber();
void R_CapturePostTonemapFrame(const GfxViewInfo* view, bool fullScreen);
void R_SaveFrameBufferCapture(GfxRenderTargetId target, const char* fileName, bool lookupTable, bool crop,
                              int cropWidth);

void R_UnbindAllTextures();


// Renderer lock helpers.
void R_ReleaseBackendLockIfOwner();
