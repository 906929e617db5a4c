// The engine's own frames run in this process as a player in the team game on the test map,
// whose server dresses its players in a body with geometry. The player turns on the spot, more
// than a quarter turn at once: the client game's animation of the player's body swings its torso
// and legs round after the view at the pace of the frames, the torso all the way.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "anim/dobj.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_queries.h"
#include "cgame/cg_globals.h"
#include "cl_scene_floor.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"

namespace {

using q7test::Check;

constexpr float kTurnedDegrees = 120.0f;  // how far the player turns
constexpr float kSwungDegrees = 45.0f;    // the least its legs must follow
constexpr uint32_t kThirdPersonSetting = 0x2C072E9B;

// A body's animation record in the client game.
const ClientInfo* AnimRecord(int clientNum) { return &BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->clientInfo[clientNum]; }

int PlayerTurnScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_war_playermodel", "q7_character"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7playerturn", port, q7test::InProcessPicture::kSmall)) {
    const int me = CG_PredictedPlayerState(0)->clientNum;
    // Seen from behind, the player's own body is animated and drawn.
    Dvar_SetBoolByHash(kThirdPersonSetting, "", true);
    // Standing still first, so that the body has settled where the player faces.
    int frames = 0;
    q7test::RunEngineFramesUntil([&]() { return ++frames > 30; }, 20000);
    const float start = CG_PredictedPlayerState(0)->viewAngles[YAW];
    const float torsoBefore = AnimRecord(me)->torso.yaw, legsBefore = AnimRecord(me)->legs.yaw;
    // At once a quarter turn and more: the body swings round after the view.
    const q7test::LookAngles turned = {0.0f, start + kTurnedDegrees};
    float torsoLeft = 0.0f, legsSwung = 0.0f;
    const bool followed = q7test::RunEngineFramesUntil(
        [&]() {
          q7test::LookThere(turned);
          const float view = CG_PredictedPlayerState(0)->viewAngles[YAW];
          torsoLeft = std::fabs(Math_AngleDelta(AnimRecord(me)->torso.yaw, view));
          legsSwung = std::fabs(Math_AngleDelta(AnimRecord(me)->legs.yaw, legsBefore));
          return std::fabs(Math_AngleDelta(view, start)) > kTurnedDegrees - 1.0f && torsoLeft < 1.0f &&
                 legsSwung > kSwungDegrees;
        },
        10000);
    Check(followed, "the body swings round after the view: the torso " + std::to_string(torsoLeft) +
                        " degrees from it (from " + std::to_string(torsoBefore) + "), the legs swung by " +
                        std::to_string(legsSwung) + "; own model " + (Com_GetClientDObj(me) ? "made" : "missing") +
                        ", seen from behind " + std::to_string(BG_IsThirdPerson(CG_PredictedPlayerState(0))) +
                        ", the record's view yaw " + std::to_string(AnimRecord(me)->viewAngles[YAW]) +
                        ", the animation frame time " +
                        std::to_string(BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->times.frameTime));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EnginePlayerTurnRunTest, ThePlayersBodySwingsRoundAfterTheView) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(PlayerTurnScenario), ::testing::ExitedWithCode(0), "");
}
