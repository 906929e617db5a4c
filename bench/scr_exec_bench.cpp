// Script programs against stock Lua 5.1 on the same work: an integer loop of 10^7 steps,
// fib(27), 10^6 concatenations and compares, 3 x 10^6 compares of strings held in locals, 1 MiB
// of text built as 256 strings of 4096 characters by 16-character appends, 10^6 array writes and
// reads, 10000 threads that
// wait 100 steps (Lua: coroutines resumed by a scheduler written in Lua), one notify to 1000
// waiters, and the load and link of 500 files (Lua: 500 precompiled chunks run and their
// references resolved). The loops of both sides are the same while-loops, as a script's for
// compiles to one; Lua's numeric for is shown beside. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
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

// Assembles script programs from text and times them against Lua versions of the same work. The
// first benchmark to call ScriptBench::Get has all script files assembled and registered once.
// Those that run bench/work then go through Start, which loads the file and starts the VM, run
// threads in the timed loop and finish with Stop. Loading is itself the timed work in
// BM_ScriptLoadAndLink, which starts no VM. Script results come back through the static printed
// and are checked against known numbers, while the thread and notify benchmarks check object
// counts. The Lua half, built only with Q7_BENCH_LUA, gives each benchmark its own lua_State.
constexpr int kLinkFiles = 500;

// These functions all belong to the one file bench/work, and labels such as again and done recur
// because a label counts only within its function. The expected results follow from the loops.
// loop adds 3 in 10^7 steps, giving 30000000. strings meets "ab5" once, at i = 5. compares counts
// only its second test, giving 1000000. build sums 256 strings of 256 * 16 = 4096 characters,
// giving 1048576. arrays adds 0..999 a thousand times, 1000 * 499500 = 499500000. Changing a loop
// bound means changing the number at its registration, and in the Lua twin too.
const char* const kPrograms = R"(
file bench/work
function loop
  CreateLocal i
  CreateLocal s
  CheckParamsEnd
  PushZero
  SetLocal i
  PushZero
  SetLocal s
again:
  PushLocal i
  PushInt 10000000
  Less
  JumpIfFalse done
  PushLocal s
  PushInt 3
  Plus
  SetLocal s
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal s
  CallBuiltin1 print
  Pop
  End

function fib
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal n
  PushInt 2
  Less
  JumpIfFalse deeper
  PushLocal n
  Return
deeper:
  PushMarker
  PushLocal n
  PushInt 1
  Minus
  Call fib
  PushMarker
  PushLocal n
  PushInt 2
  Minus
  Call fib
  Plus
  Return

function fib27
  CheckParamsEnd
  PushMarker
  PushInt 27
  Call fib
  CallBuiltin1 print
  Pop
  End

function strings
  CreateLocal i
  CreateLocal c
  CreateLocal s
  CheckParamsEnd
  PushZero
  SetLocal i
  PushZero
  SetLocal c
again:
  PushLocal i
  PushInt 1000000
  Less
  JumpIfFalse done
  PushString "ab"
  PushLocal i
  Plus
  SetLocal s
  PushLocal s
  PushString "ab5"
  Equal
  JumpIfFalse next
  EvalLocalRef c
  IncField
next:
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal c
  CallBuiltin1 print
  Pop
  End

function compares
  CreateLocal i
  CreateLocal c
  CreateLocal a
  CreateLocal b
  CheckParamsEnd
  PushZero
  SetLocal i
  PushZero
  SetLocal c
  PushString "player"
  SetLocal a
  PushString "enemy"
  SetLocal b
again:
  PushLocal i
  PushInt 1000000
  Less
  JumpIfFalse done
  PushLocal a
  PushLocal b
  Equal
  JumpIfFalse second
  EvalLocalRef c
  IncField
second:
  PushLocal a
  PushString "player"
  Equal
  JumpIfFalse third
  EvalLocalRef c
  IncField
third:
  PushLocal b
  PushString "enemy"
  NotEqual
  JumpIfFalse next
  EvalLocalRef c
  IncField
next:
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal c
  CallBuiltin1 print
  Pop
  End

