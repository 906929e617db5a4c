#include "platform/gpu_vulkan.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/terminal.h"

// Vulkan 1.3 behind the device layer. Dynamic and staging buffers live in host-visible memory
// (what a map needs); the others in device-local memory, written through a host-visible upload
// buffer on the immediate context; textures are device images moved between layouts by one
// generic barrier per use. The immediate context is one command buffer, submitted and
// waited for by Gpu_Flush and before any CPU access; a deferred context is a command buffer of
// its own pool, submitted when it is executed and waited for by the next flush or recording.
namespace {

struct VkBufferObj;
struct VkTextureObj;

// Device memory comes from a few large blocks per memory type, carved into the resources' ranges
// (a resource past a quarter of a block gets a block of its own). Buffers and images take apart
// blocks, so that no linear and optimal resources share a granularity page. Host-visible blocks
// are mapped once.
constexpr VkDeviceSize GPU_VK_BLOCK_BYTES = 64ull << 20;
constexpr uint32_t GPU_VK_MAX_BLOCKS = 256;
struct VkMemoryRange {
  VkDeviceSize offset, size;
};
struct VkMemoryBlock {
  VkDeviceMemory memory;
  VkDeviceSize size;
  uint32_t type;
  bool images;
  bool own;  // one resource's alone
  uint8_t* mapped;
  std::vector<VkMemoryRange> free;  // by offset, neighbours merged
};
struct VkAllocation {
  VkMemoryBlock* block;
  VkDeviceSize offset, size;
};
// The layouts a deferred context's recording moves a texture through: the one its first use
// wants, brought about on the immediate context when the list executes, and the one it leaves.
// A deferred list records apart from the immediate context and runs later, so the texture's own
// layout at recording time says nothing about the layout the list will find.
constexpr uint32_t GPU_VK_DEFERRED_TEXTURES = 512;
struct VkDeferredLayout {
  VkTextureObj* texture;
  VkImageLayout first;
  VkImageLayout last;
};
// A deferred context's copies of the dynamic constant buffers its draws and dispatches read:
// recorded work reads a buffer when it executes, so each keeps the contents it was recorded with
// (the next draw's constants, or the render thread's, are written into the same buffers first).
// A copy serves every later use of the buffer until the buffer is written again.
constexpr uint32_t GPU_VK_SNAPSHOT_BLOCKS = 16;
constexpr uint32_t GPU_VK_SNAPSHOT_BLOCK_BYTES = 256 * 1024;
constexpr uint32_t GPU_VK_SNAPSHOT_REUSE = 32;
constexpr uint32_t GPU_VK_LIST_DISCARDS = 16;
struct VkSnapshotUse {
  const VkBufferObj* buffer;
  uint64_t version;
  VkDescriptorBufferInfo info;
};
struct VkListDiscard {
  const VkBufferObj* buffer;
  VkDescriptorBufferInfo info;  // where the list's draws read it
  uint8_t* memory;              // the same bytes, for the processor
};
// The dynamic rendering a context's draws left open, so that the next draw into the same targets
// joins it (a separate pass a draw is costly on a software rasterizer), and what they last bound.
// Every other command ends it first; each draw still loads and stores its targets, so joining
// changes nothing that is drawn.
struct VkOpenRendering {
  bool open;
  VkImageView colour[8];
  uint32_t colourCount;
  VkImageView depth;
  uint32_t width, height;
};
// Barriers wait in their context until the next command that needs them, so that every image
// changing layout at that point goes in one vkCmdPipelineBarrier: a software device drains its
// queue at each one. `memory` adds a barrier between all earlier and all later memory accesses.
constexpr uint32_t GPU_VK_PENDING_IMAGES = 16;
struct VkPendingBarriers {
  VkPipelineStageFlags srcStages, dstStages;
  VkImageMemoryBarrier images[GPU_VK_PENDING_IMAGES];
  uint32_t imageCount;
  bool memory;
};
// The buffers and images that dispatches and transfers wrote since the context's last memory
// barrier, and the buffers any command read since: a command needs a barrier before it only where
// it reads what was written, or writes what was read or written. A set that overflows stands for
// every object (a barrier more, never one less). Image layout changes carry their own barriers.
constexpr uint32_t GPU_VK_HAZARD_OBJECTS = 32;
struct VkHazardSet {
  const void* objects[GPU_VK_HAZARD_OBJECTS];
  uint32_t count;
  bool all;
};
struct VkHazards {
  VkHazardSet written, read;
  bool any;  // either holds something
};
// A context records into one of a ring of command buffers, each with the constant copies its
// list reads: the queue may still run the ones before while the next is recorded, so a frame's
// lists never wait for the GPU to finish the last (it is waited for only when the ring comes
// round to a command buffer whose work has not run yet).
// The immediate context submits several times a frame (before each list it executes); a
// deferred context once.
constexpr uint32_t GPU_VK_CMD_SLOTS = 32;
constexpr uint32_t GPU_VK_DEFERRED_CMD_SLOTS = 4;
struct VkCmdSlot {
  VkCommandBuffer cmd;
  uint64_t value;  // the timeline value of its submission; until it is reached the slot is the queue's
  VkBufferObj* snapshots[GPU_VK_SNAPSHOT_BLOCKS];
};
struct VkCmdObj {
  VkCommandPool pool;
  VkCommandBuffer cmd;  // the current slot's
  VkCmdSlot slots[GPU_VK_CMD_SLOTS];
  uint32_t slot;
  uint32_t slotCount;  // of the ring (0: the immediate context's whole array)
  bool recording;
  bool finished;
  VkOpenRendering rendering;
  VkPendingBarriers pending;
  VkHazards hazards;
  VkPipeline boundPipeline;
  // The rest of the drawing state last recorded, valid while `stateKnown`: a draw records again
  // only what differs (a bound stream's buffer is null when unknown).
  bool stateKnown;
  VkViewport viewport;
  VkRect2D scissor;
  VkBuffer streamBuffers[GPU_MAX_BINDINGS];
  VkDeviceSize streamOffsets[GPU_MAX_BINDINGS];
  VkDeviceSize streamStrides[GPU_MAX_BINDINGS];
  VkBuffer indexBuffer;
  VkDeviceSize indexOffset;
  VkIndexType indexType;
  // The descriptors last pushed: a draw with the same ones pushes none.
  uint32_t pushedCount;
  VkDescriptorImageInfo pushedImages[GPU_VK_PIXEL_IMAGES];
  VkDescriptorBufferInfo pushedConstants[GPU_VK_DRAW_CONSTANTS];
  VkDescriptorBufferInfo pushedStorage[GPU_VK_DRAW_STORAGE];
  uint32_t snapshotBlock;  // the block being filled
  uint32_t snapshotUsed;   // bytes of it
  VkSnapshotUse reuse[GPU_VK_SNAPSHOT_REUSE];  // the latest copies, by buffer
  uint32_t reuseNext;
  // Buffers the list mapped for a discarding write: each got memory of the list's own, which
  // its later draws read instead of the buffer (another context writes the buffer meanwhile).
  VkListDiscard discards[GPU_VK_LIST_DISCARDS];
  uint32_t discardCount;
  VkDeferredLayout* layouts;  // null for the immediate context
  uint32_t layoutCount;
  const VkBufferObj** named;  // the buffers the list names, a hash set (null for the immediate context)
  uint32_t namedCount;
  bool namedAll;  // more than the set holds: taken to name every buffer
  bool stale;  // names a texture or buffer released since: the list is dropped, never run
  // A deferred context's draws take only this lock (null for the immediate context): the device
  // mutex is the render thread's. Whoever reads the context's layouts or named buffers from
  // another thread (a release) takes it too, after the device mutex.
  std::mutex* lock;
  uint32_t lastPipeline;  // the pipeline table's entry its last draw used, for a lookup without a scan
};
// A deferred list reads its buffers when it runs: one released before names memory that is gone.
constexpr uint32_t GPU_VK_LIST_BUFFERS = 1024;  // a power of two
constexpr uint32_t GPU_VK_LIST_BUFFERS_FULL = GPU_VK_LIST_BUFFERS * 3 / 4;
// The deferred contexts, so that a released texture leaves no list that would still run on it.
constexpr uint32_t GPU_VK_MAX_DEFERRED_CONTEXTS = 64;
VkCmdObj* s_vkDeferred[GPU_VK_MAX_DEFERRED_CONTEXTS];
uint32_t s_vkDeferredCount;

struct VkBufferObj {
  VkBuffer buffer;
  VkAllocation memory;
  void* mapped;
  uint32_t size;
  uint32_t kind;
  // The timeline values of the immediate submissions whose commands read it and write it, and
  // whether a deferred list read its memory: such a list runs later, at a time the map cannot see.
  uint64_t readValue;
  uint64_t writeValue;
  // Set once and never cleared, under the rename mutex: from then on the buffer never moves to
  // fresh memory, so that a deferred draw reads its handles without the device mutex.
  bool deferredUse;
  uint64_t version;  // the device's count of buffer writes at its latest: unique to this buffer (atomic access)
};

// A small host buffer written while the pending immediate commands only read it moves to fresh
// memory holding a copy of its bytes instead of waiting for them: those commands keep reading
// the old memory, retired until their submission has run, then kept as a spare for the next
// buffer of its kind and size. What the writer sees is what it would have seen after the wait.
constexpr uint32_t GPU_VK_RETIRED_BUFFERS = 256;
constexpr uint32_t GPU_VK_SPARE_BUFFERS = 256;
constexpr uint32_t GPU_VK_RENAME_BYTES = 256 * 1024;
constexpr uint32_t GPU_VK_RENAME_DISCARD_BYTES = 32u << 20;
struct VkRetiredBuffer {
  VkBufferObj* buffer;
  uint64_t value;  // the timeline value after which nothing reads it
};
// Objects released while recorded work may still use them, destroyed once it has run.
constexpr uint32_t GPU_VK_RETIRED_OBJECTS = 8192;
struct VkRetiredObject {
  void (*release)(void*);
  void* object;
  uint64_t value;
};
// Upload bytes waiting in the immediate context's commands past which they go out (and their
// staging memory can come back) without waiting for a frame's end.
constexpr uint64_t GPU_VK_UPLOAD_FLUSH_BYTES = 64ull << 20;

struct VkTextureObj {
  GpuTextureDesc desc;
  VkImage image;
  VkAllocation memory;
  VkImageLayout layout;
  VkFormat format;
  VkImageAspectFlags aspect;
  VkImageUsageFlags usage;
  VkBufferObj* staging;  // a read-back texture is a host buffer of its rows
  VkBufferObj* upload;   // a device image's texels written by a map, copied in at the unmap
  uint64_t uploadValue;  // the timeline value of the immediate submission that copies them
  bool ownsImage;
  bool typedView;  // made by Gpu_CreateImage: its views take viewType
  VkImageViewType viewType;
  uint32_t layers;  // 0 for one
};

struct VkViewObj {
  GpuViewKind kind;
  VkTextureObj* texture;
  VkBufferObj* buffer;
  VkImageView view;
  GpuFormat format;
};

struct VkShaderObj {
  VkShaderModule module;
  GpuShaderStage stage;
  VkPipeline compute;    // a compute shader's pipeline, made at its first dispatch
  uint32_t patchPoints;  // a hull shader's control points, in and out alike
  // Specialisation constants 0 .. count - 1; `special` points at `specialInfo` when there are any.
  int32_t constants[GPU_MAX_SHADER_CONSTANTS];
  VkSpecializationMapEntry entries[GPU_MAX_SHADER_CONSTANTS];
  VkSpecializationInfo specialInfo;
  const VkSpecializationInfo* special;
};

struct VkQueryObj {
  GpuQueryKind kind;
  uint64_t serial;  // the timeline value that must be reached first
  int32_t slot;     // an occlusion query's entry of the device's pool
  bool active;      // between an occlusion query's begin and end
  bool recorded;    // its pool entry is counting in the immediate command buffer
  uint64_t counted; // samples of the submissions its span already crossed
};

// The renderer draws into `buffer`; a window's swap chain copies it into the acquired image at
// each present, so that a resize of the window never touches what the renderer holds.
constexpr uint32_t GPU_VK_MAX_SWAP_IMAGES = 8;
struct VkSwapChainObj {
  VkTextureObj* buffer;
  void* window;
  VkSurfaceKHR surface;
  VkSwapchainKHR swapchain;
  VkImage images[GPU_VK_MAX_SWAP_IMAGES];
  uint32_t imageCount;
  VkFormat format;
  VkExtent2D extent;
  // The GPU waits for an acquired image and the present for its copy, never the processor: an
  // acquire semaphore is used again once the copy that waited on it has run.
  VkSemaphore acquired[GPU_VK_MAX_SWAP_IMAGES + 1];
  uint64_t acquiredUse[GPU_VK_MAX_SWAP_IMAGES + 1];
  uint32_t nextAcquire;
  VkSemaphore copied[GPU_VK_MAX_SWAP_IMAGES];
  bool stale;  // out of date: made again at the next present
  bool fullscreen;
  uint32_t syncInterval;  // of the presents: 0 takes no vertical blank, 1 or more wait for one
  VkPresentModeKHR mode;
};

// A pipeline is made once for each different key and kept until the device goes.
struct VkPipelineKey {
  const VkShaderObj* vertexShader;
  const VkShaderObj* pixelShader;
  const VkShaderObj* hullShader;  // with a domain shader: the draw's primitives are patches
  const VkShaderObj* domainShader;
  GpuVertexElement elements[GPU_MAX_BINDINGS];
  uint8_t blend[64];
  uint8_t rasterizer[64];
  uint8_t depthState[64];
  VkFormat targets[8];
  VkFormat depth;
  uint8_t hasBlend, hasRasterizer, hasDepthState, pad;
};

struct VkPipelineEntry {
  VkPipelineKey key;
  VkPipeline pipeline;
};

// A sampler is made once for each different description and kept until the device goes.
struct VkSamplerEntry {
  uint8_t desc[64];
  VkSampler sampler;
};

constexpr uint32_t GPU_VK_MAX_ADAPTERS = 16;
// Frames the processor may be ahead of the GPU: a present waits for the frame that many before.
constexpr uint32_t GPU_VK_FRAMES_IN_FLIGHT = 2;

struct VkGlobals {
  VkInstance instance;
  VkDebugUtilsMessengerEXT messenger;
  bool instanceFailed;  // no second try: the loader's answer does not change
  char instanceError[96];
  VkPhysicalDevice adapters[GPU_VK_MAX_ADAPTERS];
  uint32_t adapterCount;
  VkPhysicalDevice physical;
  VkDevice device;
  VkQueue queue;
  uint32_t queueFamily;
  VkPhysicalDeviceMemoryProperties memory;
  VkCmdObj immediate;
  // Every submission signals the next value of one timeline semaphore; an event query or a
  // fence is answered when its value is reached.
  VkSemaphore timeline;
  VkQueryPool occlusionPool;
  bool occlusionSlotUsed[GPU_VK_OCCLUSION_QUERIES];
  VkQueryObj* activeQueries[GPU_VK_ACTIVE_QUERIES];
  uint32_t activeQueryCount;
  std::recursive_mutex mutex;  // the queue and the immediate context
  uint64_t submitted;
  VkRetiredBuffer retired[GPU_VK_RETIRED_BUFFERS];
  uint32_t retiredCount;
  VkBufferObj* spares[GPU_VK_SPARE_BUFFERS];
  uint32_t spareCount;
  uint64_t completed;
  VkRetiredObject graves[GPU_VK_RETIRED_OBJECTS];
  uint32_t graveCount;
  uint64_t uploadBytes;  // staged by the immediate commands not yet submitted
  std::atomic<uint64_t> waits;  // the processor blocked on the GPU
  std::atomic<uint64_t> barriers;  // pipeline barriers recorded
  uint64_t presentValues[GPU_VK_FRAMES_IN_FLIGHT];  // the offscreen presents' submissions
  uint32_t presentCount;
  int validationMessages;
  char lastValidationMessage[512];
  bool surfaces;    // the instance can make window surfaces
  bool swapchains;  // the device can present to them
  // Drawing: one pipeline layout for every pipeline (a pushed descriptor set of the image and
  // constant slots), a default sampler, and the pipelines made so far.
  PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet;
  VkDescriptorSetLayout setLayout;
  VkPipelineLayout pipelineLayout;
  VkSampler sampler;
  VkSampler depthSampler;  // nearest, clamped: a depth format need not be filterable
  // What an unbound slot reads, as on Direct3D 11: zeros. A pushed set must write every binding.
  VkTextureObj* unboundTexture;
  VkViewObj* unboundView;
  VkBufferObj* unboundConstants;
  // The pipeline and sampler tables are read without a lock: an entry is written whole before the
  // count that publishes it; making one takes the table's own mutex.
  VkPipelineEntry pipelines[GPU_VK_MAX_PIPELINES];
  std::atomic<uint32_t> pipelineCount;
  std::mutex pipelineMutex;
  uint32_t pipelineFree;  // entries dropped with their shaders, under the mutex
  bool pipelinesFullReported;
  std::atomic<bool> snapshotsFullReported;
  std::atomic<uint64_t> bufferWrites;  // versions of host buffer contents, never reused
  uint32_t uniformAlignment;  // of a uniform buffer's binding offset
  VkSamplerEntry samplers[GPU_VK_MAX_SAMPLERS];
  std::atomic<uint32_t> samplerCount;
  std::mutex samplerMutex;
  bool samplersFullReported;
  // A buffer's move to fresh memory against a deferred draw's first use of it.
  std::mutex renameMutex;
  // Compute: its own pushed set of storage and uniform buffers, and what an empty slot binds (one
  // zeroed buffer read, another that absorbs the writes, as Direct3D 11 drops them).
  VkDescriptorSetLayout computeSetLayout;
  VkPipelineLayout computeLayout;
  VkBufferObj* unboundStorage;
  VkBufferObj* unboundWritable;
  VkTextureObj* unboundStorageTexture;  // a zero texel an empty storage-image slot writes into
  VkViewObj* unboundStorageView;
  float maxAnisotropy;  // 0: the device filters without anisotropy
  float maxLodBias;
  bool mirrorOnce;  // the mirror-clamp-to-edge address mode
  bool tessellation;         // hull and domain shaders can be made
  uint32_t maxPatchPoints;  // control points a patch may have
  std::atomic<bool> forceLost;  // the next present reports the device lost (tests)
  VkMemoryBlock* blocks[GPU_VK_MAX_BLOCKS];
  uint32_t blockCount;
  uint64_t memoryInUse;  // bytes of the ranges handed out
  std::mutex memoryMutex;  // the blocks: draw jobs make snapshot memory on their own threads
};

VkGlobals s_vk;

// Per-pass GPU times, on when Q7_GPU_PASS_TIMES names a file: a timestamp where each named pass
// begins on the immediate context, read back frames later (the present has waited for them),
// summed by name and written to the file every GPU_VK_PASS_REPORT_FRAMES frames.
constexpr uint32_t GPU_VK_PASS_MARKS = 128;  // a frame's, the frame's end included
constexpr uint32_t GPU_VK_PASS_FRAMES = 4;   // frames whose marks may still be in flight
constexpr uint32_t GPU_VK_PASS_NAMES = 96;
constexpr uint32_t GPU_VK_PASS_NAME_SIZE = 48;
constexpr uint8_t GPU_VK_PASS_END = 0xFF;  // the frame's end: no pass begins there
constexpr uint32_t GPU_VK_PASS_REPORT_FRAMES = 60;

struct VkPassTimes {
  VkQueryPool pool;
  char path[256];
  double nsPerTick;
  uint64_t tickMask;
  uint8_t labels[GPU_VK_PASS_FRAMES][GPU_VK_PASS_MARKS];  // indices into names
  uint32_t marks[GPU_VK_PASS_FRAMES];
  uint32_t frame;  // the ring entry being recorded
  char names[GPU_VK_PASS_NAMES][GPU_VK_PASS_NAME_SIZE];  // copies: a zone's name may go
  double totalNs[GPU_VK_PASS_NAMES];
  uint32_t nameCount;
  double frameNs;   // first mark to the frame's end, summed
  uint64_t frames;  // read back
};
static VkPassTimes s_passTimes;

}  // namespace

static VKAPI_ATTR VkBool32 VKAPI_CALL GpuVk_OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                      VkDebugUtilsMessageTypeFlagsEXT,
                                                      const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                      void*) {
  if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
    s_vk.validationMessages++;
    snprintf(s_vk.lastValidationMessage, sizeof(s_vk.lastValidationMessage), "%s",
             data && data->pMessage ? data->pMessage : "");
    // Seen where it happens: a test of the running engine fails on any of these lines.
    Plat_ErrorPrintf("Vulkan validation: %s\n", s_vk.lastValidationMessage);
  }
  return VK_FALSE;
}

static bool GpuVk_HasLayer(const char* name) {
  uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  if (count == 0) return false;
  auto* layers = static_cast<VkLayerProperties*>(calloc(count, sizeof(VkLayerProperties)));
  if (!layers) return false;
  vkEnumerateInstanceLayerProperties(&count, layers);
  bool found = false;
  for (uint32_t i = 0; i < count && !found; i++) found = strcmp(layers[i].layerName, name) == 0;
  free(layers);
  return found;
}

// An instance extension (physical null) or one of that device's.
static bool GpuVk_HasExtension(VkPhysicalDevice physical, const char* name) {
  uint32_t count = 0;
  auto list = [physical](uint32_t* n, VkExtensionProperties* out) {
    return physical ? vkEnumerateDeviceExtensionProperties(physical, nullptr, n, out)
                    : vkEnumerateInstanceExtensionProperties(nullptr, n, out);
  };
  list(&count, nullptr);
  if (count == 0) return false;
  auto* props = static_cast<VkExtensionProperties*>(calloc(count, sizeof(VkExtensionProperties)));
  if (!props) return false;
  list(&count, props);
  bool found = false;
  for (uint32_t i = 0; i < count && !found; i++) found = strcmp(props[i].extensionName, name) == 0;
  free(props);
  return found;
}

static void GpuVk_CollectRetired();
static VkResult GpuVk_CreateDrawObjects();
static void GpuVk_DestroyDrawObjects();
static bool GpuVk_CreateUnboundSlots();
static void GpuVk_DestroyUnboundSlots();
static bool GpuVk_CreateComputeObjects();
static void GpuVk_DestroyComputeObjects();

static bool GpuVk_Fail(char* error, size_t size, const char* what, VkResult r) {
  snprintf(error, size, "%s failed (VkResult %d)", what, static_cast<int>(r));
  GpuVk_DestroyDevice();
  return false;
}

// Validation is the developer's and the tests' choice, never a player's: an installed layer
// costs every draw. "Q7_VULKAN_VALIDATION=1" in the environment turns it on.
static bool GpuVk_ValidationWanted() {
  const char* wanted = getenv("Q7_VULKAN_VALIDATION");
  return wanted && wanted[0] && strcmp(wanted, "0") != 0;
}

// The process's instance and its physical devices, made and listed once: every listing wakes
// the loader's layers (Mesa's device selection looks for a window system each time) and
// nothing the engine does adds a device while it runs. Devices come and go on it.
static bool GpuVk_MakeInstance(char* error, size_t errorSize) {
  if (s_vk.instance) return true;
  if (s_vk.instanceFailed) {
    snprintf(error, errorSize, "%s", s_vk.instanceError);
    return false;
  }
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "q7mp";
  app.apiVersion = VK_API_VERSION_1_3;
  const char* layer = "VK_LAYER_KHRONOS_validation";
  bool validation = GpuVk_ValidationWanted() && GpuVk_HasLayer(layer);
  // The window-system surfaces are asked for whenever the loader offers them: a window made
  // later needs them on the instance.
  const char* extensions[8];
  uint32_t extensionCount = 0;
  if (validation) extensions[extensionCount++] = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
  static const char* const kSurfaceExtensions[] = {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface",
                                                   "VK_KHR_wayland_surface"};
  s_vk.surfaces = GpuVk_HasExtension(VK_NULL_HANDLE, kSurfaceExtensions[0]);
  for (const char* name : kSurfaceExtensions) {
    if (s_vk.surfaces && GpuVk_HasExtension(VK_NULL_HANDLE, name)) extensions[extensionCount++] = name;
  }
  VkInstanceCreateInfo ici{};
  ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  ici.pApplicationInfo = &app;
  ici.enabledLayerCount = validation ? 1 : 0;
  ici.ppEnabledLayerNames = &layer;
  ici.enabledExtensionCount = extensionCount;
  ici.ppEnabledExtensionNames = extensions;
  VkResult r = vkCreateInstance(&ici, nullptr, &s_vk.instance);
  if (r != VK_SUCCESS) {
    s_vk.instance = VK_NULL_HANDLE;
    s_vk.instanceFailed = true;
    snprintf(s_vk.instanceError, sizeof(s_vk.instanceError), "vkCreateInstance failed (VkResult %d)", static_cast<int>(r));
    snprintf(error, errorSize, "%s", s_vk.instanceError);
    return false;
  }
  if (validation) {
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(s_vk.instance, "vkCreateDebugUtilsMessengerEXT"));
    VkDebugUtilsMessengerCreateInfoEXT mci{};
    mci.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    mci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                      VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    mci.pfnUserCallback = GpuVk_OnMessage;
    if (create) create(s_vk.instance, &mci, nullptr, &s_vk.messenger);
  }
  uint32_t count = GPU_VK_MAX_ADAPTERS;
  r = vkEnumeratePhysicalDevices(s_vk.instance, &count, s_vk.adapters);
  s_vk.adapterCount = r == VK_SUCCESS || r == VK_INCOMPLETE ? count : 0;
  return true;
}

