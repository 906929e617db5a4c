#include "platform/display_sdl.h"

#include <SDL2/SDL.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstring>

#include "platform/gpu_vulkan.h"
#include "platform/window_sdl.h"

// One snapshot, refilled by every query.
static struct {
  PlatDisplayAdapter adapters[PLAT_DISPLAY_MAX_ADAPTERS];
  PlatDisplayOutput outputs[PLAT_DISPLAY_MAX_OUTPUTS];
  PlatDisplayMode modes[PLAT_DISPLAY_MAX_OUTPUTS][PLAT_DISPLAY_MAX_MODES];
  int sdlIndex[PLAT_DISPLAY_MAX_OUTPUTS];
  uint32_t outputCount;
  PlatDisplaySource source;
} s_disp;

// Names longer than the record (a driver's device name may take 256) keep their first 127 bytes.
static void Disp_CopyName(char* out, const char* in) {
  const size_t n = in ? strnlen(in, PLAT_DISPLAY_NAME_LEN - 1) : 0;
  if (n) memcpy(out, in, n);
  out[n] = 0;
}

// The device code asks for Vulkan 1.3; a device below it is not offered.
static uint32_t Disp_FeatureLevel(uint32_t apiVersion) {
  return VK_API_VERSION_MAJOR(apiVersion) > 1 || VK_API_VERSION_MINOR(apiVersion) >= 3 ? 0xB000u : 0xA000u;
}

// The graphics device's own list: the machine's GPUs are listed once in a process.
static uint32_t Disp_QueryVulkanAdapters() {
  VkPhysicalDevice devices[PLAT_DISPLAY_MAX_ADAPTERS];
  const uint32_t count = GpuVk_GetPhysicalDevices(devices, PLAT_DISPLAY_MAX_ADAPTERS);
  for (uint32_t i = 0; i < count; i++) {
    PlatDisplayAdapter* a = &s_disp.adapters[i];
    *a = {};
    VkPhysicalDeviceIDProperties ids = {};
    ids.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES;
    VkPhysicalDeviceProperties2 props = {};
    props.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    props.pNext = &ids;
    vkGetPhysicalDeviceProperties2(devices[i], &props);
    Disp_CopyName(a->description, props.properties.deviceName);
    a->vendorId = props.properties.vendorID;
    a->deviceId = props.properties.deviceID;
    a->revision = props.properties.driverVersion;
    a->featureLevel = Disp_FeatureLevel(props.properties.apiVersion);
    // Without a LUID the device UUID's first bytes keep equal cards apart.
    memcpy(a->luid, ids.deviceLUIDValid ? ids.deviceLUID : ids.deviceUUID, sizeof(a->luid));
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(devices[i], &memory);
    bool integrated = props.properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    for (uint32_t h = 0; h < memory.memoryHeapCount && h < VK_MAX_MEMORY_HEAPS; h++) {
      uint64_t size = memory.memoryHeaps[h].size;
      if (!(memory.memoryHeaps[h].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)) a->sharedSystemMemory += size;
      else if (integrated) a->dedicatedSystemMemory += size;
      else a->dedicatedVideoMemory += size;
    }
  }
  return count;
}

static uint32_t Disp_Rotation(SDL_DisplayOrientation orientation) {
  switch (orientation) {
    case SDL_ORIENTATION_PORTRAIT: return PLAT_ROTATION_90;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED: return PLAT_ROTATION_180;
    case SDL_ORIENTATION_PORTRAIT_FLIPPED: return PLAT_ROTATION_270;
    case SDL_ORIENTATION_LANDSCAPE: return PLAT_ROTATION_IDENTITY;
    default: return PLAT_ROTATION_UNSPECIFIED;
  }
}

