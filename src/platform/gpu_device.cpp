/*
 * Gives the renderer one Direct3D 11 shaped interface over two devices: Vulkan, reached through
 * the GpuVk_ calls, and a recording device that keeps plain CPU memory. A call typically writes a
 * line to a fixed-size log, then forwards to Vulkan or works on the handle's RecObject. The Set
 * calls only store pointers in a ContextState, one for the immediate context and one for each
 * deferred context; a draw or dispatch copies that state into a struct for Vulkan. Releasing a
 * buffer or view first clears it from these states. A device must be created first, since the
 * current backend decides where calls go.
 */
#include "platform/gpu_device.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_set>

#include "platform/gpu_vulkan.h"

// The recording device's objects: what was asked for, and CPU memory behind every buffer and
// texture so that maps and copies behave.
namespace {

// Values start at 1, so the zeroed memory Rec_New begins with matches no kind until the kind is
// set.
enum RecKind : uint32_t {
  REC_BUFFER = 1,
  REC_TEXTURE,
  REC_VIEW,
  REC_STATE,
  REC_SHADER,
  REC_LAYOUT,
  REC_QUERY,
  REC_COMMAND_BUFFER,
  REC_SWAP_CHAIN,
};

// One record stands behind the recording device's handles for buffers, textures, views, shaders,
// queries, deferred contexts and swap chains. It is allocated with calloc and released with free,
// so it must stay plain data: a member with a constructor or destructor would never have it run.
struct RecObject {
  RecKind kind;
  uint32_t id;
  // Size of data. It is 0 for kinds without memory of their own, and data is then null.
  uint32_t bytes;
  uint8_t* data;
  // Filled whole for textures. A texture view sets only the format in it, which Gpu_GetViewFormat
  // reads back.
  GpuTextureDesc desc;
  RecObject* target;  // a view's resource, a swap chain's buffer
  bool finished;
  bool fullscreen;
};

// What a context has bound: kept on the CPU by both implementations, since the drawing passes
// that read it belong to the renderer above.
struct ContextState {
  // Indexed by GpuShaderStage. The pointers in this struct are borrowed: binding takes no
  // reference, and null means that nothing is bound. Resetting a context is therefore a plain
  // assignment of an empty value.
  GpuShader* shaders[GPU_STAGE_COUNT];
  GpuInputLayout* layout;
  // The three vertex arrays run in parallel: slot i takes its stride and offset from the same
  // index.
  GpuBuffer* vertexBuffers[GPU_MAX_BINDINGS];
  uint32_t strides[GPU_MAX_BINDINGS];
  uint32_t offsets[GPU_MAX_BINDINGS];
  GpuBuffer* indexBuffer;
  GpuFormat indexFormat;
  uint32_t indexOffset;
  GpuBuffer* vertexConstants[GPU_VK_VERTEX_CONSTANTS];
  GpuBuffer* pixelConstants[GPU_VK_PIXEL_CONSTANTS];
  GpuBuffer* hullConstants[GPU_VK_HULL_CONSTANTS];
  GpuBuffer* domainConstants[GPU_VK_DOMAIN_CONSTANTS];
  GpuView* hullResources[GPU_VK_TESS_RESOURCES];
  GpuView* domainResources[GPU_VK_TESS_RESOURCES];
  GpuView* pixelImages[GPU_VK_PIXEL_IMAGES];
  // Samplers share the slot count of the pixel images.
  GpuState* pixelSamplers[GPU_VK_PIXEL_IMAGES];
  GpuBuffer* computeConstants[GPU_VK_COMPUTE_CONSTANTS];
  GpuView* computeResources[GPU_VK_COMPUTE_RESOURCES];
  GpuView* computeUavs[GPU_VK_COMPUTE_UAVS];
  GpuView* targets[8];
  GpuView* depthStencil;
  GpuState* rasterizer;
  GpuState* depthState;
  GpuState* blend;
  // The counts are stored as the caller passed them, but draws only ask whether they are above
  // zero, which tells a set viewport or scissor from a stale one.
  uint32_t viewportCount;
  uint32_t scissorCount;
  GpuViewport viewport;  // the first of each
  GpuRect scissor;
};

// State shared by every call here. The log, the deferred slots and the live set each have their
// own mutex; the remaining members, such as the backend, the immediate state and the last error,
// are read and written without one.
struct GpuGlobals {
  GpuBackend backend;
  std::mutex logMutex;
  char records[GPU_RECORD_CAPACITY][GPU_RECORD_LINE];
  // Index of the oldest line. Line i of the log is at (recordStart + i) % GPU_RECORD_CAPACITY,
  // which the readers below depend on.
  int recordStart;
  int recordCount;
  // Keeps counting across devices, so a record's id in the log is not reused when the device is
  // made again.
  std::atomic<uint32_t> nextId;
  ContextState immediate;
  // Each deferred context binds its own state: draw jobs record on them while the render thread
  // draws on the immediate one. A slot is claimed at creation under the mutex; the lookup reads
  // the handles without it (a context is looked up only by the thread recording on it).
  std::mutex deferredMutex;
  // Entry i owns deferredStates[i]; a null entry marks the slot as free.
  std::atomic<GpuCommandBuffer*> deferredHandles[GPU_MAX_DEFERRED_STATES];
  ContextState deferredStates[GPU_MAX_DEFERRED_STATES];
  char lastError[256];
  uint32_t serial;  // devices made so far
  // The recording device's objects: what their owners never released goes with the device, as
  // a real device's does.
  std::mutex liveMutex;
  std::unordered_set<RecObject*> live;
};

// Static storage, so members without a constructor start out zeroed.
GpuGlobals s_gpu;

}  // namespace

// Declared apart from its definition because GCC does not accept the attribute on a function
// definition. With it the compiler checks the arguments against the format string.
static void Gpu_Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void Gpu_Log(const char* fmt, ...) {
  // Formatted before the lock: draw jobs on every worker log each draw.
  char line[GPU_RECORD_LINE];
  // vsnprintf cuts a longer message to fit and ends it with a zero, so a stored line is a proper
  // string of at most GPU_RECORD_LINE - 1 characters.
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(s_gpu.logMutex);
  // The slot after the newest line. When the ring is full this is the oldest line, which is
  // overwritten, and the start moves on by one. With a capacity of 4, a start of 1 and a count of
  // 4, the slot is (1 + 4) % 4 = 1 and the start becomes 2.
  int slot = (s_gpu.recordStart + s_gpu.recordCount) % GPU_RECORD_CAPACITY;
  if (s_gpu.recordCount == GPU_RECORD_CAPACITY) {
    s_gpu.recordStart = (s_gpu.recordStart + 1) % GPU_RECORD_CAPACITY;
  } else {
    s_gpu.recordCount++;
  }
  memcpy(s_gpu.records[slot], line, sizeof(line));
}

// Both tests are false while no device exists, so a function that checks them in turn falls
// through to its failure value.
static bool Gpu_IsVulkan() { return s_gpu.backend == GPU_BACKEND_VULKAN; }
static bool Gpu_IsRecording() { return s_gpu.backend == GPU_BACKEND_RECORDING; }

// Allocates a zeroed record and, when bytes is not 0, zeroed memory for it. Returns null with
// nothing left allocated if either allocation fails. The record joins the live set last, so the
// set only ever holds complete objects.
static RecObject* Rec_New(RecKind kind, uint32_t bytes) {
  auto* o = static_cast<RecObject*>(calloc(1, sizeof(RecObject)));
  if (!o) return nullptr;
  o->kind = kind;
  // fetch_add returns the old value, so the first id is 1. That leaves 0 free to mean no object in
  // the log.
  o->id = s_gpu.nextId.fetch_add(1) + 1;
  o->bytes = bytes;
  if (bytes) {
    o->data = static_cast<uint8_t*>(calloc(1, bytes));
    if (!o->data) {
      free(o);
      return nullptr;
    }
  }
  std::lock_guard<std::mutex> lock(s_gpu.liveMutex);
  s_gpu.live.insert(o);
  return o;
}

// Does not touch the live set: callers must take the record out themselves, or clear the set while
// still holding its mutex.
static void Rec_Delete(RecObject* o) {
  free(o->data);
  free(o);
}

// A handle its device took with it is gone already: nothing to free.
static void Rec_Free(void* handle) {
  auto* o = static_cast<RecObject*>(handle);
  if (!o) return;
  {
    // The erase both tests and claims the handle. It compares the pointer's value without reading
    // through it, so a handle whose memory is already gone can be looked up, and of two threads
    // releasing the same handle only one goes on to free it.
    std::lock_guard<std::mutex> lock(s_gpu.liveMutex);
    if (s_gpu.live.erase(o) == 0) return;
  }
  Rec_Delete(o);
}

// The lock is held over both steps because between them the set still contains pointers to freed
// records. Clearing it does not read through them.
static void Rec_FreeAll() {
  std::lock_guard<std::mutex> lock(s_gpu.liveMutex);
  for (RecObject* o : s_gpu.live) Rec_Delete(o);
  s_gpu.live.clear();
}

// A recording handle is simply the address of its record. On Vulkan the same handle types point to
// something else, so the result may only be read through after Gpu_IsRecording has been checked;
// the conversion itself is harmless on either device.
template <typename T>
static RecObject* Rec(T* handle) {
  return reinterpret_cast<RecObject*>(handle);
}

// The reverse of Rec. A null record becomes a null handle, which lets the create functions pass on
// a failed Rec_New unchecked.
template <typename T>
static T* Handle(RecObject* o) {
  return reinterpret_cast<T*>(o);
}

// Reads the record, so the handle must still be live; release functions use Rec_ReleasedId
// instead. On Vulkan the result is 0, and log lines there carry no ids.
static uint32_t Rec_Id(const void* handle) {
  return handle && Gpu_IsRecording() ? static_cast<const RecObject*>(handle)->id : 0;
}

