// An engine going online with the peer-network switch on (its default): the peer network runs
// for local play at the menus, so the lobby connection that waits for it goes through, and once
// the lobby is connected it starts again for online play, learning its public address and NAT
// type from the STUN server its settings name (the project's probe server).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/test_service.h"

namespace {

using q7test::EngineProcess;

constexpr int kPatienceMs = 60000;

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

class EnginePeerNetworkOnlineTest : public q7test::EngineOnlineServicesTest {
 protected:
  q7test::TestService stun{"probe_server.py"};
};

TEST_F(EnginePeerNetworkOnlineTest, GoingOnlineRestartsThePeerNetworkWhichLearnsItsAddressAndNatType) {
  ASSERT_NE(stun.port(), 0);
  EngineProcess engine("peer_online",
                       OnlineArguments({"+unattended", "+set", "net_stunServer0", "127.0.0.1", "+set", "net_stunPort",
                                        std::to_string(stun.port()), "+set", "net_upnp", "0"}),
                       q7test::EngineStdout::kFile);
  ASSERT_TRUE(engine.Started());
  const char* const online = "peer network: running for online play";
  q7test::WaitUntil([&] { return Has(engine.Stdout(), online) || !engine.Running(); }, kPatienceMs, 50);
  const std::string out = engine.Stdout();
  ASSERT_TRUE(Has(out, online)) << out << engine.Stderr();
  EXPECT_TRUE(Has(engine.Stderr(), "online: lobby connected")) << engine.Stderr();
  const size_t local = out.find("peer network: running for local play");
  EXPECT_LT(local, out.find(online)) << "the lobby connection waits for a running stack: " << out;

  unsigned port = 0, publicPort = 0;
  char natType[16] = {};
  ASSERT_EQ(std::sscanf(out.c_str() + out.find(online), "peer network: running for online play on port %u at 127.0.0.1:%u, NAT type %15s",
                        &port, &publicPort, natType),
            3)
      << out;
  EXPECT_NE(port, 0u);
  EXPECT_EQ(publicPort, port) << "no router between: the server sees the bound port";
  EXPECT_STREQ(natType, "open") << "the change reply comes from another address on loopback";
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
