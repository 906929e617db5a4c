// Two engine clients in a listen server's match take part in the host's hand-over: both rate
// themselves when the host asks, the chosen one takes the header and every chunk of the saved
// match, and the host gets as far as telling everyone where to go instead of giving up.
// Each client reaches the server through a relay that reads what passes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bgame/bg_pmove.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;
using q7test::EngineRelay;

bool Playing(const EngineRelay& relay) {
  const svtest::ClientFrame* f = relay.reader.Latest();
  return f && f->ps.pm_type == PM_TYPE_NORMAL && f->ps.stats[0] > 0;
}

int CountStarting(const EngineRelay& relay, const std::string& prefix) {
  int n = 0;
  for (const std::vector<uint8_t>& o : relay.reader.oob) n += std::string(o.begin(), o.end()).rfind(prefix, 0) == 0;
  return n;
}
bool HeardStarting(const EngineRelay& relay, const std::string& prefix) { return CountStarting(relay, prefix) > 0; }

TEST(EngineMigrationRunTest, TheClientsTakeTheHandOverOfTheMatch) {
  uint16_t port = 0;
  std::unique_ptr<EngineProcess> server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  ASSERT_NE(server, nullptr);
  EngineRelay relayA(port);
  EngineRelay relayB(port);
  EngineProcess a("a", {"+connect", "127.0.0.1:" + std::to_string(relayA.port()), "+unattended"});
  EngineProcess b("b", {"+connect", "127.0.0.1:" + std::to_string(relayB.port()), "+unattended"});
  auto trace = [&]() {
    return "\nchunks to a: " + std::to_string(CountStarting(relayA, "mdata")) + ", to b: " +
           std::to_string(CountStarting(relayB, "mdata")) + "\nserver:\n" + server->Stderr() + "\na:\n" + a.Stderr() + relayA.Trace() + "\nb:\n" + b.Stderr() +
           relayB.Trace();
  };
  ASSERT_TRUE(q7test::PumpUntil({&relayA, &relayB}, [&]() { return Playing(relayA) && Playing(relayB); },
                                q7test::kEngineStartPatienceMs))
      << trace();

  server->Send("hostmigration_start 0");
  ASSERT_TRUE(q7test::PumpUntil(
      {&relayA, &relayB}, [&]() { return relayA.ClientSaidOutOfBand("mrate") && relayB.ClientSaidOutOfBand("mrate"); },
      q7test::kEngineStartPatienceMs))
      << trace();
  // One of them is the new host: it answers the header and acknowledges the chunks.
  ASSERT_TRUE(q7test::PumpUntil(
      {&relayA, &relayB}, [&]() { return relayA.ClientSaidOutOfBand("mack") || relayB.ClientSaidOutOfBand("mack"); },
      q7test::kEngineStartPatienceMs))
      << trace();
  EngineRelay& host = relayA.ClientSaidOutOfBand("mack") ? relayA : relayB;
  EngineRelay& other = &host == &relayA ? relayB : relayA;
  EXPECT_TRUE(host.ClientSaidOutOfBand("mhack")) << trace();
  EXPECT_FALSE(other.ClientSaidOutOfBand("mhack")) << trace();
  EXPECT_FALSE(other.ClientSaidOutOfBand("mack")) << trace();
  // Every chunk acknowledged, the host tells both where the match goes.
  ASSERT_TRUE(q7test::PumpUntil(
      {&relayA, &relayB}, [&]() { return HeardStarting(relayA, "0migrateto") && HeardStarting(relayB, "0migrateto"); },
      q7test::kEngineStartPatienceMs))
      << trace();
  EXPECT_FALSE(HeardStarting(relayA, "disconnect EXE_MIGRATIONABORTED")) << trace();
  EXPECT_FALSE(HeardStarting(relayB, "disconnect EXE_MIGRATIONABORTED")) << trace();
}

}  // namespace