// A release may come after the handle's device took it: its record is then not read.
static bool Rec_IsLive(const void* handle) {
  // A lookup by pointer value only. Vulkan handles are never entered in this set, so for them the
  // answer is false.
  std::lock_guard<std::mutex> lock(s_gpu.liveMutex);
  return s_gpu.live.count(static_cast<RecObject*>(const_cast<void*>(handle))) != 0;
}

// The order of the tests matters: Rec_Id dereferences the handle, which is only allowed once
// Rec_IsLive has found it.
static uint32_t Rec_ReleasedId(const void* handle) { return handle && Rec_IsLive(handle) ? Rec_Id(handle) : 0; }

// Finds the state that a call on cb reads or changes; a null cb means the immediate context. The
// acquire load pairs with the release store in Gpu_ClaimDeferredState, so a thread that finds its
// handle also sees the cleared state behind it.
static ContextState* Gpu_Context(GpuCommandBuffer* cb) {
  if (!cb) return &s_gpu.immediate;
  for (int i = 0; i < GPU_MAX_DEFERRED_STATES; i++) {
    if (s_gpu.deferredHandles[i].load(std::memory_order_acquire) == cb) return &s_gpu.deferredStates[i];
  }
  return &s_gpu.immediate;  // not made by Gpu_CreateCommandBuffer
}

// A fresh state for a new deferred context; false when every slot is taken.
static bool Gpu_ClaimDeferredState(GpuCommandBuffer* cb) {
  std::lock_guard<std::mutex> lock(s_gpu.deferredMutex);
  for (int i = 0; i < GPU_MAX_DEFERRED_STATES; i++) {
    if (s_gpu.deferredHandles[i].load(std::memory_order_relaxed)) continue;
    // Clear first, publish second. Storing the handle before the reset would let a lookup return
    // the bindings of the slot's previous owner.
    s_gpu.deferredStates[i] = {};
    s_gpu.deferredHandles[i].store(cb, std::memory_order_release);
    return true;
  }
  return false;
}

// Only the handle is dropped. The old bindings stay in the slot until the next claim clears them,
// and a context that owns no slot changes nothing.
static void Gpu_ReleaseDeferredState(GpuCommandBuffer* cb) {
  std::lock_guard<std::mutex> lock(s_gpu.deferredMutex);
  for (int i = 0; i < GPU_MAX_DEFERRED_STATES; i++) {
    if (s_gpu.deferredHandles[i].load(std::memory_order_relaxed) == cb) s_gpu.deferredHandles[i].store(nullptr);
  }
}

// Bytes per texel of the uncompressed formats listed. Block-compressed, typeless and other
// unlisted formats give 0, which callers must treat as no answer and not as a size.
uint32_t Gpu_FormatBytes(GpuFormat format) {
  switch (format) {
    case GPU_FORMAT_R32G32B32A32_FLOAT: return 16;
    case GPU_FORMAT_R32G32B32_FLOAT: return 12;
    case GPU_FORMAT_R16G16B16A16_FLOAT:
    case GPU_FORMAT_R32G32_FLOAT:
    case GPU_FORMAT_D32_FLOAT_S8X24_UINT: return 8;
    case GPU_FORMAT_R10G10B10A2_UNORM:
    case GPU_FORMAT_R11G11B10_FLOAT:
    case GPU_FORMAT_R8G8B8A8_UNORM:
    case GPU_FORMAT_R8G8B8A8_UNORM_SRGB:
    case GPU_FORMAT_R16G16_FLOAT:
    case GPU_FORMAT_R16G16_SNORM:
    case GPU_FORMAT_D32_FLOAT:
    case GPU_FORMAT_R32_FLOAT:
    case GPU_FORMAT_R32_UINT:
    case GPU_FORMAT_D24_UNORM_S8_UINT:
    case GPU_FORMAT_B8G8R8A8_UNORM: return 4;
    case GPU_FORMAT_R8G8_UNORM:
    case GPU_FORMAT_R8G8_SNORM:
    case GPU_FORMAT_R16_FLOAT:
    case GPU_FORMAT_R16_UINT: return 2;
    case GPU_FORMAT_R8_UNORM:
    case GPU_FORMAT_A8_UNORM: return 1;
    default: return 0;
  }
}

// The recording device keeps four bytes a texel of a format it does not know.
static uint32_t Rec_TexelBytes(GpuFormat format) {
  uint32_t bytes = Gpu_FormatBytes(format);
  return bytes ? bytes : 4;
}

// Bytes per 4x4 block, or 0 for a format that is not listed as block-compressed. The size
// functions below also use the zero as their test for compression, so a new compressed format has
// to be added here before its pitches come out right.
uint32_t Gpu_FormatBlockBytes(GpuFormat format) {
  switch (format) {
    case GPU_FORMAT_BC1_TYPELESS:
    case GPU_FORMAT_BC1_UNORM:
    case GPU_FORMAT_BC1_UNORM_SRGB:
    case GPU_FORMAT_BC4_UNORM: return 8;
    case GPU_FORMAT_BC2_TYPELESS:
    case GPU_FORMAT_BC2_UNORM:
    case GPU_FORMAT_BC2_UNORM_SRGB:
    case GPU_FORMAT_BC3_TYPELESS:
    case GPU_FORMAT_BC3_UNORM:
    case GPU_FORMAT_BC3_UNORM_SRGB:
    case GPU_FORMAT_BC5_UNORM:
    case GPU_FORMAT_BC5_SNORM:
    case GPU_FORMAT_BC6H_UF16:
    case GPU_FORMAT_BC6H_SF16:
    case GPU_FORMAT_BC7_TYPELESS:
    case GPU_FORMAT_BC7_UNORM:
    case GPU_FORMAT_BC7_UNORM_SRGB: return 16;
    default: return 0;
  }
}

// The typeless families by their members' texel sizes.
static uint32_t Gpu_ImageTexelBytes(GpuFormat format) {
  // Checked before falling back to Gpu_FormatBytes, which answers 0 for these formats.
  // Gpu_RowPitch goes through here, so images can use them.
  switch (format) {
    case GPU_FORMAT_R32G8X24_TYPELESS:
    case GPU_FORMAT_R32_FLOAT_X8X24_TYPELESS: return 8;
    case GPU_FORMAT_R8G8B8A8_TYPELESS:
    case GPU_FORMAT_R32_TYPELESS:
    case GPU_FORMAT_R24G8_TYPELESS:
    case GPU_FORMAT_R24_UNORM_X8_TYPELESS: return 4;
    case GPU_FORMAT_R16_TYPELESS:
    case GPU_FORMAT_D16_UNORM:
    case GPU_FORMAT_R16_UNORM: return 2;
    default: return Gpu_FormatBytes(format);
  }
}

// Bytes in one tightly packed row, counted in blocks for compressed formats, where a partly
// covered block counts whole. A width of 10 gives (10 + 3) / 4 = 3 blocks, or 24 bytes in BC1,
// against 10 * 4 = 40 bytes in R8G8B8A8. An unknown format gives 0, which Gpu_CreateImage takes as
// a refusal.
uint32_t Gpu_RowPitch(GpuFormat format, uint32_t width) {
  if (uint32_t block = Gpu_FormatBlockBytes(format)) return (width + 3) / 4 * block;
  return width * Gpu_ImageTexelBytes(format);
}

uint64_t Gpu_SlicePitch(GpuFormat format, uint32_t width, uint32_t height) {
  // Compressed formats have one row for every four texel lines, rounded up. BC1 at 10x6 has 2 rows
  // of 24 bytes, so 48 in all. The product is widened to 64 bits so that large sizes do not wrap.
  const uint32_t rows = Gpu_FormatBlockBytes(format) ? (height + 3) / 4 : height;
  return uint64_t{Gpu_RowPitch(format, width)} * rows;
}

// Levels the image really gets: the requested number, limited to a full chain down to 1x1; a
// request of 0 means the full chain. For 640x480 the larger side is halved 9 times to reach 1, so
// the chain has 10 levels: a request of 4 gives 4, and 0 or 20 gives 10. Depth counts only for 3D
// images, since only their depth shrinks with the level.
uint32_t Gpu_ImageMipLevels(const GpuImageDesc* desc) {
  uint32_t largest = desc->width > desc->height ? desc->width : desc->height;
  if (desc->kind == GPU_IMAGE_3D && desc->depth > largest) largest = desc->depth;
  uint32_t full = 1;
  while (largest >>= 1) full++;
  return desc->mipLevels && desc->mipLevels < full ? desc->mipLevels : full;
}

// A format with no sRGB partner listed, including one that is sRGB already, comes back unchanged,
// so applying this twice is the same as once.
GpuFormat Gpu_SrgbFormat(GpuFormat format) {
  switch (format) {
    case GPU_FORMAT_R8G8B8A8_UNORM: return GPU_FORMAT_R8G8B8A8_UNORM_SRGB;
    case GPU_FORMAT_BC1_UNORM: return GPU_FORMAT_BC1_UNORM_SRGB;
    case GPU_FORMAT_BC2_UNORM: return GPU_FORMAT_BC2_UNORM_SRGB;
    case GPU_FORMAT_BC3_UNORM: return GPU_FORMAT_BC3_UNORM_SRGB;
    case GPU_FORMAT_BC7_UNORM: return GPU_FORMAT_BC7_UNORM_SRGB;
    default: return format;
  }
}

// The device

void Gpu_PrepareProcess() {
  // An empty variable counts as unset. With neither display present the variable is set that turns
  // off Mesa's device-select Vulkan layer; the last argument of 0 keeps a value the user has
  // already chosen. It has to happen before a Vulkan instance is created, because layers are
  // picked then.
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) setenv("NODEVICE_SELECT", "1", 0);
}

