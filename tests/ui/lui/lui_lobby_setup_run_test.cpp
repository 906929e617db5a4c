// The lobby set-up rows in a running engine: the menu script the engine loads asks the
// Matchmaking, Playlist and Lobby tables and binds a key named by what they answered; the
// bindings the engine saves show the answers reached it. The engine runs with nothing found,
// no playlists, party or stats loaded, and the locale of its environment.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

// F11 when every check holds, else F and the number of the first that does not (F12 is bound
// by default).
const char* const kMenuScript = R"(
local checks = {
  function()
    -- The default timelines: ping timeline 0 allows 50 at once and ends at 40 seconds.
    return Matchmaking.IndexPingTimeline(0, 3) == 255 and Matchmaking.IndexPingTimeline(7, 0) == 50
        and Matchmaking.IndexPingTimeline(8, 0) == 75 and Matchmaking.EndOfPingTimeline(40, 0)
        and not Matchmaking.EndOfPingTimeline(39, 0)
        and not Matchmaking.JoinNextSession(0) and Matchmaking.GetSearchResultCount() == 0
  end,
  function()
    Matchmaking.StartSearch(0)
    local running = Matchmaking.GetSearchEndTime() == 0 and not Matchmaking.IsSearchComplete()
    Matchmaking.CancelSearch(0)
    return running and Matchmaking.IsSearchComplete()
        and Matchmaking.GetSearchEndTime() >= Matchmaking.GetSearchStartTime()
  end,
  function()
    Matchmaking.AdvertiseServer(0, true)
    Matchmaking.AdvertiseServer(0, true)
    local advertised = Matchmaking.IsServerAdvertised()
    Matchmaking.AdvertiseServer(0, false)
    local info = Matchmaking.GetLiveDebuggingInfo()
    Matchmaking.LogStateMachineTransition(1, 0)
    return Matchmaking.MigrateBeforeSearch(5) == 5 and advertised and not Matchmaking.IsServerAdvertised()
        and info.dataCenter == nil and info.skillRange == nil and info.joinable == "NO"
        and info.matchmakingStatus == "INACTIVE" and Matchmaking.IsCoopReady()
  end,
  function()
    return Playlist.GetItemName(1, 7) == nil and Playlist.GetPlaylistIdFromNum(2) == 0
        and not Playlist.DoAction(0, 0, false, false) and not pcall(Playlist.DoAction, 0, 0, 1, false)
        and not pcall(Playlist.GetTotalActivePlayersCount, 1)
  end,
  function()
    for i = 1, 17 do Lobby.IncludeMapInRotation("mp_map" .. i, true) end
    local full = Lobby.IsMapInRotation("mp_map16") and not Lobby.IsMapInRotation("mp_map17")
        and Lobby.GetMapInRotation(15) == "mp_map16" and Lobby.GetMapInRotation(16) == ""
    for i = 1, 16 do Lobby.IncludeMapInRotation("mp_map" .. i, false) end
    return full and Lobby.GetMapInRotation(0) == "" and Lobby.GetVoteMapImage(2) == ""
  end,
  function()
    -- The project's rank icon table caps the prestige at 10; the setting is known by its hash only.
    local fromTable = Lobby.GetMaxPrestigeLevel()
    Engine.SetDvarInt("0xA103C280", 15)
    local fromSetting = Lobby.GetMaxPrestigeLevel()
    Engine.SetDvarInt("0xA103C280", 0)
    return fromTable == 10 and fromSetting == 15 and Lobby.GetRankForXP() == 0
        and not pcall(Lobby.GetRankForXP, 1) and select('#', Lobby.ExecAliensPrestigeReset()) == 0
  end,
  function()
    return Lobby.IsItemUnlocked(0, "not_in_the_unlock_table") and Lobby.GetItemsUnlockedLastGame(0) == nil
  end,
  function()
    local results = 0
    for _, row in ipairs({"MuteAllPlayers", "MuteAllPlayersButParty", "MuteAllPlayersButFriends",
        "UnmuteAllPlayers", "UnmuteAllPlayersButParty", "UnmuteAllPlayersButFriends"}) do
      results = results + select('#', Lobby[row]())
    end
    return results == 0 and not Lobby.IsMemberTalking(3, 5, 1) and not Lobby.IsMemberHeadsetConnected(0, 0, 0)
        and not Lobby.IsMemberMuted(0, 0, 0) and not Lobby.IsMemberBlocked(0, 0, 0)
        and not Lobby.MemberToggleMute(0, 0, 0) and not pcall(Lobby.IsMemberTalking, 0)
  end,
  function()
    return select('#', Lobby.GetNATType()) == 0 and Lobby.GetBandwidth() == "0Kbps"
        and select('#', Lobby.GetIPAddress()) == 0 and not Lobby.IsOnWifi()
        and select('#', Lobby.DoSubSignIn()) + select('#', Lobby.DoGuestSignIn()) == 0
  end,
  function() return Lobby.GetGeographicRegion() == "AT" end,
}
local key = 11
for i, check in ipairs(checks) do
  local ok, held = pcall(check)
  if not (ok and held) then
    key = i
    break
  end
end
Engine.Exec("bind F" .. key .. " +attack")
)";

TEST(EngineLobbySetupRowsRunTest, AMenuScriptReadsTheMatchmakingPlaylistAndLobbyRows) {
  // LC_ADDRESS names the territory: LC_ALL is set but empty, and LANG comes after.
  q7test::EngineBuild build;
  build.environment = {{"LC_ALL", ""}, {"LC_ADDRESS", "de_AT.UTF-8"}, {"LANG", "fr_FR.UTF-8"}};
  q7test::ExpectMenuScriptBindsKey("lui_lobby_setup_run", kMenuScript, "F11", build);
}

}  // namespace
