#include "sysinfo/hardware_report.h"

#include <exception>
#include <string>

#include "platform/clock.h"
#include "platform/sysinfo_linux.h"
#include "sysinfo/survey_utils.h"

struct HardwareReportGlobals {
  const char* root = SYSINFO_MACHINE_ROOT;
};
static HardwareReportGlobals s_hardwareReport;

void HardwareReport_SetRoot(const char* root) { s_hardwareReport.root = root ? root : SYSINFO_MACHINE_ROOT; }
const char* HardwareReport_GetRoot() { return s_hardwareReport.root; }

bool HardwareReport_WriteMember(qvJSONNode* object, const char* name, const qvJSONNode& value) {
  qvJSONObject* members = object->getObject();
  qvJSONNode* member = members ? members->getOrAdd(name) : nullptr;
  if (!member) return false;
  member->assign(value);
  return true;
}

// The member of that name, made when missing; each value is set in place rather than copied in.
static qvJSONNode* HardwareReport_Member(qvJSONNode* object, const char* name) {
  qvJSONObject* members = object->getObject();
  return members ? members->getOrAdd(name) : nullptr;
}

bool HardwareReport_WriteString(qvJSONNode* object, const char* name, const char* text) {
  qvJSONNode* member = HardwareReport_Member(object, name);
  if (member) member->initFromString(text);
  return member != nullptr;
}

bool HardwareReport_WriteBool(qvJSONNode* object, const char* name, bool flag) {
  qvJSONNode* member = HardwareReport_Member(object, name);
  if (member) member->initFromBool(flag);
  return member != nullptr;
}

bool HardwareReport_WriteInt64(qvJSONNode* object, const char* name, int64_t number) {
  qvJSONNode* member = HardwareReport_Member(object, name);
  if (member) member->initFromInt64(number);
  return member != nullptr;
}

bool HardwareReport_WriteUInt64(qvJSONNode* object, const char* name, uint64_t number) {
  qvJSONNode* member = HardwareReport_Member(object, name);
  if (member) member->initFromUInt64(number);
  return member != nullptr;
}

// A builder that runs out of memory loses its own keys, not the report.
template <typename Builder>
static void HardwareReport_Run(Builder builder, qvJSONNode* system) {
  try {
    builder(system);
  } catch (const std::exception&) {
  }
}

bool BuildHardwareReport(qvJSONNode* root) {
  try {
    char uuid[64];
    CreateUuidString(uuid, sizeof(uuid));
    HardwareReport_WriteInt64(root, "data_version", HARDWARE_REPORT_DATA_VERSION);
    HardwareReport_WriteString(root, "client_version", HARDWARE_REPORT_CLIENT_VERSION);
    HardwareReport_WriteString(root, "report_uuid", uuid);
    HardwareReport_WriteString(root, "report_datetime",
                               FormatUtcTime(static_cast<time_t>(Plat_UnixTimeSeconds())).c_str());
    qvJSONNode system(QV_JSON_OBJECT);
    HardwareReport_Run(AddSystemIdentity, &system);
    HardwareReport_Run(AddBatteryInfo, &system);
    HardwareReport_Run(AddMemorySize, &system);
    HardwareReport_Run(AddBiosInfo, &system);
    HardwareReport_Run(AddVirtualMachineInfo, &system);
    HardwareReport_Run(AddOperatingSystem, &system);
    HardwareReport_Run(AddProcessors, &system);
    HardwareReport_Run(AddGraphicsAdapters, &system);
    HardwareReport_Run(AddAudioAdapters, &system);
    HardwareReport_Run(AddInputDevices, &system);
    HardwareReport_Run(AddStorageDevices, &system);
    HardwareReport_Run(AddBluetoothRadio, &system);
    HardwareReport_WriteMember(root, "system", system);
  } catch (const std::exception&) {
  }
  return true;
}