// Replaces any current device. The backend is stored only after creation has succeeded, so a
// failure leaves no device current and its reason in the last error.
bool Gpu_CreateDevice(GpuBackend backend) {
  s_gpu.lastError[0] = 0;
  if (s_gpu.backend != GPU_BACKEND_NONE) Gpu_DestroyDevice();
  Gpu_Log("D3D11CreateDevice backend=%d", static_cast<int>(backend));
  if (backend == GPU_BACKEND_VULKAN) {
    if (!GpuVk_CreateDevice(s_gpu.lastError, sizeof(s_gpu.lastError))) return false;
  } else if (backend != GPU_BACKEND_RECORDING) {
    snprintf(s_gpu.lastError, sizeof(s_gpu.lastError), "no such graphics device");
    return false;
  }
  s_gpu.backend = backend;
  // Bindings left from the previous device point to objects that went with it, so the immediate
  // context must start empty.
  s_gpu.immediate = {};
  // Counts successful creations only. A caller can keep the number and compare it later to learn
  // that its handles belong to an earlier device.
  s_gpu.serial++;
  return true;
}

// The order matters: the backend is reset last because the steps before it ask which device is
// current. States and input layouts are separate heap copies outside the live set, so they outlast
// the device and their owners must still release them. Other handles released after this point end
// up in Rec_Free, which finds no entry and does nothing.
void Gpu_DestroyDevice() {
  Gpu_Log("DestroyDevice");
  if (Gpu_IsVulkan()) GpuVk_DestroyDevice();
  // The device's contexts end with it.
  {
    std::lock_guard<std::mutex> lock(s_gpu.deferredMutex);
    // Without this the slots would stay claimed by contexts that no longer exist, and later
    // devices would run out of them.
    for (std::atomic<GpuCommandBuffer*>& handle : s_gpu.deferredHandles) handle.store(nullptr);
  }
  if (Gpu_IsRecording()) Rec_FreeAll();
  s_gpu.backend = GPU_BACKEND_NONE;
}

GpuBackend Gpu_GetBackend() { return s_gpu.backend; }
uint32_t Gpu_GetDeviceSerial() { return s_gpu.serial; }
const char* Gpu_GetLastError() { return s_gpu.lastError; }

// Factory, adapters and outputs

bool Gpu_EnumAdapters(uint32_t index, GpuAdapterDesc* out) {
  Gpu_Log("EnumAdapters index=%u", index);
  if (Gpu_IsVulkan()) return GpuVk_EnumAdapters(index, out);
  // The recording device has a single adapter at index 0. With no device at all the enumeration
  // ends at once.
  if (!Gpu_IsRecording() || index > 0) return false;
  *out = {};
  snprintf(out->name, sizeof(out->name), "Recording Device");
  return true;
}

bool Gpu_EnumOutputs(uint32_t adapter, uint32_t index, GpuOutputDesc* out) {
  Gpu_Log("EnumOutputs adapter=%u index=%u", adapter, index);
  // Both devices draw offscreen: there is one output of the default window size.
  if (s_gpu.backend == GPU_BACKEND_NONE || index > 0) return false;
  *out = {};
  // The rectangle's other two edges are left at zero by the reset above, so the output measures
  // 640 by 480.
  snprintf(out->name, sizeof(out->name), "Offscreen");
  out->right = 640;
  out->bottom = 480;
  return true;
}

uint32_t Gpu_GetDisplayModeList(uint32_t adapter, uint32_t output, GpuDisplayMode* out, uint32_t max) {
  Gpu_Log("GetDisplayModeList adapter=%u output=%u format=R8G8B8A8_UNORM", adapter, output);
  if (Gpu_IsVulkan()) return GpuVk_GetDisplayModeList(adapter, out, max);
  if (!Gpu_IsRecording() || output > 0) return 0;
  // The count is returned even if max is 0, so a caller can ask for the number of modes first,
  // with no array, and fetch them in a second call.
  if (max > 0) out[0] = {640, 480, 60, 1};
  return 1;
}

uint32_t Gpu_GetAdapterFeatureLevel(uint32_t adapter) {
  Gpu_Log("GetAdapterFeatureLevel adapter=%u", adapter);
  GpuAdapterDesc desc;
  // Asks whether the adapter exists by enumerating it, which leaves an EnumAdapters line in the
  // log behind this call's own. An index without an adapter gives 0.
  return Gpu_EnumAdapters(adapter, &desc) ? 0xB000 : 0;
}

bool Gpu_GetDeviceAdapter(GpuAdapterDesc* out) {
  Gpu_Log("QueryInterface IDXGIDevice GetAdapter");
  if (Gpu_IsVulkan()) return GpuVk_GetDeviceAdapter(out);
  return Gpu_EnumAdapters(0, out);
}

GpuSwapChain* Gpu_CreateSwapChain(const GpuSwapChainDesc* desc) {
  Gpu_Log("CreateSwapChain %ux%u format=%u buffers=%u", desc->width, desc->height,
          static_cast<unsigned>(desc->format), desc->bufferCount);
  if (Gpu_IsVulkan()) return GpuVk_CreateSwapChain(desc);
  if (!Gpu_IsRecording()) return nullptr;
  RecObject* chain = Rec_New(REC_SWAP_CHAIN, 0);
  if (!chain) return nullptr;
  // The recording chain owns one texture, whatever bufferCount asks for. Creating it goes through
  // the public function, so the log also gets a CreateTexture2D line.
  GpuTextureDesc td = {desc->width, desc->height, 1, 1, 1, desc->format, GPU_TEXTURE_RENDER_TARGET};
  chain->target = Rec(Gpu_CreateTexture(&td, nullptr));
  chain->fullscreen = !desc->windowed;
  return Handle<GpuSwapChain>(chain);
}

void Gpu_MakeWindowAssociation(void* window, uint32_t flags) {
  (void)window;
  Gpu_Log("MakeWindowAssociation flags=%u", flags);
}

// Resources and views

GpuCommandBuffer* Gpu_CreateCommandBuffer() {
  Gpu_Log("CreateDeferredContext");
  GpuCommandBuffer* cb = nullptr;
  if (Gpu_IsVulkan()) {
    cb = GpuVk_CreateCommandBuffer();
  } else if (Gpu_IsRecording()) {
    cb = Handle<GpuCommandBuffer>(Rec_New(REC_COMMAND_BUFFER, 0));
  }
  // A context without its own slot would fall back to the immediate state in Gpu_Context and mix
  // its bindings with the render thread's. When all slots are taken, the new context is therefore
  // released again and the call fails.
  if (cb && !Gpu_ClaimDeferredState(cb)) {
    snprintf(s_gpu.lastError, sizeof(s_gpu.lastError), "more than %d deferred contexts", GPU_MAX_DEFERRED_STATES);
    Gpu_ReleaseCommandBuffer(cb);
    return nullptr;
  }
  return cb;
}

void Gpu_ReleaseCommandBuffer(GpuCommandBuffer* cb) {
  Gpu_Log("ReleaseDeferredContext %u", Rec_ReleasedId(cb));
  // The slot is given back before the handle is freed. A handle left in the table could match a
  // later context allocated at the same address.
  if (cb) Gpu_ReleaseDeferredState(cb);
  if (Gpu_IsVulkan()) return GpuVk_ReleaseCommandBuffer(cb);
  Rec_Free(cb);
}

GpuBuffer* Gpu_CreateBuffer(uint32_t kind, uint32_t byteSize, const void* initialData) {
  Gpu_Log("CreateBuffer kind=0x%x size=%u", kind, byteSize);
  if (Gpu_IsVulkan()) return GpuVk_CreateBuffer(kind, byteSize, initialData);
  if (!Gpu_IsRecording()) return nullptr;
  RecObject* o = Rec_New(REC_BUFFER, byteSize);
  // initialData must hold at least byteSize bytes. Without it the buffer reads as zeros, as
  // Rec_New leaves it.
  if (o && initialData) memcpy(o->data, initialData, byteSize);
  return Handle<GpuBuffer>(o);
}

// Direct3D keeps a bound buffer alive; here a released one is unbound from every context first,
// so that no later draw or dispatch reads it.
static void Gpu_UnbindBuffer(ContextState* c, const GpuBuffer* buffer) {
  // The strides and offsets of a cleared slot are left as they are; Gpu_SetVertexBuffers rewrites
  // them with the next buffer.
  for (GpuBuffer*& bound : c->vertexBuffers) {
    if (bound == buffer) bound = nullptr;
  }
  if (c->indexBuffer == buffer) c->indexBuffer = nullptr;
  // Each stage has its own number of slots, so every array is listed with its length. A constant
  // array added to ContextState must be added here too, or a released buffer would stay bound in
  // it.
  const struct {
    GpuBuffer** slots;
    uint32_t count;
  } constants[] = {{c->vertexConstants, GPU_VK_VERTEX_CONSTANTS},
                   {c->pixelConstants, GPU_VK_PIXEL_CONSTANTS},
                   {c->hullConstants, GPU_VK_HULL_CONSTANTS},
                   {c->domainConstants, GPU_VK_DOMAIN_CONSTANTS},
                   {c->computeConstants, GPU_VK_COMPUTE_CONSTANTS}};
  for (const auto& stage : constants) {
    for (uint32_t i = 0; i < stage.count; i++) {
      if (stage.slots[i] == buffer) stage.slots[i] = nullptr;
    }
  }
}

void Gpu_ReleaseBuffer(GpuBuffer* buffer) {
  Gpu_Log("ReleaseBuffer %u", Rec_ReleasedId(buffer));
  if (buffer) {
    // Unbinding comes before the release, while the pointer still names this buffer alone. The
    // mutex stops slots from being claimed or given up during the walk, but the Set calls do not
    // take it, so no other thread may be binding on a context at this time.
    Gpu_UnbindBuffer(&s_gpu.immediate, buffer);
    std::lock_guard<std::mutex> lock(s_gpu.deferredMutex);
    for (int i = 0; i < GPU_MAX_DEFERRED_STATES; i++) {
      if (s_gpu.deferredHandles[i].load(std::memory_order_relaxed)) Gpu_UnbindBuffer(&s_gpu.deferredStates[i], buffer);
    }
  }
  if (Gpu_IsVulkan()) return GpuVk_ReleaseBuffer(buffer);
  Rec_Free(buffer);
}

