// Player data in the running engine: the bundled definitions reach a listen server, whose map
// script (a zone of the test's own, patch_common_mp, loaded with common_mp on the server and the
// player alike) stores members of a player's data by name and prints what it reads back with
// developer_script on.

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

class EnginePlayerDataRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("q7_playerdata_zone_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    zone_ = q7test::BuildTestZone(dir_, "patch_common_mp", {{"map.gsa", kPlayerDataScript}},
                                  "scriptfile maps/mp/mp_testmap map.gsa\n");
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (dir_ / "zonetool.txt");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string zone_;
};

// The bundled player-data definitions reach the running server: what a script stores by
// member name in a player's data it reads back by the same names.
TEST_F(EnginePlayerDataRunTest, PlayerDataReadsBackWhatTheScriptStoredByMemberName) {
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
