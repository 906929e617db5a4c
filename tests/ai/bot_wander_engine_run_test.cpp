// A bot without a goal in a war match on mp_testmap wanders: it walks off its spawn point toward
// random path nodes and keeps going; the level script's random node for bots is one of the map's
// path nodes.
#include <gtest/gtest.h>

#include <algorithm>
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

// Arguments are pushed last first. #649 AddBot, #702 PrintToConsole, #655 the random node for
// bots from an origin facing along angles. The bot is added as the level starts and sampled every
// half second for 6 s once it is in the world; then the random node from its place is printed.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall bots 0
  Pop
  End
function bots
  CreateLocal a
  CreateLocal i
  CreateLocal n
  CheckParamsEnd
  PushString "rover"
  CallBuiltin1 #649
  SetLocal a
  PushString "axis"
  PushLocal a
  EvalObjectFromTop
  EvalObjectFieldRef team
  SetField
  PushMarker
  PushLocal a
  Call enter
  Pop
  PushZero
  SetLocal i
sample:
  EvalLocalObject a
  EvalObjectField origin
  PushString "at "
  CallBuiltin2 #702
  Pop
  PushFloat 0.5
  Wait
  EvalLocalRef i
  IncField
  PushLocal i
  PushInt 13
  Less
  JumpIfFalse done
  LoopBack sample
done:
  PushVector 0 0 0
  EvalLocalObject a
  EvalObjectField origin
  CallBuiltin2 #655
  SetLocal n
  EvalLocalObject n
  EvalObjectField origin
  PushString "node at "
  CallBuiltin2 #702
  Pop
  PushString "bots done"
  CallBuiltin1 #702
  Pop
  End
)";

TEST(EngineBotRunTest, ABotWithoutAGoalWandersOffItsSpawnPoint) {
  q7test::TestZoneFolder folder("bot_wander");
  const std::string zone = folder.BuildMapScriptZone(WithBotEnterFunction(kMapScript));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess engine(
      "bot_wander", {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+map", "mp_testmap", "+unattended"},
      q7test::EngineStdout::kFile, std::vector<std::string>{zone});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(
      q7test::WaitUntil([&] { return engine.Stdout().find("bots done") != std::string::npos || !engine.Running(); },
                        q7test::kEngineStartPatienceMs, 100))
      << engine.Stdout() << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string out = engine.Stdout();
  ASSERT_EQ(out.find("bot never ready"), std::string::npos) << out;

  std::vector<std::vector<float>> at;
  for (size_t p = out.find("\nat ("); p != std::string::npos; p = out.find("\nat (", p + 1)) {
    float v[3];
    if (std::sscanf(out.c_str() + p, "\nat (%f, %f, %f)", &v[0], &v[1], &v[2]) == 3) at.push_back({v[0], v[1], v[2]});
  }
  ASSERT_GE(at.size(), 13u) << out;
  const auto apart = [](const std::vector<float>& a, const std::vector<float>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
  };
  float farthest = 0.0f;
  int moving = 0;
  for (size_t i = 1; i < at.size(); i++) {
    farthest = std::max(farthest, apart(at[i], at[0]));
    moving += apart(at[i], at[i - 1]) > 16.0f;
  }
  EXPECT_GT(farthest, 200.0f) << out;
  EXPECT_GE(moving, 6) << "the bot stands still most of the time\n" << out;
  EXPECT_NE(out.find("node at ("), std::string::npos) << out;
}

}  // namespace
