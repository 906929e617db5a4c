// Saved script states as host migration carries them: the bytes of the script segment of a
// game-state archive. The war game's scripts are loaded once; each input is restored into a
// stopped VM. A refused state leaves every object, child, vector, string and memory-tree unit
// as it found them; an accepted one runs on (notifies, time steps) and goes again with the
// level's end, leaving the same balance. Nothing reaches memory out of bounds either way.
//
// With Q7_RESTORE_SEEDS set to a folder, the target plays the war game instead (players
// connect, spawn, one kills another and watches the killcam), writes the states saved along
// the way there as seeds, and exits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory/hunk.h"
#include "core/memory/mem_file.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_thread.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_exec.h"
#include "script/scr_memory.h"
#include "script/scr_parser.h"
#include "script/scr_save.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "scr_fuzz_support.h"
#include "scriptasm_lib.h"

namespace {

constexpr uint16_t FUZZ_ZONE = 1;
constexpr uint16_t FUZZ_DEFAULTS_ZONE = 2;
constexpr int FUZZ_STEPS = 120;  // past the killcam's 5 s
constexpr int FUZZ_PLAYERS = 4;
constexpr uint32_t FUZZ_MAIN = 615;
constexpr uint32_t FUZZ_START_GAME_TYPE = 194;
constexpr uint32_t FUZZ_PLAYER_CONNECT = 187;
constexpr uint32_t FUZZ_PLAYER_KILLED = 191;
constexpr uint32_t FUZZ_IS_PLAYER = 429;
constexpr uint32_t FUZZ_GET_SPAWN_ARRAY = 413;
constexpr uint32_t FUZZ_GET_ENTITY_NUMBER = 33205;

const char* const kScripts[][2] = {
    {"1341", "1341.gsa"},
    {"1342", "1342.gsa"},
    {"1344", "1344.gsa"},
    {"maps/mp/gametypes/war", "maps/mp/gametypes/war.gsa"},
};
constexpr size_t FUZZ_SCRIPT_COUNT = sizeof(kScripts) / sizeof(kScripts[0]);

uint32_t s_clock;
uint32_t Fuzz_Clock() { return s_clock += 100; }

struct {
  uint32_t main;
  uint32_t startGameType;
  uint32_t connect;
  uint32_t killed;
} s_handles;

void Fuzz_Undefined() {}
void Fuzz_True() { Scr_AddInt(1); }
void Fuzz_EmptyArray() { Scr_MakeArray(); }
void Fuzz_Method(uint32_t, uint32_t) {}
void Fuzz_EntityNumber(uint32_t entref, uint32_t) { Scr_AddInt(static_cast<int32_t>(entref & 0xFFFF)); }

void Fuzz_RegisterBuiltins() {
  for (uint32_t id = 1; id <= SCR_BUILTIN_FUNCTION_COUNT; id++) Scr_RegisterBuiltin(Fuzz_Undefined, 0, id);
  for (uint32_t i = 0; i < SCR_BUILTIN_METHOD_COUNT; i++) {
    Scr_RegisterBuiltin(reinterpret_cast<BuiltinHandler>(Fuzz_Method), 0, SCR_BUILTIN_METHOD_BASE + i);
  }
  Scr_RegisterBuiltin(Fuzz_True, 0, FUZZ_IS_PLAYER);
  Scr_RegisterBuiltin(Fuzz_EmptyArray, 0, FUZZ_GET_SPAWN_ARRAY);
  Scr_RegisterBuiltin(reinterpret_cast<BuiltinHandler>(Fuzz_EntityNumber), 0, FUZZ_GET_ENTITY_NUMBER);
}

std::string Fuzz_ReadSource(const char* file) {
  const std::string path = std::string(Q7_SOURCE_DIR) + "/content/zones/src/scripts/" + file;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "scr_restore_state: cannot read %s\n", path.c_str());
    abort();
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The war game's script files in a zone of their own, their byte code where zones put it.
void Fuzz_RegisterScripts() {
  VMem_BeginScope("fuzz_restore_scripts", 0);  // open for the target's whole run
  Fuzz_BeginZone(FUZZ_ZONE, "fuzz_zone");
  alignas(16) static ScriptFileAsset records[FUZZ_SCRIPT_COUNT];
  static std::vector<uint8_t> packed[FUZZ_SCRIPT_COUNT];
  for (size_t i = 0; i < FUZZ_SCRIPT_COUNT; i++) {
    std::vector<ScriptAsmFile> files;
    std::string error;
    if (!ScriptAsm_Assemble(Fuzz_ReadSource(kScripts[i][1]), ScriptAsm_DefaultBuiltins(), &files, &error) ||
        files.size() != 1 || !ScriptAsm_Compress(files[0].header, &packed[i])) {
      fprintf(stderr, "scr_restore_state: %s: %s\n", kScripts[i][1], error.c_str());
      abort();
    }
    const std::vector<uint8_t>& code = files[0].bytecode;
    auto* bytecode = static_cast<uint8_t*>(VMem_AllocByKind(code.size(), 16, false, 5));
    memcpy(bytecode, code.data(), code.size());
    records[i] = {kScripts[i][0], static_cast<int32_t>(packed[i].size()), static_cast<int32_t>(files[0].header.size()),
                  static_cast<int32_t>(code.size()), packed[i].data(), bytecode};
    Fuzz_AddScriptFile(&records[i]);
  }
  g_dbLoad.currentZone = 0;
}

// Loaded once: every saved state names positions in this byte code.
void Fuzz_LoadScripts() {
  Scr_BeginLoadScripts();
  Fuzz_RegisterBuiltins();
  for (const auto& script : kScripts) Scr_LoadScript(script[0]);
  s_handles.main = Scr_GetFunctionHandle("maps/mp/gametypes/war", FUZZ_MAIN);
  s_handles.startGameType = Scr_GetFunctionHandle("1344", FUZZ_START_GAME_TYPE);
  s_handles.connect = Scr_GetFunctionHandle("1344", FUZZ_PLAYER_CONNECT);
  s_handles.killed = Scr_GetFunctionHandle("1344", FUZZ_PLAYER_KILLED);
  Scr_EndLoadScripts();
  if (!s_handles.main || !s_handles.startGameType || !s_handles.connect || !s_handles.killed) {
    fprintf(stderr, "scr_restore_state: the war game's entry points are missing\n");
    abort();
  }
}

void Fuzz_Notify(uint32_t object, const char* name) {
  const uint32_t id = SL_GetString(name, 0);
  Scr_NotifyId(object, id, 0);
  SL_RemoveRefToString(id);
}

// What the game does at the end of a level: threads end, the game variable and the plain
// objects go, entities go with their class arrays, and the classes start over.
void Fuzz_EndLevel() {
  Scr_ShutdownVm();
  Scr_FreeGameVariable();
  Scr_SweepUnmarkedObjects();
  GScr_FreeClassArrays();
  for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) Scr_AllocClassArrays(c);
}

