// The engine's own frames run in this process as a player in the team game on the test map, on
// a server that turns every player's laser on when it spawns them and gives the rifle whose view
// model has geometry: the laser reaches the player's own state, the view weapon draws its beam
// from the gun in the right hand along the gun to the room's wall, once a frame (the body's
// world weapon draws none), and the frame shows the dark steel gun with the red beam leaving its
// muzzle and the crosshair like the stored picture (tests/client/engine/reference/laser_view.ppm).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bgame/weapons/bg_weapon_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_lasers.h"
#include "cgame/weapons/cg_view_model.h"
#include "cl_engine_screen.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/platform/com_frame.h"
#include "fx/fx_beams.h"
#include "fx/fx_types.h"
#include "render/draw/r_code_mesh.h"
#include "support/engine_listen_play.h"
#include "support/reference_picture.h"

namespace {

using q7test::Check;

constexpr int kEmissiveStream = 1;

struct LaserBeams {
  int count;       // beams of the default laser's material this frame
  float fromEye;   // the first one's start from the eye
  float length;    // and its length
  float along;     // its direction's cosine with the view's forward axis
  float start[3];  // the first one's start: the muzzle
};

LaserBeams BeamsOfTheLaser() {
  LaserBeams seen{};
  const LaserDef* laser = CG_GetLaserSlot(0);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  const FxBeamList* list = FX_GetBeamList();
  for (int i = 0; laser && frame && i < list->count; i++) {
    const FxBeam& b = list->beams[i];
    if (b.material != laser->beamMaterial) continue;
    if (seen.count++ > 0) continue;
    float d[3], e[3];
    for (int c = 0; c < 3; c++) {
      d[c] = b.end[c] - b.start[c];
      e[c] = b.start[c] - frame->scene.viewOrigin[c];
    }
    for (int c = 0; c < 3; c++) seen.start[c] = b.start[c];
    seen.length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    seen.fromEye = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const float* forward = frame->scene.viewAxis[0];
    seen.along = seen.length > 0 ? (d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2]) / seen.length : 0;
  }
  return seen;
}

// Pixels of the beam's colour: the room has no such red.
int RedPixels(const q7test::RgbPicture& picture) {
  int n = 0;
  for (size_t p = 0; p + 2 < picture.rgb.size(); p += 3) {
    n += picture.rgb[p] > 160 && picture.rgb[p + 1] < 90 && picture.rgb[p + 2] < 90;
  }
  return n;
}

// A pixel of the gun's dark steel: the lit room, its floor and the beam are all brighter.
bool IsGunSteel(const q7test::RgbPicture& picture, int x, int y) {
  const uint8_t* p = picture.At(x, y);
  const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
  return hi < 70 && lo > 8 && hi - lo < 20;
}

// The gun's pixels in the 80-pixel square about the muzzle (the beam's start) on the screen;
// -1 when the muzzle lies behind the eye.
int GunPixelsAboutTheMuzzle(const q7test::RgbPicture& picture, const float* muzzle) {
  const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
  float along[3] = {};
  for (int a = 0; a < 3; a++) {
    for (int c = 0; c < 3; c++) along[a] += (muzzle[c] - scene.viewOrigin[c]) * scene.viewAxis[a][c];
  }
  if (along[0] <= 1.0f) return -1;
  const int mx = static_cast<int>((1.0f - along[1] / along[0] / scene.tanHalfFovX) * 0.5f * picture.width);
  const int my = static_cast<int>((1.0f - along[2] / along[0] / scene.tanHalfFovY) * 0.5f * picture.height);
  int n = 0;
  for (int y = std::max(0, my - 40); y < std::min(static_cast<int>(picture.height), my + 40); y++) {
    for (int x = std::max(0, mx - 40); x < std::min(static_cast<int>(picture.width), mx + 40); x++) {
      n += IsGunSteel(picture, x, y);
    }
  }
  return n;
}

