#pragma once
// The publisher's variables: switches and tunings the online service hands out by name hash.

#include <cstdint>

// Not built yet: whether the publisher-variable files have arrived, and an integer variable by
// name hash (the default until they have).
bool PublisherVariables_AreReady();
int PublisherVariables_GetInt(uint32_t nameHash, int defaultValue);

// Tests: the files arrived (or not), and an integer variable's value (at most 16 are kept).
void PublisherVariables_SetReadyForTest(bool ready);
void PublisherVariables_SetIntForTest(uint32_t nameHash, int value);
void PublisherVariables_ResetForTest();
