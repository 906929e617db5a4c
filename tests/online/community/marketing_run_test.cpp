// The engine's marketing messages: switched on, the online frame asks the lobby's marketing
// service for the player's messages once the lobby is connected.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;

constexpr int kConnectPatienceMs = 60000;

class EngineMarketingTest : public q7test::EngineOnlineServicesTest {};

TEST_F(EngineMarketingTest, SwitchedOnTheEngineFetchesThePlayersMessagesFromTheLobby) {
  EngineProcess engine("marketing", OnlineArguments({"+set", "0xB3B3D704", "1", "+unattended"}));
  ASSERT_TRUE(engine.Started());
  // Service 104 (0x68), task 1 as a typed byte (3).
  auto asked = [&] { return lobby.Control("{\"cmd\": \"arrived\"}").find("\"680301") != std::string::npos; };
  q7test::WaitUntil([&] { return asked() || !engine.Running(); }, kConnectPatienceMs, 50);
  EXPECT_TRUE(asked()) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
