// The engine's own frames run in this process as a player on the movers' test map: the lift
// the player rides is brought to each frame's time between the snapshots, and the pose the
// renderer reads goes with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/platform/com_frame.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

constexpr float kLiftX = -256.0f;
constexpr float kLiftRise = 64.0f;

// The lift: the script mover whose brush model stands at x = -256.
const ClientEntity* FindLift() {
  const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (cent && cent->currentState.eType == 6 && std::fabs(cent->lerpOrigin[0] - kLiftX) < 1.0f) return cent;
  }
  return nullptr;
}

int SceneEntitiesScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmovers");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7sceneents", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  const ClientEntity* lift = nullptr;
  if (active) {
    q7test::RunEngineFramesUntil([&]() { return (lift = FindLift()) != nullptr; }, q7test::kEngineStartPatienceMs);
    Check(lift != nullptr, "the lift is a client entity of the snapshot");
  }
  if (lift) {
    // The player spawned on the lift, which rises 64 units in 2 s: frame after frame the lift's
    // entity is brought to the frame's time, between the snapshots' places, and its pose with it.
    std::vector<float> heights;
    std::set<float> snapshotHeights;
    const float start = lift->lerpOrigin[2];
    q7test::RunEngineFramesUntil(
        [&]() {
          heights.push_back(lift->lerpOrigin[2]);
          snapshotHeights.insert(lift->currentState.pos.trBase[2]);
          Check(std::memcmp(lift->pose.scene.origin, lift->lerpOrigin, sizeof(lift->lerpOrigin)) == 0,
                "the pose the renderer reads is the frame's place");
          Check((lift->flags & CG_CENT_PROCESSED) != 0, "the lift is updated every frame");
          return lift->lerpOrigin[2] >= start + kLiftRise - 0.01f;
        },
        q7test::kEngineStartPatienceMs);
    Check(heights.back() >= start + kLiftRise - 0.01f, "the lift rose 64 units: from " + std::to_string(start) +
                                                           " to " + std::to_string(heights.back()));
    bool never = true;
    for (size_t i = 1; i < heights.size(); i++) never = never && heights[i] >= heights[i - 1] - 0.001f;
    Check(never, "the lift never goes down on the way up");
    int between = 0;
    for (float h : heights) between += h > start && h < start + kLiftRise && !snapshotHeights.count(h) ? 1 : 0;
    Check(between > 0, "some frames show the lift between the heights its states hold");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}


}  // namespace

TEST(EngineSceneEntitiesRunTest, TheLiftIsBroughtToEveryFramesTime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SceneEntitiesScenario), ::testing::ExitedWithCode(0), "");
}
