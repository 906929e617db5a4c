// The engine's own frames run in this process as a player on the test map, whose level script
// spawns a helicopter above the room's west half and, when the server is told, sends it 400 units
// east to stop on a goal: the player sees it wait at its start, cross the room and come to rest on
// the goal, and the script hears "goal" when it gets there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

constexpr float kStartX = -200.0f, kGoalX = 200.0f, kY = 200.0f, kZ = 160.0f;

const ClientGameSnapshot* Snap() { return cgameGlob[0].nextSnapshot; }

// The helicopter of the player's snapshot, null when it has none.
const ClientEntity* Helicopter() {
  const ClientGameSnapshot* snap = Snap();
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (cent && cent->currentState.eType == ET_HELICOPTER) return cent;
  }
  return nullptr;
}

int HeliScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(
      &port, {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+set", "scr_testmap_heli", "1"},
      "mp_testmap", {}, {}, q7test::EngineStdout::kFile);
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7heli", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const ClientEntity* heli = nullptr;
  const bool seen = q7test::RunEngineFramesUntil(
      [&]() { return CL_GetConnectionState(0) == CA_ACTIVE && (heli = Helicopter()) != nullptr; },
      q7test::kEngineStartPatienceMs);
  Check(seen, "the player sees the helicopter the level script spawned");
  if (seen) {
    const float* at = heli->currentState.pos.trBase;
    Check(at[0] == kStartX && at[1] == kY && at[2] == kZ, "it waits where it was spawned: " + std::to_string(at[0]) +
                                                              " " + std::to_string(at[1]) + " " +
                                                              std::to_string(at[2]));
    Check(server->Send("set scr_testmap_heli_go 1"), "the server takes the command");
    // Snapshot by snapshot: it moves east only and comes to rest on the goal; there it holds
    // within a fraction of a unit (the hold creeps back to the exact point at the hover rate).
    float lastX = at[0];
    bool backwards = false, past = false, between = false;
    int32_t lastTime = 0;
    int still = 0;
    q7test::RunEngineFramesUntil(
        [&]() {
          const ClientGameSnapshot* snap = Snap();
          if (!snap || snap->serverTime == lastTime) return false;
          lastTime = snap->serverTime;
          const float x = heli->currentState.pos.trBase[0];
          backwards = backwards || x < lastX - 0.5f;
          past = past || x > kGoalX + 0.5f;
          between = between || (x > kStartX + 10.0f && x < kGoalX - 10.0f);
          still = std::fabs(x - lastX) < 0.05f && std::fabs(x - kGoalX) < 0.5f ? still + 1 : 0;
          lastX = x;
          return still >= 20;
        },
        q7test::kEngineStartPatienceMs);
    Check(still >= 20, "the helicopter came to rest on its goal; last seen at x " + std::to_string(lastX));
    Check(between, "it was seen on its way between the start and the goal");
    Check(!backwards && !past, "it flew east only and stopped without passing the goal");
    const float* end = heli->currentState.pos.trBase;
    Check(std::fabs(end[1] - kY) < 0.5f && std::fabs(end[2] - kZ) < 0.5f, "level flight at the goal's height");
    const bool told = q7test::RunEngineFramesUntil(
        [&]() { return server->Stdout().find("heli at goal") != std::string::npos; }, q7test::kEngineStartPatienceMs);
    Check(told, "the level script heard goal");
  }
  if (q7test::ScenarioFailures())
    fprintf(stderr, "server:\n%s\n%s\n", server->Stdout().c_str(), server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVehicleHeliRunTest, AScriptedHelicopterCrossesTheRoomAndStopsOnItsGoal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(HeliScenario), ::testing::ExitedWithCode(0), "");
}