// The segment as the archive holds it: segment 3 of a memory file.
std::vector<uint8_t> Fuzz_WrapSegment(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buffer(size * 2 + 1024);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
  for (int n = 1; n <= 3; n++) MemFile_StartSegment(&file, n, MEMFILE_CODING_RAW);
  MemFile_WriteData(&file, size, data);
  MemFile_StartSegment(&file, -1, 0);
  buffer.resize(file.size);
  return buffer;
}

std::vector<uint8_t> Fuzz_SaveSegment() {
  Scr_SaveNumberObjects(true);
  Scr_SaveMarkTables(true);
  std::vector<uint8_t> buffer(1 << 20);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
  for (int n = 1; n <= 3; n++) MemFile_StartSegment(&file, n, MEMFILE_CODING_RAW);
  const uint64_t start = file.position;
  Scr_SaveState(&file, true);
  const uint64_t end = file.position;
  MemFile_StartSegment(&file, -1, 0);
  // Raw coding keeps the bytes as they are: the seed is the segment's content.
  return std::vector<uint8_t>(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                              buffer.begin() + static_cast<std::ptrdiff_t>(end));
}

void Fuzz_WriteSeed(const char* dir, const char* name) {
  const std::vector<uint8_t> bytes = Fuzz_SaveSegment();
  const std::string path = std::string(dir) + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    fprintf(stderr, "scr_restore_state: cannot write %s\n", path.c_str());
    exit(1);
  }
}

void Fuzz_Steps(int n) {
  for (int i = 0; i < n; i++) Scr_RunTimeStep();
}

