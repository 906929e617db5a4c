// The client game's own console commands in a running client: "hidehud" and "showhud" are
// taken by the client game and never reach the server, while "mr", which the client game
// registers without a handler, is forwarded to the server as the player's menu response.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_relay.h"

namespace {

bool ClientSent(const q7test::EngineRelay& relay, const std::string& word) {
  for (const std::string& c : relay.clientCommands) {
    if (c == word || c.rfind(word + " ", 0) == 0) return true;
  }
  return false;
}

TEST(EngineCGameCommandsRunTest, HudCommandsStayOnTheClientAndMenuResponsesGoToTheServer) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  ASSERT_NE(server, nullptr);
  q7test::EngineRelay relay(port);
  q7test::EngineProcess client("cgame_commands", {"+connect", "127.0.0.1:" + std::to_string(relay.port()),
                                                  "+unattended"});
  ASSERT_TRUE(q7test::PumpUntil({&relay}, [&]() { return relay.reader.snapshotMessages.size() >= 5; },
                                q7test::kEngineStartPatienceMs))
      << "the client never became active" << relay.Trace() << "\nclient:\n" << client.Stderr();
  client.Send("hidehud");
  client.Send("showhud");
  client.Send("hidehud now");
  // Commands run in order: once the menu response arrives, the three before it were handled.
  client.Send("mr 3 class_select custom1");
  ASSERT_TRUE(q7test::PumpUntil({&relay}, [&]() { return relay.ClientSaid("mr 3 class_select custom1"); },
                                q7test::kEngineStartPatienceMs))
      << relay.Trace() << "\nclient:\n" << client.Stderr();
  EXPECT_FALSE(ClientSent(relay, "hidehud")) << relay.Trace();
  EXPECT_FALSE(ClientSent(relay, "showhud")) << relay.Trace();
  // The client goes on as before: snapshots keep coming after the commands.
  const size_t snapshots = relay.reader.snapshotMessages.size();
  EXPECT_TRUE(q7test::PumpUntil({&relay}, [&]() { return relay.reader.snapshotMessages.size() >= snapshots + 3; },
                                q7test::kEngineStartPatienceMs))
      << relay.Trace();
  EXPECT_EQ(relay.reader.errors, 0);
}

}  // namespace
