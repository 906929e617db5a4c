#include "ui/lui/lui_memory.h"

#include <atomic>

extern "C" {
#include <lua.h>
}

#include "core/memory/mem_heap.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "render/frontend/r_workers.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_heap.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr uint32_t LUI_VMEM_KIND = 4;

// Allocations of the front end's memory, given back together: the zone's own, or those of two
// unloads that a state open in game outlived.
constexpr int LUI_RETIRED_ALLOC_COUNT = 2 * LUI_FRONTEND_ALLOC_COUNT;
struct LUIFrontendMemory {
  void* blocks[LUI_RETIRED_ALLOC_COUNT];
  int count;
};

struct LUIMemoryGlobals {
  LUIHeap heap;
  void* mainBlock;
  size_t mainSize;
  void* testBlock;
  size_t testSize;
  void* frontendBlock;
  void* extraBlock;
  bool mainHandedOut;
  // Set while the database thread builds a block, so that no frame adds it half made.
  std::atomic<bool> frontendAdded;
  std::atomic<bool> extraAdded;
  bool gcWorkAllowed;
  std::atomic<bool> gcPending;
  int32_t gcCommandArg;
  // What the front end's zone holds now, and what its last unload left to a state still open.
  LUIFrontendMemory live;
  LUIFrontendMemory retired;
};
LUIMemoryGlobals s_luiMemory;

void LUI_FreeFrontendMemory(LUIFrontendMemory* memory) {
  for (int i = 0; i < memory->count; i++) Mem_VirtualFree(memory->blocks[i]);
  *memory = {};
}

int LUI_GcFn(lua_State* L) {
  const int what = static_cast<int>(reinterpret_cast<intptr_t>(lua_touserdata(L, 1)));
  lua_gc(L, what, 0);
  return 0;
}

// A finaliser may raise, so an engine-side collection is a protected call. Every collection
// leaves the collector stopped again: the VM restarts it after a cycle.
void LUI_Collect(lua_State* L, int what) {
  if (LUI_InCFunction()) {
    lua_gc(L, what, 0);
  } else if (LUI_CPCall(L, LUI_GcFn, reinterpret_cast<void*>(static_cast<intptr_t>(what))) != 0) {
    lua_pop(L, 1);
  }
  lua_gc(L, LUA_GCSTOP, 0);
}

}  // namespace

void LUI_FullCollect(lua_State* L) { LUI_Collect(L, LUA_GCCOLLECT); }

void* LUI_AllocBlock(size_t size, const char*) { return VMem_AllocByKind(size, 16, false, LUI_VMEM_KIND); }

void* LUI_AllocFrontendMemory(size_t size) {
  LUIFrontendMemory& live = s_luiMemory.live;
  if (live.count >= LUI_FRONTEND_ALLOC_COUNT) {
    Com_Error(ERR_FATAL, "LUI: more than %d front-end allocations", LUI_FRONTEND_ALLOC_COUNT);
  }
  void* memory = Mem_VirtualAllocCommitted(size);
  live.blocks[live.count++] = memory;
  return memory;
}

void LUI_ReleaseRetiredFrontendMemory() { LUI_FreeFrontendMemory(&s_luiMemory.retired); }

void LUI_AllocMainBlock() {
  s_luiMemory.mainSize = LUI_MAIN_BLOCK_SIZE;
  s_luiMemory.mainBlock = LUI_AllocBlock(LUI_MAIN_BLOCK_SIZE, "LUI_Main");
}

void LUI_SetMainBlockForTest(void* memory, size_t size) {
  s_luiMemory.testBlock = memory;
  s_luiMemory.testSize = size;
}

void* LUI_TakeMainBlock(size_t* size) {
  if (s_luiMemory.mainHandedOut) return nullptr;
  s_luiMemory.mainHandedOut = true;
  if (s_luiMemory.testBlock) {
    *size = s_luiMemory.testSize;
    return s_luiMemory.testBlock;
  }
  *size = s_luiMemory.mainSize;
  return s_luiMemory.mainBlock;
}

void LUI_HeapOutOfMemory(size_t) { LUI_ReportMemory(); }

LUIHeap* LUI_GetHeap() { return &s_luiMemory.heap; }

void LUI_CreateHeap() { LUI_HeapInit(&s_luiMemory.heap, LUI_TakeMainBlock, LUI_HeapOutOfMemory); }

void LUI_FrontendZoneLoaded() {
  if (!s_luiMemory.frontendBlock) {
    s_luiMemory.frontendAdded = true;
    s_luiMemory.frontendBlock = LUI_AllocFrontendMemory(LUI_FRONTEND_BLOCK_SIZE);
    LUI_AllocOverflowPools();
    s_luiMemory.frontendAdded = false;
  }
  const LuaFile* main = LUI_FindLuaFile(LUI_MAIN_FILE);
  if (!s_luiMemory.extraBlock && main && main->strippingType == 0) {
    s_luiMemory.extraAdded = true;
    s_luiMemory.extraBlock = LUI_AllocFrontendMemory(LUI_EXTRA_BLOCK_SIZE);
    s_luiMemory.extraAdded = false;
  }
}

