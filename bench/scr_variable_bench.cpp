// Script objects against std::unordered_map and stock Lua 5.1 tables over the same keys:
// finding fields of an object (the byte code names them by interned id, Lua by text through
// lua_getfield), making and removing children, and copying an array of 1000 elements. Compare
// the lines of one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/platform/sys_thread.h"
#include "script/scr_array.h"
#include "script/scr_field.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"

#if Q7_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// Runs three workloads, finding fields, making and removing children, and copying an array, each
// on script objects, on std::unordered_map and, with Q7_BENCH_LUA, on Lua tables. The helpers give
// all sides the same names and the same order of lookups. ResetScript comes first wherever script
// strings or objects are used, so no benchmark inherits what an earlier one left in the pools.
// What an iteration makes it also drops before it ends, which keeps the iterations alike.
constexpr int kCopySize = 1000;

// Field names as scripts use them.
std::vector<std::string> FieldNames(int count) {
  // The stems repeat every 8 names but the number differs, so all names are distinct: 0 gives
  // "origin0" and 8 gives "origin8".
  static const char* const stems[] = {"origin", "angles", "health", "team", "target", "script_", "weapon", "state"};
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.push_back(std::string(stems[i % 8]) + std::to_string(i));
  return out;
}

// The order of lookups: every key, shuffled, so no lookup repeats the one before.
std::vector<int> LookupOrder(int count) {
  // Each index appears four times, so 16 keys make 64 lookups and 1024 make 4096. The fixed seed
  // gives every side with the same count the same order.
  std::vector<int> order;
  for (int r = 0; r < 4; r++) {
    for (int i = 0; i < count; i++) order.push_back(i);
  }
  std::shuffle(order.begin(), order.end(), std::mt19937(29));
  return order;
}

void ResetScript() {
  // The static's initializer runs once, so the main thread is set up only on the first call, while
  // the two resets below run on every call. String ids and objects taken before a reset must not
  // be used after it.
  static const bool ready = (Sys_InitMainThread(), true);
  (void)ready;
  SL_ResetForTest();
  Scr_ResetObjectsForTest();
}

ScriptValue IntValue(int32_t i) {
  // The braces zero the whole value first, so nothing beside the type and the integer is left
  // undefined.
  ScriptValue v{};
  v.type = VAR_INTEGER;
  v.u.intValue = i;
  return v;
}

void BM_Scr_FindVariable(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ResetScript();
  const std::vector<std::string> names = FieldNames(count);
  // A few other objects with fields of their own share the pools, as in a level.
  std::vector<uint32_t> ids;
  std::vector<uint32_t> others;
  // The 32 other objects are made before the measured one and get fields in the same loop, so
  // their children are mixed with its own in the pools. Each takes at most the first 64 names:
  // with 1024 keys that is 32 * 64 = 2048 children beside the 1024 that are looked up.
  for (int k = 0; k < 32; k++) others.push_back(Scr_AllocObject());
  const uint32_t object = Scr_AllocObject();
  for (int i = 0; i < count; i++) {
    ids.push_back(SL_GetString(names[i].c_str(), 0));
    const ScriptValue v = IntValue(i);
    Scr_SetNewVariableValue(object, Scr_GetNewVariable(object, ids.back()), &v);
    if (i < 64) {
      for (uint32_t other : others) Scr_GetNewVariable(other, ids.back());
    }
  }
  const std::vector<int> order = LookupOrder(count);
  for (auto _ : state) {
    int64_t sum = 0;
    // Scr_FindVariable gives an id within the object, which Scr_Child turns into the entry. Adding
    // up the values makes each lookup's result count, so the compiler cannot drop it.
    for (int i : order) sum += Scr_Child(object, Scr_FindVariable(object, ids[i])).value.intValue;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
}
// Each Arg is a separate run, and the function reads it as state.range(0), the number of fields.
BENCHMARK(BM_Scr_FindVariable)->Arg(16)->Arg(1024);

void BM_UnorderedMapFind(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ResetScript();
  const std::vector<std::string> names = FieldNames(count);
  std::vector<uint32_t> ids;
  // The keys are the interned ids, so the map hashes integers and not the names.
  std::unordered_map<uint32_t, int32_t> map;
  for (int i = 0; i < count; i++) {
    ids.push_back(SL_GetString(names[i].c_str(), 0));
    map.emplace(ids.back(), i);
  }
  const std::vector<int> order = LookupOrder(count);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i : order) sum += map.find(ids[i])->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
}
BENCHMARK(BM_UnorderedMapFind)->Arg(16)->Arg(1024);

#if Q7_BENCH_LUA
void BM_Lua_getfield(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string> names = FieldNames(count);
  lua_State* L = luaL_newstate();
  lua_createtable(L, 0, count);
  for (int i = 0; i < count; i++) {
    lua_pushinteger(L, i);
    // The value is on top of the stack and the table just below it, hence -2. lua_setfield pops
    // the value, so the table is on top again for the next name and for the lookups.
    lua_setfield(L, -2, names[i].c_str());
  }
  const std::vector<int> order = LookupOrder(count);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i : order) {
      lua_getfield(L, -1, names[i].c_str());
      sum += lua_tointeger(L, -1);
      lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(sum);
  }
  lua_close(L);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
}
BENCHMARK(BM_Lua_getfield)->Arg(16)->Arg(1024);
#endif

