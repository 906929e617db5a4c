// A lobby host's menu in a running engine signed in online: before the player hosts, the menu
// sees no lobby and no status line; once "xstartprivatematch" hosts a private match the menu
// reads this machine as the game's host and the lobby's status lines, and binds a key that
// says so. A loadout the host broadcasts comes back as its own lobby member's loadout. A match
// the host starts with the custom map rotation plays the rotation's map. Muting all players
// leaves the host's own player unmuted.

#include <gtest/gtest.h>

#include <string>

#include "lui_menu_run.h"
#include "support/engine_online_services.h"

namespace {

using q7test::kMenuRunKeysFile;
using q7test::kMenuRunPatienceMs;
using q7test::SavedBindingsHold;

// F5 at the start when the menu sees no hosted lobby; F6 once it sees this machine host one, the
// lobby's own line waiting for more players for the teams, and the private match's line ready
// for its host to start.
const char* const kMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
if not Lobby.IsGameHost() and Engine.GetDvarString("party_statusString") == "" then Engine.Exec("bind F5 +attack") end
local function is(text, key) return text == key or text == Engine.Localize(key) end
local shown = false
root.m_eventHandlers.process_events = function(self, event)
  if shown or not Lobby.IsGameHost() then return end
  if not is(Engine.GetDvarString("party_statusString"), "MENU_WAITING_FOR_MORE_PLAYERS_TEAMS") then return end
  if not is(Lobby.GetPartyStatus(), "MENU_READY_TO_START_GAME") then return end
  Engine.Exec("bind F6 +attack")
  shown = true
end
)";

// F5 once the host's member is listed without a loadout; F7 once the loadout it broadcast
// afterwards is its member's, as the party's own member description carries it.
const char* const kLoadoutScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
local sent, shown = false, false
root.m_eventHandlers.process_events = function(self, event)
  if shown or not Lobby.IsGameHost() or Lobby.GetMemberName(0, 0) == "" then return end
  if not sent then
    if select('#', Lobby.GetMemberLoadout(0, 0, 0)) == 0 then Engine.Exec("bind F5 +attack") end
    sent = Lobby.BroadcastLoadout({primary = 12, secondary = 7}, 0)
    return
  end
  local loadout = Lobby.GetMemberLoadout(0, 0, 0)
  if loadout and loadout.primary == 12 and loadout.secondary == 7 then
    Engine.Exec("bind F7 +attack")
    shown = true
  end
end
)";

// Once the private match's rules are in use, the menu puts one map into the custom rotation,
// turns the rotation on and sets the lobby's map to another one; F8 says so.
const char* const kRotationScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
local set = false
root.m_eventHandlers.process_events = function(self, event)
  if set or not Lobby.IsGameHost() or not MatchRules.IsUsingMatchRulesData() then return end
  Lobby.IncludeMapInRotation("mp_testmap2", true)
  MatchRules.SetUsingCustomMapRotation(true)
  Engine.Exec("set ui_mapname mp_testmap")
  if Lobby.NumMapsInRotation() == 1 then Engine.Exec("bind F8 +attack") end
  set = true
end
)";

// The rotation's map prints its name when its level starts.
const char* const kRotationMapScript = R"(file maps/mp/mp_testmap2
function #615
  CheckParamsEnd
  PushString "rotation map mp_testmap2 started"
  CallBuiltin1 #702
  Pop
  End
)";

// F8 once the host, listed in its own lobby, mutes all players and finds no member of the lobby's
// session muted: its only member is this machine's own player, whom no group mute touches.
const char* const kMuteScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
local shown = false
root.m_eventHandlers.process_events = function(self, event)
  if shown or not Lobby.IsGameHost() or Lobby.GetMemberName(0, 0) == "" then return end
  Game.MuteAllPlayers()
  if Game.GetMuteStrategy() ~= 1 then return end
  for slot = 0, 17 do
    if Game.IsPlayerMuted(slot) then return end
  end
  Engine.Exec("bind F8 +attack")
  shown = true
end
)";

class EngineLuiLobbyHostTest : public q7test::EngineOnlineServicesTest {};

