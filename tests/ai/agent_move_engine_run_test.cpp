// Animated agents that a level script spawns and sends to goals on the test map's floor grid: their
// movement plans a path over the nodes, the scripted agents' state change slides one along and
// walks the other by its animation's root motion, and both arrive with "goal_reached".

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

// Arguments are pushed last first, a method's self after them. #61 GetTime, #327 PrecacheModel,
// #368 AllocAgent, #702 PrintToConsole; methods #32947 SetModel, #33672 agent spawn, #33678 goal
// position. Two agents go 192 units along two rows of nodes: one of "default_anim" (no root
// motion: it slides 3 units a step), one of the scripted agents' class, which walks by its
// animation's root motion at 80 a second.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  PushString "q7_body_mp"
  CallBuiltin1 #327
  Pop
  PushString "slide"
  PushVector -240 -432 0
  PushVector -432 -432 8
  PushString "default_anim"
  ThreadCall agent 4
  Pop
  PushString "walk"
  PushVector -240 -240 0
  PushVector -432 -240 8
  PushString "q7_agent_anim"
  ThreadCall agent 4
  Pop
  End
function agent
  CreateLocalFromParam cls
  CreateLocalFromParam from
  CreateLocalFromParam to
  CreateLocalFromParam label
  CreateLocal a
  CreateLocal start
  CheckParamsEnd
  CallBuiltin0 #368
  SetLocal a
  PushLocal cls
  PushVector 0 0 0
  PushLocal from
  PushLocal a
  CallBuiltinMethod 3 #33672
  Pop
  PushString "q7_body_mp"
  PushLocal a
  CallBuiltinMethod 1 #32947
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
  PushLocal to
  PushLocal a
  CallBuiltinMethod 1 #33678
  Pop
  CallBuiltin0 #61
  SetLocal start
  PushString "goal_reached"
  PushLocal a
  WaitTill
  PopToFrame
  CallBuiltin0 #61
  PushLocal start
  Minus
  PushString " after "
  EvalLocalObject a
  EvalObjectField origin
  PushString " arrived at "
  PushLocal label
  PushString "agent "
  CallBuiltin 6 #702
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
// What an agent printed on arriving: its origin and the level time it took, in ms.
struct Arrival {
  bool found = false;
  float x = 0.0f, y = 0.0f;
  long ms = 0;
};

Arrival FindArrival(const std::string& out, const std::string& label) {
  Arrival a;
  const std::string line = "agent " + label + " arrived at ";
  const size_t at = out.find(line);
  if (at == std::string::npos) return a;
  const std::string rest = out.substr(at + line.size(), out.find('\n', at) - at - line.size());
  // "(x, y, z) after ms"
  a.found = true;
  a.x = std::strtof(rest.c_str() + rest.find('(') + 1, nullptr);
  a.y = std::strtof(rest.c_str() + rest.find(',') + 1, nullptr);
  a.ms = std::strtol(rest.c_str() + rest.find(" after ") + 7, nullptr, 10);
  return a;
}

TEST(EngineAgentRunTest, AnimatedAgentsSlideOrWalkByRootMotionAlongTheirPathsToTheirGoals) {
  q7test::TestZoneFolder folder("agent_move_run");
  const std::string zone = folder.BuildMapScriptZone(kMapScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::LaunchListenServer(
      {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+set", "scr_war_maxagents", "4"}, "mp_testmap",
      {}, {zone}, q7test::EngineStdout::kFile);
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(q7test::AwaitListenServer(server.get(), &port)) << server->Stdout() << server->Stderr();
  // 192 units at 60 a second: about 3.2 s of ticks.
  ASSERT_TRUE(q7test::WaitUntil(
      [&] {
        const std::string out = server->Stdout();
        return (FindArrival(out, "slide").found && FindArrival(out, "walk").found) || !server->Running();
      },
      q7test::kEngineStartPatienceMs, 100))
      << server->Stdout() << server->Stderr();
  const std::string out = server->Stdout();
  const struct {
    const char* label;
    float y;
    long fastestMs, slowestMs;  // 192 units at the agent's speed, give or take the path's start
  } cases[] = {{"slide", -432.0f, 3000, 3600}, {"walk", -240.0f, 2200, 2800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Arrival a = FindArrival(out, c.label);
    ASSERT_TRUE(a.found) << out;
    // Within the arrival radius of the goal.
    EXPECT_NEAR(a.x, -240.0f, 4.0f);
    EXPECT_NEAR(a.y, c.y, 4.0f);
    EXPECT_GE(a.ms, c.fastestMs);
    EXPECT_LE(a.ms, c.slowestMs);
  }
  EXPECT_EQ(out.find("agent bad path"), std::string::npos) << out;
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
