// The watches in a running engine: a menu script puts a watched number on the full-screen root;
// the engine's own UI frame gives it its first value, and the script's alert handler runs a
// command through the Engine library, with a Game row's answer in it, whose effect (a key bound,
// saved with the bindings) the test reads.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

constexpr int kPatienceMs = 60000;
constexpr const char* kKeysFile = "players2/keys_mp.cfg";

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
  std::ifstream core(std::string(Q7_SOURCE_DIR) + "/content/zones/src/ui/LUI/LUI.lua");
  const std::string coreText((std::istreambuf_iterator<char>(core)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(coreText.empty());
  q7test::TestZoneFolder folder("lui_watch_run");
  const std::string zone = q7test::BuildTestZone(
      folder.Dir(), "ui_mp", {{"LUI.lua", coreText}, {"main.lua", kMenuScript}},
      "luafile ui/LUI/LUI.lua LUI.lua\nluafile ui/LUI/mp_menus/main.lua main.lua\n");
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_watch_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  EXPECT_TRUE(q7test::WaitUntil(
      [&]() { return engine.FolderFile(kKeysFile).find("bind F6 \"+attack\"") != std::string::npos; }, kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
