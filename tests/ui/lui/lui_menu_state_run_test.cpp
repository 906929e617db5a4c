// The menu switch and the pending join in a running engine: the menu script asks for the host
// migration screen and answers it by leaving it again, and an invitation confirmed on the console
// by a player who has not accepted the licence agreement asks the script for it; each handler
// binds a key, and the bindings the engine saves show which events reached the script.

#include <gtest/gtest.h>

#include <string>

#include "lui_menu_run.h"

namespace {

using q7test::kMenuRunKeysFile;
using q7test::kMenuRunPatienceMs;
using q7test::SavedBindingsHold;

const char* const kMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
root.m_eventHandlers.show_host_migration = function(self, event)
  Engine.Exec("bind F8 +melee")
  Engine.SetActiveMenu(0)
end
root.m_eventHandlers.hide_host_migration = function(self, event)
  Engine.Exec("bind F9 +melee")
end
root.m_eventHandlers.show_invite_eula = function(self, event)
  Engine.Exec("bind F" .. (6 + event.controller) .. " +attack")
end
Engine.SetActiveMenu(10)
)";

TEST(EngineLuiMenuStateRunTest, TheHostMigrationScreenAndTheInvitationsAgreementReachTheScript) {
  q7test::TestZoneFolder folder("lui_menu_state_run");
  const std::string zone = folder.BuildMenuZone(kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_menu_state_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  auto bound = [&](const char* line) {
    return [&engine, line]() { return SavedBindingsHold(engine, line); };
  };
  EXPECT_TRUE(q7test::WaitUntil(bound("bind F9 \"+melee\""), kMenuRunPatienceMs)) << engine.Stderr() << "\n"
                                                                           << engine.FolderFile(kMenuRunKeysFile);
  EXPECT_TRUE(SavedBindingsHold(engine, "bind F8 \"+melee\"")) << "shown before hidden";
  EXPECT_FALSE(SavedBindingsHold(engine, "bind F6")) << "no invitation yet";
  engine.Send("confirmInvite");
  EXPECT_TRUE(q7test::WaitUntil(bound("bind F6 \"+attack\""), kMenuRunPatienceMs)) << engine.Stderr() << "\n"
                                                                            << engine.FolderFile(kMenuRunKeysFile);
  EXPECT_EQ(engine.Quit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

}  // namespace
