// A player starts a movie with the "cinematic" console command in a running engine without a
// display: its screen shows the movie's four coloured quarters, each in its place of the
// letterboxed 16:9 picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// An engine whose game folder holds the test movie, with the build's own UI zone as an extra
// zone: the executable is then linked into the engine's folder, beside the movie folder.
q7test::EngineProcess StartWithMovie(const q7test::PrivateGameFolder& game) {
  // Movies are read beside the executable, in raw/video.
  fs::create_directories(fs::path(game.Dir()) / "raw" / "video");
  fs::create_symlink(fs::path(Q7_MOVIE_DIR) / "quarters.bik", fs::path(game.Dir()) / "raw" / "video" / "quarters.bik");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.fullPicture = true;
  return q7test::EngineProcess("cinematic", {"+unattended"}, q7test::EngineStdout::kNull,
                               {std::string(Q7_GAME_DIR) + "/zone/ui_mp.ff"}, build);
}

// A new screenshot of the engine's screen, waited for: an old file never stands for the screen.
bool TakeShot(q7test::EngineProcess& engine, const fs::path& path, q7test::Shot* shot,
              std::chrono::steady_clock::time_point until) {
  std::error_code ignored;
  fs::remove(path, ignored);
  if (!engine.Send("screenshot movie")) return false;
  while (std::chrono::steady_clock::now() < until && engine.Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (q7test::ReadShotPixels(path, shot)) return true;
  }
  return false;
}

// The front end's main menu fills the screen with its dark blue.
bool MainMenuShown(const q7test::Shot& shot) {
  const uint8_t* c = shot.At(shot.width / 2, shot.height / 2);
  return std::abs(c[0] - 10) <= 3 && std::abs(c[1] - 15) <= 3 && std::abs(c[2] - 26) <= 3;
}

class EngineCinematicRunTest : public ::testing::Test {
 protected:
  q7test::PrivateGameFolder game{"cinematic"};
  q7test::EngineProcess engine = StartWithMovie(game);
  const fs::path path = game.Main() / "screenshots" / "movie.tga";
  q7test::Shot shot;
};

// The front end's main menu closes when the movie starts and opens again once it has played out.
TEST_F(EngineCinematicRunTest, TheMainMenuMakesWayForTheMovieAndComesBack) {
  ASSERT_TRUE(engine.Started());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool menu = false;
  while (!menu && TakeShot(engine, path, &shot, until)) menu = MainMenuShown(shot);
  ASSERT_TRUE(menu) << "the main menu never showed\n" << engine.Stderr();
  ASSERT_TRUE(engine.Send("cinematic quarters"));
  // The movie lasts 20 seconds: the menu goes while it plays.
  bool gone = false;
  while (!gone && TakeShot(engine, path, &shot, until)) gone = !MainMenuShown(shot);
  ASSERT_TRUE(gone) << "the main menu stayed over the movie\n" << engine.Stderr();
  bool back = false;
  while (!back && TakeShot(engine, path, &shot, until)) back = MainMenuShown(shot);
  EXPECT_TRUE(back) << "the main menu did not come back after the movie\n" << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

TEST_F(EngineCinematicRunTest, TheCinematicCommandShowsTheMovieOnScreen) {
  ASSERT_TRUE(engine.Started());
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
    if (!TakeShot(engine, path, &shot, until)) break;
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