function build
  CreateLocal r
  CreateLocal k
  CreateLocal s
  CreateLocal total
  CheckParamsEnd
  PushZero
  SetLocal r
  PushZero
  SetLocal total
rounds:
  PushLocal r
  PushInt 256
  Less
  JumpIfFalse done
  PushString ""
  SetLocal s
  PushZero
  SetLocal k
appends:
  PushLocal k
  PushInt 256
  Less
  JumpIfFalse built
  PushLocal s
  PushString "0123456789abcdef"
  Plus
  SetLocal s
  EvalLocalRef k
  IncField
  LoopBack appends
built:
  PushLocal s
  Size
  PushLocal total
  Plus
  SetLocal total
  EvalLocalRef r
  IncField
  LoopBack rounds
done:
  PushLocal total
  CallBuiltin1 print
  Pop
  End

function arrays
  CreateLocal i
  CreateLocal t
  CreateLocal a
  CreateLocal k
  CheckParamsEnd
  PushZero
  SetLocal i
  PushZero
  SetLocal t
  PushNewArray
  SetLocal a
again:
  PushLocal i
  PushInt 1000000
  Less
  JumpIfFalse done
  PushLocal i
  PushInt 1000
  Mod
  SetLocal k
  PushLocal k
  PushLocal k
  EvalLocalArrayRef a
  SetField
  PushLocal k
  EvalLocalArray a
  PushLocal t
  Plus
  SetLocal t
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal t
  CallBuiltin1 print
  Pop
  End

function waiter
  CreateLocal n
  CheckParamsEnd
  PushZero
  SetLocal n
again:
  PushLocal n
  PushInt 100
  Less
  JumpIfFalse done
  PushFloat 0.05
  Wait
  EvalLocalRef n
  IncField
  LoopBack again
done:
  End

function listener
  CheckParamsEnd
  PushString "go"
  PushLevel
  WaitTill
  PopToFrame
  End

)";

// A function that starts count threads of target.
std::string SpawnSource(const char* name, const char* target, int count) {
  // The text has no file line, so the function joins whichever script file is open where the text
  // is appended. The count is tested before each start, so 0 would start no thread.
  return std::string("function ") + name + "\n  CreateLocal k\n  CheckParamsEnd\n  PushZero\n  SetLocal k\nagain:\n" +
         "  PushLocal k\n  PushInt " + std::to_string(count) + "\n  Less\n  JumpIfFalse done\n  ThreadCall " + target +
         " 0\n  Pop\n  EvalLocalRef k\n  IncField\n  LoopBack again\ndone:\n  End\n";
}

// File k calls into file k + 1 (the last into file 0); each names fields and texts of its own.
std::string LinkFileSource(int k) {
  // The remainder closes the ring: file 499 names (499 + 1) % 500 = 0, so no file refers to one
  // that does not exist.
  const std::string next = "bench/link/" + std::to_string((k + 1) % kLinkFiles);
  const std::string self = std::to_string(k);
  std::string s = "file bench/link/" + self + "\n";
  // main mixes the kinds of reference to resolve: a call into another file, a call within the
  // file, a level field and a far function pushed as a value. For k = 3 the far call goes to file
  // 4, whose value function returns 4, and the field is total3.
  s += "function main\n  CheckParamsEnd\n  PushMarker\n  CallFar " + next + "::value\n  PushMarker\n  Call helper\n"
       "  Plus\n  SetLevelField total" + self + "\n  PushFunctionFar " + next + "::main\n  Pop\n  End\n";
  s += "function value\n  CheckParamsEnd\n  PushInt " + self + "\n  Return\n";
  // The file's number is part of the text and of the field name, so 500 files bring 500 different
  // strings and fields instead of sharing one.
  s += "function helper\n  CheckParamsEnd\n  PushString \"helper of " + self + "\"\n  Pop\n  EvalLevelField count" + self +
       "\n  Return\n";
  s += "function name\n  CheckParamsEnd\n  PushMarker\n  CallFar " + next + "::value\n  PushString \"file " + self +
       "\"\n  Plus\n  Return\n";
  return s;
}

