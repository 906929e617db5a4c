#pragma once
// Looking up existing script strings without creating them.

#include <cstdint>

// Not built yet: the id of the existing script string equal to the text lower-cased, else 0.
uint32_t SL_FindLowercaseString(const char* text);
