// A script's map restart in the running engine: the test map's script (a zone of the test's
// own, patch_common_mp, loaded with common_mp) sets a team score, prints it, restarts the map
// and asks a second time in the same frame; the map comes back without its team score and the
// script, told by a setting that it ran before, prints it once more.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

// GetDvarInt #58, SetDvar #52, GetTeamScore #351, SetTeamScore #352, MapRestart #365 and
// PrintToConsole #702; arguments are pushed last first.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  PushString "scr_q7_restarted"
  CallBuiltin1 #58
  JumpIfTrue again
  PushInt 1
  PushString "scr_q7_restarted"
  CallBuiltin2 #52
  Pop
  PushInt 7
  PushString "allies"
  CallBuiltin2 #352
  Pop
  PushString "allies"
  CallBuiltin1 #351
  CallBuiltin1 #702
  Pop
  CallBuiltin0 #365
  Pop
  CallBuiltin0 #365
  Pop
  End
again:
  PushString "allies"
  CallBuiltin1 #351
  CallBuiltin1 #702
  Pop
  PushString "restarted"
  CallBuiltin1 #702
  Pop
  End
)";

class EngineMapRestartRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_ = folder_.BuildMapScriptZone(kMapScript);
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (folder_.Dir() / "zonetool.txt");
  }

  q7test::TestZoneFolder folder_{"restart"};
  std::string zone_;
};

TEST_F(EngineMapRestartRunTest, AScriptRestartsTheMapOnceAndTheTeamScoreStartsAgain) {
  EngineProcess engine("map_restart",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "dm", "+map", "mp_testmap", "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone_});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(q7test::WaitUntil([&] { return engine.Stdout().find("restarted\n") != std::string::npos || !engine.Running(); },
                                q7test::kEngineStartPatienceMs, 100))
      << engine.Stderr();
  // The second restart of the frame, line 21 of the script, is refused.
  const std::string refusal = "script runtime error: maps/mp/mp_testmap::#615, CallBuiltin0 (map.gsa:21)";
  EXPECT_NE(engine.Stderr().find(refusal), std::string::npos) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string out = engine.Stdout();
  EXPECT_NE(out.find("7\n0\nrestarted\n"), std::string::npos) << out;
}

}  // namespace