// Running the chunk only builds and returns the module table; far stays empty until M.link is
// called with the table of all modules. That split lets file 499 refer to file 0 whichever of the
// two ran first.
std::string LinkChunkSource(int k) {
  const std::string self = std::to_string(k);
  const std::string next = std::to_string((k + 1) % kLinkFiles);
  return "local M = {}\n"
         "local far = {}\n"
         "M.link = function(modules) far.value = modules[" + next + "].value far.main = modules[" + next + "].main end\n"
         "function M.value() return " + self + " end\n"
         "local function helper() local s = 'helper of " + self + "' return level.count" + self + " end\n"
         "function M.main() level.total" + self + " = far.value() + helper() local f = far.main end\n"
         "function M.name() return far.value() .. 'file " + self + "' end\n"
         "return M\n";
}

// The engine side: every file registered once as a script file of a zone; each benchmark runs
// a loading phase over the files it uses and starts the VM.
struct ScriptBench {
  std::vector<ScriptAsmFile> files;
  std::vector<std::vector<uint8_t>> packed;
  // Each record points at a name held in files and at bytes held in packed, so none of the three
  // vectors may change once RegisterZone has handed the records out.
  std::vector<ScriptFileAsset> records;

  // The instance is built on the first call and lives until the process ends. The benchmarks call
  // this before their timed loop, so the setup is in none of the times.
  static ScriptBench& Get() {
    static ScriptBench b;
    return b;
  }

  ScriptBench() {
    Sys_InitMainThread();
    VMem_Init();
    Hunk_Init();
    Scratch_Init();
    DB_InitThread();
    std::string error;
    std::string source = kPrograms;
    // The spawn functions must follow kPrograms directly, while bench/work is still the open file.
    // After the link files they would land in the last of those, and Start would look for them in
    // the wrong file.
    source += SpawnSource("spawnWaiters", "waiter", 10000) + SpawnSource("spawnListeners", "listener", 1000);
    for (int k = 0; k < kLinkFiles; k++) source += LinkFileSource(k);
    if (!ScriptAsm_Assemble(source, ScriptAsm_DefaultBuiltins(), &files, &error)) {
      fprintf(stderr, "bench scripts: %s\n", error.c_str());
      abort();
    }
    RegisterZone();
    Scr_InitMemory();
    Scr_SetClassesActive(true);
    // The runaway-loop guard never fires here: the long loops are the point.
    Scr_SetLoopCheckClock([]() -> uint32_t { return 0; });
  }

  void RegisterZone() {
    alignas(16) static ScriptFileAsset defaults;
    // An empty record under the type's default name goes into a zone of its own before the bench
    // files are added. It is static so that its address stays valid after this method returns.
    defaults = {g_defaultAssetNames[ASSET_TYPE_SCRIPTFILE], 0, 0, 0, nullptr, nullptr};
    AddToZone(2, "code_pre_gfx_mp", 0x1, {&defaults});
    VMem_BeginScope("bench_scripts", 0);
    // Both vectors get their final size before the loop, because the loop keeps &records[i].
    // Growing records by push_back could move elements that assets already points at.
    packed.resize(files.size());
    records.resize(files.size());
    std::vector<ScriptFileAsset*> assets;
    for (size_t i = 0; i < files.size(); i++) {
      if (!ScriptAsm_Compress(files[i].header, &packed[i])) abort();
      const size_t len = files[i].bytecode.size();
      // Only the header is compressed; the byte code is copied as it is. A file without byte code
      // still asks for 1 byte, while its record keeps the true length 0.
      auto* code = static_cast<uint8_t*>(VMem_AllocByKind(len ? len : 1, 16, false, 5));
      memcpy(code, files[i].bytecode.data(), len);
      // The sizes are, in order, the compressed header, the header before compression and the byte
      // code.
      records[i] = {files[i].name.c_str(), static_cast<int32_t>(packed[i].size()),
                    static_cast<int32_t>(files[i].header.size()), static_cast<int32_t>(len), packed[i].data(), code};
      assets.push_back(&records[i]);
    }
    AddToZone(1, "bench_zone", 0, assets);
  }

