// 5000 indexed draws of one small quad into a 512 x 512 colour target on lavapipe, submitted and
// waited for:
// - by the draw jobs: the draws split over the twelve draw-worker lists, each recorded by a thread
//   of its own on a context of the deferred-context pool through the engine's device layer, the
//   render thread running the finished lists in list order;
// - by the same device layer on one thread and one context (the jobs' cost without threads);
// - by a bare Vulkan loop: one command buffer, the pipeline, buffers and rendering begun once,
//   then vkCmdDrawIndexed 5000 times, on a Vulkan device of its own on the same driver.
// All three draw the same mesh with the same shaders into a target of the same size and format.
// Compare the lines of one run.
#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_vulkan.h"
#include "r_deferred_lists_bench.h"
#include "draw_bench.frag.h"
#include "draw_bench.vert.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_draw_split.h"
#include "render/backend/r_draw_workers.h"
#include "render/backend/r_init.h"

namespace {

// Both sides read these constants, so changing one changes the engine's benchmarks and the bare
// loop alike. kDraws is also the item count each benchmark reports per iteration, which makes
// items per second mean draws per second in all the lines.
constexpr uint32_t kDraws = 5000;
constexpr uint32_t kSize = 512;
constexpr uint32_t kIndices = 6;

// A quad of about 25 pixels a side in the target's middle, in clip space.
constexpr float kQuad[4][4] = {{-0.05f, -0.05f, 0, 1}, {0.05f, -0.05f, 0, 1}, {0.05f, 0.05f, 0, 1}, {-0.05f, 0.05f, 0, 1}};
// Triangles 0-1-2 and 0-2-3 share the diagonal from corner 0 to corner 2. The 16-bit element type
// has to agree with GPU_FORMAT_R16_UINT in BindMesh and VK_INDEX_TYPE_UINT16 in DrawBare; with a
// wider type here and those left alone, the draws would read the wrong vertices.
constexpr uint16_t kQuadIndices[kIndices] = {0, 1, 2, 0, 2, 3};

// ---- the engine's side ----

struct EngineSide {
  // Set as the last step of SetUpEngine, so true means every handle below is usable and the lists
  // are already split.
  bool ready = false;
  std::string skip;
  GpuCommandBuffer* contexts[R_DEFERRED_CONTEXT_COUNT] = {};
  GpuView* target = nullptr;
  GpuShader* vertexShader = nullptr;
  GpuShader* pixelShader = nullptr;
  GpuInputLayout* layout = nullptr;
  GpuBuffer* vertices = nullptr;
  GpuBuffer* indices = nullptr;
  // Filled once at set-up and then only read, so the recording threads can each look up their own
  // entry without a lock.
  GfxSplitDrawList lists[R_DRAW_WORKER_LISTS] = {};
};
EngineSide s_engine;

// Gives the same value for every surface, so nothing in this callback tells one draw from another
// when the list is split. All the draws are identical, so no order among them matters.
uint16_t InOrder(int, uint32_t, const void*) { return 0; }

// Runs its body at most once to success. The benchmark library may call a benchmark function
// several times while it settles the iteration count, and two benchmarks share this state, so
// later calls return the stored outcome. A failure that left a text in skip is final too: it is
// reported again and not retried.
bool SetUpEngine() {
  if (s_engine.ready || !s_engine.skip.empty()) return s_engine.ready;
  if (!Bench_StartVulkanRenderer(&s_engine.skip)) return false;
  // The loop variable is a reference to the array slot, so the new command buffers land in
  // s_engine.contexts. They have to be handed over before the first R_AcquireDeferredContext,
  // which both engine benchmarks call.
  for (GpuCommandBuffer*& c : s_engine.contexts) c = Gpu_CreateCommandBuffer();
  R_SetDeferredContextsForTest(s_engine.contexts);
  const GpuTextureDesc desc = {kSize, kSize, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_RENDER_TARGET};
  GpuTexture* texture = Gpu_CreateTexture(&desc, nullptr);
  s_engine.target = texture ? Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, texture, GPU_FORMAT_R8G8B8A8_UNORM) : nullptr;
  s_engine.vertexShader = Gpu_CreateShader(GPU_STAGE_VERTEX, q7spv_draw_bench_vert, sizeof(q7spv_draw_bench_vert));
  s_engine.pixelShader = Gpu_CreateShader(GPU_STAGE_PIXEL, q7spv_draw_bench_frag, sizeof(q7spv_draw_bench_frag));
  static const GpuVertexElement kElements[] = {{0, GPU_FORMAT_R32G32B32A32_FLOAT, 0, 0, 0}};
  // The layout is created from the vertex shader, so the shader has to come first; a refused
  // shader leaves the layout null.
  s_engine.layout = s_engine.vertexShader ? Gpu_CreateInputLayout(kElements, 1, s_engine.vertexShader) : nullptr;
  s_engine.vertices = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(kQuad), kQuad);
  s_engine.indices = Gpu_CreateBuffer(GPU_BUFFER_INDEX, sizeof(kQuadIndices), kQuadIndices);
  // The vertex shader and the texture are not tested by name because their failure shows in what
  // depends on them: no shader gives a null layout, and no texture gives a null target.
  if (!s_engine.target || !s_engine.pixelShader || !s_engine.layout || !s_engine.vertices || !s_engine.indices) {
    s_engine.skip = "the target, shaders or buffers were refused";
    return false;
  }
  // All 5000 draws start as one stream of list 0, and the split then spreads them over the array
  // in place. DrawByJobs reads only streams[0] of each list, so the draws have to be put in that
  // stream.
  s_engine.lists[0].streams[0] = {0, kDraws};
  R_SplitDrawListsForWorkers(s_engine.lists, R_DRAW_WORKER_LISTS, InOrder, nullptr);
  // Submits what set-up left pending, so that it is not charged to the first timed iteration.
  Gpu_Flush();
  s_engine.ready = true;
  return true;
}