uint32_t GpuVk_GetPhysicalDevices(VkPhysicalDevice* out, uint32_t max) {
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  char error[160];
  if (!GpuVk_MakeInstance(error, sizeof(error))) return 0;
  const uint32_t count = s_vk.adapterCount < max ? s_vk.adapterCount : max;
  for (uint32_t i = 0; i < count; i++) out[i] = s_vk.adapters[i];
  return count;
}

static VkCommandBuffer GpuVk_Cmd(GpuCommandBuffer* cb);

static void GpuVk_CreatePassTimes(uint32_t validBits, float period) {
  const char* path = getenv("Q7_GPU_PASS_TIMES");
  s_passTimes = {};
  if (!path || !path[0] || !validBits || period <= 0.0f) return;
  VkQueryPoolCreateInfo qpci{};
  qpci.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
  qpci.queryType = VK_QUERY_TYPE_TIMESTAMP;
  qpci.queryCount = GPU_VK_PASS_FRAMES * GPU_VK_PASS_MARKS;
  if (vkCreateQueryPool(s_vk.device, &qpci, nullptr, &s_passTimes.pool) != VK_SUCCESS) {
    fprintf(stderr, "Vulkan: no timestamp queries: the pass times are not measured\n");
    s_passTimes.pool = VK_NULL_HANDLE;
    return;
  }
  snprintf(s_passTimes.path, sizeof(s_passTimes.path), "%s", path);
  s_passTimes.nsPerTick = period;
  s_passTimes.tickMask = validBits >= 64 ? ~0ull : (1ull << validBits) - 1;
}

// Milliseconds a frame by pass, the costliest first, written over the file's last report.
static void GpuVk_WritePassTimes() {
  VkPassTimes& pt = s_passTimes;
  if (!pt.frames) return;
  FILE* f = fopen(pt.path, "w");
  if (!f) return;
  uint32_t order[GPU_VK_PASS_NAMES];
  for (uint32_t i = 0; i < pt.nameCount; i++) order[i] = i;
  std::sort(order, order + pt.nameCount, [&](uint32_t a, uint32_t b) { return pt.totalNs[a] > pt.totalNs[b]; });
  const double frames = static_cast<double>(pt.frames);
  fprintf(f, "frames %llu, GPU ms a frame %.3f\n", static_cast<unsigned long long>(pt.frames),
          pt.frameNs / frames / 1e6);
  for (uint32_t i = 0; i < pt.nameCount; i++) {
    const uint32_t n = order[i];
    fprintf(f, "%9.3f ms %5.1f %%  %s\n", pt.totalNs[n] / frames / 1e6,
            pt.frameNs > 0 ? 100.0 * pt.totalNs[n] / pt.frameNs : 0.0, pt.names[n]);
  }
  fclose(f);
}

static void GpuVk_DestroyPassTimes() {
  if (!s_passTimes.pool) return;
  GpuVk_WritePassTimes();
  vkDestroyQueryPool(s_vk.device, s_passTimes.pool, nullptr);
  s_passTimes.pool = VK_NULL_HANDLE;
}

static uint8_t GpuVk_PassName(const char* label) {
  VkPassTimes& pt = s_passTimes;
  uint32_t n = 0;
  while (n < pt.nameCount && strncmp(pt.names[n], label, GPU_VK_PASS_NAME_SIZE - 1) != 0) n++;
  if (n == GPU_VK_PASS_NAMES) {
    n--;  // names past the table's end are summed under its last one
  } else if (n == pt.nameCount) {
    snprintf(pt.names[pt.nameCount++], GPU_VK_PASS_NAME_SIZE, "%s", label);
  }
  return static_cast<uint8_t>(n);
}

// The ring entry's marks, once its frame has run: each pass lasts until the next mark.
static void GpuVk_ReadPassTimes(uint32_t entry) {
  VkPassTimes& pt = s_passTimes;
  const uint32_t count = pt.marks[entry];
  pt.marks[entry] = 0;
  if (count < 2) return;
  uint64_t ticks[GPU_VK_PASS_MARKS];
  if (vkGetQueryPoolResults(s_vk.device, pt.pool, entry * GPU_VK_PASS_MARKS, count, sizeof(ticks), ticks,
                            sizeof(uint64_t), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT) != VK_SUCCESS) {
    return;
  }
  for (uint32_t i = 0; i + 1 < count; i++) {
    if (pt.labels[entry][i] == GPU_VK_PASS_END) continue;
    pt.totalNs[pt.labels[entry][i]] += static_cast<double>((ticks[i + 1] - ticks[i]) & pt.tickMask) * pt.nsPerTick;
  }
  pt.frameNs += static_cast<double>((ticks[count - 1] - ticks[0]) & pt.tickMask) * pt.nsPerTick;
  if (++pt.frames % GPU_VK_PASS_REPORT_FRAMES == 0) GpuVk_WritePassTimes();
}

static void GpuVk_WritePassMark(const char* label) {
  VkPassTimes& pt = s_passTimes;
  const uint32_t entry = pt.frame;
  // The last mark of a frame is kept for its end.
  if (pt.marks[entry] + (label ? 1 : 0) >= GPU_VK_PASS_MARKS) return;
  const uint32_t query = entry * GPU_VK_PASS_MARKS + pt.marks[entry];
  VkCommandBuffer cmd = GpuVk_Cmd(nullptr);
  vkCmdResetQueryPool(cmd, pt.pool, query, 1);
  vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, pt.pool, query);
  pt.labels[entry][pt.marks[entry]++] = label ? GpuVk_PassName(label) : GPU_VK_PASS_END;
}

void GpuVk_MarkPass(const char* label) {
  if (!s_passTimes.pool || !label) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  GpuVk_WritePassMark(label);
}

// After a present (which marked the frame's end): the next frame takes the ring entry of the one
// that many presents back, which has run, once its times are read.
static void GpuVk_NextPassFrame() {
  VkPassTimes& pt = s_passTimes;
  if (!pt.pool) return;
  pt.frame = (pt.frame + 1) % GPU_VK_PASS_FRAMES;
  GpuVk_ReadPassTimes(pt.frame);
}

bool GpuVk_CreateDevice(char* error, size_t errorSize) {
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  s_vk.validationMessages = 0;
  s_vk.lastValidationMessage[0] = 0;
  if (!GpuVk_MakeInstance(error, errorSize)) return false;
  if (s_vk.adapterCount == 0) {
    return GpuVk_Fail(error, errorSize, "vkEnumeratePhysicalDevices (no Vulkan device)", VK_ERROR_INITIALIZATION_FAILED);
  }
  s_vk.physical = s_vk.adapters[0];
  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(s_vk.physical, &props);
  if (props.apiVersion < VK_API_VERSION_1_3) {
    snprintf(error, errorSize, "the Vulkan device \"%s\" does not offer Vulkan 1.3", props.deviceName);
    GpuVk_DestroyDevice();
    return false;
  }
  vkGetPhysicalDeviceMemoryProperties(s_vk.physical, &s_vk.memory);
  uint32_t families = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(s_vk.physical, &families, nullptr);
  VkQueueFamilyProperties family[16];
  if (families > 16) families = 16;
  vkGetPhysicalDeviceQueueFamilyProperties(s_vk.physical, &families, family);
  s_vk.queueFamily = UINT32_MAX;
  for (uint32_t i = 0; i < families; i++) {
    if ((family[i].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) ==
        (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) {
      s_vk.queueFamily = i;
      break;
    }
  }
  if (s_vk.queueFamily == UINT32_MAX) return GpuVk_Fail(error, errorSize, "a graphics and compute queue", VK_ERROR_FEATURE_NOT_PRESENT);
  float priority = 1.0f;
  VkDeviceQueueCreateInfo qci{};
  qci.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  qci.queueFamilyIndex = s_vk.queueFamily;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  const char* deviceExtensions[2];
  uint32_t deviceExtensionCount = 0;
  s_vk.swapchains = s_vk.surfaces && GpuVk_HasExtension(s_vk.physical, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  if (s_vk.swapchains) deviceExtensions[deviceExtensionCount++] = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  if (!GpuVk_HasExtension(s_vk.physical, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME)) {
    return GpuVk_Fail(error, errorSize, "VK_KHR_push_descriptor", VK_ERROR_EXTENSION_NOT_PRESENT);
  }
  deviceExtensions[deviceExtensionCount++] = VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME;
  VkPhysicalDeviceVulkan12Features features12{};
  features12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
  features12.timelineSemaphore = VK_TRUE;
  VkPhysicalDeviceVulkan13Features features13{};
  features13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  features13.pNext = &features12;
  features13.dynamicRendering = VK_TRUE;
  // glslang writes the compute shaders' group size as a LocalSizeId, which needs it (core in 1.3).
  features13.maintenance4 = VK_TRUE;
  VkPhysicalDeviceFeatures supported{};
  vkGetPhysicalDeviceFeatures(s_vk.physical, &supported);
  VkPhysicalDeviceVulkan12Features supported12{};
  supported12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
  VkPhysicalDeviceFeatures2 query{};
  query.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  query.pNext = &supported12;
  vkGetPhysicalDeviceFeatures2(s_vk.physical, &query);
  VkPhysicalDeviceProperties limits;
  vkGetPhysicalDeviceProperties(s_vk.physical, &limits);
  VkPhysicalDeviceFeatures enabled{};
  enabled.samplerAnisotropy = supported.samplerAnisotropy;
  enabled.textureCompressionBC = supported.textureCompressionBC;
  // Single-channel targets (the occlusion targets) written by compute.
  enabled.shaderStorageImageExtendedFormats = supported.shaderStorageImageExtendedFormats;
  // Patch draws with hull and domain shaders.
  enabled.tessellationShader = supported.tessellationShader;
  s_vk.tessellation = supported.tessellationShader == VK_TRUE;
  s_vk.maxAnisotropy = supported.samplerAnisotropy ? limits.limits.maxSamplerAnisotropy : 0.0f;
  s_vk.maxLodBias = limits.limits.maxSamplerLodBias;
  features12.samplerMirrorClampToEdge = supported12.samplerMirrorClampToEdge;
  s_vk.mirrorOnce = supported12.samplerMirrorClampToEdge == VK_TRUE;
  s_vk.maxPatchPoints = limits.limits.maxTessellationPatchSize;
  VkDeviceCreateInfo dci{};
  dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  dci.pNext = &features13;
  dci.pEnabledFeatures = &enabled;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  dci.enabledExtensionCount = deviceExtensionCount;
  dci.ppEnabledExtensionNames = deviceExtensions;
  VkResult r = vkCreateDevice(s_vk.physical, &dci, nullptr, &s_vk.device);
  if (r != VK_SUCCESS) {
    s_vk.device = VK_NULL_HANDLE;
    return GpuVk_Fail(error, errorSize, "vkCreateDevice", r);
  }
  vkGetDeviceQueue(s_vk.device, s_vk.queueFamily, 0, &s_vk.queue);
  VkSemaphoreTypeCreateInfo tci{};
  tci.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
  tci.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  tci.initialValue = 0;
  VkSemaphoreCreateInfo sci{};
  sci.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  sci.pNext = &tci;
  r = vkCreateSemaphore(s_vk.device, &sci, nullptr, &s_vk.timeline);
  if (r != VK_SUCCESS) return GpuVk_Fail(error, errorSize, "the timeline semaphore", r);
  VkQueryPoolCreateInfo qpci{};
  qpci.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
  qpci.queryType = VK_QUERY_TYPE_OCCLUSION;
  qpci.queryCount = GPU_VK_OCCLUSION_QUERIES;
  r = vkCreateQueryPool(s_vk.device, &qpci, nullptr, &s_vk.occlusionPool);
  if (r != VK_SUCCESS) return GpuVk_Fail(error, errorSize, "the occlusion query pool", r);
  memset(s_vk.occlusionSlotUsed, 0, sizeof(s_vk.occlusionSlotUsed));
  s_vk.activeQueryCount = 0;
  GpuVk_CreatePassTimes(family[s_vk.queueFamily].timestampValidBits, limits.limits.timestampPeriod);
  VkCommandPoolCreateInfo pci{};
  pci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pci.queueFamilyIndex = s_vk.queueFamily;
  r = vkCreateCommandPool(s_vk.device, &pci, nullptr, &s_vk.immediate.pool);
  if (r != VK_SUCCESS) return GpuVk_Fail(error, errorSize, "vkCreateCommandPool", r);
  s_vk.submitted = s_vk.completed = 0;
  s_vk.waits = 0;
  s_vk.presentCount = 0;
  memset(s_vk.presentValues, 0, sizeof(s_vk.presentValues));
  r = GpuVk_CreateDrawObjects();
  if (r != VK_SUCCESS) return GpuVk_Fail(error, errorSize, "the pipeline layout", r);
  if (!GpuVk_CreateUnboundSlots()) return GpuVk_Fail(error, errorSize, "the unbound slots' texture", VK_ERROR_UNKNOWN);
  if (!GpuVk_CreateComputeObjects()) return GpuVk_Fail(error, errorSize, "the compute pipeline layout", VK_ERROR_UNKNOWN);
  return true;
}

static void GpuVk_FreeSpareBuffers();
static void GpuVk_FreeBlocks();

void GpuVk_DestroyDevice() {
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (s_vk.device) {
    vkDeviceWaitIdle(s_vk.device);
    // Every list has run; a later device counts its submissions from nothing again.
    for (uint32_t i = 0; i < s_vkDeferredCount; i++) {
      for (VkCmdSlot& slot : s_vkDeferred[i]->slots) slot.value = 0;
    }
    GpuVk_DestroyComputeObjects();
    GpuVk_DestroyUnboundSlots();
    GpuVk_DestroyDrawObjects();
    // The queue is idle: everything released goes now.
    for (uint32_t i = 0; i < s_vk.graveCount; i++) s_vk.graves[i].release(s_vk.graves[i].object);
    s_vk.graveCount = 0;
    GpuVk_FreeSpareBuffers();
    GpuVk_FreeBlocks();
    if (s_vk.immediate.pool) vkDestroyCommandPool(s_vk.device, s_vk.immediate.pool, nullptr);
    if (s_vk.occlusionPool) vkDestroyQueryPool(s_vk.device, s_vk.occlusionPool, nullptr);
    GpuVk_DestroyPassTimes();
    if (s_vk.timeline) vkDestroySemaphore(s_vk.device, s_vk.timeline, nullptr);
    vkDestroyDevice(s_vk.device, nullptr);
  }
  int messages = s_vk.validationMessages;
  char last[sizeof(s_vk.lastValidationMessage)];
  memcpy(last, s_vk.lastValidationMessage, sizeof(last));
  s_vk.physical = VK_NULL_HANDLE;
  s_vk.device = VK_NULL_HANDLE;
  s_vk.queue = VK_NULL_HANDLE;
  s_vk.timeline = VK_NULL_HANDLE;
  s_vk.occlusionPool = VK_NULL_HANDLE;
  s_vk.immediate = {};
  // What the layers said stays readable after the device is gone.
  s_vk.validationMessages = messages;
  memcpy(s_vk.lastValidationMessage, last, sizeof(last));
}

bool GpuVk_IsValidationEnabled() { return s_vk.device && s_vk.messenger != VK_NULL_HANDLE; }
int GpuVk_GetValidationMessageCount() { return s_vk.validationMessages; }
uint64_t GpuVk_GetWaitCount() { return s_vk.waits.load(std::memory_order_relaxed); }
uint64_t GpuVk_GetBarrierCount() { return s_vk.barriers.load(std::memory_order_relaxed); }
uint64_t GpuVk_GetSubmissionCount() {
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  return s_vk.submitted;
}
const char* GpuVk_GetLastValidationMessage() { return s_vk.lastValidationMessage; }

bool GpuVk_EnumAdapters(uint32_t index, GpuAdapterDesc* out) {
  if (!s_vk.instance || index >= s_vk.adapterCount) return false;
  const VkPhysicalDevice* devices = s_vk.adapters;
  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(devices[index], &props);
  VkPhysicalDeviceMemoryProperties mem;
  vkGetPhysicalDeviceMemoryProperties(devices[index], &mem);
  *out = {};
  snprintf(out->name, sizeof(out->name), "%.127s", props.deviceName);
  out->vendorId = props.vendorID;
  out->deviceId = props.deviceID;
  for (uint32_t i = 0; i < mem.memoryHeapCount; i++) {
    if (mem.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
      out->dedicatedVideoMemory += mem.memoryHeaps[i].size;
    } else {
      out->sharedSystemMemory += mem.memoryHeaps[i].size;
    }
  }
  return true;
}

// No display is driven: the offscreen target has no mode list.
uint32_t GpuVk_GetDisplayModeList(uint32_t, GpuDisplayMode*, uint32_t) { return 0; }

bool GpuVk_GetDeviceAdapter(GpuAdapterDesc* out) { return GpuVk_EnumAdapters(0, out); }

// Command recording

// A list's copies of constants are free again when its context starts the next list.
static void GpuVk_ForgetSnapshots(VkCmdObj* c) {
  c->snapshotBlock = 0;
  c->snapshotUsed = 0;
  memset(c->reuse, 0, sizeof(c->reuse));
  c->discardCount = 0;
}

static uint32_t GpuVk_NamedSlot(const VkBufferObj* b) {
  const uint64_t bits = reinterpret_cast<uintptr_t>(b);
  return static_cast<uint32_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 40) & (GPU_VK_LIST_BUFFERS - 1);
}

static void GpuVk_NameInList(VkCmdObj* c, const VkBufferObj* b) {
  if (!c->named || c->namedAll) return;
  for (uint32_t slot = GpuVk_NamedSlot(b);; slot = (slot + 1) & (GPU_VK_LIST_BUFFERS - 1)) {
    if (c->named[slot] == b) return;
    if (c->named[slot]) continue;
    if (c->namedCount == GPU_VK_LIST_BUFFERS_FULL) {
      c->namedAll = true;
      return;
    }
    c->named[slot] = b;
    c->namedCount++;
    return;
  }
}

static bool GpuVk_ListNames(const VkCmdObj* c, const VkBufferObj* b) {
  if (c->namedAll) return true;
  if (!c->named || !c->namedCount) return false;
  for (uint32_t slot = GpuVk_NamedSlot(b); c->named[slot]; slot = (slot + 1) & (GPU_VK_LIST_BUFFERS - 1)) {
    if (c->named[slot] == b) return true;
  }
  return false;
}

static void GpuVk_EndRendering(VkCmdObj* c) {
  if (!c->rendering.open) return;
  vkCmdEndRendering(c->cmd);
  c->rendering.open = false;
}

static uint64_t GpuVk_TimelineValue();
// Blocks until the timeline reaches the value; a wait for work that has already run costs none
// and counts none.
static void GpuVk_WaitForValue(uint64_t value) {
  if (!s_vk.device || value <= GpuVk_TimelineValue()) return;
  s_vk.waits.fetch_add(1, std::memory_order_relaxed);
  VkSemaphoreWaitInfo wi{};
  wi.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
  wi.semaphoreCount = 1;
  wi.pSemaphores = &s_vk.timeline;
  wi.pValues = &value;
  vkWaitSemaphores(s_vk.device, &wi, UINT64_MAX);
}

// The stages that read or write memory, and every read and write they make: what a barrier
// between any earlier and any later work names (without the catch-all stage a device may take
// as a full drain).
static VkPipelineStageFlags GpuVk_MemoryStages() {
  VkPipelineStageFlags stages = VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                                VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                                VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                                VK_PIPELINE_STAGE_TRANSFER_BIT;
  if (s_vk.tessellation) {
    stages |= VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT | VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT;
  }
  return stages;
}
constexpr VkAccessFlags GPU_VK_WRITES = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                                        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
constexpr VkAccessFlags GPU_VK_ACCESSES =
    GPU_VK_WRITES | VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_INDEX_READ_BIT |
    VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_SHADER_READ_BIT |
    VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT;

static void GpuVk_CountBarrier() { s_vk.barriers.fetch_add(1, std::memory_order_relaxed); }

static void GpuVk_ClearHazards(VkCmdObj* c) {
  c->hazards.written.count = c->hazards.read.count = 0;
  c->hazards.written.all = c->hazards.read.all = false;
  c->hazards.any = false;
}

// The context's waiting barriers go into its command buffer as one. Called before every command
// that reads or writes memory, outside a rendering.
static void GpuVk_FlushBarriers(VkCmdObj* c) {
  VkPendingBarriers& p = c->pending;
  if (!p.imageCount && !p.memory) return;
  VkMemoryBarrier memory{};
  memory.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  memory.srcAccessMask = GPU_VK_WRITES;
  memory.dstAccessMask = GPU_VK_ACCESSES;
  if (p.memory) {
    p.srcStages |= GpuVk_MemoryStages();
    p.dstStages |= GpuVk_MemoryStages();
  }
  vkCmdPipelineBarrier(c->cmd, p.srcStages, p.dstStages, 0, p.memory ? 1 : 0, &memory, 0, nullptr, p.imageCount,
                       p.images);
  GpuVk_CountBarrier();
  p.srcStages = p.dstStages = 0;
  p.imageCount = 0;
  p.memory = false;
}

// Every access before the barrier happens before every access after it. The hazard sets start
// again at once: what is noted from here on is the next command's, which follows the barrier.
static void GpuVk_QueueMemoryBarrier(VkCmdObj* c) {
  GpuVk_EndRendering(c);
  c->pending.memory = true;
  GpuVk_ClearHazards(c);
}

static void GpuVk_QueueImageBarrier(VkCmdObj* c, const VkImageMemoryBarrier& b, VkPipelineStageFlags src,
                                    VkPipelineStageFlags dst) {
  GpuVk_EndRendering(c);
  VkPendingBarriers& p = c->pending;
  // A second change of one image waits for the first to be recorded; so does a full list.
  bool again = p.imageCount == GPU_VK_PENDING_IMAGES;
  for (uint32_t i = 0; i < p.imageCount && !again; i++) again = p.images[i].image == b.image;
  if (again) GpuVk_FlushBarriers(c);
  // The device waits here anyway: a memory barrier along settles every hazard so far.
  if (c->hazards.any) GpuVk_QueueMemoryBarrier(c);
  p.images[p.imageCount++] = b;
  p.srcStages |= src;
  p.dstStages |= dst;
}

static bool GpuVk_InSet(const VkHazardSet& set, const void* object) {
  if (set.all) return true;
  for (uint32_t i = 0; i < set.count; i++) {
    if (set.objects[i] == object) return true;
  }
  return false;
}

// What a recorded command did with a buffer or storage image.
static void GpuVk_NoteAccess(VkCmdObj* c, const void* object, bool writes) {
  // What an empty slot binds takes writes nobody reads.
  if (!object || object == s_vk.unboundWritable || object == s_vk.unboundStorageTexture) return;
  VkHazardSet& set = writes ? c->hazards.written : c->hazards.read;
  c->hazards.any = true;
  if (GpuVk_InSet(set, object)) return;
  if (set.count == GPU_VK_HAZARD_OBJECTS) {
    set.all = true;
    return;
  }
  set.objects[set.count++] = object;
}

// Whether a command that reads or writes the object must wait for what came before.
static bool GpuVk_Hazard(const VkCmdObj* c, const void* object, bool writes) {
  if (!object || !c->hazards.any) return false;
  return GpuVk_InSet(c->hazards.written, object) || (writes && GpuVk_InSet(c->hazards.read, object));
}

static VkCmdObj* GpuVk_CmdObj(GpuCommandBuffer* cb) {
  return cb ? reinterpret_cast<VkCmdObj*>(cb) : &s_vk.immediate;
}

// The caller holds the context's lock (the device mutex for the immediate context).
static void GpuVk_Begin(VkCmdObj* c) {
  if (c->recording) return;
  // The next command buffer of the ring: the queue may still run the ones before it.
  const uint32_t next = (c->slot + 1) % (c->slotCount ? c->slotCount : GPU_VK_CMD_SLOTS);
  VkCmdSlot& slot = c->slots[next];
  if (!slot.cmd) {
    VkCommandBufferAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    ai.commandPool = c->pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(s_vk.device, &ai, &slot.cmd) != VK_SUCCESS) slot.cmd = VK_NULL_HANDLE;
  }
  if (slot.cmd) {
    c->slot = next;
  } else {
    fprintf(stderr, "Vulkan: no command buffer for a context's next list; its last one is waited for\n");
  }
  VkCmdSlot& current = c->slots[c->slot];
  if (current.value) {
    GpuVk_WaitForValue(current.value);
    current.value = 0;
  }
  c->cmd = current.cmd;
  VkCommandBufferBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(c->cmd, &bi);  // resets it (the pools allow that)
  // Submissions follow each other without a wait between them: everything submitted before
  // happens before this command buffer's work.
  memset(&c->pending, 0, sizeof(c->pending));
  GpuVk_ClearHazards(c);
  c->pending.memory = true;
  c->recording = true;
  c->rendering.open = false;
  c->boundPipeline = VK_NULL_HANDLE;
  c->pushedCount = 0;
  c->stateKnown = false;
  memset(c->streamBuffers, 0, sizeof(c->streamBuffers));
  c->indexBuffer = VK_NULL_HANDLE;
  c->layoutCount = 0;
  c->stale = false;
  if (c->namedCount) memset(c->named, 0, GPU_VK_LIST_BUFFERS * sizeof(c->named[0]));
  c->namedCount = 0;
  c->namedAll = false;
  // A deferred context records one list at a time: the last one has run or was given up.
  GpuVk_ForgetSnapshots(c);
}

