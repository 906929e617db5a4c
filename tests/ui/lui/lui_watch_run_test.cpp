// The watches in a running engine: a menu script puts a watched number on the full-screen root;
// the engine's own UI frame gives it its first value, and the script's alert handler runs a
// command through the Engine library, with a Game row's answer in it, whose effect (a key bound,
// saved with the bindings) the test reads.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

// No download runs and nobody plays in the front end: the progress is 0 and the stance 0.
const char* const kMenuScript = R"(
local M = getmetatable(LUI.UIElement).__index
local watch = ConstructLUIElement()
M.addElementToC(LUI.roots.UIRootFull, watch)
M.setupUIIntWatch(watch, "DownloadProgress")
watch.m_eventHandlers = { int_watch_alert = function(self, event)
  Engine.Exec("bind F" .. (6 + event.newValue + Game.GetPlayerStance()) .. " +attack")
end }
)";

TEST(EngineLuiWatchRunTest, TheUiFrameGivesAWatchedNumberItsFirstValue) {
  q7test::ExpectMenuScriptBindsKey("lui_watch_run", kMenuScript, "F6");
}

}  // namespace
