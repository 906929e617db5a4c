#pragma once
// The game's memory hooks under the online middleware, installed once at start-up right after
// the middleware's memory module.

#include <cstddef>

// Not built yet: installs the hooks below (once; a second call changes nothing).
void zqMemory_InstallHooks();
// Not built yet: the C heap stands in for the game's arena; a size of 0 is taken as 1.
void* zqMemory_Allocate(size_t size);
void* zqMemory_Reallocate(void* pointer, size_t size);
void zqMemory_Free(void* pointer);
