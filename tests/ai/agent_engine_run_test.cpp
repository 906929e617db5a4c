// Agents made by a level script on a listen server take entity numbers from 18 on, and a
// player's snapshots carry each agent's networked state.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ai/agent/agent_pool.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

// Arguments are pushed last first. #368 AllocAgent, #47 IsDefined, #702 PrintToConsole; method
// #33205 GetEntityNumber.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall agents 0
  Pop
  End
function agents
  CreateLocal a
  CreateLocal b
  CheckParamsEnd
  CallBuiltin0 #368
  SetLocal a
  CallBuiltin0 #368
  SetLocal b
  PushLocal a
  CallBuiltinMethod0 #33205
  PushString "agent number "
  CallBuiltin2 #702
  Pop
  PushLocal b
  CallBuiltinMethod0 #33205
  PushString "agent number "
  CallBuiltin2 #702
  Pop
  PushString "agents done"
  CallBuiltin1 #702
  Pop
  End
)";

// Collects the integer after each occurrence of label, in output order: "agent number 18", then
// "agent number 19" gives {18, 19}. atoi stops at the first non-digit, so the rest of the line
// does no harm, and a label with no number after it yields 0. The label must not be empty, because
// the search moves on by its length.
std::vector<int> Numbers(const std::string& out, const std::string& label) {
  std::vector<int> numbers;
  for (size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + label.size())) {
    numbers.push_back(std::atoi(out.c_str() + at + label.size()));
  }
  return numbers;
}

TEST(EngineAgentRunTest, ScriptMadeAgentsAreEntities18AndUpAndSnapshotsCarryTheirState) {
  q7test::TestZoneFolder folder("agent_run");
  const std::string zone = folder.BuildMapScriptZone(kMapScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  // "30" is above the pool: the limit is 24.
  auto server = q7test::LaunchListenServer(
      {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+set", "scr_war_maxagents", "30"}, "mp_testmap",
      {}, {zone}, q7test::EngineStdout::kFile);
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(q7test::AwaitListenServer(server.get(), &port)) << server->Stdout() << server->Stderr();
  // The wait also ends when the server process dies, so an early exit shows up at once in the
  // number check below instead of using up the whole patience. The script prints "agents done"
  // last, so both numbers are already in the output by then.
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return server->Stdout().find("agents done") != std::string::npos || !server->Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << server->Stderr();
  EXPECT_EQ(Numbers(server->Stdout(), "agent number "), (std::vector<int>{18, 19})) << server->Stdout();

  q7test::EngineRelay relay(port);
  // The player connects to the relay's port, not the server's, so that the relay's reader sees the
  // snapshots on their way.
  q7test::EngineProcess player("agent_player", {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"},
                               q7test::EngineStdout::kNull, std::vector<std::string>{zone});
  ASSERT_TRUE(player.Started());
  // Latest() may be null until a first snapshot is read. Both agents must be in the same frame,
  // not spread over two.
  const auto carried = [&]() {
    const svtest::ClientFrame* f = relay.reader.Latest();
    return f && f->agents.count(18) && f->agents.count(19);
  };
  ASSERT_TRUE(q7test::PumpUntil({&relay}, carried, q7test::kEngineStartPatienceMs))
      << "the snapshots carry both agents\nplayer:\n" << player.Stderr() << "\nserver:\n" << server->Stderr()
      << relay.Trace();
  // No pumping happens after the predicate held, so this is still a frame with both agents and
  // at() finds them.
  const svtest::ClientFrame* f = relay.reader.Latest();
  EXPECT_EQ(f->agents.size(), 2u);
  for (int n : {18, 19}) {
    // A copy, because f points to const data and AgentState_Team is handed a pointer to a mutable
    // state.
    AgentState state = f->agents.at(n);
    EXPECT_EQ(state.agentNum, n);
    EXPECT_EQ(AgentState_Team(&state), 3) << "a new agent is a spectator until its team is set";
  }
  // The player quits first, while its server is still running.
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
