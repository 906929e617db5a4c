#pragma once
// The graphics device: every operation the renderer's back end asks of the GPU, the display
// outputs and the swap chain, one function each. Two implementations sit behind it: Vulkan,
// and a recording device that keeps a log of every call (for tests and machines without a
// GPU). Command buffers stand for deferred contexts: each is recorded by one thread at a time
// and executed on the immediate context in the order the caller submits them; a null command
// buffer names the immediate context.

#include <cstddef>
#include <cstdint>

struct GpuBuffer;
struct GpuTexture;
struct GpuView;  // render-target, depth-stencil, shader-resource or unordered-access view
struct GpuState;  // blend, depth-stencil, rasterizer or sampler state
struct GpuShader;
struct GpuInputLayout;
struct GpuQuery;
struct GpuCommandBuffer;
struct GpuSwapChain;

enum GpuBackend : int {
  GPU_BACKEND_NONE = 0,
  GPU_BACKEND_RECORDING = 1,
  GPU_BACKEND_VULKAN = 2,
};

// Buffer kinds (combined with one usage).
constexpr uint32_t GPU_BUFFER_VERTEX = 0x1;
constexpr uint32_t GPU_BUFFER_INDEX = 0x2;
constexpr uint32_t GPU_BUFFER_CONSTANT = 0x4;
constexpr uint32_t GPU_BUFFER_RAW = 0x8;
constexpr uint32_t GPU_BUFFER_STRUCTURED = 0x10;
constexpr uint32_t GPU_BUFFER_DYNAMIC = 0x100;
constexpr uint32_t GPU_BUFFER_IMMUTABLE = 0x200;
constexpr uint32_t GPU_BUFFER_STAGING = 0x400;  // CPU read-back
// On Vulkan only dynamic and staging buffers can be mapped: the others are device memory,
// written at creation, by Gpu_UpdateSubresource and by copies (the recording device maps any).

// Texture bindings.
constexpr uint32_t GPU_TEXTURE_RENDER_TARGET = 0x1;
constexpr uint32_t GPU_TEXTURE_DEPTH_STENCIL = 0x2;
constexpr uint32_t GPU_TEXTURE_SHADER_RESOURCE = 0x4;
constexpr uint32_t GPU_TEXTURE_UNORDERED_ACCESS = 0x8;
constexpr uint32_t GPU_TEXTURE_STAGING = 0x10;  // CPU read-back

