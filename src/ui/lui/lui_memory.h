#pragma once
// The UI's memory blocks, the heap over them, and when its collector runs.

#include <cstddef>
#include <cstdint>

struct lua_State;
struct LUIHeap;

constexpr size_t LUI_MAIN_BLOCK_SIZE = 0x900000;
constexpr size_t LUI_FRONTEND_BLOCK_SIZE = 0x700000;
constexpr size_t LUI_EXTRA_BLOCK_SIZE = 0x180000;
constexpr size_t LUI_FRONTEND_GC_THRESHOLD = 0x100000;
constexpr size_t LUI_INGAME_GC_THRESHOLD = 681984;
constexpr int LUI_GC_WORKER_FULL = 1;

void LUI_AllocMainBlock();
void* LUI_AllocBlock(size_t size, const char* name);
// The front end's memory (its block, the extra block, the overflow pools): committed pages of
// their own, given back once the front-end zone went and no state holds them.
constexpr int LUI_FRONTEND_ALLOC_COUNT = 4;
void* LUI_AllocFrontendMemory(size_t size);
// Gives back what the front end's last unload left to a state that was still open (after it
// closed).
void LUI_ReleaseRetiredFrontendMemory();
// The heap's block callback: the "LUI_Main" block once per start, then none.
void* LUI_TakeMainBlock(size_t* size);
void LUI_HeapOutOfMemory(size_t size);
LUIHeap* LUI_GetHeap();
void LUI_CreateHeap();

void LUI_FrontendZoneLoaded();
void LUI_FrontendZoneUnloaded();
bool LUI_FrontendBlockExists();
void LUI_AddFrontendBlock();
void LUI_AddFrontendExtraBlock();
void LUI_ClearMemoryFlags();
size_t LUI_GetMemoryTotal();
size_t LUI_GetBytesFree();
void LUI_ReportMemory();

void LUI_CollectIfLowMemory(lua_State* L);
void LUI_CollectIfBelow(lua_State* L, size_t threshold);
void LUI_CollectGarbage();
// One full collection, protected when it starts from the engine.
void LUI_FullCollect(lua_State* L);
void LUI_QueueGarbageCollection();
void LUI_WorkerGarbageCollect(const void* record);
bool LUI_IsGcWorkAllowed();
void LUI_SetGcWorkAllowed(bool allowed);
void LUI_ClearGcCommandArg();
void LUI_SuspendForError();
void LUI_ResumeAfterError();
// For tests: the block the heap takes (null restores the reserved "LUI_Main" block).
void LUI_SetMainBlockForTest(void* memory, size_t size);
