// GetEntArray by targetname over 2048 entities, called from an assembled script loop 1000
// times; beside it, stock Lua 5.1 scanning 2048 tables for the same name into a new table.
// 128 of the 2048 carry the name asked for. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_thread.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_spawn.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_exec.h"
#include "script/scr_memory.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "scriptasm_lib.h"

#if Q7_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int kScans = 1000;
constexpr int kEntities = 2048;
constexpr int kNamed = 128;  // every 16th entity is a "door"
constexpr uint32_t kPrintId = 1;
constexpr uint32_t kGetEntArrayId = 5;  // an id no other builtin of this program uses

const char* const kProgram = R"(
file bench/scan
function scan
  CreateLocal i
  CreateLocal n
  CheckParamsEnd
  PushZero
  SetLocal i
  PushZero
  SetLocal n
again:
  PushLocal i
  PushInt 1000
  Less
  JumpIfFalse done
  PushString "targetname"
  PushString "door"
  CallBuiltin2 getentarray
  Size
  SetLocal n
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal n
  CallBuiltin1 print
  Pop
  End
)";

int32_t s_printed;

void Print() { s_printed = Scr_GetInt(0); }

const char* EntityName(int i) {
  static char names[kEntities][16];
  if (i % 16 == 0) return "door";
  std::snprintf(names[i], sizeof(names[i]), "crate_%d", i);
  return names[i];
}

struct ScanBench {
  std::vector<ScriptAsmFile> files;
  std::vector<std::vector<uint8_t>> packed;
  std::vector<ScriptFileAsset> records;
  uint32_t scan = 0;

  static ScanBench& Get() {
    static ScanBench b;
    return b;
  }

  ScanBench() {
    Sys_InitMainThread();
    VMem_Init();
    Hunk_Init();
    Scratch_Init();
    DB_InitThread();
    std::vector<ScriptAsmBuiltin> builtins = {{"print", kPrintId, false}, {"getentarray", kGetEntArrayId, false}};
    std::string error;
    if (!ScriptAsm_Assemble(kProgram, builtins, &files, &error)) {
      fprintf(stderr, "bench script: %s\n", error.c_str());
      abort();
    }
    alignas(16) static ScriptFileAsset defaults;
    defaults = {g_defaultAssetNames[ASSET_TYPE_SCRIPTFILE], 0, 0, 0, nullptr, nullptr};
    AddToZone(2, "code_pre_gfx_mp", 0x1, &defaults);
    VMem_BeginScope("bench_scan", 0);
    packed.resize(files.size());
    records.resize(files.size());
    for (size_t i = 0; i < files.size(); i++) {
      if (!ScriptAsm_Compress(files[i].header, &packed[i])) abort();
      const size_t len = files[i].bytecode.size();
      auto* code = static_cast<uint8_t*>(VMem_AllocByKind(len ? len : 1, 16, false, 5));
      memcpy(code, files[i].bytecode.data(), len);
      records[i] = {files[i].name.c_str(), static_cast<int32_t>(packed[i].size()),
                    static_cast<int32_t>(files[i].header.size()), static_cast<int32_t>(len), packed[i].data(), code};
      AddToZone(1, "bench_zone", 0, &records[i]);
    }
    Scr_InitMemory();
    Scr_SetClassesActive(true);
    G_InitCanonicalStrings();
    GScr_CreateClassArrays();
    GameEntity* ents = G_GetEntities();
    for (int i = 0; i < kEntities; i++) {
      ents[i].inUse = 1;
      ents[i].s.number = static_cast<uint16_t>(i);
      ents[i].targetname = SL_GetString(EntityName(i), 0);
    }
    Scr_SetLoopCheckClock([]() -> uint32_t { return 0; });
    Scr_BeginLoadScripts();
    Scr_RegisterBuiltin(Print, 0, kPrintId);
    Scr_RegisterBuiltin(GScr_GetEntArray, 0, kGetEntArrayId);
    Scr_LoadScript("bench/scan");
    scan = Scr_GetFunctionHandle("bench/scan", Scr_GetCanonicalId("scan"));
    Scr_EndLoadScripts();
    Scr_StartVm();
  }

  static void AddToZone(uint16_t index, const char* name, uint32_t flags, ScriptFileAsset* asset) {
    ZoneRecord* zone = DB_GetZoneRecord(index);
    if (!zone->name[0]) {
      *zone = ZoneRecord{};
      strcpy(zone->name, name);
      zone->flags = flags;
      g_dbLoad.loadedList[g_dbLoad.loadedCount++] = index;
    }
    g_dbLoad.currentZone = index;
    XAssetHeader header = asset;
    DB_AddXAsset(ASSET_TYPE_SCRIPTFILE, &header);
    g_dbLoad.currentZone = 0;
  }
};

void BM_ScriptGetEntArray(benchmark::State& state) {
  ScanBench& b = ScanBench::Get();
  for (auto _ : state) {
    s_printed = 0;
    Scr_ExecThread(b.scan, 0);
    Scr_ClearOutParams();
    if (s_printed != kNamed) state.SkipWithError("wrong count");
  }
}

BENCHMARK(BM_ScriptGetEntArray)->Unit(benchmark::kMillisecond);

#if Q7_BENCH_LUA

const char* const kLuaProgram = R"(
function getentarray(value, key)
  local out = {}
  local n = 0
  for i = 1, #ents do
    local e = ents[i]
    if e.inuse and e[key] == value then
      n = n + 1
      out[n] = e
    end
  end
  return out
end
function scan()
  local n = 0
  for i = 1, 1000 do
    n = #getentarray("door", "targetname")
  end
  return n
end
)";

void BM_LuaTableScan(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_createtable(L, kEntities, 0);
  for (int i = 0; i < kEntities; i++) {
    lua_createtable(L, 0, 3);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "inuse");
    lua_pushinteger(L, i);
    lua_setfield(L, -2, "number");
    lua_pushstring(L, EntityName(i));
    lua_setfield(L, -2, "targetname");
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "ents");
  if (luaL_dostring(L, kLuaProgram)) abort();
  for (auto _ : state) {
    lua_getglobal(L, "scan");
    lua_call(L, 0, 1);
    if (lua_tonumber(L, -1) != kNamed) state.SkipWithError("wrong count");
    lua_pop(L, 1);
  }
  lua_close(L);
}

BENCHMARK(BM_LuaTableScan)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