GpuTexture* Gpu_CreateTexture(const GpuTextureDesc* desc, const void* initialData) {
  Gpu_Log("CreateTexture%uD %ux%ux%u format=%u bind=0x%x", desc->depth > 1 ? 3u : 2u, desc->width,
          desc->height, desc->depth, static_cast<unsigned>(desc->format), desc->bindFlags);
  if (Gpu_IsVulkan()) return GpuVk_CreateTexture(desc, initialData);
  if (!Gpu_IsRecording()) return nullptr;
  // Computed in 64 bits and capped at 0x40000000 bytes, which is 1 GiB, before it is narrowed to
  // the 32-bit size. A depth of 0 counts as 1. A 640x480 R8G8B8A8 texture takes 640 * 480 * 1 * 4
  // = 1228800 bytes.
  uint64_t bytes = uint64_t{desc->width} * desc->height * (desc->depth ? desc->depth : 1) * Rec_TexelBytes(desc->format);
  if (bytes > 0x40000000u) return nullptr;
  RecObject* o = Rec_New(REC_TEXTURE, static_cast<uint32_t>(bytes));
  if (!o) return nullptr;
  o->desc = *desc;
  // Taken as one tightly packed block, so initialData must cover the full computed size.
  if (initialData) memcpy(o->data, initialData, bytes);
  return Handle<GpuTexture>(o);
}

// A cube always has 6 layers whatever desc->layers holds. An array with 0 layers counts as one,
// and the other kinds ignore the field.
static uint32_t Gpu_ImageLayers(const GpuImageDesc* desc) {
  if (desc->kind == GPU_IMAGE_CUBE) return 6;
  return desc->kind == GPU_IMAGE_2D_ARRAY && desc->layers ? desc->layers : 1;
}

// The recording device keeps every subresource's texels one after the other, layer major.
GpuTexture* Gpu_CreateImage(const GpuImageDesc* desc, const GpuSubresourceData* initial) {
  // Indexed by the image kind, so the order has to follow that enum. The remainder keeps the
  // lookup inside the table for a kind out of range.
  static const char* const kKinds[] = {"1D", "2D", "3D", "Cube", "2DArray"};
  const uint32_t layers = Gpu_ImageLayers(desc);
  const uint32_t mips = Gpu_ImageMipLevels(desc);
  Gpu_Log("CreateTexture%s %ux%ux%u layers=%u mips=%u format=%u bind=0x%x", kKinds[desc->kind % 5], desc->width,
          desc->height, desc->depth, layers, mips, static_cast<unsigned>(desc->format), desc->bindFlags);
  if (Gpu_IsVulkan()) return GpuVk_CreateImage(desc, initial);
  if (!Gpu_IsRecording() || !desc->width || !desc->height || !desc->depth) return nullptr;
  // A zero pitch for one texel means the format's size is unknown, so no layout can be worked out.
  if (!Gpu_RowPitch(desc->format, 1)) return nullptr;
  uint64_t bytes = 0;
  // Adds up one layer's mip chain, with each side halved per level but never below 1, then
  // multiplies by the layers. A 4x4 R8G8B8A8 array with 2 layers and a full chain takes 64 + 16 +
  // 4 = 84 bytes a layer, 168 in all.
  for (uint32_t m = 0; m < mips; m++) {
    const uint32_t w = desc->width >> m ? desc->width >> m : 1, h = desc->height >> m ? desc->height >> m : 1;
    const uint32_t d = desc->kind == GPU_IMAGE_3D && desc->depth >> m ? desc->depth >> m : 1;
    bytes += Gpu_SlicePitch(desc->format, w, h) * d;
  }
  bytes *= layers;
  if (bytes > 0x40000000u) return nullptr;
  RecObject* o = Rec_New(REC_TEXTURE, static_cast<uint32_t>(bytes));
  if (!o) return nullptr;
  o->desc = {desc->width, desc->height, desc->kind == GPU_IMAGE_3D ? desc->depth : 1, mips, 1, desc->format,
             desc->bindFlags};
  // Walks the memory in the order it was sized above. The two loops must agree on levels, rows and
  // slices, or the writes would leave the allocation.
  uint8_t* at = o->data;
  for (uint32_t layer = 0; initial && layer < layers; layer++) {
    for (uint32_t m = 0; m < mips; m++) {
      const uint32_t w = desc->width >> m ? desc->width >> m : 1, h = desc->height >> m ? desc->height >> m : 1;
      const uint32_t d = desc->kind == GPU_IMAGE_3D && desc->depth >> m ? desc->depth >> m : 1;
      // The caller's array is layer major like Direct3D's subresource numbers: with 3 levels,
      // level 1 of layer 1 is entry 1 * 3 + 1 = 4.
      const GpuSubresourceData& sub = initial[layer * mips + m];
      const uint32_t rows = Gpu_FormatBlockBytes(desc->format) ? (h + 3) / 4 : h;
      const uint32_t row = Gpu_RowPitch(desc->format, w);
      for (uint32_t z = 0; z < d; z++) {
        for (uint32_t y = 0; y < rows; y++, at += row) {
          // The source may have padded rows and slices, while the destination is packed tightly. A
          // subresource with null data keeps its zeros, but the write position still moves past
          // it, so that later ones land in their own place.
          if (sub.data) memcpy(at, static_cast<const uint8_t*>(sub.data) + z * sub.slicePitch + y * sub.rowPitch, row);
        }
      }
    }
  }
  return Handle<GpuTexture>(o);
}

void Gpu_ReleaseTexture(GpuTexture* texture) {
  Gpu_Log("ReleaseTexture %u", Rec_ReleasedId(texture));
  if (Gpu_IsVulkan()) return GpuVk_ReleaseTexture(texture);
  Rec_Free(texture);
}

// Indexed by GpuViewKind for the log, so the order must follow that enum.
static const char* const s_viewNames[] = {"RenderTargetView", "DepthStencilView", "ShaderResourceView",
                                          "UnorderedAccessView"};

GpuView* Gpu_CreateTextureView(GpuViewKind kind, GpuTexture* texture, GpuFormat format) {
  return Gpu_CreateTextureMipView(kind, texture, format, 0, 0);
}

GpuView* Gpu_CreateTextureMipView(GpuViewKind kind, GpuTexture* texture, GpuFormat format, uint32_t firstMip,
                                  uint32_t mipCount) {
  Gpu_Log("Create%s texture=%u format=%u mip=%u", s_viewNames[kind], Rec_Id(texture), static_cast<unsigned>(format),
          firstMip);
  if (Gpu_IsVulkan()) return GpuVk_CreateTextureView(kind, texture, format, firstMip, mipCount);
  if (!Gpu_IsRecording() || !texture) return nullptr;
  RecObject* o = Rec_New(REC_VIEW, 0);
  // The view borrows the texture without keeping it alive, and clearing through the view reads the
  // texture's record, so the texture must outlast such use.
  if (o) o->target = Rec(texture);
  // An unknown format means that the view takes over the texture's own.
  if (o) o->desc.format = format == GPU_FORMAT_UNKNOWN ? Rec(texture)->desc.format : format;
  return Handle<GpuView>(o);
}

GpuView* Gpu_CreateBufferView(GpuViewKind kind, GpuBuffer* buffer, uint32_t firstElement,
                              uint32_t elementCount) {
  Gpu_Log("Create%s buffer=%u first=%u count=%u", s_viewNames[kind], Rec_Id(buffer), firstElement, elementCount);
  if (Gpu_IsVulkan()) return GpuVk_CreateBufferView(kind, buffer, firstElement, elementCount);
  if (!Gpu_IsRecording() || !buffer) return nullptr;
  RecObject* o = Rec_New(REC_VIEW, 0);
  if (o) o->target = Rec(buffer);
  return Handle<GpuView>(o);
}

GpuFormat Gpu_GetViewFormat(const GpuView* view) {
  if (!view) return GPU_FORMAT_UNKNOWN;
  if (Gpu_IsVulkan()) return GpuVk_GetViewFormat(view);
  return Gpu_IsRecording() ? reinterpret_cast<const RecObject*>(view)->desc.format : GPU_FORMAT_UNKNOWN;
}

// A view released while bound is bound nowhere after, as a released buffer: a draw reads every
// bound slot, and the renderer's own state caches may keep a view bound long after its last use.
static void Gpu_UnbindView(ContextState* c, const GpuView* view) {
  // Lists every array of ContextState that can hold a view, with its length; depthStencil is a
  // single slot and is handled after the loop. A view array added to the struct must be entered
  // here too.
  const struct {
    GpuView** slots;
    size_t count;
  } stages[] = {{c->hullResources, GPU_VK_TESS_RESOURCES},      {c->domainResources, GPU_VK_TESS_RESOURCES},
                {c->pixelImages, GPU_VK_PIXEL_IMAGES},          {c->computeResources, GPU_VK_COMPUTE_RESOURCES},
                {c->computeUavs, GPU_VK_COMPUTE_UAVS},          {c->targets, std::size(c->targets)}};
  for (const auto& stage : stages) {
    for (size_t i = 0; i < stage.count; i++) {
      if (stage.slots[i] == view) stage.slots[i] = nullptr;
    }
  }
  if (c->depthStencil == view) c->depthStencil = nullptr;
}

void Gpu_ReleaseView(GpuView* view) {
  Gpu_Log("ReleaseView %u", Rec_ReleasedId(view));
  if (view) {
    // Follows the same steps as Gpu_ReleaseBuffer, with the same condition that no other thread is
    // binding meanwhile.
    Gpu_UnbindView(&s_gpu.immediate, view);
    std::lock_guard<std::mutex> lock(s_gpu.deferredMutex);
    for (int i = 0; i < GPU_MAX_DEFERRED_STATES; i++) {
      if (s_gpu.deferredHandles[i].load(std::memory_order_relaxed)) Gpu_UnbindView(&s_gpu.deferredStates[i], view);
    }
  }
  if (Gpu_IsVulkan()) return GpuVk_ReleaseView(view);
  Rec_Free(view);
}