// What a list binds before its draws: everything a draw reads, once.
void BindMesh(GpuCommandBuffer* context) {
  // Each list is a command buffer of its own and binds its whole state here. The draw jobs
  // therefore bind twelve times per iteration, where the one-context benchmark and the bare loop
  // bind once.
  Gpu_SetRenderTargets(context, 1, &s_engine.target, nullptr);
  Gpu_SetInputLayout(context, s_engine.layout);
  // One vertex is four floats, so the stride is 16 bytes. The bare pipeline takes its stride from
  // the same expression.
  const uint32_t stride = sizeof(kQuad[0]), offset = 0;
  Gpu_SetVertexBuffers(context, 0, 1, &s_engine.vertices, &stride, &offset);
  Gpu_SetIndexBuffer(context, s_engine.indices, GPU_FORMAT_R16_UINT, 0);
  Gpu_SetShader(context, GPU_STAGE_VERTEX, s_engine.vertexShader);
  Gpu_SetShader(context, GPU_STAGE_PIXEL, s_engine.pixelShader);
  Gpu_SetBlendState(context, nullptr, nullptr, 0xFFFFFFFFu);
  const GpuViewport viewport = {0, 0, float(kSize), float(kSize), 0, 1};
  Gpu_SetViewports(context, 1, &viewport);
  const GpuRect whole = {0, 0, int32_t(kSize), int32_t(kSize)};
  Gpu_SetScissorRects(context, 1, &whole);
}

// Only the stream's count is used. Its begin can be ignored because every draw is the same quad: a
// stream {1000, 400} records the same 400 draws as {0, 400}. Draws that differed from one another
// would have to start at begin.
void RecordDraws(GpuCommandBuffer* context, const GfxSurfaceStream& stream) {
  BindMesh(context);
  for (uint32_t i = 0; i < stream.count; i++) Gpu_DrawIndexed(context, kIndices, 0, 0);
}