// Player 2 is shot by player 3: the killed callback with its nine values, last first.
void Fuzz_KillPlayer(uint32_t victim, uint32_t attacker) {
  Scr_AddInt(600);
  Scr_AddInt(0);
  Scr_AddString("head");
  const float dir[3] = {1, 0, 0};
  Scr_AddVector(dir);
  Scr_AddString("defaultweapon_mp");
  Scr_AddString("MOD_RIFLE_BULLET");
  Scr_AddInt(150);
  Scr_AddEntityNum(attacker, 0);
  Scr_AddEntityNum(attacker, 0);
  Scr_RemoveObjectRef(Scr_ExecEntThreadNum(victim, 0, s_handles.killed, 9));
  Scr_ClearOutParams();
}

void Fuzz_PlayWarGame(const char* dir) {
  Scr_StartVm();
  Scr_ExecThread(s_handles.main, 0);
  Scr_ClearOutParams();
  Scr_ExecThread(s_handles.startGameType, 0);
  Scr_ClearOutParams();
  for (uint32_t p = 0; p < FUZZ_PLAYERS; p++) {
    Scr_RemoveObjectRef(Scr_ExecEntThreadNum(p, 0, s_handles.connect, 0));
    Scr_ClearOutParams();
  }
  Fuzz_Steps(2);
  Fuzz_WriteSeed(dir, "connected.bin");
  for (uint32_t p = 0; p < 2; p++) Fuzz_Notify(Scr_GetEntityId(p, 0), "begin");
  Fuzz_Steps(2);
  Fuzz_KillPlayer(2, 3);
  Fuzz_Steps(5);
  Fuzz_WriteSeed(dir, "killed.bin");
  Fuzz_Steps(25);
  Fuzz_WriteSeed(dir, "killcam.bin");
  Fuzz_EndLevel();
}

[[noreturn]] void Fuzz_Kept(const char* what, const ScriptUsage& before) {
  const ScriptUsage now = Scr_GetUsage();
  fprintf(stderr, "%s kept script memory (%s): objects %u -> %u, children %u/%u/%u/%u -> %u/%u/%u/%u, vectors %u -> %u, "
          "strings %u -> %u, free units %u -> %u\n",
          what, Com_GetErrorText(), before.objects, now.objects, before.children[0], before.children[1],
          before.children[2], before.children[3], now.children[0], now.children[1], now.children[2], now.children[3],
          before.vectors, now.vectors, before.strings, now.strings, before.freeUnits, now.freeUnits);
  abort();
}

bool Fuzz_Restore(std::vector<uint8_t>* bytes) {
  ComErrorJumpPoint jumpPoint;
  try {
    MemFile file;
    MemFile_InitForReading(&file, bytes->size(), bytes->data(), false);
    MemFile_BeginSegmentRead(&file, 3);
    Scr_RestoreState(&file, true);
    MemFile_BeginSegmentRead(&file, -1);
    return true;
  } catch (const ComErrorJump&) {
    if (Com_GetErrorLevel() != ERR_DROP) abort();
    Com_ResetErrorState();
    Com_ReleaseCompressionLockForError();
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_StartScriptHost(FUZZ_DEFAULTS_ZONE);
  for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) Scr_AllocClassArrays(c);
  Scr_SetLoopCheckClock(Fuzz_Clock);
  Fuzz_RegisterScripts();
  Fuzz_LoadScripts();
  if (const char* dir = getenv("Q7_RESTORE_SEEDS")) {
    Fuzz_PlayWarGame(dir);
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  s_clock = 0;  // each input alone decides what it does
  std::vector<uint8_t> bytes = Fuzz_WrapSegment(data, size);
  const ScriptUsage before = Scr_GetUsage();
  const bool restored = Fuzz_Restore(&bytes);
  SL_ReleaseUser(MEMFILE_SCRIPT_STRING_USER);
  if (!restored) {
    // Everything it read went again, roots included.
    if (!(Scr_GetUsage() == before) || g_scrVm.timeArrayId || g_scrVm.levelId || Scr_GetGameVariable()) {
      Fuzz_Kept("a refusal", before);
    }
    return 0;
  }
  Scr_RestoreFinish();
  for (uint32_t p = 0; p < FUZZ_PLAYERS; p++) {
    if (const uint32_t id = Scr_GetEntityIdIfExists(p, 0)) {
      Fuzz_Notify(id, "begin");
      Fuzz_Notify(id, "killed");
    }
  }
  Fuzz_Steps(FUZZ_STEPS);
  Fuzz_EndLevel();
  g_scrVm.depth = 0;
  g_scrVm.errorLevel = -1;
  if (!(Scr_GetUsage() == before)) Fuzz_Kept("the level that ended", before);
  return 0;
}
