#include "sysinfo/system_identity.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/sysinfo_linux.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_log.h"
#include "sysinfo/survey_utils.h"

constexpr const char* SYSTEM_CONTEXT = "system_linux";
constexpr const char* SYSTEM_FILE = __FILE__;
// Room for one firmware or identity text.
constexpr size_t SYSTEM_TEXT_SIZE = 1024;

// Filled on the survey's thread during the first build, only read afterwards: no lock.
struct MachineIdState {
  bool computed;
  bool valid;
  uint8_t identifier[16];
  char text[SURVEY_UUID_TEXT_SIZE];  // the identifier as text, made once: each volume's uuid needs it
};
static MachineIdState s_machineId;

static void System_LogError(int32_t level, uint32_t line, int error) {
  LogSurveyError(level, SYSTEM_CONTEXT, SYSTEM_FILE, line, Win32Error(static_cast<uint32_t>(error)));
}

// A DMI field as text; an error value when it cannot be read.
static int System_ReadDmi(const char* field, std::string* out) {
  char text[SYSTEM_TEXT_SIZE];
  int error = SysInfo_ReadDmiField(HardwareReport_GetRoot(), field, text, sizeof(text));
  out->assign(error ? "" : text);
  return error;
}

static void MachineId_Compute() {
  s_machineId.computed = true;
  const char* root = HardwareReport_GetRoot();
  // The hardware identifier: unreadable without privileges on most systems, which is normal.
  std::string hardware;
  if (int error = SysInfo_HasDmi(root)) System_LogError(SURVEY_LEVEL_ERROR, __LINE__, error);
  else System_ReadDmi("product_uuid", &hardware);
  std::string installation;
  char text[SYSTEM_TEXT_SIZE];
  if (int error = SysInfo_ReadMachineId(root, text, sizeof(text)))
    System_LogError(SURVEY_LEVEL_ERROR, __LINE__, error);
  else
    installation = text;
  const std::string joined = hardware + installation;
  if (!joined.empty() && HashString(joined.c_str(), s_machineId.identifier)) {
    s_machineId.valid = true;
    return;
  }
  char uuidText[64];
  CreateUuidString(uuidText, sizeof(uuidText));
  SurveyUuid uuid;
  if (UuidFromText(&uuid, uuidText)) {
    memcpy(s_machineId.identifier, &uuid, sizeof(uuid));
    s_machineId.valid = true;
  }
}

bool GetMachineId(uint8_t out[16]) {
  if (!s_machineId.computed) MachineId_Compute();
  if (s_machineId.valid) memcpy(out, s_machineId.identifier, 16);
  return s_machineId.valid;
}

bool GetMachineIdString(std::string* out) {
  out->clear();
  SurveyUuid uuid;
  if (!GetMachineId(reinterpret_cast<uint8_t*>(&uuid))) return false;
  if (!s_machineId.text[0] && !UuidToText(s_machineId.text, sizeof(s_machineId.text), uuid)) return false;
  out->assign(s_machineId.text);
  return true;
}

void MachineId_Reset() { s_machineId = MachineIdState{}; }

bool AddSystemIdentity(qvJSONNode* system) {
  std::string uuid;
  if (GetMachineIdString(&uuid)) HardwareReport_WriteString(system, "uuid", uuid.c_str());
  if (int error = SysInfo_HasDmi(HardwareReport_GetRoot())) {
    System_LogError(SURVEY_LEVEL_ERROR, __LINE__, error);
    return true;
  }
  std::string text;
  if (int error = System_ReadDmi("product_name", &text)) System_LogError(SURVEY_LEVEL_WARNING, __LINE__, error);
  else HardwareReport_WriteString(system, "model", TrimLeft(TrimRight(text)).c_str());
  if (int error = System_ReadDmi("sys_vendor", &text)) System_LogError(SURVEY_LEVEL_WARNING, __LINE__, error);
  else HardwareReport_WriteString(system, "manufacturer", TrimLeft(TrimRight(text)).c_str());
  return true;
}

bool AddBatteryInfo(qvJSONNode* system) {
  bool present = false;
  int error = SysInfo_ReadBatteryPresent(HardwareReport_GetRoot(), &present);
  if (error) {
    // A kernel without the power-supply class is normal on some systems.
    if (error != ENOENT) System_LogError(SURVEY_LEVEL_ERROR, __LINE__, error);
    return false;
  }
  HardwareReport_WriteBool(system, "has_battery", present);
  return true;
}

bool AddMemorySize(qvJSONNode* system) {
  const char* root = HardwareReport_GetRoot();
  uint64_t total = 0;
  int modules = 0;
  int error = SysInfo_ReadMemoryModules(root, &total, &modules);
  if (error == EINVAL || error == EOVERFLOW || error == E2BIG) {
    // A module of unknown size: a sum without it would be wrong.
    System_LogError(SURVEY_LEVEL_ERROR, __LINE__, error);
    return false;
  }
  // Without the firmware's tables (they need privileges), the memory the kernel manages.
  if (error && (error = SysInfo_ReadMemTotal(root, &total)) != 0) {
    System_LogError(SURVEY_LEVEL_ERROR, __LINE__, error);
    return false;
  }
  HardwareReport_WriteUInt64(system, "memory_size", total);
  return true;
}

bool AddBiosInfo(qvJSONNode* system) {
  if (int error = SysInfo_HasDmi(HardwareReport_GetRoot())) {
    System_LogError(SURVEY_LEVEL_ERROR, __LINE__, error);
    return false;
  }
  static const struct {
    const char* field;
    const char* key;
  } fields[] = {{"bios_vendor", "manufacturer"}, {"bios_version", "version"}, {"bios_date", "release_date"}};
  qvJSONNode bios(QV_JSON_OBJECT);
  std::string text;
  for (const auto& f : fields) {
    if (int error = System_ReadDmi(f.field, &text)) System_LogError(SURVEY_LEVEL_WARNING, __LINE__, error);
    else HardwareReport_WriteString(&bios, f.key, text.c_str());
  }
  HardwareReport_WriteMember(system, "bios", bios);
  return true;
}
