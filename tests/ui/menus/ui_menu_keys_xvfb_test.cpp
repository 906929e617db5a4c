// Old menus in a running engine's window: with the Lua main menu switched off the engine opens
// the menu "main" of a menu file of the test's own; keys pressed on the keyboard (through the
// display's test extension) move its focus past a title to its button and ENTER runs the
// button's script, whose binding the saved bindings show; the window shows the focused button.
// A text field of such a menu takes the letters typed on the keyboard, and ENTER accepts them.
// The same holds with "main" first in its file, and an owner-drawn microphone level bar shows in
// the menu. With the Lua main menu on, a Lua main menu of the test's own opens the old "main"
// itself, and the screenshot the engine writes shows it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_zone.h"
#include "support/private_game_folder.h"
#include "support/reference_picture.h"
#include "support/tga_shot.h"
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
// field holds "hello"; the field is drawn white when it has the focus, and a red mark below it
// shows once the setting holds "hello".
constexpr char kFieldMenu[] = R"(menuDef
{
  name "main"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0 0 0.25 1
  fullscreen 1
  onOpen
  {
    "show title ; show field ; show typed"
  }
  itemDef
  {
    name "typed"
    rect 40 380 560 60 0 0
    style 1
    backcolor 1 0 0 1
    dvarTest "ui_typed"
    enableDvar "hello"
    dvarFlags 4
    staticFlags 1048576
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

// The find-game popup, red over the whole screen, whose ESCAPE closes the category again, and a
// main menu whose button opens the find-game category 1.
constexpr char kFindGameMenus[] = R"(menuDef
{
  name "popup_findgame"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0.8 0 0 1
  fullscreen 1
  onEsc
  {
    "uiscript Playlist Close"
  }
}
menuDef
{
  name "main"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0 0 0.25 1
  fullscreen 1
  onOpen
  {
    "show title ; show find"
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
    name "find"
    type 1
    rect 40 200 560 80 0 0
    style 1
    backcolor 0 0.5 0 1
    onFocus
    {
      "setitemcolor find backcolor 1 1 1 1"
    }
    action
    {
      "uiscript Playlist Open 1"
    }
  }
}
)";
// The same menus with "main" first in the file.
constexpr char kMainFirstMenus[] = R"(menuDef
{
  name "main"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0 0 0.25 1
  fullscreen 1
  onOpen
  {
    "show title ; show find"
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
    name "find"
    type 1
    rect 40 200 560 80 0 0
    style 1
    backcolor 0 0.5 0 1
    onFocus
    {
      "setitemcolor find backcolor 1 1 1 1"
    }
    action
    {
      "uiscript Playlist Open 1"
    }
  }
}
menuDef
{
  name "popup_findgame"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0.8 0 0 1
  fullscreen 1
  onEsc
  {
    "uiscript Playlist Close"
  }
}
)";

// A main menu showing the microphone's level bar: without a microphone, a black bar in the
// menu's dark blue.
constexpr char kMicLevelMenu[] = R"(menuDef
{
  name "main"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0 0 0.25 1
  fullscreen 1
  onOpen
  {
    "show level"
  }
  itemDef
  {
    name "level"
    type 8
    ownerdraw 365
    rect 160 200 320 80 0 0
  }
}
)";

// An item shown while a setting's value, read by the expression function "dvarint" (id 36), is 3.
constexpr char kSettingShownMenu[] = R"(menuDef
{
  name "main"
  rect 0 0 640 480 0 0
  style 1
  backcolor 0 0 0.25 1
  fullscreen 1
  onOpen
  {
    "show flag"
  }
  itemDef
  {
    name "flag"
    rect 160 200 320 80 0 0
    style 1
    backcolor 1 0 0 1
    visible when ( fn36 ( "ui_exprtest" ) == 3 )
  }
}
)";

// The Lua main menu: when the engine opens the multiplayer main menu, the old menu "main" opens
// instead of a Lua one.
constexpr char kLuaMainOpeningOldMain[] = R"(
for _, root in pairs(LUI.roots) do
  root.m_eventHandlers = root.m_eventHandlers or {}
  root.m_eventHandlers.restoreMenu = function(self, event)
    if event.menu == "mp_main_menu" then Engine.OpenOldMenu("main") end
  end
