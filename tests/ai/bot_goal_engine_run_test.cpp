// A bot a level script gives a goal on top of the test map's crate (64 up, out of a jump's reach
// from the floor) asks for a path there and follows it on its own: over the floor, a jump onto
// the step of 32 beside the crate, a second jump onto the crate's top.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bot_enter_script.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

// Arguments are pushed last first. #649 AddBot, #702 PrintToConsole; method #33618
// BotSetScriptGoal; "enter" (bot_enter_script.h) brings the bot into the world. The goal is asked
// for twice, then a "hunt" goal (which may not replace "guard") elsewhere; the bot's place is
// printed every 0.1 s for 20 s.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall walker 0
  Pop
  End
function walker
  CreateLocal bot
  CreateLocal tries
  CheckParamsEnd
  PushString "walker"
  CallBuiltin1 #649
  SetLocal bot
  PushString "axis"
  PushLocal bot
  EvalObjectFromTop
  EvalObjectFieldRef team
  SetField
  PushMarker
  PushLocal bot
  Call enter
  Pop
  PushFloat 0.5
  Wait
  EvalLocalObject bot
  EvalObjectField origin
  PushString "walker starts at "
  CallBuiltin2 #702
  Pop
  PushString "guard"
  PushFloat 16
  PushVector 160 160 64
  PushLocal bot
  CallBuiltinMethod3 #33618
  PushString "goal taken "
  CallBuiltin2 #702
  Pop
  PushString "guard"
  PushFloat 16
  PushVector 160 160 64
  PushLocal bot
  CallBuiltinMethod3 #33618
  PushString "same goal taken "
  CallBuiltin2 #702
  Pop
  PushString "hunt"
  PushFloat 16
  PushVector 0 0 0
  PushLocal bot
  CallBuiltinMethod3 #33618
  PushString "hunt over guard taken "
  CallBuiltin2 #702
  Pop
  PushZero
  SetLocal tries
walk:
  EvalLocalObject bot
  EvalObjectField origin
  PushString "walker at "
  CallBuiltin2 #702
  Pop
  EvalLocalRef tries
  IncField
  PushLocal tries
  PushInt 200
  Less
  JumpIfFalse done
  PushFloat 0.1
  Wait
  LoopBack walk
done:
  PushString "walker done"
  CallBuiltin1 #702
  Pop
  End
)";

bool OnCrate(const Place& p) { return p.z > 63.0f && std::fabs(p.x - 160.0f) <= 32.0f && std::fabs(p.y - 160.0f) <= 32.0f; }

TEST(EngineBotGoalRunTest, ABotGivenAGoalOnTheCrateJumpsUpTheStepAndTheCrate) {
  q7test::TestZoneFolder folder("bot_goal");
  const std::string zone = folder.BuildMapScriptZone(WithBotEnterFunction(kMapScript));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess engine("bot_goal",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+map", "mp_testmap", "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone});
  ASSERT_TRUE(engine.Started());
  const auto arrived = [&] {
    for (const Place& p : Places(engine.Stdout(), "walker at ")) {
      if (OnCrate(p)) return true;
    }
    return false;
  };
  EXPECT_TRUE(q7test::WaitUntil(
      [&] {
        const std::string out = engine.Stdout();
        return arrived() || out.find("walker done") != std::string::npos ||
               out.find("bot never ready") != std::string::npos || !engine.Running();
      },
      q7test::kEngineStartPatienceMs + 20000, 100))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string out = engine.Stdout();
  EXPECT_NE(out.find("goal taken 1"), std::string::npos) << out;
  // The same goal again and a lower goal type are refused; the walk to the first goes on.
  EXPECT_NE(out.find("same goal taken 0"), std::string::npos) << out;
  EXPECT_NE(out.find("hunt over guard taken 0"), std::string::npos) << out;
  const std::vector<Place> start = Places(out, "walker starts at ");
  ASSERT_EQ(start.size(), 1u) << out;
  EXPECT_LT(start[0].z, 1.0f) << "the bot should start on the floor\n" << out;
  const std::vector<Place> walk = Places(out, "walker at ");
  ASSERT_FALSE(walk.empty()) << out;
  EXPECT_TRUE(OnCrate(walk.back())) << out;
  // On its way it stood on the step (32 up) before the crate's top.
  bool onStep = false;
  for (const Place& p : walk) onStep |= p.z > 31.0f && p.z < 33.0f;
  EXPECT_TRUE(onStep) << out;
}

}  // namespace
