// The engine's own frames run in this process as a player in the test map's room, looking at the
// column the level script sways (asked for by the server's setting): a model of four bones whose one surface has vertices blended by
// one to four of them, skinned each frame into the frame's skinned vertices and drawn from
// there. Drawn, the column is curved (a rigid part turned by one bone would stay straight) and
// leans from its foot; two pictures taken apart in time show it in two poses, as the looping
// animation moves it; both the GPU's compute skinning and the processor's "skin model" job draw it so.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "platform/gpu_device.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene.h"
#include "cl_scene_floor.h"

namespace {

using q7test::Check;
using q7test::Frame;

// Where the map places the column (a script model 64 units high) and the point the view looks at:
// its middle.
constexpr float kColumnMiddle[3] = {0.0f, 460.0f, 32.0f};

// The column's colour, which nothing else in the room has: red and blue well above green.
bool IsColumn(const Frame& f, size_t pixel) {
  const float r = f.rgb[pixel * 3], g = f.rgb[pixel * 3 + 1], b = f.rgb[pixel * 3 + 2];
  return r > 2.5f * g + 0.02f && b > 2.0f * g + 0.02f;
}

// The column's outline in a picture, row by row: the centre of its pixels in each row it
// reaches, from its highest row to its lowest.
struct Outline {
  int pixels = 0;
  int top = -1, bottom = -1;
  std::vector<float> centre;  // by row from top; NaN where a row has none
  float At(int row) const { return centre[static_cast<size_t>(row - top)]; }
};
Outline ColumnOutline(const Frame& f) {
  Outline o;
  std::vector<float> sum(static_cast<size_t>(f.height), 0.0f);
  std::vector<int> count(static_cast<size_t>(f.height), 0);
  for (int y = 0; y < f.height; y++) {
    for (int x = 0; x < f.width; x++) {
      if (!IsColumn(f, size_t(y) * f.width + x)) continue;
      sum[y] += x;
      count[y]++;
      o.pixels++;
      if (o.top < 0) o.top = y;
      o.bottom = y;
    }
  }
  for (int y = o.top; o.top >= 0 && y <= o.bottom; y++) {
    o.centre.push_back(count[y] ? sum[y] / count[y] : NAN);
  }
  return o;
}

// How far the column's tip lies to the side of its foot, and how far its middle lies off the
// straight line between them (a curve, not a lean), in pixels; the rows a tenth in from each end.
struct Bend {
  float lean = 0.0f, curve = 0.0f;
  bool measured = false;
};
Bend MeasureBend(const Outline& o) {
  Bend b;
  if (o.top < 0 || o.bottom - o.top < 20) return b;
  const int span = o.bottom - o.top;
  const int tipRow = o.top + span / 10, footRow = o.bottom - span / 10, middleRow = (tipRow + footRow) / 2;
  const float tip = o.At(tipRow), foot = o.At(footRow), middle = o.At(middleRow);
  if (std::isnan(tip) || std::isnan(foot) || std::isnan(middle)) return b;
  b.lean = tip - foot;
  b.curve = middle - 0.5f * (tip + foot);
  b.measured = true;
  return b;
}

std::string Describe(const Outline& o, const Bend& b) {
  return std::to_string(o.pixels) + " pixels in rows " + std::to_string(o.top) + " to " + std::to_string(o.bottom) +
         ", the tip " + std::to_string(b.lean) + " pixels aside of the foot, the middle " + std::to_string(b.curve) +
         " off the line between them";
}

// The pixels that are the column's in one picture and not in the other.
int ColumnPixelsApart(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height) return 0;
  int n = 0;
  for (size_t p = 0, count = size_t(a.width) * a.height; p < count; p++) n += IsColumn(a, p) != IsColumn(b, p);
  return n;
}

void Keep(const std::string& name, const Frame& f) {
  const std::filesystem::path kept = std::filesystem::temp_directory_path() / ("q7_skinned_" + name + ".ppm");
  q7test::WritePpm(kept, q7test::ShrunkPicture(f, 2));
  fprintf(stderr, "kept %s\n", kept.string().c_str());
}

int SkinnedColumnScenario() {
  uint16_t port = 0;
  // The level script sways the column when the server asks for it.
  auto server =
      q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_mp_testmap_sway", "1"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7skinned", port)) {
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float towards[3] = {kColumnMiddle[0] - eye[0], kColumnMiddle[1] - eye[1], kColumnMiddle[2] - eye[2]};
    const q7test::LookAngles look = q7test::LookAnglesAlong(towards);
    auto frames = [&](int n) {
      int done = 0;
      q7test::RunEngineFramesUntil([&]() { q7test::LookThere(look); return ++done > n; }, 20000);
    };
    frames(20);
    struct Path {
      const char* name;
      bool compute;
    };
    const bool computeAtStart = R_GetComputeSkinning();
    Check(computeAtStart, "with a device up the GPU skins the animated models");
    for (const Path& path : {Path{"compute skinning", true}, Path{"the skin model job", false}}) {
      const std::string name = path.name;
      R_SetComputeSkinning(path.compute);
      frames(5);
      // Three pictures 0.4 s apart in the client game's time, which poses the model: two poses
      // of the sway a peak apart may look alike, never all three.
      std::vector<Frame> pictures;
      for (int i = 0; i < 3; i++) {
        if (i) {
          const int start = CG_GetLocalClientGlobals(0)->time;
          q7test::RunEngineFramesUntil(
              [&]() { q7test::LookThere(look); return CG_GetLocalClientGlobals(0)->time - start >= 400; }, 20000);
        }
        pictures.push_back(q7test::ReadSceneFrame());
        const Outline o = ColumnOutline(pictures.back());
        const Bend bend = MeasureBend(o);
        const std::string at = name + ", picture " + std::to_string(i + 1) + ": " + Describe(o, bend);
        Check(o.pixels >= 500 && bend.measured, at + ": the column is drawn");
        // Its sway keeps it bent 10 to 30 degrees at each bend bone: the tip well aside, the
        // middle off the chord.
        Check(std::fabs(bend.lean) >= 10.0f, at + ": the column leans from its foot");
        Check(std::fabs(bend.curve) >= 4.0f, at + ": the column is curved, not straight");
        if (getenv("Q7_KEEP_PICTURES")) Keep(std::string(path.compute ? "compute_" : "job_") + std::to_string(i + 1), pictures.back());
      }
      int moved = 0;
      for (int i = 0; i < 3; i++) moved = std::max(moved, ColumnPixelsApart(pictures[i], pictures[(i + 1) % 3]));
      Check(moved >= 100, name + ": the column moves between the pictures: " + std::to_string(moved) +
                              " pixels are the column's in one picture and not in another");
    }
    R_SetComputeSkinning(computeAtStart);
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineSkinnedModelRunTest, TheSwayingColumnIsDrawnCurvedAndMovesOnBothSkinningPaths) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SkinnedColumnScenario), ::testing::ExitedWithCode(0), "");
}
