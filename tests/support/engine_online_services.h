#pragma once
// The three test services an online engine signs in through (platform, authentication, lobby),
// the lobby ready to take the engine's login, and the settings that name them to the engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/test_service.h"

namespace q7test {

inline constexpr const char* kServiceLoginSecret = "505152535455565758595a5b5c5d5e5f6061626364656667";

// The authentication service issues the login secret's tickets, and the lobby takes them as the
// identity of the value.
inline void ReadyServicesForSignIn(TestService& authService, TestService& lobbyService, int identityValue) {
  ASSERT_NE(authService.port(), 0);
  ASSERT_NE(lobbyService.port(), 0);
  ASSERT_EQ(authService.Control(std::string("{\"cmd\": \"issue\", \"secret\": \"") + kServiceLoginSecret + "\"}"),
            "{\"ok\": true}");
  ASSERT_EQ(lobbyService.Control(std::string("{\"cmd\": \"login\", \"secret\": \"") + kServiceLoginSecret +
                                 "\", \"identity\": 1, \"value\": " + std::to_string(identityValue) + "}"),
            "{\"ok\": true}");
}

// The settings that name the three services to an engine, then the caller's own.
inline std::vector<std::string> OnlineServiceArguments(const TestService& platform, const TestService& auth,
                                                       const TestService& lobby, const std::vector<std::string>& more) {
  const std::string content = std::string(Q7_SOURCE_DIR) + "/content/online/";
  std::vector<std::string> args = {"+set", "platform_service", "127.0.0.1:" + std::to_string(platform.port()),
                                   "+set", "zq_authHost", "127.0.0.1",
                                   "+set", "zq_authPort", std::to_string(auth.port()),
                                   "+set", "zq_lobbyHost", "127.0.0.1",
                                   "+set", "zq_lobbyPort", std::to_string(lobby.port()),
                                   "+set", "zq_authKeyFile", content + "auth_public_key.der",
                                   "+set", "zq_authCAFile", content + "zq-dev-ca.crt"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class EngineOnlineServicesTest : public ::testing::Test {
 protected:
  static constexpr const char* kLoginSecret = kServiceLoginSecret;

  void SetUp() override {
    ASSERT_NE(platform.port(), 0);
    ASSERT_NO_FATAL_FAILURE(ReadyForSignIn(auth, lobby, 4660));
  }
  static void ReadyForSignIn(TestService& authService, TestService& lobbyService, int identityValue) {
    ReadyServicesForSignIn(authService, lobbyService, identityValue);
  }
  // The services' settings, then the caller's own.
  std::vector<std::string> OnlineArguments(const std::vector<std::string>& more) const {
    return OnlineServiceArguments(platform, auth, lobby, more);
  }

  TestService platform{"platform_service.py"};
  TestService auth{"auth_server.py"};
  TestService lobby{"lobby_server.py"};
};

// Whether the engine wrote the text to either stream within the patience (false at once when it
// ended without it).
inline bool OutputHas(EngineProcess& engine, const std::string& text, int patienceMs) {
  auto has = [&] {
    return engine.Stdout().find(text) != std::string::npos || engine.Stderr().find(text) != std::string::npos;
  };
  return WaitUntil([&] { return has() || !engine.Running(); }, patienceMs, 50) && has();
}

// Starts the host's private match and waits until its player is in the map. "go" counts only once
// the lobby's session is created, which the engine does not print: it is asked again until the
// host's client is in the map, slower than the map loads.
inline bool StartPrivateMatch(EngineProcess& host, const std::string& inMapText) {
  host.Send("xblive_privatematch 1");
  host.Send("xstartprivatematch");
  bool in = false;
  for (int i = 0; i < 6 && !in; i++) {
    host.Send("xpartygo");
    in = OutputHas(host, inMapText, 10000);
  }
  return in;
}

}  // namespace q7test
