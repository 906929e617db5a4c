// The engine's own frames run in this process as a player in the team game on the test map; a
// second engine, another process, plays there too. The player looks at the other one: nothing of
// the effects stands between them, so their sight is clear. A smoke screen played halfway
// between (content/zones/src/fx/q7_smoke_screen.json, a sprite that blocks sight) is drawn by
// the effects, the frame hands what it drew over to the sight tests, and the client game's sight
// test from the eye to the other player's chest is blocked; a line beside the smoke stays clear.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_sight.h"
#include "fx/fx_spawn.h"
#include "cl_scene_floor.h"

namespace {

using q7test::Check;

constexpr int kSpawnCount = 4;  // the map's spawn points: the first four clients play
constexpr const char* kSmoke = "vfx/smoke/q7_smoke_screen";
constexpr float kSmokeRadius = 48.0f;

bool PlayerInWorld(int clientNum) {
  const ClientEntity* ce = CG_GetClientEntity(0, clientNum);
  return ce && ce->currentState.eType == ET_PLAYER && Com_GetClientDObj(clientNum);
}

// From the eye to the other player's chest, and the same line moved sideways past the smoke.
struct SightLines {
  float eye[3], chest[3], besideEye[3], besideChest[3];
};
SightLines LinesTo(int other) {
  SightLines l{};
  const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
  const ClientEntity* at = CG_GetClientEntity(0, other);
  float side[3] = {-(at->lerpOrigin[1] - eye[1]), at->lerpOrigin[0] - eye[0], 0.0f};
  const float length = std::hypot(side[0], side[1]);
  for (int k = 0; k < 3; k++) {
    l.eye[k] = eye[k];
    l.chest[k] = at->lerpOrigin[k] + (k == 2 ? q7test::kChestHeight : 0.0f);
    const float away = length > 0.0f ? side[k] / length * 4.0f * kSmokeRadius : 0.0f;
    l.besideEye[k] = l.eye[k] + away;
    l.besideChest[k] = l.chest[k] + away;
  }
  return l;
}

int SmokeSightScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  const bool playing = q7test::JoinAndPlay("q7smokesight", port, q7test::InProcessPicture::kSmall);
  const int me = playing ? CG_PredictedPlayerState(0)->clientNum : -1;
  auto other = std::make_unique<q7test::EngineProcess>(
      "smokesightother", std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
      q7test::EngineStdout::kFile);
  int them = -1;
  const bool joined = playing && me < kSpawnCount && q7test::RunEngineFramesUntil(
                                                         [&]() {
                                                           for (int n = 0; n < kSpawnCount; n++) {
                                                             if (n != me && PlayerInWorld(n)) them = n;
                                                           }
                                                           return them >= 0;
                                                         },
                                                         q7test::kEngineStartPatienceMs);
  Check(joined, "the second engine plays at a spawn point");
  const EffectDef* smoke = FX_FindEffectDef(kSmoke);
  Check(smoke != nullptr, "the shared zone holds the smoke screen");
  if (joined && smoke) {
    int frames = 0;
    q7test::RunEngineFramesUntil([&]() { q7test::LookAtChest(them, false); return ++frames > 20; }, 20000);
    SightLines lines = LinesTo(them);
    Check(FX_IsSightClear(0, lines.eye, lines.chest), "before the smoke, the sight to the other player is clear");
    float middle[3];
    for (int k = 0; k < 3; k++) middle[k] = 0.5f * (lines.eye[k] + lines.chest[k]);
    FX_PlayEffectAt(0, smoke, CG_GetActiveFrameState(0)->time, middle, nullptr);
    const bool blocked = q7test::RunEngineFramesUntil(
        [&]() {
          q7test::LookAtChest(them, false);
          lines = LinesTo(them);
          return !FX_IsSightClear(0, lines.eye, lines.chest);
        },
        20000);
    Check(blocked, "the smoke between them blocks the sight to the other player: transmittance " +
                       std::to_string(FX_SightTransmittance(0, lines.eye, lines.chest)));
    Check(FX_IsSightClear(0, lines.besideEye, lines.besideChest), "a line beside the smoke stays clear");
    // It stays blocked frame after frame while the smoke lasts: each frame hands its own over.
    int clearFrames = 0;
    frames = 0;
    q7test::RunEngineFramesUntil(
        [&]() {
          q7test::LookAtChest(them, false);
          lines = LinesTo(them);
          clearFrames += FX_IsSightClear(0, lines.eye, lines.chest);
          return ++frames > 30;
        },
        20000);
    Check(clearFrames == 0, "the sight stays blocked over 30 frames: " + std::to_string(clearFrames) + " clear");
  }
  if (q7test::ScenarioFailures()) {
    fprintf(stderr, "server:\n%s\nsecond engine:\n%s\n", server->Stderr().c_str(), other->Stderr().c_str());
  }
  other->Kill();
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineSmokeSightRunTest, ASmokeScreenBetweenTwoPlayersBlocksTheirSight) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SmokeSightScenario), ::testing::ExitedWithCode(0), "");
}
