// A join between two engines over loopback: one hosts a private match, signed in through the
// platform test service, and the other, a second user of the same service, enters the host's
// platform lobby and follows the join path until it is a player in the host's map.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"
#include "support/test_service.h"

namespace {

using q7test::EngineProcess;
using q7test::OutputHas;

constexpr int kPatienceMs = 60000;

// The second engine has its own authentication and lobby services (the test lobby takes one link
// at a time) and shares the first one's platform service, where it signs in as the second user.
class EngineJoinTest : public q7test::EngineOnlineServicesTest {
 protected:
  void SetUp() override {
    q7test::EngineOnlineServicesTest::SetUp();
    ASSERT_NE(stun.port(), 0);
    ASSERT_NO_FATAL_FAILURE(ReadyForSignIn(memberAuth, memberLobby, 4661));
    // A join waits for the publisher's key/value files (empty here) and the player's data (a
    // new player's: none stored).
    for (q7test::TestService* service : {&lobby, &memberLobby}) {
      ASSERT_EQ(service->Control("{\"cmd\": \"documents\", \"set\": {\"mp_tu1\": {}, \"mm_tu1\": {}, \"qos_tu1\": {}}}"),
                "{\"ok\": true}");
      ASSERT_EQ(service->Control("{\"cmd\": \"title_files\", \"set\": {}}"), "{\"ok\": true}");
    }
  }
  std::vector<std::string> MemberArguments(const std::vector<std::string>& more) const {
    std::vector<std::string> args = OnlineArguments(Peer({}));
    for (size_t i = 0; i + 2 < args.size(); i++) {
      if (args[i] == "+set" && args[i + 1] == "zq_authPort") args[i + 2] = std::to_string(memberAuth.port());
      if (args[i] == "+set" && args[i + 1] == "zq_lobbyPort") args[i + 2] = std::to_string(memberLobby.port());
    }
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // Both peer networks learn their public address (loopback) from the project's STUN server, so
  // the host's lobby data names an address the member can reach. No data centre is named, so none
  // is required, and no content patches are served, so patching is off: on both, as the host
  // takes only a member whose content (its patch state among it) is the host's own.
  std::vector<std::string> Peer(std::vector<std::string> args) const {
    for (const char* a : {"+set", "0xF1B237EB", "0", "+set", "0x44E674C0", "1"}) args.push_back(a);
    for (const char* a : {"+set", "net_stunServer0", "127.0.0.1", "+set", "net_upnp", "0", "+set", "net_stunPort"}) {
      args.push_back(a);
    }
    args.push_back(std::to_string(stun.port()));
    return args;
  }

  q7test::TestService memberAuth{"auth_server.py"};
  q7test::TestService memberLobby{"lobby_server.py"};
  q7test::TestService stun{"probe_server.py"};
};

// The member's menu script: the licence agreement a join asks for first is accepted at once, as
// a player would.
const char* const kMemberMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
root.m_eventHandlers.show_invite_eula = function(self, event)
  Engine.AcceptEULA(event.controller)
end
)";

// The platform service numbers its lobbies from this base: the host's is the first.
constexpr uint64_t kFirstLobbyId = (uint64_t{1} << 56) | (uint64_t{8} << 52) | (uint64_t{1} << 50) | 1001;

TEST_F(EngineJoinTest, AMemberEnteringTheHostsLobbyJoinsTheHostsMatch) {
  EngineProcess host("join_host",
                     OnlineArguments(Peer({"+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype", "dm", "+unattended"})),
                     q7test::EngineStdout::kFile);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(OutputHas(host, "online: lobby connected", kPatienceMs)) << host.Stderr();
  // Signed in before the host's game server links to the service, the member is its second user.
  q7test::TestZoneFolder folder("join_member_menu");
  const std::string zone = folder.BuildMenuZone(kMemberMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess member("join_member", MemberArguments({"+unattended"}), q7test::EngineStdout::kFile, {zone});
  ASSERT_TRUE(member.Started());
  ASSERT_TRUE(OutputHas(member, "online: lobby connected", kPatienceMs)) << member.Stderr();
  ASSERT_NE(member.Stderr().find("logged on as \"Second\""), std::string::npos) << member.Stderr();
  // The online menu's mark of an online game, which the host's platform lobby needs to stay.
  host.Send("set 0xF19B6082 1");
  ASSERT_TRUE(q7test::StartPrivateMatch(host, "Tester connected")) << host.Stdout() << host.Stderr();

  // The member enters the host's platform lobby, asks the host which game it plays, joins its
  // lobby party, is sent on to the match and connects to the host's server: a player in the
  // host's map, which both games announce.
  member.Send("connect_lobby " + std::to_string(kFirstLobbyId));
  EXPECT_TRUE(OutputHas(host, "Second connected", kPatienceMs)) << "host:\n"
                                                               << host.Stdout() << host.Stderr() << "member:\n"
                                                               << member.Stdout() << member.Stderr();
  EXPECT_TRUE(OutputHas(member, "Second connected", kPatienceMs)) << member.Stdout() << member.Stderr();
  EXPECT_EQ(member.Quit(q7test::kEngineQuitPatienceMs), 0) << member.Stderr();
  EXPECT_EQ(host.Quit(q7test::kEngineQuitPatienceMs), 0) << host.Stderr();
}

}  // namespace
