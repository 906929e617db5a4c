// Bots added by a level script on a listen server: each waits until its slot may enter the world,
// is made to enter it and comes in as a living player of team deathmatch; put on opposite teams,
// each bot's brain chooses the other as its enemy. Bots the level adds as it starts keep their
// server slots: a player who joins gets a slot of his own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bot_enter_script.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "server/sv_test_client.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

// Arguments are pushed last first. #649 AddBot, #47 IsDefined, #429 IsPlayer, #417 IsAlive,
// #702 PrintToConsole; methods #33813 CanEnterWorld, #33814 ForceEnterWorld, #33205
// GetEntityNumber. A bot that is not ready after 200 tries (10 s), or has no enemy after 100
// (5 s), is reported, not waited on. Once shown, both are given health enough that neither kills
// the other before the other has chosen it: a bot facing away learns of its enemy from the shots. Each bot's lines come in the order the bots were added.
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
  PushString "alpha"
  CallBuiltin1 #649
  SetLocal a
  PushString "bravo"
  CallBuiltin1 #649
  SetLocal b
  PushLocal a
  CallBuiltin1 #47
  PushString "added alpha "
  CallBuiltin2 #702
  Pop
  PushLocal b
  CallBuiltin1 #47
  PushString "added bravo "
  CallBuiltin2 #702
  Pop
  PushString "axis"
  PushLocal a
  EvalObjectFromTop
  EvalObjectFieldRef team
  SetField
  PushString "allies"
  PushLocal b
  EvalObjectFromTop
  EvalObjectFieldRef team
  SetField
  PushMarker
  PushLocal a
  Call enter
  Pop
  PushMarker
  PushLocal b
  Call enter
  Pop
  PushFloat 0.5
  Wait
  PushMarker
  PushLocal a
  Call show
  Pop
  PushMarker
  PushLocal b
  Call show
  Pop
  PushInt 100000
  PushLocal a
  EvalObjectFromTop
  EvalObjectFieldRef health
  SetField
  PushInt 100000
  PushLocal b
  EvalObjectFromTop
  EvalObjectFieldRef health
  SetField
  PushMarker
  PushLocal a
  Call watch
  Pop
  PushMarker
  PushLocal b
  Call watch
  Pop
  PushString "bots done"
  CallBuiltin1 #702
  Pop
  End
function show
  CreateLocalFromParam bot
  CheckParamsEnd
  PushLocal bot
  CallBuiltin1 #429
  PushString "bot player "
  CallBuiltin2 #702
  Pop
  PushLocal bot
  CallBuiltin1 #417
  PushString "bot alive "
  CallBuiltin2 #702
  Pop
  EvalLocalObject bot
  EvalObjectField health
  PushString "bot health "
  CallBuiltin2 #702
  Pop
  PushLocal bot
  CallBuiltinMethod0 #33205
  PushString "bot number "
  CallBuiltin2 #702
  Pop
  EvalLocalObject bot
  EvalObjectField team
  PushString "bot team "
  CallBuiltin2 #702
  Pop
  End
function watch
  CreateLocalFromParam bot
  CreateLocal tries
  CheckParamsEnd
  PushZero
  SetLocal tries
again:
  EvalLocalObject bot
  EvalObjectField enemy
  CallBuiltin1 #47
  JumpIfTrue seen
  EvalLocalRef tries
  IncField
  PushLocal tries
  PushInt 100
  Less
  JumpIfFalse never
  PushFloat 0.05
  Wait
  LoopBack again
seen:
  EvalLocalObject bot
  EvalObjectField enemy
  CallBuiltinMethod0 #33205
  PushString "bot enemy "
  CallBuiltin2 #702
  Pop
  End
never:
  PushString "bot no enemy"
  CallBuiltin1 #702
  Pop
  End
)";

// How many times the text stands in the output.
int Count(const std::string& out, const std::string& text) {
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) n++;
  return n;
}

// The numbers printed after each of the label's lines, in order.
std::vector<int> Numbers(const std::string& out, const std::string& label) {
  std::vector<int> numbers;
  for (size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + label.size())) {
    numbers.push_back(std::atoi(out.c_str() + at + label.size()));
  }
  return numbers;
}

TEST(EngineBotRunTest, ScriptAddedBotsEnterAsLivingPlayersAndChooseEachOtherAsEnemies) {
  q7test::TestZoneFolder folder("bot_run");
  const std::string zone = folder.BuildMapScriptZone(WithBotEnterFunction(kMapScript));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess engine("bot_run",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+map", "mp_testmap", "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return engine.Stdout().find("bots done") != std::string::npos || !engine.Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string out = engine.Stdout();
  EXPECT_NE(out.find("added alpha 1"), std::string::npos) << out;
  EXPECT_NE(out.find("added bravo 1"), std::string::npos) << out;
  for (const char* line : {"bot entered", "bot player 1", "bot alive 1", "bot health 100"}) {
    EXPECT_EQ(Count(out, line), 2) << line << "\n" << out;
  }
  EXPECT_NE(out.find("bot team axis"), std::string::npos) << out;
  EXPECT_NE(out.find("bot team allies"), std::string::npos) << out;
  const std::vector<int> numbers = Numbers(out, "bot number ");
  const std::vector<int> enemies = Numbers(out, "bot enemy ");
  ASSERT_EQ(numbers.size(), 2u) << out;
  EXPECT_NE(numbers[0], numbers[1]) << out;
  EXPECT_EQ(enemies, (std::vector<int>{numbers[1], numbers[0]})) << out;
}

// The level adds alpha and bravo as it starts, before the map start drops the bots of the last
// level: they keep the first two slots, so a player joining over the network gets another one.
TEST(EngineBotRunTest, BotsTheLevelAddsAsItStartsKeepTheirSlotsWhenAPlayerJoins) {
  q7test::TestZoneFolder folder("bot_slots");
  const std::string zone = folder.BuildMapScriptZone(WithBotEnterFunction(kMapScript));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "developer_script", "1", "+set", "g_gametype", "war"},
                                          "mp_testmap", {}, {zone}, q7test::EngineStdout::kFile);
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return server->Stdout().find("bots done") != std::string::npos || !server->Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << server->Stderr();
  const std::vector<int> bots = Numbers(server->Stdout(), "bot number ");
  ASSERT_EQ(bots, (std::vector<int>{0, 1})) << server->Stdout();
  q7test::EngineRelay relay(port);
  // The client loads the server's patch zone too: the server refuses a client whose zones differ.
  EngineProcess client("bot_slots_client", {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"},
                       q7test::EngineStdout::kNull, std::vector<std::string>{zone});
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(q7test::PumpUntil({&relay}, [&] { return relay.reader.Latest() != nullptr; },
                                q7test::kEngineStartPatienceMs))
      << client.Stderr() << relay.Trace() << "\nserver:\n" << server->Stderr();
  EXPECT_GE(relay.reader.Latest()->ps.clientNum, 2) << "the player took a bot's slot";
  client.Send("disconnect");
  EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
