// A bot walking to a goal on the test map's crate that a level script teleports elsewhere drops
// its goal and its route at once ("script_goal_changed", "bad_path") and never reaches the crate.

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

// Arguments are pushed last first. #649 AddBot, #702 PrintToConsole; methods #33618
// BotSetScriptGoal, #33589 SetOrigin. The bot is given the goal, walks for 0.3 s, is set down at
// (-200, -200, 0); its place is printed every 0.1 s for 6 s.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall walker 0
  Pop
  End
function watch
  CreateLocalFromParam e
  CreateLocalFromParam what
  CheckParamsEnd
again:
  PushLocal what
  PushLocal e
  WaitTill
  PopToFrame
  PushLocal what
  PushString "told "
  CallBuiltin2 #702
  Pop
  LoopBack again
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
  PushString "guard"
  PushFloat 16
  PushVector 160 160 64
  PushLocal bot
  CallBuiltinMethod3 #33618
  PushString "goal taken "
  CallBuiltin2 #702
  Pop
  PushFloat 0.3
  Wait
  PushString "script_goal_changed"
  PushLocal bot
  ThreadCall watch 2
  Pop
  PushString "bad_path"
  PushLocal bot
  ThreadCall watch 2
  Pop
  PushFloat 0.05
  Wait
  PushVector -200 -200 0
  PushLocal bot
  CallBuiltinMethod1 #33589
  PushString "teleported"
  CallBuiltin1 #702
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
  PushInt 60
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

// The script's walker calls an enter function that kMapScript does not define, so the text goes
// through WithBotEnterFunction before the zone is built. Everything is then judged from what the
// engine process printed.
TEST(EngineBotReactionsRunTest, ABotTeleportedByTheLevelScriptDropsItsGoalAndRoute) {
  q7test::TestZoneFolder folder("bot_teleport");
  const std::string zone = folder.BuildMapScriptZone(WithBotEnterFunction(kMapScript));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess engine("bot_teleport",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+map", "mp_testmap", "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone});
  ASSERT_TRUE(engine.Started());
  // Three outcomes end the wait: the walk is over, the bot never got ready, or the process is
  // gone. This check therefore fails only on a timeout, and the searches below tell the outcomes
  // apart. Once the bot has entered, the script's own waits come to 0.5 + 0.3 + 0.05 + 59 * 0.1 =
  // 6.75 s, well inside the 15 s added here.
  EXPECT_TRUE(q7test::WaitUntil(
      [&] {
        const std::string out = engine.Stdout();
        return out.find("walker done") != std::string::npos || out.find("bot never ready") != std::string::npos ||
               !engine.Running();
      },
      q7test::kEngineStartPatienceMs + 15000, 100))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  // Read again after the engine has quit, so the checks see the whole output and not the part
  // present when the wait ended.
  const std::string out = engine.Stdout();
  // The 1 is what the goal method returned. Had the goal been refused, there would be nothing to
  // drop and the notifies below would prove nothing.
  ASSERT_NE(out.find("goal taken 1"), std::string::npos) << out;
  ASSERT_NE(out.find("teleported"), std::string::npos) << out;
  // The watchers start 0.3 s after the goal is given, so this line cannot come from the giving of
  // the goal itself.
  EXPECT_NE(out.find("told script_goal_changed"), std::string::npos) << out;
  EXPECT_NE(out.find("told bad_path"), std::string::npos) << out;
  const std::vector<Place> walk = Places(out, "walker at ");
  ASSERT_FALSE(walk.empty()) << out;
  // The script prints the first place right after the teleport without a wait, so the bot can
  // hardly have left -200; the check allows it 50 units.
  EXPECT_LT(walk.front().x, -150.0f) << "set down at -200\n" << out;
  // The goal lies at height 64, so a single place at 63 or above would mean that the bot got up
  // there after all.
  for (const Place& p : walk) EXPECT_LT(p.z, 63.0f) << "never on the crate\n" << out;
}

}  // namespace
