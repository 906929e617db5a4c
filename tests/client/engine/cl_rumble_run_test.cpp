// The engine's own frames run in this process as a player on the test map: the level's rumble
// is registered from its files when the client game starts, drives the pad's motors when it
// plays on the player, and its slot ends with its duration in the client game's frames.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cgame/entities/cg_rumble.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/input/gamepad.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

int RumbleScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7rumble", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    const RumbleState* st = CG_GetRumbleState(0);
    const RumbleInfo& info = st->infos[1];
    Check(info.rumbleNameIndex == CG_CS_RUMBLES + 1 && info.duration == 500.0f,
          "the level's rumble is registered from its file");
    Check(info.lowRumbleGraph && info.lowRumbleGraph->knotCount == 2 && info.highRumbleGraph &&
              info.highRumbleGraph->knots[0][1] == 0.5f,
          "with its two curves");
    CG_PlayRumbleOnPlayer(0, "crate_impact");
    Check(st->activeRumbles[0].info == &info, "it plays on the player");
    Check(Gamepad_GetState(0)->motors[0] == 1.0f && Gamepad_GetState(0)->motors[1] == 0.5f,
          "the motors start at the curves' first values");
    const bool ended = q7test::RunEngineFramesUntil([&]() { return st->activeRumbles[0].info == nullptr; }, 5000);
    Check(ended, "the frames end the rumble after its half second");
    Check(Gamepad_GetState(0)->motors[0] == 0.0f && Gamepad_GetState(0)->motors[1] == 0.0f,
          "and the motors stop");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineRumbleRunTest, TheLevelsRumbleDrivesTheMotorsAndEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(RumbleScenario), ::testing::ExitedWithCode(0), "");
}
