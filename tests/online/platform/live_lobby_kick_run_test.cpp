// The host of a private match kicks a joined member through its lobby menu's member action, as a
// player does from the player list: the member's engine tells its player it was kicked and is in
// no private match any more, and the host's lobby no longer lists it.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_join.h"
#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;
using q7test::OutputHas;

constexpr int kPatienceMs = 60000;
constexpr const char* kKeysFile = "players2/keys_mp.cfg";

// The host's menu: once the lobby lists the member named "Second" as there (not away: a member
// still joining is listed in a private match, but only a present one can be kicked), the member is
// selected in the list and kicked (F7 says the kick was asked); F8 once the list no
// longer has it.
const char* const kHostMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
local kicked, gone = false, false
local function position(name)
  for i = 0, 17 do
    if Lobby.GetMemberName(0, i) == name then return i end
  end
end
root.m_eventHandlers.process_events = function(self, event)
  if gone then return end
  local at = position("Second")
  if not kicked then
    if not at then return end
    LobbyMember.SelectMember(0, 0, at, 0)
    if LobbyMember.SelectedMember_IsAway() then return end
    LobbyMember.SelectedMember_Kick()
    kicked = true
    Engine.Exec("bind F7 +attack")
  elseif not at then
    Engine.Exec("bind F8 +attack")
    gone = true
  end
end
)";

// The member's menu joins as the join's does; F9 once it was in a private match and then tells
// its player it was kicked, in no private match any more.
const std::string kMemberMenuScript = std::string(q7test::kJoinMemberMenuScript) + R"(
local joined, told = false, false
local previous = root.m_eventHandlers.process_events
root.m_eventHandlers.process_events = function(self, event)
  if previous then previous(self, event) end
  if told then return end
  if Engine.GetDvarBool("xblive_privatematch") then
    joined = true
  elseif joined and Engine.GetDvarString("partyend_reason") == "@PLATFORM_KICKEDFROMPARTY" then
    Engine.Exec("bind F9 +attack")
    told = true
  end
end
)";

class EngineLobbyKickTest : public q7test::EngineJoinFixture {};

bool BindingSaved(const EngineProcess& engine, const std::string& key) {
  return engine.FolderFile(kKeysFile).find("bind " + key + " \"+attack\"") != std::string::npos;
}

TEST_F(EngineLobbyKickTest, AKickedMemberIsToldAndLeavesTheHostsPrivateMatchLobby) {
  q7test::TestZoneFolder hostFolder("kick_host_menu");
  const std::string hostZone = hostFolder.BuildMenuZone(kHostMenuScript);
  ASSERT_FALSE(hostZone.empty()) << "zonetool failed, see " << (hostFolder.Dir() / "zonetool.txt");
  EngineProcess host("kick_host",
                     OnlineArguments(Peer({"+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype", "dm", "+unattended"})),
                     q7test::EngineStdout::kFile, {hostZone});
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(OutputHas(host, "online: lobby connected", kPatienceMs)) << host.Stderr();
  q7test::TestZoneFolder memberFolder("kick_member_menu");
  const std::string memberZone = memberFolder.BuildMenuZone(kMemberMenuScript);
  ASSERT_FALSE(memberZone.empty()) << "zonetool failed, see " << (memberFolder.Dir() / "zonetool.txt");
  EngineProcess member("kick_member", MemberArguments({"+unattended"}), q7test::EngineStdout::kFile, {memberZone});
  ASSERT_TRUE(member.Started());
  ASSERT_TRUE(OutputHas(member, "online: lobby connected", kPatienceMs)) << member.Stderr();
  // The host's private match lobby, before its match: the member enters the host's platform lobby
  // and joins the lobby's party.
  host.Send("set 0xF19B6082 1");
  host.Send("xblive_privatematch 1");
  host.Send("xstartprivatematch");
  ASSERT_TRUE(OutputHas(host, "platform: lobby", kPatienceMs)) << host.Stdout() << host.Stderr();
  member.Send("connect_lobby " + std::to_string(q7test::kFirstPlatformLobbyId));
  ASSERT_TRUE(q7test::WaitUntil([&] { return BindingSaved(host, "F7") || !host.Running(); }, kPatienceMs))
      << "the host's lobby never listed the member\n"
      << host.Stdout() << host.Stderr() << "member:\n"
      << member.Stdout() << member.Stderr();
  EXPECT_TRUE(OutputHas(member, "@PLATFORM_KICKEDFROMPARTY", kPatienceMs)) << "host:\n"
                                                                          << host.Stdout() << host.Stderr()
                                                                          << "member:\n"
                                                                          << member.Stdout() << member.Stderr();
  EXPECT_TRUE(q7test::WaitUntil([&] { return BindingSaved(member, "F9") || !member.Running(); }, kPatienceMs))
      << "the member's menu did not see it leave the private match\n"
      << member.Stdout() << member.Stderr();
  EXPECT_TRUE(q7test::WaitUntil([&] { return BindingSaved(host, "F8") || !host.Running(); }, kPatienceMs))
      << "the host still lists the kicked member\n"
      << host.Stdout() << host.Stderr();
  EXPECT_EQ(member.Quit(q7test::kEngineQuitPatienceMs), 0) << member.Stderr();
  EXPECT_EQ(host.Quit(q7test::kEngineQuitPatienceMs), 0) << host.Stderr();
}

}  // namespace
