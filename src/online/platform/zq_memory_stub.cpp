#include "online/platform/zq_memory.h"

#include <cstdlib>

#include "online/services/foundation/qv_memory.h"

// Not built yet: the C heap in place of the game's 512 KiB arena under its lock.
void* zqMemory_Allocate(size_t size) { return malloc(size ? size : 1); }
void* zqMemory_Reallocate(void* pointer, size_t size) { return realloc(pointer, size ? size : 1); }
void zqMemory_Free(void* pointer) { free(pointer); }

void zqMemory_InstallHooks() {
  qvMemory::setAllocateHook(zqMemory_Allocate);
  qvMemory::setDeallocateHook(zqMemory_Free);
  qvMemory::setReallocateHook(zqMemory_Reallocate);
}
