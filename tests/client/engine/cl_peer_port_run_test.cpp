// A listen server told to use a peer port that another program holds binds one of the next
// hundred ports instead, and a player who connects to the port it answers on joins its match.

#include <gtest/gtest.h>

#include <string>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "net/net_test_peer.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

int TakenPeerPortScenario() {
  nettest::UdpPeer holder;  // the other program on the port
  const uint16_t taken = holder.port;
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "net_peerPort", std::to_string(taken), "+set", "g_gametype", "war"});
  Check(server != nullptr, "the listen server answers");
  if (!server) return q7test::ScenarioFailures();
  const uint16_t offset = static_cast<uint16_t>(port - taken);
  Check(offset >= 1 && offset <= 99,
        "the server answers on " + std::to_string(port) + ", within 99 above the taken " + std::to_string(taken));
  q7test::StartEngineInProcess("q7peerport", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  Check(q7test::RunEngineFramesUntil([] { return CL_GetConnectionState(0) == CA_ACTIVE; }, q7test::kEngineStartPatienceMs),
        "the player joins the match on that port");
  Check(server->Quit(q7test::kEngineQuitPatienceMs) == 0, "the server quits cleanly\n" + server->Stderr());
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EnginePeerPortRunTest, ATakenPeerPortMovesUpAndPlayersJoinOnTheOneBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(TakenPeerPortScenario), ::testing::ExitedWithCode(0), "");
}
