#pragma once
// The publisher's integer variables: switches and tunings by name hash.

#include <cstdint>

// An integer publisher setting by name hash; the default when no such setting is registered.
int PublisherVariables_GetInt(uint32_t nameHash, int defaultValue);

// Tests: a setting's value (the settings registered first when they are not), and every
// publisher setting back at its default.
void PublisherVariables_SetIntForTest(uint32_t nameHash, int value);
void PublisherVariables_ResetIntsForTest();
