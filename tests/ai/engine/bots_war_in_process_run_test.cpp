// The engine's own frames in this process host a "war" on the test map that the bot fill fills
// with two bots, one a side; the server's clock is driven step by step, faster than real time,
// and each step's bots are read where they live. Both walk routes over several nodes, one kills
// the other within 120 s of server time with both scoreboards showing it, and over 10 minutes
// both sides score while no bot stands stuck on its route for more than 5 s.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/path/path_record.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

// These are slots 0 and 1, the two that sv_maxclients 2 opens below. The kill check finds the
// victim as 1 - n, so the count can't change without changing that too.
constexpr int kBots = 2;
constexpr int32_t kStepMs = 50;
constexpr int32_t kKillWithinMs = 120000;
constexpr int32_t kMatchMs = 600000;
constexpr int32_t kStuckMs = 5000;
constexpr float kMoved = 32.0f;  // what counts as moving on over kStuckMs

// What is gathered on one bot over the match: since and sinceTime hold the place and server time
// from which its current wait is measured, and where describes the longest wait for the failure
// message.
struct Watched {
  std::set<int32_t> routeNodes;
  float since[3] = {};
  int32_t sinceTime = 0;
  int32_t longestStuck = 0;
  std::string where;
};

// Null unless the slot holds an active bot, so callers test the result before reading the entity.
GameEntity* BotEntity(int n) {
  const ServerClient* c = &g_svs.clients[n];
  return c->clientKind == SV_CLIENT_KIND_BOT && c->state == CS_ACTIVE ? c->gentity : nullptr;
}

bool BothBotsPlayOnTwoSides() {
  int teams = 0;
  for (int n = 0; n < kBots; n++) {
    const GameEntity* e = BotEntity(n);
    if (!e || !e->client || e->client->sessionstate != 0 || e->health <= 0 || !e->sentient) return false;
    // Each bot sets the bit of its side: team 1 gives 2 and team 2 gives 4, so one on each makes
    // 6, while two on the same side leave a single bit and fail the comparison below.
    teams |= 1 << (e->sentient->team & 3);
  }
  return teams == ((1 << 1) | (1 << 2));
}

