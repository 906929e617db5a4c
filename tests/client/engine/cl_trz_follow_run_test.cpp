// The engine's own frames run in this process as the spectator of a war match on the test map
// (the server keeps the first client to join it watching), and a second engine, another process, plays
// there. The spectator's UI script asks the TRZ rows to follow the player: the server then has
// the spectator watch through that player's eyes, which the spectator's own snapshots and the
// rows' answers show; stopping the follow gives the spectator its free view back.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include <lauxlib.h>
#include <lua.h>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_client_queries.h"
#include "cgame/cg_globals.h"
#include "client/cl_cgame.h"
#include "client/cl_main.h"
#include "support/engine_listen_play.h"
#include "ui/lui/lui.h"

namespace {

using q7test::Check;

constexpr int kSpectator = 1;  // the client the server keeps spectating: the first after its own

// Runs the chunk in the UI's Lua state and gives what it returns as text (or the error).
std::string RunLua(const char* chunk) {
  lua_State* L = LUI_GetLuaState();
  if (!L) return "no Lua state";
  LUI_Lock("follow test");
  std::string result;
  if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    result = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  } else {
    result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  }
  lua_pop(L, 1);
  LUI_Unlock();
  return result;
}

// The player the spectator's current snapshot shows, or -1 before one.
int ViewedClient() {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(0);
  return cg && cg->currentSnapshot ? cg->currentSnapshot->ps.clientNum : -1;
}

bool PlayerInWorld(int clientNum) {
  const ClientEntity* ce = CG_GetClientEntity(0, clientNum);
  return ce && ce->currentState.eType == ET_PLAYER;
}

constexpr char kFollowed[] = "return tostring(TRZ.IsFollowing()) .. ' ' .. tostring(TRZ.GetFollowedClientNum())";

int FollowScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(
      &port, {"+set", "g_gametype", "war", "+set", "scr_spectator_client", std::to_string(kSpectator)});
  if (!server) return 1;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  q7test::StartEngineInProcess("q7trzfollow", "+connect " + address + " +unattended", q7test::InProcessPicture::kSmall);
  const bool watching = q7test::RunEngineFramesUntil(
      []() { return CL_GetConnectionState(0) == CA_ACTIVE && ViewedClient() >= 0 && LUI_GetLuaState(); },
      q7test::kEngineStartPatienceMs);
  const int me = CG_LocalClientNumber(0);
  Check(watching && me == kSpectator, "this engine joins as client " + std::to_string(kSpectator) + ", not " +
                                          std::to_string(me));
  auto other = std::make_unique<q7test::EngineProcess>("trzplayer",
                                                        std::vector<std::string>{"+connect", address, "+unattended"},
                                                        q7test::EngineStdout::kFile);
  int player = -1;
  const bool joined = watching && me == kSpectator && q7test::RunEngineFramesUntil(
                                                          [&]() {
                                                            for (int n = 0; n < CG_MAX_CLIENTS; n++) {
                                                              if (n != me && PlayerInWorld(n)) player = n;
                                                            }
                                                            return player >= 0;
                                                          },
                                                          q7test::kEngineStartPatienceMs);
  Check(joined, "the second engine plays");
  if (joined) {
    Check(ViewedClient() == me, "the spectator watches from its own free view first");
    Check(RunLua(kFollowed) == "false nil", "the rows see no follow yet: " + RunLua(kFollowed));
    const std::string call = "TRZ.FollowClientnum(" + std::to_string(player) + ") return ''";
    Check(RunLua(call.c_str()).empty(), "the follow row runs");
    const bool following =
        q7test::RunEngineFramesUntil([&]() { return ViewedClient() == player; }, q7test::kEngineStartPatienceMs);
    Check(following, "the server has the spectator follow client " + std::to_string(player) + ", the view shows " +
                         std::to_string(ViewedClient()));
    const std::string expected = "true " + std::to_string(player);
    Check(RunLua(kFollowed) == expected, "the rows name the followed player: " + RunLua(kFollowed));
    if (following) {
      Check(RunLua("TRZ.StopFollow() return ''").empty(), "the stop row runs");
      const bool free =
          q7test::RunEngineFramesUntil([&]() { return ViewedClient() == me; }, q7test::kEngineStartPatienceMs);
      Check(free, "stopping gives the spectator its own view back, not client " + std::to_string(ViewedClient()));
      Check(RunLua(kFollowed) == "false nil", "the rows see the follow end: " + RunLua(kFollowed));
    }
  }
  if (q7test::ScenarioFailures()) {
    const std::string out = other->Stdout();
    fprintf(stderr, "server:\n%s\nsecond engine:\n%s\n%s\n", server->Stderr().c_str(), other->Stderr().c_str(),
            out.substr(out.size() > 6000 ? out.size() - 6000 : 0).c_str());
  }
  other->Kill();
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineTrzFollowRunTest, ASpectatorsScriptFollowsTheNamedPlayerAndStopsFollowing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(FollowScenario), ::testing::ExitedWithCode(0), "");
}
