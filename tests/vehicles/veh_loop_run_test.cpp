// The engine's own frames run in this process as a player on the test map, whose server sets
// "scr_testmap_jeep": the level script puts the map's jeep on the room's vehicle loop, and the
// player's snapshots show it driving the loop, never off its path.

#include <gtest/gtest.h>

#include <algorithm>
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

// The loop's corners in driving order (the notify node lies on the second side).
constexpr float kLoop[4][2] = {{-384, -384}, {384, -384}, {384, 384}, {-384, 384}};

// How far the point is from the nearest corner of the loop.
float DistanceToCorner(const float* p) {
  float best = 1e30f;
  for (const auto& c : kLoop) best = std::min(best, std::hypot(p[0] - c[0], p[1] - c[1]));
  return best;
}

// How far the point is from the loop across the floor: a ground vehicle's height is the
// ground's under its wheels (the loop crosses the ramps by the crate), only its place on the
// floor follows the path.
float DistanceToLoop(const float* p) {
  float best = 1e30f;
  for (int i = 0; i < 4; i++) {
    const float* a = kLoop[i];
    const float* b = kLoop[(i + 1) % 4];
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    float t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = p[0] - (a[0] + t * dx), ey = p[1] - (a[1] + t * dy);
    best = std::min(best, std::sqrt(ex * ex + ey * ey));
  }
  return best;
}

constexpr float kCornerReach = 250.0f;

// The side of the loop nearest the point: 0 y = -384, 1 x = 384, 2 y = 384, 3 x = -384.
int Side(const float* p) {
  const float d[4] = {std::fabs(p[1] + 384.0f), std::fabs(p[0] - 384.0f), std::fabs(p[1] - 384.0f),
                      std::fabs(p[0] + 384.0f)};
  return static_cast<int>(std::min_element(d, d + 4) - d);
}

const ClientEntity* FindVehicle() {
  const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (cent && cent->currentState.eType == ET_VEHICLE) return cent;
  }
  return nullptr;
}

int JeepLoopScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "scr_testmap_jeep", "1"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7vehloop", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  const ClientEntity* jeep = nullptr;
  if (active) {
    q7test::RunEngineFramesUntil([&]() { return (jeep = FindVehicle()) != nullptr; }, q7test::kEngineStartPatienceMs);
    Check(jeep != nullptr, "the jeep is an entity of the snapshots");
  }
  if (jeep) {
    // Ten seconds of server time at least, snapshot by snapshot, until each side was seen.
    int32_t first = -1, lastTime = -1;
    float worst = 0.0f, cornerWorst = 0.0f, travelled = 0.0f, last[3] = {}, worstAt[3] = {};
    int snapshots = 0;
    uint32_t sides = 0;
    q7test::RunEngineFramesUntil(
        [&]() {
          const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
          if (!snap || snap->serverTime == lastTime) return false;
          lastTime = snap->serverTime;
          const float* at = jeep->currentState.pos.trBase;
          // The path position steers at a point 0.3 s ahead on the path: from 80 units before a
          // corner it cuts across, by at most 0.3 of that, and closes in on the next side over the
          // next 250 units. Past those, the jeep is on its path.
          const float off = DistanceToLoop(at);
          cornerWorst = std::max(cornerWorst, off);
          if (DistanceToCorner(at) > kCornerReach && off > worst) {
            worst = off;
            std::copy(at, at + 3, worstAt);
          }
          if (DistanceToCorner(at) > kCornerReach) sides |= 1u << Side(at);
          if (first < 0) {
            first = snap->serverTime;
          } else {
            travelled += std::hypot(at[0] - last[0], at[1] - last[1]);
          }
          std::copy(at, at + 3, last);
          snapshots++;
          return snap->serverTime - first >= 10000 && sides == 15;
        },
        q7test::kEngineStartPatienceMs);
    Check(first >= 0 && lastTime - first >= 10000, "ten seconds of snapshots, " + std::to_string(snapshots));
    Check(sides == 15, "the jeep was seen on each side of the loop away from its corners: " + std::to_string(sides));
    Check(cornerWorst <= 25.0f, "round the corners, no farther than the look-ahead cuts: " + std::to_string(cornerWorst));
    Check(worst <= 1.0f, "away from the corners the jeep kept within 1 unit of its path: at worst " + std::to_string(worst) + " at " +
                                std::to_string(worstAt[0]) + " " + std::to_string(worstAt[1]) + " " +
                                std::to_string(worstAt[2]));
    // 15 mph is 264 units a second: most of the 3072-unit loop, past its corners.
    Check(travelled > 2000.0f, "the jeep drove " + std::to_string(travelled) + " units");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVehicleLoopRunTest, TheLevelScriptsJeepDrivesTheLoopOnItsPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(JeepLoopScenario), ::testing::ExitedWithCode(0), "");
}
