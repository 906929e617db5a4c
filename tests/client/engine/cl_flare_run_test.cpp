// The engine's own frames run in this process as a player of a listen server on the second test
// map, whose effect scripts place exploder 1 on the hall's middle wall: an emissive effect of one
// flare element (content/zones/src/fx/test_flare.json, a green disc). Until the exploder fires no
// flare is on screen; once it fires, the effects write the flare into the flare stream, the view
// takes it as its sun-post list, and the sun-post pass draws the disc where the effect is. With
// the effect behind the player, nothing is drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bgame/bg_state.h"
#include "cgame/art/cg_exploders.h"
#include "cgame/art/cg_level_fx.h"
#include "cgame/cg_active_frame.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/engine/cl_engine_screen.h"
#include "fx/fx_effect_def.h"
#include "render/backend/r_rendertarget.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;
using Picture = q7test::ScreenPicture;

constexpr float kRadToDeg = 57.2957795f;
constexpr const char* kFlareEffect = "vfx/lights/q7_test_flare";
// content/zones/src/maps/createfx/mp_testmap2_fx.gsc.
constexpr int kFlareExploder = 1;
constexpr float kFlareOrigin[3] = {0, 0, 160};

// Turns the player's view to a direction (the client's angles are the view's less the deltas).
void LookAlong(const float* dir) {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  const float flat = std::hypot(dir[0], dir[1]);
  const float view[2] = {-std::atan2(dir[2], flat) * kRadToDeg, std::atan2(dir[1], dir[0]) * kRadToDeg};
  const float angles[3] = {view[0] - ps->deltaAngles[0], view[1] - ps->deltaAngles[1], 0.0f};
  CL_SetViewAngles(0, angles);
}

// From the view's eye toward the flare's origin, turned left by a yaw (degrees).
void LookPastTheFlare(float yaw) {
  const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
  float d[3];
  for (int k = 0; k < 3; k++) d[k] = kFlareOrigin[k] - scene.viewOrigin[k];
  const float c = std::cos(yaw / kRadToDeg), s = std::sin(yaw / kRadToDeg);
  const float turned[3] = {d[0] * c - d[1] * s, d[0] * s + d[1] * c, d[2]};
  LookAlong(turned);
}

// Where the view puts the flare's origin on the screen (false behind the eye or off the screen).
bool ProjectTheFlare(const GfxSceneDef& scene, uint32_t width, uint32_t height, float* x, float* y) {
  float v[3] = {};
  for (int a = 0; a < 3; a++)
    for (int k = 0; k < 3; k++) v[a] += (kFlareOrigin[k] - scene.viewOrigin[k]) * scene.viewAxis[a][k];
  if (v[0] < 1.0f || scene.tanHalfFovX <= 0 || scene.tanHalfFovY <= 0) return false;
  // Forward, left, up: the screen's x grows to the right, its y downwards.
  *x = 0.5f * width * (1.0f - v[1] / (v[0] * scene.tanHalfFovX));
  *y = 0.5f * height * (1.0f - v[2] / (v[0] * scene.tanHalfFovY));
  return *x >= 0 && *y >= 0 && *x < width && *y < height;
}

// The flare's green (0.2, 1, 0.2): green far above red and blue.
bool IsFlareGreen(const uint8_t* t) { return t[1] >= 96 && t[1] >= t[0] + 64 && t[1] >= t[2] + 64; }

struct GreenPixels {
  int near = 0;  // within a radius of a point
  int far = 0;   // elsewhere
};
GreenPixels CountGreen(const Picture& p, float cx, float cy, float radius) {
  GreenPixels g;
  for (uint32_t y = 0; y < p.height; y++) {
    for (uint32_t x = 0; x < p.width; x++) {
      if (!IsFlareGreen(&p.texels[(size_t{y} * p.width + x) * 4])) continue;
      (std::hypot(x + 0.5f - cx, y + 0.5f - cy) <= radius ? g.near : g.far)++;
    }
  }
  return g;
}

std::string Describe(const GreenPixels& g) {
  return std::to_string(g.near) + " green pixels near the effect, " + std::to_string(g.far) + " elsewhere";
}

struct Look {
  const char* what;
  float yaw;
  bool seen;  // once the exploder fired
};
// The disc's half size: 8 units at the flare's distance, some 30 pixels on 1080 lines (10 on the
// small picture's 360). Near is within twice that, as a share of the picture's height.
constexpr float kNearShare = 60.0f / 1080.0f;

// The screen a few frames after the view was turned, turning it every frame (the client's angles
// move with the player's), and the green pixels near where the view puts the effect.
GreenPixels LookAndCount(const Look& look, std::string* where) {
  int frames = 0;
  q7test::RunEngineFramesUntil(
      [&frames, &look]() {
        LookPastTheFlare(look.yaw);
        return ++frames > 12;
      },
      20000);
  const Picture p = q7test::ReadTargetBetweenFrames(R_RENDERTARGET_FRAME_BUFFER, 4);
  float x = -1e6f, y = -1e6f;
  const bool onScreen = ProjectTheFlare(CG_GetActiveFrameState(0)->scene, p.width, p.height, &x, &y);
  *where = onScreen ? "at " + std::to_string(static_cast<int>(x)) + ", " + std::to_string(static_cast<int>(y))
                    : "off the screen";
  if (p.texels.empty()) return {-1, -1};
  return CountGreen(p, x, y, kNearShare * static_cast<float>(p.height));
}

int FlareScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap2");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7flare", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil(
      []() {
        const PlayerState* ps = CG_PredictedPlayerState(0);
        return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->stats[0] > 0;
      },
      q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  const ExploderEntry* exploder = CG_GetExploderCount() == 1 ? CG_GetExploder(0) : nullptr;
  Check(exploder && exploder->exploder == kFlareExploder && exploder->effect &&
            std::strcmp(exploder->effect->name, kFlareEffect) == 0,
        "the map's one exploder plays the flare effect");
  if (active && exploder) {
    // Straight at the effect, turned so that it lies left of the centre, and turned away.
    const Look looks[] = {
        {"toward the effect", 0.0f, true},
        {"with the effect left of the centre", -20.0f, true},
        {"with the effect behind", 180.0f, false},
    };
    std::string where;
    for (const Look& look : looks) {
      const GreenPixels g = LookAndCount(look, &where);
      Check(g.near == 0 && g.far == 0, std::string("before the exploder fires, ") + look.what + " (" + where +
                                           "), no flare: " + Describe(g));
    }
    EntityState es{};
    es.time = CG_GetActiveFrameState(0)->time;
    CG_FireExploder(0, &es, kFlareExploder);
    for (const Look& look : looks) {
      const GreenPixels g = LookAndCount(look, &where);
      const bool ok = look.seen ? g.near > 20 && g.far == 0 : g.near == 0 && g.far == 0;
      Check(ok, std::string("once it fired, ") + look.what + " (" + where + "): " + (look.seen ? "a flare there" : "no flare") +
                    ", " + Describe(g));
    }
    // The kill event's path: the exploder's effects go at once.
    CG_StopExploder(0, kFlareExploder, true);
    const GreenPixels g = LookAndCount(looks[0], &where);
    Check(g.near == 0 && g.far == 0, std::string("once the exploder is killed, ") + looks[0].what + " (" + where +
                                         "), no flare: " + Describe(g));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineFlareRunTest, AnExplodersFlareIsDrawnWhereItsEffectIsOnceItFires) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(FlareScenario), ::testing::ExitedWithCode(0), "");
}
