// The lobby set-up rows in a running engine: the menu script the engine loads asks the
// Matchmaking, Playlist and Lobby tables and binds a key named by what they answered; the
// bindings the engine saves show the answers reached it.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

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
  q7test::ExpectMenuScriptBindsKey("lui_lobby_setup_run", kMenuScript, "F9");
}

}  // namespace
