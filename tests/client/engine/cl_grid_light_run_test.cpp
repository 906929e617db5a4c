// The engine's own frames run in this process as a player in the test map's room, whose crates
// (static models) are lit from the light grid: the room list gives the grid a warm light over
// the room's west half and a cool blue one over its east half (x from 0), both brighter from
// above (content/zones/src/maps/mp_testmap/mp_testmap.rooms). Every crate takes a block of the
// model-lighting atlas, sampled from the grid at its origin, and the static-model program reads
// its block along each face's normal: the crates west of the middle are warmer than those east
// of it, and a crate's top is brighter than its sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cl_scene_floor.h"
#include "core/platform/com_frame.h"
#include "platform/gpu_device.h"
#include "render/backend/r_model_lighting.h"
#include "render/backend/r_thread.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/reference_picture.h"

#ifndef Q7_SOURCE_DIR
#error "the reference pictures are read from the source tree"
#endif

namespace {

using q7test::Check;
using q7test::Frame;

// The crate row: 17 boxes of 32 units along y = -48, every other one turned a little, within
// |x| < 290, |y + 48| < 18, 0 <= z <= 32.
constexpr float kRowLow[3] = {-290.0f, -66.0f, 0.0f}, kRowHigh[3] = {290.0f, -30.0f, 32.0f};
constexpr uint32_t kCrates = 17;
// The room's other static model: the subdivided cube by the west wall.
constexpr uint32_t kOtherStaticModels = 1;
// The crate at x = 0 stands on the line between the halves; points this near it are left out.
constexpr float kMiddle = 20.0f;
// Where the view looks: along the row's west half from the player's place, so that both halves
// are in view.
constexpr float kLookAt[3] = {-120.0f, -48.0f, 8.0f};

// The crates' colour seen in one half of the row: the sums of the linear colour of the pixels
// whose rays meet the row's top and its sides there.
struct HalfColour {
  float top[3] = {}, side[3] = {};
  int topPixels = 0, sidePixels = 0;
};

// Where the pixel's ray first meets the row's box (slab test): false when it misses; *top when
// it enters through the box's top face.
bool RowPointOfPixel(const GfxSceneDef& scene, const Frame& frame, int px, int py, float* at, bool* top) {
  float dir[3];
  q7test::PixelRay(scene, frame, px, py, dir);
  float enter = 0.0f, leave = 1e9f;
  int enterAxis = -1;
  for (int k = 0; k < 3; k++) {
    if (std::fabs(dir[k]) < 1e-6f) {
      if (scene.viewOrigin[k] < kRowLow[k] || scene.viewOrigin[k] > kRowHigh[k]) return false;
      continue;
    }
    float t0 = (kRowLow[k] - scene.viewOrigin[k]) / dir[k], t1 = (kRowHigh[k] - scene.viewOrigin[k]) / dir[k];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) enter = t0, enterAxis = k;
    leave = std::min(leave, t1);
  }
  if (enter > leave || enterAxis < 0) return false;
  for (int k = 0; k < 3; k++) at[k] = scene.viewOrigin[k] + dir[k] * enter;
  *top = enterAxis == 2;
  return true;
}

// The row's pixels of the picture, by half (0 west, 1 east).
void SortRowPixels(const GfxSceneDef& scene, const Frame& frame, HalfColour* halves) {
  for (int y = 0; y < frame.height; y++) {
    for (int x = 0; x < frame.width; x++) {
      float at[3];
      bool top = false;
      if (!RowPointOfPixel(scene, frame, x, y, at, &top) || std::fabs(at[0]) < kMiddle) continue;
      HalfColour& h = halves[at[0] > 0.0f ? 1 : 0];
      const float* rgb = &frame.rgb[(size_t(y) * frame.width + x) * 3];
      float* sum = top ? h.top : h.side;
      for (int c = 0; c < 3; c++) sum[c] += rgb[c];
      (top ? h.topPixels : h.sidePixels)++;
    }
  }
}

float Brightness(const float* rgb, int pixels) { return pixels ? (rgb[0] + rgb[1] + rgb[2]) / pixels : 0.0f; }
// Blue against red: the light's coolness on the crates' one colour.
float Coolness(const HalfColour& h) {
  const float red = h.top[0] + h.side[0], blue = h.top[2] + h.side[2];
  return red > 0.0f ? blue / red : 0.0f;
}

int GridLightScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7gridlight", port)) {
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float look[3] = {kLookAt[0] - eye[0], kLookAt[1] - eye[1], kLookAt[2] - eye[2]};
    const q7test::LookAngles view = q7test::LookAnglesAlong(look);
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { q7test::LookThere(view); return ++settle > 30; }, 20000);

    // Slot 1 marks instances without atlas lighting; each crate and the cube took one of their own.
    R_PauseRenderThread();
    const uint32_t slots = R_GetUsedStaticSlots();
    R_ResumeRenderThread();
    Check(slots == 1 + kCrates + kOtherStaticModels,
          "every crate has a block of the atlas: " + std::to_string(slots) + " static slots used");

    const Frame picture = q7test::ReadSettled(q7test::ReadSceneFrame);
    Check(!picture.rgb.empty(), "the view's scene was read");
    if (!picture.rgb.empty()) {
      const GfxSceneDef scene = CG_GetActiveFrameState(0)->scene;
      HalfColour halves[2];
      SortRowPixels(scene, picture, halves);
      const char* names[2] = {"west", "east"};
      for (int h = 0; h < 2; h++) {
        const HalfColour& half = halves[h];
        const std::string name = std::string("the row's ") + names[h] + " half";
        Check(half.topPixels >= 100 && half.sidePixels >= 100,
              name + " is in view: " + std::to_string(half.topPixels) + " pixels of its top, " +
                  std::to_string(half.sidePixels) + " of its sides");
        // The grid's light comes more from above than from the side.
        const float top = Brightness(half.top, half.topPixels), side = Brightness(half.side, half.sidePixels);
        Check(top > 1.15f * side, name + ": the crates' tops are brighter than their sides: " + std::to_string(top) +
                                      " against " + std::to_string(side));
      }
      const float west = Coolness(halves[0]), east = Coolness(halves[1]);
      Check(east > 1.3f * west, "the crates east of the middle take the grid's cool light, those west of it its warm "
                                "light: blue over red " + std::to_string(east) + " against " + std::to_string(west));
      const std::string difference = q7test::DifferenceFromReference(
          std::filesystem::path(Q7_SOURCE_DIR) / "tests/client/engine/reference/grid_lit_crates.ppm", "grid_lit_crates",
          q7test::ShrunkPicture(picture));
      Check(difference.empty(), "grid_lit_crates: " + difference);
    }
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineGridLightRunTest, TheCratesWestOfTheMiddleAreWarmerThanThoseEastOfItAndTheirTopsBrighterThanTheirSides) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(GridLightScenario), ::testing::ExitedWithCode(0), "");
}
