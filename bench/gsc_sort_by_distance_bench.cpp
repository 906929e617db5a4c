// SortByDistance of 2048 objects, called from an assembled script; beside it, stock Lua 5.1
// table.sort of a fresh copy of 2048 tables with a distance comparator, and std::sort of a fresh
// copy of 2048 points by distance. Every call sorts the same scattered points about one origin.
// Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench_script_vm.h"
#include "game/g_init.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_math.h"
#include "script/scr_parser.h"
#include "script/scr_variable.h"

namespace {

constexpr int kObjects = 2048;
constexpr uint32_t kPrintId = 1;
constexpr uint32_t kSortId = 5;  // an id no other builtin of this program uses
constexpr float kOrigin[3] = {100.0f, -50.0f, 20.0f};

const char* const kProgram = R"(
file bench/sort
function sort
  CreateLocalFromParam objects
  CreateLocalFromParam origin
  CheckParamsEnd
  PushLocal origin
  PushLocal objects
  CallBuiltin2 sortbydistance
  Size
  CallBuiltin1 print
  Pop
  End
)";

struct Point {
  float v[3];
};

// Scattered points in a 4096-unit cube, the same for every baseline.
const std::vector<Point>& Points() {
  static const std::vector<Point> points = [] {
    std::vector<Point> out(kObjects);
    uint32_t seed = 12345;
    for (Point& p : out) {
      for (float& c : p.v) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<float>((seed >> 8) % 4096) - 2048.0f;
      }
    }
    return out;
  }();
  return points;
}

int32_t s_printed;

void Print() { s_printed = Scr_GetInt(0); }

void SetUpClasses() {
  G_InitCanonicalStrings();
  GScr_CreateClassArrays();
}

struct SortBench {
  BenchScriptVm vm;
  uint32_t sort = 0;
  uint32_t objects = 0;

  static SortBench& Get() {
    static SortBench b;
    return b;
  }

  SortBench()
      : vm(kProgram, "bench_sort", {{"print", kPrintId, Print}, {"sortbydistance", kSortId, GScr_SortByDistance}},
           SetUpClasses) {
    sort = vm.Handle("sort");
    BenchScriptVm::Start();
    // The objects: structs whose origin field is their point, kept for every call.
    Scr_MakeArray();
    for (const Point& p : Points()) {
      Scr_MakeStruct();
      Scr_AddVector(p.v);
      Scr_SetStructField(SCR_FIXED_VECTOR_FIELD);
      Scr_AppendToArray();
    }
    objects = g_scrVm.top->u.pointerValue;
    Scr_AddRefToObject(objects);
    g_scrVm.inCount = 0;
    Scr_ClearOutParams();
  }
};

void BM_ScriptSortByDistance(benchmark::State& state) {
  SortBench& b = SortBench::Get();
  for (auto _ : state) {
    s_printed = 0;
    Scr_AddVector(kOrigin);
    Scr_AddObject(b.objects);
    Scr_ExecThread(b.sort, 2);
    Scr_ClearOutParams();
    if (s_printed != kObjects) state.SkipWithError("wrong count");
  }
}

BENCHMARK(BM_ScriptSortByDistance)->Unit(benchmark::kMicrosecond);

float DistSq(const Point& p) {
  const float x = p.v[0] - kOrigin[0], y = p.v[1] - kOrigin[1], z = p.v[2] - kOrigin[2];
  return x * x + y * y + z * z;
}

void BM_StdSortByDistance(benchmark::State& state) {
  const std::vector<Point>& points = Points();
  for (auto _ : state) {
    std::vector<Point> sorted(points);
    std::sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) { return DistSq(a) < DistSq(b); });
    benchmark::DoNotOptimize(sorted.data());
  }
}

BENCHMARK(BM_StdSortByDistance)->Unit(benchmark::kMicrosecond);

#if Q7_BENCH_LUA

const char* const kLuaProgram = R"(
local ox, oy, oz = 100, -50, 20
local function nearer(a, b)
  local ax, ay, az = a[1] - ox, a[2] - oy, a[3] - oz
  local bx, by, bz = b[1] - ox, b[2] - oy, b[3] - oz
  return ax * ax + ay * ay + az * az < bx * bx + by * by + bz * bz
end
function sortbydistance()
  local out = {}
  for i = 1, #objects do out[i] = objects[i] end
  table.sort(out, nearer)
  return #out
end
)";

void BM_LuaTableSort(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_createtable(L, kObjects, 0);
  int i = 0;
  for (const Point& p : Points()) {
    lua_createtable(L, 3, 0);
    for (int c = 0; c < 3; c++) {
      lua_pushnumber(L, p.v[c]);
      lua_rawseti(L, -2, c + 1);
    }
    lua_rawseti(L, -2, ++i);
  }
  lua_setglobal(L, "objects");
  if (luaL_dostring(L, kLuaProgram)) abort();
  for (auto _ : state) {
    lua_getglobal(L, "sortbydistance");
    lua_call(L, 0, 1);
    if (lua_tonumber(L, -1) != kObjects) state.SkipWithError("wrong count");
    lua_pop(L, 1);
  }
  lua_close(L);
}

BENCHMARK(BM_LuaTableSort)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

BENCHMARK_MAIN();
