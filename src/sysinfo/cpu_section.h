#pragma once
// The processor section's parts that the tests take one at a time.

#include <cstdint>

#include "online/services/foundation/qv_json_node.h"

// The package count, and "core_count" and "thread_count" where CPUID left them missing.
bool GetProcessorTopology(int* packages, qvJSONNode* cpu);
bool GetMaxProcessorFrequency(uint64_t* hz);
