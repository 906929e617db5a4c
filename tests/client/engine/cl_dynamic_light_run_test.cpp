// The engine's own frames run in this process as a player in the test map's room, which has no
// dynamic light of its own. The test plays effects whose one element is an omni light: a red
// one low over an open stretch of the floor, and a green one beside the swaying column by the
// north wall (a skinned script model, standing straight). The effects system hands each light
// to the renderer, which gathers it into the frame's dynamic lights and gives it a list of the
// world and the models it reaches, drawn with its own light technique over the lit scene: the
// floor under the red light reddens, most near it and nothing past its reach; the column's side
// facing the green light greens. Once the effects are killed the frame is the one before them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cl_scene_floor.h"
#include "core/platform/com_frame.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_sample.h"
#include "fx/fx_spawn.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "platform/gpu_device.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;
using q7test::Frame;

// The red light: over the floor west of the spawns, clear of the map's spot lights' cones and
// its lamp's reach.
constexpr float kRedAt[3] = {-200.0f, 200.0f, 24.0f};
constexpr float kRedReach = 96.0f;
// The column (script model "bender" at 0 460 0): four bones of 8 x 8 x 16 standing on the
// floor; the green light south of it, halfway up.
constexpr float kColumnLow[3] = {-4.0f, 456.0f, 0.0f}, kColumnHigh[3] = {4.0f, 464.0f, 64.0f};
constexpr float kGreenAt[3] = {0.0f, 436.0f, 32.0f};
constexpr float kGreenReach = 64.0f;
// Where the view looks: between the two lights, so that both are in view.
constexpr float kLookAt[3] = {-110.0f, 320.0f, 0.0f};
// Longer than the frames the test reads take; the test kills the effects when it is done.
constexpr int32_t kLifeMs = 600000;

// An effect of one one-shot omni-light element: its reach and colour held over its life.
struct LightEffect {
  EffectElemDef elem = {};
  EffectDef def = {};
  float samples[2][FX_SAMPLE_FLOATS] = {};
  LightEffect(const char* name, float reach, const float (&colour)[3]) {
    for (auto& s : samples) {
      for (int k = 0; k < 3; k++) s[k] = s[FX_SAMPLE_HALF + k] = colour[k];
      s[3] = s[FX_SAMPLE_HALF + 3] = 1.0f;
      for (int k = 4; k < 7; k++) s[k] = s[FX_SAMPLE_HALF + k] = 1.0f;
      s[9] = s[10] = reach;
      // The light's scale: about 1 over the effects' light factor.
      s[11] = 0.0008f;
    }
    elem.type = FX_ELEM_TYPE_OMNI_LIGHT;
    elem.flags = FX_ELEM_FRAME_EFFECT;
    elem.spawnWords[0] = 1;
    elem.lifeBase = kLifeMs;
    elem.visualCount = 1;
    elem.count200 = 1;
    elem.data200 = reinterpret_cast<uint8_t*>(&samples[0][0]);
    def.name = name;
    def.elemCounts[1] = 1;
    def.elems = &elem;
  }
};

int LiveEffects(const EffectDef* def) {
  const EffectSystem* system = FX_GetSystem(0);
  int n = 0;
  for (int pos = system->firstActive; pos != system->endActive; ++pos) {
    const FxEffect* e = FX_EffectFromHandle(const_cast<EffectSystem*>(system), system->ring[pos % FX_EFFECT_LIMIT]);
    n += e->def == def ? 1 : 0;
  }
  return n;
}

