// Menu keys in a running engine's window: under a display of the test's own, keys pressed on the
// keyboard (through the display's test extension) reach the menu script as named buttons of the
// keyboard (ENTER "primary", the up arrow "up"), whose handler binds a key for each button it
// hears; the saved bindings show which arrived. The project's own main menu is driven by them to
// its end: its focus bar is found on the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "lui_menu_run.h"
#include "support/xvfb_server.h"

// Last: Xlib's macros (None, Bool, True) would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include "support/x_engine_window.h"

namespace {

using q7test::kMenuRunKeysFile;
using q7test::kMenuRunPatienceMs;
using q7test::SavedBindingsHold;

const char* const kMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
local keys = { primary = "F4", up = "F5" }
root.m_eventHandlers.gamepad_button = function(self, event)
  if event.down and keys[event.button] and event.qualifier == "keyboard" then
    Engine.Exec("bind " .. keys[event.button] .. " +attack")
  end
end
)";

using XInput = q7test::XTestInput;

TEST(EngineLuiMenuKeyXvfbTest, KeyboardKeysReachTheMenuScriptAsNamedButtons) {
  XInput x;
  if (!x.Loaded()) GTEST_SKIP() << "no X client libraries with the test extension";
  q7test::XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::TestZoneFolder folder("lui_menu_key_xvfb");
  const std::string zone = folder.BuildMenuZone(kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("lui_menu_key_xvfb", {"+unattended"}, q7test::EngineStdout::kNull, {zone}, build,
                               {{"players2/config_mp.cfg", q7test::WindowConfig(320, 240, 0, 0)}});
  ASSERT_TRUE(engine.Started());
  Display* display = x.open(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  const struct {
    KeySym key;
    const char* line;
  } cases[] = {{XK_Return, "bind F4 \"+attack\""}, {XK_Up, "bind F5 \"+attack\""}};
  for (const auto& c : cases) {
    const unsigned int code = x.keycode(display, c.key);
    ASSERT_NE(code, 0u) << c.line;
    auto bound = [&]() { return SavedBindingsHold(engine, c.line); };
    // The key is pressed again until the menu script is up to hear it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMenuRunPatienceMs);
    while (std::chrono::steady_clock::now() < until && engine.Running() && !bound()) {
      if (Window window = x.EngineWindow(display)) {
        x.setFocus(display, window, RevertToPointerRoot, CurrentTime);
        x.fakeKey(display, code, True, CurrentTime);
        x.fakeKey(display, code, False, CurrentTime);
        x.sync(display, False);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(bound()) << c.line << "\n" << engine.Stderr() << "\n" << engine.FolderFile(kMenuRunKeysFile);
  }
  x.close(display);
  EXPECT_EQ(engine.Quit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

// The main menu's focus bar on the screen: the orange rows below the title's accent line of a
// window of width x height pixels at the screen's corner, in root units (720 to the height).
struct FocusBar {
  int top = -1, height = 0;
  // Entry k of a list whose rows are rowHeight high with spacing between them, from 202 down.
  bool On(int k, int rowHeight, int spacing) const {
    const int unitsPerPixel = 3;  // the margins: a pixel either way
    return std::abs(top - (202 + k * (rowHeight + spacing))) <= unitsPerPixel &&
           std::abs(height - rowHeight) <= 2 * unitsPerPixel;
  }
};

FocusBar FindFocusBar(const q7test::XvfbScreen& screen, uint32_t width, uint32_t height) {
  const float unitsPerPixel = 720.0f / static_cast<float>(height);
  int first = -1, last = -1;
  for (uint32_t y = 0; y < height && y < screen.height; y++) {
    if (static_cast<float>(y) * unitsPerPixel < 185.0f) continue;
    uint32_t orange = 0;
    for (uint32_t x = 0; x < width && x < screen.width; x++) {
      const q7test::XvfbScreen::Rgb p = screen.At(x, y);
      orange += p.r >= 150 && p.g >= 70 && p.g <= 180 && p.b <= 80;
    }
    // Most of the bar's width: a row the entry's text crosses still counts.
    if (orange < width / 4) continue;
    if (first < 0) first = static_cast<int>(y);
    last = static_cast<int>(y);
  }
  if (first < 0) return {};
  return {static_cast<int>(static_cast<float>(first) * unitsPerPixel + 0.5f),
          static_cast<int>(static_cast<float>(last - first + 1) * unitsPerPixel + 0.5f)};
}

// The build's own menus: the main menu opens with the key focus and its first entry selected;
// the arrows move the bar, ENTER on QUIT asks first, ESCAPE goes back to the entry it came from,
// and ENTER on the question's YES ends the engine with exit code 0.
TEST(EngineLuiMenuKeyXvfbTest, TheMainMenuIsDrivenByKeysToQuit) {
  XInput x;
  if (!x.Loaded()) GTEST_SKIP() << "no X client libraries with the test extension";
  constexpr uint32_t kWidth = 320, kHeight = 240;
  q7test::XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("lui_main_menu_xvfb", {"+unattended"}, q7test::EngineStdout::kNull, {}, build,
                               {{"players2/config_mp.cfg", q7test::WindowConfig(kWidth, kHeight, 0, 0)}});
  ASSERT_TRUE(engine.Started());
  Display* display = x.open(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  FocusBar bar;
  auto barOn = [&](int k, int rowHeight, int spacing) {
    return q7test::WaitUntil(
        [&]() {
          q7test::XvfbScreen screen;
          if (!engine.Running() || !screen.Read(server.ScreenFile())) return !engine.Running();
          bar = FindFocusBar(screen, kWidth, kHeight);
          return bar.On(k, rowHeight, spacing);
        },
        kMenuRunPatienceMs, 50) &&
           engine.Running();
  };
  // Both menus lay out their entries alike: 64 units high, 16 apart.
  auto entry = [&](int k) { return [&barOn, k]() { return barOn(k, 64, 16); }; };
  const struct {
    KeySym key;
    const char* then;
    std::function<bool()> shown;
  } steps[] = {
      {XK_Down, "PRIVATE MATCH", entry(1)}, {XK_Down, "OPTIONS", entry(2)},       {XK_Up, "PRIVATE MATCH", entry(1)},
      {XK_Down, "OPTIONS", entry(2)},       {XK_Down, "QUIT", entry(3)},          {XK_Return, "the question's NO", entry(0)},
      {XK_Escape, "QUIT again", entry(3)},  {XK_Return, "the question's NO", entry(0)},
      {XK_Down, "the question's YES", entry(1)},
  };
  ASSERT_TRUE(entry(0)()) << "the main menu with FIND A GAME selected; bar at " << bar.top << ", " << bar.height
                            << " units\n" << engine.Stderr();
  for (const auto& step : steps) {
    ASSERT_TRUE(x.Press(display, step.key));
    ASSERT_TRUE(step.shown()) << step.then << "; bar at " << bar.top << ", " << bar.height << " units\n"
                              << engine.Stderr();
  }
  ASSERT_TRUE(x.Press(display, XK_Return));
  x.close(display);
  EXPECT_EQ(engine.WaitForExit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

}  // namespace