  // Writes the zone's record and g_dbLoad directly, so no zone file is read. The zone is the
  // current one only while its assets are added, and the current zone is 0 again afterwards.
  static void AddToZone(uint16_t index, const char* name, uint32_t flags, const std::vector<ScriptFileAsset*>& assets) {
    ZoneRecord* zone = DB_GetZoneRecord(index);
    *zone = ZoneRecord{};
    strcpy(zone->name, name);
    zone->flags = flags;
    g_dbLoad.loadedList[g_dbLoad.loadedCount++] = index;
    g_dbLoad.currentZone = index;
    for (ScriptFileAsset* asset : assets) {
      XAssetHeader header = asset;
      DB_AddXAsset(ASSET_TYPE_SCRIPTFILE, &header);
    }
    g_dbLoad.currentZone = 0;
  }

  // "print" keeps the integer the work ends with; the other builtins do nothing.
  static inline int32_t printed = 0;
  // Takes the first parameter of the running call. A program that prints twice would leave only
  // its last number.
  static void Print() { printed = Scr_GetInt(0); }
  static void Builtin() {}
  static void Method(uint32_t, uint32_t) {}

  // Opens a loading phase and gives every default builtin a handler before the caller loads its
  // first script. The caller must close the phase with Scr_EndLoadScripts.
  static void BeginLoading() {
    Scr_BeginLoadScripts();
    for (const ScriptAsmBuiltin& b : ScriptAsm_DefaultBuiltins()) {
      // The method flag is tested first, so a method named print would still get the Method stub.
      // That stub has a different signature, hence the cast.
      const BuiltinHandler handler = b.method ? reinterpret_cast<BuiltinHandler>(Method) : b.name == "print" ? Print : Builtin;
      Scr_RegisterBuiltin(handler, 0, b.id);
    }
  }

  // Loads the work file, starts the VM; the handles of the named functions.
  std::vector<uint32_t> Start(const std::vector<const char*>& functions) {
    BeginLoading();
    Scr_LoadScript("bench/work");
    std::vector<uint32_t> handles;
    // The handles are fetched after the file is loaded and while the loading phase is still open.
    // They come back in the order of functions, so a caller with one name takes element 0.
    for (const char* f : functions) handles.push_back(Scr_GetFunctionHandle("bench/work", Scr_GetCanonicalId(f)));
    Scr_EndLoadScripts();
    Scr_StartVm();
    return handles;
  }

  // Undoes Start in reverse, with the VM shut down before the scripts it runs are freed. Without
  // it the next benchmark would begin a loading phase over a running VM.
  static void Stop() {
    Scr_ShutdownVm();
    Scr_FreeScripts();
  }
};

// Runs the function as a level thread and gives back the integer it printed.
int32_t RunForResult(uint32_t handle) {
  // Clearing the last result first means that a function which never reaches print gives 0. None
  // of the expected numbers is 0, so such a run fails the check instead of passing on an old
  // value.
  ScriptBench::printed = 0;
  Scr_ExecThread(handle, 0);
  Scr_ClearOutParams();
  return ScriptBench::printed;
}

// The script is loaded and its handle taken once, outside the timed loop, so an iteration measures
// one thread run and its check.
void BM_Script(benchmark::State& state, const char* function, int32_t expected) {
  ScriptBench& b = ScriptBench::Get();
  const uint32_t handle = b.Start({function})[0];
  for (auto _ : state) {
    const int32_t result = RunForResult(handle);
    if (result != expected) state.SkipWithError(("wrong result " + std::to_string(result)).c_str());
  }
  ScriptBench::Stop();
}

void BM_ScriptThreads(benchmark::State& state) {
  ScriptBench& b = ScriptBench::Get();
  const uint32_t handle = b.Start({"spawnWaiters"})[0];
  // The count before the first spawn is the baseline. Each suspended thread must add at least one
  // object, and the count must be back at exactly this number once all have ended, so leftovers
  // cannot pile up from one iteration to the next.
  const uint32_t objects = Scr_GetObjectCount();
  for (auto _ : state) {
    Scr_ExecThread(handle, 0);
    Scr_ClearOutParams();
    if (Scr_GetObjectCount() < objects + 10000) state.SkipWithError("the waiters did not start");
    // Each waiter waits 100 times, so 101 steps leave one to spare, the same number the Lua
    // scheduler runs.
    for (int step = 0; step < 101; step++) Scr_RunTimeStep();
    if (Scr_GetObjectCount() != objects) state.SkipWithError("the waiters did not end");
  }
  ScriptBench::Stop();
}

