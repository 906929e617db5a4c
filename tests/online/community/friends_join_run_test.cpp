// Friends meet from the friends list: the host, signed in as the platform service's first user,
// opens a private match; the second user, his friend, sees him in the friends list playing in a
// joinable game and joins him until he is a player in the host's map, or is invited by him from
// the host's friends list and accepts until the host's lobby lists him.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// Both friends pages: the friend of that name is stored as the page's target when listed.
constexpr const char* kStoreFriendScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
local function storeFriend(name)
  for i = 0, Friends.GetOnlineFriendsCount(0) - 1 do
    if Friends.GetOnlineFriendGamertag(0, i) == name then
      Friends.SetOnlineFriendStoredXUID(0, i)
      return true
    end
  end
  return false
end
)";

// The member's friends page: the host ("Tester") listed, F6; once he is joinable (in a game of
// this program with a lobby) he is joined, F7. Before the host has a lobby he is not joinable.
const std::string kMemberMenuScript = std::string(q7test::kJoinMemberMenuScript) + kStoreFriendScript + R"(
local joining = false
root.m_eventHandlers.process_events = function(self, event)
  if joining or not storeFriend("Tester") then return end
  Engine.Exec("bind F6 +attack")
  if Friends.IsFriendJoinable(0) then
    joining = true
    Friends.JoinOnlineFriend(0)
    Engine.Exec("bind F7 +attack")
  end
end
)";

// The host's friends page: once the test says so (the host is in his private match's lobby) and
// the friend "Second" can be invited, he is invited, F7; F8 once the lobby lists him.
const std::string kHostMenuScript = std::string(kStoreFriendScript) + R"(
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
  elseif storeFriend("Second") and Friends.IsFriendInvitable(0) then
    invited = true
    Friends.InviteOnlineFriend(0)
    Engine.Exec("bind F7 +attack")
  end
end
)";

// The invited member accepts the agreement a join asks for; F9 once he is in a private match.
const std::string kInvitedMenuScript = std::string(q7test::kJoinMemberMenuScript) + R"(
root.m_eventHandlers.process_events = function(self, event)
  if Engine.GetDvarBool("xblive_privatematch") then Engine.Exec("bind F9 +attack") end
end
)";

class EngineFriendJoinTest : public q7test::EngineJoinFixture {
 protected:
  // An engine with its menu script, signed in and connected to the lobby service; null (the
  // failure reported) when it does not get there.
  std::unique_ptr<EngineProcess> Start(const std::string& name, bool host, const std::string& script) {
    folders_.push_back(std::make_unique<q7test::TestZoneFolder>(name + "_menu"));
    const std::string zone = folders_.back()->BuildMenuZone(script);
    EXPECT_FALSE(zone.empty()) << "zonetool failed, see " << (folders_.back()->Dir() / "zonetool.txt");
    if (zone.empty()) return nullptr;
    const std::vector<std::string> args =
        host ? OnlineArguments(Peer({"+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype", "dm", "+unattended"}))
             : MemberArguments({"+unattended"});
    auto engine = std::make_unique<EngineProcess>(name, args, q7test::EngineStdout::kFile, std::vector<std::string>{zone});
    const bool ready = engine->Started() && OutputHas(*engine, "online: lobby connected", kPatienceMs);
    EXPECT_TRUE(ready) << engine->Stdout() << engine->Stderr();
    return ready ? std::move(engine) : nullptr;
  }
  static bool KeyBound(EngineProcess& engine, const std::string& key) {
    return q7test::WaitUntil(
        [&] {
          return engine.FolderFile(kKeysFile).find("bind " + key + " \"+attack\"") != std::string::npos ||
                 !engine.Running();
        },
        kPatienceMs) &&
           engine.FolderFile(kKeysFile).find("bind " + key + " \"+attack\"") != std::string::npos;
  }
  std::vector<std::unique_ptr<q7test::TestZoneFolder>> folders_;
};

TEST_F(EngineFriendJoinTest, AFriendInAJoinableGameIsJoinedFromTheFriendsList) {
  auto host = Start("friend_host", true, kStoreFriendScript);
  ASSERT_TRUE(host);
  // Signed in before the host's game server links to the service, the member is its second user.
  auto member = Start("friend_member", false, kMemberMenuScript);
  ASSERT_TRUE(member);
  ASSERT_TRUE(KeyBound(*member, "F6")) << "the member's friends list never listed the host\n"
                                       << member->Stdout() << member->Stderr();
  EXPECT_EQ(member->FolderFile(kKeysFile).find("bind F7"), std::string::npos)
      << "the host was joinable before he played in a lobby";

  host->Send("set 0xF19B6082 1");
  ASSERT_TRUE(q7test::StartPrivateMatch(*host, "Tester connected")) << host->Stdout() << host->Stderr();
  EXPECT_TRUE(KeyBound(*member, "F7")) << "the member never saw the host joinable\n"
                                       << member->Stdout() << member->Stderr();
  EXPECT_TRUE(OutputHas(*host, "Second connected", kPatienceMs)) << "host:\n"
                                                                << host->Stdout() << host->Stderr() << "member:\n"
                                                                << member->Stdout() << member->Stderr();
  EXPECT_TRUE(OutputHas(*member, "Second connected", kPatienceMs)) << member->Stdout() << member->Stderr();
  EXPECT_EQ(member->Quit(q7test::kEngineQuitPatienceMs), 0) << member->Stderr();
  EXPECT_EQ(host->Quit(q7test::kEngineQuitPatienceMs), 0) << host->Stderr();
}

TEST_F(EngineFriendJoinTest, AFriendInvitedFromTheFriendsListEntersTheHostsPrivateMatchLobby) {
  auto host = Start("invite_host", true, kHostMenuScript);
  ASSERT_TRUE(host);
  auto member = Start("invite_member", false, kInvitedMenuScript);
  ASSERT_TRUE(member);

  host->Send("set 0xF19B6082 1");
  host->Send("xblive_privatematch 1");
  host->Send("xstartprivatematch");
  ASSERT_TRUE(OutputHas(*host, "platform: lobby", kPatienceMs)) << host->Stdout() << host->Stderr();
  host->Send("set test_invite 1");
  EXPECT_TRUE(KeyBound(*host, "F7")) << "the host never invited his friend\n" << host->Stdout() << host->Stderr();
  EXPECT_TRUE(KeyBound(*host, "F8")) << "the host's lobby never listed the invited friend\nhost:\n"
                                     << host->Stdout() << host->Stderr() << "member:\n"
                                     << member->Stdout() << member->Stderr();
  EXPECT_TRUE(KeyBound(*member, "F9")) << "the invited friend is in no private match\n"
                                       << member->Stdout() << member->Stderr();
  EXPECT_EQ(member->Quit(q7test::kEngineQuitPatienceMs), 0) << member->Stderr();
  EXPECT_EQ(host->Quit(q7test::kEngineQuitPatienceMs), 0) << host->Stderr();
}

}  // namespace
