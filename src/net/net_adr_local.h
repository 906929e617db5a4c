#pragma once
// Internals of the address registry shared with its tests.

#include <cstdint>

// One used entry's step of the failure pass, given the connection state of its handle:
// starts, clears or checks its failure deadline. True when the entry is to be released.
bool NET_FailurePassStep(int connectionState, uint32_t now, int timeoutMs, uint32_t* failedDeadline,
                         uint32_t* countdown);