void BM_ScriptNotify(benchmark::State& state) {
  ScriptBench& b = ScriptBench::Get();
  const uint32_t handle = b.Start({"spawnListeners"})[0];
  // This reference keeps the id of "go" valid over all iterations. It is given back before Stop
  // shuts the VM down.
  const uint32_t go = SL_GetString("go", 0);
  const uint32_t objects = Scr_GetObjectCount();
  for (auto _ : state) {
    Scr_ExecThread(handle, 0);
    Scr_ClearOutParams();
    if (Scr_GetObjectCount() < objects + 1000) state.SkipWithError("the listeners did not start");
    // The time step after the notify belongs to the measured work: the listeners must have run to
    // their end before the objects are counted.
    Scr_NotifyLevel(go, 0);
    Scr_RunTimeStep();
    if (Scr_GetObjectCount() != objects) state.SkipWithError("the listeners did not end");
  }
  SL_RemoveRefToString(go);
  ScriptBench::Stop();
}

void BM_ScriptLoadAndLink(benchmark::State& state) {
  ScriptBench::Get();
  std::vector<std::string> names;
  for (int k = 0; k < kLinkFiles; k++) names.push_back("bench/link/" + std::to_string(k));
  for (auto _ : state) {
    ScriptBench::BeginLoading();
    // Going down, file k + 1 has been asked for before file k, which refers to it. Only file 499
    // names a file, 0, whose turn comes last.
    for (int k = kLinkFiles - 1; k >= 0; k--) Scr_LoadScript(names[k].c_str());
    Scr_EndLoadScripts();
    Scr_FreeScripts();
  }
}

BENCHMARK_CAPTURE(BM_Script, IntegerLoop, "loop", 30000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, Fib27, "fib27", 196418)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, Strings, "strings", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, StringCompares, "compares", 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, StringBuilding, "build", 1048576)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, Arrays, "arrays", 499500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptNotify)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptLoadAndLink)->Unit(benchmark::kMillisecond);

#if Q7_BENCH_LUA

// The functions the benchmarks call are globals, since BM_Lua finds them by name; the helpers are
// local. In threads a waiter reaches its first yield when it is created and ends in step 100, so
// step 101 goes over an empty list and the result is 0. notify takes the list out of waiting
// before it resumes anyone, so each run starts a new list and returns 1000.
const char* const kLuaPrograms = R"(
function loop()
  local i, s = 0, 0
  while i < 10000000 do
    s = s + 3
    i = i + 1
  end
  return s
end

function loopFor()
  local s = 0
  for i = 0, 9999999 do s = s + 3 end
  return s
end

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
function fib27() return fib(27) end

function strings()
  local i, c = 0, 0
  while i < 1000000 do
    local s = "ab" .. i
    if s == "ab5" then c = c + 1 end
    i = i + 1
  end
  return c
end

function compares()
  local i, c = 0, 0
  local a, b = "player", "enemy"
  while i < 1000000 do
    if a == b then c = c + 1 end
    if a == "player" then c = c + 1 end
    if b ~= "enemy" then c = c + 1 end
    i = i + 1
  end
  return c
end

function build()
  local r, total = 0, 0
  while r < 256 do
    local s, k = "", 0
    while k < 256 do
      s = s .. "0123456789abcdef"
      k = k + 1
    end
    total = #s + total
    r = r + 1
  end
  return total
end

function arrays()
  local i, t, a = 0, 0, {}
  while i < 1000000 do
    local k = i % 1000
    a[k] = k
    t = a[k] + t
    i = i + 1
  end
  return t
end

-- The scheduler a Lua game would run: a list of coroutines resumed once a step.
local yield = coroutine.yield
local function waiter()
  local n = 0
  while n < 100 do yield() n = n + 1 end
