#pragma once
// Script strings: interned texts named by 32-bit ids with reference counts.

#include <cstdint>

// Not built yet: interns the text, adds one reference and the user bits, returns its id.
uint32_t SL_GetString(const char* text, uint32_t userMask);
// Not built yet: the interned text of an id (null for id 0).
const char* SL_ConvertToString(uint32_t id);
// Not built yet: drops one reference of the id, freeing the string at zero.
void SL_RemoveRefToString(uint32_t id);
