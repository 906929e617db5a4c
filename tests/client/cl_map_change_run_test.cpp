// Maps that change without end, between real processes on 127.0.0.1: a listen server changes
// between the two test maps twenty times ("map" on its console), with fast restarts
// ("map_restart") between some of the changes, while an engine client stays connected behind
// a relay and follows every change. Each change reaches the client as a new game state of the
// new map with snapshots after it; in the end the server still serves the last map, neither
// process ran out of any asset pool, and both quit cleanly.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/sv_test_client.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;
using q7test::EngineRelay;

constexpr int kChanges = 20;

TEST(EngineMapChangeRunTest, TwentyMapChangesWithRestartsEndServingTheLastMap) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  ASSERT_NE(server, nullptr);
  EngineRelay relay(port);
  auto client = std::make_unique<EngineProcess>(
      "client", std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"});
  auto trace = [&]() { return "\nserver:\n" + server->Stderr() + "\nclient:\n" + client->Stderr() + relay.Trace(); };
  auto pump = [&](const std::function<bool()>& condition) {
    return q7test::PumpUntil({&relay}, condition, q7test::kEngineStartPatienceMs);
  };
  // Snapshots of the game state read last: the client plays on the map it names.
  auto playing = [&](const std::string& map, int gameStates) {
    return relay.reader.gameState.count > gameStates && relay.reader.gameState.mapName == map &&
           relay.reader.Latest() != nullptr;
  };
  // The server tells its clients of a fast restart out of band.
  auto fastRestarts = [&]() {
    int n = 0;
    for (const std::vector<uint8_t>& o : relay.reader.oob) n += std::string(o.begin(), o.end()).c_str() == std::string("fastrestart");
    return n;
  };
  ASSERT_TRUE(pump([&]() { return playing("mp_testmap", 0); })) << trace();

  std::string map = "mp_testmap";
  for (int change = 1; change <= kChanges; change++) {
    SCOPED_TRACE("change " + std::to_string(change));
    map = change % 2 ? "mp_testmap2" : "mp_testmap";
    const int gameStates = relay.reader.gameState.count;
    server->Send("map " + map);
    ASSERT_TRUE(pump([&]() { return playing(map, gameStates); })) << "the client follows to " << map << trace();
    if (change % 3 == 0) {
      // A fast restart on the new map: the client stays and is told, and snapshots go on.
      const size_t snapshots = relay.reader.snapshotMessages.size();
      const int restarts = fastRestarts();
      server->Send("map_restart");
      ASSERT_TRUE(pump([&]() {
        return fastRestarts() > restarts && relay.reader.snapshotMessages.size() > snapshots + 3;
      })) << trace();
    }
  }
  EXPECT_EQ(map, "mp_testmap");
  EXPECT_EQ(relay.reader.gameState.mapName, map) << "the server serves the last map";
  EXPECT_EQ(relay.reader.errors, 0);
  for (const std::string& log : {server->Stderr(), client->Stderr()}) {
    EXPECT_EQ(log.find("Exceeded limit"), std::string::npos) << log;
  }
  client->Send("disconnect");
  EXPECT_EQ(client->Quit(q7test::kEngineQuitPatienceMs), 0) << client->Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
