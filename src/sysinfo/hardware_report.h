#pragma once
// The hardware report: one JSON document that describes the machine, built at start-up for the
// online services. Every fact is read on its own; a fact that cannot be read leaves its key out
// and is recorded in the survey log, and nothing a reader meets escapes the build.

#include <cstdint>

#include "online/services/foundation/qv_json_node.h"

constexpr int64_t HARDWARE_REPORT_DATA_VERSION = 3;
constexpr const char* HARDWARE_REPORT_CLIENT_VERSION = "2.3.0.0";

// Fills an object node with "data_version", "client_version", "report_uuid",
// "report_datetime" and "system"; members already there are replaced. Always true.
bool BuildHardwareReport(qvJSONNode* root);

// Where the builders read the machine: "/" unless a test points them at a fixture tree. The
// text must outlive the builds.
void HardwareReport_SetRoot(const char* root);
const char* HardwareReport_GetRoot();

// Writes one member of an object node: a copy of value, replacing a member of that name.
bool HardwareReport_WriteMember(qvJSONNode* object, const char* name, const qvJSONNode& value);
bool HardwareReport_WriteString(qvJSONNode* object, const char* name, const char* text);
bool HardwareReport_WriteBool(qvJSONNode* object, const char* name, bool value);
bool HardwareReport_WriteInt64(qvJSONNode* object, const char* name, int64_t value);
bool HardwareReport_WriteUInt64(qvJSONNode* object, const char* name, uint64_t value);

// The section builders, in the order the report runs them. Each takes the "system" object and
// returns a success flag that the report does not use.
bool AddSystemIdentity(qvJSONNode* system);
bool AddBatteryInfo(qvJSONNode* system);
bool AddMemorySize(qvJSONNode* system);
bool AddBiosInfo(qvJSONNode* system);
bool AddVirtualMachineInfo(qvJSONNode* system);
bool AddOperatingSystem(qvJSONNode* system);
bool AddProcessors(qvJSONNode* system);
bool AddGraphicsAdapters(qvJSONNode* system);
void AddAudioAdapters(qvJSONNode* system);
bool AddInputDevices(qvJSONNode* system);
bool AddStorageDevices(qvJSONNode* system);
bool AddBluetoothRadio(qvJSONNode* system);
