// A player starts a movie with the "cinematic" console command in a running engine without a
// display: its screen shows the movie's four coloured quarters, each in its place of the
// letterboxed 16:9 picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/private_game_folder.h"
#include "support/tga_shot.h"

namespace {

namespace fs = std::filesystem;

enum Tint { kRed, kGreen, kBlue, kYellow, kTints };

int TintOf(const uint8_t* p) {
  const bool r = p[0] >= 200, g = p[1] >= 200, b = p[2] >= 200;
  const bool r0 = p[0] <= 50, g0 = p[1] <= 50, b0 = p[2] <= 50;
  if (r && g0 && b0) return kRed;
  if (r0 && g && b0) return kGreen;
  if (r0 && g0 && b) return kBlue;
  if (r && g && b0) return kYellow;
  return -1;
}

struct Box {
  uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
  uint64_t count = 0;
};

void FindTints(const q7test::Shot& shot, Box* boxes) {
  for (uint32_t y = 0; y < shot.height; y++) {
    for (uint32_t x = 0; x < shot.width; x++) {
      const int t = TintOf(shot.At(x, y));
      if (t < 0) continue;
      Box& b = boxes[t];
      b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      b.count++;
    }
  }
}

std::string Describe(const q7test::Shot& shot, const Box* boxes) {
  std::string s = std::to_string(shot.width) + " x " + std::to_string(shot.height) + ": ";
  for (int t = 0; t < kTints; t++) {
    s += std::to_string(boxes[t].count) + " at (" + std::to_string(boxes[t].x0) + ", " + std::to_string(boxes[t].y0) +
         ")-(" + std::to_string(boxes[t].x1) + ", " + std::to_string(boxes[t].y1) + "); ";
  }
  if (!shot.rgb.empty()) {
    const uint8_t* c = shot.At(shot.width / 2, shot.height / 2);
    s += "centre " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
  }
  return s;
}

// Disabled: the movie plays and is drawn (state 1, a frame bound each frame), but the front end's
// Lua main menu stays open over it, since menu command 0 of the menu system's stand-in closes
// nothing yet; the frame rate also falls to about one a second on the software renderer.
TEST(EngineCinematicRunTest, DISABLED_TheCinematicCommandShowsTheMovieOnScreen) {
  q7test::PrivateGameFolder game("cinematic");
  // Movies are read beside the executable, in raw/video.
  fs::create_directories(fs::path(game.Dir()) / "raw" / "video");
  fs::create_symlink(fs::path(Q7_MOVIE_DIR) / "quarters.bik", fs::path(game.Dir()) / "raw" / "video" / "quarters.bik");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  // The build's own UI zone as an extra zone: the executable is then linked into the engine's
  // folder, beside the movie folder.
  q7test::EngineProcess engine("cinematic", {"+unattended"}, q7test::EngineStdout::kNull,
                               {std::string(Q7_GAME_DIR) + "/zone/ui_mp.ff"}, build);
  ASSERT_TRUE(engine.Started());
  const fs::path path = game.Main() / "screenshots" / "movie.tga";
  q7test::Shot shot;
  Box boxes[kTints];
  const auto allSeen = [&]() {
    for (const Box& b : boxes) {
      if (b.count < 500) return false;
    }
    return true;
  };
  bool started = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until && engine.Running()) {
    // Each shot is a new file, waited for: an old one never stands for the screen.
    std::error_code ignored;
    fs::remove(path, ignored);
    ASSERT_TRUE(engine.Send("screenshot movie"));
    bool shotTaken = false;
    while (!shotTaken && std::chrono::steady_clock::now() < until && engine.Running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      shotTaken = q7test::ReadShotPixels(path, &shot);
    }
    if (!shotTaken) break;
    // The engine draws frames: the movie starts now.
    if (!started) {
      ASSERT_TRUE(engine.Send("cinematic quarters"));
      started = true;
      continue;
    }
    for (Box& b : boxes) b = {};
    FindTints(shot, boxes);
    if (allSeen()) break;
  }
  ASSERT_TRUE(allSeen()) << "the movie never showed: " << Describe(shot, boxes) << "\n" << engine.Stderr();
  // The 16:9 picture fills the width or the height, centred; each quarter is centred on its
  // quarter of the picture.
  const double w = shot.width, h = shot.height;
  const double pw = std::min(w, h * 16.0 / 9.0), ph = pw * 9.0 / 16.0;
  const double left = (w - pw) / 2, top = (h - ph) / 2;
  const double cx[2] = {left + pw / 4, left + pw * 3 / 4}, cy[2] = {top + ph / 4, top + ph * 3 / 4};
  const char* const names[kTints] = {"red at the top left", "green at the top right", "blue at the bottom left",
                                     "yellow at the bottom right"};
  for (int t = 0; t < kTints; t++) {
    const Box& b = boxes[t];
    EXPECT_NEAR((b.x0 + b.x1) / 2.0, cx[t & 1], 0.03 * pw) << names[t] << ": " << Describe(shot, boxes);
    EXPECT_NEAR((b.y0 + b.y1) / 2.0, cy[t >> 1], 0.03 * ph) << names[t] << ": " << Describe(shot, boxes);
  }
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.Stderr().find("Vulkan validation"), std::string::npos) << engine.Stderr();
}

}  // namespace
