// The engine's own frames run in this process as a player on the test map: the scene's draw
// lists go to the list executor through the draw jobs' callers, recorded on the deferred
// contexts of the workers, for frame after frame, without a fault (the sanitizers watch). The
// test map's scene has no model entities yet: the lists reach the executor empty.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_draw_jobs.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

// What the callers handed the executor since the log was cleared.
struct ListCalls {
  int total = 0;
  int deferred = 0;  // recorded on a draw job's context
  std::set<uint32_t> passKinds;
};

ListCalls ReadListCalls() {
  ListCalls calls;
  const GfxSurfListRecord* log;
  calls.total = R_GetSurfListLog(&log);
  for (int i = 0; i < calls.total; i++) {
    if (log[i].context) calls.deferred++;
    calls.passKinds.insert(log[i].passKind);
  }
  return calls;
}

int SceneDrawScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7scenedraw", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    // A few frames for the scene to settle, then the calls of the frames that follow.
    for (int i = 0; i < 10; i++) Com_Frame();
    R_ClearSurfListLog();
    int frames = 0;
    const bool drawn = q7test::RunEngineFramesUntil(
        [&]() {
          frames++;
          return frames > 60 && ReadListCalls().deferred >= 20;
        },
        q7test::kEngineStartPatienceMs);
    const ListCalls calls = ReadListCalls();
    Check(drawn, "the frames' lists were recorded by draw jobs: " + std::to_string(calls.deferred) + " of " +
                     std::to_string(calls.total) + " executor calls on a deferred context in " +
                     std::to_string(frames) + " frames");
    // The opaque and subsurface lists at least, in the kinds the view's prepass setting chose.
    std::string kinds;
    for (uint32_t k : calls.passKinds) kinds += " " + std::to_string(k);
    const bool opaque = calls.passKinds.count(R_PASS_KIND_OPAQUE) || calls.passKinds.count(R_PASS_KIND_OPAQUE_NO_PREPASS);
    const bool sss = calls.passKinds.count(R_PASS_KIND_SSS) || calls.passKinds.count(R_PASS_KIND_SSS_NO_PREPASS);
    Check(opaque && sss, "the opaque and subsurface lists were drawn; pass kinds seen:" + kinds);
    Check(CL_GetConnectionState(0) == CA_ACTIVE, "the player still plays");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}


}  // namespace

TEST(EngineSceneDrawRunTest, APlayersFramesRecordTheScenesListsOnDrawJobs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SceneDrawScenario), ::testing::ExitedWithCode(0), "");
}
