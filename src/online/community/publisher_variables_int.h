#pragma once
// The publisher's integer variables: switches and tunings by name hash.

#include <cstdint>

// Not built yet: an integer variable by name hash; the default until the files have arrived
// or when they do not hold it.
int PublisherVariables_GetInt(uint32_t nameHash, int defaultValue);

// Tests: an integer variable's value (at most 16 are kept), and forgetting them all.
void PublisherVariables_SetIntForTest(uint32_t nameHash, int value);
void PublisherVariables_ResetIntsForTest();
