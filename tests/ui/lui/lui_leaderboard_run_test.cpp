// A leaderboard screen in a running engine signed in online: the menu script opens the war
// leaderboard the engine's own zone defines and polls it every frame, as the screen does; once a
// page arrives it compares the cells it shows with the test lobby's rows, formatted by the
// definition's columns, and binds a key named by how many of the checks held.

#include <gtest/gtest.h>

#include <string>

#include "lui_menu_run.h"
#include "support/engine_online_services.h"

namespace {

using q7test::kMenuRunKeysFile;
using q7test::kMenuRunPatienceMs;
using q7test::SavedBindingsHold;

// F9 when all four hold: the board's size, the first two rows' rank, name, score, kills, deaths,
// kills per death (a death count of 0 divides by 1) and games, and nothing past the page.
const char* const kMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
Leaderboards.Open("LB_GB_WAR", "TRK_ALLTIME")
local function row(r)
  local cells = {}
  for column = 0, 6 do cells[#cells + 1] = Leaderboards.GetValue(0, r, column) end
  return table.concat(cells, "|")
end
local shown = false
root.m_eventHandlers.process_events = function(self, event)
  if shown then return end
  Leaderboards.UpdateLeaderboard(0, 0)
  if Leaderboards.IsUpdating() or Leaderboards.GetPlayerCount() == 0 then return end
  local n = 5
  if Leaderboards.GetPlayerCount() == 2 then n = n + 1 end
  if row(0) == "1|Ann|4200|30|20|1.50|12" then n = n + 1 end
  if row(1) == "2|Bob|3100|9|0|9.00|4" then n = n + 1 end
  if row(2) == "||||||" then n = n + 1 end
  Engine.Exec("bind F" .. n .. " +attack")
  shown = true
end
)";

class EngineLuiLeaderboardRunTest : public q7test::EngineOnlineServicesTest {};

TEST_F(EngineLuiLeaderboardRunTest, AMenuReadOfALeaderboardShowsTheServicesRows) {
  // Board 1000 is the war leaderboard's all-time track; values 0 (score), 1, 2 and 9 (games).
  ASSERT_EQ(lobby.Control(R"({"cmd": "leaderboard", "board": 1000, "rows": [)"
                          R"({"id": 8, "rank": 2, "name": "Bob", "rating": 3100, "values": [3100, 9, 0, 0, 0, 0, 0, 0, 0, 4]}, )"
                          R"({"id": 7, "rank": 1, "name": "Ann", "rating": 4200, "values": [4200, 30, 20, 0, 0, 0, 0, 0, 0, 12]}]})"),
            "{\"ok\": true}");
  q7test::TestZoneFolder folder("lui_leaderboard_run");
  const std::string zone = folder.BuildMenuZone(kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_leaderboard_run", OnlineArguments({"+unattended"}), q7test::EngineStdout::kNull,
                               {zone});
  ASSERT_TRUE(engine.Started());
  auto boundAfterChecks = [&] {
    for (int n = 5; n <= 9; n++) {
      if (SavedBindingsHold(engine, "bind F" + std::to_string(n) + " \"+attack\"")) return true;
    }
    return false;
  };
  EXPECT_TRUE(q7test::WaitUntil([&] { return boundAfterChecks() || !engine.Running(); }, kMenuRunPatienceMs));
  EXPECT_TRUE(SavedBindingsHold(engine, "bind F9 \"+attack\""))
      << "F5 + the checks that held\n" << engine.FolderFile(kMenuRunKeysFile) << "\n" << engine.Stderr();
  EXPECT_EQ(engine.Quit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

}  // namespace