// Called after the timing loop. Any validation message turns the result into an error, since a
// time measured over invalid commands would not be comparable.
void CheckEngine(benchmark::State& state) {
  if (Gpu_GetValidationMessageCount() != 0) state.SkipWithError(Gpu_GetLastValidationMessage());
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

// The scene passes run the lists in order, each once its job is done.
void DrawByJobs() {
  q7bench::RecordAndRunTwelveLists(
      [](GpuCommandBuffer* context, int k) { RecordDraws(context, s_engine.lists[k].streams[0]); });
}

void BM_DrawJobs(benchmark::State& state) {
  if (!SetUpEngine()) return state.SkipWithError(s_engine.skip.c_str());
  DrawByJobs();  // the pipeline is made outside the timing
  for (auto _ : state) DrawByJobs();
  CheckEngine(state);
}
// Wall time is used because the recording happens on other threads, whose work the calling
// thread's CPU time would miss.
BENCHMARK(BM_DrawJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeviceLayerOneContext(benchmark::State& state) {
  if (!SetUpEngine()) return state.SkipWithError(s_engine.skip.c_str());
  // A single stream with every draw, bypassing the split lists, so the same 5000 draws go through
  // one command buffer.
  const GfxSurfaceStream all = {0, kDraws};
  for (auto _ : state) {
    // Acquire, record, release, run is the order each job follows as well. Releasing the context
    // is what yields the finished list in recorded, so RunList can only come after it.
    GfxDeferredContext context = R_AcquireDeferredContext();
    RecordDraws(context.context, all);
    GpuCommandBuffer* recorded = nullptr;
    R_ReleaseDeferredContext(context, &recorded);
    q7bench::RunList(recorded);
    // RecordAndRunTwelveLists ends with the same flush, so both engine benchmarks pay for it once
    // per iteration.
    Gpu_Flush();
  }
  CheckEngine(state);
}
BENCHMARK(BM_DeviceLayerOneContext)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the bare Vulkan loop ----

struct BareSide {
  // Same protocol as on the engine's side: ready is set last, and a non-empty skip marks a failure
  // that is not tried again.
  bool ready = false;
  std::string skip;
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t family = 0;
  VkCommandPool pool = VK_NULL_HANDLE;
  // One command buffer and one fence are enough because DrawBare waits for each submission before
  // it records the next.
  VkCommandBuffer commands = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  VkImage image = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkBuffer vertices = VK_NULL_HANDLE, indices = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
};
BareSide s_bare;

// A Vulkan record of the type, zeroed.
template <class T>
T Vk(VkStructureType type) {
  T v{};
  v.sType = type;
  return v;
}

// Stores the reason and returns false, so a set-up step can fail in one statement. The stored text
// also stops SetUpBare from running again.
bool Fail(const char* what) {
  s_bare.skip = std::string("bare Vulkan: ") + what;
  return false;
}

// Picks the first memory type that the resource allows and that has all the wanted flags. With
// typeBits 0b0110, type 0 is passed over and types 1 and 2 are tested in that order. Extra flags
// on a type do not disqualify it, and index is left untouched when nothing fits.
bool FindMemory(uint32_t typeBits, VkMemoryPropertyFlags wanted, uint32_t* index) {
  VkPhysicalDeviceMemoryProperties props;
  vkGetPhysicalDeviceMemoryProperties(s_bare.physical, &props);
  for (uint32_t i = 0; i < props.memoryTypeCount; i++) {
    if ((typeBits & (1u << i)) && (props.memoryTypes[i].propertyFlags & wanted) == wanted) {
      *index = i;
      return true;
    }
  }
  return false;
}

// Creates a buffer in host memory and fills it at once. On failure it sets no skip text; SetUpBare
// does that for both buffers.
bool MakeBuffer(VkBufferUsageFlags usage, const void* data, VkDeviceSize bytes, VkBuffer* out) {
  auto bci = Vk<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
  bci.size = bytes;
  bci.usage = usage;
  if (vkCreateBuffer(s_bare.device, &bci, nullptr, out) != VK_SUCCESS) return false;
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(s_bare.device, *out, &req);
  auto mai = Vk<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
  // The size Vulkan asks for may exceed the data's because of alignment, so the allocation uses
  // req.size while the mapping and the copy use bytes.
  mai.allocationSize = req.size;
  VkDeviceMemory memory;
  void* mapped;
  // The order of the chain matters: the memory type has to be known before the allocation, and the
  // allocation before the bind and the map. Coherent memory is asked for so that the copy below
  // needs no explicit flush.
  if (!FindMemory(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                  &mai.memoryTypeIndex) ||
      vkAllocateMemory(s_bare.device, &mai, nullptr, &memory) != VK_SUCCESS ||
      vkBindBufferMemory(s_bare.device, *out, memory, 0) != VK_SUCCESS ||
      vkMapMemory(s_bare.device, memory, 0, bytes, 0, &mapped) != VK_SUCCESS) {
    return false;
  }
  std::memcpy(mapped, data, bytes);
  return true;
}

bool MakeDevice() {
  auto app = Vk<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
  app.apiVersion = VK_API_VERSION_1_3;
  auto ici = Vk<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
  ici.pApplicationInfo = &app;
  // Validated as the engine's side is, or neither: the engine's device takes the layer when the
  // environment asks for it ("Q7_VULKAN_VALIDATION=1").
  const char* layer = "VK_LAYER_KHRONOS_validation";
  const char* wanted = getenv("Q7_VULKAN_VALIDATION");
  // An unset variable, an empty one and exactly "0" leave the layer off; any other text turns it
  // on. If the layer is requested but not installed, instance creation fails and the benchmark is
  // skipped.
  if (wanted && wanted[0] && std::strcmp(wanted, "0") != 0) {
    ici.enabledLayerCount = 1;
    ici.ppEnabledLayerNames = &layer;
  }
  if (vkCreateInstance(&ici, nullptr, &s_bare.instance) != VK_SUCCESS) return Fail("no instance");
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(s_bare.instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(s_bare.instance, &count, devices.data());
  // The engine's device is lavapipe without a GPU: the processor's device here too.
  for (VkPhysicalDevice d : devices) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(d, &props);
    // The loop does not stop at a match, so the last suitable processor device is taken. The
    // version test is needed because the device is created with Vulkan 1.3 features.
    if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU && props.apiVersion >= VK_API_VERSION_1_3) s_bare.physical = d;
  }
  if (!s_bare.physical) return Fail("no Vulkan 1.3 processor device");
  vkGetPhysicalDeviceQueueFamilyProperties(s_bare.physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(s_bare.physical, &count, families.data());
  // Leaves the index of the first family with graphics support. If there is none, the index ends
  // equal to count, which the test after the loop catches before the index is used.
  for (s_bare.family = 0; s_bare.family < count; s_bare.family++) {
    if (families[s_bare.family].queueFlags & VK_QUEUE_GRAPHICS_BIT) break;
  }
  if (s_bare.family == count) return Fail("no graphics queue");
  const float priority = 1.0f;
  auto qci = Vk<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
  qci.queueFamilyIndex = s_bare.family;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  auto features13 = Vk<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
  // Needed because neither the pipeline nor DrawBare uses a render pass object:
  // vkCmdBeginRendering takes the attachment directly.
  features13.dynamicRendering = VK_TRUE;
  features13.synchronization2 = VK_TRUE;
  auto dci = Vk<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
  dci.pNext = &features13;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  if (vkCreateDevice(s_bare.physical, &dci, nullptr, &s_bare.device) != VK_SUCCESS) return Fail("no device");
  vkGetDeviceQueue(s_bare.device, s_bare.family, 0, &s_bare.queue);
  auto pci = Vk<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
  // Without this flag, vkResetCommandBuffer in DrawBare would not be allowed on a single buffer of
  // the pool.
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pci.queueFamilyIndex = s_bare.family;
  auto cai = Vk<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
  cai.commandBufferCount = 1;
  cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  // The fence is created unsignaled, so the first wait in DrawBare really waits for the first
  // submission.
  auto fci = Vk<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
  if (vkCreateCommandPool(s_bare.device, &pci, nullptr, &s_bare.pool) != VK_SUCCESS) return Fail("no command pool");
  cai.commandPool = s_bare.pool;
  if (vkAllocateCommandBuffers(s_bare.device, &cai, &s_bare.commands) != VK_SUCCESS ||
      vkCreateFence(s_bare.device, &fci, nullptr, &s_bare.fence) != VK_SUCCESS) {
    return Fail("no command buffer or fence");
  }
  return true;
}

bool MakeTarget() {
  auto ici = Vk<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
  ici.imageType = VK_IMAGE_TYPE_2D;
  // The image, its view and the pipeline's colour attachment all have to name this same format.
  ici.format = VK_FORMAT_R8G8B8A8_UNORM;
  ici.extent = {kSize, kSize, 1};
  ici.mipLevels = ici.arrayLayers = 1;
  ici.samples = VK_SAMPLE_COUNT_1_BIT;
  ici.tiling = VK_IMAGE_TILING_OPTIMAL;
  ici.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  if (vkCreateImage(s_bare.device, &ici, nullptr, &s_bare.image) != VK_SUCCESS) return Fail("no image");
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(s_bare.device, s_bare.image, &req);
  auto mai = Vk<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
  mai.allocationSize = req.size;
  VkDeviceMemory memory;
  // The memory is bound before the view is made below, as Vulkan requires of an image that is not
  // sparse.
  if (!FindMemory(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &mai.memoryTypeIndex) ||
      vkAllocateMemory(s_bare.device, &mai, nullptr, &memory) != VK_SUCCESS ||
      vkBindImageMemory(s_bare.device, s_bare.image, memory, 0) != VK_SUCCESS) {
    return Fail("no image memory");
  }
  auto vci = Vk<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
  vci.image = s_bare.image;
  vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vci.format = VK_FORMAT_R8G8B8A8_UNORM;
  vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  if (vkCreateImageView(s_bare.device, &vci, nullptr, &s_bare.view) != VK_SUCCESS) return Fail("no image view");
  return true;
}

// Vulkan takes the size in bytes although the code is an array of 32-bit words. The result code is
// not returned; the handle starts out null so that the caller can test it instead.
VkShaderModule MakeShader(const uint32_t* code, size_t bytes) {
  auto sci = Vk<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
  sci.codeSize = bytes;
  sci.pCode = code;
  VkShaderModule module = VK_NULL_HANDLE;
  vkCreateShaderModule(s_bare.device, &sci, nullptr, &module);
  return module;
}

bool MakePipeline() {
  const VkShaderModule vs = MakeShader(q7spv_draw_bench_vert, sizeof(q7spv_draw_bench_vert));
  const VkShaderModule fs = MakeShader(q7spv_draw_bench_frag, sizeof(q7spv_draw_bench_frag));
  if (!vs || !fs) return Fail("shaders refused");
  // An empty layout: the shaders get no descriptor sets and no push constants, so DrawBare has
  // nothing to bind beyond the pipeline and the two buffers.
  auto lci = Vk<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
  if (vkCreatePipelineLayout(s_bare.device, &lci, nullptr, &s_bare.layout) != VK_SUCCESS) return Fail("no layout");
  VkPipelineShaderStageCreateInfo stages[2] = {Vk<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
                                               Vk<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vs;
  stages[0].pName = "main";
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = fs;
  stages[1].pName = "main";
  const VkVertexInputBindingDescription binding = {0, sizeof(kQuad[0]), VK_VERTEX_INPUT_RATE_VERTEX};
  const VkVertexInputAttributeDescription attribute = {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0};
  auto vin = Vk<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
  vin.vertexBindingDescriptionCount = 1;
  vin.pVertexBindingDescriptions = &binding;
  vin.vertexAttributeDescriptionCount = 1;
  vin.pVertexAttributeDescriptions = &attribute;
  auto ia = Vk<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
  ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  // Viewport and scissor are baked into the pipeline and no dynamic state is declared, which is
  // why DrawBare never sets them.
  const VkViewport viewport = {0, 0, float(kSize), float(kSize), 0, 1};
  const VkRect2D scissor = {{0, 0}, {kSize, kSize}};
  auto vp = Vk<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
  vp.viewportCount = vp.scissorCount = 1;
  vp.pViewports = &viewport;
  vp.pScissors = &scissor;
  auto rs = Vk<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  // With culling off, the winding of the quad's triangles cannot make them disappear.
  rs.cullMode = VK_CULL_MODE_NONE;
  rs.lineWidth = 1.0f;
  auto ms = Vk<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
  ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineColorBlendAttachmentState blend = {};
  // All four channels are written. The zeroed default would mask out every write, while the
  // blendEnable that stays zero gives plain overwriting.
  blend.colorWriteMask = 0xF;
  auto cb = Vk<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
  cb.attachmentCount = 1;
  cb.pAttachments = &blend;
  const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
  // Stands in for a render pass: chained into the pipeline's pNext, it tells the driver the
  // attachment format that DrawBare will render to.
  auto rci = Vk<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
  rci.colorAttachmentCount = 1;
  rci.pColorAttachmentFormats = &format;
  auto gci = Vk<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
  gci.pNext = &rci;
  gci.stageCount = 2;
  gci.pStages = stages;
  gci.pVertexInputState = &vin;
  gci.pInputAssemblyState = &ia;
  gci.pViewportState = &vp;
  gci.pRasterizationState = &rs;
  gci.pMultisampleState = &ms;
  gci.pColorBlendState = &cb;
  gci.layout = s_bare.layout;
  if (vkCreateGraphicsPipelines(s_bare.device, VK_NULL_HANDLE, 1, &gci, nullptr, &s_bare.pipeline) != VK_SUCCESS) {
    return Fail("no pipeline");
  }
  return true;
}

bool SetUpBare() {
  if (s_bare.ready || !s_bare.skip.empty()) return s_bare.ready;
  // The order is fixed: the target and the pipeline need the device. Each of these steps records
  // its own reason through Fail, so nothing is added here.
  if (!MakeDevice() || !MakeTarget() || !MakePipeline()) return false;
  if (!MakeBuffer(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kQuad, sizeof(kQuad), &s_bare.vertices) ||
      !MakeBuffer(VK_BUFFER_USAGE_INDEX_BUFFER_BIT, kQuadIndices, sizeof(kQuadIndices), &s_bare.indices)) {
    return Fail("no buffers");
  }
  s_bare.ready = true;
  return true;
}

// Records, submits and waits for one frame of 5000 draws. Everything in it is timed, so recording
// cost and execution cost both count, as in the engine's benchmarks.
void DrawBare() {
  VkCommandBuffer cmd = s_bare.commands;
  // Allowed only because the previous call waited for its fence; a command buffer still in
  // execution must not be reset.
  vkResetCommandBuffer(cmd, 0);
  auto bi = Vk<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cmd, &bi);
  auto barrier = Vk<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
  barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  // Naming the old layout as undefined lets the same barrier serve the first frame, when the image
  // has never been used, and all later ones.
  barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = s_bare.image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                       0, 0, nullptr, 0, nullptr, 1, &barrier);
  auto colour = Vk<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
  colour.imageView = s_bare.view;
  colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  colour.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  auto ri = Vk<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
  ri.renderArea = {{0, 0}, {kSize, kSize}};
  ri.layerCount = 1;
  ri.colorAttachmentCount = 1;
  ri.pColorAttachments = &colour;
  vkCmdBeginRendering(cmd, &ri);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s_bare.pipeline);
  const VkDeviceSize offset = 0;
  vkCmdBindVertexBuffers(cmd, 0, 1, &s_bare.vertices, &offset);
  vkCmdBindIndexBuffer(cmd, s_bare.indices, 0, VK_INDEX_TYPE_UINT16);
  // Nothing is bound between draws, so the loop measures the bare cost of the draw command: 6
  // indices, one instance, all offsets zero.
  for (uint32_t i = 0; i < kDraws; i++) vkCmdDrawIndexed(cmd, kIndices, 1, 0, 0, 0);
  vkCmdEndRendering(cmd);
  vkEndCommandBuffer(cmd);
  auto si = Vk<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
  si.commandBufferCount = 1;
  si.pCommandBuffers = &cmd;
  vkQueueSubmit(s_bare.queue, 1, &si, s_bare.fence);
  vkWaitForFences(s_bare.device, 1, &s_bare.fence, VK_TRUE, UINT64_MAX);
  // A fence has to be unsignaled when it is handed to a submission, so it is reset here for the
  // next call.
  vkResetFences(s_bare.device, 1, &s_bare.fence);
}

void BM_BareVkCmdDrawIndexedLoop(benchmark::State& state) {
  if (!SetUpBare()) return state.SkipWithError(s_bare.skip.c_str());
  // One frame outside the timing, as BM_DrawJobs does, so first-use costs stay out of the result.
  DrawBare();
  for (auto _ : state) DrawBare();
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_BareVkCmdDrawIndexedLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