end
)";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The menu compiled into the menu file "ui_mp/code.txt" of the zone patch_ui_mp, which the
// engine loads with its front end; the zone's path, or "" when menuc or zonetool fails.
std::string BuildMainMenuZone(const fs::path& dir, const char* menu) {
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
// The field menu's mark of the setting holding "hello".
bool TypedMarkShown(const q7test::XvfbScreen& screen) {
  const Shown p = At(screen, 320, 410);
  return p.r > 200 && p.g < 40 && p.b < 40;
}
bool ButtonLit(const q7test::XvfbScreen& screen) {
  const Shown p = At(screen, 320, 240);
  return p.r > 200 && p.g > 200 && p.b > 200;
}

// An engine under a display server of its own whose window shows the menu "main" of the test's
// menu file.
class EngineMenuKeysXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Loaded()) GTEST_SKIP() << "no X client libraries with the test extension";
  }
  void TearDown() override {
    if (display_) x_.close(display_);
  }

  // Starts the engine on the menu; "" once the window shows it, else what went wrong. Without a
  // Lua main menu the Lua one is switched off; with one, the engine writes into a game folder of
  // the test's own.
  std::string Open(const std::string& name, const char* menu, const char* luaMain = nullptr) {
    server_ = std::make_unique<q7test::XvfbServer>(640, 480);
    if (server_->Display().empty()) return "Xvfb did not start";
    folder_ = std::make_unique<q7test::TestZoneFolder>(name);
    std::vector<std::string> zones{BuildMainMenuZone(folder_->Dir(), menu)};
    if (zones[0].empty()) return ReadText(folder_->Dir() / "menuc.txt") + ReadText(folder_->Dir() / "zonetool.txt");
    std::vector<std::string> args{"+set", "0x558358d3", "0", "+unattended"};
    q7test::EngineBuild build;
    if (luaMain) {
      zones.push_back(folder_->BuildMenuZone(luaMain));
      if (zones[1].empty()) return ReadText(folder_->Dir() / "zonetool.txt");
      args = {"+unattended"};
      game_ = std::make_unique<q7test::PrivateGameFolder>(name);
      build.gameDir = game_->Dir();
    }
    build.environment = {{"DISPLAY", server_->Display()}};
    engine_ = std::make_unique<q7test::EngineProcess>(
        name, args, q7test::EngineStdout::kNull, zones, build,
        std::vector<std::pair<std::string, std::string>>{
            {"players2/config_mp.cfg", q7test::WindowConfig(kWidth, kHeight, 0, 0)}});
    if (!engine_->Started()) return "the engine did not start";
    display_ = x_.open(server_->Display().c_str());
    if (!display_) return "no connection to the display";
    if (!q7test::WaitUntil([&]() { return Read() && MenuShown(screen_); }, kPatienceMs)) {
      return "the main menu never showed\n" + engine_->Stderr();
    }
    return "";
  }
  bool Read() { return x_.EngineWindow(display_) && screen_.Read(server_->ScreenFile()); }
  bool Lit() { return Read() && ButtonLit(screen_); }
  // DOWNARROW is pressed again until the menus hold the keys and the item shows its focus; the
  // title never takes the focus.
  bool PressDownUntilLit() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < until && engine_->Running() && !Lit()) {
      x_.Press(display_, XK_Down);
      q7test::WaitUntil([&]() { return Lit(); }, 500, 50);
    }
    return Lit();
  }

  q7test::XTestInput x_;
  std::unique_ptr<q7test::XvfbServer> server_;
  std::unique_ptr<q7test::TestZoneFolder> folder_;
  std::unique_ptr<q7test::PrivateGameFolder> game_;
  std::unique_ptr<q7test::EngineProcess> engine_;
  Display* display_ = nullptr;
  q7test::XvfbScreen screen_;
};

TEST_F(EngineMenuKeysXvfbTest, DownAndEnterFocusTheMainMenusButtonAndRunIt) {
  const std::string failure = Open("menu_keys_xvfb", kMainMenu);
  ASSERT_EQ(failure, "");
  EXPECT_TRUE(ButtonGreen(screen_)) << "the button shows without the focus";
  ASSERT_TRUE(PressDownUntilLit()) << "the button never showed its focus\n" << engine_->Stderr();
  EXPECT_FALSE(Bound(*engine_)) << "focusing runs nothing";
  ASSERT_TRUE(x_.Press(display_, XK_Return));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Bound(*engine_); }, kPatienceMs))
      << engine_->Stderr() << "\n" << engine_->FolderFile(kKeysFile);
  ASSERT_TRUE(screen_.Read(server_->ScreenFile()));
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/ui/menus/pictures/main_button_focused.ppm",
                              "main_button_focused", WindowPicture(screen_));
  EXPECT_EQ(engine_->Quit(kPatienceMs), 0) << engine_->Stderr();
}

TEST_F(EngineMenuKeysXvfbTest, LettersTypedIntoAFocusedFieldAreAcceptedWithEnter) {
  const std::string failure = Open("menu_field_xvfb", kFieldMenu);
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(PressDownUntilLit()) << "the field never showed its focus\n" << engine_->Stderr();
  // ENTER starts the entry, the letters fill the field, ENTER accepts it.
  ASSERT_TRUE(x_.Press(display_, XK_Return));
  for (KeySym key : {XK_h, XK_e, XK_l, XK_l, XK_o}) ASSERT_TRUE(x_.Press(display_, key));
  // The letters are in the field, not still on their way, when ENTER comes.
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Read() && TypedMarkShown(screen_); }, kPatienceMs))
      << "the field never held the letters typed\n" << engine_->Stderr();
  EXPECT_FALSE(Bound(*engine_)) << "nothing is accepted before ENTER";
  ASSERT_TRUE(x_.Press(display_, XK_Return));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Bound(*engine_); }, kPatienceMs))
      << engine_->Stderr() << "\n" << engine_->FolderFile(kKeysFile);
  EXPECT_EQ(engine_->Quit(kPatienceMs), 0) << engine_->Stderr();
}

