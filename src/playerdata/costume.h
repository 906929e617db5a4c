#pragma once
// Costumes as text.

#include <cstdint>

// Writes "%d|%d|%d|%d|" of the four words.
void Costume_ToText(const uint32_t* costume, char* buffer, int size);
