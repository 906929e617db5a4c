// One frame of 1,700 transitioning UI elements (the per-frame step and blend of each) against a
// plain C loop of the same lerps over an array, in the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/platform/sys_thread.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int kElements = 1700;
// Long enough that no transition ends inside a run.
constexpr int kDuration = 1 << 30;

// Both states set the same fourteen interpolated values: the four offsets with their two
// rectangle edges each, the colour, zRot and scale. Each element reaches the first at once, is
// put on screen and heads for the second; the registered state then goes, so the snapshot and
// the target of 1,700 transitions fit the in-game state pool.
constexpr char kSetUp[] = R"(
local M = getmetatable(LUI.UIElement).__index
Elements = {}
for i = 1, COUNT do
  local e = ConstructLUIElement()
  M.registerAnimationState(e, "S", { left = 0, right = 100, top = 0, bottom = 50, red = 1, green = 0.5, blue = 0,
                                     alpha = 0, zRot = 0, scale = 1 })
  M.animateToStateInC(e, "S", 0)
  Visit(e)
  M.registerAnimationState(e, "S", { left = 300, right = 500, top = 40, bottom = 90, red = 0, green = 1, blue = 1,
                                     alpha = 1, zRot = 90, scale = 2 })
  M.animateToStateInC(e, "S", DURATION, true, true)
  Forget(e, "S")
  Elements[i] = e
end
)";

int BenchVisit(lua_State* L) {
  if (LUIElement* e = LUI_ToElement(L, 1)) e->props.flags |= LUI_FLAG_VISITED;
  return 0;
}

int BenchForget(lua_State* L) {
  if (LUIElement* e = LUI_ToElement(L, 1)) LUI_RemoveAnimationState(e, lua_tostring(L, 2), L);
  return 0;
}

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

lua_State* CreateBenchState() {
  lua_State* L = LUI_CreateLuaState();
  luaL_dostring(L, "package.preload['LUI.LUI'] = function() LUI = { UIElement = {} } end");
  return L;
}

void BM_LuiAdvance1700Elements(benchmark::State& state) {
  Sys_InitMainThread();
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(CreateBenchState, LUI_CloseLuaState);
  lua_State* L = LUI_GetLuaState();
  lua_pushinteger(L, kElements);
  lua_setglobal(L, "COUNT");
  lua_pushinteger(L, kDuration);
  lua_setglobal(L, "DURATION");
  LUI_RegisterGlobal(L, "Visit", BenchVisit);
  LUI_RegisterGlobal(L, "Forget", BenchForget);
  luaL_loadstring(L, kSetUp);
  if (LUI_PCall(L, 0, 0) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  std::vector<LUIElement*> elements;
  lua_getglobal(L, "Elements");
  for (int i = 1; i <= kElements; i++) {
    lua_rawgeti(L, -1, i);
    LUIElement* e = LUI_ToElement(L, -1);
    if (e && e->toState) elements.push_back(e);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  for (auto _ : state) {
    for (LUIElement* e : elements) LUI_AdvanceAnimation(e, 0, 1, L);
    benchmark::ClobberMemory();
  }
  state.counters["elements"] = static_cast<double>(elements.size());
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
}

// The same values, the same time step and ease, the same lerps: no flags, no pools.
struct BenchItem {
  float from[14], to[14], current[14];
  int timeLeft, duration;
};

void BM_CLerp1700Items(benchmark::State& state) {
  std::vector<BenchItem> items(kElements);
  for (BenchItem& item : items) {
    for (int k = 0; k < 14; k++) {
      item.from[k] = static_cast<float>(k);
      item.to[k] = static_cast<float>(k * 3 + 1);
    }
    item.timeLeft = item.duration = kDuration;
  }
  for (auto _ : state) {
    for (BenchItem& item : items) {
      item.timeLeft -= 1;
      float t = 1.0f - static_cast<float>(item.timeLeft) / static_cast<float>(item.duration);
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      if (t < 0.5f || t > 0.5f) t = (sinf(t * 3.14159265f + 3.0f * 3.14159265f / 2.0f) + 1.0f) * 0.5f;
      const float s = 1.0f - t;
      for (int k = 0; k < 14; k++) item.current[k] = s * item.from[k] + t * item.to[k];
    }
    benchmark::ClobberMemory();
  }
  state.counters["elements"] = static_cast<double>(items.size());
}

BENCHMARK(BM_LuiAdvance1700Elements);
BENCHMARK(BM_CLerp1700Items);

}  // namespace

BENCHMARK_MAIN();
