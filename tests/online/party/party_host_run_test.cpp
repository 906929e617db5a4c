// A hosting engine's match start: a private match hosted at the main menu, signed in through the
// platform test service, and "xpartygo" starts the lobby's map with the host's own client in it.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_online_services.h"
#include "support/test_service.h"

namespace {

using q7test::EngineProcess;
using q7test::OutputHas;

constexpr int kPatienceMs = 60000;

class EnginePartyHostTest : public q7test::EngineOnlineServicesTest {};

TEST_F(EnginePartyHostTest, GoInAHostedPrivateMatchStartsTheMapWithTheHostInIt) {
  EngineProcess host("party_host_go",
                     OnlineArguments({"+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype", "dm", "+unattended"}),
                     q7test::EngineStdout::kFile);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(OutputHas(host, "online: lobby connected", kPatienceMs)) << host.Stderr();
  EXPECT_TRUE(q7test::StartPrivateMatch(host, "Tester connected")) << host.Stdout() << host.Stderr();
  EXPECT_EQ(host.Stderr().find("CM_LoadMap"), std::string::npos) << host.Stderr();
  EXPECT_EQ(host.Quit(q7test::kEngineQuitPatienceMs), 0) << host.Stderr();
}

}  // namespace
