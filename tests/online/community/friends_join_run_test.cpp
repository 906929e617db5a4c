// Friends meet from the friends list: the host, signed in as the platform service's first user,
// opens a private match; the second user, his friend, sees him in the friends list playing in a
// joinable game and joins him until he is a player in the host's map, or is invited by him from
// the host's friends list and accepts until the host's lobby lists him.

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

// The member's friends page: once the friend named "Tester" is joinable (in a game of this
// program with a lobby), he is stored and joined, and F7 says the join was asked. Before the host
// has a lobby the friend is listed but not joinable.
const std::string kMemberMenuScript = std::string(q7test::kJoinMemberMenuScript) + R"(
local joining, listed = false, false
root.m_eventHandlers.process_events = function(self, event)
  if joining then return end
  for i = 0, Friends.GetOnlineFriendsCount(0) - 1 do
    if Friends.GetOnlineFriendGamertag(0, i) == "Tester" then
      if not listed then
        listed = true
        Engine.Exec("bind F6 +attack")
      end
      Friends.SetOnlineFriendStoredXUID(0, i)
      if Friends.IsFriendJoinable(0) then
        joining = true
        Friends.JoinOnlineFriend(0)
        Engine.Exec("bind F7 +attack")
      end
      return
    end
  end
end
)";

// The host's friends page: once the test says so (the host is in his private match's lobby) and
// the friend named "Second" can be invited, he is stored and invited (F7); F8 once the lobby lists
// him as a member.
const char* const kHostMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
local invited, listed = false, false
root.m_eventHandlers.process_events = function(self, event)
  if listed or Engine.GetDvarString("test_invite") ~= "1" then return end
  if invited then
    for i = 0, 17 do
      if Lobby.GetMemberName(0, i) == "Second" then
        listed = true
        Engine.Exec("bind F8 +attack")
      end
    end
    return
  end
  for i = 0, Friends.GetOnlineFriendsCount(0) - 1 do
    if Friends.GetOnlineFriendGamertag(0, i) == "Second" then
      Friends.SetOnlineFriendStoredXUID(0, i)
      if Friends.IsFriendInvitable(0) then
        invited = true
        Friends.InviteOnlineFriend(0)
        Engine.Exec("bind F7 +attack")
      end
      return
    end
  end
end
)";

// The invited member's menu accepts the agreement a join asks for; F9 once he is in a private
// match.
const std::string kInvitedMenuScript = std::string(q7test::kJoinMemberMenuScript) + R"(
root.m_eventHandlers.process_events = function(self, event)
  if Engine.GetDvarBool("xblive_privatematch") then Engine.Exec("bind F9 +attack") end
end
)";

class EngineFriendJoinTest : public q7test::EngineJoinFixture {};

bool BindingSaved(const EngineProcess& engine, const std::string& key) {
  return engine.FolderFile(kKeysFile).find("bind " + key + " \"+attack\"") != std::string::npos;
}