// Indexed by the description's kind, so the order must follow that enum.
static const char* const s_stateNames[] = {"BlendState", "DepthStencilState", "RasterizerState", "SamplerState"};

// A state object is its description on both devices: Vulkan bakes state into the pipelines
// that the drawing code builds from it.
GpuState* Gpu_CreateState(const GpuStateDesc* desc) {
  Gpu_Log("Create%s", s_stateNames[desc->kind]);
  if (s_gpu.backend == GPU_BACKEND_NONE) return nullptr;
  // The caller's description may go out of scope after the call, since the handle is the address
  // of this copy. Gpu_DrawBound casts it back to read the fields.
  auto* copy = static_cast<GpuStateDesc*>(malloc(sizeof(GpuStateDesc)));
  if (copy) *copy = *desc;
  return reinterpret_cast<GpuState*>(copy);
}

void Gpu_ReleaseState(GpuState* state) {
  Gpu_Log("ReleaseState");
  // A draw reads the bound descriptions: one released is unbound first.
  ContextState* c = Gpu_Context(nullptr);
  for (GpuState*& bound : c->pixelSamplers) {
    if (bound == state) bound = nullptr;
  }
  if (c->blend == state) c->blend = nullptr;
  if (c->rasterizer == state) c->rasterizer = nullptr;
  if (c->depthState == state) c->depthState = nullptr;
  free(state);
}

GpuShader* Gpu_CreateShader(GpuShaderStage stage, const void* code, size_t byteSize) {
  Gpu_Log("CreateShader stage=%d size=%zu", static_cast<int>(stage), byteSize);
  if (Gpu_IsVulkan()) return GpuVk_CreateShader(stage, code, byteSize, nullptr, 0);
  return Gpu_IsRecording() ? Handle<GpuShader>(Rec_New(REC_SHADER, 0)) : nullptr;
}

GpuShader* Gpu_CreateSpecializedShader(GpuShaderStage stage, const void* code, size_t byteSize,
                                       const int32_t* constants, uint32_t count) {
  Gpu_Log("CreateShader stage=%d size=%zu constants=%u", static_cast<int>(stage), byteSize, count);
  // Refused ahead of the device split, so both devices accept the same number of constants.
  if (count > GPU_MAX_SHADER_CONSTANTS) return nullptr;
  if (Gpu_IsVulkan()) return GpuVk_CreateShader(stage, code, byteSize, constants, count);
  return Gpu_IsRecording() ? Handle<GpuShader>(Rec_New(REC_SHADER, 0)) : nullptr;
}

void Gpu_ReleaseShader(GpuShader* shader) {
  Gpu_Log("ReleaseShader %u", Rec_ReleasedId(shader));
  if (Gpu_IsVulkan()) return GpuVk_ReleaseShader(shader);
  Rec_Free(shader);
}

// An input layout is its element list on both devices (a pipeline's vertex input).
GpuInputLayout* Gpu_CreateInputLayout(const GpuVertexElement* elements, uint32_t count,
                                      const GpuShader* vertexShader) {
  (void)vertexShader;
  Gpu_Log("CreateInputLayout elements=%u", count);
  if (s_gpu.backend == GPU_BACKEND_NONE || count > GPU_MAX_BINDINGS) return nullptr;
  // The count is not stored in the layout. The array therefore always has GPU_MAX_BINDINGS entries
  // with the unused ones zeroed, and a reader can go over the fixed length without leaving the
  // allocation.
  auto* copy = static_cast<GpuVertexElement*>(calloc(GPU_MAX_BINDINGS, sizeof(GpuVertexElement)));
  if (copy && count) memcpy(copy, elements, count * sizeof(GpuVertexElement));
  return reinterpret_cast<GpuInputLayout*>(copy);
}

void Gpu_ReleaseInputLayout(GpuInputLayout* layout) {
  Gpu_Log("ReleaseInputLayout");
  free(layout);
}

GpuQuery* Gpu_CreateQuery(GpuQueryKind kind) {
  Gpu_Log("CreateQuery kind=%d", static_cast<int>(kind));
  if (Gpu_IsVulkan()) return GpuVk_CreateQuery(kind);
  // The recording device draws nothing, so it has no samples to count: occlusion queries are
  // refused and their callers take their fallback.
  if (kind == GPU_QUERY_OCCLUSION) return nullptr;
  return Gpu_IsRecording() ? Handle<GpuQuery>(Rec_New(REC_QUERY, 0)) : nullptr;
}

void Gpu_ReleaseQuery(GpuQuery* query) {
  Gpu_Log("ReleaseQuery %u", Rec_ReleasedId(query));
  if (Gpu_IsVulkan()) return GpuVk_ReleaseQuery(query);
  Rec_Free(query);
}

// Context operations

void Gpu_SetShader(GpuCommandBuffer* cb, GpuShaderStage stage, GpuShader* shader) {
  Gpu_Log("SetShader stage=%d shader=%u", static_cast<int>(stage), Rec_Id(shader));
  Gpu_Context(cb)->shaders[stage] = shader;
}

void Gpu_SetInputLayout(GpuCommandBuffer* cb, GpuInputLayout* layout) {
  Gpu_Log("IASetInputLayout");
  Gpu_Context(cb)->layout = layout;
}

void Gpu_SetVertexBuffers(GpuCommandBuffer* cb, uint32_t first, uint32_t count,
                          GpuBuffer* const* buffers, const uint32_t* strides, const uint32_t* offsets) {
  Gpu_Log("IASetVertexBuffers first=%u count=%u", first, count);
  ContextState* c = Gpu_Context(cb);
  // Slots at or past GPU_MAX_BINDINGS are dropped. The buffers array must be present when count is
  // not 0, while missing strides or offsets are taken as 0.
  for (uint32_t i = 0; i < count && first + i < GPU_MAX_BINDINGS; i++) {
    c->vertexBuffers[first + i] = buffers[i];
    c->strides[first + i] = strides ? strides[i] : 0;
    c->offsets[first + i] = offsets ? offsets[i] : 0;
  }
}

void Gpu_SetIndexBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, GpuFormat format, uint32_t offset) {
  Gpu_Log("IASetIndexBuffer buffer=%u format=%u offset=%u", Rec_Id(buffer), static_cast<uint32_t>(format), offset);
  Gpu_Context(cb)->indexBuffer = buffer;
  Gpu_Context(cb)->indexFormat = format;
  Gpu_Context(cb)->indexOffset = offset;
}

// A compute binding past the layout's slots is not kept: the last error names the slot and the
// limit, so that a dropped binding does not go unseen.
template <typename T>
static void Gpu_NotePastComputeSlots(const char* kind, uint32_t first, uint32_t count, T* const* objects,
                                     uint32_t limit) {
  for (uint32_t i = 0; i < count; i++) {
    // Skips slots within the limit and null entries, since unbinding a slot that does not exist
    // loses nothing. With a limit of 8, first 6 and count 4, slots 6 and 7 are kept, and slot 8 is
    // reported if something was to be bound there. Only the first such slot is named.
    if (first + i < limit || !objects || !objects[i]) continue;
    snprintf(s_gpu.lastError, sizeof(s_gpu.lastError), "compute %s slot %u is past the device's %u", kind,
             first + i, limit);
    return;
  }
}

// Picks the stage's array and its length, then stores through one shared loop, so each stage is
// held to its own limit. A null buffers array unbinds the whole range. A stage not named here
// changes nothing.
void Gpu_SetConstantBuffers(GpuCommandBuffer* cb, GpuShaderStage stage, uint32_t first,
                            uint32_t count, GpuBuffer* const* buffers) {
  Gpu_Log("SetConstantBuffers stage=%d first=%u count=%u", static_cast<int>(stage), first, count);
  GpuBuffer** slots;
  uint32_t slotCount;
  if (stage == GPU_STAGE_VERTEX) {
    slots = Gpu_Context(cb)->vertexConstants;
    slotCount = GPU_VK_VERTEX_CONSTANTS;
  } else if (stage == GPU_STAGE_PIXEL) {
    slots = Gpu_Context(cb)->pixelConstants;
    slotCount = GPU_VK_PIXEL_CONSTANTS;
  } else if (stage == GPU_STAGE_HULL) {
    slots = Gpu_Context(cb)->hullConstants;
    slotCount = GPU_VK_HULL_CONSTANTS;
  } else if (stage == GPU_STAGE_DOMAIN) {
    slots = Gpu_Context(cb)->domainConstants;
    slotCount = GPU_VK_DOMAIN_CONSTANTS;
  } else if (stage == GPU_STAGE_COMPUTE) {
    slots = Gpu_Context(cb)->computeConstants;
    slotCount = GPU_VK_COMPUTE_CONSTANTS;
    Gpu_NotePastComputeSlots("constant", first, count, buffers, slotCount);
  } else {
    return;
  }
  for (uint32_t i = 0; i < count && first + i < slotCount; i++) slots[first + i] = buffers ? buffers[i] : nullptr;
}

void Gpu_SetShaderResources(GpuCommandBuffer* cb, GpuShaderStage stage, uint32_t first,
                            uint32_t count, GpuView* const* views) {
  Gpu_Log("SetShaderResources stage=%d first=%u count=%u", static_cast<int>(stage), first, count);
  // Compute, hull and domain each keep their own views, so binding for one does not disturb
  // another or the pixel images. As with constants, a null array unbinds the range.
  if (stage == GPU_STAGE_COMPUTE) {
    Gpu_NotePastComputeSlots("resource", first, count, views, GPU_VK_COMPUTE_RESOURCES);
    for (uint32_t i = 0; i < count && first + i < GPU_VK_COMPUTE_RESOURCES; i++) {
      Gpu_Context(cb)->computeResources[first + i] = views ? views[i] : nullptr;
    }
    return;
  }
  if (stage == GPU_STAGE_HULL || stage == GPU_STAGE_DOMAIN) {
    GpuView** slots = stage == GPU_STAGE_HULL ? Gpu_Context(cb)->hullResources : Gpu_Context(cb)->domainResources;
    for (uint32_t i = 0; i < count && first + i < GPU_VK_TESS_RESOURCES; i++) slots[first + i] = views ? views[i] : nullptr;
    return;
  }
  if (stage != GPU_STAGE_PIXEL) return;
  for (uint32_t i = 0; i < count && first + i < GPU_VK_PIXEL_IMAGES; i++) {
    Gpu_Context(cb)->pixelImages[first + i] = views ? views[i] : nullptr;
  }
}

