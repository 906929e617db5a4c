// The engine signed in asks the identity service which accounts are linked to the player.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;

constexpr int kConnectPatienceMs = 60000;

class EngineAccountLinkingTest : public q7test::EngineOnlineServicesTest {
 protected:
  q7test::TestService identity{"identity_server.py"};
};

TEST_F(EngineAccountLinkingTest, SignedInTheEngineAsksForThePlayersLinkedAccounts) {
  ASSERT_NE(identity.port(), 0);
  // Quoted: unquoted, "//" would start a comment of the command line.
  const std::string base = "\"https://127.0.0.1:" + std::to_string(identity.port());
  const std::string ca = identity.Control(R"({"cmd": "ca"})");
  EngineProcess engine("account_linking",
                       OnlineArguments({"+set", "zq_tandemUrl", base + "/tandem/v1.0/\"", "+set", "zq_sorrelUrl",
                                        base + "/sorrel/v1.0/\"", "+set", "zq_identityCAFile",
                                        ca.substr(10, ca.size() - 12), "+unattended"}));
  ASSERT_TRUE(engine.Started());
  // The lobby login's ticket traded for the identity's token, which lists its accounts.
  const auto asked = [&] {
    return identity.Control(R"({"cmd": "arrived"})").find("\"POST\", \"path\": \"/tandem/v1.0/tokens/lsg/") !=
           std::string::npos;
  };
  q7test::WaitUntil([&] { return asked() || !engine.Running(); }, kConnectPatienceMs, 50);
  EXPECT_TRUE(asked()) << engine.Stderr() << identity.Control(R"({"cmd": "arrived"})");
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
