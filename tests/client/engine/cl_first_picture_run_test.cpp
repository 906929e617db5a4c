// The engine's own frames run in this process as a player in the test map's room: the room lit
// by its lightmaps, its row of 17 crates drawn by the instanced static-model technique (lit from
// the light grid), one batch for the row, and a
// post of two parts (a blue foot and a yellow head, each a rigid vertex list of its own bone)
// drawn by the rigid technique, one placement a bone, as an animated model whose animation the
// level script plays. The view's lists are drawn three ways: by the draw jobs on the workers (the
// default), by the render thread alone (early draw off), and with one worker instead of all of
// them; the picture is the same each time and like the stored one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/engine/cl_engine_screen.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/math/math_normal.h"
#include "core/math/math_vector.h"
#include "core/platform/com_frame.h"
#include "platform/gpu_device.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_smodel_draw.h"
#include "render/frontend/r_world.h"
#include "render/frontend/r_world_surfaces.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_target_read.h"
#include "support/reference_picture.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

#ifndef Q7_SOURCE_DIR
#error "the reference pictures are read from the source tree"
#endif

namespace {

using q7test::Check;

// The row the room list places: 17 crates along y = -48.
constexpr uint32_t kCrates = 17;
// What the view looks at: the floor beyond the row, so that the row runs from the view's left
// towards the far wall, with the post (a script model at (180, -207)) beyond the row's near end.
constexpr float kLookAt[3] = {-113.0f, -250.0f, 10.0f};
// The picture kept: the scene target box-averaged down to this width.
constexpr uint32_t kPictureWidth = 128;

// The view's scene target (packed 11-11-10 floats) box-averaged to kPictureWidth columns, in 8-bit
// colour clamped at 1.
q7test::RgbPicture ReadScenePicture() {
  q7test::RgbPicture out;
  const GfxRenderTarget* rt = R_GetRenderTarget(R_RENDERTARGET_SCENE);
  if (!rt || rt->format != R_FORMAT_R11G11B10_FLOAT) return out;
  const q7test::TargetRead raw = q7test::ReadTargetBetweenFrames(R_RENDERTARGET_SCENE, 4);
  const uint32_t box = raw.width / kPictureWidth;
  if (raw.texels.empty() || !box) return out;
  out.width = kPictureWidth;
  out.height = raw.height / box;
  out.rgb.resize(size_t{out.width} * out.height * 3);
  for (uint32_t y = 0; y < out.height; y++) {
    for (uint32_t x = 0; x < out.width; x++) {
      float sum[3] = {};
      for (uint32_t dy = 0; dy < box; dy++) {
        for (uint32_t dx = 0; dx < box; dx++) {
          uint32_t v;
          std::memcpy(&v, &raw.texels[(size_t(y * box + dy) * raw.width + x * box + dx) * 4], sizeof(v));
          float rgb[3];
          Vec3_UnpackR11G11B10(v, rgb);
          for (int c = 0; c < 3; c++) sum[c] += std::clamp(rgb[c], 0.0f, 1.0f);
        }
      }
      for (int c = 0; c < 3; c++) {
        out.rgb[(size_t{y} * out.width + x) * 3 + c] = static_cast<uint8_t>(std::lround(sum[c] / (box * box) * 255.0f));
      }
    }
  }
  return out;
}

// Empty when every channel of b is within 3 levels of a on 99.5 % of the pixels and none is off
// by more than 16; otherwise how far apart they are.
std::string Apart(const q7test::RgbPicture& a, const q7test::RgbPicture& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
    return "the pictures' sizes differ";
  }
  size_t beyond3 = 0;
  int worst = 0;
  const size_t pixels = size_t{a.width} * a.height;
  for (size_t p = 0; p < pixels; p++) {
    int d = 0;
    for (int c = 0; c < 3; c++) d = std::max(d, std::abs(a.rgb[p * 3 + c] - b.rgb[p * 3 + c]));
    beyond3 += d > 3;
    worst = std::max(worst, d);
  }
  if (beyond3 * 1000 <= pixels * 5 && worst <= 16) return {};
  return std::to_string(beyond3) + " of " + std::to_string(pixels) + " pixels differ by more than 3 levels, the most by " +
         std::to_string(worst);
}

