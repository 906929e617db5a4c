// The engine's own frames run in this process as a player in the test map's room, under its
// skylight and the sun the room list gives the world (content/zones/src/maps/mp_testmap/
// mp_testmap.rooms). Looking up at the sun, the reserved occlusion query sees it through the
// opening, the flare fades in and covers the sun with a bright disc and the blind darkens the
// view; with the sun behind the eye, no flare is drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/engine/cl_engine_screen.h"
#include "render/backend/r_rendertarget.h"
#include "render/frontend/r_sun_file.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_sun_flare.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;
using q7test::ShowsMapTable;
using Picture = q7test::ScreenPicture;

constexpr float kRadToDeg = 57.2957795f;

// Turns the player's view to a direction (the client's angles are the view's less the deltas).
void LookAlong(const float* dir) {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  const float view[2] = {-std::asin(dir[2]) * kRadToDeg, std::atan2(dir[1], dir[0]) * kRadToDeg};
  const float angles[3] = {view[0] - ps->deltaAngles[0], view[1] - ps->deltaAngles[1], 0.0f};
  CL_SetViewAngles(0, angles);
}

// Pixels with every channel at least 120 (the flare's white under the blind's quarter of black;
// the sky is black) between 0.25 and 0.45 of the flare's radius from the
// screen's centre: outside the sun's own sprite and the crosshair, inside the flare's disc.
int BrightAroundTheCentre(const Picture& p, float flareRadius) {
  int bright = 0;
  const float cx = 0.5f * p.width, cy = 0.5f * p.height;
  for (uint32_t y = 0; y < p.height; y++) {
    for (uint32_t x = 0; x < p.width; x++) {
      const float r = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      if (r < 0.25f * flareRadius || r > 0.45f * flareRadius) continue;
      const uint8_t* t = &p.texels[(size_t{y} * p.width + x) * 4];
      bright += t[0] >= 120 && t[1] >= 120 && t[2] >= 120;
    }
  }
  return bright;
}

// The screen a few frames after the view came to rest.
Picture ReadScreenAfterFrames() {
  int frames = 0;
  q7test::RunEngineFramesUntil([&frames]() { return ++frames > 8; }, 10000);
  return q7test::ReadTargetBetweenFrames(R_RENDERTARGET_FRAME_BUFFER, 4);
}

int SunFlareScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7sunflare", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  // Spawned, armed and alive: the view then follows the player's angles.
  const bool active = q7test::RunEngineFramesUntil(
      []() {
        const PlayerState* ps = CG_PredictedPlayerState(0);
        return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->weapon != 0 && ps->stats[0] > 0;
      },
      q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  const GfxSunSettings* sun = R_GetWorldSunSettings();
  Check(sun && sun->valid == 1, "the loaded world has its sun");
  if (active && sun && sun->valid) {
    Check(sun->sunMaterial && std::strcmp(sun->sunMaterial->info.name, "sun") == 0 && sun->flareMaterial &&
              std::strcmp(sun->flareMaterial->info.name, "sun_flare") == 0,
          "the sun's sprite and flare are the map's materials");
    q7test::RunEngineFramesUntil(ShowsMapTable, 5000);
    Check(ShowsMapTable(), "the player is in the map's room");
    const GfxSunFlareState* state = R_GetSunFlareState();
    // The flare's half size in pixels: its size in 480-line units of the view's height.
    const float flareRadius = sun->flareHalfSize2 / 480.0f * R_GetRenderTarget(R_RENDERTARGET_FRAME_BUFFER)->height;

    // The view is turned again every frame: the client's angles move with the player's.
    const bool faded = q7test::RunEngineFramesUntil(
        [state, sun]() {
          LookAlong(sun->direction);
          return state->flareIntensity > 0.99f && state->blindLevel > 0.99f;
        },
        60000);
    Check(R_GetSunOcclusionQuery() == R_OCCLUSION_RESERVED_SLOT, "the sun holds the reserved query");
    Check(faded, "looking at the sun, the flare and the blind fade in: intensity " +
                     std::to_string(state->flareIntensity) + ", blind " + std::to_string(state->blindLevel) +
                     ", visibility " + std::to_string(state->visibility) + ", facing " + std::to_string(state->facing));
    Check(state->facing > 0.99f, "the view faces the sun: " + std::to_string(state->facing));
    Check(state->visibility > 0.9f, "the query sees the sun through the skylight: " + std::to_string(state->visibility));
    const Picture toward = ReadScreenAfterFrames();
    const int lit = BrightAroundTheCentre(toward, flareRadius);
    Check(!toward.texels.empty() && lit > 100, "the flare is drawn over the sun: " + std::to_string(lit) + " pixels");

    // The player turns his back on the sun: the view follows his own commands again, long after
    // any snapshot could have carried the server's view.
    const float away[3] = {-sun->direction[0], -sun->direction[1], -sun->direction[2]};
    q7test::RunEngineFramesUntil(
        [state, &away]() {
          LookAlong(away);
          return state->facing < 0.0f && state->blindLevel < 0.01f;
        },
        60000);
    Check(state->facing < 0.0f, "the view faces away from the sun: " + std::to_string(state->facing));
    Check(state->blindLevel < 0.01f, "the blind fades out: " + std::to_string(state->blindLevel));
    const Picture behind = ReadScreenAfterFrames();
    const int litAway = BrightAroundTheCentre(behind, flareRadius);
    Check(!behind.texels.empty() && litAway == 0, "looking away, no flare: " + std::to_string(litAway) + " pixels");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineSunFlareRunTest, LookingAtTheSunThroughTheSkylightShowsItsFlareAndLookingAwayDoesNot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SunFlareScenario), ::testing::ExitedWithCode(0), "");
}
