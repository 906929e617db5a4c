// The engine's own frames run in this process as a player on the test map: a renderer restart
// in the match keeps what the client game's HUD, visions, aim assist and vehicles had,
// and the match goes on after it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cgame/cg_aim_assist.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_playerstate.h"
#include "cgame/cg_vehicle_effects.h"
#include "cgame/cg_vision.h"
#include "cgame/hud/cg_hud_sets.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

int VidRestartScenario() {
  bool playing = false;
  auto server = q7test::PlayOnListenServerInProcess("q7vidrestart", {"+set", "g_gametype", "war"}, &playing);
  if (!server) return 1;
  Check(playing, "the player plays on the listen server");
  if (playing) {
    const int32_t now = CG_GetLocalClientGlobals(0)->time;
    const int32_t times[5] = {now, now - 100, now - 200, now - 300, now - 400};
    CG_RestoreHudSetTimes(times);
    CgPlayerFeedback* fb = CG_GetPlayerFeedback(0);
    fb->painVisionActive = 1;
    fb->painLevel = 0.75f;
    VisionState* vision = CG_GetVisionState(0);
    vision->missileCamera = 1;
    const float factors[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    AimAssist_SetSlowdownOverride(0, factors);
    CG_GetVehicleEffectRecord(0, 300)->barrelSpinSpeed = 45.0f;
    CL_VidRestart();

    Check(CL_IsCGameRunning(0), "the client game runs after the restart");
    int32_t back[5];
    CG_SaveHudSetTimes(back);
    bool sameTimes = true;
    for (int i = 0; i < 5; i++) sameTimes = sameTimes && back[i] == times[i];
    Check(sameTimes, "the HUD groups' change times are kept");
    Check(fb->painVisionActive == 1 && fb->painLevel == 0.75f, "the pain vision is kept");
    Check(vision->missileCamera == 1, "the missile camera flag is kept");
    Check(AimAssist_GetState(0)->overrideActive == 1 && AimAssist_GetState(0)->overrideFactors[2] == 0.7f,
          "the aim-assist override is kept");
    Check(CG_GetVehicleEffectRecord(0, 300)->barrelSpinSpeed == 45.0f, "the vehicle's barrel spin is kept");
    const bool goesOn = q7test::RunEngineFramesUntil(
        [now]() { return CG_GetLocalClientGlobals(0)->time > now + 500; }, 10000);
    Check(goesOn && CL_GetConnectionState(0) == CA_ACTIVE, "the match goes on after the restart");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVidRestartRunTest, ARestartInTheMatchKeepsTheClientGamesState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(VidRestartScenario), ::testing::ExitedWithCode(0), "");
}