int BotsWarScenario() {
  q7test::StartEngineInProcess("q7botswar",
                               "+set g_gametype war +set 0xBF1DA77C enabled_fill_open +set scr_spectator_client 17 +set sv_maxclients 2 "
                               "+map mp_testmap +unattended");
  const bool ready = q7test::RunEngineFramesUntil([] { return SV_IsLocalServerRunning() && BothBotsPlayOnTwoSides(); },
                                                  q7test::kEngineStartPatienceMs);
  std::string slots;
  // Gathered before the check so that a failed start shows kind, state, team, session state and
  // health for up to four slots, with -1 where the entity or the part read is missing.
  for (int n = 0; n < g_svs.clientCount && n < 4; n++) {
    const ServerClient* c = &g_svs.clients[n];
    const GameEntity* e = c->gentity;
    slots += " [" + std::to_string(c->clientKind) + " " + std::to_string(c->state) + " " +
             std::to_string(e && e->sentient ? static_cast<int>(e->sentient->team) : -1) + " " + std::to_string(e && e->client ? e->client->sessionstate : -1) +
             " " + std::to_string(e ? e->health : -1) + "]";
  }
  Check(ready, "the fill puts a bot on each side into the world: server " + std::to_string(SV_IsLocalServerRunning()) +
                   ", slots" + slots);
  if (!ready) return q7test::ScenarioFailures();
  // The server's state is read only after this wait, here and after each SV_Frame in the loop, so
  // the reads don't race with a frame still running.
  SV_WaitForServerThread();
  G_SeedRandom(195);
  const int32_t start = g_svs.time;
  Watched watched[kBots];
  int32_t firstKill = -1;
  bool killShown = false;
  // The length is measured on the server's own clock, not by counting steps: 600000 ms at 50 ms a
  // step is about 12000 rounds.
  for (int32_t now = start; now - start < kMatchMs; now = g_svs.time) {
    SV_Frame(kStepMs);
    SV_WaitForServerThread();
    for (int n = 0; n < kBots; n++) {
      GameEntity* e = BotEntity(n);
      BotBrain* brain = e ? BotBrain_ForEntity(e) : nullptr;
      if (!brain) continue;
      Watched& w = watched[n];
      const Path& path = brain->path;
      const bool walking = e->health > 0 && e->client->sessionstate == 0 && Path_Exists(&path);
      // Nodes count once they are on the route, reached or not. Points with a negative node number
      // are passed over, and the set counts a repeated node once.
      for (int k = 0; walking && k < path.pointCount; k++) {
        if (path.points[k].nodeNum >= 0) w.routeNodes.insert(path.points[k].nodeNum);
      }
      const float* at = e->currentOrigin;
      // Height is left out, so jumping on the spot is no progress.
      const float d = std::hypot(at[0] - w.since[0], at[1] - w.since[1]);
      // Distance is taken from the stored place, not from the last step, so slow progress adds up:
      // at 1 unit a step the bot reaches 32 after 1600 ms and the wait starts anew. Death or the
      // lack of a route restarts it too.
      if (!walking || d >= kMoved) {
        for (int i = 0; i < 3; i++) w.since[i] = at[i];
        w.sinceTime = g_svs.time;
      } else if (g_svs.time - w.sinceTime > w.longestStuck) {
        w.longestStuck = g_svs.time - w.sinceTime;
        float end[3];
        Path_GetEndPosWorld(&path, end);
        w.where = " since " + std::to_string(w.sinceTime - start) + " at " + std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]) +
                  ", route of " + std::to_string(path.pointCount) + " points to " + std::to_string(end[0]) + "," +
                  std::to_string(end[1]) + "," + std::to_string(end[2]) + ", traversal " + std::to_string(brain->traversal) +
                  ", stuck count " + std::to_string(brain->stuckCount);
      }
    }
    // The level script scores a kill by a player's rifle bullet as the killer's score, after
    // the victim lies dead.
    for (int n = 0; n < kBots && firstKill < 0; n++) {
      // The first nonzero score ends this search for the rest of the match, and the victim is
      // looked at in that same step, before it can be back in play.
      if (G_GetClient(n)->scoreboard[0] == 0) continue;
      firstKill = g_svs.time - start;
      const GameEntity* victim = BotEntity(1 - n);
      killShown = victim && (G_GetClient(1 - n)->sessionstate == 1 || victim->health <= 0);
    }
  }
  for (int n = 0; n < kBots; n++) {
    Check(watched[n].routeNodes.size() >= 3,
          "bot " + std::to_string(n) + " walks routes over at least 3 nodes: " +
              std::to_string(watched[n].routeNodes.size()));
    Check(watched[n].longestStuck <= kStuckMs,
          "bot " + std::to_string(n) + " never stands stuck on its route over 5 s: " +
              std::to_string(watched[n].longestStuck) + " ms" + watched[n].where);
  }
  std::string state;
  int sideScores[3] = {};
  for (int n = 0; n < kBots; n++) {
    const GameEntity* e = BotEntity(n);
    const GameClient* c = G_GetClient(n);
    const uint32_t side = e && e->sentient ? e->sentient->team : 0;
    // A bot missing from its slot gets side 0, and its score then counts for neither side.
    if (side == 1 || side == 2) sideScores[side] += c->scoreboard[0];
    state += " [bot " + std::to_string(n) + " side " + std::to_string(side) + " score " + std::to_string(c->scoreboard[0]) + "]";
  }
  // Without a kill firstKill stays -1, which would pass the upper bound alone.
  Check(firstKill >= 0 && firstKill <= kKillWithinMs, "a bot kills the other within 120 s: " + std::to_string(firstKill));
  Check(killShown, "as the killer's score rises the victim lies dead");
  Check(sideScores[1] > 0 && sideScores[2] > 0, "both sides score in 10 minutes:" + state);
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineBotsWarInProcessTest, TwoBotsRoamFightAndBothSidesScoreOverTenMinutes) {
  // In this style the death test's child starts the test binary afresh instead of only forking, so
  // the engine's threads and globals live and end in a process of their own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(BotsWarScenario), ::testing::ExitedWithCode(0), "");
}