TEST_F(EngineLuiLobbyHostTest, TheMenuSeesThisMachineHostTheLobbyAndItsStatusOnceItHostsAPrivateMatch) {
  q7test::TestZoneFolder folder("lui_lobby_host_run");
  const std::string zone = folder.BuildMenuZone(kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_lobby_host_run", OnlineArguments({"+unattended"}), q7test::EngineStdout::kFile,
                               {zone});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(q7test::OutputHas(engine, "online: lobby connected", kMenuRunPatienceMs)) << engine.Stderr();
  ASSERT_TRUE(q7test::WaitUntil([&] { return SavedBindingsHold(engine, "bind F5 \"+attack\""); }, kMenuRunPatienceMs))
      << "the menu saw a hosted lobby before any was hosted\n" << engine.FolderFile(kMenuRunKeysFile);
  engine.Send("xblive_privatematch 1");
  engine.Send("xstartprivatematch");
  EXPECT_TRUE(q7test::WaitUntil(
      [&] { return SavedBindingsHold(engine, "bind F6 \"+attack\"") || !engine.Running(); }, kMenuRunPatienceMs));
  EXPECT_TRUE(SavedBindingsHold(engine, "bind F6 \"+attack\""))
      << engine.FolderFile(kMenuRunKeysFile) << "\n" << engine.Stderr();
  EXPECT_EQ(engine.Quit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

TEST_F(EngineLuiLobbyHostTest, TheLoadoutTheHostBroadcastsBecomesItsLobbyMembersLoadout) {
  q7test::TestZoneFolder folder("lui_lobby_loadout_run");
  const std::string zone = folder.BuildMenuZone(kLoadoutScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_lobby_loadout_run", OnlineArguments({"+unattended"}), q7test::EngineStdout::kFile,
                               {zone});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(q7test::OutputHas(engine, "online: lobby connected", kMenuRunPatienceMs)) << engine.Stderr();
  engine.Send("set 0xF19B6082 1");  // an online game, as the online menus set it
  engine.Send("xblive_privatematch 1");
  engine.Send("xstartprivatematch");
  EXPECT_TRUE(q7test::WaitUntil(
      [&] { return SavedBindingsHold(engine, "bind F7 \"+attack\"") || !engine.Running(); }, kMenuRunPatienceMs));
  const std::string keys = engine.FolderFile(kMenuRunKeysFile);
  EXPECT_TRUE(SavedBindingsHold(engine, "bind F5 \"+attack\"")) << "listed with a loadout before any was sent\n" << keys;
  EXPECT_TRUE(SavedBindingsHold(engine, "bind F7 \"+attack\"")) << keys << "\n" << engine.Stderr();
  EXPECT_EQ(engine.Quit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

// The match a private lobby's host starts plays the custom rotation's map, not the map the
// lobby's setting named.
TEST_F(EngineLuiLobbyHostTest, AHostedMatchUsingTheCustomRotationPlaysTheRotationsMap) {
  q7test::TestZoneFolder folder("lui_lobby_rotation_run");
  const std::string menu = folder.BuildMenuZone(kRotationScript);
  const std::string map = folder.BuildMapScriptZone(kRotationMapScript, "mp_testmap2");
  ASSERT_FALSE(menu.empty() || map.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_lobby_rotation_run",
                               OnlineArguments({"+set", "ui_gametype", "dm", "+set", "developer_script", "1",
                                                "+unattended"}),
                               q7test::EngineStdout::kFile, {menu, map});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(q7test::OutputHas(engine, "online: lobby connected", kMenuRunPatienceMs)) << engine.Stderr();
  engine.Send("set 0xF19B6082 1");  // an online game, as the online menus set it
  engine.Send("xblive_privatematch 1");
  engine.Send("xstartprivatematch");
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return SavedBindingsHold(engine, "bind F8 \"+attack\"") || !engine.Running(); }, kMenuRunPatienceMs))
      << engine.FolderFile(kMenuRunKeysFile) << "\n" << engine.Stderr();
  bool started = false;
  for (int i = 0; i < 6 && !started; i++) {
    engine.Send("xpartygo");
    started = q7test::OutputHas(engine, "rotation map mp_testmap2 started", 10000);
  }
  EXPECT_TRUE(started) << engine.Stdout() << engine.Stderr();
  EXPECT_EQ(engine.Quit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

TEST_F(EngineLuiLobbyHostTest, MutingAllPlayersLeavesTheHostsOwnPlayerHeard) {
  q7test::TestZoneFolder folder("lui_lobby_mute_run");
  const std::string zone = folder.BuildMenuZone(kMuteScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_lobby_mute_run", OnlineArguments({"+unattended"}), q7test::EngineStdout::kFile,
                               {zone});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(q7test::OutputHas(engine, "online: lobby connected", kMenuRunPatienceMs)) << engine.Stderr();
  engine.Send("xblive_privatematch 1");
  engine.Send("xstartprivatematch");
  EXPECT_TRUE(q7test::WaitUntil(
      [&] { return SavedBindingsHold(engine, "bind F8 \"+attack\"") || !engine.Running(); }, kMenuRunPatienceMs));
  EXPECT_TRUE(SavedBindingsHold(engine, "bind F8 \"+attack\""))
      << engine.FolderFile(kMenuRunKeysFile) << "\n" << engine.Stderr();
  EXPECT_EQ(engine.Quit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

}  // namespace
