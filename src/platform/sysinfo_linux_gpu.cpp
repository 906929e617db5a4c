#include <SDL2/SDL.h>
#include <vulkan/vulkan.h>

#include <cmath>
#include <cstring>

#include "platform/gpu_vulkan.h"
#include "platform/sysinfo_linux.h"
#include "platform/window_sdl.h"

int SysInfo_ListVulkanDevices(SysInfoVulkanDevice* out, int max) {
  VkPhysicalDevice devices[16];
  const uint32_t count = GpuVk_GetPhysicalDevices(devices, 16);
  int made = 0;
  for (uint32_t i = 0; i < count && made < max; ++i) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(devices[i], &props);
    VkPhysicalDeviceFeatures features;
    vkGetPhysicalDeviceFeatures(devices[i], &features);
    SysInfoVulkanDevice& d = out[made++];
    d.vendor = props.vendorID;
    d.device = props.deviceID;
    d.type = static_cast<int>(props.deviceType);
    d.geometryShader = features.geometryShader;
    d.tessellationShader = features.tessellationShader;
    d.logicOp = features.logicOp;
  }
  return made;
}

namespace {
struct SysInfoDisplayQuery {
  SysInfoDisplay* out;
  int max;
  int made;
};
}  // namespace

// SDL's display calls belong to the window's thread; before there is a window, to the caller.
static void SysInfo_QueryDisplays(void* arg) {
  auto* q = static_cast<SysInfoDisplayQuery*>(arg);
  const bool started = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  // A driver SDL fell back to drives no monitor of this machine.
  const int displays = Plat_VideoOnDisplay() ? SDL_GetNumVideoDisplays() : 0;
  for (int i = 0; i < displays && q->made < q->max; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    SysInfoDisplay& d = q->out[q->made++];
    d = SysInfoDisplay{};
    const char* name = SDL_GetDisplayName(i);
    snprintf(d.name, sizeof(d.name), "%s", name ? name : "");
    d.x = bounds.x;
    d.y = bounds.y;
    d.width = bounds.w;
    d.height = bounds.h;
    // SDL lists the primary display first.
    d.primary = i == 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(i, &mode) == 0) {
      d.pixelWidth = static_cast<uint32_t>(mode.w);
      d.pixelHeight = static_cast<uint32_t>(mode.h);
      d.bitsPerPixel = SDL_BITSPERPIXEL(mode.format);
      d.refreshRate = mode.refresh_rate > 0 ? static_cast<uint32_t>(mode.refresh_rate) : 0;
    }
    float hdpi = 0;
    d.dpi = SDL_GetDisplayDPI(i, nullptr, &hdpi, nullptr) == 0 && hdpi > 0 ? static_cast<uint32_t>(lroundf(hdpi)) : 96;
  }
  if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SysInfo_ListDisplays(SysInfoDisplay* out, int max) {
  SysInfoDisplayQuery q{out, max, 0};
  if (!Plat_HasDisplay()) return 0;
  if (!Plat_WindowCall(SysInfo_QueryDisplays, &q)) SysInfo_QueryDisplays(&q);
  return q.made;
}
