// The string and vector builtins StrTok, GetSubStr, ToLower, VectorNormalize, VectorCross and
// VectorLerp, each called 10^6 times from an assembled script loop; beside each, stock Lua 5.1
// doing the same work with its own string library and tables of three numbers. Compare the
// lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_script_vm.h"
#include "game/script/gsc_string.h"
#include "game/script/gsc_vector.h"

namespace {

// Measures six builtins by running each in its own generated script function that loops a million
// times. The kLoops table drives everything: Program turns each row into a function, Builtins
// registers its handler, and StringBench looks up one handle per row. BM_ScriptBuiltin then starts
// the function picked by row index and checks the loop counter that the script prints. The Lua
// half, built only when Q7_BENCH_LUA is set, runs functions of the same names through BenchRunLua.
constexpr int kCalls = 1000000;
constexpr uint32_t kPrintId = 1;

// One row per measured builtin. The name serves twice, as the script function that holds the loop
// and as the name the builtin is registered under, so the call text has to use the same name.
struct Loop {
  const char* name;
  // Whole indented lines, each ending in a newline, because Program pastes them in unchanged right
  // before the call.
  const char* pushes;  // the arguments, the last one first
  const char* call;    // the call instruction
  // Has to differ from kPrintId and from the other rows, as all of them are registered in one
  // program.
  uint32_t id;
  BuiltinFunction handler;
};

// The row order is part of the contract: the benchmarks at the end pick rows by number. Arguments
// read backwards here, so the getsubstr row calls it with "abcdefghij", 2, 8, and the vectorlerp
// row goes a quarter of the way from 0 0 0 to 10 20 30.
const Loop kLoops[] = {
    {"strtok", "  PushString \",\"\n  PushString \"alpha,beta,gamma,delta\"\n", "CallBuiltin2 strtok", 0x124,
     GScr_StrTok},
    {"getsubstr", "  PushInt 8\n  PushInt 2\n  PushString \"abcdefghij\"\n", "CallBuiltin3 getsubstr", 0x122,
     GScr_GetSubStr},
    {"tolower", "  PushString \"MiXeD CaSe TeXt\"\n", "CallBuiltin1 tolower", 0x123, GScr_ToLower},
    {"vectornormalize", "  PushVector 3 4 12\n", "CallBuiltin1 vectornormalize", 0x114, GScr_VectorNormalize},
    {"vectorcross", "  PushVector 4 5 6\n  PushVector 1 2 3\n", "CallBuiltin2 vectorcross", 0xf7, GScr_VectorCross},
    {"vectorlerp", "  PushFloat 0.25\n  PushVector 10 20 30\n  PushVector 0 0 0\n", "CallBuiltin3 vectorlerp", 0x117,
     GScr_VectorLerp},
};

// Writes one function per row around the same counting loop. The limit is spelled out in the text
// and has to equal kCalls, or the check on the printed counter fails. The labels again and done
// recur in each function.
std::string Program() {
  std::string text = "file bench/strings\n";
  for (const Loop& l : kLoops) {
    // The Pop after the call drops the builtin's result on each pass; without it a million results
    // would pile up on the script stack.
    text += std::string("function ") + l.name +
            "\n  CreateLocal i\n  CheckParamsEnd\n  PushZero\n  SetLocal i\nagain:\n  PushLocal i\n"
            "  PushInt 1000000\n  Less\n  JumpIfFalse done\n" +
            l.pushes + "  " + l.call +
            "\n  Pop\n  EvalLocalRef i\n  IncField\n  LoopBack again\ndone:\n  PushLocal i\n"
            "  CallBuiltin1 print\n  Pop\n  End\n";
  }
  return text;
}

int32_t s_printed;

void Print() { s_printed = Scr_GetInt(0); }

struct StringBench {
  BenchScriptVm vm;
  uint32_t handles[sizeof(kLoops) / sizeof(kLoops[0])] = {};

  // Built on the first call and shared by all six script benchmarks, so the assembly and setup
  // happen once and outside the timed loops.
  static StringBench& Get() {
    static StringBench b;
    return b;
  }

