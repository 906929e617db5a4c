// Bots a level script adds without a name are named from the engine's "mp/namesTable.csv": a
// player who joins sees two different names of its bot rows in the bots' client states.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "bot_enter_script.h"
#include "server/sv_test_client.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

// #649 AddBot with an empty name, twice; both enter the world (bot_enter_script.h).
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall bots 0
  Pop
  End
function bots
  CreateLocal a
  CreateLocal b
  CheckParamsEnd
  PushString ""
  CallBuiltin1 #649
  SetLocal a
  PushString ""
  CallBuiltin1 #649
  SetLocal b
  PushMarker
  PushLocal a
  Call enter
  Pop
  PushMarker
  PushLocal b
  Call enter
  Pop
  PushString "bots done"
  CallBuiltin1 #702
  Pop
  End
)";

// The names of the table's rows whose key begins with "bot".
std::set<std::string> TableNames() {
  // A file that can't be opened makes getline fail at once and gives an empty set, which the size
  // check at the start of the test turns into a failure.
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/mp/namesTable.csv");
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    // rfind at position 0 matches a prefix only, so rows with other keys drop out. The name is
    // everything after the first comma: in "bot1,Alpha" the comma is at index 4 and the name
    // starts at 5.
    if (line.rfind("bot", 0) == 0 && comma != std::string::npos) names.insert(line.substr(comma + 1));
  }
  return names;
}

// The player name a snapshot carries in a client state.
std::string NameOf(const ClientState& cs) {
  const char* text = reinterpret_cast<const char*>(&cs.csMember48);
  // The text starts at csMember48 and takes at most 32 bytes. strnlen ends it at the terminator,
  // or at the limit if there is none.
  return std::string(text, strnlen(text, 32));
}

TEST(EngineBotNamesRunTest, UnnamedBotsTakeDifferentNamesFromTheNamesTable) {
  const std::set<std::string> table = TableNames();
  // Two bots can't get different names from fewer than two rows.
  ASSERT_GE(table.size(), 2u);
  q7test::TestZoneFolder folder("bot_names");
  const std::string zone = folder.BuildMapScriptZone(WithBotEnterFunction(kMapScript));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "developer_script", "1", "+set", "g_gametype", "war"},
                                          "mp_testmap", {}, {zone}, q7test::EngineStdout::kFile);
  ASSERT_NE(server, nullptr);
  // The script prints this text after both enter calls, so the client starts only once the bots
  // are in. A server that exits also ends the wait, without sitting out the patience.
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return server->Stdout().find("bots done") != std::string::npos || !server->Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << server->Stderr();
  q7test::EngineRelay relay(port);
  // The client connects to the relay's port, not the server's, so its traffic passes the reader
  // the test takes frames from.
  q7test::EngineProcess client("bot_names_client",
                               {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"},
                               q7test::EngineStdout::kNull, std::vector<std::string>{zone});
  ASSERT_TRUE(client.Started());
  // Polled while the relay pumps: there may be no frame yet, or one where a bot's client state is
  // absent or its name still empty.
  const auto bothNamed = [&] {
    const svtest::ClientFrame* f = relay.reader.Latest();
    if (!f) return false;
    const auto a = f->clients.find(0), b = f->clients.find(1);
    return a != f->clients.end() && b != f->clients.end() && !NameOf(a->second).empty() &&
           !NameOf(b->second).empty();
  };
  ASSERT_TRUE(q7test::PumpUntil({&relay}, bothNamed, q7test::kEngineStartPatienceMs))
      << client.Stderr() << relay.Trace() << "\nserver:\n" << server->Stderr();
  const svtest::ClientFrame* f = relay.reader.Latest();
  const std::string first = NameOf(f->clients.at(0)), second = NameOf(f->clients.at(1));
  EXPECT_EQ(table.count(first), 1u) << first;
  EXPECT_EQ(table.count(second), 1u) << second;
  // The two table checks would also pass if both bots had been given the same name.
  EXPECT_NE(first, second);
  client.Send("disconnect");
  EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