void Gpu_SetSamplers(GpuCommandBuffer* cb, GpuShaderStage stage, uint32_t first, uint32_t count,
                     GpuState* const* samplers) {
  Gpu_Log("SetSamplers stage=%d first=%u count=%u", static_cast<int>(stage), first, count);
  if (stage != GPU_STAGE_PIXEL) return;
  for (uint32_t i = 0; i < count && first + i < GPU_VK_PIXEL_IMAGES; i++) {
    Gpu_Context(cb)->pixelSamplers[first + i] = samplers ? samplers[i] : nullptr;
  }
}

void Gpu_SetUnorderedAccessViews(GpuCommandBuffer* cb, uint32_t first, uint32_t count,
                                 GpuView* const* views) {
  Gpu_Log("SetUnorderedAccessViews first=%u count=%u", first, count);
  Gpu_NotePastComputeSlots("unordered-access", first, count, views, GPU_VK_COMPUTE_UAVS);
  for (uint32_t i = 0; i < count && first + i < GPU_VK_COMPUTE_UAVS; i++) {
    Gpu_Context(cb)->computeUavs[first + i] = views ? views[i] : nullptr;
  }
}

void Gpu_SetRenderTargets(GpuCommandBuffer* cb, uint32_t count, GpuView* const* targets,
                          GpuView* depthStencil) {
  Gpu_Log("OMSetRenderTargets count=%u depth=%u", count, Rec_Id(depthStencil));
  ContextState* c = Gpu_Context(cb);
  // All eight slots are rewritten on each call: with a count of 2, targets 2 to 7 become null, and
  // nothing from an earlier pass stays bound. A null targets array is fine only when count is 0.
  for (uint32_t i = 0; i < 8; i++) c->targets[i] = i < count ? targets[i] : nullptr;
  c->depthStencil = depthStencil;
}

void Gpu_SetViewports(GpuCommandBuffer* cb, uint32_t count, const GpuViewport* viewports) {
  Gpu_Log("RSSetViewports count=%u", count);
  // A count of 0 leaves the old rectangle in place, but the stored count makes Gpu_DrawBound
  // report that there is no viewport. The scissor works the same way.
  Gpu_Context(cb)->viewportCount = count;
  if (count && viewports) Gpu_Context(cb)->viewport = viewports[0];
}

void Gpu_SetScissorRects(GpuCommandBuffer* cb, uint32_t count, const GpuRect* rects) {
  if (count && rects) {
    Gpu_Log("RSSetScissorRects count=%u first=%d,%d,%d,%d", count, rects[0].left, rects[0].top, rects[0].right,
            rects[0].bottom);
  } else {
    Gpu_Log("RSSetScissorRects count=%u", count);
  }
  Gpu_Context(cb)->scissorCount = count;
  if (count && rects) Gpu_Context(cb)->scissor = rects[0];
}

void Gpu_SetRasterizerState(GpuCommandBuffer* cb, GpuState* state) {
  Gpu_Log("RSSetState");
  Gpu_Context(cb)->rasterizer = state;
}

void Gpu_SetDepthStencilState(GpuCommandBuffer* cb, GpuState* state, uint32_t stencilRef) {
  Gpu_Log("OMSetDepthStencilState ref=%u", stencilRef);
  Gpu_Context(cb)->depthState = state;
}

void Gpu_SetBlendState(GpuCommandBuffer* cb, GpuState* state, const float* blendFactor,
                       uint32_t sampleMask) {
  (void)blendFactor;
  Gpu_Log("OMSetBlendState mask=0x%x", sampleMask);
  Gpu_Context(cb)->blend = state;
}

// The recording device hands out the buffer's own memory in every mode. Writes take effect at
// once, Gpu_UnmapBuffer has nothing to copy back, and a discard keeps the old contents.
bool Gpu_MapBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, GpuMapMode mode, GpuMapped* out) {
  Gpu_Log("Map buffer=%u mode=%s", Rec_Id(buffer),
          mode == GPU_MAP_READ                 ? "read"
          : mode == GPU_MAP_WRITE_NO_OVERWRITE ? "write-no-overwrite"
                                               : "write-discard");
  if (Gpu_IsVulkan()) return GpuVk_MapBuffer(cb, buffer, mode, out);
  RecObject* o = Rec(buffer);
  if (!Gpu_IsRecording() || !o) return false;
  *out = {o->data, o->bytes, o->bytes};
  return true;
}

void Gpu_UnmapBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer) {
  (void)cb;
  Gpu_Log("Unmap buffer=%u", Rec_Id(buffer));
  if (Gpu_IsVulkan()) GpuVk_UnmapBuffer(buffer);
}

bool Gpu_MapTexture(GpuTexture* texture, uint32_t subresource, GpuMapMode mode, GpuMapped* out) {
  Gpu_Log("Map texture=%u subresource=%u mode=%s", Rec_Id(texture), subresource,
          mode == GPU_MAP_READ ? "read" : mode == GPU_MAP_WRITE ? "write" : "write-discard");
  if (Gpu_IsVulkan()) return GpuVk_MapTexture(texture, mode, out);
  RecObject* o = Rec(texture);
  if (!Gpu_IsRecording() || !o) return false;
  // Rows are packed without padding: 640 texels of R8G8B8A8 give a row pitch of 2560 and, with 480
  // rows, a slice pitch of 1228800.
  uint32_t pitch = o->desc.width * Rec_TexelBytes(o->desc.format);
  *out = {o->data, pitch, pitch * o->desc.height};
  return true;
}

void Gpu_UnmapTexture(GpuTexture* texture, uint32_t subresource) {
  Gpu_Log("Unmap texture=%u subresource=%u", Rec_Id(texture), subresource);
  if (Gpu_IsVulkan()) GpuVk_UnmapTexture(texture);
}

void Gpu_UpdateSubresource(GpuCommandBuffer* cb, GpuBuffer* buffer, const GpuBox* box,
                           const void* data, uint32_t rowPitch) {
  Gpu_Log("UpdateSubresource buffer=%u pitch=%u", Rec_Id(buffer), rowPitch);
  if (Gpu_IsVulkan()) return GpuVk_UpdateBuffer(cb, buffer, box, data);
  RecObject* o = Rec(buffer);
  if (!Gpu_IsRecording() || !o) return;
  // For a buffer the box's left and right are byte offsets, and without a box the whole buffer is
  // replaced, so data must then cover all of it. A range that is empty or runs past the end is
  // dropped whole and not shortened.
  uint32_t start = box ? box->left : 0;
  uint32_t end = box ? box->right : o->bytes;
  if (start < end && end <= o->bytes) memcpy(o->data + start, data, end - start);
}

void Gpu_UpdateTexture(GpuCommandBuffer* cb, GpuTexture* texture, uint32_t subresource,
                       const GpuBox* box, const void* data, uint32_t rowPitch) {
  Gpu_Log("UpdateSubresource texture=%u subresource=%u pitch=%u", Rec_Id(texture), subresource, rowPitch);
  if (Gpu_IsVulkan()) return GpuVk_UpdateTexture(cb, texture, box, data, rowPitch);
  RecObject* o = Rec(texture);
  if (!Gpu_IsRecording() || !o || box) return;
  // Every slice of a volume, one after another.
  const uint64_t bytes = uint64_t{rowPitch} * o->desc.height * (o->desc.depth > 1 ? o->desc.depth : 1);
  if (bytes > o->bytes) return;
  memcpy(o->data, data, bytes);
}

void Gpu_CopyResource(GpuCommandBuffer* cb, GpuTexture* dest, GpuTexture* src) {
  Gpu_Log("CopyResource dest=%u src=%u", Rec_Id(dest), Rec_Id(src));
  if (Gpu_IsVulkan()) return GpuVk_CopyTexture(cb, dest, 0, 0, 0, 0, src, 0, nullptr);
  RecObject* d = Rec(dest);
  RecObject* s = Rec(src);
  // Only the byte sizes are compared, and a mismatch copies nothing.
  if (Gpu_IsRecording() && d && s && d->bytes == s->bytes) memcpy(d->data, s->data, d->bytes);
}

void Gpu_CopyBuffer(GpuCommandBuffer* cb, GpuBuffer* dest, GpuBuffer* src) {
  Gpu_Log("CopyResource buffer dest=%u src=%u", Rec_Id(dest), Rec_Id(src));
  if (Gpu_IsVulkan()) return GpuVk_CopyBuffer(cb, dest, src);
  RecObject* d = Rec(dest);
  RecObject* s = Rec(src);
  if (Gpu_IsRecording() && d && s && d->bytes == s->bytes) memcpy(d->data, s->data, d->bytes);
}

void Gpu_FillBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t value) {
  Gpu_Log("FillBuffer buffer=%u at %u bytes=%u value=0x%X", Rec_Id(buffer), offset, bytes, value);
  // Offset and size must both be multiples of 4, and one OR tests the two together: 8 and 12 pass,
  // while 8 and 6 give 14, whose low bits are not zero. Vulkan's buffer fill has the same rule, so
  // the check stands ahead of both devices.
  if ((offset | bytes) & 3u) return;
  if (Gpu_IsVulkan()) return GpuVk_FillBuffer(cb, buffer, offset, bytes, value);
  RecObject* o = Rec(buffer);
  // The sum is widened to 64 bits because a 32-bit one could wrap round to a small number and
  // pass. Once it holds, the 32-bit loop bound below cannot wrap either.
  if (!Gpu_IsRecording() || !o || uint64_t{offset} + bytes > o->bytes) return;
  for (uint32_t at = offset; at < offset + bytes; at += 4) memcpy(o->data + at, &value, 4);
}

