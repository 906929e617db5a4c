// The engine's own frames run in this process as a player in the tessellation test map's hall,
// looking at the curved patch the room list stands in it: a green square whose material asks for
// tessellation and whose corner normals lean out. The patch's surface keeps its material's
// tessellation type, the player's view tessellates, and the patch's distance gives it a level
// above 0: the frame's compute work cuts it and the tessellated technique bends it along its
// normals, so that on the screen its green reaches past the outline of the flat square.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cgame/cg_active_frame.h"
#include "cl_scene_floor.h"
#include "platform/gpu_device.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/resources/r_material_types.h"
#include "support/reference_picture.h"

#ifndef Q7_SOURCE_DIR
#error "the reference pictures are read from the source tree"
#endif

namespace {

using q7test::Check;
using q7test::Frame;

// The patch as the room list stands it: the plane x = -160, y and z from (-64, 24) to (64, 152).
constexpr float kPatchX = -160.0f, kPatchLo[2] = {-64.0f, 24.0f}, kPatchHi[2] = {64.0f, 152.0f};
constexpr char kPatchMaterial[] = "mp_testtess_patch";

// The patch's green (70, 200, 110 lit by the hall's light): green well above red and blue, where
// the hall's greys and browns keep red highest.
bool IsPatchGreen(const Frame& f, int x, int y) {
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return false;
  const float* p = &f.rgb[(size_t(y) * f.width + x) * 3];
  return p[1] > 0.02f && p[1] > 1.5f * p[0] && p[1] > 1.2f * p[2];
}


// How far a pixel lies outside a convex outline (corners in either winding): the largest
// distance past any edge, negative inside.
float OutsideBy(const float (*corners)[2], int n, float x, float y) {
  float area = 0.0f;
  for (int i = 0; i < n; i++) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) % n];
    area += a[0] * b[1] - b[0] * a[1];
  }
  const float sign = area > 0 ? 1.0f : -1.0f;
  float worst = -INFINITY;
  for (int i = 0; i < n; i++) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) % n];
    const float ex = b[0] - a[0], ey = b[1] - a[1];
    const float length = std::hypot(ex, ey);
    if (length <= 0.0f) continue;
    // Positive to the outside of the edge.
    worst = std::max(worst, -sign * (ex * (y - a[1]) - ey * (x - a[0])) / length);
  }
  return worst;
}

// The patch's place among the world's surfaces (in material order), or -1.
int PatchSurface() {
  const GfxDrawWorld* world = R_GetDrawWorld();
  if (!world) return -1;
  for (uint32_t s = 0; s < world->surfaceCount; s++) {
    const Material* m = world->surfaces[s].material;
    if (m && m->info.name && std::strcmp(m->info.name, kPatchMaterial) == 0) return static_cast<int>(s);
  }
  return -1;
}

int WorldTessScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testtess");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7worldtess", port)) {
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    const float middle[3] = {kPatchX, 0.5f * (kPatchLo[0] + kPatchHi[0]), 0.5f * (kPatchLo[1] + kPatchHi[1])};
    float towards[3] = {middle[0] - eye[0], middle[1] - eye[1], middle[2] - eye[2]};
    const q7test::LookAngles look = q7test::LookAnglesAlong(towards);
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { q7test::LookThere(look); return ++settle > 30; }, 20000);

    // The engine's state between two frames: the patch's key keeps its material's type 1, the
    // main view's scale is 1 and the patch at its distance is cut to the highest level's 12.
    const int patch = PatchSurface();
    Check(patch >= 0, "the world holds the patch's surface");
    if (patch >= 0) {
      const GfxBspWorld* bsp = R_GetBspWorld();
      const uint64_t type = bsp ? bsp->materialKeys[patch][1] & 7 : 0;
      Check(type == 1, "the patch's key asks for tessellation: type " + std::to_string(type));
      Check(R_GetMainViewTessScale() == 1.0f,
            "the player's view tessellates at scale " + std::to_string(R_GetMainViewTessScale()));
      const uint32_t S = R_BspTessLevel(0, static_cast<uint32_t>(patch), 1);
      Check(S == 12, "the patch is cut into the highest level's 12 sub-triangles: " + std::to_string(S));
    }

    const Frame picture = q7test::ReadSettled(q7test::ReadSceneFrame);
    Check(!picture.rgb.empty(), "the view's scene was read");
    if (!picture.rgb.empty()) {
      const GfxSceneDef scene = CG_GetActiveFrameState(0)->scene;
      float corners[4][2];
      bool placed = true;
      for (int c = 0; c < 4; c++) {
        const bool highY = c == 1 || c == 2, highZ = c >= 2;
        const float p[3] = {kPatchX, highY ? kPatchHi[0] : kPatchLo[0], highZ ? kPatchHi[1] : kPatchLo[1]};
        placed = placed && q7test::ProjectToFrame(scene, picture, p, &corners[c][0], &corners[c][1]);
      }
      Check(placed, "the patch lies ahead of the eye");
      if (placed) {
        // Inside the flat square, a pixel in from its outline: green. Beyond it by more than two
        // pixels, where the flat square draws nothing: green again where the patch bulges.
        int inside = 0, greenInside = 0, beyond = 0;
        for (int y = 0; y < picture.height; y++) {
          for (int x = 0; x < picture.width; x++) {
            const float out = OutsideBy(corners, 4, x + 0.5f, y + 0.5f);
            if (out < -1.5f) {
              inside++;
              greenInside += IsPatchGreen(picture, x, y);
            } else if (out > 2.0f) {
              beyond += IsPatchGreen(picture, x, y);
            }
          }
        }
        Check(inside >= 400 && greenInside * 10 >= inside * 9,
              "the patch covers the flat square: " + std::to_string(greenInside) + " of " + std::to_string(inside) +
                  " pixels green");
        Check(beyond >= 40, "the tessellated patch bulges past the flat square's outline: " + std::to_string(beyond) +
                                " green pixels beyond it");
        const std::string difference = q7test::DifferenceFromReference(
            std::filesystem::path(Q7_SOURCE_DIR) / "tests/client/engine/reference/world_tess_patch.ppm",
            "world_tess_patch", q7test::ShrunkPicture(picture));
        Check(difference.empty(), "world_tess_patch: " + difference);
        if (getenv("Q7_KEEP_PICTURES")) {
          q7test::WritePpm(std::filesystem::temp_directory_path() / "q7_world_tess_screen.ppm",
                           q7test::ShrunkPicture(picture, 1));
        }
      }
    }
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineWorldTessRunTest, ACurvedPatchNearThePlayerIsCutAndBulgesPastItsFlatSquare) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(WorldTessScenario), ::testing::ExitedWithCode(0), "");
}
