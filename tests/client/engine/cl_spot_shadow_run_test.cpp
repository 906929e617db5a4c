// The engine's own frames run in this process as a player in the test map's room: its two spot
// lights stand low beyond the crate row from the player and shine over it onto his side of the
// floor (content/zones/src/maps/mp_testmap/mp_testmap.rooms). Each is given a strip of the
// spot-shadow atlas that the row is drawn into, and the world's lit program reads the strips:
// the floor the row hides from a spot is darker than the floor the spot reaches past it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/predict/cg_predict.h"
#include "cl_scene_floor.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/math/math_normal.h"
#include "core/math/math_vector.h"
#include "core/platform/com_frame.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_draw_lists.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_sun_override.h"
#include "render/frontend/r_world.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/reference_picture.h"

#ifndef Q7_SOURCE_DIR
#error "the reference pictures are read from the source tree"
#endif

namespace {

using q7test::Brightness;
using q7test::Check;
using q7test::Frame;
using q7test::Median;
using q7test::SegmentMeetsBox;

// The crate row: 32-unit boxes side by side along y = -48, a few turned a little, so that
// together they stand within |x| < 290, |y + 48| < 18 and up to 32 high. A ray that meets the
// row's box is hidden; one that passes the box grown by kClear on every side is not; the rest
// (the row's edges, the gaps between crates) is left out.
constexpr float kRowHalf[3] = {290.0f, 18.0f, 16.0f}, kRowCentre[3] = {0.0f, -48.0f, 16.0f};
constexpr float kClear = 10.0f;
// Floor points within this angle of a cone's edge are left out, and so are those the other spot
// lights too.
constexpr float kConeMargin = 0.035f;  // about 2 degrees
// The sun: the floor within its crates' shadow, and a margin past it, is left out.
constexpr float kSunMargin = 16.0f;
// The spot-shadow cache mode ("Disabled" by default; "Enabled" keeps each strip's static
// casters in a cached map that is copied in each frame).
constexpr uint32_t kDvarSpotShadowCache = 0xAA43BEFB;

// How much of the spot's cone the floor point (x, y) lies in: -1 outside (or out of reach),
// 0 near its edge, 1 well inside.
int InCone(const GfxLight& light, float x, float y) {
  const float p[3] = {x, y, 0.0f};
  float to[3];
  Vec3_Sub(light.origin, p, to);
  const float distance = Vec3_Length(to);
  if (distance <= 1.0f || distance > 0.9f * light.radius) return -1;
  const float c = Vec3_Dot(to, light.dir) / distance;
  if (c < light.cosOuter - kConeMargin) return -1;
  return c > light.cosOuter + kConeMargin ? 1 : 0;
}

struct SpotFloor {
  std::vector<float> hidden, lit;
};

// The floor pixels of each spot's cone that no other spot reaches and the sun lights alike,
// sorted by whether the crate row stands between them and the spot.
std::vector<SpotFloor> SortSpotFloorPixels(const GfxSceneDef& scene, const Frame& frame,
                                           const std::vector<GfxLight>& spots, float sunReach) {
  std::vector<SpotFloor> out(spots.size());
  for (int py = 0; py < frame.height; py++) {
    for (int px = 0; px < frame.width; px++) {
      float x, y;
      if (!q7test::FloorPointOfPixel(scene, frame, px, py, &x, &y)) continue;
      // The player's side of the row, past the sun's crate shadow; off the walls.
      if (y - (kRowCentre[1] + kRowHalf[1]) < sunReach + kSunMargin) continue;
      if (std::fabs(x) > q7test::kRoomHalf - 24.0f || std::fabs(y) > q7test::kRoomHalf - 24.0f) continue;
      int inside = -1, count = 0;
      for (size_t s = 0; s < spots.size(); s++) {
        const int in = InCone(spots[s], x, y);
        if (in >= 0) count++;
        if (in == 1) inside = static_cast<int>(s);
      }
      if (inside < 0 || count != 1) continue;
      const float p[3] = {x, y, 0.0f};
      const float* at = spots[inside].origin;
      const size_t pixel = size_t(py) * frame.width + px;
      if (SegmentMeetsBox(p, at, kRowCentre, kRowHalf, 0.0f)) {
        // Hidden by the row's middle, not by its edge.
        if (SegmentMeetsBox(p, at, kRowCentre, kRowHalf, -4.0f)) out[inside].hidden.push_back(Brightness(frame, pixel));
      } else if (!SegmentMeetsBox(p, at, kRowCentre, kRowHalf, kClear)) {
        out[inside].lit.push_back(Brightness(frame, pixel));
      }
    }
  }
  return out;
}

// The spot-shadow records of each frame in flight: their lights, and whether every frame holds
// one for each of the given lights.
bool FramesShadowLights(const std::vector<uint16_t>& lights, std::string* seen) {
  bool all = true;
  R_PauseRenderThread();
  for (int f = 0; f < GFX_BACKEND_FRAME_COUNT; f++) {
    const GfxBackEndData* data = R_GetBackEndFrame(f);
    const uint32_t n = data ? std::min<uint32_t>(data->spotShadowCount, GFX_MAX_SPOT_SHADOWS) : 0;
    *seen += " (";
    for (uint32_t s = 0; s < n; s++) *seen += (s ? " " : "") + std::to_string(data->spotShadows[s].lightIndex);
    *seen += ")";
    for (uint16_t light : lights) {
      bool found = false;
      for (uint32_t s = 0; s < n; s++) found |= data->spotShadows[s].lightIndex == light && data->spotShadows[s].light;
      all &= found;
    }
  }
  R_ResumeRenderThread();
  return all;
}

// The cached strips rebuilt (their static casters drawn again) and the strips drawn.
struct SpotDraws {
  int rebuilt = 0, strips = 0;
};
SpotDraws ReadSpotDraws() {
  return {q7test::CountListDraws(R_DRAWER_SPOT_WORLD) + q7test::CountListDraws(R_DRAWER_SPOT_STATIC_MODELS),
          q7test::CountListDraws(R_DRAWER_SPOT_SHADOW)};
}

int SpotShadowScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  // The strips' cache on from the renderer's start.
  Dvar_SetIntByHash(kDvarSpotShadowCache, "", 1);
  if (q7test::JoinAndPlay("q7spotshadow", port)) {
    // The world's spot lights: two, after the sun and the lamp.
    std::vector<GfxLight> lights(GFX_MAX_PRIMARY_LIGHTS);
    const uint32_t count = R_CopyWorldPrimaryLights(lights.data());
    std::vector<GfxLight> spots;
    std::vector<uint16_t> spotLights;
    for (uint32_t i = 1; i < count; i++) {
      if (lights[i].type != GFX_LIGHT_SPOT) continue;
      spots.push_back(lights[i]);
      spotLights.push_back(static_cast<uint16_t>(i));
    }
    Check(spots.size() == 2, "the world has two spot lights: " + std::to_string(spots.size()));
    Check(R_HaveCachedSpotShadows(), "the renderer has the spot strips' cached maps");

    // Down at the floor on the player's side of the row, between the two lit patches.
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float look[3] = {120.0f - eye[0], 40.0f - eye[1], -eye[2]};
    const q7test::LookAngles view = q7test::LookAnglesAlong(look);
    const auto lookDown = [&view]() { q7test::LookThere(view); };
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { lookDown(); return ++settle > 30; }, 20000);

