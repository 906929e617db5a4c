/*
 * Serves the middleware's allocate, reallocate and free hooks from one small heap over a static
 * arena, with each heap call made under the same critical section. zqMemory_InstallHooks attaches
 * the heap, so it has to run before the other three are used.
 */
#include "online/platform/zq_memory.h"

#include "core/memory/small_heap.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "online/services/foundation/qv_memory.h"

namespace {

struct ZqMemoryGlobals {
  alignas(16) uint8_t arena[ZQ_MEMORY_ARENA_SIZE];
  SmallHeapArena arenaRecord;
  SmallHeap heap;
  bool installed;
};
ZqMemoryGlobals s_zqMemory;

}  // namespace

void* zqMemory_Allocate(size_t size) {
  Sys_EnterCriticalSection(CRITSECT_MIDDLEWARE_MEMORY);
  void* p = SmallHeap_Alloc(&s_zqMemory.heap, size ? size : 1, ZQ_MEMORY_ALIGNMENT, 0);
  Sys_LeaveCriticalSection(CRITSECT_MIDDLEWARE_MEMORY);
  // Raised after the lock is left, so the error path does not run while holding it.
  if (!p) Sys_OutOfMemoryError(ZQ_MEMORY_OUT_OF_MEMORY_CODE);
  return p;
}

void* zqMemory_Reallocate(void* pointer, size_t size) {
  Sys_EnterCriticalSection(CRITSECT_MIDDLEWARE_MEMORY);
  void* p = SmallHeap_Realloc(&s_zqMemory.heap, pointer, size ? size : 1, ZQ_MEMORY_ALIGNMENT, 0);
  Sys_LeaveCriticalSection(CRITSECT_MIDDLEWARE_MEMORY);
  if (!p) Sys_OutOfMemoryError(ZQ_MEMORY_OUT_OF_MEMORY_CODE);
  return p;
}

void zqMemory_Free(void* pointer) {
  if (!pointer) return;
  Sys_EnterCriticalSection(CRITSECT_MIDDLEWARE_MEMORY);
  SmallHeap_Free(&s_zqMemory.heap, pointer);
  Sys_LeaveCriticalSection(CRITSECT_MIDDLEWARE_MEMORY);
}

void zqMemory_InstallHooks() {
  if (s_zqMemory.installed) return;
  Sys_InitCriticalSections();
  // The hooks are set before the heap is attached; holding the lock makes an allocation from
  // another thread wait until the arena is ready.
  Sys_EnterCriticalSection(CRITSECT_MIDDLEWARE_MEMORY);
  qvMemory::setAllocateHook(zqMemory_Allocate);
  qvMemory::setDeallocateHook(zqMemory_Free);
  qvMemory::setReallocateHook(zqMemory_Reallocate);
  SmallHeap_InitArena(&s_zqMemory.arenaRecord, s_zqMemory.arena, sizeof(s_zqMemory.arena));
  SmallHeap_Attach(&s_zqMemory.heap, &s_zqMemory.arenaRecord, SMALL_HEAP_UP);
  s_zqMemory.installed = true;
  Sys_LeaveCriticalSection(CRITSECT_MIDDLEWARE_MEMORY);
}