TEST_F(EngineFriendJoinTest, AFriendInAJoinableGameIsJoinedFromTheFriendsList) {
  EngineProcess host("friend_host",
                     OnlineArguments(Peer({"+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype", "dm", "+unattended"})),
                     q7test::EngineStdout::kFile);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(OutputHas(host, "online: lobby connected", kPatienceMs)) << host.Stderr();
  // Signed in before the host's game server links to the service, the member is its second user.
  q7test::TestZoneFolder folder("friend_member_menu");
  const std::string zone = folder.BuildMenuZone(kMemberMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess member("friend_member", MemberArguments({"+unattended"}), q7test::EngineStdout::kFile, {zone});
  ASSERT_TRUE(member.Started());
  ASSERT_TRUE(OutputHas(member, "online: lobby connected", kPatienceMs)) << member.Stderr();
  ASSERT_TRUE(q7test::WaitUntil([&] { return BindingSaved(member, "F6") || !member.Running(); }, kPatienceMs))
      << "the member's friends list never listed the host\n"
      << member.Stdout() << member.Stderr();
  EXPECT_FALSE(BindingSaved(member, "F7")) << "the host was joinable before he played in a lobby";

  host.Send("set 0xF19B6082 1");
  ASSERT_TRUE(q7test::StartPrivateMatch(host, "Tester connected")) << host.Stdout() << host.Stderr();
  EXPECT_TRUE(q7test::WaitUntil([&] { return BindingSaved(member, "F7") || !member.Running(); }, kPatienceMs))
      << "the member never saw the host joinable\n"
      << member.Stdout() << member.Stderr();
  EXPECT_TRUE(OutputHas(host, "Second connected", kPatienceMs)) << "host:\n"
                                                               << host.Stdout() << host.Stderr() << "member:\n"
                                                               << member.Stdout() << member.Stderr();
  EXPECT_TRUE(OutputHas(member, "Second connected", kPatienceMs)) << member.Stdout() << member.Stderr();
  EXPECT_EQ(member.Quit(q7test::kEngineQuitPatienceMs), 0) << member.Stderr();
  EXPECT_EQ(host.Quit(q7test::kEngineQuitPatienceMs), 0) << host.Stderr();
}

TEST_F(EngineFriendJoinTest, AFriendInvitedFromTheFriendsListEntersTheHostsPrivateMatchLobby) {
  q7test::TestZoneFolder hostFolder("invite_host_menu");
  const std::string hostZone = hostFolder.BuildMenuZone(kHostMenuScript);
  ASSERT_FALSE(hostZone.empty()) << "zonetool failed, see " << (hostFolder.Dir() / "zonetool.txt");
  EngineProcess host("invite_host",
                     OnlineArguments(Peer({"+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype", "dm", "+unattended"})),
                     q7test::EngineStdout::kFile, {hostZone});
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(OutputHas(host, "online: lobby connected", kPatienceMs)) << host.Stderr();
  q7test::TestZoneFolder memberFolder("invite_member_menu");
  const std::string memberZone = memberFolder.BuildMenuZone(kInvitedMenuScript);
  ASSERT_FALSE(memberZone.empty()) << "zonetool failed, see " << (memberFolder.Dir() / "zonetool.txt");
  EngineProcess member("invite_member", MemberArguments({"+unattended"}), q7test::EngineStdout::kFile, {memberZone});
  ASSERT_TRUE(member.Started());
  ASSERT_TRUE(OutputHas(member, "online: lobby connected", kPatienceMs)) << member.Stderr();

  host.Send("set 0xF19B6082 1");
  host.Send("xblive_privatematch 1");
  host.Send("xstartprivatematch");
  ASSERT_TRUE(OutputHas(host, "platform: lobby", kPatienceMs)) << host.Stdout() << host.Stderr();
  host.Send("set test_invite 1");
  EXPECT_TRUE(q7test::WaitUntil([&] { return BindingSaved(host, "F7") || !host.Running(); }, kPatienceMs))
      << "the host never invited his friend\n"
      << host.Stdout() << host.Stderr();
  EXPECT_TRUE(q7test::WaitUntil([&] { return BindingSaved(host, "F8") || !host.Running(); }, kPatienceMs))
      << "the host's lobby never listed the invited friend\nhost:\n"
      << host.Stdout() << host.Stderr() << "member:\n"
      << member.Stdout() << member.Stderr();
  EXPECT_TRUE(q7test::WaitUntil([&] { return BindingSaved(member, "F9") || !member.Running(); }, kPatienceMs))
      << "the invited friend is in no private match\n"
      << member.Stdout() << member.Stderr();
  EXPECT_EQ(member.Quit(q7test::kEngineQuitPatienceMs), 0) << member.Stderr();
  EXPECT_EQ(host.Quit(q7test::kEngineQuitPatienceMs), 0) << host.Stderr();
}

}  // namespace