enum GpuFormat : uint32_t {
  GPU_FORMAT_UNKNOWN = 0,
  GPU_FORMAT_R32G32B32A32_FLOAT = 2,
  GPU_FORMAT_R32G32B32_FLOAT = 6,
  GPU_FORMAT_R32G32_FLOAT = 16,
  GPU_FORMAT_R16G16B16A16_FLOAT = 10,
  GPU_FORMAT_D32_FLOAT_S8X24_UINT = 20,
  GPU_FORMAT_R10G10B10A2_UNORM = 24,
  GPU_FORMAT_R11G11B10_FLOAT = 26,
  GPU_FORMAT_R8G8B8A8_UNORM = 28,
  GPU_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
  GPU_FORMAT_R16G16_FLOAT = 34,
  GPU_FORMAT_R16G16_SNORM = 37,
  GPU_FORMAT_D32_FLOAT = 40,
  GPU_FORMAT_R32_FLOAT = 41,
  GPU_FORMAT_R32_UINT = 42,
  GPU_FORMAT_D24_UNORM_S8_UINT = 45,
  GPU_FORMAT_R8G8_UNORM = 49,
  GPU_FORMAT_R8G8_SNORM = 51,
  GPU_FORMAT_R16_FLOAT = 54,
  GPU_FORMAT_R8_UNORM = 61,
  GPU_FORMAT_A8_UNORM = 65,
  GPU_FORMAT_B8G8R8A8_UNORM = 87,
  // Typeless families: an image of one is made in a member format and viewed in any of them.
  GPU_FORMAT_R32G8X24_TYPELESS = 19,
  GPU_FORMAT_R32_FLOAT_X8X24_TYPELESS = 21,
  GPU_FORMAT_R8G8B8A8_TYPELESS = 27,
  GPU_FORMAT_R32_TYPELESS = 39,
  GPU_FORMAT_R24G8_TYPELESS = 44,
  GPU_FORMAT_R24_UNORM_X8_TYPELESS = 46,
  GPU_FORMAT_R16_TYPELESS = 53,
  GPU_FORMAT_D16_UNORM = 55,
  GPU_FORMAT_R16_UNORM = 56,
  GPU_FORMAT_R16_UINT = 57,
  // Block-compressed: 4 x 4 texel blocks of 8 (BC1, BC4) or 16 bytes.
  GPU_FORMAT_BC1_TYPELESS = 70,
  GPU_FORMAT_BC1_UNORM = 71,
  GPU_FORMAT_BC1_UNORM_SRGB = 72,
  GPU_FORMAT_BC2_TYPELESS = 73,
  GPU_FORMAT_BC2_UNORM = 74,
  GPU_FORMAT_BC2_UNORM_SRGB = 75,
  GPU_FORMAT_BC3_TYPELESS = 76,
  GPU_FORMAT_BC3_UNORM = 77,
  GPU_FORMAT_BC3_UNORM_SRGB = 78,
  GPU_FORMAT_BC4_UNORM = 80,
  GPU_FORMAT_BC5_UNORM = 83,
  GPU_FORMAT_BC5_SNORM = 84,
  GPU_FORMAT_BC6H_UF16 = 95,
  GPU_FORMAT_BC6H_SF16 = 96,
  GPU_FORMAT_BC7_TYPELESS = 97,
  GPU_FORMAT_BC7_UNORM = 98,
  GPU_FORMAT_BC7_UNORM_SRGB = 99,
};
// Bytes per texel (0 for a format the device does not know, and for block-compressed ones).
uint32_t Gpu_FormatBytes(GpuFormat format);
// Bytes per 4 x 4 block of a block-compressed format, 0 for any other.
uint32_t Gpu_FormatBlockBytes(GpuFormat format);
// Bytes of one row of texels (of blocks, for block-compressed formats) and of one w x h slice.
uint32_t Gpu_RowPitch(GpuFormat format, uint32_t width);
uint64_t Gpu_SlicePitch(GpuFormat format, uint32_t width, uint32_t height);
// The sRGB variant of a format, or the format itself when it has none.
GpuFormat Gpu_SrgbFormat(GpuFormat format);

enum GpuViewKind : int {
  GPU_VIEW_RENDER_TARGET = 0,
  GPU_VIEW_DEPTH_STENCIL = 1,
  GPU_VIEW_SHADER_RESOURCE = 2,
  GPU_VIEW_UNORDERED_ACCESS = 3,
};

enum GpuStateKind : int {
  GPU_STATE_BLEND = 0,
  GPU_STATE_DEPTH_STENCIL = 1,
  GPU_STATE_RASTERIZER = 2,
  GPU_STATE_SAMPLER = 3,
};

enum GpuShaderStage : int {
  GPU_STAGE_VERTEX = 0,
  GPU_STAGE_HULL = 1,
  GPU_STAGE_DOMAIN = 2,
  GPU_STAGE_PIXEL = 3,
  GPU_STAGE_COMPUTE = 4,
  GPU_STAGE_COUNT = 5,
};

enum GpuQueryKind : int {
  GPU_QUERY_EVENT = 0,
  GPU_QUERY_OCCLUSION = 1,
};

enum GpuMapMode : int {
  GPU_MAP_WRITE_DISCARD = 0,
  GPU_MAP_READ = 1,
  GPU_MAP_WRITE = 2,  // keeps what the resource holds
  // Keeps what it holds and waits for nothing: the writer touches no bytes that work already
  // recorded still reads (a buffer appended to within a frame).
  GPU_MAP_WRITE_NO_OVERWRITE = 3,
};

// Results of the operations that can fail without being fatal.
enum GpuResult : int {
  GPU_OK = 0,
  GPU_NOT_READY = 1,  // a query has no answer yet
  GPU_OCCLUDED = 0x087A0001,
  GPU_ERROR = -1,
  GPU_DEVICE_LOST = -2,  // a present found the device lost
};

