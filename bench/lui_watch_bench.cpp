// A HUD of 200 elements that follow ten player values: as watched numbers, which ask the watches
// (each value computed once a frame and shared), against the same elements updated by a script
// that calls the Game rows for each element every frame and keeps the value it saw in the
// element, as a HUD without watches would. Both frames walk the same tree; compare the lines.

#include <benchmark/benchmark.h>

#include "bench_lui.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "cgame/predict/cg_predict.h"
#include "core/platform/sys_thread.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_vm.h"
#include "ui/lui/lui_watch.h"

namespace {

constexpr char kRootName[] = "BenchRoot";

// Twenty elements for each of ten values, under one root; the pairs name the watch and the row.
constexpr char kSetUp[] = R"(
M = getmetatable(LUI.UIElement).__index
Root = ConstructLUIElement()
LUI.roots.BenchRoot = Root
Values = {
  { "PlayerHealth", Game.GetPlayerHealth }, { "PlayerStance", Game.GetPlayerStance },
  { "PlayerADS", Game.PlayerADS }, { "Stunned", Game.IsStunned }, { "PlayerOnTurret", Game.PlayerOnTurret },
  { "PlayerMelee", Game.GetPlayerMelee }, { "PlayerDrivingVehicle", Game.PlayerDrivingVehicle },
  { "RadarEnabled", Game.IsRadarEnabled }, { "AttackButton", Game.CheckPlayerAttackButton },
  { "Jammed", Game.IsEmpJammed } }
Hud = {}
for i = 1, 200 do
  local e = ConstructLUIElement()
  M.addElementToC(Root, e)
  M.setLeftRightInC(e, true, false, i, i + 10)
  M.setTopBottomInC(e, true, false, 0, 10)
  Hud[i] = { element = e, get = Values[(i - 1) % 10 + 1][2] }
  if WATCHED then M.setupUIIntWatch(e, Values[(i - 1) % 10 + 1][1]) end
end
-- The script's own frame: every element asks its row and keeps what changed.
function ScriptFrame()
  for i = 1, 200 do
    local h = Hud[i]
    local v = h.get()
    if v ~= h.element.m_knownValue then h.element.m_knownValue = v end
  end
end
)";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

void HudFrames(benchmark::State& state, bool watched) {
  Sys_InitMainThread();
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(BenchCreateLuiState, LUI_CloseLuaState);
  LUI_InitIntWatchCaches();
  lua_State* L = LUI_GetLuaState();
  lua_pushboolean(L, watched ? 1 : 0);
  lua_setglobal(L, "WATCHED");
  luaL_loadstring(L, kSetUp);
  if (LUI_PCall(L, 0, 0) != 0 || LUI_CPCall(L, BenchSetLuiRootFn, const_cast<char*>(kRootName)) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    LUI_DestroyState();
    return;
  }
  PlayerState* ps = CG_PredictedPlayerState(0);
  ps->stats[0] = 100;
  lua_getglobal(L, "ScriptFrame");
  const int scriptFrame = luaL_ref(L, LUA_REGISTRYINDEX);
  uint32_t frame = 0;
  for (auto _ : state) {
    // The player's health changes every frame, the rest stays.
    ps->stats[0] = static_cast<int32_t>(100 - (frame++ & 63));
    if (watched) {
      LUI_AgeIntWatchCaches(0);
    } else {
      lua_rawgeti(L, LUA_REGISTRYINDEX, scriptFrame);
      LUI_PCall(L, 0, 0);
    }
    LUI_CollectIfLowMemory(L);  // as the UI's frame does before its walk
    LUI_UpdateRoot(0, kRootName, 0, 16, false, L);
    benchmark::ClobberMemory();
  }
  state.counters["elements"] = 200;
  luaL_unref(L, LUA_REGISTRYINDEX, scriptFrame);
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
  *ps = PlayerState{};
}

void BM_LuiHud200Watched(benchmark::State& state) { HudFrames(state, true); }
void BM_LuiHud200ScriptCallsRows(benchmark::State& state) { HudFrames(state, false); }

BENCHMARK(BM_LuiHud200Watched);
BENCHMARK(BM_LuiHud200ScriptCallsRows);

}  // namespace

BENCHMARK_MAIN();
