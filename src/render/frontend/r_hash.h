#pragma once
// The case-folding name hash of material and model lookups.

#include <cstdint>

uint32_t R_HashStringNoCase(const char* text);