// The pixels of the post's two parts: its blue foot and its yellow head, colours nothing else in
// the room has, and the rows they reach: the head's lowest and the foot's highest.
struct PostPixels {
  int foot = 0, head = 0;
  int headBottom = -1, footTop = -1;
};
PostPixels CountPostPixels(const q7test::RgbPicture& p) {
  PostPixels n;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
    const int r = p.rgb[i], g = p.rgb[i + 1], b = p.rgb[i + 2];
    const int row = static_cast<int>(i / 3 / p.width);
    if (b > r + 60 && b > g + 30) {
      n.foot++;
      if (n.footTop < 0) n.footTop = row;
    }
    if (r > b + 80 && g > b + 80) {
      n.head++;
      n.headBottom = row;
    }
  }
  return n;
}

// The frames' instanced static-model batches since the log was cleared: those of the camera's
// opaque lists (drawn into the scene's suite of targets; the sun's partitions draw their casters
// into a shadow map) and their instance counts.
struct Batches {
  int camera = 0, ofWholeRow = 0, deferred = 0;
  uint32_t fewest = ~0u;
};
Batches ReadBatches() {
  Batches b;
  R_PauseRenderThread();
  const GfxStaticModelBatchRecord* log;
  const int n = R_GetStaticModelBatchLog(&log);
  for (int i = 0; i < n; i++) {
    const bool opaque = log[i].passKind == R_PASS_KIND_OPAQUE || log[i].passKind == R_PASS_KIND_OPAQUE_NO_PREPASS;
    if (!opaque || log[i].target != R_RENDERTARGET_NONE) continue;
    b.camera++;
    b.ofWholeRow += log[i].instances == kCrates;
    b.deferred += log[i].context != nullptr;
    b.fewest = std::min(b.fewest, log[i].instances);
  }
  R_ResumeRenderThread();
  return b;
}

// The executor calls since the log was cleared that a draw job recorded on a deferred context.
int DeferredListCalls() {
  R_PauseRenderThread();
  const GfxSurfListRecord* log;
  const int n = R_GetSurfListLog(&log);
  int deferred = 0;
  for (int i = 0; i < n; i++) deferred += log[i].context != nullptr;
  R_ResumeRenderThread();
  return deferred;
}

void ClearLogs() {
  R_PauseRenderThread();
  R_ClearStaticModelBatchLog();
  R_ClearSurfListLog();
  R_ResumeRenderThread();
}

// Across the crate row from where the player stands, a little down: the row, the floor, the far
// walls and the ceiling's edge. The returned call turns the view there (the client's angles are
// the view's less the deltas).
std::function<void()> LookAcrossTheRow() {
  const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
  float look[3] = {kLookAt[0] - eye[0], kLookAt[1] - eye[1], kLookAt[2] - eye[2]};
  Math_NormalizeVec3(look);
  const float kRadToDeg = 57.2957795f;
  const float pitch = -std::asin(look[2]) * kRadToDeg, yaw = std::atan2(look[1], look[0]) * kRadToDeg;
  return [pitch, yaw]() {
    const PlayerState* now = CG_PredictedPlayerState(0);
    const float angles[3] = {pitch - now->deltaAngles[0], yaw - now->deltaAngles[1], 0.0f};
    CL_SetViewAngles(0, angles);
  };
}

bool PlayingInTheMatch() {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->stats[0] > 0;
}

// The mean level of a block of the picture (x0..x1, y0..y1 exclusive).
int BlockLevel(const q7test::RgbPicture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  int sum = 0, n = 0;
  for (uint32_t y = y0; y < y1 && y < p.height; y++) {
    for (uint32_t x = x0; x < x1 && x < p.width; x++) {
      for (int c = 0; c < 3; c++) sum += p.rgb[(size_t{y} * p.width + x) * 3 + c];
      n += 3;
    }
  }
  return n ? sum / n : 0;
}

// The far walls in the picture: by the room's corner lamp, whose baked light the lightmap
// holds, and far from it along the walls, where only the ambient reaches.
constexpr uint32_t kByTheLamp[4] = {48, 12, 56, 18};
constexpr uint32_t kFarFromTheLamp[4] = {112, 12, 120, 18};
// The lightmap override: "Black" for every lightmap image, and "Unchanged".
constexpr uint32_t kDvarLightmapOverride = 0x99BB0904;

