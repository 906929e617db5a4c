// An agent that a level script spawns, puts on a team and damages on a listen server:
// the server tick thinks for it (it falls onto the map's floor from where it was spawned), and
// the damage method takes its health down, the second time below nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

// Arguments are pushed last first, a method's self after them. #368 AllocAgent, #702
// PrintToConsole; methods #33672 agent spawn, #33673 agent damage.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall agents 0
  Pop
  End
function agents
  CreateLocal a
  CheckParamsEnd
  CallBuiltin0 #368
  SetLocal a
  PushVector 0 90 0
  PushVector 0 0 96
  PushLocal a
  CallBuiltinMethod 2 #33672
  Pop
  PushString "axis"
  PushLocal a
  EvalObjectFromTop
  EvalObjectFieldRef team
  SetField
  PushString "axis"
  PushLocal a
  EvalObjectFromTop
  EvalObjectFieldRef agentteam
  SetField
  PushInt 100
  PushLocal a
  EvalObjectFromTop
  EvalObjectFieldRef agenthealth
  SetField
  PushInt 100
  PushLocal a
  EvalObjectFromTop
  EvalObjectFieldRef health
  SetField
  PushFloat 1.0
  Wait
  EvalLocalObject a
  EvalObjectField origin
  PushString "agent origin "
  CallBuiltin2 #702
  Pop
  EvalLocalObject a
  EvalObjectField agentteam
  PushString "agent team "
  CallBuiltin2 #702
  Pop
  PushFloat 0
  PushInt 0
  PushString "torso_upper"
  PushVector 1 0 0
  PushVector 0 0 40
  PushString "none"
  PushString "MOD_RIFLE_BULLET"
  PushInt 0
  PushInt 30
  PushLocal a
  PushLocal a
  PushLocal a
  CallBuiltinMethod 11 #33673
  Pop
  EvalLocalObject a
  EvalObjectField health
  PushString "agent health "
  CallBuiltin2 #702
  Pop
  PushFloat 0
  PushInt 0
  PushString "head"
  PushUndefined
  PushUndefined
  PushString "none"
  PushString "MOD_RIFLE_BULLET"
  PushInt 0
  PushInt 200
  PushLocal a
  PushLocal a
  PushLocal a
  CallBuiltinMethod 11 #33673
  Pop
  PushFloat 0.2
  Wait
  EvalLocalObject a
  EvalObjectField health
  PushString "agent after death "
  CallBuiltin2 #702
  Pop
  PushString "agents done"
  CallBuiltin1 #702
  Pop
  End
)";

std::string After(const std::string& out, const std::string& label) {
  const size_t at = out.find(label);
  if (at == std::string::npos) return "";
  const size_t end = out.find('\n', at);
  return out.substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size());
}

TEST(EngineAgentRunTest, AScriptSpawnedAgentFallsTakesDamageAndDies) {
  q7test::TestZoneFolder folder("agent_script_run");
  const std::string zone = folder.BuildMapScriptZone(kMapScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::LaunchListenServer(
      {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+set", "scr_war_maxagents", "4"}, "mp_testmap",
      {}, {zone}, q7test::EngineStdout::kFile);
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(q7test::AwaitListenServer(server.get(), &port)) << server->Stdout() << server->Stderr();
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return server->Stdout().find("agents done") != std::string::npos || !server->Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << server->Stdout() << server->Stderr();
  const std::string out = server->Stdout();
  // The spawn put it 96 above the origin; a second of ticks let the movement bring it down.
  const std::string origin = After(out, "agent origin ");
  ASSERT_FALSE(origin.empty()) << out;
  const float z = std::strtof(origin.substr(origin.rfind(',') + 1).c_str(), nullptr);
  EXPECT_LT(z, 96.0f) << origin;
  EXPECT_EQ(After(out, "agent team "), "axis") << out;
  EXPECT_EQ(After(out, "agent health "), "70") << out;
  EXPECT_EQ(After(out, "agent after death "), "-130") << out;
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