  // Static because it runs in the initialiser of vm, before the object is complete.
  static std::vector<BenchBuiltin> Builtins() {
    std::vector<BenchBuiltin> builtins = {{"print", kPrintId, Print}};
    for (const Loop& l : kLoops) builtins.push_back({l.name, l.id, l.handler});
    return builtins;
  }

  StringBench() : vm(Program(), "bench_strings", Builtins()) {
    for (size_t i = 0; i < sizeof(kLoops) / sizeof(kLoops[0]); i++) handles[i] = vm.Handle(kLoops[i].name);
    BenchScriptVm::Start();
  }
};

// One iteration is a whole thread of a million calls, so a reported time of 25 ms reads as 25 ns
// per call, loop instructions included.
void BM_ScriptBuiltin(benchmark::State& state, int loop) {
  StringBench& b = StringBench::Get();
  for (auto _ : state) {
    // Cleared so that the count left by an earlier run cannot pass the check when this thread
    // stops early.
    s_printed = 0;
    Scr_ExecThread(b.handles[loop], 0);
    Scr_ClearOutParams();
    if (s_printed != kCalls) state.SkipWithError("the loop did not finish");
  }
}

// The numbers index kLoops. A wrong one would go unnoticed at run time, since each loop prints the
// same count and only the label would be off.
BENCHMARK_CAPTURE(BM_ScriptBuiltin, StrTok, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptBuiltin, GetSubStr, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptBuiltin, ToLower, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptBuiltin, VectorNormalize, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptBuiltin, VectorCross, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptBuiltin, VectorLerp, 5)->Unit(benchmark::kMillisecond);

#if Q7_BENCH_LUA

// The same work in Lua: its string library, and vectors as new tables of three numbers.
const char* const kLuaProgram = R"(
local gmatch, sub, lower, sqrt = string.gmatch, string.sub, string.lower, math.sqrt
function strtok()
  local i = 0
  while i < 1000000 do
    local t, n = {}, 0
    for token in gmatch("alpha,beta,gamma,delta", "[^,]+") do n = n + 1; t[n] = token end
    i = i + 1
  end
  return i
end
function getsubstr()
  local i = 0
  while i < 1000000 do
    local s = sub("abcdefghij", 3, 8)
    i = i + 1
  end
  return i
end
function tolower()
  local i = 0
  while i < 1000000 do
    local s = lower("MiXeD CaSe TeXt")
    i = i + 1
  end
  return i
end
function vectornormalize()
  local i = 0
  while i < 1000000 do
    local v = {3, 4, 12}
    local l = sqrt(v[1] * v[1] + v[2] * v[2] + v[3] * v[3])
    if l <= 0 then l = 1 end
    local r = {v[1] / l, v[2] / l, v[3] / l}
    i = i + 1
  end
  return i
end
function vectorcross()
  local i = 0
  while i < 1000000 do
    local a, b = {1, 2, 3}, {4, 5, 6}
    local r = {a[2] * b[3] - a[3] * b[2], a[3] * b[1] - a[1] * b[3], a[1] * b[2] - a[2] * b[1]}
    i = i + 1
  end
  return i
end
function vectorlerp()
  local i = 0
  while i < 1000000 do
    local a, b, t = {0, 0, 0}, {10, 20, 30}, 0.25
    local r = {(b[1] - a[1]) * t + a[1], (b[2] - a[2]) * t + a[2], (b[3] - a[3]) * t + a[3]}
    i = i + 1
  end
  return i
end
)";

// The function argument names a global of kLuaProgram. Each of those returns its loop counter,
// which is why kCalls is the value handed over to compare with.
void BM_Lua(benchmark::State& state, const char* function) {
  BenchRunLua(state, kLuaProgram, function, nullptr, kCalls);
}

// The labels repeat those of the script benchmarks, so BM_ScriptBuiltin/StrTok pairs with
// BM_Lua/StrTok in the output.
BENCHMARK_CAPTURE(BM_Lua, StrTok, "strtok")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, GetSubStr, "getsubstr")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, ToLower, "tolower")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, VectorNormalize, "vectornormalize")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, VectorCross, "vectorcross")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, VectorLerp, "vectorlerp")->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
