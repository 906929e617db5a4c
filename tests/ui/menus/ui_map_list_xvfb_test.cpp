// The create-server map list in a running engine's window: a list box on the map feeder of a
// menu compiled by menuc shows the project's maps the arena file lists for "war" (mp_testmap and
// mp_testmap2, not the maps listed for "dm" alone), one row each; DOWNARROW gives the list the
// focus and then selects the second row, ENTER activates it, which sets "ui_mapname" to that
// row's map (mp_testmap) and runs the list's double-click handlers; the window shows the
// selected row and matches its reference picture.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_zone.h"
#include "support/reference_picture.h"
#include "support/xvfb_server.h"

// Last: Xlib's macros (None, Bool, True) would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include "support/x_engine_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPatienceMs = 60000;
constexpr const char* kKeysFile = "players2/keys_mp.cfg";
constexpr uint32_t kWidth = 320, kHeight = 240;

// Rows 60 units high from y 40, filled dark green (the row colour of a list drawn without a
// style); the selected row light grey with a blue border and the icon "white"; texts yellow. Rows go
// by the maps' shown names: "MPUI_MP_TESTMAP2" (no text of its own) before "Test Map". A red
// mark below shows once "ui_mapname" holds the second row's map, mp_testmap; the double click
// binds F7 when it does.
constexpr char kCreateServerMenu[] = R"(menuDef
{
  name "main"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0 0 0.25 1
  fullscreen 1
  onOpen
  {
    "show maps ; show picked ; setdvar g_gametype war ; uiscript loadArenas"
  }
  itemDef
  {
    name "picked"
    rect 40 400 560 40 0 0
    style 1
    backcolor 1 0 0 1
    dvarTest "ui_mapname"
    enableDvar "mp_testmap"
    dvarFlags 4
    staticFlags 1048576
  }
  itemDef
  {
    name "maps"
    type 6
    feeder 3
    rect 40 40 560 300 0 0
    forecolor 1 1 0 1
    backcolor 0 0.5 0 1
    outlinecolor 0.8 0.8 0.8 1
    textScale 0.5
    textAlignY -16
    elementWidth 540
    elementHeight 60
    column 24 0 500 60 32 0
    selectBorder 0 0 1 1
    selectIcon "white"
    doubleClick
    {
      "execOnDvarStringValue ui_mapname mp_testmap \"bind F7 +attack\""
    }
  }
}
)";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The menu compiled into the menu file "ui_mp/code.txt" of the zone patch_ui_mp, which the
// engine loads with its front end; "" when menuc or zonetool fails.
std::string BuildCreateServerZone(const fs::path& dir) {
  std::ofstream(dir / "main.menu") << kCreateServerMenu;
  const fs::path manifest = dir / "menus.txt";
  const std::string command = std::string(Q7_MENUC) + " build " + (dir / "main.menu").string() + " " + dir.string() +
                              " ui_mp/code.txt > " + manifest.string() + " 2> " + (dir / "menuc.txt").string();
  if (std::system(command.c_str()) != 0) return "";
  return q7test::BuildTestZone(dir, "patch_ui_mp", {}, ReadText(manifest));
}

// The window's pixel at a point given in the menu's 640 x 480 units.
q7test::XvfbScreen::Rgb At(const q7test::XvfbScreen& screen, uint32_t x, uint32_t y) {
  x = x * kWidth / 640;
  y = y * kHeight / 480;
  if (x >= screen.width || y >= screen.height) return {0, 0, 0};
  return screen.At(x, y);
}
bool Green(q7test::XvfbScreen::Rgb p) { return p.r < 20 && p.g > 100 && p.b < 20; }
bool Light(q7test::XvfbScreen::Rgb p) { return p.r > 180 && p.g > 180 && p.b > 180; }
bool Dark(q7test::XvfbScreen::Rgb p) { return p.r < 20 && p.g < 20 && p.b < 90; }
// The right end of row r, past its text.
q7test::XvfbScreen::Rgb RowEnd(const q7test::XvfbScreen& screen, uint32_t row) {
  return At(screen, 560, 40 + 60 * row + 30);
}
// Some yellow text in row r's column.
bool RowHasText(const q7test::XvfbScreen& screen, uint32_t row) {
  for (uint32_t y = 40 + 60 * row; y < 40 + 60 * (row + 1); y += 2) {
    for (uint32_t x = 64; x < 540; x += 2) {
      const q7test::XvfbScreen::Rgb p = At(screen, x, y);
      if (p.r > 150 && p.g > 150 && p.b < 80) return true;
    }
  }
  return false;
}
bool PickedMarkShown(const q7test::XvfbScreen& screen) {
  const q7test::XvfbScreen::Rgb p = At(screen, 320, 420);
  return p.r > 200 && p.g < 40 && p.b < 40;
}