// The crosshair and the beam below and right of it, from the muzzle to the room's wall.
q7test::RgbPicture AroundTheCrosshair(const q7test::RgbPicture& whole) {
  const int cx = static_cast<int>(whole.width / 2), cy = static_cast<int>(whole.height / 2);
  const int x0 = std::max(0, cx - 60), x1 = std::min(static_cast<int>(whole.width), cx + 300);
  const int y0 = std::max(0, cy - 40), y1 = std::min(static_cast<int>(whole.height), cy + 140);
  q7test::RgbPicture box{static_cast<uint32_t>(std::max(0, x1 - x0)), static_cast<uint32_t>(std::max(0, y1 - y0)), {}};
  for (int row = y0; row < y1 && !whole.rgb.empty(); row++) {
    box.rgb.insert(box.rgb.end(), whole.At(x0, row), whole.At(x1 - 1, row) + 3);
  }
  return box;
}

int LaserScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess(
      "q7laser", {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_lasergun_mp", "+set", "scr_player_laser", "1"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  if (active) {
    const bool on = q7test::RunEngineFramesUntil(
        [&]() {
          const PlayerState* ps = CG_PredictedPlayerState(0);
          return ps && (ps->eFlags & CG_ENTITY_FLAG_LASER) && ps->hands[0].weaponState == WEAPON_READY &&
                 CG_GetViewModelInfo(0)->hands[0].dobj != nullptr;
        },
        q7test::kEngineStartPatienceMs);
    const PlayerState* ps = CG_PredictedPlayerState(0);
    Check(on, "the laser is on in the player's state and the rifle is ready: flags " +
                  std::to_string(ps ? ps->eFlags : 0) + ", laser index " + std::to_string(ps ? ps->psMember011 : -1));
    LaserBeams beams{};
    const bool drawn = q7test::RunEngineFramesUntil([&]() { return (beams = BeamsOfTheLaser()).count > 0; }, 5000);
    Check(drawn && beams.count == 1, "one beam of the laser a frame: " + std::to_string(beams.count));
    // From the gun, close to the eye, along the gun (the gun sits along the view) to the room's wall.
    Check(beams.fromEye < 64.0f && beams.along > 0.99f && beams.length > 32.0f && beams.length < 8000.0f,
          "the beam starts at the gun, " + std::to_string(beams.fromEye) + " units from the eye, runs along the view (" +
              std::to_string(beams.along) + ") and stops on the room after " + std::to_string(beams.length));
    // The effects' emissive stream, where the frame's beams are written, reaches the views.
    const uint32_t before = R_GetCodeMeshViewSurfTotal(kEmissiveStream);
    for (int i = 0; i < 10; i++) Com_Frame();
    const uint32_t taken = R_GetCodeMeshViewSurfTotal(kEmissiveStream) - before;
    Check(taken >= 10, "the beam's surfaces reach the views: " + std::to_string(taken));
    const q7test::ScreenPicture screen = q7test::ReadSettledScreen();
    const q7test::RgbPicture picture = q7test::RgbFromRgba(screen.texels, screen.width, screen.height);
    const int red = RedPixels(picture);
    Check(red > 20, "the frame shows the red beam: " + std::to_string(red) + " pixels");
    // The gun itself, where the beam leaves it: a bone-only view model leaves the room there.
    const int steel = GunPixelsAboutTheMuzzle(picture, beams.start);
    Check(steel > 400, "the gun shows about its muzzle: " + std::to_string(steel) + " pixels of its steel");
    const std::string difference = q7test::DifferenceFromReference(
        std::filesystem::path(Q7_SOURCE_DIR) / "tests/client/engine/reference/laser_view.ppm", "laser_view",
        AroundTheCrosshair(picture));
    Check(difference.empty(), "the gun, its beam and the crosshair: " + difference);
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineLaserRunTest, ThePlayersLaserShinesFromTheGunInItsHand) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(LaserScenario), ::testing::ExitedWithCode(0), "");
}