// For a command recorded outside rendering: every one but a draw.
static VkCommandBuffer GpuVk_Cmd(GpuCommandBuffer* cb) {
  VkCmdObj* c = cb ? reinterpret_cast<VkCmdObj*>(cb) : &s_vk.immediate;
  GpuVk_Begin(c);
  GpuVk_EndRendering(c);
  return c->cmd;
}

static uint64_t GpuVk_TimelineValue() {
  uint64_t value = 0;
  if (vkGetSemaphoreCounterValue(s_vk.device, s_vk.timeline, &value) != VK_SUCCESS) return s_vk.completed;
  return value;
}

// A window's present: the submission waits for the acquired image and signals its copy's end.
struct GpuVkPresentSync {
  VkSemaphore acquired;
  VkSemaphore copied;
};

// Submits the command buffer (under the device mutex) without waiting for it; its timeline
// value, 0 when refused.
static uint64_t GpuVk_Submit(VkCommandBuffer cmd, const GpuVkPresentSync* present = nullptr) {
  const uint64_t value = s_vk.submitted + 1;
  const uint64_t signalValues[2] = {value, 0};
  const VkSemaphore signals[2] = {s_vk.timeline, present ? present->copied : VK_NULL_HANDLE};
  const uint64_t waitValue = 0;
  const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
  VkTimelineSemaphoreSubmitInfo tsi{};
  tsi.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
  tsi.signalSemaphoreValueCount = present ? 2 : 1;
  tsi.pSignalSemaphoreValues = signalValues;
  tsi.waitSemaphoreValueCount = present ? 1 : 0;
  tsi.pWaitSemaphoreValues = &waitValue;
  VkSubmitInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  si.pNext = &tsi;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &cmd;
  si.signalSemaphoreCount = present ? 2 : 1;
  si.pSignalSemaphores = signals;
  si.waitSemaphoreCount = present ? 1 : 0;
  si.pWaitSemaphores = present ? &present->acquired : nullptr;
  si.pWaitDstStageMask = &waitStage;
  if (vkQueueSubmit(s_vk.queue, 1, &si, VK_NULL_HANDLE) != VK_SUCCESS) return 0;
  s_vk.submitted = value;
  return value;
}

// The timeline value that every command recorded so far reaches: the immediate context's
// pending ones go out with the next submission.
static uint64_t GpuVk_PendingValue() { return s_vk.submitted + (s_vk.immediate.recording ? 1 : 0); }

// An object the queue may still read goes once the work recorded before its release has run
// (under the device mutex).
static void GpuVk_Retire(void (*release)(void*), void* object) {
  if (!object) return;
  const uint64_t value = GpuVk_PendingValue();
  if (value <= s_vk.completed || !s_vk.device) {
    release(object);
    return;
  }
  // Many releases without a frame's end (a zone's unload, images streamed in and out): the
  // commands recorded before them go out, so that what they release can go once they have run.
  if (s_vk.graveCount >= GPU_VK_RETIRED_OBJECTS / 2 && s_vk.immediate.recording) GpuVk_Flush();
  if (s_vk.graveCount == GPU_VK_RETIRED_OBJECTS) {
    if (s_vk.graves[0].value > s_vk.submitted) GpuVk_Flush();
    GpuVk_WaitForValue(s_vk.graves[0].value);  // so many releases at once: the oldest have to go
    GpuVk_CollectRetired();
  }
  if (s_vk.graveCount == GPU_VK_RETIRED_OBJECTS) {
    if (s_vk.immediate.recording) GpuVk_Flush();
    GpuVk_WaitForValue(value);
    release(object);
    return;
  }
  s_vk.graves[s_vk.graveCount++] = {release, object, value};
}

// An occlusion query's pool entry counts inside one command buffer; a submission in the middle
// of its span ends it there, adds what it counted, and the next draw begins it again.
static void GpuVk_RecordQueryBegins(VkCommandBuffer cmd) {
  for (uint32_t i = 0; i < s_vk.activeQueryCount; i++) {
    VkQueryObj* q = s_vk.activeQueries[i];
    if (q->recorded) continue;
    vkCmdResetQueryPool(cmd, s_vk.occlusionPool, static_cast<uint32_t>(q->slot), 1);
    vkCmdBeginQuery(cmd, s_vk.occlusionPool, static_cast<uint32_t>(q->slot), 0);
    q->recorded = true;
  }
}

static uint64_t GpuVk_ReadOcclusion(const VkQueryObj* q, VkQueryResultFlags wait) {
  uint64_t samples = 0;
  const VkResult r = vkGetQueryPoolResults(s_vk.device, s_vk.occlusionPool, static_cast<uint32_t>(q->slot), 1,
                                           sizeof(samples), &samples, sizeof(samples), VK_QUERY_RESULT_64_BIT | wait);
  return r == VK_SUCCESS ? samples : 0;
}

static void GpuVk_FreeBuffer(VkBufferObj* b);

// The immediate context's ended command buffer goes to the queue; what was released meanwhile
// and has run goes.
static void GpuVk_SubmitImmediate(const GpuVkPresentSync* present) {
  VkCmdSlot& slot = s_vk.immediate.slots[s_vk.immediate.slot];
  slot.value = GpuVk_Submit(s_vk.immediate.cmd, present);
  s_vk.uploadBytes = 0;
  GpuVk_CollectRetired();
}

// Memory whose readers have run becomes a spare (all of it when `all`: the device is idle).
static void GpuVk_RecycleRetiredBuffers(bool all) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < s_vk.retiredCount; i++) {
    const VkRetiredBuffer r = s_vk.retired[i];
    if (!all && r.value > s_vk.completed) {
      s_vk.retired[kept++] = r;
    } else if (s_vk.spareCount < GPU_VK_SPARE_BUFFERS) {
      s_vk.spares[s_vk.spareCount++] = r.buffer;
    } else {
      GpuVk_FreeBuffer(r.buffer);
    }
  }
  s_vk.retiredCount = kept;
}

static void GpuVk_CollectRetired() {
  if (!s_vk.device) return;
  s_vk.completed = GpuVk_TimelineValue();
  uint32_t kept = 0;
  for (uint32_t i = 0; i < s_vk.graveCount; i++) {
    const VkRetiredObject g = s_vk.graves[i];
    if (g.value <= s_vk.completed) {
      g.release(g.object);
    } else {
      s_vk.graves[kept++] = g;
    }
  }
  s_vk.graveCount = kept;
  GpuVk_RecycleRetiredBuffers(false);
}

static void GpuVk_FreeSpareBuffers() {
  GpuVk_RecycleRetiredBuffers(true);
  for (uint32_t i = 0; i < s_vk.spareCount; i++) GpuVk_FreeBuffer(s_vk.spares[i]);
  s_vk.spareCount = 0;
}

static bool GpuVk_DeferredUse(const VkBufferObj* b) {
  return std::atomic_ref<bool>(const_cast<bool&>(b->deferredUse)).load(std::memory_order_acquire);
}

// A draw job reads a buffer's handle while the render thread may move the buffer to fresh memory.
static VkBuffer GpuVk_BufferHandle(const VkBufferObj* b) {
  return std::atomic_ref<VkBuffer>(const_cast<VkBuffer&>(b->buffer)).load(std::memory_order_acquire);
}

// What a recorded command does with a buffer, for the maps that follow (under the device mutex
// for the immediate context, the context's lock for a deferred one).
static void GpuVk_NoteBufferUse(GpuCommandBuffer* cb, VkBufferObj* b, bool writes) {
  if (!b) return;
  GpuVk_NoteAccess(cb ? reinterpret_cast<VkCmdObj*>(cb) : &s_vk.immediate, b, writes);
  if (cb) {
    if (!GpuVk_DeferredUse(b)) {
      std::lock_guard<std::mutex> rename(s_vk.renameMutex);
      std::atomic_ref<bool>(b->deferredUse).store(true, std::memory_order_release);
    }
    GpuVk_NameInList(reinterpret_cast<VkCmdObj*>(cb), b);
  } else if (writes) {
    b->writeValue = s_vk.submitted + 1;
  } else {
    b->readValue = s_vk.submitted + 1;
  }
}

// The immediate context's commands go to the queue; nothing waits for them. With nothing to send,
// a caller polling for an answer (a query the GPU has not reached) waits for the next submission
// to finish, so that its loop sleeps instead of spinning.
static void GpuVk_FlushWith(const GpuVkPresentSync* present);

void GpuVk_Flush() { GpuVk_FlushWith(nullptr); }

static void GpuVk_FlushWith(const GpuVkPresentSync* present) {
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (!s_vk.device) return;
  if (!s_vk.immediate.recording) {
    GpuVk_CollectRetired();
    if (s_vk.completed < s_vk.submitted) GpuVk_WaitForValue(s_vk.completed + 1);
    GpuVk_CollectRetired();
    return;
  }
  GpuVk_EndRendering(&s_vk.immediate);
  GpuVk_FlushBarriers(&s_vk.immediate);
  bool cut[GPU_VK_ACTIVE_QUERIES] = {};
  for (uint32_t i = 0; i < s_vk.activeQueryCount; i++) {
    VkQueryObj* q = s_vk.activeQueries[i];
    if (!q->recorded) continue;
    vkCmdEndQuery(s_vk.immediate.cmd, s_vk.occlusionPool, static_cast<uint32_t>(q->slot));
    q->recorded = false;
    cut[i] = true;
  }
  vkEndCommandBuffer(s_vk.immediate.cmd);
  s_vk.immediate.recording = false;
  GpuVk_SubmitImmediate(present);
  for (uint32_t i = 0; i < s_vk.activeQueryCount; i++) {
    if (!cut[i]) continue;
    // The span goes on in the next command buffer, which resets the entry: what it counted so
    // far is read first.
    GpuVk_WaitForValue(s_vk.submitted);
    s_vk.activeQueries[i]->counted += GpuVk_ReadOcclusion(s_vk.activeQueries[i], VK_QUERY_RESULT_WAIT_BIT);
  }
}

GpuCommandBuffer* GpuVk_CreateCommandBuffer() {
  auto* c = static_cast<VkCmdObj*>(calloc(1, sizeof(VkCmdObj)));
  if (!c) return nullptr;
  VkCommandPoolCreateInfo pci{};
  pci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pci.queueFamilyIndex = s_vk.queueFamily;
  if (vkCreateCommandPool(s_vk.device, &pci, nullptr, &c->pool) != VK_SUCCESS) {
    free(c);
    return nullptr;
  }
  c->layouts = static_cast<VkDeferredLayout*>(calloc(GPU_VK_DEFERRED_TEXTURES, sizeof(VkDeferredLayout)));
  c->named = static_cast<const VkBufferObj**>(calloc(GPU_VK_LIST_BUFFERS, sizeof(c->named[0])));
  c->lock = new (std::nothrow) std::mutex;
  c->slotCount = GPU_VK_DEFERRED_CMD_SLOTS;
  if (!c->layouts || !c->named || !c->lock) {
    vkDestroyCommandPool(s_vk.device, c->pool, nullptr);
    delete c->lock;
    free(c->named);
    free(c->layouts);
    free(c);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (s_vkDeferredCount == GPU_VK_MAX_DEFERRED_CONTEXTS) {
    Plat_ErrorPrintf("Vulkan: more than %u deferred contexts\n", GPU_VK_MAX_DEFERRED_CONTEXTS);
    vkDestroyCommandPool(s_vk.device, c->pool, nullptr);
    delete c->lock;
    free(c->named);
    free(c->layouts);
    free(c);
    return nullptr;
  }
  s_vkDeferred[s_vkDeferredCount++] = c;
  return reinterpret_cast<GpuCommandBuffer*>(c);
}

static void GpuVk_Transition(VkCmdObj* c, VkTextureObj* t, VkImageLayout layout);

void GpuVk_ReleaseCommandBuffer(GpuCommandBuffer* cb) {
  auto* c = reinterpret_cast<VkCmdObj*>(cb);
  if (!c) return;
  {
    std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
    for (uint32_t i = 0; i < s_vkDeferredCount; i++) {
      if (s_vkDeferred[i] == c) s_vkDeferred[i--] = s_vkDeferred[--s_vkDeferredCount];
    }
  }
  if (c->recording) {
    GpuVk_EndRendering(c);
    vkEndCommandBuffer(c->cmd);
  }
  for (const VkCmdSlot& slot : c->slots) GpuVk_WaitForValue(slot.value);
  vkDestroyCommandPool(s_vk.device, c->pool, nullptr);
  for (const VkCmdSlot& slot : c->slots) {
    for (VkBufferObj* b : slot.snapshots) GpuVk_FreeBuffer(b);
  }
  delete c->lock;
  free(c->named);
  free(c->layouts);
  free(c);
}

bool GpuVk_FinishCommandList(GpuCommandBuffer* cb) {
  auto* c = reinterpret_cast<VkCmdObj*>(cb);
  if (!c) return false;
  GpuVk_Begin(c);
  GpuVk_EndRendering(c);
  GpuVk_FlushBarriers(c);
  c->recording = false;
  c->finished = vkEndCommandBuffer(c->cmd) == VK_SUCCESS;
  return c->finished;
}

// The immediate context's pending commands run first, so that the order is the caller's. The
// list is submitted without a wait: a map or a read-back of what it wrote waits for it.
void GpuVk_ExecuteCommandList(GpuCommandBuffer* cb) {
  auto* c = reinterpret_cast<VkCmdObj*>(cb);
  if (!c || !c->finished) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (c->stale) {
    c->layoutCount = 0;
    vkResetCommandBuffer(c->cmd, 0);
    c->finished = false;
    c->stale = false;
    return;
  }
  // The immediate context brings every texture to the layout the list's first use of it wants;
  // after the list the texture is in the layout the list left it in.
  for (uint32_t i = 0; i < c->layoutCount; i++) {
    if (c->layouts[i].texture->layout == c->layouts[i].first) continue;
    GpuVk_Cmd(nullptr);
    GpuVk_Transition(&s_vk.immediate, c->layouts[i].texture, c->layouts[i].first);
  }
  if (s_vk.immediate.recording) GpuVk_Flush();
  c->slots[c->slot].value = GpuVk_Submit(c->cmd);
  for (uint32_t i = 0; i < c->layoutCount; i++) c->layouts[i].texture->layout = c->layouts[i].last;
  c->layoutCount = 0;
  c->finished = false;
}

// Memory

static int GpuVk_MemoryType(uint32_t bits, VkMemoryPropertyFlags want) {
  for (uint32_t i = 0; i < s_vk.memory.memoryTypeCount; i++) {
    if ((bits & (1u << i)) && (s_vk.memory.memoryTypes[i].propertyFlags & want) == want) return static_cast<int>(i);
  }
  return -1;
}

// A new block of the type (mapped when host-visible); null when the device has no more.
static VkMemoryBlock* GpuVk_NewBlock(uint32_t type, VkDeviceSize size, bool images, bool own) {
  if (s_vk.blockCount == GPU_VK_MAX_BLOCKS) {
    fprintf(stderr, "Vulkan: more than %u memory blocks\n", GPU_VK_MAX_BLOCKS);
    return nullptr;
  }
  VkMemoryAllocateInfo mai{};
  mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  mai.allocationSize = size;
  mai.memoryTypeIndex = type;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  if (vkAllocateMemory(s_vk.device, &mai, nullptr, &memory) != VK_SUCCESS) return nullptr;
  void* mapped = nullptr;
  if ((s_vk.memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) &&
      vkMapMemory(s_vk.device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
    vkFreeMemory(s_vk.device, memory, nullptr);
    return nullptr;
  }
  auto* block = new (std::nothrow) VkMemoryBlock{memory, size, type, images, own, static_cast<uint8_t*>(mapped), {}};
  if (!block) {
    vkFreeMemory(s_vk.device, memory, nullptr);
    return nullptr;
  }
  block->free.push_back({0, size});
  s_vk.blocks[s_vk.blockCount++] = block;
  return block;
}

// The first free range of the block that holds size bytes at the alignment.
static bool GpuVk_TakeRange(VkMemoryBlock* block, VkDeviceSize size, VkDeviceSize alignment, VkAllocation* out) {
  for (size_t i = 0; i < block->free.size(); i++) {
    VkMemoryRange& r = block->free[i];
    const VkDeviceSize start = (r.offset + alignment - 1) / alignment * alignment;
    if (start + size > r.offset + r.size) continue;
    const VkMemoryRange before = {r.offset, start - r.offset};
    const VkMemoryRange after = {start + size, r.offset + r.size - start - size};
    block->free.erase(block->free.begin() + static_cast<std::ptrdiff_t>(i));
    if (after.size) block->free.insert(block->free.begin() + static_cast<std::ptrdiff_t>(i), after);
    if (before.size) block->free.insert(block->free.begin() + static_cast<std::ptrdiff_t>(i), before);
    *out = {block, start, size};
    s_vk.memoryInUse += size;
    return true;
  }
  return false;
}

static bool GpuVk_Allocate(VkMemoryRequirements req, VkMemoryPropertyFlags want, bool images, VkAllocation* out) {
  int type = GpuVk_MemoryType(req.memoryTypeBits, want);
  if (type < 0) type = GpuVk_MemoryType(req.memoryTypeBits, 0);
  if (type < 0) return false;
  const uint32_t memoryType = static_cast<uint32_t>(type);
  const VkDeviceSize alignment = req.alignment ? req.alignment : 1;
  std::lock_guard<std::mutex> lock(s_vk.memoryMutex);
  if (req.size > GPU_VK_BLOCK_BYTES / 4) {
    VkMemoryBlock* own = GpuVk_NewBlock(memoryType, req.size, images, true);
    if (!own) return false;
    return GpuVk_TakeRange(own, req.size, alignment, out);
  }
  for (uint32_t i = 0; i < s_vk.blockCount; i++) {
    VkMemoryBlock* block = s_vk.blocks[i];
    if (block->own || block->type != memoryType || block->images != images) continue;
    if (GpuVk_TakeRange(block, req.size, alignment, out)) return true;
  }
  VkMemoryBlock* block = GpuVk_NewBlock(memoryType, GPU_VK_BLOCK_BYTES, images, false);
  return block && GpuVk_TakeRange(block, req.size, alignment, out);
}

// The range goes back to its block; a block of one resource, or an emptied one past the first of
// its kind, goes back to the device.
static void GpuVk_Free(VkAllocation* a) {
  VkMemoryBlock* block = a->block;
  if (!block) return;
  std::lock_guard<std::mutex> lock(s_vk.memoryMutex);
  auto at = std::lower_bound(block->free.begin(), block->free.end(), a->offset,
                             [](const VkMemoryRange& r, VkDeviceSize offset) { return r.offset < offset; });
  at = block->free.insert(at, {a->offset, a->size});
  s_vk.memoryInUse -= a->size;
  if (at + 1 != block->free.end() && at->offset + at->size == (at + 1)->offset) {
    at->size += (at + 1)->size;
    block->free.erase(at + 1);
  }
  if (at != block->free.begin() && (at - 1)->offset + (at - 1)->size == at->offset) {
    (at - 1)->size += at->size;
    at = block->free.erase(at) - 1;
  }
  *a = {};
  const bool empty = block->free.size() == 1 && block->free[0].size == block->size;
  uint32_t sameKind = 0;
  for (uint32_t i = 0; i < s_vk.blockCount; i++) {
    const VkMemoryBlock* other = s_vk.blocks[i];
    sameKind += !other->own && other->type == block->type && other->images == block->images;
  }
  if (!empty || (!block->own && sameKind <= 1)) return;
  for (uint32_t i = 0; i < s_vk.blockCount; i++) {
    if (s_vk.blocks[i] == block) s_vk.blocks[i] = s_vk.blocks[--s_vk.blockCount];
  }
  vkFreeMemory(s_vk.device, block->memory, nullptr);
  delete block;
}

// Every block goes with the device.
static void GpuVk_FreeBlocks() {
  for (uint32_t i = 0; i < s_vk.blockCount; i++) {
    vkFreeMemory(s_vk.device, s_vk.blocks[i]->memory, nullptr);
    delete s_vk.blocks[i];
  }
  s_vk.blockCount = 0;
  s_vk.memoryInUse = 0;
}

uint64_t GpuVk_GetMemoryInUse() {
  std::lock_guard<std::mutex> lock(s_vk.memoryMutex);
  return s_vk.memoryInUse;
}

uint64_t GpuVk_GetMemoryReserved() {
  std::lock_guard<std::mutex> lock(s_vk.memoryMutex);
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < s_vk.blockCount; i++) bytes += s_vk.blocks[i]->size;
  return bytes;
}

// A deferred draw's snapshot compares versions without the device mutex.
static void GpuVk_NoteBufferWrite(VkBufferObj* b) {
  std::atomic_ref<uint64_t>(b->version).store(++s_vk.bufferWrites, std::memory_order_release);
}

static uint64_t GpuVk_BufferVersion(const VkBufferObj* b) {
  return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(b->version)).load(std::memory_order_acquire);
}

static VkBufferObj* GpuVk_NewBuffer(uint32_t kind, uint32_t size) {
  if (!s_vk.device || size == 0) return nullptr;
  auto* b = static_cast<VkBufferObj*>(calloc(1, sizeof(VkBufferObj)));
  if (!b) return nullptr;
  VkBufferCreateInfo bci{};
  bci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  bci.size = size;
  bci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (kind & GPU_BUFFER_VERTEX) bci.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (kind & GPU_BUFFER_INDEX) bci.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (kind & GPU_BUFFER_CONSTANT) bci.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  // Raw and structured buffers may also hold the arguments of indirect draws.
  if (kind & (GPU_BUFFER_RAW | GPU_BUFFER_STRUCTURED)) {
    bci.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  }
  bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (vkCreateBuffer(s_vk.device, &bci, nullptr, &b->buffer) != VK_SUCCESS) {
    free(b);
    return nullptr;
  }
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(s_vk.device, b->buffer, &req);
  const bool host = (kind & (GPU_BUFFER_DYNAMIC | GPU_BUFFER_STAGING)) != 0;
  const VkMemoryPropertyFlags want = host ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                          : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  if (!GpuVk_Allocate(req, want, false, &b->memory) ||
      vkBindBufferMemory(s_vk.device, b->buffer, b->memory.block->memory, b->memory.offset) != VK_SUCCESS ||
      (host && !b->memory.block->mapped)) {
    GpuVk_Free(&b->memory);
    vkDestroyBuffer(s_vk.device, b->buffer, nullptr);
    free(b);
    return nullptr;
  }
  if (host) b->mapped = b->memory.block->mapped + b->memory.offset;
  b->size = size;
  b->kind = kind;
  GpuVk_NoteBufferWrite(b);
  return b;
}

static void GpuVk_FreeBuffer(VkBufferObj* b) {
  if (!b) return;
  vkDestroyBuffer(s_vk.device, b->buffer, nullptr);
  GpuVk_Free(&b->memory);
  free(b);
}

// A copy into dest (from src, which may be null): it waits only for earlier work that wrote
// either or read dest; what reads dest later waits for it by the same rule.
static VkCommandBuffer GpuVk_BufferCopyCmd(VkCmdObj* c, const VkBufferObj* dest, const VkBufferObj* src) {
  if (GpuVk_Hazard(c, dest, true) || GpuVk_Hazard(c, src, false)) GpuVk_QueueMemoryBarrier(c);
  GpuVk_FlushBarriers(c);
  return c->cmd;
}

static void GpuVk_ReleaseBufferObject(void* b) { GpuVk_FreeBuffer(static_cast<VkBufferObj*>(b)); }

// An upload's staging memory goes once the copy recorded from it has run; many bytes staged at
// once (a zone's load) go out without waiting for the frame's end.
static void GpuVk_RetireUpload(VkBufferObj* upload) {
  s_vk.uploadBytes += upload->size;
  GpuVk_Retire(GpuVk_ReleaseBufferObject, upload);
  if (s_vk.uploadBytes >= GPU_VK_UPLOAD_FLUSH_BYTES) GpuVk_Flush();
}

// Bytes into a device-local buffer: copied from an upload buffer in the immediate context's
// order, without waiting for the copy.
static void GpuVk_UploadToBuffer(VkBufferObj* b, uint32_t offset, const void* data, uint32_t bytes) {
  VkBufferObj* upload = GpuVk_NewBuffer(GPU_BUFFER_STAGING, bytes);
  if (!upload) return;
  memcpy(upload->mapped, data, bytes);
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  GpuVk_Cmd(nullptr);
  VkBufferCopy region = {0, offset, bytes};
  vkCmdCopyBuffer(GpuVk_BufferCopyCmd(&s_vk.immediate, b, nullptr), upload->buffer, b->buffer, 1, &region);
  GpuVk_NoteAccess(&s_vk.immediate, b, true);
  b->writeValue = s_vk.submitted + 1;
  GpuVk_RetireUpload(upload);
}

