// The engine's own frames run in this process, hosting the team game on the test map and
// playing in it: while the game has night vision on the player, the renderer's view of every
// frame in flight carries the goggles, and none does once the game takes them off. With them on,
// the goggles' grain lies over the whole screen.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bgame/bg_pmove.h"
#include "cgame/hud/cg_crosshair_services.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_connect.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_thread.h"
#include "server/sv_game.h"
#include "server/sv_main.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_target_read.h"

namespace {

using q7test::Check;

// The first view's night-vision flag of each frame in flight: 1 when all carry it, 0 when none
// does, -1 while they differ.
int FramesNightVision() {
  R_PauseRenderThread();
  int on = 0;
  for (int f = 0; f < GFX_BACKEND_FRAME_COUNT; f++) {
    const GfxBackEndData* data = R_GetBackEndFrame(f);
    on += data && data->views[0].nightVision != 0;
  }
  R_ResumeRenderThread();
  return on == GFX_BACKEND_FRAME_COUNT ? 1 : on == 0 ? 0 : -1;
}

// The screen once at rest, with the game holding the goggles as hold() puts them.
template <class Hold>
q7test::TargetRead SettledScreen(Hold hold) {
  return q7test::ReadSettled([&] {
    hold();
    return q7test::ReadTargetBetweenFrames(R_RENDERTARGET_FRAME_BUFFER, 4);
  });
}

// How two pictures of one size differ: the share of texels changed and the mean change of a
// colour channel (0-255); -1 each when they cannot be compared.
struct PictureChange {
  double changedShare = -1, meanChannelChange = -1;
};
PictureChange ComparePictures(const q7test::TargetRead& a, const q7test::TargetRead& b) {
  if (a.texels.empty() || a.width != b.width || a.height != b.height) return {};
  size_t changed = 0;
  double sum = 0;
  for (size_t i = 0; i < a.texels.size(); i += 4) {
    bool differs = false;
    for (size_t c = 0; c < 3; c++) {
      differs |= a.texels[i + c] != b.texels[i + c];
      sum += std::abs(a.texels[i + c] - b.texels[i + c]);
    }
    changed += differs;
  }
  const double texels = static_cast<double>(a.texels.size() / 4);
  return {static_cast<double>(changed) / texels, sum / (3 * texels)};
}

int NightVisionScenario() {
  q7test::StartEngineInProcess("q7nightvision", "+set g_gametype war +map mp_testmap +unattended");
  const bool hosting = q7test::RunEngineFramesUntil([]() { return SV_IsLocalServerRunning(); },
                                                    q7test::kEngineStartPatienceMs);
  Check(hosting, "the engine hosts the match");
  if (!hosting) return q7test::ScenarioFailures();
  // The player joins its own server as a local match's start would.
  CL_ConnectToLocalServer(nullptr, nullptr);
  const PlayerState* ps = CG_PredictedPlayerState(0);
  const bool active = q7test::RunEngineFramesUntil(
      [&]() { return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->stats[0] > 0; },
      q7test::kEngineStartPatienceMs);
  Check(active, "the player plays in the engine's own match: connection state " +
                    std::to_string(CL_GetConnectionState(0)) + ", health " + std::to_string(ps ? ps->stats[0] : -1));
  if (!active) return q7test::ScenarioFailures();
  // What the game's SetNightVision writes: the server's player state, which the test writes in
  // a script's place.
  const auto wear = [&](bool on) {
    PlayerState* served = SV_GetClientPlayerState(ps->clientNum);
    if (!served) return;
    served->weapFlags = on ? served->weapFlags | WEAPFLAG_NIGHT_VISION : served->weapFlags & ~WEAPFLAG_NIGHT_VISION;
  };
  Check(FramesNightVision() == 0, "without goggles no frame's view has them");
  const q7test::TargetRead bare = SettledScreen([&] { wear(false); });
  Check(!bare.texels.empty(), "the screen without goggles comes to rest");
  const bool worn = q7test::RunEngineFramesUntil(
      [&]() {
        wear(true);
        return (ps->weapFlags & WEAPFLAG_NIGHT_VISION) && FramesNightVision() == 1;
      },
      q7test::kEngineStartPatienceMs);
  Check(worn, "the goggles reach the renderer's view: weapon flags " + std::to_string(ps->weapFlags) +
                  ", client game's flag " + std::to_string(CG_GetNightVisionFlag(0)) + ", frames " +
                  std::to_string(FramesNightVision()));
  // The grain is a noise blended over the whole view: most texels change, yet the view shows
  // through (a flat white fill changes them by half the range and more).
  const q7test::TargetRead goggles = SettledScreen([&] { wear(true); });
  const PictureChange change = ComparePictures(bare, goggles);
  Check(change.changedShare > 0.5 && change.meanChannelChange < 64,
        "the goggles' grain lies over the view: share of texels changed " + std::to_string(change.changedShare) +
            ", mean channel change " + std::to_string(change.meanChannelChange));
  const bool off = q7test::RunEngineFramesUntil(
      [&]() {
        wear(false);
        return !(ps->weapFlags & WEAPFLAG_NIGHT_VISION) && FramesNightVision() == 0;
      },
      q7test::kEngineStartPatienceMs);
  Check(off, "taken off, no frame's view has them: weapon flags " + std::to_string(ps->weapFlags) + ", frames " +
                 std::to_string(FramesNightVision()));
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineNightVisionRunTest, TheGogglesTheGamePutsOnReachTheRenderersViewUntilItTakesThemOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(NightVisionScenario), ::testing::ExitedWithCode(0), "");
}