constexpr int GPU_MAX_DESC_NAME = 128;
constexpr int GPU_MAX_BINDINGS = 16;
constexpr uint32_t GPU_MAX_SHADER_CONSTANTS = 4;  // specialisation constants of a shader

struct GpuAdapterDesc {
  char name[GPU_MAX_DESC_NAME];
  uint32_t vendorId, deviceId;
  uint64_t dedicatedVideoMemory;
  uint64_t sharedSystemMemory;
};
struct GpuOutputDesc {
  char name[GPU_MAX_DESC_NAME];
  int32_t left, top, right, bottom;
};
struct GpuDisplayMode {
  uint32_t width, height;
  uint32_t refreshNumerator, refreshDenominator;
};
struct GpuTextureDesc {
  uint32_t width, height, depth;  // depth 1 for two-dimensional textures
  uint32_t mipLevels;
  uint32_t sampleCount;
  GpuFormat format;
  uint32_t bindFlags;  // GPU_TEXTURE_*
};
// Images of every map type with a mip chain and one set of texels per layer and mip (layer
// major: a cube's six faces are its layers, in +x -x +y -y +z -z order). A typeless format makes
// an image viewable in every member of its family; a view in the typed formats names them.
enum GpuImageKind : int {
  GPU_IMAGE_1D = 0,
  GPU_IMAGE_2D = 1,
  GPU_IMAGE_3D = 2,
  GPU_IMAGE_CUBE = 3,
  GPU_IMAGE_2D_ARRAY = 4,
};
struct GpuImageDesc {
  GpuImageKind kind;
  uint32_t width, height, depth;  // 1 where the kind has no such extent
  uint32_t layers;                // 2-D arrays; 6 is implied for cubes
  uint32_t mipLevels;             // 0: the whole chain down to 1 x 1
  GpuFormat format;
  uint32_t bindFlags;  // GPU_TEXTURE_*
};
struct GpuSubresourceData {
  const void* data;
  uint32_t rowPitch;    // bytes between rows of texels (of blocks)
  uint32_t slicePitch;  // bytes between the slices of a volume
};
// Null when the device cannot make it (or without a device); initial may be null.
GpuTexture* Gpu_CreateImage(const GpuImageDesc* desc, const GpuSubresourceData* initial);
// The mip levels an image of that description has.
uint32_t Gpu_ImageMipLevels(const GpuImageDesc* desc);

// State objects keep their description whole; the implementation reads what it needs. A blend
// description is {alpha to coverage, independent, then 8 targets of {enable (low 4 bits) and
// write mask (high 4 bits), source, destination, operation, and the three of alpha}} in
// Direct3D 11's numbering; a rasterizer description begins {fill wireframe, cull mode 1 none,
// 2 front, 3 back}; a depth-stencil description begins {depth test on, depth write, comparison
// 1 never .. 8 always}; a sampler description is {filter, address u, v, w (1 wrap, 2 mirror, 3 clamp,
// 4 border, 5 mirror once), f32 mip LOD bias, u32 maximum anisotropy, u32 comparison, f32 border
// colour[4], f32 minimum LOD, f32 maximum LOD}. A draw clips to the bound scissor rectangle.
struct GpuStateDesc {
  GpuStateKind kind;
  uint8_t bytes[64];
};
// semantic: the vertex shader's input location; format: a GpuFormat (0 ends a layout);
// perInstance: the stream advances once per instance, not per vertex (every element of a stream
// says the same).
struct GpuVertexElement {
  uint32_t semantic, format, stream, offset;
  uint32_t perInstance;
};
struct GpuViewport {
  float x, y, width, height, minDepth, maxDepth;
};
struct GpuRect {
  int32_t left, top, right, bottom;
};
struct GpuBox {
  uint32_t left, top, front, right, bottom, back;
};
struct GpuMapped {
  void* data;
  uint32_t rowPitch;
  uint32_t depthPitch;
};
struct GpuSwapChainDesc {
  uint32_t width, height;
  GpuFormat format;
  uint32_t bufferCount;
  bool windowed;
  void* window;  // the SDL window, whose thread makes the swap chain; null: an offscreen target
};

