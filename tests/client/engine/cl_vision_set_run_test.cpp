// The engine's own frames run in this process as a player in the test map's room: a vision set
// laid over the view reaches the scene the next frame, over the vision the server named for slot
// 0, and fades back out to that vision when it is reset.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cgame/art/cg_vision_set.h"
#include "cgame/cg_client_helpers.h"
#include "cgame/cg_servercmds.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_services.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_tokenizer.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

const CgSceneVision& SceneVision() { return CG_GetViewState(0)->scene.vision; }

int VisionSetScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7visset", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    // The server names the plain vision for slot 0 ('J' name ms): no film.
    CG_SetDefaultVisionFlag();
    Cmd_Tokenize("J default 0");
    CG_DispatchServerCommand(0);
    Cmd_PopTokenizer();
    Check(!CG_IsDefaultVisionShown(0), "a named vision is not the map's default one");
    q7test::RunEngineFramesUntil([]() { return !SceneVision().filmEnable; }, 2000);
    Check(!SceneVision().filmEnable, "slot 0's vision has no film");
    // The map's vision laid over the view as a set, at once.
    CG_SetVisionOverride(0, "mp_testmap");
    q7test::RunEngineFramesUntil([]() { return SceneVision().filmEnable; }, 2000);
    const CgSceneVision& v = SceneVision();
    Check(v.filmEnable && v.brightness == 0.05f && v.diffuseStrength == 1.2f && v.rimLight0Pitch == -30.0f,
          "the scene has the set's values, brightness " + std::to_string(v.brightness));
    // A reset fades it out over half a second, back to slot 0's vision.
    CG_ResetVisionSetBlend(0, 0.5f);
    const VisionSetBlend* b = CG_GetVisionSetBlend(0);
    Check(b->current == CG_VISION_SET_NONE && b->endTime - b->startTime == 500, "the set fades out over 500 ms");
    q7test::RunEngineFramesUntil([]() { return !SceneVision().filmEnable; }, 5000);
    Check(!SceneVision().filmEnable && SceneVision().rimLight0Pitch == -44.5f, "slot 0's vision is back");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVisionSetRunTest, ASetLaidOverTheViewReachesTheSceneAndFadesOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(VisionSetScenario), ::testing::ExitedWithCode(0), "");
}