// Children made and removed: the locals and struct fields of short-lived script code.
void BM_Scr_ChildChurn(benchmark::State& state) {
  ResetScript();
  const std::vector<std::string> names = FieldNames(256);
  std::vector<uint32_t> ids;
  // The strings are interned once and their references are kept, so the loop measures making
  // children and not strings.
  for (const std::string& n : names) ids.push_back(SL_GetString(n.c_str(), 0));
  for (auto _ : state) {
    const uint32_t object = Scr_AllocObject();
    for (size_t i = 0; i < ids.size(); i++) {
      const ScriptValue v = IntValue(static_cast<int32_t>(i));
      Scr_SetNewVariableValue(object, Scr_GetNewVariable(object, ids[i]), &v);
    }
    // Every second field is removed by name, 128 of the 256. The other 128 go with the object when
    // its only reference is dropped, so both ways of freeing a child are measured.
    for (size_t i = 0; i < ids.size(); i += 2) Scr_RemoveVariableByName(object, ids[i]);
    Scr_RemoveRefToObject(object);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_Scr_ChildChurn);

void BM_UnorderedMapChurn(benchmark::State& state) {
  ResetScript();
  const std::vector<std::string> names = FieldNames(256);
  std::vector<uint32_t> ids;
  for (const std::string& n : names) ids.push_back(SL_GetString(n.c_str(), 0));
  for (auto _ : state) {
    // The map is made and destroyed inside the iteration, so freeing the remaining 128 entries is
    // timed as it is for the script object.
    std::unordered_map<uint32_t, int32_t> map;
    for (size_t i = 0; i < ids.size(); i++) map.emplace(ids[i], static_cast<int32_t>(i));
    for (size_t i = 0; i < ids.size(); i += 2) map.erase(ids[i]);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_UnorderedMapChurn);

#if Q7_BENCH_LUA
void BM_Lua_TableChurn(benchmark::State& state) {
  const std::vector<std::string> names = FieldNames(256);
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    lua_newtable(L);
    for (size_t i = 0; i < names.size(); i++) {
      lua_pushinteger(L, static_cast<lua_Integer>(i));
      lua_setfield(L, -2, names[i].c_str());
    }
    for (size_t i = 0; i < names.size(); i += 2) {
      // Setting a field to nil is how a Lua table removes it.
      lua_pushnil(L);
      lua_setfield(L, -2, names[i].c_str());
    }
    lua_pop(L, 1);
    // The popped table is only garbage until the collector runs. A step in each iteration puts
    // collecting into the measured time, where the other two sides free at once.
    lua_gc(L, LUA_GCSTEP, 0);
  }
  lua_close(L);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_Lua_TableChurn);
#endif

void BM_Scr_CopyArray(benchmark::State& state) {
  ResetScript();
  const uint32_t from = Scr_AllocArray();
  for (int32_t i = 0; i < kCopySize; i++) {
    const ScriptValue v = IntValue(i * 3);
    Scr_SetNewVariableValue(from, Scr_GetNewArrayVariable(from, i), &v);
  }
  for (auto _ : state) {
    // The target is a new array each time, and dropping its only reference frees the copy, so the
    // time covers allocation, copy and release.
    const uint32_t to = Scr_AllocArray();
    Scr_CopyArray(from, to);
    benchmark::DoNotOptimize(Scr_GetArraySize(to));
    Scr_RemoveRefToObject(to);
  }
  state.SetItemsProcessed(state.iterations() * kCopySize);
}
BENCHMARK(BM_Scr_CopyArray);

void BM_UnorderedMapCopy(benchmark::State& state) {
  std::unordered_map<int32_t, int32_t> from;
  for (int32_t i = 0; i < kCopySize; i++) from.emplace(i, i * 3);
  for (auto _ : state) {
    std::unordered_map<int32_t, int32_t> to(from);
    benchmark::DoNotOptimize(to.size());
  }
  state.SetItemsProcessed(state.iterations() * kCopySize);
}
BENCHMARK(BM_UnorderedMapCopy);

#if Q7_BENCH_LUA
void BM_Lua_TableCopy(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  lua_createtable(L, kCopySize, 0);
  for (int i = 0; i < kCopySize; i++) {
    lua_pushinteger(L, i * 3);
    // The keys run from 1 to 1000, the range Lua keeps in a table's array part.
    lua_rawseti(L, -2, i + 1);
  }
  for (auto _ : state) {
    lua_createtable(L, 0, 0);
    lua_pushnil(L);
    // The stack holds the source, the copy and the current key, so -3 is the source. lua_next
    // replaces the key with the next key and its value. The key is then doubled and moved under
    // the value, because lua_rawset into the copy at -4 pops one key and the value while lua_next
    // needs the other key to go on. At the end lua_next has popped the last key, and only the two
    // tables remain.
    while (lua_next(L, -3)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, -4);
    }
    lua_pop(L, 1);
    lua_gc(L, LUA_GCSTEP, 0);
  }
  lua_close(L);
  state.SetItemsProcessed(state.iterations() * kCopySize);
}
BENCHMARK(BM_Lua_TableCopy);
#endif

}  // namespace

BENCHMARK_MAIN();
