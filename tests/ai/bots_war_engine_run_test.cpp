// A war server of six slots on mp_testmap with the bot fill on ("enabled_fill_open"): the fill
// connects bots into every slot, the bots' scripts put them on the two sides and into the world,
// and they roam, find each other, fight and score. An engine client joins (taking a bot's slot,
// the first after the host's) as the spectator the server names, and its snapshots show the
// bots' scores rising.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/sv_test_client.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;
using q7test::EngineRelay;

constexpr int kSpectator = 1;
constexpr int kSlots = 6;
constexpr int kScorePatienceMs = 120000;

// The bots' summed score in the latest snapshot, -1 without one.
int BotScores(const EngineRelay& relay) {
  const svtest::ClientFrame* f = relay.reader.Latest();
  if (!f) return -1;
  int sum = 0;
  for (int n = 0; n < kSlots; n++) {
    if (n != kSpectator) sum += f->match.records[n].b;
  }
  return sum;
}

TEST(EngineBotsWarTest, AFilledServersBotsScoreInASpectatorsSnapshots) {
  auto server = q7test::LaunchListenServer({"+set", "g_gametype", "war", "+set", "0xBF1DA77C", "enabled_fill_open",
                                            "+set", "scr_spectator_client", std::to_string(kSpectator), "+set", "sv_maxclients",
                                            std::to_string(kSlots)});
  ASSERT_NE(server, nullptr);
  uint16_t port = 0;
  ASSERT_TRUE(q7test::AwaitListenServer(server.get(), &port)) << server->Stderr();
  // The fill adds a bot a step: the six slots are full long before the client has loaded, and
  // it takes the first slot a connecting player may (slot 1) from its bot.
  EngineRelay relay(port);
  EngineProcess client("spectator", {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"});
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(q7test::PumpUntil({&relay}, [&] { return BotScores(relay) >= 0; }, q7test::kEngineStartPatienceMs)) << relay.Trace() << server->Stderr();
  const svtest::ClientFrame* first = relay.reader.Latest();
  EXPECT_EQ(first->ps.clientNum, kSpectator) << "the client took the first player slot";
  int scored = 0;
  ASSERT_TRUE(q7test::PumpUntil({&relay}, [&] { return (scored = BotScores(relay)) >= 1; }, kScorePatienceMs))
      << "no bot scored\n" << relay.Trace() << server->Stderr();
  ASSERT_TRUE(q7test::PumpUntil({&relay}, [&] { return BotScores(relay) > scored; }, kScorePatienceMs))
      << "the bots' scores rose no further than " << scored << "\n" << relay.Trace() << server->Stderr();
  // The client watches: it is no player in the world.
  const svtest::ClientFrame* last = relay.reader.Latest();
  EXPECT_EQ(last->match.records[kSpectator].b, 0);
  const std::vector<int> codes = q7test::QuitTogether({&client}, q7test::kEngineQuitPatienceMs);
  EXPECT_EQ(codes[0], 0) << client.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
