#pragma once
// The graphics adapters of the report (one per DRM card) and their monitors (the card's
// connected outputs that give an EDID), with the parts the tests take one at a time.

#include <cstdint>
#include <vector>

#include "online/services/foundation/qv_json_node.h"
#include "platform/sysinfo_linux.h"

enum GpuKind { GPU_KIND_UNKNOWN = 0, GPU_KIND_INTEGRATED = 1, GPU_KIND_DISCRETE = 2 };

// Intel's GPUs are integrated without asking; the others are what the Vulkan device of the
// same PCI ids says. False when there is none.
bool GetGpuKind(uint32_t vendor, uint32_t device, const SysInfoVulkanDevice* devices, int count, GpuKind* kind);
// The current engine clock in hertz (unsigned 32 bits, as the record holds it); 0 unless the
// driver tells it (amdgpu).
uint32_t GetGpuFrequency(int card, uint32_t vendor);
// The Direct3D feature level a device of these abilities stands for (0xB100 is 11.1); 0 below
// 11.0.
uint32_t GetMaxFeatureLevel(const SysInfoVulkanDevice& device);

// The desktop monitors of a survey; each is claimed by one output at most.
struct SurveyDisplays {
  SysInfoDisplay list[16];
  int count;
  bool claimed[16];
};
// The SDL display of an output: the one named as its EDID's monitor name or as the output
// itself without its card ("DP-1"); -1 when none is left.
int FindDisplayDeviceOfMonitor(const char* connector, const char* productName, SurveyDisplays* displays);
// Builds the record of one output and appends it to the adapter's "display_devices"; false
// (and no record) when the output is not connected or gives no EDID.
bool AddMonitor(const char* connector, qvJSONNode* adapter, SurveyDisplays* displays);
