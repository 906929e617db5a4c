// Not built yet: the sections of the report past identity, memory, battery and BIOS. The
// virtual-machine section always writes its object, so its stand-in writes it empty.
#include "sysinfo/hardware_report.h"

bool AddVirtualMachineInfo(qvJSONNode* system) {
  HardwareReport_WriteMember(system, "virtual_machine", qvJSONNode(QV_JSON_OBJECT));
  return true;
}
bool AddOperatingSystem(qvJSONNode*) { return false; }
bool AddProcessors(qvJSONNode*) { return false; }
bool AddGraphicsAdapters(qvJSONNode*) { return true; }