// The room is lit by its lightmap: the wall by the lamp is much brighter than the walls far
// from it, and with the lightmap override at "Black" the lamp's light is gone, coming back as
// before with "Unchanged".
void CheckTheLightmapLightsTheRoom(const q7test::RgbPicture& lit, const std::function<void()>& lookAlong) {
  auto level = [](const q7test::RgbPicture& p, const uint32_t* b) { return BlockLevel(p, b[0], b[1], b[2], b[3]); };
  const int near = level(lit, kByTheLamp), far = level(lit, kFarFromTheLamp);
  Check(near > far + 40, "the wall by the lamp is brighter than the walls far from it: " + std::to_string(near) +
                             " against " + std::to_string(far));
  auto pictureWith = [&](int choice) {
    Dvar_SetIntByHash(kDvarLightmapOverride, "", choice);
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { lookAlong(); return ++settle > 10; }, 20000);
    return q7test::ReadSettled([&]() { lookAlong(); return ReadScenePicture(); });
  };
  const q7test::RgbPicture black = pictureWith(0);
  Check(!black.rgb.empty() && level(black, kByTheLamp) * 2 < near,
        "with black lightmaps the wall by the lamp darkens: " + std::to_string(level(black, kByTheLamp)) +
            " against " + std::to_string(near));
  const std::string back = Apart(lit, pictureWith(1));
  Check(back.empty(), "with the lightmaps unchanged again the picture is the first: " + back);
}

// The three ways the lists are drawn.
struct Way {
  const char* name;
  bool earlyDraw;
  int workers;  // worker switches left on
};

int FirstPictureScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7firstpicture", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool playing = q7test::RunEngineFramesUntil(PlayingInTheMatch, q7test::kEngineStartPatienceMs);
  Check(playing, "the player plays on the listen server");
  if (playing) {
    const auto lookAlong = LookAcrossTheRow();
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { lookAlong(); return ++settle > 20; }, 20000);

    const Way ways[] = {{"draw jobs on every worker", true, R_WORKER_DVAR_COUNT},
                        {"early draw off", false, R_WORKER_DVAR_COUNT},
                        {"one worker", true, 1}};
    std::vector<q7test::RgbPicture> pictures;
    for (const Way& way : ways) {
      const std::string name = way.name;
      Dvar_SetBoolByHash(R_DVAR_HASH_EARLY_HAND_OFF, "", way.earlyDraw);
      for (int n = 1; n < R_WORKER_DVAR_COUNT; n++) {
        if (n >= way.workers && Dvar_GetBool(r_smpWorkerThreads[n])) Dvar_SetBool(r_smpWorkerThreads[n], false);
      }
      settle = 0;
      q7test::RunEngineFramesUntil([&]() { lookAlong(); return ++settle > 10; }, 20000);
      ClearLogs();
      settle = 0;
      q7test::RunEngineFramesUntil([&]() { lookAlong(); return ++settle > 10; }, 20000);
      const Batches batches = ReadBatches();
      const int deferred = DeferredListCalls();
      // The row is one instanced batch of all 17 crates in every frame's opaque list: no batch of
      // fewer.
      Check(batches.camera > 0 && batches.ofWholeRow == batches.camera,
            name + ": the opaque lists draw the row as batches of all 17 crates: " + std::to_string(batches.ofWholeRow) +
                " of " + std::to_string(batches.camera) + " batches, the smallest of " +
                std::to_string(batches.camera ? batches.fewest : 0));
      // With early draw off no draw job records a list: the render thread records them all.
      Check(way.earlyDraw ? deferred > 0 && batches.deferred > 0 : deferred == 0 && batches.deferred == 0,
            name + ": " + std::to_string(deferred) + " list calls and " + std::to_string(batches.deferred) +
                " crate batches were recorded by draw jobs");
      int on = 0;
      for (int n = 0; n < R_WORKER_DVAR_COUNT; n++) on += Dvar_GetBool(r_smpWorkerThreads[n]);
      Check(on <= way.workers, name + ": " + std::to_string(on) + " worker switches on");
      const q7test::RgbPicture picture = q7test::ReadSettled([&]() { lookAlong(); return ReadScenePicture(); });
      Check(!picture.rgb.empty(), name + ": the view's scene was read");
      if (getenv("Q7_KEEP_PICTURES") && !picture.rgb.empty()) {
        q7test::WritePpm(std::filesystem::temp_directory_path() / ("q7_first_picture_" + std::to_string(pictures.size()) + ".ppm"),
                         picture);
      }
      pictures.push_back(picture);
    }
    const std::string difference = q7test::DifferenceFromReference(
        std::filesystem::path(Q7_SOURCE_DIR) / "tests/client/engine/reference/first_picture.ppm", "first_picture",
        pictures[0]);
    Check(difference.empty(), "the room and its crates: " + difference);
    const PostPixels post = CountPostPixels(pictures[0]);
    Check(post.foot >= 4 && post.head >= 4, "the post's two parts are seen: " + std::to_string(post.foot) +
                                               " pixels of its foot, " + std::to_string(post.head) + " of its head");
    // The level script's animation leaves the head bone 8 units above where the model has it, so
    // the head, placed by its own bone, floats over the foot, placed by the other: drawn as one
    // placement the head would sit on the foot.
    Check(post.headBottom >= 0 && post.footTop > post.headBottom + 1,
          "the post's head is drawn apart above its foot: the head's lowest row " + std::to_string(post.headBottom) +
              ", the foot's highest " + std::to_string(post.footTop));
    for (size_t i = 1; i < pictures.size(); i++) {
      const std::string apart = Apart(pictures[0], pictures[i]);
      if (apart.empty()) continue;
      const std::filesystem::path kept =
          std::filesystem::temp_directory_path() / ("q7_first_picture_" + std::to_string(i) + ".ppm");
      q7test::WritePpm(kept, pictures[i]);
      Check(false, std::string(ways[i].name) + " draws another picture: " + apart + "; kept as " + kept.string());
    }
    if (!pictures[0].rgb.empty()) CheckTheLightmapLightsTheRoom(pictures[0], lookAlong);
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The crate batches of ten frames' opaque lists, the view turned across the row.
Batches CrateBatchesOfTenFrames() {
  const auto lookAlong = LookAcrossTheRow();
  int settle = 0;
  q7test::RunEngineFramesUntil([&]() { lookAlong(); return ++settle > 10; }, 20000);
  ClearLogs();
  settle = 0;
  q7test::RunEngineFramesUntil([&]() { lookAlong(); return ++settle > 10; }, 20000);
  return ReadBatches();
}

// The crates' orange in a picture of the view across the row, under the grid's warm light and
// its cool one (a browner orange): the pixels well redder than green and greener than blue.
int CratePixels(const q7test::RgbPicture& p) {
  int n = 0;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
    const int r = p.rgb[i], g = p.rgb[i + 1], b = p.rgb[i + 2];
    n += r > g + 20 && g > b + 10 && r > b + 50;
  }
  return n;
}

// The share of the frame buffer's pixels whose colour is that of the pixel at the right edge, half
// way down, of the given frame: the main menu's full-screen backdrop there.
struct Backdrop {
  uint8_t rgb[3] = {};
  bool read = false;
};
Backdrop BackdropOf(const q7test::ScreenPicture& p) {
  Backdrop b;
  if (p.texels.empty()) return b;
  const size_t at = (size_t{p.height / 2} * p.width + p.width - 8) * 4;
  std::memcpy(b.rgb, &p.texels[at], 3);
  b.read = true;
  return b;
}
float BackdropShare(const q7test::ScreenPicture& p, const Backdrop& b) {
  if (p.texels.empty() || !b.read) return 0.0f;
  size_t n = 0;
  for (size_t i = 0; i + 3 < p.texels.size(); i += 4) n += std::memcmp(&p.texels[i], b.rgb, 3) == 0;
  return static_cast<float>(n) / static_cast<float>(p.width * p.height);
}