q7test::RgbPicture WindowPicture(const q7test::XvfbScreen& screen) {
  q7test::RgbPicture picture{kWidth, kHeight, {}};
  for (uint32_t y = 0; y < kHeight && y < screen.height; y++) {
    for (uint32_t x = 0; x < kWidth && x < screen.width; x++) {
      const q7test::XvfbScreen::Rgb p = screen.At(x, y);
      picture.rgb.insert(picture.rgb.end(), {p.r, p.g, p.b});
    }
  }
  return picture;
}

class EngineMapListXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Loaded()) GTEST_SKIP() << "no X client libraries with the test extension";
  }
  void TearDown() override {
    if (display_) x_.close(display_);
  }
  bool Read() { return x_.EngineWindow(display_) && screen_.Read(server_->ScreenFile()); }

  q7test::XTestInput x_;
  std::unique_ptr<q7test::XvfbServer> server_;
  std::unique_ptr<q7test::TestZoneFolder> folder_;
  std::unique_ptr<q7test::EngineProcess> engine_;
  Display* display_ = nullptr;
  q7test::XvfbScreen screen_;
};

TEST_F(EngineMapListXvfbTest, TheWarMapsAreListedAndEnterOnTheSecondRowPicksItsMap) {
  server_ = std::make_unique<q7test::XvfbServer>(640, 480);
  ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
  folder_ = std::make_unique<q7test::TestZoneFolder>("map_list_xvfb");
  const std::string zone = BuildCreateServerZone(folder_->Dir());
  ASSERT_NE(zone, "") << ReadText(folder_->Dir() / "menuc.txt") << ReadText(folder_->Dir() / "zonetool.txt");
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server_->Display()}};
  // The Lua main menu off: the engine opens the old menu "main".
  engine_ = std::make_unique<q7test::EngineProcess>(
      "map_list_xvfb", std::vector<std::string>{"+set", "0x558358d3", "0", "+unattended"}, q7test::EngineStdout::kNull,
      std::vector<std::string>{zone}, build,
      std::vector<std::pair<std::string, std::string>>{
          {"players2/config_mp.cfg", q7test::WindowConfig(kWidth, kHeight, 0, 0)}});
  ASSERT_TRUE(engine_->Started());
  display_ = x_.open(server_->Display().c_str());
  ASSERT_TRUE(display_) << "no connection to the display";

  // Two rows, each filled with the row colour and showing its map's name; nothing below them.
  ASSERT_TRUE(q7test::WaitUntil([&]() { return Read() && Green(RowEnd(screen_, 0)); }, kPatienceMs))
      << "the map list never showed\n" << engine_->Stderr();
  EXPECT_TRUE(Green(RowEnd(screen_, 1))) << "the second war map has no row";
  EXPECT_TRUE(Dark(RowEnd(screen_, 2))) << "a map not listed for war has a row";
  EXPECT_TRUE(RowHasText(screen_, 0) && RowHasText(screen_, 1)) << "the rows show no map names";

  // The first DOWNARROW gives the list the focus, the next selects the second row; more stay there.
  const auto secondSelected = [&]() { return Read() && Light(RowEnd(screen_, 1)); };
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < until && engine_->Running() && !secondSelected()) {
    x_.Press(display_, XK_Down);
    q7test::WaitUntil(secondSelected, 500, 50);
  }
  ASSERT_TRUE(secondSelected()) << "the second row was never selected\n" << engine_->Stderr();
  EXPECT_TRUE(Green(RowEnd(screen_, 0))) << "the first row stays selected";
  EXPECT_FALSE(PickedMarkShown(screen_)) << "selecting a row picks no map";

  ASSERT_TRUE(x_.Press(display_, XK_Return));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Read() && PickedMarkShown(screen_); }, kPatienceMs))
      << "ENTER never set ui_mapname to mp_testmap\n" << engine_->Stderr();
  EXPECT_TRUE(q7test::WaitUntil(
      [&]() { return engine_->FolderFile(kKeysFile).find("bind F7 \"+attack\"") != std::string::npos; }, kPatienceMs))
      << "the double-click handlers never ran\n" << engine_->Stderr();
  ASSERT_TRUE(Read());
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/ui/menus/pictures/map_list_second_row_picked.ppm",
                              "map_list_second_row_picked", WindowPicture(screen_));
  EXPECT_EQ(engine_->Quit(kPatienceMs), 0) << engine_->Stderr();
}

}  // namespace
