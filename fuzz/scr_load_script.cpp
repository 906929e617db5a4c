// Compiled script files as a zone would carry them: "q7sr", u32 header length, the header
// stream, the byte code (scriptasm --fuzz-seed writes them). Each input is registered as a
// script file in a zone, loaded through the verifier and the load pass, and when it loads,
// every one of its functions is run as a thread and the VM steps on: the run never reaches
// memory out of bounds, and everything made is gone again after the shutdown.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_thread.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_exec.h"
#include "script/scr_memory.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

static constexpr uint16_t FUZZ_ZONE = 1;
// The engine's first zone brings the default script file that an unloaded one falls back on.
static constexpr uint16_t FUZZ_DEFAULTS_ZONE = 2;
static constexpr int FUZZ_STEPS = 8;

// The clock of the runaway-loop guard runs fast, so that a loop ends after a few reads.
static uint32_t s_clock;
static uint32_t Fuzz_Clock() { return s_clock += 1000; }

static void Fuzz_Builtin() {
  if (Scr_GetNumParam()) Scr_GetDebugString(0);
}
static void Fuzz_Method(uint32_t, uint32_t) {}

static void Fuzz_RegisterDefaultScriptFile() {
  ZoneRecord* zone = DB_GetZoneRecord(FUZZ_DEFAULTS_ZONE);
  *zone = ZoneRecord{};
  strcpy(zone->name, "code_pre_gfx_mp");
  zone->flags = 0x1;
  g_dbLoad.loadedList[g_dbLoad.loadedCount++] = FUZZ_DEFAULTS_ZONE;
  g_dbLoad.currentZone = FUZZ_DEFAULTS_ZONE;
  alignas(16) static ScriptFileAsset defaults;
  defaults = {g_defaultAssetNames[ASSET_TYPE_SCRIPTFILE], 0, 0, 0, nullptr, nullptr};
  XAssetHeader header = &defaults;
  DB_AddXAsset(ASSET_TYPE_SCRIPTFILE, &header);
  g_dbLoad.currentZone = 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  VMem_Init();
  Hunk_Init();
  Scratch_Init();
  DB_InitThread();
  Fuzz_RegisterDefaultScriptFile();
  Scr_InitMemory();
  Scr_SetClassesActive(true);
  Scr_SetLoopCheckClock(Fuzz_Clock);
  return 0;
}

static bool Fuzz_LoadAndRun() {
  Scr_BeginLoadScripts();
  for (uint32_t id = 1; id <= 4; id++) Scr_RegisterBuiltin(Fuzz_Builtin, 0, id);
  Scr_RegisterBuiltin(reinterpret_cast<BuiltinHandler>(Fuzz_Method), 0, 0x8000);
  const uint32_t functions = Scr_LoadScript("fuzz");
  std::vector<uint32_t> handles;
  for (uint32_t c = functions ? Scr_GetFirstChild(functions) : 0; c; c = Scr_GetNextSibling(functions, c)) {
    handles.push_back(static_cast<uint32_t>(
        reinterpret_cast<const uint8_t*>(Scr_GetChildValue(functions, c).codePosValue) - Scr_GetProgramBase()));
  }
  Scr_EndLoadScripts();
  Scr_StartVm();
  for (uint32_t handle : handles) {
    Scr_ExecThread(handle, 0);
    Scr_ClearOutParams();
  }
  for (int step = 0; step < FUZZ_STEPS; step++) Scr_RunTimeStep();
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || memcmp(data, "q7sr", 4) != 0) return 0;
  uint32_t headerLen;
  memcpy(&headerLen, data + 4, 4);
  if (headerLen > size - 8 || size - 8 - headerLen > 0x10000) return 0;
  const uint8_t* header = data + 8;
  const uint32_t codeLen = static_cast<uint32_t>(size - 8 - headerLen);
  uLongf packedLen = compressBound(headerLen);
  std::vector<uint8_t> packed(packedLen);
  if (compress2(packed.data(), &packedLen, header, headerLen, Z_BEST_SPEED) != Z_OK) return 0;

  // The byte code where zones put it: the small region, in a scope of its own.
  VMem_BeginScope("fuzz_script", 0);
  auto* code = static_cast<uint8_t*>(VMem_AllocByKind(codeLen ? codeLen : 1, 16, false, 5));
  memcpy(code, data + 8 + headerLen, codeLen);
  // The asset is registered once, in a zone of its own; each input rewrites its record.
  static ScriptFileAsset* asset = nullptr;
  if (!asset) {
    ZoneRecord* zone = DB_GetZoneRecord(FUZZ_ZONE);
    *zone = ZoneRecord{};
    strcpy(zone->name, "fuzz_zone");
    g_dbLoad.loadedList[g_dbLoad.loadedCount++] = FUZZ_ZONE;
    g_dbLoad.currentZone = FUZZ_ZONE;
    alignas(16) static ScriptFileAsset record = {"fuzz", 0, 0, 1, nullptr, nullptr};
    XAssetHeader header = &record;
    DB_AddXAsset(ASSET_TYPE_SCRIPTFILE, &header);
    g_dbLoad.currentZone = 0;
    asset = static_cast<ScriptFileAsset*>(header);
  }
  *asset = {"fuzz", static_cast<int32_t>(packedLen), static_cast<int32_t>(headerLen), static_cast<int32_t>(codeLen),
            packed.data(), code};

  const uint32_t objects = Scr_GetObjectCount();
  const uint32_t strings = SL_GetStringCount();
  {
    ComErrorJumpPoint jumpPoint;
    try {
      Fuzz_LoadAndRun();
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
    }
  }
  Scr_ShutdownVm();
  Scr_FreeScripts();
  // Whatever a run made goes with the VM and the scripts.
  if (Scr_GetObjectCount() != objects || SL_GetStringCount() != strings) abort();
  g_scrVm.depth = 0;
  g_scrVm.errorLevel = -1;

  VMem_EndScopeByName("fuzz_script", 0);
  return 0;
}