void Gpu_CopyBufferRegion(GpuCommandBuffer* cb, GpuBuffer* dest, uint32_t destOffset, GpuBuffer* src,
                          uint32_t srcOffset, uint32_t bytes) {
  Gpu_Log("CopySubresourceRegion buffer dest=%u at %u src=%u at %u bytes=%u", Rec_Id(dest), destOffset, Rec_Id(src),
          srcOffset, bytes);
  if (Gpu_IsVulkan()) return GpuVk_CopyBufferRegion(cb, dest, destOffset, src, srcOffset, bytes);
  RecObject* d = Rec(dest);
  RecObject* s = Rec(src);
  if (!Gpu_IsRecording() || !d || !s || uint64_t{srcOffset} + bytes > s->bytes ||
      uint64_t{destOffset} + bytes > d->bytes)
    return;
  // memmove because source and destination may be overlapping ranges of the same buffer.
  memmove(d->data + destOffset, s->data + srcOffset, bytes);
}

void Gpu_CopySubresourceRegion(GpuCommandBuffer* cb, GpuTexture* dest, uint32_t destSubresource,
                               uint32_t x, uint32_t y, uint32_t z, GpuTexture* src,
                               uint32_t srcSubresource, const GpuBox* box) {
  Gpu_Log("CopySubresourceRegion dest=%u/%u at %u,%u,%u src=%u/%u", Rec_Id(dest), destSubresource, x,
          y, z, Rec_Id(src), srcSubresource);
  if (Gpu_IsVulkan()) return GpuVk_CopyTexture(cb, dest, destSubresource, x, y, z, src, srcSubresource, box);
  RecObject* d = Rec(dest);
  RecObject* s = Rec(src);
  if (!Gpu_IsRecording() || !d || !s || d->desc.format != s->desc.format) return;
  GpuBox all = {0, 0, 0, s->desc.width, s->desc.height, 1};
  const GpuBox& b = box ? *box : all;
  uint32_t px = Rec_TexelBytes(s->desc.format);
  // A box that is inverted or reaches outside either texture copies nothing at all; there is no
  // clipping.
  if (b.right > s->desc.width || b.bottom > s->desc.height || b.left > b.right || b.top > b.bottom) return;
  if (x + (b.right - b.left) > d->desc.width || y + (b.bottom - b.top) > d->desc.height) return;
  for (uint32_t row = b.top; row < b.bottom; row++) {
    // Offsets are worked out in texels and then scaled by the texel size. Take a box from 2,1 to
    // 4,3 in a source 8 wide, copied to 1,0 in a destination 4 wide, at 4 bytes a texel: the first
    // row goes from texel 10 to texel 1, the second from 18 to 5, 8 bytes each.
    memcpy(d->data + ((y + row - b.top) * d->desc.width + x) * px, s->data + (row * s->desc.width + b.left) * px,
           (b.right - b.left) * px);
  }
}

void Gpu_ResolveSubresource(GpuCommandBuffer* cb, GpuTexture* dest, uint32_t destSubresource,
                            GpuTexture* src, uint32_t srcSubresource, GpuFormat format) {
  Gpu_Log("ResolveSubresource dest=%u/%u src=%u/%u format=%u", Rec_Id(dest), destSubresource,
          Rec_Id(src), srcSubresource, static_cast<unsigned>(format));
  if (Gpu_IsVulkan()) return GpuVk_ResolveTexture(cb, dest, src);
  // The recording device treats a resolve as a plain copy, which works only between textures of
  // equal byte size and adds a CopyResource line to the log.
  Gpu_CopyResource(cb, dest, src);
}

void Gpu_ClearRenderTargetView(GpuCommandBuffer* cb, GpuView* target, const float* rgba) {
  // The log line reads all four components, so rgba must not be null on either device.
  Gpu_Log("ClearRenderTargetView view=%u rgba=%g,%g,%g,%g", Rec_Id(target), rgba[0], rgba[1], rgba[2], rgba[3]);
  if (Gpu_IsVulkan()) return GpuVk_ClearRenderTargetView(cb, target, rgba);
  RecObject* v = Rec(target);
  if (!Gpu_IsRecording() || !v || !v->target || v->target->kind != REC_TEXTURE) return;
  RecObject* t = v->target;
  // The fill below writes four 8-bit channels, so a texture of another format keeps its contents
  // and the clear is only logged.
  if (t->desc.format != GPU_FORMAT_R8G8B8A8_UNORM) return;
  uint8_t px[4];
  for (int i = 0; i < 4; i++) {
    // Clamped first, because converting an out-of-range float to uint8_t is undefined. Adding 0.5
    // rounds to nearest: 0.5 becomes 128, and 1.0 gives 255.5, which is cut to 255.
    float c = rgba[i] < 0.0f ? 0.0f : (rgba[i] > 1.0f ? 1.0f : rgba[i]);
    px[i] = static_cast<uint8_t>(c * 255.0f + 0.5f);
  }
  for (uint32_t i = 0; i + 4 <= t->bytes; i += 4) memcpy(t->data + i, px, 4);
}

void Gpu_ClearDepthStencilView(GpuCommandBuffer* cb, GpuView* view, uint32_t flags, float depth,
                               uint8_t stencil) {
  Gpu_Log("ClearDepthStencilView view=%u flags=%u depth=%g stencil=%u", Rec_Id(view), flags, depth, stencil);
  if (Gpu_IsVulkan()) GpuVk_ClearDepthStencilView(cb, view, flags, depth, stencil);
}

// The recording device only logs draws; Vulkan draws with what the context has bound.
static void Gpu_DrawBound(GpuCommandBuffer* cb, const GpuVkDrawCall& call) {
  // Collects what the context has bound at this moment into one struct for the backend, so a
  // binding has to be set before the draw that needs it. A new kind of binding must be copied here
  // as well as stored in ContextState, or Vulkan never receives it.
  if (!Gpu_IsVulkan()) return;
  const ContextState* c = Gpu_Context(cb);
  GpuVkDrawState d = {};
  d.vertexShader = c->shaders[GPU_STAGE_VERTEX];
  d.pixelShader = c->shaders[GPU_STAGE_PIXEL];
  d.hullShader = c->shaders[GPU_STAGE_HULL];
  d.domainShader = c->shaders[GPU_STAGE_DOMAIN];
  // The casts undo those of Gpu_CreateInputLayout and Gpu_CreateState, whose handles are the
  // addresses of the copied descriptions.
  d.elements = reinterpret_cast<const GpuVertexElement*>(c->layout);
  // The copy is sized by the destination, so the arrays of both structs must keep the same element
  // type and length.
  memcpy(d.vertexBuffers, c->vertexBuffers, sizeof(d.vertexBuffers));
  memcpy(d.strides, c->strides, sizeof(d.strides));
  memcpy(d.offsets, c->offsets, sizeof(d.offsets));
  d.indexBuffer = c->indexBuffer;
  d.indexOffset = c->indexOffset;
  // Any index format other than R32_UINT leaves this false.
  d.index32 = c->indexFormat == GPU_FORMAT_R32_UINT;
  memcpy(d.vertexConstants, c->vertexConstants, sizeof(d.vertexConstants));
  memcpy(d.pixelConstants, c->pixelConstants, sizeof(d.pixelConstants));
  memcpy(d.hullConstants, c->hullConstants, sizeof(d.hullConstants));
  memcpy(d.domainConstants, c->domainConstants, sizeof(d.domainConstants));
  memcpy(d.hullResources, c->hullResources, sizeof(d.hullResources));
  memcpy(d.domainResources, c->domainResources, sizeof(d.domainResources));
  memcpy(d.pixelImages, c->pixelImages, sizeof(d.pixelImages));
  for (uint32_t i = 0; i < GPU_VK_PIXEL_IMAGES; i++) {
    d.pixelSamplers[i] = reinterpret_cast<const GpuStateDesc*>(c->pixelSamplers[i]);
  }
  memcpy(d.targets, c->targets, sizeof(d.targets));
  d.depthStencil = c->depthStencil;
  d.blend = reinterpret_cast<const GpuStateDesc*>(c->blend);
  d.rasterizer = reinterpret_cast<const GpuStateDesc*>(c->rasterizer);
  d.depthState = reinterpret_cast<const GpuStateDesc*>(c->depthState);
  d.viewport = c->viewport;
  d.scissor = c->scissor;
  d.hasViewport = c->viewportCount > 0;
  d.hasScissor = c->scissorCount > 0;
  GpuVk_Draw(cb, &d, &call);
}

void Gpu_Draw(GpuCommandBuffer* cb, uint32_t vertexCount, uint32_t firstVertex) {
  Gpu_Log("Draw count=%u first=%u", vertexCount, firstVertex);
  // The values stand in the order count, first, base vertex, instances, first instance, indexed,
  // argument buffer and its offset. A direct draw passes one instance and no argument buffer.
  Gpu_DrawBound(cb, {vertexCount, firstVertex, 0, 1, 0, false, nullptr, 0});
}

void Gpu_DrawIndexed(GpuCommandBuffer* cb, uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) {
  Gpu_Log("DrawIndexed count=%u first=%u base=%d", indexCount, firstIndex, baseVertex);
  Gpu_DrawBound(cb, {indexCount, firstIndex, baseVertex, 1, 0, true, nullptr, 0});
}

void Gpu_DrawIndexedInstanced(GpuCommandBuffer* cb, uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex,
                              int32_t baseVertex, uint32_t firstInstance) {
  Gpu_Log("DrawIndexedInstanced count=%u instances=%u first=%u base=%d firstInstance=%u", indexCount, instanceCount,
          firstIndex, baseVertex, firstInstance);
  Gpu_DrawBound(cb, {indexCount, firstIndex, baseVertex, instanceCount, firstInstance, true, nullptr, 0});
}