// SDL's display calls belong to the thread of the window; before there is one, to the caller.
static void Disp_QuerySdlOutputs(void*) {
  s_disp.outputCount = 0;
  bool started = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  // A driver SDL fell back to has no monitors the engine could use (its modes are none).
  int displays = Plat_VideoOnDisplay() ? SDL_GetNumVideoDisplays() : 0;
  for (int d = 0; d < displays && s_disp.outputCount < PLAT_DISPLAY_MAX_OUTPUTS; d++) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(d, &bounds) != 0) continue;
    uint32_t index = s_disp.outputCount++;
    PlatDisplayOutput* o = &s_disp.outputs[index];
    *o = {};
    s_disp.sdlIndex[index] = d;
    snprintf(o->deviceName, sizeof(o->deviceName), "Display %d", d + 1);
    Disp_CopyName(o->friendlyName, SDL_GetDisplayName(d));
    o->left = bounds.x;
    o->top = bounds.y;
    o->right = bounds.x + bounds.w;
    o->bottom = bounds.y + bounds.h;
    o->rotation = Disp_Rotation(SDL_GetDisplayOrientation(d));
    int modes = SDL_GetNumDisplayModes(d);
    o->modeCount = modes < 0 ? -1 : modes;
    o->modes = s_disp.modes[index];
    for (int m = 0; m < modes && m < static_cast<int>(PLAT_DISPLAY_MAX_MODES); m++) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(d, m, &mode) != 0) mode = {};
      // A driver that does not know the rate reports 0: the desktop's usual 60 Hz.
      uint32_t rate = mode.refresh_rate > 0 ? static_cast<uint32_t>(mode.refresh_rate) : 60u;
      s_disp.modes[index][m] = {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h), rate, 1};
    }
  }
  if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

struct DispBoundsQuery {
  int display;
  SDL_Rect bounds;
  bool ok;
};
static void Disp_QueryBounds(void* arg) {
  auto* q = static_cast<DispBoundsQuery*>(arg);
  q->ok = SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDisplayBounds(q->display, &q->bounds) == 0;
}

bool Plat_GetOutputBounds(const PlatDisplayOutput* output, int32_t rect[4]) {
  if (output < s_disp.outputs || output >= s_disp.outputs + s_disp.outputCount) return false;
  uint32_t index = static_cast<uint32_t>(output - s_disp.outputs);
  if (s_disp.sdlIndex[index] < 0) return false;  // the offscreen desktop never changes
  DispBoundsQuery q = {s_disp.sdlIndex[index], {}, false};
  if (!Plat_WindowCall(Disp_QueryBounds, &q) || !q.ok) return false;
  rect[0] = q.bounds.x;
  rect[1] = q.bounds.y;
  rect[2] = q.bounds.x + q.bounds.w;
  rect[3] = q.bounds.y + q.bounds.h;
  return true;
}

const PlatDisplaySource* Plat_QueryDisplays() {
  uint32_t adapters = Disp_QueryVulkanAdapters();
  if (adapters == 0) {
    s_disp.adapters[0] = {};
    Disp_CopyName(s_disp.adapters[0].description, "Recording Device");
    s_disp.adapters[0].featureLevel = 0xB000;
    adapters = 1;
  }
  s_disp.outputCount = 0;
  if (Plat_HasDisplay() && !Plat_WindowCall(Disp_QuerySdlOutputs, nullptr)) Disp_QuerySdlOutputs(nullptr);
  if (s_disp.outputCount == 0) {
    PlatDisplayOutput* o = &s_disp.outputs[0];
    *o = {};
    Disp_CopyName(o->deviceName, "Offscreen");
    o->right = 1920;
    o->bottom = 1080;
    o->rotation = PLAT_ROTATION_IDENTITY;
    o->modeCount = 1;
    o->modes = s_disp.modes[0];
    s_disp.modes[0][0] = {1920, 1080, 60, 1};
    s_disp.sdlIndex[0] = -1;
    s_disp.outputCount = 1;
  }
  // SDL does not say which card drives which display: every adapter offers them all.
  for (uint32_t i = 0; i < adapters; i++) {
    s_disp.adapters[i].outputCount = s_disp.outputCount;
    s_disp.adapters[i].outputs = s_disp.outputs;
  }
  s_disp.source = {adapters, s_disp.adapters};
  return &s_disp.source;
}
