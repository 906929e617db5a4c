// The engine's own frames run in this process as a player on the test map, whose level script
// spawns a second jeep south of the room's middle and wrecks it with a blast three seconds
// later: the player sees the jeep appear where it was spawned, and go when the game type's
// vehicle callback has finished the blast's damage and the jeep's death deleted it.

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

constexpr float kSpawnX = 0.0f, kSpawnY = -96.0f;

const ClientGameSnapshot* Snap() { return cgameGlob[0].nextSnapshot; }

// The vehicle in the player's snapshot standing where the level script spawned one, -1 none.
int SpawnedVehicle() {
  const ClientGameSnapshot* snap = Snap();
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (!cent || cent->currentState.eType != ET_VEHICLE) continue;
    const float* at = cent->currentState.pos.trBase;
    if (std::hypot(at[0] - kSpawnX, at[1] - kSpawnY) < 8.0f) return cent->currentState.number;
  }
  return -1;
}

bool InSnapshot(int number) {
  const ClientGameSnapshot* snap = Snap();
  for (int i = 0; snap && i < snap->numEntities; i++) {
    if (snap->entities[i].number == number) return true;
  }
  return false;
}

int WreckScenario() {
  uint16_t port = 0;
  auto server =
      q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_testmap_vehicle_spawn", "1"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7vehwreck", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  int jeep = -1;
  const bool seen = q7test::RunEngineFramesUntil(
      [&]() { return CL_GetConnectionState(0) == CA_ACTIVE && Snap() && (jeep = SpawnedVehicle()) >= 0; },
      q7test::kEngineStartPatienceMs);
  Check(seen, "the player sees the jeep the level script spawned, where it spawned it");
  if (seen) {
    const int32_t first = Snap()->serverTime;
    const bool gone = q7test::RunEngineFramesUntil([&]() { return !InSnapshot(jeep); }, q7test::kEngineStartPatienceMs);
    Check(gone, "the blast wrecks the jeep: its death deletes it from the player's snapshots");
    if (gone) {
      // The blast comes three seconds after the spawn; the player saw it for part of them.
      const int32_t seenFor = Snap()->serverTime - first;
      Check(seenFor > 0 && seenFor <= 3100, "it went with the blast, " + std::to_string(seenFor) + " ms after first seen");
    }
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVehicleWreckRunTest, AJeepTheLevelScriptSpawnsIsSeenAndGoesWhenABlastKillsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(WreckScenario), ::testing::ExitedWithCode(0), "");
}
