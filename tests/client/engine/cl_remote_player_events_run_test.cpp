// The engine's own frames run in this process as a player in the team game on the test map, and
// a second engine, another process, walks and holds its trigger. The events the other player's
// movement and weapon raise reach this client game on the other's entity, even when its frames
// are slow enough to pass several snapshots each.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "cl_scene_floor.h"

namespace {

using q7test::Check;

constexpr int kSpawnCount = 4;  // the map's spawn points: the first four clients play
constexpr int kEnough = 4;  // steps or shots, more than one snapshot carries
constexpr int kSlowFrameMs = 120;  // more than two of the server's snapshot intervals

bool s_otherFirst;
int s_other = -1;
std::vector<int> s_raised;  // the other's events, as the client game raised them

void RecordEvent(int entityNum, int event, uint32_t) {
  if (entityNum == s_other) s_raised.push_back(event);
}

int Count(const std::vector<int>& events, int event) {
  int n = 0;
  for (int e : events) n += e == event;
  return n;
}

int RemotePlayerEventsScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  if (!server) return 1;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  // The other takes the first client slot (entity 0) or the one after this player's.
  std::unique_ptr<q7test::EngineProcess> other;
  const auto startOther = [&]() {
    other = std::make_unique<q7test::EngineProcess>("walker", std::vector<std::string>{"+connect", address, "+unattended"},
                                                    q7test::EngineStdout::kFile);
  };
  if (s_otherFirst) {
    startOther();
    q7test::WaitUntil([&]() { return other->Stdout().find(" connected") != std::string::npos; }, q7test::kEngineStartPatienceMs, 50);
  }
  const bool playing = q7test::JoinAndPlay("q7hearer", port, q7test::InProcessPicture::kSmall);
  const int me = playing ? CG_PredictedPlayerState(0)->clientNum : -1;
  if (!s_otherFirst) startOther();
  const bool joined = playing && q7test::RunEngineFramesUntil(
                                     [&]() {
                                       for (int n = 0; n < kSpawnCount; n++) {
                                         const ClientEntity* ce = CG_GetClientEntity(0, n);
                                         if (n != me && ce && ce->currentState.eType == ET_PLAYER) s_other = n;
                                       }
                                       return s_other >= 0;
                                     },
                                     q7test::kEngineStartPatienceMs);
  Check(joined, "the second engine plays at a spawn point");
  if (joined) {
    CG_SetEntityEventObserver(RecordEvent);
    const auto until = [&](auto done) {
      return q7test::RunEngineFramesUntil(
          [&]() {
            // A slow client: each frame passes several snapshots.
            std::this_thread::sleep_for(std::chrono::milliseconds(kSlowFrameMs));
            return done();
          },
          q7test::kEngineStartPatienceMs);
    };
    other->Send("+forward");
    const bool walked = until([&]() { return Count(s_raised, EV_FOOTSTEP_RUN) >= kEnough; });
    other->Send("-forward");
    other->Send("+attack");
    const bool fired = until([&]() { return Count(s_raised, EV_FIRE_WEAPON) >= kEnough; });
    other->Send("-attack");
    CG_SetEntityEventObserver(nullptr);
    std::string raised;
    for (int e : s_raised) raised += " " + std::to_string(e);
    Check(walked, "the walker's steps are raised on his entity:" + raised);
    Check(fired, "the walker's shots are raised on his entity:" + raised);
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  other->Kill();
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineRemotePlayerEventsRunTest, AnotherPlayersStepsAndShotsAreRaisedOnHisEntity) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool otherFirst : {false, true}) {
    SCOPED_TRACE(otherFirst ? "the other joined first" : "the other joined second");
    s_otherFirst = otherFirst;
    EXPECT_EXIT(q7test::ExitWithScenario(RemotePlayerEventsScenario), ::testing::ExitedWithCode(0), "");
  }
}