GpuBuffer* GpuVk_CreateBuffer(uint32_t kind, uint32_t byteSize, const void* initialData) {
  VkBufferObj* b = GpuVk_NewBuffer(kind, byteSize);
  if (b && initialData) {
    if (b->mapped) {
      memcpy(b->mapped, initialData, byteSize);
    } else {
      GpuVk_UploadToBuffer(b, 0, initialData, byteSize);
    }
  }
  return reinterpret_cast<GpuBuffer*>(b);
}

// Work recorded before still reads it: it goes once that work has run.
void GpuVk_ReleaseBuffer(GpuBuffer* buffer) {
  auto* b = reinterpret_cast<VkBufferObj*>(buffer);
  if (!b) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  for (uint32_t d = 0; d < s_vkDeferredCount; d++) {
    VkCmdObj* c = s_vkDeferred[d];
    std::lock_guard<std::mutex> recording(*c->lock);
    if ((c->recording || c->finished) && GpuVk_ListNames(c, b)) c->stale = true;
  }
  GpuVk_Retire(GpuVk_ReleaseBufferObject, b);
}

// Fresh memory for a buffer that pending immediate commands only read, holding its bytes.
// Fresh memory for a buffer that pending work only reads (holding its bytes unless they are
// discarded): that work keeps reading the old memory until it has run.
static bool GpuVk_MoveToFreshMemory(VkBufferObj* b, bool keepBytes) {
  std::lock_guard<std::mutex> rename(s_vk.renameMutex);
  const uint32_t limit = keepBytes ? GPU_VK_RENAME_BYTES : GPU_VK_RENAME_DISCARD_BYTES;
  if (b->size > limit || s_vk.retiredCount == GPU_VK_RETIRED_BUFFERS) return false;
  VkBufferObj* fresh = nullptr;
  for (uint32_t i = 0; i < s_vk.spareCount; i++) {
    if (s_vk.spares[i]->kind == b->kind && s_vk.spares[i]->size == b->size) {
      fresh = s_vk.spares[i];
      s_vk.spares[i] = s_vk.spares[--s_vk.spareCount];
      break;
    }
  }
  if (!fresh) fresh = GpuVk_NewBuffer(b->kind, b->size);
  if (!fresh) return false;
  if (keepBytes) memcpy(fresh->mapped, b->mapped, b->size);
  VkBuffer oldBuffer = b->buffer;
  std::atomic_ref<VkBuffer>(b->buffer).store(fresh->buffer, std::memory_order_release);
  fresh->buffer = oldBuffer;
  std::swap(fresh->memory, b->memory);
  void* old = b->mapped;
  std::atomic_ref<void*>(b->mapped).store(fresh->mapped, std::memory_order_release);
  fresh->mapped = old;
  // Lists that read the buffer have been submitted (the caller saw to that): the work recorded
  // so far is all that reads the old memory.
  const uint64_t readers = GpuVk_DeferredUse(b) ? GpuVk_PendingValue() : std::max(b->readValue, b->writeValue);
  s_vk.retired[s_vk.retiredCount++] = {fresh, readers};
  b->readValue = 0;
  return true;
}

// A buffer deferred lists read moves to fresh memory for a discarding write unless a list that
// has not run yet names it: such a list reads what the buffer holds when it runs, this write
// among it. The lists' locks are held throughout, so that none names it meanwhile (a draw job
// takes its list's lock, then the rename mutex: this takes them in that order too).
static bool GpuVk_MoveListedToFreshMemory(VkBufferObj* b, bool keepBytes) {
  std::unique_lock<std::mutex> locks[GPU_VK_MAX_DEFERRED_CONTEXTS];
  for (uint32_t d = 0; d < s_vkDeferredCount; d++) {
    VkCmdObj* c = s_vkDeferred[d];
    locks[d] = std::unique_lock<std::mutex>(*c->lock);
    if ((c->recording || c->finished) && GpuVk_ListNames(c, b)) return false;
  }
  return GpuVk_MoveToFreshMemory(b, keepBytes);
}

// Before the processor touches a host buffer: no recorded work may still read or write it
// afterwards. A read waits for pending writes; a write waits unless the buffer can move.
static void GpuVk_SettleBuffer(VkBufferObj* b, bool hostWrites, bool discard) {
  if (GpuVk_DeferredUse(b)) {
    if (discard && GpuVk_MoveListedToFreshMemory(b, b->size <= GPU_VK_RENAME_BYTES)) return;
    // A list that read its memory may run at any time: everything submitted has to have run.
    if (s_vk.immediate.recording) GpuVk_Flush();
    GpuVk_WaitForValue(s_vk.submitted);
    GpuVk_CollectRetired();
    return;
  }
  if (b->writeValue > s_vk.completed || b->readValue > s_vk.completed) s_vk.completed = GpuVk_TimelineValue();
  const bool written = b->writeValue > s_vk.completed;
  const bool read = b->readValue > s_vk.completed;
  if (!written && !read) return;
  if (!written && !hostWrites) return;
  // A discarding write still finds the bytes in a small buffer (copied along, as cheap as a
  // wait would be); a large one's are not kept.
  if (!written && GpuVk_MoveToFreshMemory(b, !discard || b->size <= GPU_VK_RENAME_BYTES)) return;
  const uint64_t value = std::max(b->writeValue, hostWrites ? b->readValue : 0);
  if (value > s_vk.submitted) GpuVk_Flush();
  GpuVk_WaitForValue(value);
  GpuVk_CollectRetired();
}

static void* GpuVk_DiscardIntoList(VkCmdObj* c, const VkBufferObj* b);
static void* GpuVk_ListDiscardMemory(VkCmdObj* c, const VkBufferObj* b);
static uint8_t* GpuVk_SnapshotSpace(VkCmdObj* c, uint32_t size, VkDescriptorBufferInfo* out);

