#pragma once
// A machine of the tests' own for the survey: CPUID from a table of leaves, Vulkan devices and
// desktop monitors from lists. Leaves not in the table read as zeros.

#include <cstdint>
#include <vector>

#include "sysinfo/survey_sources.h"

namespace q7test {

struct CpuidRow {
  uint32_t leaf, subleaf;
  uint32_t eax, ebx, ecx, edx;
};

struct SurveyTestMachine {
  std::vector<CpuidRow> cpuid;
  std::vector<SysInfoVulkanDevice> vulkan;
  std::vector<SysInfoDisplay> displays;
  const char* pciIds = "/nonexistent/pci.ids";
};

inline SurveyTestMachine*& CurrentSurveyTestMachine() {
  static SurveyTestMachine* machine = nullptr;
  return machine;
}

// Points the survey at machine (null: the real one again); the machine must outlive the builds.
inline void UseSurveyTestMachine(SurveyTestMachine* machine) {
  static SurveySources sources;
  CurrentSurveyTestMachine() = machine;
  if (!machine) {
    HardwareReport_SetSources(nullptr);
    return;
  }
  sources.cpuId = [](uint32_t leaf, uint32_t subleaf, uint32_t out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    for (const CpuidRow& r : CurrentSurveyTestMachine()->cpuid) {
      if (r.leaf != leaf || r.subleaf != subleaf) continue;
      out[0] = r.eax, out[1] = r.ebx, out[2] = r.ecx, out[3] = r.edx;
    }
  };
  sources.vulkanDevices = [](SysInfoVulkanDevice* out, int max) {
    int n = 0;
    for (const auto& d : CurrentSurveyTestMachine()->vulkan)
      if (n < max) out[n++] = d;
    return n;
  };
  sources.displays = [](SysInfoDisplay* out, int max) {
    int n = 0;
    for (const auto& d : CurrentSurveyTestMachine()->displays)
      if (n < max) out[n++] = d;
    return n;
  };
  sources.pciIds = machine->pciIds;
  HardwareReport_SetSources(&sources);
}

}  // namespace q7test
