#pragma once
// What the survey asks of the machine beyond its files: the processor's CPUID, the Vulkan
// driver's devices and SDL's monitors. The report asks the machine; a test hands in its own.

#include <cstdint>

#include "online/services/foundation/qv_json_node.h"
#include "platform/sysinfo_linux.h"

struct SurveySources {
  void (*cpuId)(uint32_t leaf, uint32_t subleaf, uint32_t out[4]);
  int (*vulkanDevices)(SysInfoVulkanDevice* out, int max);
  int (*displays)(SysInfoDisplay* out, int max);
  const char* pciIds;  // the PCI id list the adapters are named from; null: the system's
};

// Null: the machine's own. The record must outlive the builds.
void HardwareReport_SetSources(const SurveySources* sources);
const SurveySources& HardwareReport_GetSources();
// A member read back as an unsigned number; a missing one is added as null (and reads 0).
uint64_t HardwareReport_ReadUInt64(qvJSONNode* object, const char* name);