bool GpuVk_MapBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, GpuMapMode mode, GpuMapped* out) {
  auto* b = reinterpret_cast<VkBufferObj*>(buffer);
  if (!b || !b->mapped) return false;  // device-local: only the GPU reaches it
  // As Direct3D gives a deferred context's discarding map memory of its own: draw jobs on other
  // workers fill the same stream between this map and the draws that read it.
  // A write that keeps what is there goes on in that memory. Only the context's lock is taken,
  // as for its draws (never the device mutex while it is held).
  if (cb && mode != GPU_MAP_READ) {
    VkCmdObj* c = reinterpret_cast<VkCmdObj*>(cb);
    std::lock_guard<std::mutex> recording(*c->lock);
    void* own = mode == GPU_MAP_WRITE_DISCARD ? GpuVk_DiscardIntoList(c, b) : GpuVk_ListDiscardMemory(c, b);
    if (own) {
      *out = {own, b->size, b->size};
      return true;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (mode != GPU_MAP_WRITE_NO_OVERWRITE) GpuVk_SettleBuffer(b, mode != GPU_MAP_READ, mode == GPU_MAP_WRITE_DISCARD);
  if (mode != GPU_MAP_READ) GpuVk_NoteBufferWrite(b);
  *out = {b->mapped, b->size, b->size};
  return true;
}

void GpuVk_UnmapBuffer(GpuBuffer*) {}

void GpuVk_UpdateBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, const GpuBox* box, const void* data) {
  auto* b = reinterpret_cast<VkBufferObj*>(buffer);
  if (!b) return;
  uint32_t start = box ? box->left : 0;
  uint32_t end = box ? box->right : b->size;
  if (start >= end || end > b->size) return;
  if (!b->mapped) return GpuVk_UploadToBuffer(b, start, data, end - start);
  if (cb) {
    VkCmdObj* c = reinterpret_cast<VkCmdObj*>(cb);
    std::lock_guard<std::mutex> recording(*c->lock);
    if (void* own = GpuVk_ListDiscardMemory(c, b)) {
      memcpy(static_cast<uint8_t*>(own) + start, data, end - start);
      return;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  GpuVk_SettleBuffer(b, true, false);
  GpuVk_NoteBufferWrite(b);
  memcpy(static_cast<uint8_t*>(b->mapped) + start, data, end - start);
}

void GpuVk_CopyBuffer(GpuCommandBuffer* cb, GpuBuffer* dest, GpuBuffer* src) {
  auto* d = reinterpret_cast<VkBufferObj*>(dest);
  auto* s = reinterpret_cast<VkBufferObj*>(src);
  if (!d || !s || d->size != s->size) return;
  GpuVk_CopyBufferRegion(cb, dest, 0, src, 0, s->size);
}

void GpuVk_FillBuffer(GpuCommandBuffer* cb, GpuBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t value) {
  auto* b = reinterpret_cast<VkBufferObj*>(buffer);
  if (!b || bytes == 0 || uint64_t{offset} + bytes > b->size) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  GpuVk_Cmd(cb);
  vkCmdFillBuffer(GpuVk_BufferCopyCmd(GpuVk_CmdObj(cb), b, nullptr), b->buffer, offset, bytes, value);
  GpuVk_NoteBufferUse(cb, b, true);
}

void GpuVk_CopyBufferRegion(GpuCommandBuffer* cb, GpuBuffer* dest, uint32_t destOffset, GpuBuffer* src,
                            uint32_t srcOffset, uint32_t bytes) {
  auto* d = reinterpret_cast<VkBufferObj*>(dest);
  auto* s = reinterpret_cast<VkBufferObj*>(src);
  if (!d || !s || d == s || bytes == 0) return;
  if (uint64_t{srcOffset} + bytes > s->size || uint64_t{destOffset} + bytes > d->size) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  GpuVk_Cmd(cb);
  VkBufferCopy region = {srcOffset, destOffset, bytes};
  vkCmdCopyBuffer(GpuVk_BufferCopyCmd(GpuVk_CmdObj(cb), d, s), s->buffer, d->buffer, 1, &region);
  GpuVk_NoteBufferUse(cb, s, false);
  GpuVk_NoteBufferUse(cb, d, true);
}

// Textures

static VkFormat GpuVk_Format(GpuFormat format) {
  switch (format) {
    case GPU_FORMAT_R32G32B32A32_FLOAT: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case GPU_FORMAT_R32G32B32_FLOAT: return VK_FORMAT_R32G32B32_SFLOAT;
    case GPU_FORMAT_R32G32_FLOAT: return VK_FORMAT_R32G32_SFLOAT;
    case GPU_FORMAT_R16G16B16A16_FLOAT: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case GPU_FORMAT_D32_FLOAT_S8X24_UINT: return VK_FORMAT_D32_SFLOAT_S8_UINT;
    case GPU_FORMAT_R10G10B10A2_UNORM: return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case GPU_FORMAT_R11G11B10_FLOAT: return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
    case GPU_FORMAT_R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
    case GPU_FORMAT_R8G8B8A8_UNORM_SRGB: return VK_FORMAT_R8G8B8A8_SRGB;
    case GPU_FORMAT_R16G16_FLOAT: return VK_FORMAT_R16G16_SFLOAT;
    case GPU_FORMAT_R16G16_SNORM: return VK_FORMAT_R16G16_SNORM;
    case GPU_FORMAT_D32_FLOAT: return VK_FORMAT_D32_SFLOAT;
    case GPU_FORMAT_R32_FLOAT: return VK_FORMAT_R32_SFLOAT;
    case GPU_FORMAT_D24_UNORM_S8_UINT: return VK_FORMAT_D24_UNORM_S8_UINT;
    case GPU_FORMAT_R8G8_UNORM: return VK_FORMAT_R8G8_UNORM;
    case GPU_FORMAT_R8G8_SNORM: return VK_FORMAT_R8G8_SNORM;
    case GPU_FORMAT_R16_FLOAT: return VK_FORMAT_R16_SFLOAT;
    // Alpha alone is the one channel of an 8-bit image.
    case GPU_FORMAT_R8_UNORM:
    case GPU_FORMAT_A8_UNORM: return VK_FORMAT_R8_UNORM;
    case GPU_FORMAT_B8G8R8A8_UNORM: return VK_FORMAT_B8G8R8A8_UNORM;
    // A typeless family is made in its first member and viewed in the others.
    case GPU_FORMAT_R8G8B8A8_TYPELESS: return VK_FORMAT_R8G8B8A8_UNORM;
    case GPU_FORMAT_R32G8X24_TYPELESS:
    case GPU_FORMAT_R32_FLOAT_X8X24_TYPELESS: return VK_FORMAT_D32_SFLOAT_S8_UINT;
    case GPU_FORMAT_R32_TYPELESS: return VK_FORMAT_D32_SFLOAT;
    case GPU_FORMAT_R24G8_TYPELESS:
    case GPU_FORMAT_R24_UNORM_X8_TYPELESS: return VK_FORMAT_D24_UNORM_S8_UINT;
    case GPU_FORMAT_R16_TYPELESS:
    case GPU_FORMAT_D16_UNORM: return VK_FORMAT_D16_UNORM;
    case GPU_FORMAT_R16_UNORM: return VK_FORMAT_R16_UNORM;
    case GPU_FORMAT_BC1_TYPELESS:
    case GPU_FORMAT_BC1_UNORM: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case GPU_FORMAT_BC1_UNORM_SRGB: return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
    case GPU_FORMAT_BC2_TYPELESS:
    case GPU_FORMAT_BC2_UNORM: return VK_FORMAT_BC2_UNORM_BLOCK;
    case GPU_FORMAT_BC2_UNORM_SRGB: return VK_FORMAT_BC2_SRGB_BLOCK;
    case GPU_FORMAT_BC3_TYPELESS:
    case GPU_FORMAT_BC3_UNORM: return VK_FORMAT_BC3_UNORM_BLOCK;
    case GPU_FORMAT_BC3_UNORM_SRGB: return VK_FORMAT_BC3_SRGB_BLOCK;
    case GPU_FORMAT_BC4_UNORM: return VK_FORMAT_BC4_UNORM_BLOCK;
    case GPU_FORMAT_BC5_UNORM: return VK_FORMAT_BC5_UNORM_BLOCK;
    case GPU_FORMAT_BC5_SNORM: return VK_FORMAT_BC5_SNORM_BLOCK;
    case GPU_FORMAT_BC6H_UF16: return VK_FORMAT_BC6H_UFLOAT_BLOCK;
    case GPU_FORMAT_BC6H_SF16: return VK_FORMAT_BC6H_SFLOAT_BLOCK;
    case GPU_FORMAT_BC7_TYPELESS:
    case GPU_FORMAT_BC7_UNORM: return VK_FORMAT_BC7_UNORM_BLOCK;
    case GPU_FORMAT_BC7_UNORM_SRGB: return VK_FORMAT_BC7_SRGB_BLOCK;
    default: return VK_FORMAT_UNDEFINED;
  }
}

static uint32_t GpuVk_FormatBytes(GpuFormat format) { return Gpu_FormatBytes(format); }

static bool GpuVk_IsDepthFormat(GpuFormat format) {
  const VkFormat f = GpuVk_Format(format);
  return f == VK_FORMAT_D24_UNORM_S8_UINT || f == VK_FORMAT_D32_SFLOAT || f == VK_FORMAT_D32_SFLOAT_S8_UINT ||
         f == VK_FORMAT_D16_UNORM;
}

// The stages that use an image in a layout and the accesses they make of it.
static void GpuVk_LayoutUse(VkImageLayout layout, VkPipelineStageFlags* stages, VkAccessFlags* access) {
  const VkPipelineStageFlags shaders = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                                       (s_vk.tessellation ? VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT |
                                                                VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT
                                                          : 0);
  switch (layout) {
    case VK_IMAGE_LAYOUT_UNDEFINED:
      *stages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
      *access = 0;
      return;
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
      *stages = VK_PIPELINE_STAGE_TRANSFER_BIT;
      *access = VK_ACCESS_TRANSFER_WRITE_BIT;
      return;
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
      *stages = VK_PIPELINE_STAGE_TRANSFER_BIT;
      *access = VK_ACCESS_TRANSFER_READ_BIT;
      return;
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
      *stages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
      *access = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
      return;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
      *stages = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
      *access = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
      return;
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
      *stages = shaders;
      *access = VK_ACCESS_SHADER_READ_BIT;
      return;
    case VK_IMAGE_LAYOUT_GENERAL:  // storage images
      *stages = shaders;
      *access = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
      return;
    default:
      *stages = GpuVk_MemoryStages();
      *access = GPU_VK_ACCESSES;
      return;
  }
}

// The image's uses in the old layout, and their writes, happen before its uses in the new one.
static void GpuVk_Barrier(VkCmdObj* c, VkTextureObj* t, VkImageLayout from, VkImageLayout layout) {
  VkPipelineStageFlags srcStages, dstStages;
  VkAccessFlags srcAccess, dstAccess;
  GpuVk_LayoutUse(from, &srcStages, &srcAccess);
  GpuVk_LayoutUse(layout, &dstStages, &dstAccess);
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = srcAccess & GPU_VK_WRITES;
  b.dstAccessMask = dstAccess;
  b.oldLayout = from;
  b.newLayout = layout;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = t->image;
  b.subresourceRange = {t->aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
  GpuVk_QueueImageBarrier(c, b, srcStages, dstStages);
}

static void GpuVk_Transition(VkCmdObj* c, VkTextureObj* t, VkImageLayout layout) {
  if (!c->layouts) {
    if (t->layout != layout) GpuVk_Barrier(c, t, t->layout, layout);
    t->layout = layout;
    return;
  }
  for (uint32_t i = 0; i < c->layoutCount; i++) {
    VkDeferredLayout& e = c->layouts[i];
    if (e.texture != t) continue;
    if (e.last != layout) GpuVk_Barrier(c, t, e.last, layout);
    e.last = layout;
    return;
  }
  if (c->layoutCount == GPU_VK_DEFERRED_TEXTURES) {
    Plat_ErrorPrintf("Vulkan: a deferred context used more than %u textures\n", GPU_VK_DEFERRED_TEXTURES);
    return;
  }
  c->layouts[c->layoutCount++] = {t, layout, layout};
}

// A transfer is to write the image: an earlier write in the same layout, which has no layout
// change to wait at, is waited for all the same.
static void GpuVk_TransferDest(VkCmdObj* c, VkTextureObj* t) {
  GpuVk_Transition(c, t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  if (GpuVk_Hazard(c, t, true)) GpuVk_QueueMemoryBarrier(c);
}

// The image of the description in device memory, owned by the texture; false (the texture
// freed) when either cannot be made.
static bool GpuVk_MakeImage(VkTextureObj* t, const VkImageCreateInfo& ici) {
  if (vkCreateImage(s_vk.device, &ici, nullptr, &t->image) != VK_SUCCESS) {
    free(t);
    return false;
  }
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(s_vk.device, t->image, &req);
  if (!GpuVk_Allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, true, &t->memory) ||
      vkBindImageMemory(s_vk.device, t->image, t->memory.block->memory, t->memory.offset) != VK_SUCCESS) {
    GpuVk_Free(&t->memory);
    vkDestroyImage(s_vk.device, t->image, nullptr);
    free(t);
    return false;
  }
  t->layout = VK_IMAGE_LAYOUT_UNDEFINED;
  t->ownsImage = true;
  return true;
}

static VkTextureObj* GpuVk_NewTexture(const GpuTextureDesc* desc) {
  VkFormat format = GpuVk_Format(desc->format);
  if (!s_vk.device || format == VK_FORMAT_UNDEFINED || desc->width == 0 || desc->height == 0) return nullptr;
  auto* t = static_cast<VkTextureObj*>(calloc(1, sizeof(VkTextureObj)));
  if (!t) return nullptr;
  t->desc = *desc;
  t->format = format;
  bool depth = GpuVk_IsDepthFormat(desc->format);
  t->aspect = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  if (depth && desc->format != GPU_FORMAT_D32_FLOAT) t->aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
  if (desc->bindFlags & GPU_TEXTURE_STAGING) {
    uint64_t bytes = uint64_t{desc->width} * desc->height * (desc->depth ? desc->depth : 1) * GpuVk_FormatBytes(desc->format);
    t->staging = bytes <= 0x40000000u ? GpuVk_NewBuffer(GPU_BUFFER_STAGING, static_cast<uint32_t>(bytes)) : nullptr;
    if (!t->staging) {
      free(t);
      return nullptr;
    }
    return t;
  }
  VkImageCreateInfo ici{};
  ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ici.imageType = desc->depth > 1 ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  ici.format = format;
  ici.extent = {desc->width, desc->height, desc->depth > 1 ? desc->depth : 1};
  ici.mipLevels = desc->mipLevels ? desc->mipLevels : 1;
  ici.arrayLayers = 1;
  ici.samples = desc->sampleCount > 1 ? static_cast<VkSampleCountFlagBits>(desc->sampleCount) : VK_SAMPLE_COUNT_1_BIT;
  ici.tiling = VK_IMAGE_TILING_OPTIMAL;
  ici.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (desc->bindFlags & GPU_TEXTURE_RENDER_TARGET) ici.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (desc->bindFlags & GPU_TEXTURE_DEPTH_STENCIL) ici.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  if (desc->bindFlags & GPU_TEXTURE_SHADER_RESOURCE) ici.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (desc->bindFlags & GPU_TEXTURE_UNORDERED_ACCESS) ici.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
  // A binding the format cannot take is left out (storage of packed floats, say); a format
  // without any is refused.
  VkFormatProperties props;
  vkGetPhysicalDeviceFormatProperties(s_vk.physical, format, &props);
  const VkFormatFeatureFlags features = props.optimalTilingFeatures;
  if (!(features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)) ici.usage &= ~VK_IMAGE_USAGE_STORAGE_BIT;
  if (!(features & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT)) ici.usage &= ~VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (!(features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)) ici.usage &= ~VK_IMAGE_USAGE_SAMPLED_BIT;
  if (!(features & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
    ici.usage &= ~VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  }
  if (!(features & VK_FORMAT_FEATURE_TRANSFER_DST_BIT) || (depth && !(ici.usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT))) {
    free(t);
    return nullptr;
  }
  // Its sRGB variant is a view of the same image.
  if (Gpu_SrgbFormat(desc->format) != desc->format) ici.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
  ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  t->usage = ici.usage;
  return GpuVk_MakeImage(t, ici) ? t : nullptr;
}

static void GpuVk_FreeTexture(VkTextureObj* t) {
  if (!t) return;
  GpuVk_FreeBuffer(t->staging);
  GpuVk_FreeBuffer(t->upload);
  if (t->ownsImage) {
    vkDestroyImage(s_vk.device, t->image, nullptr);
    GpuVk_Free(&t->memory);
  }
  free(t);
}

GpuTexture* GpuVk_CreateTexture(const GpuTextureDesc* desc, const void* initialData) {
  VkTextureObj* t = GpuVk_NewTexture(desc);
  if (t && initialData) {
    GpuVk_UpdateTexture(nullptr, reinterpret_cast<GpuTexture*>(t), nullptr, initialData,
                        desc->width * GpuVk_FormatBytes(desc->format));
  }
  return reinterpret_cast<GpuTexture*>(t);
}

// Images of every kind, their chains uploaded at once from one staging buffer.
GpuTexture* GpuVk_CreateImage(const GpuImageDesc* desc, const GpuSubresourceData* initial) {
  const VkFormat format = GpuVk_Format(desc->format);
  if (!s_vk.device || format == VK_FORMAT_UNDEFINED || !desc->width || !desc->height || !desc->depth) return nullptr;
  if (desc->bindFlags & GPU_TEXTURE_STAGING) return nullptr;
  const bool depth = GpuVk_IsDepthFormat(desc->format) && (desc->bindFlags & GPU_TEXTURE_DEPTH_STENCIL);
  const uint32_t layers = desc->kind == GPU_IMAGE_CUBE ? 6 : desc->kind == GPU_IMAGE_2D_ARRAY && desc->layers ? desc->layers : 1;
  const uint32_t mips = Gpu_ImageMipLevels(desc);
  VkImageCreateInfo ici{};
  ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ici.imageType = desc->kind == GPU_IMAGE_1D ? VK_IMAGE_TYPE_1D : desc->kind == GPU_IMAGE_3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  ici.format = format;
  ici.extent = {desc->width, desc->kind == GPU_IMAGE_1D ? 1 : desc->height, desc->kind == GPU_IMAGE_3D ? desc->depth : 1};
  ici.mipLevels = mips;
  ici.arrayLayers = layers;
  ici.samples = VK_SAMPLE_COUNT_1_BIT;
  ici.tiling = VK_IMAGE_TILING_OPTIMAL;
  ici.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (desc->bindFlags & GPU_TEXTURE_SHADER_RESOURCE) ici.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (desc->bindFlags & GPU_TEXTURE_RENDER_TARGET) ici.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (desc->bindFlags & GPU_TEXTURE_UNORDERED_ACCESS) ici.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (depth) ici.usage = (ici.usage & ~(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT)) |
                         VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  VkFormatProperties props;
  vkGetPhysicalDeviceFormatProperties(s_vk.physical, format, &props);
  const VkFormatFeatureFlags features = props.optimalTilingFeatures;
  if (!(features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)) ici.usage &= ~VK_IMAGE_USAGE_STORAGE_BIT;
  if (!(features & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT)) ici.usage &= ~VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (!(features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)) ici.usage &= ~VK_IMAGE_USAGE_SAMPLED_BIT;
  if (!(features & VK_FORMAT_FEATURE_TRANSFER_DST_BIT)) return nullptr;
  if (desc->kind == GPU_IMAGE_CUBE) ici.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
  // Typeless families and the sRGB pairs are views of one image.
  if (!depth) ici.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
  ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkImageFormatProperties limits;
  if (vkGetPhysicalDeviceImageFormatProperties(s_vk.physical, format, ici.imageType, ici.tiling, ici.usage, ici.flags,
                                               &limits) != VK_SUCCESS ||
      ici.extent.width > limits.maxExtent.width || ici.extent.height > limits.maxExtent.height ||
      ici.extent.depth > limits.maxExtent.depth || layers > limits.maxArrayLayers) {
    return nullptr;
  }
  auto* t = static_cast<VkTextureObj*>(calloc(1, sizeof(VkTextureObj)));
  if (!t) return nullptr;
  t->desc = {desc->width, desc->height, desc->kind == GPU_IMAGE_3D ? desc->depth : 1, mips, 1, desc->format,
             desc->bindFlags};
  t->format = format;
  t->aspect = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  if (depth && format != VK_FORMAT_D32_SFLOAT && format != VK_FORMAT_D16_UNORM) t->aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
  t->usage = ici.usage;
  t->typedView = true;
  static const VkImageViewType kViewTypes[] = {VK_IMAGE_VIEW_TYPE_1D, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_VIEW_TYPE_3D,
                                                VK_IMAGE_VIEW_TYPE_CUBE, VK_IMAGE_VIEW_TYPE_2D_ARRAY};
  t->viewType = kViewTypes[desc->kind >= 0 && desc->kind <= GPU_IMAGE_2D_ARRAY ? desc->kind : GPU_IMAGE_2D];
  t->layers = layers;
  if (!GpuVk_MakeImage(t, ici)) return nullptr;
  if (!initial) return reinterpret_cast<GpuTexture*>(t);

  // Every subresource packed tightly into one upload, one copy region each.
  const bool blocks = Gpu_FormatBlockBytes(desc->format) != 0;
  uint64_t total = 0;
  for (uint32_t m = 0; m < mips; m++) {
    const uint32_t w = std::max(desc->width >> m, 1u), h = std::max(ici.extent.height >> m, 1u);
    total += Gpu_SlicePitch(desc->format, w, h) * std::max(ici.extent.depth >> m, 1u);
  }
  total *= layers;
  VkBufferObj* upload = total <= 0x40000000u ? GpuVk_NewBuffer(GPU_BUFFER_STAGING, static_cast<uint32_t>(total)) : nullptr;
  VkBufferImageCopy* regions = static_cast<VkBufferImageCopy*>(calloc(size_t{layers} * mips, sizeof(VkBufferImageCopy)));
  if (!upload || !regions) {
    GpuVk_FreeBuffer(upload);
    free(regions);
    GpuVk_FreeTexture(t);
    return nullptr;
  }
  uint8_t* at = static_cast<uint8_t*>(upload->mapped);
  uint64_t offset = 0;
  for (uint32_t layer = 0; layer < layers; layer++) {
    for (uint32_t m = 0; m < mips; m++) {
      const uint32_t w = std::max(desc->width >> m, 1u), h = std::max(ici.extent.height >> m, 1u);
      const uint32_t d = std::max(ici.extent.depth >> m, 1u);
      const uint32_t row = Gpu_RowPitch(desc->format, w), rows = blocks ? (h + 3) / 4 : h;
      const GpuSubresourceData& sub = initial[layer * mips + m];
      VkBufferImageCopy& region = regions[layer * mips + m];
      region.bufferOffset = offset;
      region.imageSubresource = {t->aspect & ~VK_IMAGE_ASPECT_STENCIL_BIT, m, layer, 1};
      region.imageExtent = {w, h, d};
      for (uint32_t z = 0; z < d; z++) {
        for (uint32_t y = 0; y < rows; y++, offset += row) {
          if (sub.data) memcpy(at + offset, static_cast<const uint8_t*>(sub.data) + uint64_t{z} * sub.slicePitch + uint64_t{y} * sub.rowPitch, row);
        }
      }
    }
  }
  {
    std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
    VkCommandBuffer cmd = GpuVk_Cmd(nullptr);
    GpuVk_TransferDest(GpuVk_CmdObj(nullptr), t);
    GpuVk_FlushBarriers(GpuVk_CmdObj(nullptr));
    vkCmdCopyBufferToImage(cmd, upload->buffer, t->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, layers * mips, regions);
    GpuVk_NoteAccess(GpuVk_CmdObj(nullptr), t, true);
    GpuVk_RetireUpload(upload);
  }
  free(regions);
  return reinterpret_cast<GpuTexture*>(t);
}

static void GpuVk_ReleaseTextureObject(void* t) { GpuVk_FreeTexture(static_cast<VkTextureObj*>(t)); }

void GpuVk_ReleaseTexture(GpuTexture* texture) {
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  for (uint32_t d = 0; d < s_vkDeferredCount; d++) {
    VkCmdObj* c = s_vkDeferred[d];
    std::lock_guard<std::mutex> recording(*c->lock);
    for (uint32_t i = 0; i < c->layoutCount; i++) {
      if (c->layouts[i].texture != reinterpret_cast<VkTextureObj*>(texture)) continue;
      c->stale = true;
      c->layouts[i--] = c->layouts[--c->layoutCount];
    }
  }
  GpuVk_Retire(GpuVk_ReleaseTextureObject, texture);
}

bool GpuVk_MapTexture(GpuTexture* texture, GpuMapMode mode, GpuMapped* out) {
  auto* t = reinterpret_cast<VkTextureObj*>(texture);
  if (!t) return false;
  const uint32_t pitch = t->desc.width * GpuVk_FormatBytes(t->desc.format);
  if (t->staging) {
    std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
    GpuVk_SettleBuffer(t->staging, mode != GPU_MAP_READ, false);
    *out = {t->staging->mapped, pitch, pitch * t->desc.height};
    return true;
  }
  // A device image takes a discarding write of its one level (of every slice of a volume) through
  // a host buffer of its own; a read, a write that keeps the texels, a mip chain, an array or a
  // block format is not mapped.
  if (mode != GPU_MAP_WRITE_DISCARD || t->desc.mipLevels > 1 || t->layers > 1 || Gpu_FormatBlockBytes(t->desc.format) ||
      !(t->usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) || !t->ownsImage) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  const uint32_t slices = t->desc.depth > 1 ? t->desc.depth : 1;
  const uint64_t bytes = uint64_t{pitch} * t->desc.height * slices;
  // The last unmap's copy may not have read the buffer yet: it keeps that one, this map gets another.
  if (t->upload && t->uploadValue > s_vk.completed) {
    GpuVk_Retire(GpuVk_ReleaseBufferObject, t->upload);
    t->upload = nullptr;
  }
  if (!t->upload) {
    t->upload = bytes <= 0x40000000u ? GpuVk_NewBuffer(GPU_BUFFER_STAGING, static_cast<uint32_t>(bytes)) : nullptr;
    if (!t->upload) return false;
  }
  *out = {t->upload->mapped, pitch, pitch * t->desc.height};
  return true;
}

// The written texels reach the image in the immediate context's order: work recorded before
// still sees the old ones.
void GpuVk_UnmapTexture(GpuTexture* texture) {
  auto* t = reinterpret_cast<VkTextureObj*>(texture);
  if (!t || !t->upload) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  VkCommandBuffer cmd = GpuVk_Cmd(nullptr);
  GpuVk_TransferDest(GpuVk_CmdObj(nullptr), t);
  VkBufferImageCopy region = {};
  region.imageSubresource = {t->aspect & ~VK_IMAGE_ASPECT_STENCIL_BIT, 0, 0, 1};
  region.imageExtent = {t->desc.width, t->desc.height, t->desc.depth > 1 ? t->desc.depth : 1};
  GpuVk_FlushBarriers(GpuVk_CmdObj(nullptr));
  vkCmdCopyBufferToImage(cmd, t->upload->buffer, t->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  GpuVk_NoteAccess(GpuVk_CmdObj(nullptr), t, true);
  t->uploadValue = s_vk.submitted + 1;
}

void GpuVk_UpdateTexture(GpuCommandBuffer* cb, GpuTexture* texture, const GpuBox* box,
                         const void* data, uint32_t rowPitch) {
  auto* t = reinterpret_cast<VkTextureObj*>(texture);
  if (!t) return;
  // A volume takes every slice its box names (all of them without a box), each h rows of
  // rowPitch after the one before; a flat texture one slice, whatever its box's depth says.
  const uint32_t depth = t->desc.depth > 1 ? t->desc.depth : 1;
  GpuBox all = {0, 0, 0, t->desc.width, t->desc.height, depth};
  const GpuBox& b = box ? *box : all;
  if (b.right > t->desc.width || b.bottom > t->desc.height || b.left >= b.right || b.top >= b.bottom) return;
  const uint32_t front = depth > 1 ? b.front : 0;
  const uint32_t slices = depth > 1 ? (b.back > b.front ? b.back - b.front : 1) : 1;
  if (front + slices > depth) return;
  uint32_t px = GpuVk_FormatBytes(t->desc.format);
  uint32_t w = b.right - b.left;
  uint32_t h = b.bottom - b.top;
  if (rowPitch < w * px) return;
  const auto* source = static_cast<const uint8_t*>(data);
  const size_t slicePitch = size_t{rowPitch} * h;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (t->staging) {
    GpuVk_SettleBuffer(t->staging, true, false);
    for (uint32_t z = 0; z < slices; z++) {
      for (uint32_t row = 0; row < h; row++) {
        const size_t at = ((size_t{front + z} * t->desc.height + b.top + row) * t->desc.width + b.left) * px;
        memcpy(static_cast<uint8_t*>(t->staging->mapped) + at, source + z * slicePitch + row * rowPitch, w * px);
      }
    }
    return;
  }
  VkBufferObj* upload = GpuVk_NewBuffer(GPU_BUFFER_STAGING, w * h * px * slices);
  if (!upload) return;
  for (uint32_t z = 0; z < slices; z++) {
    for (uint32_t row = 0; row < h; row++) {
      memcpy(static_cast<uint8_t*>(upload->mapped) + (size_t{z} * h + row) * w * px,
             source + z * slicePitch + row * rowPitch, w * px);
    }
  }
  // Uploads run on the immediate context at once, so that the upload buffer can go.
  (void)cb;
  VkCommandBuffer cmd = GpuVk_Cmd(nullptr);
  GpuVk_TransferDest(GpuVk_CmdObj(nullptr), t);
  VkBufferImageCopy region = {};
  region.imageSubresource = {t->aspect & ~VK_IMAGE_ASPECT_STENCIL_BIT, 0, 0, 1};
  region.imageOffset = {static_cast<int32_t>(b.left), static_cast<int32_t>(b.top), static_cast<int32_t>(front)};
  region.imageExtent = {w, h, slices};
  GpuVk_FlushBarriers(GpuVk_CmdObj(nullptr));
  vkCmdCopyBufferToImage(cmd, upload->buffer, t->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  GpuVk_NoteAccess(GpuVk_CmdObj(nullptr), t, true);
  GpuVk_RetireUpload(upload);
}

// A subresource's layer and mip level (level fastest, as Direct3D numbers them) and its size.
struct GpuVkSubresource {
  uint32_t mip, layer, width, height;
};
static GpuVkSubresource GpuVk_SubresourceOf(const VkTextureObj* t, uint32_t subresource) {
  const uint32_t levels = t->desc.mipLevels ? t->desc.mipLevels : 1;
  const uint32_t mip = subresource % levels;
  return {mip, subresource / levels, std::max(t->desc.width >> mip, 1u), std::max(t->desc.height >> mip, 1u)};
}

void GpuVk_CopyTexture(GpuCommandBuffer* cb, GpuTexture* dest, uint32_t destSubresource, uint32_t x, uint32_t y,
                       uint32_t z, GpuTexture* src, uint32_t srcSubresource, const GpuBox* box) {
  auto* d = reinterpret_cast<VkTextureObj*>(dest);
  auto* s = reinterpret_cast<VkTextureObj*>(src);
  if (!d || !s || d->format != s->format) return;
  const GpuVkSubresource from = GpuVk_SubresourceOf(s, srcSubresource), to = GpuVk_SubresourceOf(d, destSubresource);
  GpuBox all = {0, 0, 0, from.width, from.height, 1};
  const GpuBox& b = box ? *box : all;
  if (b.right > from.width || b.bottom > from.height || b.left >= b.right || b.top >= b.bottom) return;
  uint32_t w = b.right - b.left;
  uint32_t h = b.bottom - b.top;
  if (x + w > to.width || y + h > to.height) return;
  // A whole-resource copy takes every slice of a volume texture; a box copy one slice.
  const uint32_t slices = box ? 1 : (s->desc.depth > 1 ? s->desc.depth : 1);
  if (z + slices > (d->desc.depth > 1 ? d->desc.depth : 1)) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  VkCommandBuffer cmd = GpuVk_Cmd(cb);
  const VkImageSubresourceLayers srcLayers = {s->aspect & ~VK_IMAGE_ASPECT_STENCIL_BIT, from.mip, from.layer, 1};
  const VkImageSubresourceLayers destLayers = {d->aspect & ~VK_IMAGE_ASPECT_STENCIL_BIT, to.mip, to.layer, 1};
  if (d->staging && !s->staging) {
    GpuVk_Transition(GpuVk_CmdObj(cb), s, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region = {};
    region.bufferOffset = ((uint64_t{z} * d->desc.height + y) * d->desc.width + x) * GpuVk_FormatBytes(d->desc.format);
    region.bufferRowLength = d->desc.width;
    region.bufferImageHeight = d->desc.height;
    region.imageSubresource = srcLayers;
    region.imageOffset = {static_cast<int32_t>(b.left), static_cast<int32_t>(b.top), 0};
    region.imageExtent = {w, h, slices};
    if (GpuVk_Hazard(GpuVk_CmdObj(cb), d->staging, true)) GpuVk_QueueMemoryBarrier(GpuVk_CmdObj(cb));
    GpuVk_FlushBarriers(GpuVk_CmdObj(cb));
    vkCmdCopyImageToBuffer(cmd, s->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->staging->buffer, 1, &region);
    GpuVk_NoteBufferUse(cb, d->staging, true);
  } else if (s->staging && !d->staging) {
    GpuVk_TransferDest(GpuVk_CmdObj(cb), d);
    VkBufferImageCopy region = {};
    region.bufferOffset = (uint64_t{b.top} * s->desc.width + b.left) * GpuVk_FormatBytes(s->desc.format);
    region.bufferRowLength = s->desc.width;
    region.bufferImageHeight = s->desc.height;
    region.imageSubresource = destLayers;
    region.imageOffset = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)};
    region.imageExtent = {w, h, slices};
    if (GpuVk_Hazard(GpuVk_CmdObj(cb), s->staging, false)) GpuVk_QueueMemoryBarrier(GpuVk_CmdObj(cb));
    GpuVk_FlushBarriers(GpuVk_CmdObj(cb));
    vkCmdCopyBufferToImage(cmd, s->staging->buffer, d->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    GpuVk_NoteAccess(GpuVk_CmdObj(cb), d, true);
    GpuVk_NoteBufferUse(cb, s->staging, false);
  } else if (!d->staging && !s->staging) {
    GpuVk_Transition(GpuVk_CmdObj(cb), s, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    GpuVk_TransferDest(GpuVk_CmdObj(cb), d);
    VkImageCopy region = {};
    region.srcSubresource = srcLayers;
    region.srcOffset = {static_cast<int32_t>(b.left), static_cast<int32_t>(b.top), 0};
    region.dstSubresource = destLayers;
    region.dstOffset = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)};
    region.extent = {w, h, slices};
    GpuVk_FlushBarriers(GpuVk_CmdObj(cb));
    vkCmdCopyImage(cmd, s->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                   &region);
    GpuVk_NoteAccess(GpuVk_CmdObj(cb), d, true);
  }
}

void GpuVk_ResolveTexture(GpuCommandBuffer* cb, GpuTexture* dest, GpuTexture* src) {
  auto* d = reinterpret_cast<VkTextureObj*>(dest);
  auto* s = reinterpret_cast<VkTextureObj*>(src);
  if (!d || !s || d->staging || s->staging || s->desc.sampleCount <= 1) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  VkCommandBuffer cmd = GpuVk_Cmd(cb);
  GpuVk_Transition(GpuVk_CmdObj(cb), s, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  GpuVk_TransferDest(GpuVk_CmdObj(cb), d);
  VkImageResolve region = {};
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstSubresource = region.srcSubresource;
  region.extent = {s->desc.width, s->desc.height, 1};
  GpuVk_FlushBarriers(GpuVk_CmdObj(cb));
  vkCmdResolveImage(cmd, s->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                    &region);
  GpuVk_NoteAccess(GpuVk_CmdObj(cb), d, true);
}

// Views

GpuView* GpuVk_CreateTextureView(GpuViewKind kind, GpuTexture* texture, GpuFormat format, uint32_t firstMip,
                                  uint32_t mipCount) {
  auto* t = reinterpret_cast<VkTextureObj*>(texture);
  if (!t || t->staging) return nullptr;
  auto* v = static_cast<VkViewObj*>(calloc(1, sizeof(VkViewObj)));
  if (!v) return nullptr;
  v->kind = kind;
  v->texture = t;
  v->format = format == GPU_FORMAT_UNKNOWN ? t->desc.format : format;
  VkImageViewCreateInfo vci{};
  vci.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vci.image = t->image;
  vci.viewType = t->typedView ? t->viewType : t->desc.depth > 1 ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
  VkFormat f = format == GPU_FORMAT_UNKNOWN ? t->format : GpuVk_Format(format);
  vci.format = f == VK_FORMAT_UNDEFINED ? t->format : f;
  VkImageAspectFlags aspect = t->aspect;
  // A depth image's readable view (R32 float of D32, say) reads its depth in its own format.
  if (aspect & VK_IMAGE_ASPECT_DEPTH_BIT) vci.format = t->format;
  // A shader reads one aspect of a depth-stencil image.
  if (kind == GPU_VIEW_SHADER_RESOURCE && (aspect & VK_IMAGE_ASPECT_DEPTH_BIT)) aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
  const uint32_t levels = t->desc.mipLevels ? t->desc.mipLevels : 1;
  if (firstMip >= levels) {
    free(v);
    return nullptr;
  }
  // A view drawn into addresses one level.
  if (kind != GPU_VIEW_SHADER_RESOURCE) mipCount = 1;
  vci.subresourceRange = {aspect, firstMip, mipCount ? mipCount : VK_REMAINING_MIP_LEVELS, 0,
                          t->typedView ? VK_REMAINING_ARRAY_LAYERS : 1u};
  // A target view of a cube or an array draws into its first layer.
  if (kind != GPU_VIEW_SHADER_RESOURCE && t->typedView) {
    vci.viewType = t->viewType == VK_IMAGE_VIEW_TYPE_1D ? VK_IMAGE_VIEW_TYPE_1D
                   : t->viewType == VK_IMAGE_VIEW_TYPE_3D ? VK_IMAGE_VIEW_TYPE_3D
                                                          : VK_IMAGE_VIEW_TYPE_2D;
    vci.subresourceRange.layerCount = 1;
  }
  // An alpha-only image is stored in the red channel and read as white of that alpha; targets
  // drawn into keep their red channel, which their readers sample.
  if (kind == GPU_VIEW_SHADER_RESOURCE && v->format == GPU_FORMAT_A8_UNORM && !(t->usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)) {
    vci.components = {VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_R};
  }
  // A view in another format (the sRGB one) takes only the uses that format allows.
  VkImageViewUsageCreateInfo usage{};
  if (vci.format != t->format) {
    VkFormatProperties props;
    vkGetPhysicalDeviceFormatProperties(s_vk.physical, vci.format, &props);
    usage.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO;
    usage.usage = t->usage;
    if (!(props.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)) usage.usage &= ~VK_IMAGE_USAGE_STORAGE_BIT;
    if (!(props.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT)) {
      usage.usage &= ~VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    vci.pNext = &usage;
  }
  if (vkCreateImageView(s_vk.device, &vci, nullptr, &v->view) != VK_SUCCESS) {
    free(v);
    return nullptr;
  }
  return reinterpret_cast<GpuView*>(v);
}

GpuView* GpuVk_CreateBufferView(GpuViewKind kind, GpuBuffer* buffer, uint32_t, uint32_t) {
  auto* b = reinterpret_cast<VkBufferObj*>(buffer);
  if (!b) return nullptr;
  auto* v = static_cast<VkViewObj*>(calloc(1, sizeof(VkViewObj)));
  if (!v) return nullptr;
  v->kind = kind;
  v->buffer = b;
  return reinterpret_cast<GpuView*>(v);
}

GpuFormat GpuVk_GetViewFormat(const GpuView* view) { return reinterpret_cast<const VkViewObj*>(view)->format; }

static void GpuVk_ReleaseViewObject(void* object) {
  auto* v = static_cast<VkViewObj*>(object);
  if (v->view) vkDestroyImageView(s_vk.device, v->view, nullptr);
  free(v);
}

void GpuVk_ReleaseView(GpuView* view) {
  if (!view) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  GpuVk_Retire(GpuVk_ReleaseViewObject, view);
}

void GpuVk_ClearRenderTargetView(GpuCommandBuffer* cb, GpuView* target, const float* rgba) {
  auto* v = reinterpret_cast<VkViewObj*>(target);
  if (!v || !v->texture) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  VkCommandBuffer cmd = GpuVk_Cmd(cb);
  GpuVk_TransferDest(GpuVk_CmdObj(cb), v->texture);
  VkClearColorValue color;
  memcpy(color.float32, rgba, sizeof(color.float32));
  VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0, 1};
  GpuVk_FlushBarriers(GpuVk_CmdObj(cb));
  vkCmdClearColorImage(cmd, v->texture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
  GpuVk_NoteAccess(GpuVk_CmdObj(cb), v->texture, true);
}

void GpuVk_ClearDepthStencilView(GpuCommandBuffer* cb, GpuView* view, uint32_t flags, float depth,
                                 uint8_t stencil) {
  auto* v = reinterpret_cast<VkViewObj*>(view);
  if (!v || !v->texture || !(v->texture->aspect & VK_IMAGE_ASPECT_DEPTH_BIT)) return;
  VkImageAspectFlags aspect = 0;
  if (flags & 1) aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
  if ((flags & 2) && (v->texture->aspect & VK_IMAGE_ASPECT_STENCIL_BIT)) aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
  if (!aspect) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  VkCommandBuffer cmd = GpuVk_Cmd(cb);
  GpuVk_TransferDest(GpuVk_CmdObj(cb), v->texture);
  VkClearDepthStencilValue value = {depth, stencil};
  // Both aspects of a combined image move between layouts together.
  VkImageSubresourceRange range = {aspect, 0, VK_REMAINING_MIP_LEVELS, 0, 1};
  GpuVk_FlushBarriers(GpuVk_CmdObj(cb));
  vkCmdClearDepthStencilImage(cmd, v->texture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
  GpuVk_NoteAccess(GpuVk_CmdObj(cb), v->texture, true);
}

// Shaders and queries

// The control points a hull shader's patches have: its OutputVertices execution mode (the input
// patch is taken to be as large); 0 when the module declares none.
static uint32_t GpuVk_HullPatchPoints(const uint32_t* words, size_t count) {
  constexpr uint32_t kOpExecutionMode = 16, kOutputVertices = 26;
  for (size_t at = 5; at < count;) {
    const uint32_t length = words[at] >> 16, op = words[at] & 0xFFFF;
    if (length == 0 || at + length > count) return 0;
    if (op == kOpExecutionMode && length >= 4 && words[at + 2] == kOutputVertices) return words[at + 3];
    at += length;
  }
  return 0;
}

GpuShader* GpuVk_CreateShader(GpuShaderStage stage, const void* code, size_t byteSize, const int32_t* constants,
                              uint32_t constantCount) {
  if (!s_vk.device || !code || byteSize == 0 || byteSize % 4 != 0) return nullptr;
  if (constantCount > GPU_MAX_SHADER_CONSTANTS || (constantCount && !constants)) return nullptr;
  uint32_t patchPoints = 0;
  if (stage == GPU_STAGE_HULL || stage == GPU_STAGE_DOMAIN) {
    if (!s_vk.tessellation) return nullptr;
    if (stage == GPU_STAGE_HULL) {
      patchPoints = GpuVk_HullPatchPoints(static_cast<const uint32_t*>(code), byteSize / 4);
      if (patchPoints == 0 || patchPoints > s_vk.maxPatchPoints) return nullptr;
    }
  }
  auto* s = static_cast<VkShaderObj*>(calloc(1, sizeof(VkShaderObj)));
  if (!s) return nullptr;
  VkShaderModuleCreateInfo sci{};
  sci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  sci.codeSize = byteSize;
  sci.pCode = static_cast<const uint32_t*>(code);
  if (vkCreateShaderModule(s_vk.device, &sci, nullptr, &s->module) != VK_SUCCESS) {
    free(s);
    return nullptr;
  }
  s->stage = stage;
  s->patchPoints = patchPoints;
  if (constantCount) {
    for (uint32_t i = 0; i < constantCount; i++) {
      s->constants[i] = constants[i];
      s->entries[i] = {i, static_cast<uint32_t>(i * sizeof(int32_t)), sizeof(int32_t)};
    }
    s->specialInfo = {constantCount, s->entries, constantCount * sizeof(int32_t), s->constants};
    s->special = &s->specialInfo;
  }
  return reinterpret_cast<GpuShader*>(s);
}

static void GpuVk_ReleasePipelineObject(void* pipeline) {
  vkDestroyPipeline(s_vk.device, reinterpret_cast<VkPipeline>(pipeline), nullptr);
}

static void GpuVk_DropShaderPipelines(const VkShaderObj* s);

// The pipelines made with the shader go with it (a later shader at its address would otherwise
// find them), once the work recorded with them has run.
void GpuVk_ReleaseShader(GpuShader* shader) {
  auto* s = reinterpret_cast<VkShaderObj*>(shader);
  if (!s) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (s->compute) GpuVk_Retire(GpuVk_ReleasePipelineObject, reinterpret_cast<void*>(s->compute));
  GpuVk_DropShaderPipelines(s);
  vkDestroyShaderModule(s_vk.device, s->module, nullptr);
  free(s);
}

static void GpuVk_DropActiveQuery(VkQueryObj* q) {
  for (uint32_t i = 0; i < s_vk.activeQueryCount; i++) {
    if (s_vk.activeQueries[i] != q) continue;
    s_vk.activeQueries[i] = s_vk.activeQueries[--s_vk.activeQueryCount];
    break;
  }
  q->active = false;
}

// An occlusion query holds an entry of the device's pool from its creation to its release;
// with every entry taken, creation fails.
GpuQuery* GpuVk_CreateQuery(GpuQueryKind kind) {
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  int32_t slot = -1;
  if (kind == GPU_QUERY_OCCLUSION) {
    for (uint32_t i = 0; i < GPU_VK_OCCLUSION_QUERIES && slot < 0; i++) {
      if (!s_vk.occlusionSlotUsed[i]) slot = static_cast<int32_t>(i);
    }
    if (slot < 0) {
      Plat_ErrorPrintf("Vulkan: more than %u occlusion queries\n", GPU_VK_OCCLUSION_QUERIES);
      return nullptr;
    }
  }
  auto* q = static_cast<VkQueryObj*>(calloc(1, sizeof(VkQueryObj)));
  if (!q) return nullptr;
  q->kind = kind;
  q->slot = slot;
  if (slot >= 0) s_vk.occlusionSlotUsed[slot] = true;
  return reinterpret_cast<GpuQuery*>(q);
}

void GpuVk_ReleaseQuery(GpuQuery* query) {
  auto* q = reinterpret_cast<VkQueryObj*>(query);
  if (!q) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (q->active) GpuVk_Flush();  // its recorded begin must end in its command buffer
  if (q->active) GpuVk_DropActiveQuery(q);
  if (q->slot >= 0) s_vk.occlusionSlotUsed[q->slot] = false;
  free(q);
}

// Only occlusion queries have a begin: the samples the draws between it and the end pass.
// Their spans are kept in the immediate context (the deferred contexts draw no occluded
// geometry); the pool entry begins with the next draw.
void GpuVk_BeginQuery(GpuCommandBuffer* cb, GpuQuery* query) {
  (void)cb;
  auto* q = reinterpret_cast<VkQueryObj*>(query);
  if (!q || q->slot < 0 || q->active) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (s_vk.activeQueryCount == GPU_VK_ACTIVE_QUERIES) {
    Plat_ErrorPrintf("Vulkan: more than %u occlusion queries at once; the begin is ignored\n", GPU_VK_ACTIVE_QUERIES);
    return;
  }
  q->active = true;
  q->recorded = false;
  q->counted = 0;
  q->serial = UINT64_MAX;  // unanswered until its end
  s_vk.activeQueries[s_vk.activeQueryCount++] = q;
}

// A query is answered once the submission that follows its end has reached the timeline.
void GpuVk_EndQuery(GpuCommandBuffer* cb, GpuQuery* query) {
  (void)cb;
  auto* q = reinterpret_cast<VkQueryObj*>(query);
  if (!q) return;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (q->slot >= 0 && !q->active) return;  // an end without its begin answers nothing new
  // The immediate context opens, so that the next flush is the submission that answers.
  VkCommandBuffer cmd = GpuVk_Cmd(nullptr);
  if (q->slot >= 0) {
    // A span without a draw still ends a begun entry, so that the answer is available.
    GpuVk_RecordQueryBegins(cmd);
    vkCmdEndQuery(cmd, s_vk.occlusionPool, static_cast<uint32_t>(q->slot));
    q->recorded = false;
    GpuVk_DropActiveQuery(q);
  }
  q->serial = s_vk.submitted + 1;
}

GpuResult GpuVk_GetQueryData(GpuQuery* query, uint64_t* out) {
  auto* q = reinterpret_cast<VkQueryObj*>(query);
  if (!q) return GPU_ERROR;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (s_vk.device && s_vk.completed < q->serial) s_vk.completed = GpuVk_TimelineValue();
  if (s_vk.completed < q->serial || q->active) return GPU_NOT_READY;
  if (q->slot < 0) {
    *out = 1;
    return GPU_OK;
  }
  if (q->serial == 0) return GPU_NOT_READY;  // never ended
  uint64_t samples = 0;
  const VkResult r = vkGetQueryPoolResults(s_vk.device, s_vk.occlusionPool, static_cast<uint32_t>(q->slot), 1,
                                           sizeof(samples), &samples, sizeof(samples), VK_QUERY_RESULT_64_BIT);
  if (r == VK_NOT_READY) return GPU_NOT_READY;
  if (r != VK_SUCCESS) return GPU_ERROR;
  *out = q->counted + samples;
  return GPU_OK;
}

// Compute

static VkDescriptorType GpuVk_ComputeBindingType(uint32_t binding) {
  if (binding < GPU_VK_COMPUTE_UAVS + GPU_VK_COMPUTE_RESOURCES) return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  if (binding < GPU_VK_COMPUTE_BUFFER_BINDINGS) return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  if (binding < GPU_VK_COMPUTE_BUFFER_BINDINGS + GPU_VK_COMPUTE_SAMPLED_IMAGES) {
    return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  }
  return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
}

static bool GpuVk_CreateComputeObjects() {
  VkDescriptorSetLayoutBinding bindings[GPU_VK_COMPUTE_BINDINGS] = {};
  for (uint32_t i = 0; i < GPU_VK_COMPUTE_BINDINGS; i++) {
    bindings[i] = {i, GpuVk_ComputeBindingType(i), 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
  }
  VkDescriptorSetLayoutCreateInfo lci{};
  lci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  lci.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
  lci.bindingCount = GPU_VK_COMPUTE_BINDINGS;
  lci.pBindings = bindings;
  if (vkCreateDescriptorSetLayout(s_vk.device, &lci, nullptr, &s_vk.computeSetLayout) != VK_SUCCESS) return false;
  VkPipelineLayoutCreateInfo pci{};
  pci.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  pci.setLayoutCount = 1;
  pci.pSetLayouts = &s_vk.computeSetLayout;
  if (vkCreatePipelineLayout(s_vk.device, &pci, nullptr, &s_vk.computeLayout) != VK_SUCCESS) return false;
  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(s_vk.physical, &properties);
  s_vk.uniformAlignment = static_cast<uint32_t>(std::max<VkDeviceSize>(properties.limits.minUniformBufferOffsetAlignment, 16));
  s_vk.snapshotsFullReported = false;
  static const uint8_t kZeros[256] = {};
  s_vk.unboundStorage = reinterpret_cast<VkBufferObj*>(GpuVk_CreateBuffer(GPU_BUFFER_RAW, sizeof(kZeros), kZeros));
  s_vk.unboundWritable = reinterpret_cast<VkBufferObj*>(GpuVk_CreateBuffer(GPU_BUFFER_RAW, sizeof(kZeros), kZeros));
  const GpuTextureDesc desc = {1, 1, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM,
                               GPU_TEXTURE_SHADER_RESOURCE | GPU_TEXTURE_UNORDERED_ACCESS};
  s_vk.unboundStorageTexture = reinterpret_cast<VkTextureObj*>(GpuVk_CreateTexture(&desc, kZeros));
  if (s_vk.unboundStorageTexture) {
    s_vk.unboundStorageView = reinterpret_cast<VkViewObj*>(GpuVk_CreateTextureView(
        GPU_VIEW_UNORDERED_ACCESS, reinterpret_cast<GpuTexture*>(s_vk.unboundStorageTexture), GPU_FORMAT_UNKNOWN, 0, 1));
  }
  return s_vk.unboundStorage && s_vk.unboundWritable && s_vk.unboundStorageView;
}

static void GpuVk_DestroyComputeObjects() {
  GpuVk_ReleaseBuffer(reinterpret_cast<GpuBuffer*>(s_vk.unboundStorage));
  GpuVk_ReleaseBuffer(reinterpret_cast<GpuBuffer*>(s_vk.unboundWritable));
  GpuVk_ReleaseView(reinterpret_cast<GpuView*>(s_vk.unboundStorageView));
  GpuVk_ReleaseTexture(reinterpret_cast<GpuTexture*>(s_vk.unboundStorageTexture));
  if (s_vk.computeLayout) vkDestroyPipelineLayout(s_vk.device, s_vk.computeLayout, nullptr);
  if (s_vk.computeSetLayout) vkDestroyDescriptorSetLayout(s_vk.device, s_vk.computeSetLayout, nullptr);
  s_vk.unboundStorage = s_vk.unboundWritable = nullptr;
  s_vk.unboundStorageView = nullptr;
  s_vk.unboundStorageTexture = nullptr;
  s_vk.computeLayout = VK_NULL_HANDLE;
  s_vk.computeSetLayout = VK_NULL_HANDLE;
}

static VkPipeline GpuVk_MakeComputePipeline(const VkShaderObj* shader) {
  VkComputePipelineCreateInfo cci{};
  cci.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  cci.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_COMPUTE_BIT,
               shader->module, "main", shader->special};
  cci.layout = s_vk.computeLayout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  if (vkCreateComputePipelines(s_vk.device, VK_NULL_HANDLE, 1, &cci, nullptr, &pipeline) != VK_SUCCESS) {
    return VK_NULL_HANDLE;
  }
  return pipeline;
}

// A deferred context's copy of bytes of a host buffer as they are now, in its snapshot blocks
// (which serve as constant and vertex buffers); false when the blocks are full (said once), and
// the work then reads the live buffer.
static bool GpuVk_SnapshotRange(VkCmdObj* c, const VkBufferObj* b, uint32_t offset, uint32_t size,
                                VkDescriptorBufferInfo* out) {
  if (offset > b->size || size > b->size - offset) return false;
  uint8_t* copy = GpuVk_SnapshotSpace(c, size, out);
  if (!copy) return false;
  // The render thread may move the buffer to fresh memory meanwhile: either memory holds its bytes.
  const void* mapped = std::atomic_ref<void*>(const_cast<void*&>(b->mapped)).load(std::memory_order_acquire);
  memcpy(copy, static_cast<const uint8_t*>(mapped) + offset, size);
  return true;
}

// Room for size bytes in a deferred context's snapshot blocks, aligned for a constant buffer.
static uint8_t* GpuVk_SnapshotSpace(VkCmdObj* c, uint32_t size, VkDescriptorBufferInfo* out) {
  const uint32_t bytes = (size + s_vk.uniformAlignment - 1) / s_vk.uniformAlignment * s_vk.uniformAlignment;
  if (bytes > GPU_VK_SNAPSHOT_BLOCK_BYTES) return nullptr;
  if (c->snapshotUsed + bytes > GPU_VK_SNAPSHOT_BLOCK_BYTES) {
    c->snapshotBlock++;
    c->snapshotUsed = 0;
  }
  if (c->snapshotBlock >= GPU_VK_SNAPSHOT_BLOCKS) {
    c->snapshotBlock = GPU_VK_SNAPSHOT_BLOCKS;
    if (!s_vk.snapshotsFullReported.exchange(true)) {
      Plat_ErrorPrintf("Vulkan: a deferred context's dispatches copied more than %u bytes of constants and instances\n",
                       GPU_VK_SNAPSHOT_BLOCKS * GPU_VK_SNAPSHOT_BLOCK_BYTES);
    }
    return nullptr;
  }
  VkBufferObj*& block = c->slots[c->slot].snapshots[c->snapshotBlock];
  if (!block) {
    block = GpuVk_NewBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, GPU_VK_SNAPSHOT_BLOCK_BYTES);
  }
  if (!block) return nullptr;
  uint8_t* at = static_cast<uint8_t*>(block->mapped) + c->snapshotUsed;
  *out = {block->buffer, c->snapshotUsed, size};
  c->snapshotUsed += bytes;
  return at;
}

// The list's own memory for a buffer it maps for a discarding write; null (the buffer itself is
// written) for a buffer read other than as a vertex or constant stream, or when the list's
// blocks or slots are full.
static void* GpuVk_DiscardIntoList(VkCmdObj* c, const VkBufferObj* b) {
  if (!(b->kind & (GPU_BUFFER_VERTEX | GPU_BUFFER_CONSTANT)) ||
      (b->kind & (GPU_BUFFER_INDEX | GPU_BUFFER_RAW | GPU_BUFFER_STRUCTURED))) {
    return nullptr;
  }
  uint32_t slot = 0;
  while (slot < c->discardCount && c->discards[slot].buffer != b) slot++;
  if (slot == GPU_VK_LIST_DISCARDS) return nullptr;
  GpuVk_Begin(c);  // the copy lives as long as the list being recorded
  VkDescriptorBufferInfo info;
  uint8_t* own = GpuVk_SnapshotSpace(c, b->size, &info);
  if (!own) return nullptr;
  c->discards[slot] = {b, info, own};
  if (slot == c->discardCount) c->discardCount++;
  return own;
}

// Where a deferred list's draws read a buffer it mapped for a discarding write; null otherwise.
static const VkDescriptorBufferInfo* GpuVk_ListDiscard(const VkCmdObj* c, const VkBufferObj* b) {
  for (uint32_t i = 0; i < c->discardCount; i++) {
    if (c->discards[i].buffer == b) return &c->discards[i].info;
  }
  return nullptr;
}

// The processor's address of that memory.
static void* GpuVk_ListDiscardMemory(VkCmdObj* c, const VkBufferObj* b) {
  for (uint32_t i = 0; i < c->discardCount; i++) {
    if (c->discards[i].buffer == b) return c->discards[i].memory;
  }
  return nullptr;
}

// A deferred context's copy of a dynamic constant buffer's contents as they are now.
static bool GpuVk_SnapshotConstants(VkCmdObj* c, const VkBufferObj* b, VkDescriptorBufferInfo* out) {
  if (const VkDescriptorBufferInfo* own = GpuVk_ListDiscard(c, b)) {
    *out = *own;
    return true;
  }
  const uint64_t version = GpuVk_BufferVersion(b);
  for (const VkSnapshotUse& use : c->reuse) {
    if (use.buffer == b && use.version == version) {
      *out = use.info;
      return true;
    }
  }
  if (!GpuVk_SnapshotRange(c, b, 0, b->size, out)) return false;
  c->reuse[c->reuseNext] = {b, version, *out};
  c->reuseNext = (c->reuseNext + 1) % GPU_VK_SNAPSHOT_REUSE;
  return true;
}

// The buffer behind a view of a buffer; null for a texture's view or none.
static VkBufferObj* GpuVk_ViewBuffer(GpuView* view) {
  auto* v = reinterpret_cast<VkViewObj*>(view);
  return v && !v->texture ? v->buffer : nullptr;
}

// The texture behind a view of a texture; null for a buffer's view or none.
static VkViewObj* GpuVk_TextureView(GpuView* view) {
  auto* v = reinterpret_cast<VkViewObj*>(view);
  return v && v->texture && v->view ? v : nullptr;
}

// The buffer bound at slot i of a dispatch's buffer bindings: its unordered-access views, its
// resources, then its constants (what an empty slot reads or writes when none).
static VkBufferObj* GpuVk_DispatchBuffer(const GpuVkDispatchState* state, uint32_t i) {
  VkBufferObj* b;
  if (i < GPU_VK_COMPUTE_UAVS) {
    b = GpuVk_ViewBuffer(state->uavs[i]);
    return b ? b : s_vk.unboundWritable;
  }
  if (i < GPU_VK_COMPUTE_UAVS + GPU_VK_COMPUTE_RESOURCES) {
    b = GpuVk_ViewBuffer(state->resources[i - GPU_VK_COMPUTE_UAVS]);
    return b ? b : s_vk.unboundStorage;
  }
  b = reinterpret_cast<VkBufferObj*>(state->constants[i - GPU_VK_COMPUTE_UAVS - GPU_VK_COMPUTE_RESOURCES]);
  return b && (b->kind & GPU_BUFFER_CONSTANT) ? b : s_vk.unboundConstants;
}

static VkViewObj* GpuVk_StorageImageView(const GpuVkDispatchState* state, uint32_t i) {
  VkViewObj* v = GpuVk_TextureView(state->uavs[i]);
  return v && (v->texture->usage & VK_IMAGE_USAGE_STORAGE_BIT) ? v : s_vk.unboundStorageView;
}

// Dispatches run one after another without a barrier between them unless one reads or writes what
// another wrote, or writes what another read (sampled images change layout, with a barrier).
static bool GpuVk_DispatchHazard(const VkCmdObj* c, const GpuVkDispatchState* state) {
  if (!c->hazards.any) return false;
  for (uint32_t i = 0; i < GPU_VK_COMPUTE_BUFFER_BINDINGS; i++) {
    if (GpuVk_Hazard(c, GpuVk_DispatchBuffer(state, i), i < GPU_VK_COMPUTE_UAVS)) return true;
  }
  for (uint32_t i = 0; i < GPU_VK_COMPUTE_STORAGE_IMAGES; i++) {
    if (GpuVk_Hazard(c, GpuVk_StorageImageView(state, i)->texture, true)) return true;
  }
  return false;
}

bool GpuVk_DispatchBound(GpuCommandBuffer* cb, const GpuVkDispatchState* state, uint32_t x, uint32_t y, uint32_t z) {
  auto* cs = reinterpret_cast<VkShaderObj*>(state->shader);
  if (!s_vk.computeLayout || !cs || cs->stage != GPU_STAGE_COMPUTE || x == 0 || y == 0 || z == 0) return false;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (!cs->compute) cs->compute = GpuVk_MakeComputePipeline(cs);
  if (!cs->compute) return false;
  VkCommandBuffer cmd = GpuVk_Cmd(cb);
  VkCmdObj* c = GpuVk_CmdObj(cb);
  if (GpuVk_DispatchHazard(c, state)) GpuVk_QueueMemoryBarrier(c);
  VkDescriptorBufferInfo infos[GPU_VK_COMPUTE_BUFFER_BINDINGS];
  VkDescriptorImageInfo images[GPU_VK_COMPUTE_SAMPLED_IMAGES + GPU_VK_COMPUTE_STORAGE_IMAGES];
  VkWriteDescriptorSet writes[GPU_VK_COMPUTE_BINDINGS] = {};
  for (uint32_t i = 0; i < GPU_VK_COMPUTE_BINDINGS; i++) {
    writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = GpuVk_ComputeBindingType(i);
  }
  // Images move to the layout the dispatch reads them in before it is recorded.
  for (uint32_t i = 0; i < GPU_VK_COMPUTE_SAMPLED_IMAGES; i++) {
    VkViewObj* v = GpuVk_TextureView(state->resources[i]);
    if (!v) v = s_vk.unboundView;
    GpuVk_Transition(c, v->texture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const bool depth = (v->texture->aspect & VK_IMAGE_ASPECT_DEPTH_BIT) && s_vk.depthSampler;
    images[i] = {depth ? s_vk.depthSampler : s_vk.sampler, v->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    writes[GPU_VK_COMPUTE_BUFFER_BINDINGS + i].pImageInfo = &images[i];
  }
  for (uint32_t i = 0; i < GPU_VK_COMPUTE_STORAGE_IMAGES; i++) {
    VkViewObj* v = GpuVk_StorageImageView(state, i);
    GpuVk_Transition(c, v->texture, VK_IMAGE_LAYOUT_GENERAL);
    const uint32_t slot = GPU_VK_COMPUTE_SAMPLED_IMAGES + i;
    images[slot] = {VK_NULL_HANDLE, v->view, VK_IMAGE_LAYOUT_GENERAL};
    writes[GPU_VK_COMPUTE_BUFFER_BINDINGS + slot].pImageInfo = &images[slot];
  }
  // Its barriers queued, the dispatch notes what it reads and writes.
  GpuVk_FlushBarriers(c);
  for (uint32_t i = 0; i < GPU_VK_COMPUTE_STORAGE_IMAGES; i++) {
    GpuVk_NoteAccess(c, GpuVk_StorageImageView(state, i)->texture, true);
  }
  for (uint32_t i = 0; i < GPU_VK_COMPUTE_BUFFER_BINDINGS; i++) {
    VkBufferObj* b = GpuVk_DispatchBuffer(state, i);
    if (cb && writes[i].descriptorType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && b->mapped &&
        GpuVk_SnapshotConstants(c, b, &infos[i])) {
      GpuVk_NameInList(c, b);  // the list reads its own copy, never the buffer's memory
    } else {
      GpuVk_NoteBufferUse(cb, b, i < GPU_VK_COMPUTE_UAVS);
      infos[i] = {GpuVk_BufferHandle(b), 0, VK_WHOLE_SIZE};
    }
    writes[i].pBufferInfo = &infos[i];
  }
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, cs->compute);
  s_vk.pushDescriptorSet(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, s_vk.computeLayout, 0, GPU_VK_COMPUTE_BINDINGS, writes);
  vkCmdDispatch(cmd, x, y, z);
  return true;
}

// Swap chain: the back buffer the renderer draws into, and for a window its surface (made on
// the window's thread, which calls this) and the presentable images.

static void GpuVk_DropSwapImages(VkSwapChainObj* sc) {
  if (sc->swapchain) vkDestroySwapchainKHR(s_vk.device, sc->swapchain, nullptr);
  sc->swapchain = VK_NULL_HANDLE;
  sc->imageCount = 0;
}

static bool GpuVk_MakeSwapImages(VkSwapChainObj* sc) {
  VkSurfaceCapabilitiesKHR caps;
  if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s_vk.physical, sc->surface, &caps) != VK_SUCCESS) return false;
  if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)) return false;
  VkExtent2D extent = caps.currentExtent;
  if (extent.width == UINT32_MAX) extent = {sc->buffer->desc.width, sc->buffer->desc.height};
  // A minimised window has no area to present to; the next present tries again.
  if (extent.width == 0 || extent.height == 0) return false;
  uint32_t formatCount = 16;
  VkSurfaceFormatKHR formats[16];
  VkResult r = vkGetPhysicalDeviceSurfaceFormatsKHR(s_vk.physical, sc->surface, &formatCount, formats);
  if ((r != VK_SUCCESS && r != VK_INCOMPLETE) || formatCount == 0) return false;
  VkSurfaceFormatKHR chosen = formats[0];
  for (uint32_t i = 0; i < formatCount; i++) {
    // A plain 8-bit format: the copy from the back buffer keeps the values as they are.
    if (formats[i].format == VK_FORMAT_B8G8R8A8_UNORM || formats[i].format == VK_FORMAT_R8G8B8A8_UNORM) {
      chosen = formats[i];
      break;
    }
  }
  uint32_t modeCount = 8;
  VkPresentModeKHR modes[8];
  r = vkGetPhysicalDeviceSurfacePresentModesKHR(s_vk.physical, sc->surface, &modeCount, modes);
  // An interval of 1 or more waits for the vertical blank (FIFO, which every surface offers); 0
  // shows the frame at once (immediate, else mailbox, where the surface offers them).
  VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
  bool immediate = false, mailbox = false;
  for (uint32_t i = 0; (r == VK_SUCCESS || r == VK_INCOMPLETE) && i < modeCount; i++) {
    immediate = immediate || modes[i] == VK_PRESENT_MODE_IMMEDIATE_KHR;
    mailbox = mailbox || modes[i] == VK_PRESENT_MODE_MAILBOX_KHR;
  }
  if (sc->syncInterval == 0 && immediate) mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
  else if (sc->syncInterval == 0 && mailbox) mode = VK_PRESENT_MODE_MAILBOX_KHR;
  uint32_t images = caps.minImageCount > 2 ? caps.minImageCount : 2;
  if (caps.maxImageCount && images > caps.maxImageCount) images = caps.maxImageCount;
  VkSwapchainCreateInfoKHR sci{};
  sci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  sci.surface = sc->surface;
  sci.minImageCount = images;
  sci.imageFormat = chosen.format;
  sci.imageColorSpace = chosen.colorSpace;
  sci.imageExtent = extent;
  sci.imageArrayLayers = 1;
  sci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  sci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  sci.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                         ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                         : caps.currentTransform;
  sci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  if (!(caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)) {
    for (uint32_t bit = 1; bit <= VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR; bit <<= 1) {
      if (caps.supportedCompositeAlpha & bit) {
        sci.compositeAlpha = static_cast<VkCompositeAlphaFlagBitsKHR>(bit);
        break;
      }
    }
  }
  sci.presentMode = mode;
  sci.clipped = VK_TRUE;
  sci.oldSwapchain = sc->swapchain;
  VkSwapchainKHR fresh = VK_NULL_HANDLE;
  r = vkCreateSwapchainKHR(s_vk.device, &sci, nullptr, &fresh);
  GpuVk_DropSwapImages(sc);
  if (r != VK_SUCCESS) return false;
  sc->swapchain = fresh;
  uint32_t count = 0;
  vkGetSwapchainImagesKHR(s_vk.device, fresh, &count, nullptr);
  if (count > GPU_VK_MAX_SWAP_IMAGES) count = GPU_VK_MAX_SWAP_IMAGES;
  r = vkGetSwapchainImagesKHR(s_vk.device, fresh, &count, sc->images);
  if (r != VK_SUCCESS && r != VK_INCOMPLETE) {
    GpuVk_DropSwapImages(sc);
    return false;
  }
  sc->imageCount = count;
  sc->mode = mode;
  sc->format = chosen.format;
  sc->extent = extent;
  sc->stale = false;
  return true;
}

static void GpuVk_FreeSwapChain(VkSwapChainObj* sc) {
  if (!sc) return;
  if (s_vk.device) vkDeviceWaitIdle(s_vk.device);
  GpuVk_DropSwapImages(sc);
  for (VkSemaphore semaphore : sc->acquired) {
    if (semaphore) vkDestroySemaphore(s_vk.device, semaphore, nullptr);
  }
  for (VkSemaphore semaphore : sc->copied) {
    if (semaphore) vkDestroySemaphore(s_vk.device, semaphore, nullptr);
  }
  if (sc->surface) vkDestroySurfaceKHR(s_vk.instance, sc->surface, nullptr);
  GpuVk_FreeTexture(sc->buffer);
  free(sc);
}

GpuSwapChain* GpuVk_CreateSwapChain(const GpuSwapChainDesc* desc) {
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (!s_vk.device || (desc->window && !s_vk.swapchains)) return nullptr;
  auto* sc = static_cast<VkSwapChainObj*>(calloc(1, sizeof(VkSwapChainObj)));
  if (!sc) return nullptr;
  GpuTextureDesc td = {desc->width, desc->height, 1, 1, 1, desc->format,
                       GPU_TEXTURE_RENDER_TARGET | GPU_TEXTURE_SHADER_RESOURCE};
  sc->buffer = GpuVk_NewTexture(&td);
  if (!sc->buffer) {
    free(sc);
    return nullptr;
  }
  if (!desc->window) return reinterpret_cast<GpuSwapChain*>(sc);
  sc->window = desc->window;
  sc->fullscreen = !desc->windowed;
  sc->syncInterval = 0;
  if (sc->fullscreen) SDL_SetWindowFullscreen(static_cast<SDL_Window*>(desc->window), SDL_WINDOW_FULLSCREEN);
  VkSemaphoreCreateInfo sci{};
  sci.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  bool semaphores = true;
  for (VkSemaphore& semaphore : sc->acquired) semaphores = semaphores && vkCreateSemaphore(s_vk.device, &sci, nullptr, &semaphore) == VK_SUCCESS;
  for (VkSemaphore& semaphore : sc->copied) semaphores = semaphores && vkCreateSemaphore(s_vk.device, &sci, nullptr, &semaphore) == VK_SUCCESS;
  VkBool32 supported = VK_FALSE;
  if (!semaphores || !SDL_Vulkan_CreateSurface(static_cast<SDL_Window*>(desc->window), s_vk.instance, &sc->surface) ||
      vkGetPhysicalDeviceSurfaceSupportKHR(s_vk.physical, s_vk.queueFamily, sc->surface, &supported) != VK_SUCCESS ||
      !supported || !GpuVk_MakeSwapImages(sc)) {
    GpuVk_FreeSwapChain(sc);
    return nullptr;
  }
  return reinterpret_cast<GpuSwapChain*>(sc);
}

void GpuVk_ReleaseSwapChain(GpuSwapChain* swapChain) {
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  GpuVk_Flush();
  GpuVk_FreeSwapChain(reinterpret_cast<VkSwapChainObj*>(swapChain));
}

GpuTexture* GpuVk_GetSwapChainBuffer(GpuSwapChain* swapChain, uint32_t index) {
  auto* sc = reinterpret_cast<VkSwapChainObj*>(swapChain);
  return sc && index == 0 ? reinterpret_cast<GpuTexture*>(sc->buffer) : nullptr;
}

GpuResult GpuVk_ResizeBuffers(GpuSwapChain* swapChain, uint32_t width, uint32_t height, GpuFormat format) {
  auto* sc = reinterpret_cast<VkSwapChainObj*>(swapChain);
  if (!sc) return GPU_ERROR;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  GpuTextureDesc td = {width, height, 1, 1, 1, format, GPU_TEXTURE_RENDER_TARGET | GPU_TEXTURE_SHADER_RESOURCE};
  VkTextureObj* fresh = GpuVk_NewTexture(&td);
  if (!fresh) return GPU_ERROR;
  GpuVk_Retire(GpuVk_ReleaseTextureObject, sc->buffer);
  sc->buffer = fresh;
  sc->stale = sc->surface != VK_NULL_HANDLE;
  return GPU_OK;
}

bool GpuVk_GetFullscreenState(GpuSwapChain* swapChain) {
  auto* sc = reinterpret_cast<VkSwapChainObj*>(swapChain);
  return sc && sc->fullscreen;
}

// The window's thread calls this (its full-screen message): the window takes its display.
GpuResult GpuVk_SetFullscreenState(GpuSwapChain* swapChain, bool fullscreen) {
  auto* sc = reinterpret_cast<VkSwapChainObj*>(swapChain);
  // An offscreen target has no output to take over.
  if (!sc || !sc->window) return fullscreen ? GPU_ERROR : GPU_OK;
  if (SDL_SetWindowFullscreen(static_cast<SDL_Window*>(sc->window), fullscreen ? SDL_WINDOW_FULLSCREEN : 0) != 0) {
    return GPU_ERROR;
  }
  sc->fullscreen = fullscreen;
  sc->stale = true;
  return GPU_OK;
}

// The back buffer is copied into the acquired image, scaled when the window's size differs.
static GpuResult GpuVk_PresentToWindow(VkSwapChainObj* sc) {
  if (sc->stale || !sc->swapchain) {
    if (s_vk.immediate.recording) GpuVk_Flush();
    s_vk.waits.fetch_add(1, std::memory_order_relaxed);
    vkDeviceWaitIdle(s_vk.device);
    if (!GpuVk_MakeSwapImages(sc)) return GPU_OCCLUDED;
  }
  const uint32_t slot = sc->nextAcquire;
  GpuVk_WaitForValue(sc->acquiredUse[slot]);
  uint32_t index = 0;
  VkResult r = vkAcquireNextImageKHR(s_vk.device, sc->swapchain, 1000000000ull, sc->acquired[slot], VK_NULL_HANDLE, &index);
  if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_TIMEOUT || r == VK_NOT_READY) {
    sc->stale = r == VK_ERROR_OUT_OF_DATE_KHR;
    if (s_vk.immediate.recording) GpuVk_Flush();
    return GPU_OK;
  }
  if (r == VK_ERROR_DEVICE_LOST) return GPU_DEVICE_LOST;
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return GPU_ERROR;
  sc->nextAcquire = (slot + 1) % (GPU_VK_MAX_SWAP_IMAGES + 1);
  VkCommandBuffer cmd = GpuVk_Cmd(nullptr);
  GpuVk_Transition(GpuVk_CmdObj(nullptr), sc->buffer, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = 0;
  b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = sc->images[index];
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  GpuVk_QueueImageBarrier(&s_vk.immediate, b, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
  GpuVk_FlushBarriers(&s_vk.immediate);
  VkImageBlit blit{};
  blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  blit.srcOffsets[1] = {static_cast<int32_t>(sc->buffer->desc.width), static_cast<int32_t>(sc->buffer->desc.height), 1};
  blit.dstSubresource = blit.srcSubresource;
  blit.dstOffsets[1] = {static_cast<int32_t>(sc->extent.width), static_cast<int32_t>(sc->extent.height), 1};
  vkCmdBlitImage(cmd, sc->buffer->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, sc->images[index],
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
  b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  b.dstAccessMask = 0;
  b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  GpuVk_QueueImageBarrier(&s_vk.immediate, b, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
  const GpuVkPresentSync sync = {sc->acquired[slot], sc->copied[index]};
  GpuVk_FlushWith(&sync);
  sc->acquiredUse[slot] = s_vk.submitted;
  VkPresentInfoKHR pi{};
  pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &sc->copied[index];
  pi.swapchainCount = 1;
  pi.pSwapchains = &sc->swapchain;
  pi.pImageIndices = &index;
  r = vkQueuePresentKHR(s_vk.queue, &pi);
  if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR) {
    sc->stale = true;
    return GPU_OK;
  }
  if (r == VK_ERROR_DEVICE_LOST) return GPU_DEVICE_LOST;
  return r == VK_SUCCESS ? GPU_OK : GPU_ERROR;
}

void GpuVk_ForceDeviceLost() { s_vk.forceLost = true; }

int GpuVk_GetPresentMode(GpuSwapChain* swapChain) {
  auto* sc = reinterpret_cast<VkSwapChainObj*>(swapChain);
  return sc && sc->swapchain ? static_cast<int>(sc->mode) : -1;
}

GpuResult GpuVk_Present(GpuSwapChain* swapChain, uint32_t syncInterval, bool testOnly) {
  auto* sc = reinterpret_cast<VkSwapChainObj*>(swapChain);
  if (!sc) return GPU_ERROR;
  if (testOnly) return GPU_OK;
  // Waiting for the vertical blank or not is the swap chain's present mode: a change makes it again.
  if ((syncInterval > 0) != (sc->syncInterval > 0)) sc->stale = sc->surface != VK_NULL_HANDLE;
  sc->syncInterval = syncInterval;
  if (s_vk.forceLost.exchange(false)) return GPU_DEVICE_LOST;
  std::lock_guard<std::recursive_mutex> lock(s_vk.mutex);
  if (s_passTimes.pool && s_passTimes.marks[s_passTimes.frame]) GpuVk_WritePassMark(nullptr);
  GpuResult result = GPU_OK;
  if (sc->surface) {
    result = GpuVk_PresentToWindow(sc);
  } else {
    GpuVk_Flush();
  }
  // The processor stays at most a few frames ahead of the GPU: the frame that many presents
  // back has to have run (the one wait a frame has).
  const uint32_t at = s_vk.presentCount++ % GPU_VK_FRAMES_IN_FLIGHT;
  GpuVk_WaitForValue(s_vk.presentValues[at]);
  s_vk.presentValues[at] = s_vk.submitted;
  GpuVk_CollectRetired();
  GpuVk_NextPassFrame();
  return result;
}

// Drawing

static VkResult GpuVk_CreateDrawObjects() {
  s_vk.pushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
      vkGetDeviceProcAddr(s_vk.device, "vkCmdPushDescriptorSetKHR"));
  if (!s_vk.pushDescriptorSet) return VK_ERROR_EXTENSION_NOT_PRESENT;
  VkDescriptorSetLayoutBinding bindings[GPU_VK_BINDINGS] = {};
  for (uint32_t i = 0; i < GPU_VK_PIXEL_IMAGES; i++) {
    bindings[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  }
  for (uint32_t i = 0; i < GPU_VK_VERTEX_CONSTANTS; i++) {
    const uint32_t b = GPU_VK_PIXEL_IMAGES + i;
    bindings[b] = {b, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr};
  }
  for (uint32_t i = 0; i < GPU_VK_PIXEL_CONSTANTS; i++) {
    const uint32_t b = GPU_VK_PIXEL_IMAGES + GPU_VK_VERTEX_CONSTANTS + i;
    bindings[b] = {b, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  }
  // Without tessellation the stages' bindings stay in the layout, seen by the vertex stage.
  const VkShaderStageFlags hull = s_vk.tessellation ? VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT : VK_SHADER_STAGE_VERTEX_BIT;
  const VkShaderStageFlags domain =
      s_vk.tessellation ? VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT : VK_SHADER_STAGE_VERTEX_BIT;
  for (uint32_t i = GPU_VK_VERTEX_CONSTANTS + GPU_VK_PIXEL_CONSTANTS; i < GPU_VK_DRAW_CONSTANTS; i++) {
    const uint32_t b = GPU_VK_PIXEL_IMAGES + i;
    const bool isHull = i < GPU_VK_VERTEX_CONSTANTS + GPU_VK_PIXEL_CONSTANTS + GPU_VK_HULL_CONSTANTS;
    bindings[b] = {b, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, isHull ? hull : domain, nullptr};
  }
  for (uint32_t i = 0; i < GPU_VK_DRAW_STORAGE; i++) {
    const uint32_t b = GPU_VK_PIXEL_IMAGES + GPU_VK_DRAW_CONSTANTS + i;
    bindings[b] = {b, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, i < GPU_VK_TESS_RESOURCES ? hull : domain, nullptr};
  }
  VkDescriptorSetLayoutCreateInfo lci{};
  lci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  lci.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
  lci.bindingCount = GPU_VK_BINDINGS;
  lci.pBindings = bindings;
  VkResult r = vkCreateDescriptorSetLayout(s_vk.device, &lci, nullptr, &s_vk.setLayout);
  if (r != VK_SUCCESS) return r;
  VkPipelineLayoutCreateInfo pci{};
  pci.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  pci.setLayoutCount = 1;
  pci.pSetLayouts = &s_vk.setLayout;
  r = vkCreatePipelineLayout(s_vk.device, &pci, nullptr, &s_vk.pipelineLayout);
  if (r != VK_SUCCESS) return r;
  // Linear, clamped: a texel drawn at its own size reads back exactly.
  VkSamplerCreateInfo sci{};
  sci.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  sci.magFilter = VK_FILTER_LINEAR;
  sci.minFilter = VK_FILTER_LINEAR;
  sci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sci.maxLod = VK_LOD_CLAMP_NONE;
  r = vkCreateSampler(s_vk.device, &sci, nullptr, &s_vk.sampler);
  if (r != VK_SUCCESS) return r;
  sci.magFilter = sci.minFilter = VK_FILTER_NEAREST;
  sci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  return vkCreateSampler(s_vk.device, &sci, nullptr, &s_vk.depthSampler);
}

static void GpuVk_DestroyDrawObjects() {
  for (uint32_t i = 0; i < s_vk.pipelineCount; i++) {
    if (s_vk.pipelines[i].key.vertexShader) vkDestroyPipeline(s_vk.device, s_vk.pipelines[i].pipeline, nullptr);
  }
  s_vk.pipelineCount = 0;
  s_vk.pipelineFree = 0;
  s_vk.pipelinesFullReported = false;
  for (uint32_t i = 0; i < s_vk.samplerCount; i++) vkDestroySampler(s_vk.device, s_vk.samplers[i].sampler, nullptr);
  s_vk.samplerCount = 0;
  s_vk.samplersFullReported = false;
  if (s_vk.sampler) vkDestroySampler(s_vk.device, s_vk.sampler, nullptr);
  if (s_vk.depthSampler) vkDestroySampler(s_vk.device, s_vk.depthSampler, nullptr);
  if (s_vk.pipelineLayout) vkDestroyPipelineLayout(s_vk.device, s_vk.pipelineLayout, nullptr);
  if (s_vk.setLayout) vkDestroyDescriptorSetLayout(s_vk.device, s_vk.setLayout, nullptr);
  s_vk.sampler = VK_NULL_HANDLE;
  s_vk.depthSampler = VK_NULL_HANDLE;
  s_vk.pipelineLayout = VK_NULL_HANDLE;
  s_vk.setLayout = VK_NULL_HANDLE;
  s_vk.pushDescriptorSet = nullptr;
}

static bool GpuVk_CreateUnboundSlots() {
  static const uint8_t kZeroTexel[4] = {};
  const GpuTextureDesc desc = {1, 1, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
  s_vk.unboundTexture = reinterpret_cast<VkTextureObj*>(GpuVk_CreateTexture(&desc, kZeroTexel));
  if (!s_vk.unboundTexture) return false;
  s_vk.unboundView = reinterpret_cast<VkViewObj*>(GpuVk_CreateTextureView(
      GPU_VIEW_SHADER_RESOURCE, reinterpret_cast<GpuTexture*>(s_vk.unboundTexture), GPU_FORMAT_R8G8B8A8_UNORM, 0, 1));
  // As large as a shader's constant block may be (4096 vectors), within what the device binds.
  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(s_vk.physical, &properties);
  const uint32_t size = std::min<uint32_t>(65536, properties.limits.maxUniformBufferRange);
  std::vector<uint8_t> zeros(size, 0);
  s_vk.unboundConstants =
      reinterpret_cast<VkBufferObj*>(GpuVk_CreateBuffer(GPU_BUFFER_CONSTANT, size, zeros.data()));
  return s_vk.unboundView && s_vk.unboundConstants;
}

static void GpuVk_DestroyUnboundSlots() {
  GpuVk_ReleaseView(reinterpret_cast<GpuView*>(s_vk.unboundView));
  GpuVk_ReleaseTexture(reinterpret_cast<GpuTexture*>(s_vk.unboundTexture));
  GpuVk_ReleaseBuffer(reinterpret_cast<GpuBuffer*>(s_vk.unboundConstants));
  s_vk.unboundView = nullptr;
  s_vk.unboundTexture = nullptr;
  s_vk.unboundConstants = nullptr;
}

int GpuVk_GetPipelineCount() {
  std::lock_guard<std::mutex> lock(s_vk.pipelineMutex);
  return static_cast<int>(s_vk.pipelineCount - s_vk.pipelineFree);
}
int GpuVk_GetSamplerCount() { return static_cast<int>(s_vk.samplerCount); }

// Direct3D 11's address modes (1 wrap .. 5 mirror once); mirror once without the device's
// support clamps.
static VkSamplerAddressMode GpuVk_AddressMode(uint8_t d3d) {
  switch (d3d) {
    case 2: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case 3: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case 4: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case 5:
      return s_vk.mirrorOnce ? VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
  }
}

// The sampler of a description (filter bits of Direct3D 11: 0x01 linear mip, 0x04 linear
// magnification, 0x10 linear minification, 0x40 anisotropic, 0x80 comparison); the border
// colour is the nearest of Vulkan's three fixed ones.
static VkSampler GpuVk_MakeSampler(const uint8_t* desc) {
  float bias, border[4], minLod, maxLod;
  uint32_t anisotropy, comparison;
  memcpy(&bias, desc + 4, 4);
  memcpy(&anisotropy, desc + 8, 4);
  memcpy(&comparison, desc + 12, 4);
  memcpy(border, desc + 16, 16);
  memcpy(&minLod, desc + 32, 4);
  memcpy(&maxLod, desc + 36, 4);
  const uint8_t filter = desc[0];
  const bool anisotropic = (filter & 0x40) != 0;
  VkSamplerCreateInfo sci{};
  sci.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  sci.magFilter = anisotropic || (filter & 0x04) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  sci.minFilter = anisotropic || (filter & 0x10) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  sci.mipmapMode = anisotropic || (filter & 0x01) ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  sci.addressModeU = GpuVk_AddressMode(desc[1]);
  sci.addressModeV = GpuVk_AddressMode(desc[2]);
  sci.addressModeW = GpuVk_AddressMode(desc[3]);
  sci.mipLodBias = bias != bias ? 0.0f : bias < -s_vk.maxLodBias ? -s_vk.maxLodBias : bias > s_vk.maxLodBias ? s_vk.maxLodBias : bias;
  if (anisotropic && s_vk.maxAnisotropy >= 1.0f) {
    const float wanted = anisotropy < 1 ? 1.0f : anisotropy > 16 ? 16.0f : static_cast<float>(anisotropy);
    sci.anisotropyEnable = VK_TRUE;
    sci.maxAnisotropy = wanted < s_vk.maxAnisotropy ? wanted : s_vk.maxAnisotropy;
  }
  if ((filter & 0x80) && comparison >= 1 && comparison <= 8) {
    sci.compareEnable = VK_TRUE;
    sci.compareOp = static_cast<VkCompareOp>(comparison - 1);  // Direct3D counts from never = 1
  }
  sci.minLod = minLod == minLod && minLod > 0 ? minLod : 0.0f;
  sci.maxLod = maxLod == maxLod && maxLod < VK_LOD_CLAMP_NONE ? maxLod : VK_LOD_CLAMP_NONE;
  if (sci.maxLod < sci.minLod) sci.maxLod = sci.minLod;
  const bool white = border[0] > 0.5f && border[1] > 0.5f && border[2] > 0.5f;
  sci.borderColor = border[3] <= 0.5f ? VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK
                    : white            ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE
                                       : VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
  VkSampler sampler = VK_NULL_HANDLE;
  if (vkCreateSampler(s_vk.device, &sci, nullptr, &sampler) != VK_SUCCESS) return VK_NULL_HANDLE;
  return sampler;
}

// The sampler a draw uses for a bound description: made on first use; the default one without a
// description, or past the limit (said once).
static VkSampler GpuVk_ScanSamplers(const GpuStateDesc* desc, uint32_t from, uint32_t count) {
  for (uint32_t i = from; i < count; i++) {
    if (memcmp(s_vk.samplers[i].desc, desc->bytes, sizeof(desc->bytes)) == 0) return s_vk.samplers[i].sampler;
  }
  return VK_NULL_HANDLE;
}

static VkSampler GpuVk_FindSampler(const GpuStateDesc* desc) {
  if (!desc || desc->kind != GPU_STATE_SAMPLER) return s_vk.sampler;
  const uint32_t seen = s_vk.samplerCount.load(std::memory_order_acquire);
  if (VkSampler found = GpuVk_ScanSamplers(desc, 0, seen)) return found;
  std::lock_guard<std::mutex> lock(s_vk.samplerMutex);
  const uint32_t count = s_vk.samplerCount.load(std::memory_order_relaxed);
  if (VkSampler found = GpuVk_ScanSamplers(desc, seen, count)) return found;  // made meanwhile
  if (count == GPU_VK_MAX_SAMPLERS) {
    if (!s_vk.samplersFullReported) {
      Plat_ErrorPrintf("Vulkan: more than %u different samplers; the default one is used\n", GPU_VK_MAX_SAMPLERS);
      s_vk.samplersFullReported = true;
    }
    return s_vk.sampler;
  }
  VkSampler sampler = GpuVk_MakeSampler(desc->bytes);
  if (!sampler) return s_vk.sampler;
  VkSamplerEntry& entry = s_vk.samplers[count];
  memcpy(entry.desc, desc->bytes, sizeof(entry.desc));
  entry.sampler = sampler;
  s_vk.samplerCount.store(count + 1, std::memory_order_release);
  return sampler;
}

// Direct3D 11's blend factors and operations.
static VkBlendFactor GpuVk_BlendFactor(uint8_t d3d) {
  switch (d3d) {
    case 1: return VK_BLEND_FACTOR_ZERO;
    case 2: return VK_BLEND_FACTOR_ONE;
    case 3: return VK_BLEND_FACTOR_SRC_COLOR;
    case 4: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case 5: return VK_BLEND_FACTOR_SRC_ALPHA;
    case 6: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case 7: return VK_BLEND_FACTOR_DST_ALPHA;
    case 8: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case 9: return VK_BLEND_FACTOR_DST_COLOR;
    case 10: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case 11: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case 14: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case 15: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    default: return VK_BLEND_FACTOR_ONE;
  }
}

static VkBlendOp GpuVk_BlendOp(uint8_t d3d) {
  switch (d3d) {
    case 2: return VK_BLEND_OP_SUBTRACT;
    case 3: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case 4: return VK_BLEND_OP_MIN;
    case 5: return VK_BLEND_OP_MAX;
    default: return VK_BLEND_OP_ADD;
  }
}

static void GpuVk_BlendTarget(const VkPipelineKey& key, uint32_t target, VkPipelineColorBlendAttachmentState* out) {
  *out = {};
  out->colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                        VK_COLOR_COMPONENT_A_BIT;
  if (!key.hasBlend) return;
  const uint8_t* t = key.blend + 2 + 7 * (key.blend[1] ? target : 0);
  out->blendEnable = (t[0] & 0xF) ? VK_TRUE : VK_FALSE;
  out->colorWriteMask = t[0] >> 4;
  out->srcColorBlendFactor = GpuVk_BlendFactor(t[1]);
  out->dstColorBlendFactor = GpuVk_BlendFactor(t[2]);
  out->colorBlendOp = GpuVk_BlendOp(t[3]);
  out->srcAlphaBlendFactor = GpuVk_BlendFactor(t[4]);
  out->dstAlphaBlendFactor = GpuVk_BlendFactor(t[5]);
  out->alphaBlendOp = GpuVk_BlendOp(t[6]);
}

static VkPipeline GpuVk_MakePipeline(const VkPipelineKey& key) {
  VkPipelineShaderStageCreateInfo stages[4] = {};
  uint32_t stageCount = 0;
  stages[stageCount++] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT,
                          key.vertexShader->module, "main", key.vertexShader->special};
  if (key.hullShader) {
    stages[stageCount++] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
                            VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, key.hullShader->module, "main", key.hullShader->special};
    stages[stageCount++] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
                            VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, key.domainShader->module, "main", key.domainShader->special};
  }
  if (key.pixelShader) {
    stages[stageCount++] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
                            VK_SHADER_STAGE_FRAGMENT_BIT, key.pixelShader->module, "main", key.pixelShader->special};
  }
  VkVertexInputBindingDescription streams[GPU_MAX_BINDINGS];
  VkVertexInputAttributeDescription attributes[GPU_MAX_BINDINGS];
  uint32_t streamCount = 0, attributeCount = 0;
  for (uint32_t i = 0; i < GPU_MAX_BINDINGS && key.elements[i].format; i++) {
    const GpuVertexElement& e = key.elements[i];
    attributes[attributeCount++] = {e.semantic, e.stream, GpuVk_Format(static_cast<GpuFormat>(e.format)), e.offset};
    bool known = false;
    for (uint32_t s = 0; s < streamCount && !known; s++) known = streams[s].binding == e.stream;
    // The stride is given when the buffer is bound.
    const VkVertexInputRate rate = e.perInstance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX;
    if (!known) streams[streamCount++] = {e.stream, 0, rate};
  }
  VkPipelineVertexInputStateCreateInfo vertexInput{};
  vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  vertexInput.vertexBindingDescriptionCount = streamCount;
  vertexInput.pVertexBindingDescriptions = streams;
  vertexInput.vertexAttributeDescriptionCount = attributeCount;
  vertexInput.pVertexAttributeDescriptions = attributes;
  VkPipelineInputAssemblyStateCreateInfo assembly{};
  assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  assembly.topology = key.hullShader ? VK_PRIMITIVE_TOPOLOGY_PATCH_LIST : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineTessellationStateCreateInfo tessellation{};
  tessellation.sType = VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO;
  tessellation.patchControlPoints = key.hullShader ? key.hullShader->patchPoints : 0;
  VkPipelineViewportStateCreateInfo viewport{};
  viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{};
  raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = VK_CULL_MODE_NONE;
  // Direct3D's winding: clockwise on screen is the front.
  raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
  raster.lineWidth = 1.0f;
  if (key.hasRasterizer) {
    if (key.rasterizer[1] == 2) raster.cullMode = VK_CULL_MODE_FRONT_BIT;
    if (key.rasterizer[1] == 3) raster.cullMode = VK_CULL_MODE_BACK_BIT;
  }
  VkPipelineMultisampleStateCreateInfo multisample{};
  multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineDepthStencilStateCreateInfo depth{};
  depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  // With a depth target, Direct3D's default: less-than test, writes on; a bound depth-stencil
  // state gives its own test, write and comparison (Direct3D's 1 never .. 8 always).
  depth.depthTestEnable = key.depth != VK_FORMAT_UNDEFINED ? VK_TRUE : VK_FALSE;
  depth.depthWriteEnable = depth.depthTestEnable;
  depth.depthCompareOp = VK_COMPARE_OP_LESS;
  if (key.hasDepthState && depth.depthTestEnable) {
    depth.depthTestEnable = key.depthState[0] ? VK_TRUE : VK_FALSE;
    depth.depthWriteEnable = key.depthState[0] && key.depthState[1] ? VK_TRUE : VK_FALSE;
    const uint8_t func = key.depthState[2];
    if (func >= 1 && func <= 8) depth.depthCompareOp = static_cast<VkCompareOp>(func - 1);
  }
  VkPipelineColorBlendAttachmentState blendTargets[8];
  uint32_t targetCount = 0;
  while (targetCount < 8 && key.targets[targetCount] != VK_FORMAT_UNDEFINED) {
    GpuVk_BlendTarget(key, targetCount, &blendTargets[targetCount]);
    targetCount++;
  }
  VkPipelineColorBlendStateCreateInfo blend{};
  blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  blend.attachmentCount = targetCount;
  blend.pAttachments = blendTargets;
  const VkDynamicState dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                    VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
  VkPipelineDynamicStateCreateInfo dynamicState{};
  dynamicState.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dynamicState.dynamicStateCount = 3;
  dynamicState.pDynamicStates = dynamic;
  VkPipelineRenderingCreateInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
  rendering.colorAttachmentCount = targetCount;
  rendering.pColorAttachmentFormats = key.targets;
  rendering.depthAttachmentFormat = key.depth;
  const bool stencil = key.depth == VK_FORMAT_D24_UNORM_S8_UINT || key.depth == VK_FORMAT_D32_SFLOAT_S8_UINT;
  rendering.stencilAttachmentFormat = stencil ? key.depth : VK_FORMAT_UNDEFINED;
  VkGraphicsPipelineCreateInfo gci{};
  gci.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  gci.pNext = &rendering;
  gci.stageCount = stageCount;
  gci.pStages = stages;
  gci.pVertexInputState = &vertexInput;
  gci.pInputAssemblyState = &assembly;
  gci.pTessellationState = key.hullShader ? &tessellation : nullptr;
  gci.pViewportState = &viewport;
  gci.pRasterizationState = &raster;
  gci.pMultisampleState = &multisample;
  gci.pDepthStencilState = &depth;
  gci.pColorBlendState = &blend;
  gci.pDynamicState = &dynamicState;
  gci.layout = s_vk.pipelineLayout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  if (vkCreateGraphicsPipelines(s_vk.device, VK_NULL_HANDLE, 1, &gci, nullptr, &pipeline) != VK_SUCCESS) {
    return VK_NULL_HANDLE;
  }
  return pipeline;
}

// An entry whose shader went has no vertex shader, which no draw's key lacks: it matches nothing
// and a new pipeline takes its place. The table is read without a lock, so an entry is written
// vertex shader last (the first word a scan compares).
static void GpuVk_DropShaderPipelines(const VkShaderObj* s) {
  std::lock_guard<std::mutex> lock(s_vk.pipelineMutex);
  const uint32_t count = s_vk.pipelineCount.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; i++) {
    VkPipelineEntry& e = s_vk.pipelines[i];
    const VkShaderObj* vs = std::atomic_ref<const VkShaderObj*>(e.key.vertexShader).load(std::memory_order_relaxed);
    if (!vs || (vs != s && e.key.pixelShader != s && e.key.hullShader != s && e.key.domainShader != s)) continue;
    std::atomic_ref<const VkShaderObj*>(e.key.vertexShader).store(nullptr, std::memory_order_release);
    GpuVk_Retire(GpuVk_ReleasePipelineObject, reinterpret_cast<void*>(e.pipeline));
    s_vk.pipelineFree++;
  }
}

// The entry of the key among entries [from, count); count when none.
static uint32_t GpuVk_ScanPipelines(const VkPipelineKey& key, uint32_t from, uint32_t count) {
  for (uint32_t i = from; i < count; i++) {
    if (memcmp(&s_vk.pipelines[i].key, &key, sizeof(key)) == 0) return i;
  }
  return count;
}

// The context's last entry is tried first: a list's draws mostly share one.
static VkPipeline GpuVk_FindPipeline(VkCmdObj* c, const VkPipelineKey& key) {
  const uint32_t seen = s_vk.pipelineCount.load(std::memory_order_acquire);
  if (c->lastPipeline < seen && memcmp(&s_vk.pipelines[c->lastPipeline].key, &key, sizeof(key)) == 0) {
    return s_vk.pipelines[c->lastPipeline].pipeline;
  }
  uint32_t at = GpuVk_ScanPipelines(key, 0, seen);
  if (at == seen) {
    std::lock_guard<std::mutex> lock(s_vk.pipelineMutex);
    const uint32_t count = s_vk.pipelineCount.load(std::memory_order_relaxed);
    at = GpuVk_ScanPipelines(key, seen, count);  // made meanwhile
    if (at == count && s_vk.pipelineFree) {
      // A dropped entry takes the new pipeline.
      VkPipeline pipeline = GpuVk_MakePipeline(key);
      if (!pipeline) return VK_NULL_HANDLE;
      for (at = 0; std::atomic_ref<const VkShaderObj*>(s_vk.pipelines[at].key.vertexShader).load() != nullptr; at++) {
      }
      VkPipelineEntry& e = s_vk.pipelines[at];
      e.pipeline = pipeline;
      VkPipelineKey body = key;
      body.vertexShader = nullptr;
      memcpy(&e.key, &body, sizeof(body));
      std::atomic_ref<const VkShaderObj*>(e.key.vertexShader).store(key.vertexShader, std::memory_order_release);
      s_vk.pipelineFree--;
    } else if (at == count) {
      if (count == GPU_VK_MAX_PIPELINES) {
        if (!s_vk.pipelinesFullReported) {
          Plat_ErrorPrintf("Vulkan: more than %u pipelines; draws needing another are skipped\n", GPU_VK_MAX_PIPELINES);
        }
        s_vk.pipelinesFullReported = true;
        return VK_NULL_HANDLE;
      }
      VkPipeline pipeline = GpuVk_MakePipeline(key);
      if (!pipeline) return VK_NULL_HANDLE;
      s_vk.pipelines[count] = {key, pipeline};
      s_vk.pipelineCount.store(count + 1, std::memory_order_release);
    }
  }
  c->lastPipeline = at;
  return s_vk.pipelines[at].pipeline;
}

static void GpuVk_CopyState(const GpuStateDesc* desc, uint8_t* out, uint8_t* has) {
  *has = desc ? 1 : 0;
  if (desc) memcpy(out, desc->bytes, 64);
}

static bool GpuVk_QueryBeginsPending() {
  for (uint32_t i = 0; i < s_vk.activeQueryCount; i++) {
    if (!s_vk.activeQueries[i]->recorded) return true;
  }
  return false;
}

// Notes the descriptors as pushed; false when they differ from the last ones.
static bool GpuVk_SamePushed(VkCmdObj* c, uint32_t count, const VkDescriptorImageInfo* images,
                             const VkDescriptorBufferInfo* constants, const VkDescriptorBufferInfo* storage) {
  if (count == c->pushedCount && memcmp(images, c->pushedImages, sizeof(c->pushedImages)) == 0 &&
      memcmp(constants, c->pushedConstants, sizeof(c->pushedConstants)) == 0 &&
      memcmp(storage, c->pushedStorage, sizeof(c->pushedStorage)) == 0) {
    return true;
  }
  c->pushedCount = count;
  memcpy(c->pushedImages, images, sizeof(c->pushedImages));
  memcpy(c->pushedConstants, constants, sizeof(c->pushedConstants));
  memcpy(c->pushedStorage, storage, sizeof(c->pushedStorage));
  return false;
}

// The constant buffer bound at slot i of the draw's constant bindings (vertex, pixel, hull, domain).
static GpuBuffer* GpuVk_DrawConstant(const GpuVkDrawState* state, uint32_t i) {
  if (i < GPU_VK_VERTEX_CONSTANTS) return state->vertexConstants[i];
  i -= GPU_VK_VERTEX_CONSTANTS;
  if (i < GPU_VK_PIXEL_CONSTANTS) return state->pixelConstants[i];
  i -= GPU_VK_PIXEL_CONSTANTS;
  if (i < GPU_VK_HULL_CONSTANTS) return state->hullConstants[i];
  return state->domainConstants[i - GPU_VK_HULL_CONSTANTS];
}

// Whether a draw reads a buffer that a dispatch or copy wrote since the context's last memory
// barrier (draws write no buffers; their images change layout with a barrier of their own).
static bool GpuVk_DrawHazard(const VkCmdObj* c, const GpuVkDrawState* state, const GpuVkDrawCall* call,
                             const VkPipelineKey& key, uint32_t constantCount) {
  if (!c->hazards.any) return false;
  for (uint32_t i = 0; i < GPU_MAX_BINDINGS && key.elements[i].format; i++) {
    const uint32_t stream = key.elements[i].stream;
    if (stream < GPU_MAX_BINDINGS && GpuVk_Hazard(c, state->vertexBuffers[stream], false)) return true;
  }
  if (call->indexed && GpuVk_Hazard(c, state->indexBuffer, false)) return true;
  if (GpuVk_Hazard(c, call->indirectArgs, false)) return true;
  for (uint32_t i = 0; i < constantCount; i++) {
    if (GpuVk_Hazard(c, GpuVk_DrawConstant(state, i), false)) return true;
  }
  for (uint32_t i = 0; key.hullShader && i < GPU_VK_DRAW_STORAGE; i++) {
    GpuView* view = i < GPU_VK_TESS_RESOURCES ? state->hullResources[i] : state->domainResources[i - GPU_VK_TESS_RESOURCES];
    if (GpuVk_Hazard(c, GpuVk_ViewBuffer(view), false)) return true;
  }
  return false;
}

bool GpuVk_Draw(GpuCommandBuffer* cb, const GpuVkDrawState* state, const GpuVkDrawCall* call) {
  auto* vs = reinterpret_cast<const VkShaderObj*>(state->vertexShader);
  auto* ps = reinterpret_cast<const VkShaderObj*>(state->pixelShader);
  if (!s_vk.pipelineLayout || !vs) return false;
  if (!call->indirectArgs && (call->count == 0 || call->instanceCount == 0)) return false;
  if (call->indexed && !state->indexBuffer) return false;
  if (auto* args = reinterpret_cast<const VkBufferObj*>(call->indirectArgs)) {
    if (call->indirectOffset % 4 != 0 || uint64_t{call->indirectOffset} + 20 > args->size) return false;
  }
  // The key is zeroed whole, so that padding compares equal.
  VkPipelineKey key;
  memset(&key, 0, sizeof(key));
  key.vertexShader = vs;
  key.pixelShader = ps;
  // Hull and domain shaders come together or not at all.
  key.hullShader = reinterpret_cast<const VkShaderObj*>(state->hullShader);
  key.domainShader = reinterpret_cast<const VkShaderObj*>(state->domainShader);
  if (!key.hullShader != !key.domainShader) return false;
  if (state->elements) memcpy(key.elements, state->elements, sizeof(key.elements));
  GpuVk_CopyState(state->blend, key.blend, &key.hasBlend);
  GpuVk_CopyState(state->rasterizer, key.rasterizer, &key.hasRasterizer);
  GpuVk_CopyState(state->depthState, key.depthState, &key.hasDepthState);
  VkRenderingAttachmentInfo colour[8] = {};
  uint32_t targetCount = 0;
  uint32_t width = UINT32_MAX, height = UINT32_MAX;
  for (uint32_t i = 0; i < 8; i++) {
    auto* v = reinterpret_cast<VkViewObj*>(state->targets[i]);
    if (!v || !v->texture) break;
    key.targets[targetCount] = v->texture->format;
    colour[targetCount].sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    colour[targetCount].imageView = v->view;
    colour[targetCount].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour[targetCount].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    colour[targetCount].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    if (v->texture->desc.width < width) width = v->texture->desc.width;
    if (v->texture->desc.height < height) height = v->texture->desc.height;
    targetCount++;
  }
  auto* dv = reinterpret_cast<VkViewObj*>(state->depthStencil);
  if (dv && dv->texture) {
    key.depth = dv->texture->format;
    if (dv->texture->desc.width < width) width = dv->texture->desc.width;
    if (dv->texture->desc.height < height) height = dv->texture->desc.height;
  }
  if (width == UINT32_MAX) return false;
  // A deferred context's draw touches only its own context and what is read without a lock;
  // the immediate context's shares the device with everything else.
  VkCmdObj* c = GpuVk_CmdObj(cb);
  std::unique_lock<std::recursive_mutex> device(s_vk.mutex, std::defer_lock);
  std::unique_lock<std::mutex> recording;
  if (c->lock) {
    recording = std::unique_lock<std::mutex>(*c->lock);
  } else {
    device.lock();
  }
  VkPipeline pipeline = GpuVk_FindPipeline(c, key);
  if (!pipeline) return false;
  GpuVk_Begin(c);
  VkCommandBuffer cmd = c->cmd;
  // Layouts move outside the rendering: the images read first, then the targets.
  VkDescriptorImageInfo images[GPU_VK_PIXEL_IMAGES] = {};
  VkDescriptorBufferInfo constants[GPU_VK_DRAW_CONSTANTS] = {};
  VkDescriptorBufferInfo storage[GPU_VK_DRAW_STORAGE] = {};
  VkWriteDescriptorSet writes[GPU_VK_BINDINGS] = {};
  uint32_t writeCount = 0;
  for (uint32_t i = 0; i < GPU_VK_PIXEL_IMAGES; i++) {
    auto* v = reinterpret_cast<VkViewObj*>(state->pixelImages[i]);
    if (!v || !v->texture || !v->view) v = s_vk.unboundView;
    if (!v) continue;
    GpuVk_Transition(GpuVk_CmdObj(cb), v->texture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VkSampler sampler = GpuVk_FindSampler(state->pixelSamplers[i]);
    // Depth read as values (no comparison) is not filtered.
    const GpuStateDesc* desc = state->pixelSamplers[i];
    const bool compares = desc && desc->kind == GPU_STATE_SAMPLER && (desc->bytes[0] & 0x80);
    if ((v->texture->aspect & VK_IMAGE_ASPECT_DEPTH_BIT) && !compares && s_vk.depthSampler) sampler = s_vk.depthSampler;
    images[i] = {sampler, v->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet& w = writes[writeCount++];
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstBinding = i;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &images[i];
  }
  for (uint32_t i = 0; i < targetCount; i++) {
    GpuVk_Transition(GpuVk_CmdObj(cb), reinterpret_cast<VkViewObj*>(state->targets[i])->texture,
                     VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  }
  VkRenderingAttachmentInfo depth{};
  if (dv && dv->texture) {
    GpuVk_Transition(GpuVk_CmdObj(cb), dv->texture, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depth.imageView = dv->view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  }
  // Vertex constants, then pixel constants, in binding order after the images; the hull and
  // domain stages' constants and buffers only for a patch draw (no other pipeline reads them).
  const uint32_t constantCount =
      key.hullShader ? GPU_VK_DRAW_CONSTANTS : GPU_VK_VERTEX_CONSTANTS + GPU_VK_PIXEL_CONSTANTS;
  // Every barrier the draw needs is queued before it notes what it reads.
  if (GpuVk_DrawHazard(c, state, call, key, constantCount)) GpuVk_QueueMemoryBarrier(c);
  for (uint32_t i = 0; i < constantCount; i++) {
    auto* b = reinterpret_cast<VkBufferObj*>(GpuVk_DrawConstant(state, i));
    if (!b) b = s_vk.unboundConstants;
    if (!b) continue;
    if (cb && b->mapped && GpuVk_SnapshotConstants(c, b, &constants[i])) {
      GpuVk_NameInList(c, b);  // the list reads its own copy, never the buffer's memory
    } else {
      GpuVk_NoteBufferUse(cb, b, false);
      constants[i] = {GpuVk_BufferHandle(b), 0, b->size};
    }
    VkWriteDescriptorSet& w = writes[writeCount++];
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstBinding = GPU_VK_PIXEL_IMAGES + i;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    w.pBufferInfo = &constants[i];
  }
  for (uint32_t i = 0; key.hullShader && i < GPU_VK_DRAW_STORAGE; i++) {
    GpuView* view = i < GPU_VK_TESS_RESOURCES ? state->hullResources[i] : state->domainResources[i - GPU_VK_TESS_RESOURCES];
    VkBufferObj* b = GpuVk_ViewBuffer(view);
    if (!b) b = s_vk.unboundStorage;
    if (!b) continue;
    GpuVk_NoteBufferUse(cb, b, false);
    storage[i] = {GpuVk_BufferHandle(b), 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet& w = writes[writeCount++];
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstBinding = GPU_VK_PIXEL_IMAGES + GPU_VK_DRAW_CONSTANTS + i;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    w.pBufferInfo = &storage[i];
  }
  VkRenderingInfo ri{};
  ri.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  ri.renderArea = {{0, 0}, {width, height}};
  ri.layerCount = 1;
  ri.colorAttachmentCount = targetCount;
  ri.pColorAttachments = colour;
  ri.pDepthAttachment = key.depth != VK_FORMAT_UNDEFINED ? &depth : nullptr;
  const bool stencil = key.depth == VK_FORMAT_D24_UNORM_S8_UINT || key.depth == VK_FORMAT_D32_SFLOAT_S8_UINT;
  ri.pStencilAttachment = stencil ? &depth : nullptr;
  GpuVk_FlushBarriers(c);  // nothing waits while a rendering is open
  if (!cb && GpuVk_QueryBeginsPending()) {
    GpuVk_EndRendering(c);
    GpuVk_RecordQueryBegins(cmd);
  }
  VkOpenRendering open{};
  open.open = true;
  for (uint32_t i = 0; i < targetCount; i++) open.colour[i] = colour[i].imageView;
  open.colourCount = targetCount;
  open.depth = ri.pDepthAttachment ? depth.imageView : VK_NULL_HANDLE;
  open.width = width;
  open.height = height;
  if (memcmp(&open, &c->rendering, sizeof(open)) != 0) {
    GpuVk_EndRendering(c);
    vkCmdBeginRendering(cmd, &ri);
    c->rendering = open;
  }
  if (c->boundPipeline != pipeline) {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    c->boundPipeline = pipeline;
  }
  VkViewport vp = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
  if (state->hasViewport && state->viewport.width > 0.0f && state->viewport.height > 0.0f) {
    vp = {state->viewport.x, state->viewport.y, state->viewport.width, state->viewport.height,
          state->viewport.minDepth, state->viewport.maxDepth};
  }
  if (!c->stateKnown || memcmp(&vp, &c->viewport, sizeof(vp)) != 0) vkCmdSetViewport(cmd, 0, 1, &vp);
  // The scissor is clipped to the target: "no scissor" is a rectangle larger than any.
  int64_t left = 0, top = 0, right = width, bottom = height;
  if (state->hasScissor) {
    left = state->scissor.left < 0 ? 0 : state->scissor.left;
    top = state->scissor.top < 0 ? 0 : state->scissor.top;
    right = state->scissor.right < right ? state->scissor.right : right;
    bottom = state->scissor.bottom < bottom ? state->scissor.bottom : bottom;
    if (right < left) right = left;
    if (bottom < top) bottom = top;
  }
  VkRect2D scissor = {{static_cast<int32_t>(left), static_cast<int32_t>(top)},
                      {static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)}};
  if (!c->stateKnown || memcmp(&scissor, &c->scissor, sizeof(scissor)) != 0) vkCmdSetScissor(cmd, 0, 1, &scissor);
  c->viewport = vp;
  c->scissor = scissor;
  c->stateKnown = true;
  if (writeCount && !GpuVk_SamePushed(c, writeCount, images, constants, storage)) {
    s_vk.pushDescriptorSet(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s_vk.pipelineLayout, 0, writeCount, writes);
  }
  uint32_t boundStreams = 0;
  for (uint32_t i = 0; i < GPU_MAX_BINDINGS && key.elements[i].format; i++) {
    const uint32_t stream = key.elements[i].stream;
    if (stream >= GPU_MAX_BINDINGS || (boundStreams & (1u << stream))) continue;
    boundStreams |= 1u << stream;
    auto* b = reinterpret_cast<VkBufferObj*>(state->vertexBuffers[stream]);
    if (!b) return false;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = state->offsets[stream];
    VkDeviceSize stride = state->strides[stream];
    // A deferred list runs after the stream is written again for the next batch (as Direct3D's
    // discard gives each map fresh memory): it draws the instances it was recorded with.
    const uint64_t instanceBytes = uint64_t{call->firstInstance + call->instanceCount} * stride;
    VkDescriptorBufferInfo copy;
    // The list's own memory or copy is all it reads of the buffer.
    if (const VkDescriptorBufferInfo* own = cb ? GpuVk_ListDiscard(reinterpret_cast<VkCmdObj*>(cb), b) : nullptr) {
      GpuVk_NameInList(c, b);
      buffer = own->buffer;
      offset += own->offset;
    } else if (cb && b->mapped && key.elements[i].perInstance && !call->indirectArgs && instanceBytes <= b->size &&
        GpuVk_SnapshotRange(reinterpret_cast<VkCmdObj*>(cb), b, static_cast<uint32_t>(offset),
                            static_cast<uint32_t>(instanceBytes), &copy)) {
      GpuVk_NameInList(c, b);
      buffer = copy.buffer;
      offset = copy.offset;
    } else {
      GpuVk_NoteBufferUse(cb, b, false);
      buffer = GpuVk_BufferHandle(b);
    }
    if (c->streamBuffers[stream] != buffer || c->streamOffsets[stream] != offset || c->streamStrides[stream] != stride) {
      vkCmdBindVertexBuffers2(cmd, stream, 1, &buffer, &offset, nullptr, &stride);
      c->streamBuffers[stream] = buffer;
      c->streamOffsets[stream] = offset;
      c->streamStrides[stream] = stride;
    }
  }
  if (call->indexed) {
    auto* ib = reinterpret_cast<VkBufferObj*>(state->indexBuffer);
    GpuVk_NoteBufferUse(cb, ib, false);
    GpuVk_NoteBufferUse(cb, reinterpret_cast<VkBufferObj*>(call->indirectArgs), false);
    const VkIndexType type = state->index32 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16;
    const VkBuffer indices = GpuVk_BufferHandle(ib);
    if (c->indexBuffer != indices || c->indexOffset != state->indexOffset || c->indexType != type) {
      vkCmdBindIndexBuffer(cmd, indices, state->indexOffset, type);
      c->indexBuffer = indices;
      c->indexOffset = state->indexOffset;
      c->indexType = type;
    }
    if (call->indirectArgs) {
      vkCmdDrawIndexedIndirect(cmd, GpuVk_BufferHandle(reinterpret_cast<VkBufferObj*>(call->indirectArgs)), call->indirectOffset, 1,
                               sizeof(VkDrawIndexedIndirectCommand));
    } else {
      vkCmdDrawIndexed(cmd, call->count, call->instanceCount, call->first, call->baseVertex, call->firstInstance);
    }
  } else {
    vkCmdDraw(cmd, call->count, call->instanceCount, call->first, call->firstInstance);
  }
  return true;
}
