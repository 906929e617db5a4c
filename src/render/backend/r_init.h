#pragma once
// The renderer's start: the configuration the client hands over, the window, the graphics
// device with its swap chain and device-wide resources, and the video configuration they give.

#include <cstddef>
#include <cstdint>

#include "render/backend/r_display.h"
#include "render/backend/r_thread.h"
#include "render/backend/r_window.h"

struct GpuSwapChain;
struct GpuSwapChainDesc;
struct GpuCommandBuffer;
struct GpuTexture;

// The start-up record the client hands over once.
struct GfxConfiguration {
  uint32_t ready;  // only its first byte is written, by the renderer
  uint32_t frontEndA;
  uint32_t modelLightingCapacity;  // units of 4096 dynamic entries
  uint32_t entityCount;
  uint32_t entnumNone;
  uint32_t entnumWorld;
  uint32_t frontEndB, frontEndC;
  const char* zoneNames[4];
  uint64_t reserved;
  uint8_t fullscreenDefault;
  uint16_t fullscreenFlags;
};
static_assert(sizeof(GfxConfiguration) == 80);
static_assert(offsetof(GfxConfiguration, zoneNames) == 32);
static_assert(offsetof(GfxConfiguration, fullscreenDefault) == 72);
static_assert(offsetof(GfxConfiguration, fullscreenFlags) == 74);


constexpr int R_MAX_WINDOW_TARGETS = 1;
struct GfxWindowTarget {
  void* hwnd;
  GpuSwapChain* swapChain;
  GpuTexture* backBuffer;  // the render targets' frame buffer views are made from it
  uint32_t bufferWidth, bufferHeight;
  void* fullscreenOutput;
  uint32_t exclusiveFullscreen;
  GfxDisplayModeDesc fullscreenMode;
  uint32_t windowMode;  // R_WINDOW_MODE_*, as last applied
};

constexpr int R_DEFERRED_CONTEXT_COUNT = 11;
constexpr int R_EVENT_QUERY_COUNT = 32;
// Swap-chain results (0 is success).
constexpr int32_t R_HRESULT_FAIL = -1;

constexpr uint32_t R_VENDOR_NVIDIA = 0x10DE;
constexpr uint32_t R_VENDOR_AMD = 0x1002;
constexpr uint32_t R_VENDOR_AMD_ALT = 0x1022;

// Renderer start-up at core start: the render thread, parked until the first R_Init.
void R_InitRenderer();
void R_StartBackEnd();
void R_SetConfiguration(const GfxConfiguration* config);
const GfxConfiguration* R_GetConfiguration();
// Every renderer start from the client: the window and device on the first, re-registrations
// after; the published video configuration is copied out.
void R_Init(GfxVidConfig* vidConfigOut);
void R_ResetBackEndState();
void R_InitGraphics();
bool R_InitGraphicsApi(GfxWindowParms* parms);
// False when no device could be made: the caller lowers the settings and tries again.
bool R_CreateDevice(GfxWindowParms* parms);
bool R_CreateGameWindow(GfxWindowParms* parms);
// Releases what R_CreateDevice made, in reverse order (the window stays).
void R_DestroyDevice();
// The device's resources; with keepDevice the queries stay (a restart on the same device).
void R_ReleaseDeviceResources(bool keepDevice);
// The renderer's zones other than the permanent ones, the device's resources, the window with its
// thread, and the device.
void R_DestroyDeviceAndWindow();
// Zones a full renderer shutdown unloads: front end, map, transient, background and quiet.
constexpr uint32_t R_RESTART_UNLOAD_ZONE_FLAGS = 0x546;
// The client's renderer shutdowns: a restart keeps device and window; destroyWindow ends both.
void R_Shutdown(bool destroyWindow, int worldFlag);
bool R_IsBackEndInitialised();
bool R_CreateDeviceResources(bool keepDevice);
void R_SetupSwapChainDesc(const GfxWindowParms* parms, GpuSwapChainDesc* desc);
int32_t R_CreateSwapChain(const GfxWindowParms* parms, GpuSwapChain** swapChainOut);
// Loads "code_post_gfx_mp", "ui_mp" and "common_mp" (the shared zone the server frame waits for).
void R_LoadRendererZones();
// Not built yet: the shader pre-upload loop's per-frame step.
void R_PreuploadShaders();

void R_DetectGpuVendor();
// The vendor libraries have no counterpart here: both report failure and their features stay off.
bool R_InitNvidiaApi();
bool R_InitAmdExtension();
bool R_SetSliResourceHint(GpuTexture* resource);

bool R_IsDeviceCreated();
uint64_t R_GetAdapterDesc();
uint64_t R_GetAdapterSharedMemory();
const char* R_ErrorDescription(int32_t result);
GfxWindowTarget* R_GetWindowTarget(int index);
uint32_t R_GetWindowTargetCount();
GpuCommandBuffer* R_GetDeferredContext(int index);
// Tests: the deferred contexts without a device made by R_CreateDevice (null: none).
void R_SetDeferredContextsForTest(GpuCommandBuffer* const* contexts);
// The frame's event query (null before the device resources exist).
struct GpuQuery* R_GetFrameEventQuery();
// One of the R_EVENT_QUERY_COUNT event queries of the GPU fence ring.
struct GpuQuery* R_GetEventQuery(int index);
// Enters or leaves full screen on the window's thread (its swap chain and output).
int32_t R_SetFullscreenState(bool fullscreen);
// The vendor's multi-GPU library: none exists here.
bool R_InitAgs();
void R_ShutdownAgs();

// Tests: device creation through another function (null: the device layer's).
void R_SetCreateDeviceHookForTest(bool (*create)(int backend));
