#pragma once
// The Vulkan implementation behind gpu_device.h; gpu_device.cpp calls it, and the display
// listing takes its physical devices.

#include <vulkan/vulkan.h>

#include "platform/gpu_device.h"

// The physical devices of the process's one instance, listed once (0 without Vulkan).
uint32_t GpuVk_GetPhysicalDevices(VkPhysicalDevice* out, uint32_t max);

bool GpuVk_CreateDevice(char* error, size_t errorSize);
void GpuVk_DestroyDevice();
bool GpuVk_EnumAdapters(uint32_t index, GpuAdapterDesc* out);
uint32_t GpuVk_GetDisplayModeList(uint32_t adapter, GpuDisplayMode* out, uint32_t max);
bool GpuVk_GetDeviceAdapter(GpuAdapterDesc* out);
GpuSwapChain* GpuVk_CreateSwapChain(const GpuSwapChainDesc* desc);
void GpuVk_ReleaseSwapChain(GpuSwapChain* swapChain);
GpuTexture* GpuVk_GetSwapChainBuffer(GpuSwapChain* swapChain, uint32_t index);
GpuResult GpuVk_ResizeBuffers(GpuSwapChain* swapChain, uint32_t width, uint32_t height, GpuFormat format);
// syncInterval 0 presents at once, 1 or more at the vertical blank (the swap chain's mode).
GpuResult GpuVk_Present(GpuSwapChain* swapChain, uint32_t syncInterval, bool testOnly);
// The present mode (a VkPresentModeKHR) of a window's swap chain; -1 for an offscreen one.
int GpuVk_GetPresentMode(GpuSwapChain* swapChain);
bool GpuVk_GetFullscreenState(GpuSwapChain* swapChain);
GpuResult GpuVk_SetFullscreenState(GpuSwapChain* swapChain, bool fullscreen);

GpuCommandBuffer* GpuVk_CreateCommandBuffer();
void GpuVk_ReleaseCommandBuffer(GpuCommandBuffer* cb);
GpuBuffer* GpuVk_CreateBuffer(uint32_t kind, uint32_t byteSize, const void* initialData);
void GpuVk_ReleaseBuffer(GpuBuffer* buffer);
GpuTexture* GpuVk_CreateTexture(const GpuTextureDesc* desc, const void* initialData);
GpuFormat GpuVk_GetViewFormat(const GpuView* view);
GpuTexture* GpuVk_CreateImage(const GpuImageDesc* desc, const GpuSubresourceData* initial);
void GpuVk_ReleaseTexture(GpuTexture* texture);
GpuView* GpuVk_CreateTextureView(GpuViewKind kind, GpuTexture* texture, GpuFormat format, uint32_t firstMip,
                                  uint32_t mipCount);
GpuView* GpuVk_CreateBufferView(GpuViewKind kind, GpuBuffer* buffer, uint32_t first, uint32_t count);
void GpuVk_ReleaseView(GpuView* view);
GpuShader* GpuVk_CreateShader(GpuShaderStage stage, const void* code, size_t byteSize, const int32_t* constants,
                              uint32_t constantCount);
void GpuVk_ReleaseShader(GpuShader* shader);
GpuQuery* GpuVk_CreateQuery(GpuQueryKind kind);
void GpuVk_ReleaseQuery(GpuQuery* query);

bool GpuVk_MapBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, GpuMapMode mode, GpuMapped* out);
void GpuVk_UnmapBuffer(GpuBuffer* buffer);
bool GpuVk_MapTexture(GpuTexture* texture, GpuMapMode mode, GpuMapped* out);
void GpuVk_UnmapTexture(GpuTexture* texture);
void GpuVk_UpdateBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, const GpuBox* box, const void* data);
void GpuVk_UpdateTexture(GpuCommandBuffer* cb, GpuTexture* texture, const GpuBox* box,
                         const void* data, uint32_t rowPitch);
// The next present reports the device lost, as the driver would.
void GpuVk_ForceDeviceLost();
void GpuVk_CopyTexture(GpuCommandBuffer* cb, GpuTexture* dest, uint32_t destSubresource, uint32_t x, uint32_t y,
                       uint32_t z, GpuTexture* src, uint32_t srcSubresource, const GpuBox* box);
void GpuVk_CopyBuffer(GpuCommandBuffer* cb, GpuBuffer* dest, GpuBuffer* src);
void GpuVk_FillBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t value);
void GpuVk_CopyBufferRegion(GpuCommandBuffer* cb, GpuBuffer* dest, uint32_t destOffset, GpuBuffer* src,
                            uint32_t srcOffset, uint32_t bytes);
