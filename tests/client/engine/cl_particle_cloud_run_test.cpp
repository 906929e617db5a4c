// The engine's own frames run in this process as a player of a listen server on the second test
// map, whose zone holds a particle-cloud effect (content/zones/src/fx/test_cloud.json: 1024
// orange particles within 24 units of the effect). Played in front of the player, the effects
// claim its cloud record, the frame takes it into the emissive list's cloud stream, and the
// particle-cloud technique draws the particles around where the effect is; before, nothing
// orange is there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/engine/cl_engine_screen.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "render/backend/r_rendertarget.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;
using Picture = q7test::ScreenPicture;

constexpr const char* kCloudEffect = "vfx/lights/q7_test_cloud";
constexpr float kAhead = 160.0f;   // from the eye to the effect
constexpr float kExtent = 48.0f;   // the cloud's corner (24 units on each axis) and a particle's radius, rounded up

// The cloud's orange (1, 0.5, 0) at whatever exposure the view has: red, green a third to two
// thirds of it, hardly any blue.
bool IsCloudOrange(const uint8_t* t) {
  return t[0] >= 8 && 3 * t[1] >= t[0] && 3 * t[1] <= 2 * t[0] && 5 * t[2] <= t[0];
}

struct OrangePixels {
  int near = 0;  // within a radius of a point
  int far = 0;   // elsewhere
};
OrangePixels CountOrange(const Picture& p, float cx, float cy, float radius) {
  OrangePixels o;
  for (uint32_t y = 0; y < p.height; y++) {
    for (uint32_t x = 0; x < p.width; x++) {
      if (!IsCloudOrange(&p.texels[(size_t{y} * p.width + x) * 4])) continue;
      (std::hypot(x + 0.5f - cx, y + 0.5f - cy) <= radius ? o.near : o.far)++;
    }
  }
  return o;
}

std::string Describe(const OrangePixels& o) {
  return std::to_string(o.near) + " orange pixels near the effect, " + std::to_string(o.far) + " elsewhere";
}

// The screen a few frames on, and the orange pixels near where the view puts the point.
OrangePixels CountAfterFrames(const float* point, std::string* where) {
  int frames = 0;
  q7test::RunEngineFramesUntil([&frames]() { return ++frames > 12; }, 20000);
  const Picture p = q7test::ReadTargetBetweenFrames(R_RENDERTARGET_FRAME_BUFFER, 4);
  const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
  float v[3] = {};
  for (int a = 0; a < 3; a++)
    for (int k = 0; k < 3; k++) v[a] += (point[k] - scene.viewOrigin[k]) * scene.viewAxis[a][k];
  if (p.texels.empty() || v[0] < 1.0f || scene.tanHalfFovX <= 0 || scene.tanHalfFovY <= 0) {
    *where = "off the screen";
    return {-1, -1};
  }
  // Forward, left, up: the screen's x grows to the right, its y downwards.
  const float x = 0.5f * p.width * (1.0f - v[1] / (v[0] * scene.tanHalfFovX));
  const float y = 0.5f * p.height * (1.0f - v[2] / (v[0] * scene.tanHalfFovY));
  // As wide as the cloud's nearest particles show it.
  const float radius = 0.5f * p.width * kExtent / (std::fmax(v[0] - kExtent, 1.0f) * scene.tanHalfFovX);
  *where = "at " + std::to_string(static_cast<int>(x)) + ", " + std::to_string(static_cast<int>(y));
  return CountOrange(p, x, y, radius);
}

int CloudScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap2");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  // The small picture: the cloud's pixels are counted, not compared with a picture.
  q7test::StartEngineInProcess("q7cloud", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil(
      []() {
        const PlayerState* ps = CG_PredictedPlayerState(0);
        return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->stats[0] > 0;
      },
      q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  const EffectDef* def = FX_FindEffectDef(kCloudEffect);
  Check(def != nullptr, "the map's zone holds the cloud effect");
  if (active && def) {
    const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
    float point[3];
    for (int k = 0; k < 3; k++) point[k] = scene.viewOrigin[k] + kAhead * scene.viewAxis[0][k];
    std::string where;
    const OrangePixels before = CountAfterFrames(point, &where);
    Check(before.near == 0, "before the effect plays, nothing orange " + where + ": " + Describe(before));
    FX_PlayEffectAt(0, def, CG_GetActiveFrameState(0)->time, point, nullptr);
    // The view's exposure adapts over some frames, slower on a loaded machine: look again a
    // while until the cloud shows.
    OrangePixels after;
    for (int look = 0; look < 20 && after.near <= 400; look++) after = CountAfterFrames(point, &where);
    Check(after.near > 400 && after.far <= before.far,
          "once it plays, the cloud's particles " + where + ": " + Describe(after));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineParticleCloudRunTest, AnEffectsParticleCloudIsDrawnAroundWhereItPlays) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(CloudScenario), ::testing::ExitedWithCode(0), "");
}