    std::string seen;
    const bool shadowed = FramesShadowLights(spotLights, &seen);
    Check(shadowed, "each frame in flight shadows both spot lights:" + seen);

    const Frame picture = q7test::ReadSettled(q7test::ReadSceneFrame);
    Check(!picture.rgb.empty(), "the view's scene was read");
    if (!picture.rgb.empty()) {
      const GfxSceneDef scene = CG_GetActiveFrameState(0)->scene;
      const float* toSun = R_GetFrameSun()->dir;
      const float sunReach = 2.0f * kRowHalf[2] * std::fabs(toSun[1]) / std::max(toSun[2], 0.5f);
      const std::vector<SpotFloor> floor = SortSpotFloorPixels(scene, picture, spots, sunReach);
      for (size_t s = 0; s < floor.size(); s++) {
        const std::string name = "spot light " + std::to_string(spotLights[s]);
        Check(floor[s].hidden.size() >= 200 && floor[s].lit.size() >= 200,
              name + ": the view sees the floor the row hides from it and the floor it lights: " +
                  std::to_string(floor[s].hidden.size()) + " and " + std::to_string(floor[s].lit.size()) + " pixels");
        const float hidden = Median(floor[s].hidden), lit = Median(floor[s].lit);
        Check(hidden < 0.8f * lit, name + ": the floor the row hides from it is darker: median " +
                                       std::to_string(hidden) + " against " + std::to_string(lit));
      }
      const std::string difference = q7test::DifferenceFromReference(
          std::filesystem::path(Q7_SOURCE_DIR) / "tests/client/engine/reference/spot_crates.ppm", "spot_crates",
          q7test::ShrunkPicture(picture));
      Check(difference.empty(), "spot_crates: " + difference);

      // The same frame drawn again: neither light changed, so neither cached strip is rebuilt;
      // the strips are drawn (copied from the cache, with no moving caster), and the picture is
      // the same to the last bit.
      q7test::ClearListDraws();
      for (int i = 0; i < 4; i++) Com_Frame();
      const SpotDraws again = ReadSpotDraws();
      const Frame second = q7test::ReadSceneFrame();
      Check(again.strips > 0 && again.rebuilt == 0,
            "the frames drawn again draw the strips (" + std::to_string(again.strips) +
                " lists) and rebuild no cached strip (" + std::to_string(again.rebuilt) + " lists)");
      q7test::CheckDrawnAgainAlike("spot_crates", picture, second);
    }
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineSpotShadowRunTest, TheCrateRowShadowsTheFloorUnderBothSpotLightsAndAFrameDrawnAgainRebuildsNoStrip) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SpotShadowScenario), ::testing::ExitedWithCode(0), "");
}
