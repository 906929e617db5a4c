#pragma once
// Two online engines on loopback that can join: the first signs in as the platform service's first
// user and hosts, the second signs in as its second user through authentication and lobby services
// of its own (the test lobby takes one link at a time) and enters the host's platform lobby.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/engine_online_services.h"
#include "support/platform_lobby_data.h"
#include "support/test_service.h"

namespace q7test {

// The member's menu script a join needs: the licence agreement a join asks for first is accepted
// at once, as a player would.
inline constexpr const char* kJoinMemberMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
root.m_eventHandlers.show_invite_eula = function(self, event)
  Engine.AcceptEULA(event.controller)
end
)";

class EngineJoinFixture : public EngineOnlineServicesTest {
 protected:
  void SetUp() override {
    EngineOnlineServicesTest::SetUp();
    ASSERT_NE(stun.port(), 0);
    ASSERT_NO_FATAL_FAILURE(ReadyForSignIn(memberAuth, memberLobby, 4661));
    // A join waits for the publisher's key/value files (empty here) and the player's data (a
    // new player's: none stored).
    for (TestService* service : {&lobby, &memberLobby}) {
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

  TestService memberAuth{"auth_server.py"};
  TestService memberLobby{"lobby_server.py"};
  TestService stun{"probe_server.py"};
};

}  // namespace q7test
