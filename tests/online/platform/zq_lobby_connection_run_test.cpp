// The engine's lobby connection with the three test services (platform, authentication, lobby)
// named by its settings: it signs in, authenticates and connects the lobby (and fetches the
// player's inventory and lists its own files there), and a refused authentication is told and
// connects nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_online_services.h"
#include "support/engine_relay.h"
#include "support/test_service.h"

namespace {

using q7test::EngineProcess;

constexpr int kConnectPatienceMs = 60000;

bool StderrHas(EngineProcess& engine, const std::string& text, int patienceMs) {
  return q7test::WaitUntil(
             [&] { return engine.Stderr().find(text) != std::string::npos || !engine.Running(); }, patienceMs, 50) &&
         engine.Stderr().find(text) != std::string::npos;
}

class EngineLobbyConnectionTest : public q7test::EngineOnlineServicesTest {
 protected:
  std::vector<std::string> Arguments() const { return OnlineArguments({"+unattended"}); }
};

// Connected, the engine fetches the player's inventory (the balances and the first item page),
// the publisher's key/value files and the content of the day.
TEST_F(EngineLobbyConnectionTest, TheEngineSignsInAuthenticatesAndConnectsTheLobby) {
  EngineProcess engine("lobby_connect", Arguments());
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(StderrHas(engine, "online: lobby connected", kConnectPatienceMs)) << engine.Stderr();
  // Marketplace (service 80) tasks 130 and 165, each a typed byte.
  auto asked = [&](const char* prefix) {
    return lobby.Control("{\"cmd\": \"arrived\"}").find(std::string("\"") + prefix) != std::string::npos;
  };
  q7test::WaitUntil([&] { return (asked("500382") && asked("5003a5")) || !engine.Running(); }, kConnectPatienceMs, 50);
  EXPECT_TRUE(asked("500382") && asked("5003a5")) << lobby.Control("{\"cmd\": \"arrived\"}");
  // Online, it asks for the publisher files 0, 1 and 3 and the title files of the day, by name.
  auto named = [&](const std::string& text) {
    std::string hex;
    for (unsigned char c : text) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    return lobby.Control("{\"cmd\": \"arrived\"}").find(hex) != std::string::npos;
  };
  const char* const names[] = {"mp_tu1", "mm_tu1", "qos_tu1", "ffotd-1.4.1.ff", "motd-"};
  auto allNamed = [&] {
    for (const char* n : names) {
      if (!named(n)) return false;
    }
    return true;
  };
  q7test::WaitUntil([&] { return allNamed() || !engine.Running(); }, kConnectPatienceMs, 50);
  for (const char* n : names) EXPECT_TRUE(named(n)) << n << ": " << lobby.Control("{\"cmd\": \"arrived\"}");
  // The content server comes up and lists the player's own files (content streaming, task 2).
  q7test::WaitUntil([&] { return asked("320302") || !engine.Running(); }, kConnectPatienceMs, 50);
  EXPECT_TRUE(asked("320302")) << lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

TEST_F(EngineLobbyConnectionTest, ALockedAccountIsToldAndTheLobbyStaysDown) {
  ASSERT_EQ(auth.Control("{\"cmd\": \"fault\", \"kind\": \"code\", \"code\": 714}"), "{\"ok\": true}");
  EngineProcess engine("lobby_locked", Arguments());
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(StderrHas(engine, "online: authentication refused (714)", kConnectPatienceMs)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.Stderr().find("online: lobby connected"), std::string::npos) << engine.Stderr();
}

}  // namespace
