// A menu script's errors in a running engine: the main menu's handler fails every time the front
// end opens it (every frame: it puts the menu state back to none first, which a nested event
// does without losing the failing event's name, and no menu stays open), the player reads each
// failure on the terminal with the script's own message, a storm's lines are held to a few a
// window and counted, and the engine goes on and quits when asked.

#include <gtest/gtest.h>

#include <string>

#include "lui_menu_run.h"
#include "ui/lui/lui.h"

namespace {

using q7test::kMenuRunPatienceMs;

const char* const kMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers.restoreMenu = function(self, event)
  Engine.SetActiveMenu(0)
  error("the menu " .. tostring(event.menu) .. " cannot open")
end
)";

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
  return n;
}

TEST(EngineLuiErrorRunTest, AFailingMenuScriptIsSeenOnTheTerminalAFewLinesAWindow) {
  q7test::TestZoneFolder folder("lui_error_run");
  const std::string zone = folder.BuildMenuZone(kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_error_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  const std::string line =
      "LUI error: Error processing event restoreMenu: ui/LUI/mp_menus/main.lua:5: the menu mp_main_menu cannot open\n";
  const std::string held = "LUI error: ";
  // The first window ends with the count of what it held back.
  const auto counted = [&]() { return engine.Stderr().find(" more not shown in 10 s\n") != std::string::npos; };
  ASSERT_TRUE(q7test::WaitUntil(counted, kMenuRunPatienceMs, 100)) << engine.Stderr();
  const std::string text = engine.Stderr();
  const std::string firstWindow = text.substr(0, text.find(" more not shown in 10 s\n"));
  EXPECT_EQ(CountOf(firstWindow, line), LUI_ERROR_LINES_PER_WINDOW) << text;
  EXPECT_EQ(CountOf(firstWindow, held), LUI_ERROR_LINES_PER_WINDOW + 1) << "nothing else of the UI's: " << text;
  EXPECT_EQ(engine.Quit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

}  // namespace
