#include "sysinfo/video_section.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/cpu_info.h"
#include "sysinfo/edid.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_sources.h"
#include "sysinfo/survey_utils.h"

constexpr uint32_t PCI_VENDOR_AMD = 0x1002;
constexpr uint32_t PCI_VENDOR_INTEL = 0x8086;
constexpr int VIDEO_MAX_VULKAN_DEVICES = 16;

bool GetGpuKind(uint32_t vendor, uint32_t device, const SysInfoVulkanDevice* devices, int count, GpuKind* kind) {
  *kind = GPU_KIND_UNKNOWN;
  if (vendor == PCI_VENDOR_INTEL) {
    *kind = GPU_KIND_INTEGRATED;
    return true;
  }
  for (int i = 0; i < count; ++i) {
    if (devices[i].vendor != vendor || devices[i].device != device) continue;
    if (devices[i].type == 1)
      *kind = GPU_KIND_INTEGRATED;  // VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU
    else if (devices[i].type == 2)
      *kind = GPU_KIND_DISCRETE;  // VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU
    return true;
  }
  return false;
}

uint32_t GetGpuFrequency(int card, uint32_t vendor) {
  if (vendor != PCI_VENDOR_AMD) return 0;
  uint32_t mhz = 0;
  if (SysInfo_ReadAmdGpuClockMHz(HardwareReport_GetRoot(), card, &mhz) != 0) return 0;
  // A clock past 32 bits of hertz is no clock the record can hold: none, never a wrapped one.
  if (mhz > UINT32_MAX / 1000000u) return 0;
  return mhz * 1000000u;
}

uint32_t GetMaxFeatureLevel(const SysInfoVulkanDevice& device) {
  if (!device.geometryShader || !device.tessellationShader) return 0;
  return device.logicOp ? 0xB100u : 0xB000u;
}

static bool Video_IsBuiltinConnector(const char* connector) {
  const char* type = strchr(connector, '-');
  type = type ? type + 1 : connector;
  for (const char* builtin : {"eDP-", "LVDS-", "DSI-"})
    if (!strncmp(type, builtin, strlen(builtin))) return true;
  return false;
}

int FindDisplayDeviceOfMonitor(const char* connector, const char* productName, SurveyDisplays* displays) {
  const char* output = strchr(connector, '-');
  output = output ? output + 1 : connector;
  for (int pass = 0; pass < 2; ++pass) {
    const char* name = pass == 0 ? productName : output;
    if (!name || !*name) continue;
    for (int i = 0; i < displays->count; ++i) {
      if (displays->claimed[i] || strcmp(displays->list[i].name, name) != 0) continue;
      displays->claimed[i] = true;
      return i;
    }
  }
  return -1;
}

// Desktop coordinates are signed; the record writes them as unsigned 64-bit numbers after sign
// extension, as readers of the report expect.
static void Video_WriteCoordinate(qvJSONNode* object, const char* name, int32_t value) {
  HardwareReport_WriteUInt64(object, name, static_cast<uint64_t>(static_cast<int64_t>(value)));
}

bool AddMonitor(const char* connector, qvJSONNode* adapter, SurveyDisplays* displays) {
  const char* root = HardwareReport_GetRoot();
  bool connected = false;
  if (SysInfo_ReadConnectorConnected(root, connector, &connected) != 0 || !connected) return false;
  uint8_t edid[EDID_BLOCK_SIZE];
  size_t length = 0;
  if (SysInfo_ReadConnectorEdid(root, connector, edid, sizeof(edid), &length) != 0 || length == 0) return false;
  qvJSONNode monitor(QV_JSON_OBJECT);
  HardwareReport_WriteString(&monitor, "pnp_id", connector);
  HardwareReport_WriteBool(&monitor, "is_builtin", Video_IsBuiltinConnector(connector));
  std::string name;
  if (EdidDecodeBlock(edid, length, &monitor)) EdidGetProductName(edid, &name);
  const int display = FindDisplayDeviceOfMonitor(connector, name.c_str(), displays);
  if (display >= 0) {
    const SysInfoDisplay& d = displays->list[display];
    qvJSONNode desktop(QV_JSON_OBJECT);
    Video_WriteCoordinate(&desktop, "desktop_x", d.x);
    Video_WriteCoordinate(&desktop, "desktop_y", d.y);
    Video_WriteCoordinate(&desktop, "desktop_width", d.width);
    Video_WriteCoordinate(&desktop, "desktop_height", d.height);
    HardwareReport_WriteBool(&desktop, "is_main", d.primary);
    HardwareReport_WriteUInt64(&desktop, "pixel_width", d.pixelWidth);
    HardwareReport_WriteUInt64(&desktop, "pixel_height", d.pixelHeight);
    HardwareReport_WriteUInt64(&desktop, "dpi", d.dpi);
    HardwareReport_WriteUInt64(&desktop, "bits_per_pixel", d.bitsPerPixel);
    HardwareReport_WriteUInt64(&desktop, "refresh_rate", d.refreshRate);
    HardwareReport_WriteMember(&monitor, "desktop_settings", desktop);
  }
  qvJSONObject* members = adapter->getObject();
  qvJSONNode* list = members ? members->find("display_devices") : nullptr;
  if (!list || !list->getArray()) return false;
  return list->getArray()->append(monitor);
}

namespace {
struct VideoSurvey {
  SysInfoVulkanDevice vulkan[VIDEO_MAX_VULKAN_DEVICES];
  int vulkanCount;
  PlatVideoAdapter adapters[SYSINFO_MAX_DRM_CARDS];
  int adapterCount;
  SurveyDisplays displays;
};
}  // namespace