// Before the process starts any thread: without a display, Mesa's device-selection layer is
// told not to look for one (it would only complain on standard error).
void Gpu_PrepareProcess();

// The device.
bool Gpu_CreateDevice(GpuBackend backend);  // feature level 11_0 or its equal only
void Gpu_DestroyDevice();
GpuBackend Gpu_GetBackend();
// Raised by every device made: objects of an earlier serial belong to a device that is gone.
uint32_t Gpu_GetDeviceSerial();
// The last failure's text ("" when none).
const char* Gpu_GetLastError();

// Factory, adapters and outputs.
bool Gpu_EnumAdapters(uint32_t index, GpuAdapterDesc* out);
bool Gpu_EnumOutputs(uint32_t adapter, uint32_t index, GpuOutputDesc* out);
// Display modes in R8G8B8A8_UNORM; returns how many exist (at most max are written).
uint32_t Gpu_GetDisplayModeList(uint32_t adapter, uint32_t output, GpuDisplayMode* out, uint32_t max);
// The feature level a device on that adapter would have (0 when none can be made).
uint32_t Gpu_GetAdapterFeatureLevel(uint32_t adapter);
// The adapter of the device (its DXGI device's adapter).
bool Gpu_GetDeviceAdapter(GpuAdapterDesc* out);
GpuSwapChain* Gpu_CreateSwapChain(const GpuSwapChainDesc* desc);
void Gpu_MakeWindowAssociation(void* window, uint32_t flags);

// Resources and views.
GpuCommandBuffer* Gpu_CreateCommandBuffer();
void Gpu_ReleaseCommandBuffer(GpuCommandBuffer* cb);
// Null when the device has none left; a buffer out of memory is fatal to the caller.
GpuBuffer* Gpu_CreateBuffer(uint32_t kind, uint32_t byteSize, const void* initialData);
void Gpu_ReleaseBuffer(GpuBuffer* buffer);
GpuTexture* Gpu_CreateTexture(const GpuTextureDesc* desc, const void* initialData);
void Gpu_ReleaseTexture(GpuTexture* texture);
GpuView* Gpu_CreateTextureView(GpuViewKind kind, GpuTexture* texture, GpuFormat format);
// A view of mip levels firstMip .. firstMip + mipCount - 1 (mipCount 0: to the last); a view drawn
// into addresses firstMip alone.
GpuView* Gpu_CreateTextureMipView(GpuViewKind kind, GpuTexture* texture, GpuFormat format, uint32_t firstMip,
                                  uint32_t mipCount);
GpuView* Gpu_CreateBufferView(GpuViewKind kind, GpuBuffer* buffer, uint32_t firstElement,
                              uint32_t elementCount);
void Gpu_ReleaseView(GpuView* view);
// The format a texture view was made in (the texture's own for GPU_FORMAT_UNKNOWN).
GpuFormat Gpu_GetViewFormat(const GpuView* view);
// Null when the state cannot be made.
GpuState* Gpu_CreateState(const GpuStateDesc* desc);
void Gpu_ReleaseState(GpuState* state);
GpuShader* Gpu_CreateShader(GpuShaderStage stage, const void* code, size_t byteSize);
// The module with its specialisation constants 0 .. count - 1 set to `constants` (ints): the
// device compiles the program for those values, so that branches and loop counts they decide
// cost nothing where the program runs. Null past GPU_MAX_SHADER_CONSTANTS.
GpuShader* Gpu_CreateSpecializedShader(GpuShaderStage stage, const void* code, size_t byteSize,
                                       const int32_t* constants, uint32_t count);
void Gpu_ReleaseShader(GpuShader* shader);
GpuInputLayout* Gpu_CreateInputLayout(const GpuVertexElement* elements, uint32_t count,
                                      const GpuShader* vertexShader);
void Gpu_ReleaseInputLayout(GpuInputLayout* layout);
GpuQuery* Gpu_CreateQuery(GpuQueryKind kind);
void Gpu_ReleaseQuery(GpuQuery* query);