void LUI_FrontendZoneUnloaded() {
  LUI_Lock("LUI_FrontendZoneUnloaded");
  if (LUI_IsFrontend()) {
    // The menus go with the UI, and no closing of theirs gives their key focus back.
    LUI_ClearInputFocus(0);
    LUI_Shutdown();
  }
  LUI_ForgetOverflowPools();
  s_luiMemory.frontendBlock = nullptr;
  s_luiMemory.extraBlock = nullptr;
  // The memory goes back now, or, while a state that may hold records of the overflow pools is
  // still open (one started in game), once it closes.
  LUIFrontendMemory& live = s_luiMemory.live;
  LUIFrontendMemory& retired = s_luiMemory.retired;
  // Past two such unloads the memory stays mapped for good rather than freed under a state.
  for (int i = 0; i < live.count && retired.count < LUI_RETIRED_ALLOC_COUNT; i++) {
    retired.blocks[retired.count++] = live.blocks[i];
  }
  live = {};
  if (!LUI_GetLuaState()) LUI_ReleaseRetiredFrontendMemory();
  LUI_Unlock();
}

bool LUI_FrontendBlockExists() { return s_luiMemory.frontendBlock != nullptr; }

void LUI_AddFrontendBlock() {
  if (!LUI_IsFrontend() || !LUI_GetLuaState() || !s_luiMemory.frontendBlock || s_luiMemory.frontendAdded) return;
  s_luiMemory.frontendAdded = true;
  LUI_HeapAddBlock(&s_luiMemory.heap, s_luiMemory.frontendBlock, LUI_FRONTEND_BLOCK_SIZE);
}

void LUI_AddFrontendExtraBlock() {
  if (!LUI_IsFrontend() || !LUI_GetLuaState() || !s_luiMemory.extraBlock || s_luiMemory.extraAdded) return;
  s_luiMemory.extraAdded = true;
  LUI_HeapAddBlock(&s_luiMemory.heap, s_luiMemory.extraBlock, LUI_EXTRA_BLOCK_SIZE);
}

void LUI_ClearMemoryFlags() {
  s_luiMemory.mainHandedOut = false;
  s_luiMemory.frontendAdded = false;
  s_luiMemory.extraAdded = false;
}

size_t LUI_GetMemoryTotal() {
  return LUI_MAIN_BLOCK_SIZE + (s_luiMemory.frontendBlock ? LUI_FRONTEND_BLOCK_SIZE : 0) +
         (s_luiMemory.extraBlock ? LUI_EXTRA_BLOCK_SIZE : 0);
}

size_t LUI_GetBytesFree() { return LUI_HeapBytesFree(&s_luiMemory.heap); }

void LUI_ReportMemory() {
  LUI_Lock("LUI_ReportMemory");
  const size_t total = LUI_GetMemoryTotal();
  const size_t freeBytes = LUI_GetBytesFree();
  const size_t used = total > freeBytes ? total - freeBytes : 0;
  LUI_DebugPrintf("Lua memory used: %d / %d KB\n", static_cast<int>(used / 1024), static_cast<int>(total / 1024));
  LUI_Unlock();
}

void LUI_CollectIfBelow(lua_State* L, size_t threshold) {
  if (L && LUI_GetBytesFree() < threshold) LUI_FullCollect(L);
}

void LUI_CollectIfLowMemory(lua_State* L) {
  LUI_CollectIfBelow(L, LUI_IsFrontend() ? LUI_FRONTEND_GC_THRESHOLD : LUI_INGAME_GC_THRESHOLD);
}

void LUI_CollectGarbage() {
  LUI_Lock("LUI_CollectGarbage");
  if (lua_State* L = LUI_GetLuaState()) LUI_FullCollect(L);
  LUI_Unlock();
}

void LUI_QueueGarbageCollection() {
  if (!LUI_TryLock("LUI_QueueGarbageCollection")) return;
  // The job clears its flag while its queue still counts it, until the worker that ran it gives
  // its place back (late when that worker loses its processor): a job added before then would
  // overflow the queue of one.
  const bool queueHeld = R_GetWorkerCmdQueue(WRKCMD_LUI_GC)->pendingCount.load() > 0;
  if (LUI_GetLuaState() && !queueHeld && !s_luiMemory.gcPending.exchange(true)) {
    s_luiMemory.gcCommandArg = 0;
    R_SetWorkerCmdHandler(WRKCMD_LUI_GC, LUI_WorkerGarbageCollect);
    R_AddWorkerCmd(WRKCMD_LUI_GC, &s_luiMemory.gcCommandArg);
  }
  LUI_Unlock();
}

void LUI_WorkerGarbageCollect(const void* record) {
  int32_t arg = 0;
  if (record) arg = *static_cast<const int32_t*>(record);
  LUI_Lock("LUI_WorkerGarbageCollect");
  s_luiMemory.gcPending = false;
  lua_State* L = LUI_GetLuaState();
  if (s_luiMemory.gcWorkAllowed && L) LUI_Collect(L, arg == LUI_GC_WORKER_FULL ? LUA_GCCOLLECT : LUA_GCSTEP);
  LUI_Unlock();
}

bool LUI_IsGcWorkAllowed() { return s_luiMemory.gcWorkAllowed; }
void LUI_SetGcWorkAllowed(bool allowed) { s_luiMemory.gcWorkAllowed = allowed; }
void LUI_ClearGcCommandArg() { s_luiMemory.gcCommandArg = 0; }

void LUI_SuspendForError() {
  if (LUI_TryLock("LUI_SuspendForError")) {
    s_luiMemory.gcWorkAllowed = false;
    LUI_ReleaseLock();
  }
}

void LUI_ResumeAfterError() {
  LUI_Lock("LUI_ResumeAfterError");
  s_luiMemory.gcWorkAllowed = true;
  LUI_Unlock();
}