// The popup's red over the whole window.
bool FindGameShown(const q7test::XvfbScreen& screen) {
  const Shown p = At(screen, 20, 20);
  return p.r > 150 && p.g < 40 && p.b < 40;
}

TEST_F(EngineMenuKeysXvfbTest, AButtonsUiscriptOpensTheFindGamePopupAndEscapeClosesIt) {
  const std::string failure = Open("menu_findgame_xvfb", kFindGameMenus);
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(PressDownUntilLit()) << "the button never showed its focus\n" << engine_->Stderr();
  ASSERT_TRUE(x_.Press(display_, XK_Return));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Read() && FindGameShown(screen_); }, kPatienceMs))
      << "the category's popup never showed\n" << engine_->Stderr();
  ASSERT_TRUE(x_.Press(display_, XK_Escape));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Read() && MenuShown(screen_); }, kPatienceMs))
      << "closing the category left the popup up\n" << engine_->Stderr();
  EXPECT_EQ(engine_->Quit(kPatienceMs), 0) << engine_->Stderr();
}

// With "main" first in its file, its button's focus script still finds the button.
TEST_F(EngineMenuKeysXvfbTest, TheFirstMenuOfItsFileRunsItsItemsScriptsOnItsOwnItems) {
  const std::string failure = Open("menu_mainfirst_xvfb", kMainFirstMenus);
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(PressDownUntilLit()) << "the button never showed its focus\n" << engine_->Stderr();
  ASSERT_TRUE(x_.Press(display_, XK_Return));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Read() && FindGameShown(screen_); }, kPatienceMs))
      << "the category's popup never showed\n" << engine_->Stderr();
  EXPECT_EQ(engine_->Quit(kPatienceMs), 0) << engine_->Stderr();
}

TEST_F(EngineMenuKeysXvfbTest, TheMicrophoneLevelOwnerDrawShowsItsEmptyBar) {
  const std::string failure = Open("menu_mic_level_xvfb", kMicLevelMenu);
  ASSERT_EQ(failure, "");
  EXPECT_TRUE(q7test::WaitUntil(
      [&]() {
        if (!Read()) return false;
        const Shown p = At(screen_, 320, 240);
        return p.r < 10 && p.g < 10 && p.b < 10;
      },
      kPatienceMs))
      << "the bar never showed\n" << engine_->Stderr();
  EXPECT_TRUE(MenuShown(screen_)) << "the menu around it stays";
  EXPECT_EQ(engine_->Quit(kPatienceMs), 0) << engine_->Stderr();
}

TEST_F(EngineMenuKeysXvfbTest, AnItemShowsWhileTheSettingItsExpressionReadsHoldsItsValue) {
  const std::string failure = Open("menu_expression_setting_xvfb", kSettingShownMenu);
  ASSERT_EQ(failure, "");
  const auto red = [&]() {
    const Shown p = At(screen_, 320, 240);
    return p.r > 200 && p.g < 40 && p.b < 40;
  };
  ASSERT_TRUE(MenuShown(screen_));
  EXPECT_FALSE(red()) << "no such setting yet: the item stays hidden";
  ASSERT_TRUE(engine_->Send("set ui_exprtest 3"));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Read() && red(); }, kPatienceMs))
      << "the item never showed\n" << engine_->Stderr();
  ASSERT_TRUE(engine_->Send("set ui_exprtest 4"));
  EXPECT_TRUE(q7test::WaitUntil([&]() { return Read() && MenuShown(screen_) && !red(); }, kPatienceMs))
      << "the item stayed\n" << engine_->Stderr();
  EXPECT_EQ(engine_->Quit(kPatienceMs), 0) << engine_->Stderr();
}

// The old menu comes only from the Lua main menu's call: the engine itself opens none while the
// Lua front end is on.
TEST_F(EngineMenuKeysXvfbTest, TheLuaMainMenuOpensTheOldMainMenuAndAScreenshotShowsIt) {
  const std::string failure = Open("menu_lua_opened_xvfb", kMainMenu, kLuaMainOpeningOldMain);
  ASSERT_EQ(failure, "");
  const fs::path shot = game_->Main() / "screenshots" / "main.tga";
  ASSERT_TRUE(q7test::RequestScreenshot(*engine_, "main", shot)) << engine_->Stderr();
  q7test::Shot written;
  ASSERT_TRUE(q7test::ReadShotPixels(shot, &written)) << engine_->Stderr();
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/ui/menus/pictures/main_opened_by_lua.ppm",
                              "main_opened_by_lua", {written.width, written.height, written.rgb});
  EXPECT_EQ(engine_->Quit(kPatienceMs), 0) << engine_->Stderr();
}

}  // namespace
