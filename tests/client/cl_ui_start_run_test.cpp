// The engine starts its Lua UI from the front-end zone's scripts as it reaches the front end: a
// zone of the test's own (patch_ui_mp, loaded with ui_mp) brings a UI main script that does not
// compile, and the start ends with the UI's fatal text on the terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

TEST(EngineUiStartRunTest, ABrokenUiMainScriptEndsTheStartWithItsText) {
  q7test::TestZoneFolder folder("ui_start");
  const std::string zone = q7test::BuildTestZone(folder.Dir(), "patch_ui_mp", {{"LUI.lua", "LUI = {"}},
                                                 "luafile ui/LUI/LUI.lua LUI.lua\n");
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("ui_start", {"+unattended"}, q7test::EngineStdout::kNull, std::vector<std::string>{zone});
  ASSERT_TRUE(engine.Started());
  EXPECT_EQ(engine.WaitForExit(q7test::kEngineStartPatienceMs), 255) << engine.Stderr();
  EXPECT_NE(engine.Stderr().find("LUI: Unable to start the LUI system due to errors in LUI.lua"), std::string::npos)
      << engine.Stderr();
}

}  // namespace
