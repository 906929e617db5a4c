// The string, vector, effect and player-data builtins as the running engine reaches them: the
// test map's script (a zone of the test's own, patch_common_mp, loaded with common_mp) prints
// what they return with developer_script on, and the VM names the refused call of a looping
// effect that would repeat faster than every millisecond.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

namespace fs = std::filesystem;
using q7test::EngineProcess;

// Arguments are pushed last first; each result is printed as PrintToConsole (#702) prints it.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  PushInt 4
  PushInt 2
  PushString "abcdef"
  CallBuiltin3 #290
  CallBuiltin1 #702
  Pop
  PushString "MiXeD"
  CallBuiltin1 #291
  CallBuiltin1 #702
  Pop
  PushVector 0 0 0
  CallBuiltin1 #276
  CallBuiltin1 #702
  Pop
  PushFloat 0.5
  PushFloat 800
  PushFloat 100
  CallBuiltin3 #556
  CallBuiltin1 #702
  Pop
  PushString "b"
  PushString "a"
  CallBuiltin2 #293
  CallBuiltin1 #702
  Pop
  PushVector 0 0 0
  PushFloat 0.0004
  PushInt 1
  CallBuiltin3 #341
  Pop
  End
)";

// Once a player is in the game (the first slot in use): three members of its ranked match data
// written by member name (an int, a struct member of an enum-indexed array, an enum member of
// an array element), each read back, then the same member of the private-match data, which is
// apart.
const char* const kPlayerDataScript = R"(file maps/mp/mp_testmap
function #615
  CreateLocal p
  CreateLocal n
  CheckParamsEnd
find:
  PushFloat 0.1
  Wait
  PushZero
  SetLocal n
scan:
  PushLocal n
  CallBuiltin1 #64
  SetLocal p
  PushLocal p
  CallBuiltin1 #47
  JumpIfTrue found
  EvalLocalRef n
  IncField
  PushLocal n
  PushInt 18
  Less
  JumpIfFalse again
  LoopBack scan
again:
  LoopBack find
found:
  PushInt 1234
  PushString "experience"
  PushString "rankedMatchData"
  PushLocal p
  CallBuiltinMethod3 #33347
  Pop
  PushInt 7
  PushString "kills"
  PushString "smg"
  PushString "weaponStats"
  PushString "rankedMatchData"
  PushLocal p
  CallBuiltinMethod5 #33347
  Pop
  PushString "sniper"
  PushString "primaryClass"
  PushInt 2
  PushString "customClasses"
  PushString "rankedMatchData"
  PushLocal p
  CallBuiltinMethod5 #33347
  Pop
  PushString "experience"
  PushString "rankedMatchData"
  PushLocal p
  CallBuiltinMethod2 #33318
  CallBuiltin1 #702
  Pop
  PushString "kills"
  PushString "smg"
  PushString "weaponStats"
  PushString "rankedMatchData"
  PushLocal p
  CallBuiltinMethod4 #33318
  CallBuiltin1 #702
  Pop
  PushString "primaryClass"
  PushInt 2
  PushString "customClasses"
  PushString "rankedMatchData"
  PushLocal p
  CallBuiltinMethod4 #33318
  CallBuiltin1 #702
  Pop
  PushString "experience"
  PushString "privateMatchData"
  PushLocal p
  CallBuiltinMethod2 #33318
  CallBuiltin1 #702
  Pop
  PushString "done"
  CallBuiltin1 #702
  Pop
  End
)";

class EngineBuiltinRunTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // The test's patch zone with the map script.
  void BuildZone(const char* script) {
    dir_ = fs::temp_directory_path() / ("q7_builtin_zone_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    zone_ = q7test::BuildTestZone(dir_, "patch_common_mp", {{"map.gsa", script}},
                                  "scriptfile maps/mp/mp_testmap map.gsa\n");
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (dir_ / "zonetool.txt");
  }

  fs::path dir_;
  std::string zone_;
};

TEST_F(EngineBuiltinRunTest, TheMapScriptPrintsWhatTheBuiltinsReturn) {
  ASSERT_NO_FATAL_FAILURE(BuildZone(kMapScript));
  EngineProcess engine("builtins",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "dm", "+map", "mp_testmap", "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone_});
  ASSERT_TRUE(engine.Started());
  // The looping effect's call, line 32 of the script.
  const std::string refusal = "script runtime error: maps/mp/mp_testmap::#615, CallBuiltin3 (map.gsa:32)";
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return engine.Stderr().find(refusal) != std::string::npos || !engine.Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << engine.Stderr();
  EXPECT_NE(engine.Stderr().find(refusal), std::string::npos) << "a repeat of 0.0004 s is refused\n" << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string out = engine.Stdout();
  const std::string expected = "cd\nmixed\n(0, 0, 0)\n-50\n-1\n";
  EXPECT_NE(out.find(expected), std::string::npos) << out;
}

// The bundled player-data definitions reach the running server: what a script stores by
// member name in a player's data it reads back by the same names.
TEST_F(EngineBuiltinRunTest, PlayerDataReadsBackWhatTheScriptStoredByMemberName) {
  ASSERT_NO_FATAL_FAILURE(BuildZone(kPlayerDataScript));
  uint16_t port = 0;
  std::unique_ptr<EngineProcess> server =
      q7test::StartListenServer(&port, {"+set", "developer_script", "1", "+set", "g_gametype", "war"}, "mp_testmap",
                                {}, {zone_}, q7test::EngineStdout::kFile);
  ASSERT_NE(server, nullptr);
  q7test::EngineRelay relay(port);
  // The player loads the server's zones, the test's patch zone among them.
  EngineProcess player("player", {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"},
                       q7test::EngineStdout::kNull, std::vector<std::string>{zone_});
  ASSERT_TRUE(player.Started());
  ASSERT_TRUE(q7test::PumpUntil(
      {&relay}, [&] { return server->Stdout().find("done\n") != std::string::npos || !server->Running(); },
      q7test::kEngineStartPatienceMs))
      << server->Stdout() << server->Stderr() << "\nplayer:\n" << player.Stderr();
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  const std::string out = server->Stdout();
  EXPECT_NE(out.find("1234\n7\nsniper\n0\ndone\n"), std::string::npos) << out << server->Stderr();
  EXPECT_EQ(server->Stderr().find("script runtime error"), std::string::npos) << server->Stderr();
}

}  // namespace
