// The UI's element construction and collection against plain Lua tables with a metatable, and
// the UI heap against glibc's realloc, in the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "ui/lui/lui.h"
#include "ui/lui/lui_heap.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

// Each element is a loop local, so it is garbage once its pass ends, and the closing full
// collection reclaims all 1,000 inside the timed chunk. Without it the heap would carry one
// iteration's garbage into the next.
constexpr char kElements[] = "for i = 1, 1000 do local e = ConstructLUIElement() end collectgarbage('collect')";
// The metatable is made once per chunk and shared by the 1,000 tables, so a pass of the loop
// creates three tables: the object and its two empty members.
constexpr char kTables[] =
    "local mt = { __index = {}, __newindex = {} } "
    "for i = 1, 1000 do local t = setmetatable({ m_references = {}, m_eventHandlers = {} }, mt) end "
    "collectgarbage('collect')";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

lua_State* CreateBenchState() {
  lua_State* L = LUI_CreateLuaState();
  // require looks in package.preload first, so a request for LUI.LUI gets this empty loader and no
  // UI script is run from there.
  luaL_dostring(L, "package.preload['LUI.LUI'] = function() end");
  return L;
}

void RunChunk(lua_State* L, const char* code) {
  // The chunk is compiled on each call, so compilation is timed in both construction benchmarks
  // alike.
  luaL_loadstring(L, code);
  // No results are requested, so only a failed call leaves a value, its error message. Popping it
  // keeps the stack level across iterations.
  if (LUI_PCall(L, 0, 0) != 0) lua_pop(L, 1);
}

void BM_LuiConstructAndCollect(benchmark::State& state) {
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(CreateBenchState, LUI_CloseLuaState);
  lua_State* L = LUI_GetLuaState();
  for (auto _ : state) RunChunk(L, kElements);
  // Both construction benchmarks use s_block, so the runtime is torn down here before the next one
  // is built in the same memory.
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
}

// The same state, heap and collection as the elements: only the construction differs.
void BM_LuaSetmetatableAndCollect(benchmark::State& state) {
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(CreateBenchState, LUI_CloseLuaState);
  lua_State* L = LUI_GetLuaState();
  for (auto _ : state) RunChunk(L, kTables);
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
}

// One sequence of requests: grow, shrink and free, the way a script VM's tables and strings do.
struct Request {
  int slot;
  size_t size;
};
std::vector<Request> MakeRequests() {
  // The fixed seed gives both allocators the same 20,000 requests on every run.
  std::mt19937 rng(3);
  std::vector<Request> requests(20000);
  for (Request& r : requests) {
    r.slot = static_cast<int>(rng() % 512);
    // About one request in four has size 0 and means free; the others ask for 16 to 2063 bytes. A
    // slot may be hit again while it is full, which makes the request a resize, or freed while it
    // is empty.
    r.size = rng() % 4 == 0 ? 0 : 16 + rng() % 2048;
  }
  return requests;
}

void BM_LuiHeapRealloc(benchmark::State& state) {
  alignas(16) static uint8_t block[8 << 20];
  const std::vector<Request> requests = MakeRequests();
  for (auto _ : state) {
    // Each iteration starts with a new heap over the same static block, so its set-up is part of
    // the measured time.
    LUIHeap heap;
    LUI_HeapInit(&heap, nullptr, nullptr);
    LUI_HeapAddBlock(&heap, block, sizeof(block));
    void* slots[512] = {};
    // The result replaces the slot's pointer because a resize may move the block. Size 0 goes
    // through the same call, as in Lua's allocator contract, where it frees the block and gives
    // null.
    for (const Request& r : requests) slots[r.slot] = LUI_HeapLuaAlloc(&heap, slots[r.slot], 0, r.size);
    for (void* p : slots) LUI_HeapFree(&heap, p);
    benchmark::DoNotOptimize(slots);
  }
}

void BM_GlibcRealloc(benchmark::State& state) {
  const std::vector<Request> requests = MakeRequests();
  for (auto _ : state) {
    void* slots[512] = {};
    for (const Request& r : requests) {
      // What realloc does with size 0 depends on the C library, so the free is explicit. The slot
      // must then become null: a later realloc of null allocates, and the final free of null does
      // nothing.
      if (r.size == 0) {
        free(slots[r.slot]);
        slots[r.slot] = nullptr;
      } else {
        slots[r.slot] = realloc(slots[r.slot], r.size);
      }
    }
    for (void* p : slots) free(p);
    benchmark::DoNotOptimize(slots);
  }
}

BENCHMARK(BM_LuiConstructAndCollect);
BENCHMARK(BM_LuaSetmetatableAndCollect);
BENCHMARK(BM_LuiHeapRealloc);
BENCHMARK(BM_GlibcRealloc);

}  // namespace

BENCHMARK_MAIN();
