#pragma once
// The operating system's random source, of cryptographic quality.

#include <cstddef>

// Fills count bytes; false when the kernel's source could not give them all.
bool Plat_FillRandom(void* destination, size_t count);