// Context operations (cb null: the immediate context).
void Gpu_SetShader(GpuCommandBuffer* cb, GpuShaderStage stage, GpuShader* shader);
void Gpu_SetInputLayout(GpuCommandBuffer* cb, GpuInputLayout* layout);
void Gpu_SetVertexBuffers(GpuCommandBuffer* cb, uint32_t first, uint32_t count,
                          GpuBuffer* const* buffers, const uint32_t* strides, const uint32_t* offsets);
// format: GPU_FORMAT_R16_UINT or GPU_FORMAT_R32_UINT indices (any other reads as 16-bit).
void Gpu_SetIndexBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, GpuFormat format, uint32_t offset);
void Gpu_SetConstantBuffers(GpuCommandBuffer* cb, GpuShaderStage stage, uint32_t first,
                            uint32_t count, GpuBuffer* const* buffers);
void Gpu_SetShaderResources(GpuCommandBuffer* cb, GpuShaderStage stage, uint32_t first,
                            uint32_t count, GpuView* const* views);
void Gpu_SetSamplers(GpuCommandBuffer* cb, GpuShaderStage stage, uint32_t first, uint32_t count,
                     GpuState* const* samplers);
void Gpu_SetUnorderedAccessViews(GpuCommandBuffer* cb, uint32_t first, uint32_t count,
                                 GpuView* const* views);
void Gpu_SetRenderTargets(GpuCommandBuffer* cb, uint32_t count, GpuView* const* targets,
                          GpuView* depthStencil);
void Gpu_SetViewports(GpuCommandBuffer* cb, uint32_t count, const GpuViewport* viewports);
void Gpu_SetScissorRects(GpuCommandBuffer* cb, uint32_t count, const GpuRect* rects);
void Gpu_SetRasterizerState(GpuCommandBuffer* cb, GpuState* state);
void Gpu_SetDepthStencilState(GpuCommandBuffer* cb, GpuState* state, uint32_t stencilRef);
void Gpu_SetBlendState(GpuCommandBuffer* cb, GpuState* state, const float* blendFactor,
                       uint32_t sampleMask);
bool Gpu_MapBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, GpuMapMode mode, GpuMapped* out);
void Gpu_UnmapBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer);
bool Gpu_MapTexture(GpuTexture* texture, uint32_t subresource, GpuMapMode mode, GpuMapped* out);
void Gpu_UnmapTexture(GpuTexture* texture, uint32_t subresource);
void Gpu_UpdateSubresource(GpuCommandBuffer* cb, GpuBuffer* buffer, const GpuBox* box,
                           const void* data, uint32_t rowPitch);
void Gpu_UpdateTexture(GpuCommandBuffer* cb, GpuTexture* texture, uint32_t subresource,
                       const GpuBox* box, const void* data, uint32_t rowPitch);
void Gpu_CopyResource(GpuCommandBuffer* cb, GpuTexture* dest, GpuTexture* src);
void Gpu_CopyBuffer(GpuCommandBuffer* cb, GpuBuffer* dest, GpuBuffer* src);
// bytes (a multiple of 4) from offset (one of 4) of the buffer set to the 32-bit value, in the
// order of the buffer's other commands; nothing when the range passes the buffer.
void Gpu_FillBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t value);
// bytes from srcOffset of src to destOffset of dest; nothing when either range passes its buffer.
void Gpu_CopyBufferRegion(GpuCommandBuffer* cb, GpuBuffer* dest, uint32_t destOffset, GpuBuffer* src,
                          uint32_t srcOffset, uint32_t bytes);
void Gpu_CopySubresourceRegion(GpuCommandBuffer* cb, GpuTexture* dest, uint32_t destSubresource,
                               uint32_t x, uint32_t y, uint32_t z, GpuTexture* src,
                               uint32_t srcSubresource, const GpuBox* box);
void Gpu_ResolveSubresource(GpuCommandBuffer* cb, GpuTexture* dest, uint32_t destSubresource,
                            GpuTexture* src, uint32_t srcSubresource, GpuFormat format);
void Gpu_ClearRenderTargetView(GpuCommandBuffer* cb, GpuView* target, const float* rgba);
void Gpu_ClearDepthStencilView(GpuCommandBuffer* cb, GpuView* view, uint32_t flags, float depth,
                               uint8_t stencil);
