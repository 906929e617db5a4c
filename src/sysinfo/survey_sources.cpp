#include "sysinfo/survey_sources.h"

#include "sysinfo/hardware_report.h"

static const SurveySources s_machineSources = {SysInfo_CpuId, SysInfo_ListVulkanDevices, SysInfo_ListDisplays, nullptr};
static const SurveySources* s_surveySources = &s_machineSources;

void HardwareReport_SetSources(const SurveySources* sources) {
  s_surveySources = sources ? sources : &s_machineSources;
}
const SurveySources& HardwareReport_GetSources() { return *s_surveySources; }

uint64_t HardwareReport_ReadUInt64(qvJSONNode* object, const char* name) {
  qvJSONObject* members = object->getObject();
  qvJSONNode* member = members ? members->getOrAdd(name) : nullptr;
  return member ? member->getUInt64() : 0;
}