// The player leaves the match and joins it again in one process: the map's world is unloaded and
// loaded again each time, the main menu the front end opens meanwhile closes as the match starts,
// the row is drawn again as one batch of all its crates, as large in the picture as on the first
// visit, and the view looks as it did then. The second time the renderer restarts before the player
// leaves.
int RejoinScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  const std::string address = "127.0.0.1:" + std::to_string(port);
  q7test::StartEngineInProcess("q7rejoin", "+connect " + address + " +unattended");
  struct Visit {
    const char* name;
    bool restartBefore;
  };
  const Visit visits[] = {{"the first visit", false}, {"joining again", false}, {"joining again after a renderer restart", true}};
  int firstPixels = 0;
  q7test::RgbPicture firstView;
  Backdrop backdrop;
  for (const Visit& visit : visits) {
    const std::string name = visit.name;
    if (&visit != &visits[0]) {
      if (visit.restartBefore) CL_VidRestart();
      CmdBuf_AddText(0, "disconnect\n");
      const bool left = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) < CA_CONNECTING; }, 20000);
      Check(left && R_GetWorldSurfaceCount() == 0, name + ": the player left the match and its world");
      // Back in the front end the main menu opens, as it does for a player who leaves.
      Check(q7test::RunEngineFramesUntil([]() { return LUI_IsMenuInStack(0, UI_LUA_MAIN_MENU); }, 20000),
            name + ": the main menu opens once the player has left");
      const q7test::ScreenPicture menu = q7test::ReadSettledScreen();
      backdrop = BackdropOf(menu);
      Check(BackdropShare(menu, backdrop) > 0.5f,
            name + ": the main menu covers the screen: " + std::to_string(BackdropShare(menu, backdrop)));
      CmdBuf_AddText(0, ("connect " + address + "\n").c_str());
      // The menus close as the connection starts: the player sees the connection, then the load.
      const bool connecting =
          q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) >= CA_CONNECTING; }, 20000);
      Check(connecting && !LUI_IsMenuInStack(0, UI_LUA_MAIN_MENU),
            name + ": the main menu closes as the player connects, in state " +
                std::to_string(CL_GetConnectionState(0)));
    }
    const bool playing = q7test::RunEngineFramesUntil(PlayingInTheMatch, q7test::kEngineStartPatienceMs);
    Check(playing, name + ": the player plays on the listen server");
    if (!playing) break;
    Check(!LUI_AnyActiveMenusInStack(0), name + ": no menu is left open over the match");
    if (backdrop.read) {
      const float share = BackdropShare(q7test::ReadSettledScreen(), backdrop);
      Check(share < 0.1f, name + ": the match is seen, not the menu's backdrop over it: " + std::to_string(share));
    }
    const Batches batches = CrateBatchesOfTenFrames();
    Check(batches.camera > 0 && batches.ofWholeRow == batches.camera,
          name + ": the opaque lists draw the row as batches of all 17 crates: " + std::to_string(batches.ofWholeRow) +
              " of " + std::to_string(batches.camera) + " batches, the smallest of " +
              std::to_string(batches.camera ? batches.fewest : 0));
    const auto lookAlong = LookAcrossTheRow();
    const q7test::RgbPicture view = q7test::ReadSettled([&]() { lookAlong(); return ReadScenePicture(); });
    const int pixels = CratePixels(view);
    if (&visit == &visits[0]) {
      firstPixels = pixels;
      firstView = view;
    }
    // The post beyond the row among them: a script model made again from the new game state.
    Check(q7test::LikePicture(firstView, view), name + ": the view across the row looks as on the first visit: " +
                                                    std::to_string(q7test::CountDifferingPixels(firstView, view)) +
                                                    " of " + std::to_string(view.width * view.height) +
                                                    " pixels differ");
    Check(pixels > 500 && std::abs(pixels - firstPixels) * 50 <= firstPixels,
          name + ": " + std::to_string(pixels) + " crate pixels, " + std::to_string(firstPixels) + " on the first visit");
  }
  Check(Gpu_GetValidationMessageCount() == 0,
        std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineFirstPictureRunTest, TheCratesAreDrawnAgainAfterThePlayerLeavesAndJoinsAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(RejoinScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineFirstPictureRunTest, TheRoomAndItsInstancedCratesLookTheSameWithEarlyDrawOffAndWithOneWorker) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(FirstPictureScenario), ::testing::ExitedWithCode(0), "");
}
