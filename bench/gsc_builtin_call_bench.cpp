// A builtin called 10^6 times from an assembled script loop: it reads an integer, a float and a
// vector by the calling convention and pushes a vector. Beside it, stock Lua 5.1 calling a C
// function alike (the vector a table of three numbers, a new table pushed); and the loop
// with no call, to show what the calls cost. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_script_vm.h"

namespace {

constexpr int kCalls = 1000000;
constexpr uint32_t kWorkId = 5;  // an id no game table uses
constexpr uint32_t kPrintId = 1;

const char* const kProgram = R"(
file bench/calls
function calls
  CreateLocal i
  CheckParamsEnd
  PushZero
  SetLocal i
again:
  PushLocal i
  PushInt 1000000
  Less
  JumpIfFalse done
  PushVector 1 2 3
  PushFloat 0.5
  PushLocal i
  CallBuiltin3 work
  Pop
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal i
  CallBuiltin1 print
  Pop
  End

function bare
  CreateLocal i
  CheckParamsEnd
  PushZero
  SetLocal i
again:
  PushLocal i
  PushInt 1000000
  Less
  JumpIfFalse done
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal i
  CallBuiltin1 print
  Pop
  End
)";

int32_t s_printed;
float s_sink;

void Print() { s_printed = Scr_GetInt(0); }

// The builtin under test: v * f + i on each component.
void Work() {
  const int32_t i = Scr_GetInt(0);
  const float f = Scr_GetFloat(1);
  float v[3];
  Scr_GetVector(2, v);
  for (float& c : v) c = c * f + static_cast<float>(i);
  s_sink = v[2];
  Scr_AddVector(v);
}

struct CallBench {
  BenchScriptVm vm;
  uint32_t calls = 0;
  uint32_t bare = 0;

  static CallBench& Get() {
    static CallBench b;
    return b;
  }

  CallBench() : vm(kProgram, "bench_calls", {{"print", kPrintId, Print}, {"work", kWorkId, Work}}) {
    calls = vm.Handle("calls");
    bare = vm.Handle("bare");
    BenchScriptVm::Start();
  }
};

void BM_ScriptBuiltinCalls(benchmark::State& state, bool withCalls) {
  CallBench& b = CallBench::Get();
  for (auto _ : state) {
    s_printed = 0;
    Scr_ExecThread(withCalls ? b.calls : b.bare, 0);
    Scr_ClearOutParams();
    if (s_printed != kCalls) state.SkipWithError("the loop did not finish");
  }
}

BENCHMARK_CAPTURE(BM_ScriptBuiltinCalls, Calls, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptBuiltinCalls, LoopOnly, false)->Unit(benchmark::kMillisecond);

#if Q7_BENCH_LUA

double s_luaSink;

int LuaWork(lua_State* L) {
  const lua_Integer i = luaL_checkinteger(L, 1);
  const lua_Number f = luaL_checknumber(L, 2);
  luaL_checktype(L, 3, LUA_TTABLE);
  float v[3];
  for (int k = 0; k < 3; k++) {
    lua_rawgeti(L, 3, k + 1);
    v[k] = static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
  }
  lua_createtable(L, 3, 0);
  for (int k = 0; k < 3; k++) {
    v[k] = v[k] * static_cast<float>(f) + static_cast<float>(i);
    lua_pushnumber(L, v[k]);
    lua_rawseti(L, -2, k + 1);
  }
  s_luaSink = v[2];
  return 1;
}

const char* const kLuaProgram = R"(
function calls()
  local i = 0
  local v = {1, 2, 3}
  while i < 1000000 do
    work(i, 0.5, v)
    i = i + 1
  end
  return i
end
function bare()
  local i = 0
  while i < 1000000 do
    i = i + 1
  end
  return i
end
)";

void BM_LuaCFunctionCalls(benchmark::State& state, const char* function) {
  BenchRunLua(state, kLuaProgram, function, LuaWork, kCalls);
}

BENCHMARK_CAPTURE(BM_LuaCFunctionCalls, Calls, "calls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LuaCFunctionCalls, LoopOnly, "bare")->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