end
function threads()
  local live = {}
  for k = 1, 10000 do
    local co = coroutine.create(waiter)
    coroutine.resume(co)
    live[k] = co
  end
  for step = 1, 101 do
    local kept = {}
    for k = 1, #live do
      local co = live[k]
      coroutine.resume(co)
      if coroutine.status(co) ~= "dead" then kept[#kept + 1] = co end
    end
    live = kept
  end
  return #live
end

local waiting = {}
local function listener()
  local list = waiting.go
  if not list then list = {} waiting.go = list end
  list[#list + 1] = coroutine.running()
  yield()
end
function notify()
  for k = 1, 1000 do coroutine.resume(coroutine.create(listener)) end
  local list = waiting.go
  waiting.go = nil
  for k = 1, #list do coroutine.resume(list[k]) end
  return #list
end
)";

// The caller owns the state and must close it. On an error luaL_dostring leaves the message on top
// of the stack, where it is read for the output.
lua_State* LuaWithPrograms() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, kLuaPrograms)) {
    fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    abort();
  }
  return L;
}

// The numbers are compared exactly, which works because every expected result is a whole number
// that a double holds without rounding. The call is unprotected, so an error inside a program ends
// the process rather than the benchmark.
void BM_Lua(benchmark::State& state, const char* function, double expected) {
  lua_State* L = LuaWithPrograms();
  for (auto _ : state) {
    lua_getglobal(L, function);
    lua_call(L, 0, 1);
    const double result = lua_tonumber(L, -1);
    lua_pop(L, 1);
    if (result != expected) state.SkipWithError("wrong result");
  }
  lua_close(L);
}

// lua_dump hands the chunk over in pieces, so each is appended to the string behind out. Returning
// 0 tells it to go on.
int LuaDumpWriter(lua_State*, const void* p, size_t size, void* out) {
  auto* bytes = static_cast<std::string*>(out);
  bytes->append(static_cast<const char*>(p), size);
  return 0;
}

void BM_LuaLoadAndLink(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, "level = {}");
  std::vector<std::string> chunks(kLinkFiles);
  for (int k = 0; k < kLinkFiles; k++) {
    const std::string source = LinkChunkSource(k);
    if (luaL_loadstring(L, source.c_str())) abort();
    // Parsing and dumping happen once, before the timed loop, so the loop loads binary chunks as
    // the script side loads assembled files.
    lua_dump(L, LuaDumpWriter, &chunks[k]);
    lua_pop(L, 1);
  }
  for (auto _ : state) {
    lua_createtable(L, kLinkFiles, 0);
    // The absolute index stays right while chunks and modules are pushed above the table; a
    // relative one would shift with each push.
    const int modules = lua_gettop(L);
    for (int k = kLinkFiles - 1; k >= 0; k--) {
      if (luaL_loadbuffer(L, chunks[k].data(), chunks[k].size(), "link")) abort();
      lua_call(L, 0, 1);
      lua_rawseti(L, modules, k);
    }
    // Linking needs a second pass, because a link function reads its neighbour out of modules at
    // once and file 499's neighbour, 0, is stored last.
    for (int k = 0; k < kLinkFiles; k++) {
      lua_rawgeti(L, modules, k);
      lua_getfield(L, -1, "link");
      lua_pushvalue(L, modules);
      lua_call(L, 1, 0);
      lua_pop(L, 1);
    }
    // Dropping the module table leaves the stack as the iteration found it and turns the old
    // modules into garbage.
    lua_pop(L, 1);
  }
  lua_close(L);
}

BENCHMARK_CAPTURE(BM_Lua, IntegerLoop, "loop", 30000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, IntegerLoopFor, "loopFor", 30000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, Fib27, "fib27", 196418)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, Strings, "strings", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, StringCompares, "compares", 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, StringBuilding, "build", 1048576)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, Arrays, "arrays", 499500000)->Unit(benchmark::kMillisecond);
// The expected 0 is the number of coroutines still alive after the last step.
BENCHMARK_CAPTURE(BM_Lua, Threads, "threads", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, Notify, "notify", 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaLoadAndLink)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
