#pragma once
// The machine identifier: the MD5 digest of the firmware's product uuid followed by the
// installation's machine id, so that it is stable across runs and never either identifier in
// the clear; a random uuid, stable only within the process, when neither can be read. Computed
// on first use and kept for the process.

#include <cstdint>
#include <string>

bool GetMachineId(uint8_t out[16]);
// The identifier as upper-case uuid text; emptied and false when there is none.
bool GetMachineIdString(std::string* out);
// Forgets the kept identifier, so that the next use computes it again (tests).
void MachineId_Reset();
