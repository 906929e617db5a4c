// An animated agent that a level script spawns with the content's animation class and sends to a
// goal on the test map's floor grid: its movement plans a path over the nodes, the scripted
// agents' state change slides it along, and it arrives with "goal_reached".

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

// Arguments are pushed last first, a method's self after them. #368 AllocAgent, #702
// PrintToConsole; methods #33672 agent spawn, #33678 goal position.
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
  PushString "default_anim"
  PushVector 0 0 0
  PushVector -432 -432 8
  PushLocal a
  CallBuiltinMethod 3 #33672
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
  EvalObjectFieldRef health
  SetField
  PushLocal a
  MethodThreadCall badpath 0
  Pop
  PushFloat 0.2
  Wait
  PushVector -240 -432 0
  PushLocal a
  CallBuiltinMethod 1 #33678
  Pop
  PushString "goal_reached"
  PushLocal a
  WaitTill
  PopToFrame
  EvalLocalObject a
  EvalObjectField origin
  PushString "agent arrived at "
  CallBuiltin2 #702
  Pop
  End
function badpath
  CheckParamsEnd
again:
  PushString "bad_path"
  PushSelf
  WaitTill
  PopToFrame
  PushString "agent bad path"
  CallBuiltin1 #702
  Pop
  LoopBack again
)";

TEST(EngineAgentRunTest, AnAnimatedAgentSlidesAlongItsPathToItsGoal) {
  q7test::TestZoneFolder folder("agent_move_run");
  const std::string zone = folder.BuildMapScriptZone(kMapScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::LaunchListenServer(
      {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+set", "scr_war_maxagents", "4"}, "mp_testmap",
      {}, {zone}, q7test::EngineStdout::kFile);
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(q7test::AwaitListenServer(server.get(), &port)) << server->Stdout() << server->Stderr();
  const std::string label = "agent arrived at ";
  // 192 units at 60 a second: about 3.2 s of ticks.
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return server->Stdout().find(label) != std::string::npos || !server->Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << server->Stdout() << server->Stderr();
  const std::string out = server->Stdout();
  const size_t at = out.find(label);
  ASSERT_NE(at, std::string::npos) << out;
  const std::string origin = out.substr(at + label.size(), out.find('\n', at) - at - label.size());
  // "(x, y, z)": within the arrival radius of the goal.
  const float x = std::strtof(origin.c_str() + origin.find('(') + 1, nullptr);
  const float y = std::strtof(origin.c_str() + origin.find(',') + 1, nullptr);
  EXPECT_NEAR(x, -240.0f, 4.0f) << origin;
  EXPECT_NEAR(y, -432.0f, 4.0f) << origin;
  EXPECT_EQ(out.find("agent bad path"), std::string::npos) << out;
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
