#pragma once
// An assembled script program in a zone of its own, loaded into a started VM with the given
// builtins registered by id: what the builtin-call benchmarks run their loops on.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_exec.h"
#include "script/scr_thread.h"
#include "script/scr_memory.h"
#include "script/scr_parser.h"
#include "script/scr_vm.h"
#include "scriptasm_lib.h"

#if Q7_BENCH_LUA
#include <benchmark/benchmark.h>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// The Lua baseline: the program's function called once an iteration, with work registered
// as a C function when given; the function returns its loop count, which must be calls.
inline void BenchRunLua(benchmark::State& state, const char* program, const char* function, lua_CFunction work,
                        double calls) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (work) lua_register(L, "work", work);
  if (luaL_dostring(L, program)) abort();
  for (auto _ : state) {
    lua_getglobal(L, function);
    lua_call(L, 0, 1);
    if (lua_tonumber(L, -1) != calls) state.SkipWithError("wrong result");
    lua_pop(L, 1);
  }
  lua_close(L);
}
#endif

struct BenchBuiltin {
  const char* name;
  uint32_t id;
  BuiltinFunction handler;
  bool method = false;  // the handler is a BuiltinMethod, called on its self
};

struct BenchScriptVm {
  std::vector<ScriptAsmFile> files;
  std::vector<std::vector<uint8_t>> packed;
  std::vector<ScriptFileAsset> records;

  // The program's first file is loaded; scope names the memory scope of its byte code. beforeLoad
  // runs once the script memory is up, before the scripts load (the game records they read).
  BenchScriptVm(const std::string& program, const char* scope, const std::vector<BenchBuiltin>& builtins,
                void (*beforeLoad)() = nullptr) {
    Sys_InitMainThread();
    VMem_Init();
    Hunk_Init();
    Scratch_Init();
    DB_InitThread();
    std::vector<ScriptAsmBuiltin> names;
    for (const BenchBuiltin& b : builtins) names.push_back({b.name, b.id, b.method});
    std::string error;
    if (!ScriptAsm_Assemble(program, names, &files, &error)) {
      fprintf(stderr, "bench script: %s\n", error.c_str());
      abort();
    }
    alignas(16) static ScriptFileAsset defaults;
    defaults = {g_defaultAssetNames[ASSET_TYPE_SCRIPTFILE], 0, 0, 0, nullptr, nullptr};
    AddToZone(2, "code_pre_gfx_mp", 0x1, &defaults);
    VMem_BeginScope(scope, 0);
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
    if (beforeLoad) beforeLoad();
    Scr_SetLoopCheckClock([]() -> uint32_t { return 0; });
    Scr_BeginLoadScripts();
    for (const BenchBuiltin& b : builtins) Scr_RegisterBuiltin(b.handler, 0, b.id);
    Scr_LoadScript(files.at(0).name.c_str());
  }

  // Between the constructor and Start.
  uint32_t Handle(const char* function) const {
    return Scr_GetFunctionHandle(files.at(0).name.c_str(), Scr_GetCanonicalId(function));
  }

  static void Start() {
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