void GpuVk_ResolveTexture(GpuCommandBuffer* cb, GpuTexture* dest, GpuTexture* src);
void GpuVk_ClearRenderTargetView(GpuCommandBuffer* cb, GpuView* target, const float* rgba);
void GpuVk_ClearDepthStencilView(GpuCommandBuffer* cb, GpuView* view, uint32_t flags, float depth,
                                 uint8_t stencil);
void GpuVk_Flush();
void GpuVk_BeginQuery(GpuCommandBuffer* cb, GpuQuery* query);
void GpuVk_EndQuery(GpuCommandBuffer* cb, GpuQuery* query);
GpuResult GpuVk_GetQueryData(GpuQuery* query, uint64_t* out);
bool GpuVk_FinishCommandList(GpuCommandBuffer* cb);
void GpuVk_ExecuteCommandList(GpuCommandBuffer* cb);
// Validation-layer messages seen since the device was created.
bool GpuVk_IsValidationEnabled();
int GpuVk_GetValidationMessageCount();
uint64_t GpuVk_GetSubmissionCount();
uint64_t GpuVk_GetWaitCount();
uint64_t GpuVk_GetBarrierCount();
void GpuVk_MarkPass(const char* label);
const char* GpuVk_GetLastValidationMessage();

// What a draw reads of its context's bindings (gpu_device.cpp keeps them). Pipelines are made
// on first use and kept, one per set of shaders, input layout, states and target formats;
// viewport, scissor and vertex strides are dynamic, descriptors pushed.
constexpr uint32_t GPU_VK_PIXEL_IMAGES = 4;      // pixel-stage image slots 0..3: bindings 0..3
constexpr uint32_t GPU_VK_VERTEX_CONSTANTS = 2;  // vertex-stage constant slots 0..1: bindings 4..5
constexpr uint32_t GPU_VK_PIXEL_CONSTANTS = 2;   // pixel-stage constant slots 0..1: bindings 6..7
// The tessellation stages, bound only for draws with hull and domain shaders: hull constant
// slots 0..8 at bindings 8..16 (the patch's word index sits in slot 8), domain constant slots
// 0..1 at 17..18, and buffer views read as storage buffers, hull resource slots 0..1 at 19..20
// and domain resource slots 0..1 at 21..22 (an empty slot reads a zeroed buffer).
constexpr uint32_t GPU_VK_HULL_CONSTANTS = 9;
constexpr uint32_t GPU_VK_DOMAIN_CONSTANTS = 2;
constexpr uint32_t GPU_VK_TESS_RESOURCES = 2;  // per stage
constexpr uint32_t GPU_VK_DRAW_CONSTANTS =
    GPU_VK_VERTEX_CONSTANTS + GPU_VK_PIXEL_CONSTANTS + GPU_VK_HULL_CONSTANTS + GPU_VK_DOMAIN_CONSTANTS;
