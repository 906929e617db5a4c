// The lobby set-up rows in a running engine: the menu script the engine loads asks the
// Matchmaking, Playlist and Lobby tables and binds a key named by what they answered; the
// bindings the engine saves show the answers reached it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

constexpr int kPatienceMs = 60000;
constexpr const char* kKeysFile = "players2/keys_mp.cfg";

// F9 when every one of the nine checks holds.
const char* const kMenuScript = R"(
local n = 0
if Matchmaking.IndexPingTimeline(0, 3) == 255 then n = n + 1 end
if Matchmaking.EndOfPingTimeline(0, 0) then n = n + 1 end
if Matchmaking.MigrateBeforeSearch(5) == 5 then n = n + 1 end
if not Matchmaking.JoinNextSession(0) then n = n + 1 end
if not pcall(Playlist.GetTotalActivePlayersCount, 1) then n = n + 1 end
if Lobby.GetVoteMapImage(2) == "" then n = n + 1 end
if Lobby.GetRankForXP() == 0 and not pcall(Lobby.GetRankForXP, 1) then n = n + 1 end
if select('#', Lobby.GetNATType()) == 0 then n = n + 1 end
if string.len(Lobby.GetGeographicRegion()) == 2 then n = n + 1 end
Matchmaking.LogStateMachineTransition(1, 0)
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLobbySetupRowsRunTest, AMenuScriptReadsTheMatchmakingPlaylistAndLobbyRows) {
  std::ifstream core(std::string(Q7_SOURCE_DIR) + "/content/zones/src/ui/LUI/LUI.lua");
  const std::string coreText((std::istreambuf_iterator<char>(core)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(coreText.empty());
  q7test::TestZoneFolder folder("lui_lobby_setup_run");
  const std::string zone = q7test::BuildTestZone(
      folder.Dir(), "ui_mp", {{"LUI.lua", coreText}, {"main.lua", kMenuScript}},
      "luafile ui/LUI/LUI.lua LUI.lua\nluafile ui/LUI/mp_menus/main.lua main.lua\n");
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_lobby_setup_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  EXPECT_TRUE(q7test::WaitUntil(
      [&]() { return engine.FolderFile(kKeysFile).find("bind F9 \"+attack\"") != std::string::npos; }, kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