// Where the pixel's ray first meets the column's box, when it does (slab test).
bool ColumnPointOfPixel(const GfxSceneDef& scene, const Frame& frame, int px, int py, float* at) {
  float dir[3];
  q7test::PixelRay(scene, frame, px, py, dir);
  float enter = 0.0f, leave = 1e9f;
  for (int k = 0; k < 3; k++) {
    if (std::fabs(dir[k]) < 1e-6f) {
      if (scene.viewOrigin[k] < kColumnLow[k] || scene.viewOrigin[k] > kColumnHigh[k]) return false;
      continue;
    }
    float t0 = (kColumnLow[k] - scene.viewOrigin[k]) / dir[k], t1 = (kColumnHigh[k] - scene.viewOrigin[k]) / dir[k];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  if (enter > leave) return false;
  for (int k = 0; k < 3; k++) at[k] = scene.viewOrigin[k] + dir[k] * enter;
  return true;
}

// What a light added to a set of pixels: the median gain of each channel.
struct Gain {
  std::vector<float> channel[3];
  size_t Count() const { return channel[0].size(); }
  void Add(const Frame& before, const Frame& lit, size_t pixel) {
    for (int c = 0; c < 3; c++) channel[c].push_back(lit.rgb[pixel * 3 + c] - before.rgb[pixel * 3 + c]);
  }
  float Median(int c) const { return q7test::Median(channel[c]); }
};

float Distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void CheckLitFrame(const GfxSceneDef& scene, const Frame& before, const Frame& lit) {
  // The floor by distance from the red light: near (within half its reach of the point below
  // it), at its edge's inner part, and past its reach; the column's south face, facing the green
  // light.
  Gain nearFloor, outerFloor, column;
  int farPixels = 0, farChanged = 0;
  for (int py = 0; py < lit.height; py++) {
    for (int px = 0; px < lit.width; px++) {
      const size_t pixel = size_t(py) * lit.width + px;
      float at[3];
      if (ColumnPointOfPixel(scene, lit, px, py, at)) {
        if (at[1] < kColumnLow[1] + 0.5f && at[2] > 8.0f && at[2] < 56.0f) column.Add(before, lit, pixel);
        continue;
      }
      float x, y;
      if (!q7test::FloorPointOfPixel(scene, lit, px, py, &x, &y)) continue;
      const float p[3] = {x, y, 0.0f};
      const float red = Distance(p, kRedAt), green = Distance(p, kGreenAt);
      if (red < 0.5f * kRedReach) {
        nearFloor.Add(before, lit, pixel);
      } else if (red > 0.7f * kRedReach && red < 0.85f * kRedReach) {
        outerFloor.Add(before, lit, pixel);
      } else if (red > kRedReach + 8.0f && green > kGreenReach + 8.0f) {
        farPixels++;
        float d = 0.0f;
        for (int c = 0; c < 3; c++) d = std::max(d, std::fabs(lit.rgb[pixel * 3 + c] - before.rgb[pixel * 3 + c]));
        farChanged += d > 0.01f;
      }
    }
  }
  Check(nearFloor.Count() >= 200 && outerFloor.Count() >= 200 && column.Count() >= 30 && farPixels >= 2000,
        "the view sees the floor near the red light (" + std::to_string(nearFloor.Count()) + " pixels), towards its edge (" +
            std::to_string(outerFloor.Count()) + "), past its reach (" + std::to_string(farPixels) +
            ") and the column's face towards the green light (" + std::to_string(column.Count()) + ")");
  const float nearRed = nearFloor.Median(0), outerRed = outerFloor.Median(0);
  Check(nearRed > 0.05f && nearRed > 4.0f * std::fabs(nearFloor.Median(1)) && nearRed > 4.0f * std::fabs(nearFloor.Median(2)),
        "the floor near the red light gains red, and not green or blue: " + std::to_string(nearRed) + ", " +
            std::to_string(nearFloor.Median(1)) + ", " + std::to_string(nearFloor.Median(2)));
  Check(outerRed > 0.0f && outerRed < 0.5f * nearRed,
        "the gain falls off towards the light's reach: " + std::to_string(outerRed) + " against " + std::to_string(nearRed));
  Check(farChanged * 100 <= farPixels,
        "the floor past the lights' reach is as it was: " + std::to_string(farChanged) + " of " +
            std::to_string(farPixels) + " pixels changed");
  const float columnGreen = column.Median(1);
  Check(columnGreen > 0.02f && columnGreen > 4.0f * std::fabs(column.Median(0)),
        "the column's face towards the green light gains green: " + std::to_string(columnGreen) + " (red " +
            std::to_string(column.Median(0)) + ")");
}

int DynamicLightScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7dynamiclight", port, q7test::InProcessPicture::kSmall)) {
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float look[3] = {kLookAt[0] - eye[0], kLookAt[1] - eye[1], kLookAt[2] - eye[2]};
    const q7test::LookAngles view = q7test::LookAnglesAlong(look);
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { q7test::LookThere(view); return ++settle > 30; }, 20000);
    const Frame before = q7test::ReadSettled(q7test::ReadSceneFrame);
    Check(!before.rgb.empty(), "the view's scene was read before the lights");

    const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
    static const LightEffect redLight("test/red_light", kRedReach, red);
    static const LightEffect greenLight("test/green_light", kGreenReach, green);
    const Mat33 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int32_t now = CG_GetActiveFrameState(0)->time;
    FX_PlayEffect(0, &redLight.def, now, kRedAt, axis);
    FX_PlayEffect(0, &greenLight.def, now, kGreenAt, axis);
    const bool live = q7test::RunEngineFramesUntil(
        [&]() { return LiveEffects(&redLight.def) > 0 && LiveEffects(&greenLight.def) > 0; }, 5000);
    Check(live, "both light effects play");
    const Frame lit = q7test::ReadSettled(q7test::ReadSceneFrame);
    Check(!lit.rgb.empty() && lit.width == before.width && lit.height == before.height,
          "the view's scene was read under the lights");
    Check(LiveEffects(&redLight.def) > 0, "the lights still shine when the frame is read");
    if (!before.rgb.empty() && !lit.rgb.empty() && lit.rgb.size() == before.rgb.size()) {
      CheckLitFrame(CG_GetActiveFrameState(0)->scene, before, lit);
    }

    FX_KillEffectsOfDefSince(0, &redLight.def, -1);
    FX_KillEffectsOfDefSince(0, &greenLight.def, -1);
    const bool gone = q7test::RunEngineFramesUntil(
        [&]() { return LiveEffects(&redLight.def) == 0 && LiveEffects(&greenLight.def) == 0; }, 10000);
    Check(gone, "the light effects are killed");
    const Frame after = q7test::ReadSettled(q7test::ReadSceneFrame);
    if (!before.rgb.empty()) q7test::CheckDrawnAgainAlike("dynamic_lights_gone", before, after);
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineDynamicLightRunTest, LightEffectsLightTheFloorAndAModelTheyReachAndNothingOnceKilled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(DynamicLightScenario), ::testing::ExitedWithCode(0), "");
}
