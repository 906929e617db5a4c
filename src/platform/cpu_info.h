#pragma once
// The machine as the system information measures it: CPUID, processor cores and speeds from
// sysfs and /proc, memory from sysinfo(2), video adapters from the DRM sysfs.

#include <cstdint>

struct PlatCpuIdResult {
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
};

// False (and zeros) when the processor does not have the leaf.
bool Plat_CpuId(uint32_t leaf, PlatCpuIdResult* out);
// The highest leaf of the range that begins at base (0 or 0x80000000); 0 without CPUID.
uint32_t Plat_CpuIdMaxLeaf(uint32_t base);

// Processor cores: the distinct (package, core) pairs of sysfs; 0 when sysfs does not say.
int Plat_CountPhysicalCores();
// The processors the system has (configured, not only online).
int Plat_GetProcessorCount();
// The highest clock of one processor in MHz: cpufreq, else CPUID leaf 0x16, else /proc/cpuinfo;
// 0 when none of them tells.
uint32_t Plat_GetCpuMaxMHz(int processor);

struct PlatMemoryStatus {
  uint64_t availableVirtual;  // address space the process may still map
  uint64_t availablePhysical;
  uint64_t totalPhysical;
};
bool Plat_GetMemoryStatus(PlatMemoryStatus* out);

constexpr int PLAT_VIDEO_NAME_SIZE = 128;
struct PlatVideoAdapter {
  char name[PLAT_VIDEO_NAME_SIZE];
  uint32_t vendorId;
  uint32_t deviceId;
  uint32_t subsystemId;  // subsystem device id in the high 16 bits, its vendor in the low 16
  uint32_t revision;
  uint64_t dedicatedVideoMemory;
  uint64_t dedicatedSystemMemory;
};
// The DRM cards in card-number order, at most max; -1 when the DRM sysfs is absent. The root
// stands for "/sys/class/drm" and pciIds for the system's PCI id list (null); tests pass their
// own. A card's name is its vendor's ("NVIDIA", "AMD" or "Intel", by the PCI vendor id) and then
// its device's name from the PCI id list, or its kernel driver's name without one.
// Dedicated video memory is read where the driver tells it: amdgpu through sysfs, i915, xe and
// nouveau through their DRM queries; other drivers (the proprietary NVIDIA one among them)
// report 0.
int Plat_ListVideoAdapters(const char* root, const char* pciIds, PlatVideoAdapter* out, int max);
constexpr const char* PLAT_DRM_SYSFS_ROOT = "/sys/class/drm";