constexpr uint32_t GPU_VK_DRAW_STORAGE = 2 * GPU_VK_TESS_RESOURCES;
constexpr uint32_t GPU_VK_BINDINGS = GPU_VK_PIXEL_IMAGES + GPU_VK_DRAW_CONSTANTS + GPU_VK_DRAW_STORAGE;
static_assert(GPU_VK_BINDINGS <= 32, "a pushed set holds at most 32 descriptors on some devices");
constexpr uint32_t GPU_VK_MAX_PIPELINES = 512;
constexpr uint32_t GPU_VK_MAX_SAMPLERS = 256;  // one per different sampler description
constexpr uint32_t GPU_VK_OCCLUSION_QUERIES = 1024;  // the device's occlusion query pool
constexpr uint32_t GPU_VK_ACTIVE_QUERIES = 16;       // occlusion queries begun and not ended
struct GpuVkDrawState {
  GpuShader* vertexShader;
  GpuShader* pixelShader;
  GpuShader* hullShader;  // both or neither: patches of the hull shader's control points
  GpuShader* domainShader;
  const GpuVertexElement* elements;  // GPU_MAX_BINDINGS entries; a format of 0 ends them
  GpuBuffer* vertexBuffers[GPU_MAX_BINDINGS];
  uint32_t strides[GPU_MAX_BINDINGS];
  uint32_t offsets[GPU_MAX_BINDINGS];
  GpuBuffer* indexBuffer;
  uint32_t indexOffset;
  bool index32;  // 32-bit indices, else 16-bit
  GpuBuffer* vertexConstants[GPU_VK_VERTEX_CONSTANTS];
  GpuBuffer* pixelConstants[GPU_VK_PIXEL_CONSTANTS];
  GpuBuffer* hullConstants[GPU_VK_HULL_CONSTANTS];
  GpuBuffer* domainConstants[GPU_VK_DOMAIN_CONSTANTS];
  GpuView* hullResources[GPU_VK_TESS_RESOURCES];
  GpuView* domainResources[GPU_VK_TESS_RESOURCES];
  GpuView* pixelImages[GPU_VK_PIXEL_IMAGES];
  const GpuStateDesc* pixelSamplers[GPU_VK_PIXEL_IMAGES];  // null: linear, clamped
  GpuView* targets[8];
  GpuView* depthStencil;
  const GpuStateDesc* blend;
  const GpuStateDesc* rasterizer;
  const GpuStateDesc* depthState;
  GpuViewport viewport;
  GpuRect scissor;
  bool hasViewport, hasScissor;
};
struct GpuVkDrawCall {
  uint32_t count;  // vertices, or indices when indexed
  uint32_t first;
  int32_t baseVertex;
  uint32_t instanceCount;
  uint32_t firstInstance;
  bool indexed;
  GpuBuffer* indirectArgs;  // set: the five indexed arguments are read by the GPU from here
  uint32_t indirectOffset;
};
// False when the draw could not be made (no shaders, no target, no pipeline); nothing is drawn.
bool GpuVk_Draw(GpuCommandBuffer* cb, const GpuVkDrawState* state, const GpuVkDrawCall* call);
int GpuVk_GetPipelineCount();
// Bytes of device memory the resources alive hold.
uint64_t GpuVk_GetMemoryInUse();
// Bytes of the memory blocks the device holds them in.
uint64_t GpuVk_GetMemoryReserved();
int GpuVk_GetSamplerCount();

// What a dispatch reads of its context's compute bindings. A slot holds a buffer view or a
// texture view, so each slot has a binding of each kind. Buffer views are bound whole as storage
// buffers: unordered-access slot i at binding i, resource slot i at binding 6 + i, constant slot i
// (a uniform buffer) at binding 14 + i; an empty slot reads a zeroed buffer. Texture views go to
// image bindings: resource slot i is sampled at binding 18 + i (linear, clamped; depth
// unfiltered), unordered-access slot i is a storage image at binding 26 + i, in the general
// layout; an empty one reads a zero texel. The 32 bindings are what every device pushes. A
// pipeline is made per shader on first use. Every dispatch is fenced from the work before and
// after it, as Direct3D 11's implicit hazards are.
constexpr uint32_t GPU_VK_COMPUTE_UAVS = 6;
constexpr uint32_t GPU_VK_COMPUTE_RESOURCES = 8;
constexpr uint32_t GPU_VK_COMPUTE_CONSTANTS = 4;
constexpr uint32_t GPU_VK_COMPUTE_SAMPLED_IMAGES = GPU_VK_COMPUTE_RESOURCES;
constexpr uint32_t GPU_VK_COMPUTE_STORAGE_IMAGES = GPU_VK_COMPUTE_UAVS;
constexpr uint32_t GPU_VK_COMPUTE_BUFFER_BINDINGS = GPU_VK_COMPUTE_UAVS + GPU_VK_COMPUTE_RESOURCES + GPU_VK_COMPUTE_CONSTANTS;
constexpr uint32_t GPU_VK_COMPUTE_BINDINGS =
    GPU_VK_COMPUTE_BUFFER_BINDINGS + GPU_VK_COMPUTE_SAMPLED_IMAGES + GPU_VK_COMPUTE_STORAGE_IMAGES;
static_assert(GPU_VK_COMPUTE_BINDINGS <= 32, "a pushed set holds at most 32 descriptors on some devices");
struct GpuVkDispatchState {
  GpuShader* shader;
  GpuView* uavs[GPU_VK_COMPUTE_UAVS];
  GpuView* resources[GPU_VK_COMPUTE_RESOURCES];
  GpuBuffer* constants[GPU_VK_COMPUTE_CONSTANTS];
};
// False when nothing was recorded (no compute shader, no pipeline, an empty grid).
bool GpuVk_DispatchBound(GpuCommandBuffer* cb, const GpuVkDispatchState* state, uint32_t x, uint32_t y, uint32_t z);
