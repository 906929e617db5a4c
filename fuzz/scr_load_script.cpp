// Compiled script files as a zone would carry them: "q7sr", u32 header length, the header
// stream, the byte code (scriptasm --fuzz-seed writes them). Each input is registered as a
// script file in a zone, loaded through the verifier and the load pass, and when it loads,
// every one of its functions is run as a thread and the VM steps on: the run never reaches
// memory out of bounds, and everything made (objects, children, vectors, strings, memory-tree
// units) is gone again after the shutdown.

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
#include "scr_fuzz_support.h"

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_StartScriptHost(FUZZ_DEFAULTS_ZONE);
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
    Fuzz_BeginZone(FUZZ_ZONE, "fuzz_zone");
    alignas(16) static ScriptFileAsset record = {"fuzz", 0, 0, 1, nullptr, nullptr};
    asset = Fuzz_AddScriptFile(&record);
    g_dbLoad.currentZone = 0;
  }
  *asset = {"fuzz", static_cast<int32_t>(packedLen), static_cast<int32_t>(headerLen), static_cast<int32_t>(codeLen),
            packed.data(), code};

  const ScriptUsage before = Scr_GetUsage();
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
  if (!(Scr_GetUsage() == before)) abort();
  g_scrVm.depth = 0;
  g_scrVm.errorLevel = -1;

  VMem_EndScopeByName("fuzz_script", 0);
  return 0;
}
