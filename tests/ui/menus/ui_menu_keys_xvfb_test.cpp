// Old menus in a running engine's window: with the Lua main menu switched off the engine opens
// the menu "main" of a menu file of the test's own; keys pressed on the keyboard (through the
// display's test extension) move its focus past a title to its button and ENTER runs the
// button's script, whose binding the saved bindings show; the window shows the focused button.
// A text field of such a menu takes the letters typed on the keyboard, and ENTER accepts them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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

// A title the focus passes over and a button that binds F7; the button is drawn white when it
// has the focus.
constexpr char kMainMenu[] = R"(menuDef
{
  name "main"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0 0 0.25 1
  fullscreen 1
  onOpen
  {
    "show title ; show bind"
  }
  itemDef
  {
    name "title"
    rect 40 40 560 80 0 0
    style 1
    backcolor 0.5 0 0 1
    staticFlags 1048576
  }
  itemDef
  {
    name "bind"
    type 1
    rect 40 200 560 80 0 0
    style 1
    backcolor 0 0.5 0 1
    onFocus
    {
      "setitemcolor bind backcolor 1 1 1 1"
    }
    action
    {
      "exec \"bind F7 +attack\""
    }
  }
}
)";

// A title and a text field on the setting "ui_typed" whose accepting binds F7 only when the
// field holds "hello"; the field is drawn white when it has the focus.
constexpr char kFieldMenu[] = R"(menuDef
{
  name "main"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0 0 0.25 1
  fullscreen 1
  onOpen
  {
    "show title ; show field"
  }
  itemDef
  {
    name "title"
    rect 40 40 560 80 0 0
    style 1
    backcolor 0.5 0 0 1
    staticFlags 1048576
  }
  itemDef
  {
    name "field"
    type 4
    dvar "ui_typed"
    edit 0 0 0 8
    rect 40 200 560 80 0 0
    style 1
    backcolor 0 0.5 0 1
    onFocus
    {
      "setitemcolor field backcolor 1 1 1 1"
    }
    onAccept
    {
      "execOnDvarStringValue ui_typed hello \"bind F7 +attack\""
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
// engine loads with its front end; the zone's path, or "" when menuc or zonetool fails.
std::string BuildMainMenuZone(const fs::path& dir, const char* menu = kMainMenu) {
  std::ofstream(dir / "main.menu") << menu;
  const fs::path manifest = dir / "menus.txt";
  const std::string command = std::string(Q7_MENUC) + " build " + (dir / "main.menu").string() + " " + dir.string() +
                              " ui_mp/code.txt > " + manifest.string() + " 2> " + (dir / "menuc.txt").string();
  if (std::system(command.c_str()) != 0) return "";
  return q7test::BuildTestZone(dir, "patch_ui_mp", {}, ReadText(manifest));
}

bool Bound(const q7test::EngineProcess& engine) {
  return engine.FolderFile(kKeysFile).find("bind F7 \"+attack\"") != std::string::npos;
}

// The engine window's corner of the display.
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

// A point of the window, given in the menu's 640 x 480 units, as the window shows it.
struct Shown {
  uint8_t r, g, b;
};
Shown At(const q7test::XvfbScreen& screen, uint32_t x, uint32_t y) {
  x = x * kWidth / 640;
  y = y * kHeight / 480;
  if (x >= screen.width || y >= screen.height) return {0, 0, 0};
  const q7test::XvfbScreen::Rgb p = screen.At(x, y);
  return {p.r, p.g, p.b};
}
// The menu's dark blue beside its title.
bool MenuShown(const q7test::XvfbScreen& screen) {
  const Shown p = At(screen, 20, 20);
  return p.r < 20 && p.g < 20 && p.b > 40 && p.b < 90;
}
// The button's middle: green, and white once the button has the focus.
bool ButtonGreen(const q7test::XvfbScreen& screen) {
  const Shown p = At(screen, 320, 240);
  return p.r < 20 && p.g > 100 && p.b < 20;
}
bool ButtonLit(const q7test::XvfbScreen& screen) {
  const Shown p = At(screen, 320, 240);
  return p.r > 200 && p.g > 200 && p.b > 200;
}

TEST(EngineMenuKeysXvfbTest, DownAndEnterFocusTheMainMenusButtonAndRunIt) {
  q7test::XTestInput x;
  if (!x.Loaded()) GTEST_SKIP() << "no X client libraries with the test extension";
  q7test::XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::TestZoneFolder folder("menu_keys_xvfb");
  const std::string zone = BuildMainMenuZone(folder.Dir());
  ASSERT_FALSE(zone.empty()) << ReadText(folder.Dir() / "menuc.txt") << ReadText(folder.Dir() / "zonetool.txt");
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("menu_keys_xvfb", {"+set", "0x558358d3", "0", "+unattended"},
                               q7test::EngineStdout::kNull, {zone}, build,
                               {{"players2/config_mp.cfg", q7test::WindowConfig(kWidth, kHeight, 0, 0)}});
  ASSERT_TRUE(engine.Started());
  Display* display = x.open(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  q7test::XvfbScreen screen;
  auto read = [&]() { return x.EngineWindow(display) && screen.Read(server.ScreenFile()); };
  ASSERT_TRUE(q7test::WaitUntil([&]() { return read() && MenuShown(screen); }, kPatienceMs))
      << "the main menu never showed\n" << engine.Stderr();
  EXPECT_TRUE(ButtonGreen(screen)) << "the button shows without the focus";
  auto lit = [&]() { return read() && ButtonLit(screen); };
  // DOWNARROW is pressed again until the menus hold the keys; the title never takes the focus.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < until && engine.Running() && !lit()) {
    x.Press(display, XK_Down);
    q7test::WaitUntil(lit, 500, 50);
  }
  ASSERT_TRUE(lit()) << "the button never showed its focus\n" << engine.Stderr();
  EXPECT_FALSE(Bound(engine)) << "focusing runs nothing";
  ASSERT_TRUE(x.Press(display, XK_Return));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Bound(engine); }, kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  ASSERT_TRUE(screen.Read(server.ScreenFile()));
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/ui/menus/pictures/main_button_focused.ppm",
                              "main_button_focused", WindowPicture(screen));
  x.close(display);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

TEST(EngineMenuKeysXvfbTest, LettersTypedIntoAFocusedFieldAreAcceptedWithEnter) {
  q7test::XTestInput x;
  if (!x.Loaded()) GTEST_SKIP() << "no X client libraries with the test extension";
  q7test::XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::TestZoneFolder folder("menu_field_xvfb");
  const std::string zone = BuildMainMenuZone(folder.Dir(), kFieldMenu);
  ASSERT_FALSE(zone.empty()) << ReadText(folder.Dir() / "menuc.txt") << ReadText(folder.Dir() / "zonetool.txt");
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("menu_field_xvfb", {"+set", "0x558358d3", "0", "+unattended"},
                               q7test::EngineStdout::kNull, {zone}, build,
                               {{"players2/config_mp.cfg", q7test::WindowConfig(kWidth, kHeight, 0, 0)}});
  ASSERT_TRUE(engine.Started());
  Display* display = x.open(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  q7test::XvfbScreen screen;
  auto read = [&]() { return x.EngineWindow(display) && screen.Read(server.ScreenFile()); };
  ASSERT_TRUE(q7test::WaitUntil([&]() { return read() && MenuShown(screen); }, kPatienceMs))
      << "the main menu never showed\n" << engine.Stderr();
  auto lit = [&]() { return read() && ButtonLit(screen); };
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < until && engine.Running() && !lit()) {
    x.Press(display, XK_Down);
    q7test::WaitUntil(lit, 500, 50);
  }
  ASSERT_TRUE(lit()) << "the field never showed its focus\n" << engine.Stderr();
  // ENTER starts the entry, the letters fill the field, ENTER accepts it.
  ASSERT_TRUE(x.Press(display, XK_Return));
  for (KeySym key : {XK_h, XK_e, XK_l, XK_l, XK_o}) ASSERT_TRUE(x.Press(display, key));
  EXPECT_FALSE(Bound(engine)) << "nothing is accepted before ENTER";
  ASSERT_TRUE(x.Press(display, XK_Return));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Bound(engine); }, kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  x.close(display);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