// The facts of one card; false when it cannot be described at all.
static bool DescribeAdapterDevice(int card, const PlatVideoAdapter* listed, qvJSONNode* record, VideoSurvey* survey) {
  const char* root = HardwareReport_GetRoot();
  char cardName[32];
  snprintf(cardName, sizeof(cardName), "card%d", card);
  char slot[64];
  const bool haveSlot = SysInfo_ReadDrmUevent(root, card, "PCI_SLOT_NAME", slot, sizeof(slot)) == 0 && slot[0];
  HardwareReport_WriteString(record, "pnp_id", haveSlot ? slot : cardName);
  char connectors[SYSINFO_MAX_DRM_CONNECTORS][SYSINFO_DRM_NAME_SIZE];
  int connectorCount = 0;
  if (SysInfo_ListDrmConnectors(root, card, connectors, SYSINFO_MAX_DRM_CONNECTORS, &connectorCount) != 0)
    connectorCount = 0;
  for (int i = 0; i < connectorCount; ++i) AddMonitor(connectors[i], record, &survey->displays);
  PciIds ids;
  const std::string device = std::string("sys/class/drm/") + cardName + "/device";
  SysInfo_ReadPciIds(root, device.c_str(), &ids);
  HardwareReport_WriteUInt64(record, "vendor_id", ids.vendor);
  HardwareReport_WriteUInt64(record, "device_id", ids.device);
  HardwareReport_WriteUInt64(record, "subsystem_id", ids.subsystem);
  HardwareReport_WriteUInt64(record, "revision_id", ids.revision);
  HardwareReport_WriteUInt64(record, "frequency", GetGpuFrequency(card, ids.vendor));
  GpuKind kind;
  if (GetGpuKind(ids.vendor, ids.device, survey->vulkan, survey->vulkanCount, &kind))
    HardwareReport_WriteString(record, "type",
                               kind == GPU_KIND_INTEGRATED ? "integrated"
                               : kind == GPU_KIND_DISCRETE ? "discrete"
                                                           : "unknown");
  if (listed) {
    HardwareReport_WriteString(record, "product_name", TrimLeft(TrimRight(listed->name)).c_str());
    if (listed->dedicatedVideoMemory) HardwareReport_WriteUInt64(record, "vram", listed->dedicatedVideoMemory);
  }
  HardwareReport_ReadUInt64(record, "vram");  // null when no driver tells it
  return true;
}

static bool AddGraphicsAdapter(qvJSONNode* system, int card, int index, VideoSurvey* survey) {
  qvJSONNode record(QV_JSON_OBJECT);
  HardwareReport_WriteMember(&record, "display_devices", qvJSONNode(QV_JSON_ARRAY));
  const PlatVideoAdapter* listed = index < survey->adapterCount ? &survey->adapters[index] : nullptr;
  if (!DescribeAdapterDevice(card, listed, &record, survey)) return false;
  const char* root = HardwareReport_GetRoot();
  char driver[256];
  if (SysInfo_ReadDrmDriver(root, card, driver, sizeof(driver)) != 0) driver[0] = 0;
  if (driver[0]) {
    char version[256];
    const std::string path = std::string("sys/module/") + driver + "/version";
    if (SysInfo_ReadText(root, path.c_str(), version, sizeof(version)) == 0 && version[0])
      HardwareReport_WriteString(&record, "driver_version", version);
  }
  HardwareReport_WriteString(&record, "driver", driver);
  const uint64_t vendor = HardwareReport_ReadUInt64(&record, "vendor_id");
  const uint64_t device = HardwareReport_ReadUInt64(&record, "device_id");
  for (int i = 0; i < survey->vulkanCount; ++i) {
    if (survey->vulkan[i].vendor != vendor || survey->vulkan[i].device != device) continue;
    const uint32_t level = GetMaxFeatureLevel(survey->vulkan[i]);
    std::string text;
    if (level && FormatString(&text, "%u.%u", level >> 12, (level >> 8) & 15))
      HardwareReport_WriteString(&record, "directx9_support", text.c_str());
    break;
  }
  qvJSONObject* members = system->getObject();
  qvJSONNode* list = members ? members->find("graphics_adapters") : nullptr;
  return list && list->getArray() && list->getArray()->append(record);
}

bool AddGraphicsAdapters(qvJSONNode* system) {
  HardwareReport_WriteMember(system, "graphics_adapters", qvJSONNode(QV_JSON_ARRAY));
  const char* root = HardwareReport_GetRoot();
  int cards[SYSINFO_MAX_DRM_CARDS];
  int cardCount = 0;
  if (SysInfo_ListDrmCards(root, cards, SYSINFO_MAX_DRM_CARDS, &cardCount) != 0 || cardCount == 0) return true;
  // Large for the stack: the survey runs once at start-up.
  std::unique_ptr<VideoSurvey> owner(new VideoSurvey());
  VideoSurvey* survey = owner.get();
  const SurveySources& sources = HardwareReport_GetSources();
  survey->vulkanCount = sources.vulkanDevices(survey->vulkan, VIDEO_MAX_VULKAN_DEVICES);
  survey->displays.count = sources.displays(survey->displays.list, 16);
  const std::string drm = std::string(root) + "/sys/class/drm";
  survey->adapterCount = Plat_ListVideoAdapters(drm.c_str(), sources.pciIds, survey->adapters, SYSINFO_MAX_DRM_CARDS);
  // The listing counts the same cards in the same order; a different count cannot be paired.
  if (survey->adapterCount != cardCount) survey->adapterCount = 0;
  for (int i = 0; i < cardCount; ++i) AddGraphicsAdapter(system, cards[i], i, survey);
  return true;
}
