// The menu scripts in a running engine: a script watches configuration variables, and when the
// console changes one the UI is told, with the new value, and the script's handler runs a command
// through the Engine library, whose effect (a key bound, saved with the bindings) the test reads.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

constexpr int kPatienceMs = 60000;
constexpr const char* kKeysFile = "players2/keys_mp.cfg";

const char* const kMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
Engine.SetDvarString("ui_probe", "0", true)
Engine.WatchDvar("ui_probe")
Engine.SetDvarString("ui_slot", "", true)
Engine.WatchDvar("ui_slot")
root.m_eventHandlers.dvar_update = function(self, event)
  if event.dvar == Engine.GetDvarHash("ui_probe") and Engine.GetDvarString("ui_probe") == "go" then
    Engine.Exec("bind F5 +attack")
  elseif event.dvar == Engine.GetDvarHash("ui_slot") and event.value ~= "" then
    -- The new value travels with the event.
    Engine.Exec("bind F" .. event.value .. " +melee")
  end
end
)";

TEST(EngineLuiRunTest, AWatchedVariableChangedOnTheConsoleRunsTheScriptsCommand) {
  q7test::TestZoneFolder folder("lui_run");
  const std::string zone = folder.BuildMenuZone(kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  auto bound = [&]() { return engine.FolderFile(kKeysFile).find("bind F5 \"+attack\"") != std::string::npos; };
  engine.Send("set ui_probe wait");
  EXPECT_FALSE(q7test::WaitUntil(bound, 2000)) << "another value runs nothing";
  engine.Send("set ui_probe go");
  EXPECT_TRUE(q7test::WaitUntil(bound, kPatienceMs)) << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  engine.Send("set ui_slot 7");
  EXPECT_TRUE(q7test::WaitUntil(
      [&]() { return engine.FolderFile(kKeysFile).find("bind F7 \"+melee\"") != std::string::npos; }, kPatienceMs))
      << engine.FolderFile(kKeysFile);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
