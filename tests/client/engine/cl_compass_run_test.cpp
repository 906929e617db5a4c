// The engine's own frames run in this process as a player of a listen server on the test map:
// a HUD map-icon widget on the player's UI root draws the compass's icons every frame (a
// scrambler marker set for one frame is drawn, and so used up, by the next), and the own radar
// sweep advances across the map while the radar is on.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <lauxlib.h>
#include <lua.h>

#include "bgame/bg_pmove.h"
#include "cgame/cg_predict.h"
#include "cgame/hud/cg_compass.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "ui/lui/lui.h"

namespace {

using q7test::Check;

// A map-icon widget of the compass kind over 200 x 200 units of the player's root.
constexpr char kWidget[] = R"(
local root = LUI.roots.UIRoot0
if not root then error("no player root") end
local M = getmetatable(LUI.UIElement).__index
local e = ConstructLUIElement()
M.addElementToC(root, e)
M.setLeftRightInC(e, true, false, 100, 300)
M.setTopBottomInC(e, true, false, 100, 300)
M.setupMinimapIcons(e, 0)
)";

bool Playing() {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->pm_type == PM_TYPE_NORMAL && ps->stats[0] > 0;
}

std::string AddWidget() {
  lua_State* L = LUI_GetLuaState();
  if (!L) return "no Lua state";
  LUI_Lock("compass test");
  std::string error;
  if (luaL_loadstring(L, kWidget) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
  }
  LUI_Unlock();
  return error;
}

int CompassScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7compass", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool playing = q7test::RunEngineFramesUntil(Playing, q7test::kEngineStartPatienceMs);
  Check(playing, "the player spawns");
  if (playing) {
    const std::string error = AddWidget();
    Check(error.empty(), "the widget is made: " + error);
    CgCompassGlobals* g = CG_GetCompassGlobals(0);
    const float at[3] = {100, 0, 0};
    CG_SetScramblerMarker(0, 1, at);
    Check(g->scramblers[1].active != 0, "the marker is set");
    q7test::RunEngineFramesUntil([&]() { return g->scramblers[1].active == 0; }, 10000);
    Check(g->scramblers[1].active == 0, "the frame's compass drew the marker");
    // The own radar on: the frames' sweep moves on.
    CG_GetCompassPlayerFields(0)->ownRadar = 1;
    const float before = g->ownSweep;
    q7test::RunEngineFramesUntil([&]() { return g->ownSweep > before + 0.05f; }, 10000);
    Check(g->ownSweep > before + 0.05f, "the sweep advances: " + std::to_string(g->ownSweep));
    CG_GetCompassPlayerFields(0)->ownRadar = 0;
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineCompassRunTest, AMatchsHudMapDrawsTheCompassIconsAndTheSweepRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(CompassScenario), ::testing::ExitedWithCode(0), "");
}
