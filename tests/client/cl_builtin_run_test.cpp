// The string, vector and effect builtins as the running engine reaches them: the test map's
// script (a zone of the test's own, patch_common_mp, loaded with common_mp) prints what they
// return with developer_script on, and the VM names the refused call of a looping effect that
// would repeat faster than every millisecond.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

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

class EngineBuiltinRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_ = folder_.BuildMapScriptZone(kMapScript);
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (folder_.Dir() / "zonetool.txt");
  }

  q7test::TestZoneFolder folder_{"builtin"};
  std::string zone_;
};

TEST_F(EngineBuiltinRunTest, TheMapScriptPrintsWhatTheBuiltinsReturn) {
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

}  // namespace
