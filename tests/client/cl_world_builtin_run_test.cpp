// Precaching, physics pushes and their radius check as the running engine reaches them: the
// test map's script (a zone of the test's own, patch_common_mp, loaded with common_mp) runs at
// level start, where the content's shock file loads, a jolt and an explosion go out, and an
// explosion whose inner radius passes its outer one is refused by name and line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

// Arguments are pushed last first; PrintToConsole (#702) marks how far the script came.
// #328 PrecacheShellShock, #384 PhysicsJolt, #382 PhysicsExplosionSphere.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  PushString "frag_grenade_mp"
  CallBuiltin1 #328
  Pop
  PushVector 0 0 0
  PushFloat 2.6
  PushFloat 10.4
  PushVector 0 0 0
  CallBuiltin4 #384
  Pop
  PushFloat 1
  PushFloat 20
  PushFloat 100
  PushVector 0 0 0
  CallBuiltin4 #382
  Pop
  PushString "pushed"
  CallBuiltin1 #702
  Pop
  PushFloat 1
  PushFloat 200
  PushFloat 100
  PushVector 0 0 0
  CallBuiltin4 #382
  Pop
  End
)";

class EngineWorldBuiltinRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_ = folder_.BuildMapScriptZone(kMapScript);
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (folder_.Dir() / "zonetool.txt");
  }

  q7test::TestZoneFolder folder_{"world_builtin"};
  std::string zone_;
};

TEST_F(EngineWorldBuiltinRunTest, TheLevelStartPrecachesPushesAndRefusesCrossedRadii) {
  EngineProcess engine("world_builtins",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "dm", "+map", "mp_testmap", "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone_});
  ASSERT_TRUE(engine.Started());
  const std::string refusal = "script runtime error: maps/mp/mp_testmap::#615, CallBuiltin4 (map.gsa:26)";
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return engine.Stderr().find(refusal) != std::string::npos || !engine.Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << engine.Stderr();
  const std::string err = engine.Stderr();
  EXPECT_EQ(err.find("shell shock"), std::string::npos) << "the content's shock file loads\n" << err;
  EXPECT_EQ(err.find("(map.gsa:5)"), std::string::npos) << "precaching at level start is allowed\n" << err;
  EXPECT_EQ(err.find("(map.gsa:11)"), std::string::npos) << "the jolt's radii are in order\n" << err;
  EXPECT_EQ(err.find("(map.gsa:17)"), std::string::npos) << "so are the first explosion's\n" << err;
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << err;
  const std::string out = engine.Stdout();
  EXPECT_NE(out.find("pushed\n"), std::string::npos) << out;
}

}  // namespace
