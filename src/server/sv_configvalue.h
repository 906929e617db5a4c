#pragma once
// Key and value pairs kept in a range of configstrings.

#include <cstdint>

// Keys in first .. first + count - 1, each value count places after its key: a slot that
// holds the key, or else the first empty one, takes it. A full range is a level-1 error.
void SV_SetConfigValueForKey(int first, int count, const char* key, const char* value);
// Every configuration variable whose flags meet the mask, as its hash text and value.
void Dvar_SetConfigValuesForFlags(int firstConfigString, int slotCount, uint32_t mask);
