// A bot a level script gives a goal on the ladder map's platform (128 up, which no walk or jump
// reaches) asks for a path there and follows it on its own: over the floor to the foot of the
// ladder, up the ladder, and off it onto the platform.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot_enter_script.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

// Arguments are pushed last first. #649 AddBot, #702 PrintToConsole; method #33618
// BotSetScriptGoal; "enter" (bot_enter_script.h) brings the bot into the world. The bot's place
// is printed every 0.1 s for 30 s.
const char* const kMapScript = R"(file maps/mp/mp_testladder
function #615
  CheckParamsEnd
  ThreadCall climber 0
  Pop
  End
function climber
  CreateLocal bot
  CreateLocal tries
  CheckParamsEnd
  PushString "climber"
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
  PushString "climber starts at "
  CallBuiltin2 #702
  Pop
  PushString "guard"
  PushFloat 16
  PushVector 384 0 128
  PushLocal bot
  CallBuiltinMethod3 #33618
  PushString "goal taken "
  CallBuiltin2 #702
  Pop
  PushZero
  SetLocal tries
walk:
  EvalLocalObject bot
  EvalObjectField origin
  PushString "climber at "
  CallBuiltin2 #702
  Pop
  EvalLocalRef tries
  IncField
  PushLocal tries
  PushInt 300
  Less
  JumpIfFalse done
  PushFloat 0.1
  Wait
  LoopBack walk
done:
  PushString "climber done"
  CallBuiltin1 #702
  Pop
  End
)";

// The platform's top: x from 256, 128 up; the ladder's face: x = 240, y within 32 of 0.
bool OnPlatform(const Place& p) { return p.z > 127.0f && p.x > 256.0f; }
bool OnLadder(const Place& p) { return p.z > 16.0f && p.z < 112.0f && p.x > 200.0f && p.x < 240.0f && p.y > -32.0f && p.y < 32.0f; }

TEST(EngineBotLadderRunTest, ABotGivenAGoalOnThePlatformClimbsTheLadderOntoIt) {
  q7test::TestZoneFolder folder("bot_ladder");
  const std::string zone = folder.BuildMapScriptZone(WithBotEnterFunction(kMapScript), "mp_testladder");
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess engine("bot_ladder",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+map", "mp_testladder",
                        "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone});
  ASSERT_TRUE(engine.Started());
  const auto arrived = [&] {
    for (const Place& p : Places(engine.Stdout(), "climber at ")) {
      if (OnPlatform(p)) return true;
    }
    return false;
  };
  EXPECT_TRUE(q7test::WaitUntil(
      [&] {
        const std::string out = engine.Stdout();
        return arrived() || out.find("climber done") != std::string::npos ||
               out.find("bot never ready") != std::string::npos || !engine.Running();
      },
      q7test::kEngineStartPatienceMs + 30000, 100))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string out = engine.Stdout();
  EXPECT_NE(out.find("goal taken 1"), std::string::npos) << out;
  const std::vector<Place> start = Places(out, "climber starts at ");
  ASSERT_EQ(start.size(), 1u) << out;
  EXPECT_LT(start[0].z, 1.0f) << "the bot should start on the floor\n" << out;
  const std::vector<Place> walk = Places(out, "climber at ");
  ASSERT_FALSE(walk.empty()) << out;
  EXPECT_TRUE(OnPlatform(walk.back())) << out;
  // It got up by the ladder: in front of its face, off the floor and below the top.
  bool climbed = false;
  for (const Place& p : walk) climbed |= OnLadder(p);
  EXPECT_TRUE(climbed) << out << engine.Stderr();
}

}  // namespace