void Gpu_DrawIndexedInstancedIndirect(GpuCommandBuffer* cb, GpuBuffer* args, uint32_t byteOffset) {
  Gpu_Log("DrawIndexedInstancedIndirect args=%u offset=%u", Rec_Id(args), byteOffset);
  // A null buffer in the call is what direct draws pass, so without this check a missing argument
  // buffer would go on as an ordinary draw of zero indices.
  if (!args) return;
  Gpu_DrawBound(cb, {0, 0, 0, 1, 0, true, args, byteOffset});
}

void Gpu_Dispatch(GpuCommandBuffer* cb, uint32_t x, uint32_t y, uint32_t z) {
  Gpu_Log("Dispatch %u,%u,%u", x, y, z);
  if (!Gpu_IsVulkan()) return;
  const ContextState* c = Gpu_Context(cb);
  // Compute has its own smaller snapshot: the bound shader, views and constants, with none of the
  // drawing state. It is collected at the dispatch, so later bindings do not alter it.
  GpuVkDispatchState d = {};
  d.shader = c->shaders[GPU_STAGE_COMPUTE];
  memcpy(d.uavs, c->computeUavs, sizeof(d.uavs));
  memcpy(d.resources, c->computeResources, sizeof(d.resources));
  memcpy(d.constants, c->computeConstants, sizeof(d.constants));
  GpuVk_DispatchBound(cb, &d, x, y, z);
}

void Gpu_ClearState(GpuCommandBuffer* cb) {
  // Resets the bindings only. A deferred context keeps its slot, since the handle that claims it
  // is stored outside the ContextState.
  Gpu_Log("ClearState");
  *Gpu_Context(cb) = {};
}

void Gpu_Flush() {
  Gpu_Log("Flush");
  if (Gpu_IsVulkan()) GpuVk_Flush();
}

void Gpu_MarkPass(const char* label) {
  // Writes no line of its own, so pass labels do not show up in the log or its counts.
  if (Gpu_IsVulkan()) GpuVk_MarkPass(label);
}

void Gpu_BeginQuery(GpuCommandBuffer* cb, GpuQuery* query) {
  Gpu_Log("Begin query=%u", Rec_Id(query));
  if (Gpu_IsVulkan()) GpuVk_BeginQuery(cb, query);
}

void Gpu_EndQuery(GpuCommandBuffer* cb, GpuQuery* query) {
  Gpu_Log("End query=%u", Rec_Id(query));
  if (Gpu_IsVulkan()) GpuVk_EndQuery(cb, query);
}

GpuResult Gpu_GetQueryData(GpuQuery* query, uint64_t* out) {
  Gpu_Log("GetData query=%u flags=0", Rec_Id(query));
  // The recording device has its answer at once, always 1, so a caller that polls until the result
  // is ready does not wait. The value is written even when an error is returned, so out must not
  // be null.
  if (Gpu_IsVulkan()) return GpuVk_GetQueryData(query, out);
  *out = 1;
  return Gpu_IsRecording() && query ? GPU_OK : GPU_ERROR;
}

bool Gpu_FinishCommandList(GpuCommandBuffer* cb) {
  Gpu_Log("FinishCommandList context=%u", Rec_Id(cb));
  if (Gpu_IsVulkan()) return GpuVk_FinishCommandList(cb);
  RecObject* o = Rec(cb);
  if (!Gpu_IsRecording() || !o) return false;
  o->finished = true;
  return true;
}

void Gpu_ExecuteCommandList(GpuCommandBuffer* cb) {
  Gpu_Log("ExecuteCommandList context=%u restore=0", Rec_Id(cb));
  if (Gpu_IsVulkan()) return GpuVk_ExecuteCommandList(cb);
  RecObject* o = Rec(cb);
  if (o) o->finished = false;
}

// Swap chain

GpuTexture* Gpu_GetSwapChainBuffer(GpuSwapChain* swapChain, uint32_t index) {
  Gpu_Log("GetBuffer index=%u", index);
  if (Gpu_IsVulkan()) return GpuVk_GetSwapChainBuffer(swapChain, index);
  RecObject* o = Rec(swapChain);
  // The chain keeps ownership of this texture and gives the same one for every index.
  // Gpu_ResizeBuffers replaces it, after which the handle must be fetched again.
  return o ? Handle<GpuTexture>(o->target) : nullptr;
}

bool Gpu_GetFullscreenState(GpuSwapChain* swapChain) {
  Gpu_Log("GetFullscreenState");
  if (Gpu_IsVulkan()) return GpuVk_GetFullscreenState(swapChain);
  RecObject* o = Gpu_IsRecording() ? Rec(swapChain) : nullptr;
  return o && o->fullscreen;
}

GpuResult Gpu_SetFullscreenState(GpuSwapChain* swapChain, bool fullscreen) {
  Gpu_Log("SetFullscreenState %d", fullscreen ? 1 : 0);
  if (Gpu_IsVulkan()) return GpuVk_SetFullscreenState(swapChain, fullscreen);
  RecObject* o = Rec(swapChain);
  if (!o) return GPU_ERROR;
  o->fullscreen = fullscreen;
  return GPU_OK;
}

GpuResult Gpu_ResizeTarget(GpuSwapChain* swapChain, uint32_t width, uint32_t height) {
  (void)swapChain;
  Gpu_Log("ResizeTarget %ux%u", width, height);
  return GPU_OK;
}

GpuResult Gpu_ResizeBuffers(GpuSwapChain* swapChain, uint32_t count, uint32_t width,
                            uint32_t height, GpuFormat format) {
  Gpu_Log("ResizeBuffers count=%u %ux%u format=%u", count, width, height, static_cast<unsigned>(format));
  if (Gpu_IsVulkan()) return GpuVk_ResizeBuffers(swapChain, width, height, format);
  RecObject* o = Rec(swapChain);
  if (!o) return GPU_ERROR;
  // The old texture goes before the new one is made, so its handle and the views onto it are no
  // longer usable once this returns. If the new one cannot be created, the chain is left without a
  // buffer and the call reports an error.
  Gpu_ReleaseTexture(Handle<GpuTexture>(o->target));
  GpuTextureDesc td = {width, height, 1, 1, 1, format, GPU_TEXTURE_RENDER_TARGET};
  o->target = Rec(Gpu_CreateTexture(&td, nullptr));
  return o->target ? GPU_OK : GPU_ERROR;
}

GpuResult Gpu_Present(GpuSwapChain* swapChain, uint32_t syncInterval, bool testOnly) {
  Gpu_Log("Present sync=%u test=%d", syncInterval, testOnly ? 1 : 0);
  // Checked ahead of the device split, so both devices refuse the same intervals: 0 to 4 are
  // accepted, as in DXGI.
  if (syncInterval > 4) return GPU_ERROR;
  if (Gpu_IsVulkan()) return GpuVk_Present(swapChain, syncInterval, testOnly);
  return swapChain ? GPU_OK : GPU_ERROR;
}

void Gpu_ReleaseSwapChain(GpuSwapChain* swapChain) {
  Gpu_Log("ReleaseSwapChain");
  if (Gpu_IsVulkan()) return GpuVk_ReleaseSwapChain(swapChain);
  RecObject* o = Rec(swapChain);
  // The chain's record is read next to find its texture, so the live check has to come first:
  // after the device has gone, the record has gone too. The texture is released before the chain
  // because the chain holds the only pointer to it here.
  if (!o || !Rec_IsLive(o)) return;
  Gpu_ReleaseTexture(Handle<GpuTexture>(o->target));
  Rec_Free(o);
}

// Validation

void Gpu_ForceDeviceLostForTest() {
  if (Gpu_IsVulkan()) GpuVk_ForceDeviceLost();
}

bool Gpu_IsValidationEnabled() { return Gpu_IsVulkan() && GpuVk_IsValidationEnabled(); }
// The two message getters call into the Vulkan side whichever backend is current, while the
// counters below answer 0 without a Vulkan device.
int Gpu_GetValidationMessageCount() { return GpuVk_GetValidationMessageCount(); }
uint64_t Gpu_GetSubmissionCount() { return Gpu_IsVulkan() ? GpuVk_GetSubmissionCount() : 0; }
uint64_t Gpu_GetWaitCount() { return Gpu_IsVulkan() ? GpuVk_GetWaitCount() : 0; }
uint64_t Gpu_GetBarrierCount() { return Gpu_IsVulkan() ? GpuVk_GetBarrierCount() : 0; }
const char* Gpu_GetLastValidationMessage() { return GpuVk_GetLastValidationMessage(); }

// The log

int Gpu_GetRecordCount() {
  std::lock_guard<std::mutex> lock(s_gpu.logMutex);
  return s_gpu.recordCount;
}

// Index 0 is the oldest line kept, and an index out of range gives an empty string. The pointer
// leads into the ring itself, and the lock ends with the call, so the text should be used or
// copied before further logging can wrap round to that line.
const char* Gpu_GetRecord(int index) {
  std::lock_guard<std::mutex> lock(s_gpu.logMutex);
  if (index < 0 || index >= s_gpu.recordCount) return "";
  return s_gpu.records[(s_gpu.recordStart + index) % GPU_RECORD_CAPACITY];
}

void Gpu_ClearRecords() {
  std::lock_guard<std::mutex> lock(s_gpu.logMutex);
  // Resetting the two numbers is enough: the old text stays in the ring but can no longer be
  // reached.
  s_gpu.recordStart = 0;
  s_gpu.recordCount = 0;
}

int Gpu_CountRecords(const char* operation) {
  std::lock_guard<std::mutex> lock(s_gpu.logMutex);
  size_t n = strlen(operation);
  int count = 0;
  for (int i = 0; i < s_gpu.recordCount; i++) {
    const char* line = s_gpu.records[(s_gpu.recordStart + i) % GPU_RECORD_CAPACITY];
    // The name must be followed by a space or the end of the line, so counting Draw finds "Draw
    // count=3 first=0" but not "DrawIndexed count=3". Reading line[n] stays inside the string,
    // because a match of n characters means the terminator is at n or later.
    if (strncmp(line, operation, n) == 0 && (line[n] == ' ' || line[n] == 0)) count++;
  }
  return count;
}