void Gpu_Draw(GpuCommandBuffer* cb, uint32_t vertexCount, uint32_t firstVertex);
void Gpu_DrawIndexed(GpuCommandBuffer* cb, uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex);
void Gpu_DrawIndexedInstanced(GpuCommandBuffer* cb, uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex,
                              int32_t baseVertex, uint32_t firstInstance);
// The five u32 arguments of DrawIndexedInstanced (index count, instance count, first index,
// base vertex, first instance) read by the GPU from args at byteOffset.
void Gpu_DrawIndexedInstancedIndirect(GpuCommandBuffer* cb, GpuBuffer* args, uint32_t byteOffset);
void Gpu_Dispatch(GpuCommandBuffer* cb, uint32_t x, uint32_t y, uint32_t z);
void Gpu_ClearState(GpuCommandBuffer* cb);
void Gpu_Flush();
// An occlusion query counts the samples the draws between its begin and its end pass; an event
// query has only an end.
void Gpu_BeginQuery(GpuCommandBuffer* cb, GpuQuery* query);
void Gpu_EndQuery(GpuCommandBuffer* cb, GpuQuery* query);
// GPU_OK with the answer, GPU_NOT_READY while the GPU has not reached the query.
GpuResult Gpu_GetQueryData(GpuQuery* query, uint64_t* out);
// Marks where a pass of the immediate context begins, for the per-pass GPU times that
// Q7_GPU_PASS_TIMES=<file> writes (Vulkan only; nothing otherwise); marks of one label add up.
// A pass lasts until the next mark or the frame's present.
void Gpu_MarkPass(const char* label);
// Closes a command buffer's recording; it can then be executed once.
bool Gpu_FinishCommandList(GpuCommandBuffer* cb);
// Runs a finished command buffer on the immediate context; the context's state is not restored.
void Gpu_ExecuteCommandList(GpuCommandBuffer* cb);

// Swap chain.
GpuTexture* Gpu_GetSwapChainBuffer(GpuSwapChain* swapChain, uint32_t index);
bool Gpu_GetFullscreenState(GpuSwapChain* swapChain);
GpuResult Gpu_SetFullscreenState(GpuSwapChain* swapChain, bool fullscreen);
GpuResult Gpu_ResizeTarget(GpuSwapChain* swapChain, uint32_t width, uint32_t height);
GpuResult Gpu_ResizeBuffers(GpuSwapChain* swapChain, uint32_t count, uint32_t width,
                            uint32_t height, GpuFormat format);
// syncInterval 0..4; testOnly checks whether the window is occluded without presenting.
GpuResult Gpu_Present(GpuSwapChain* swapChain, uint32_t syncInterval, bool testOnly);
void Gpu_ReleaseSwapChain(GpuSwapChain* swapChain);

// Vulkan's validation layers: whether they watch the device, and the warnings and errors they
// reported since it was created (0 and "" on the recording device).
bool Gpu_IsValidationEnabled();
// Vulkan: the next present reports the device lost.
void Gpu_ForceDeviceLostForTest();
int Gpu_GetValidationMessageCount();
// Submissions of work to the Vulkan queue since the device was made, and the times the processor
// blocked until the GPU had run work, and the pipeline barriers recorded (0 on other devices).
uint64_t Gpu_GetSubmissionCount();
uint64_t Gpu_GetWaitCount();
uint64_t Gpu_GetBarrierCount();
const char* Gpu_GetLastValidationMessage();

// Deferred contexts alive at once, each with its own bound state.
constexpr int GPU_MAX_DEFERRED_STATES = 64;

// The recording device's log: one line per call ("CreateBuffer kind=0x101 size=96"), oldest
// first; the log keeps the newest GPU_RECORD_CAPACITY lines.
constexpr int GPU_RECORD_CAPACITY = 4096;
constexpr int GPU_RECORD_LINE = 96;
int Gpu_GetRecordCount();
const char* Gpu_GetRecord(int index);
void Gpu_ClearRecords();
// How many recorded calls begin with that operation name.
int Gpu_CountRecords(const char* operation);
