// Not built yet: the sections of the report past the graphics adapters.
#include "sysinfo/hardware_report.h"

void AddAudioAdapters(qvJSONNode*) {}
bool AddInputDevices(qvJSONNode*) { return false; }
bool AddStorageDevices(qvJSONNode*) { return true; }
bool AddBluetoothRadio(qvJSONNode*) { return false; }
