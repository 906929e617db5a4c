// The test map's path graph as its level script meets it in the running engine: the path
// distances between places either side of the crate and of the pillar go around them, one
// across open floor is the straight line, and the stairs' top (64 up) and the crate's top, over
// the step beside it, are reached.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

// Arguments are pushed last first. #532 GetPathDistance, #702 PrintToConsole.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  PushVector 240 144 0
  PushVector 48 144 0
  CallBuiltin2 #532
  PushString "path around the crate: "
  CallBuiltin2 #702
  Pop
  PushVector -48 -48 0
  PushVector -336 -48 0
  CallBuiltin2 #532
  PushString "path across the floor: "
  CallBuiltin2 #702
  Pop
  PushVector 176 -320 64
  PushVector 48 -336 0
  CallBuiltin2 #532
  PushString "path up the stairs: "
  CallBuiltin2 #702
  Pop
  PushVector -144 144 0
  PushVector -336 144 0
  CallBuiltin2 #532
  PushString "path around the pillar: "
  CallBuiltin2 #702
  Pop
  PushVector 144 144 64
  PushVector 144 336 0
  CallBuiltin2 #532
  PushString "path onto the crate: "
  CallBuiltin2 #702
  Pop
  End
)";

// The number printed after the label, or NaN.
float Printed(const std::string& out, const std::string& label) {
  const size_t at = out.find(label);
  return at == std::string::npos ? NAN : std::strtof(out.c_str() + at + label.size(), nullptr);
}

TEST(EnginePathRunTest, TheLevelScriptsPathDistancesGoAroundTheCrateAndPillarAndUpTheStairs) {
  q7test::TestZoneFolder folder("path_distance");
  const std::string zone = folder.BuildMapScriptZone(kMapScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess engine("path_distance",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "dm", "+map", "mp_testmap", "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return engine.Stdout().find("path onto the crate: ") != std::string::npos || !engine.Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string out = engine.Stdout();
  // Nodes lie 96 apart on the floor; the crate (128 .. 192 on both axes) stands on the node
  // between the two places, 192 apart: the path takes the two diagonals past its corner.
  EXPECT_NEAR(Printed(out, "path around the crate: "), 2.0f * std::hypot(96.0f, 96.0f), 0.01f) << out;
  EXPECT_NEAR(Printed(out, "path across the floor: "), 288.0f, 0.01f) << out;
  // Up four steps of 16 to the top at 64: longer than the straight line there.
  const float stairs = Printed(out, "path up the stairs: ");
  EXPECT_GT(stairs, std::hypot(128.0f, 16.0f, 64.0f)) << out;
  EXPECT_LT(stairs, 400.0f) << out;
  // The pillar (-256 .. -192, 128 .. 192, floor to ceiling) takes the node between its places.
  EXPECT_NEAR(Printed(out, "path around the pillar: "), 2.0f * std::hypot(96.0f, 96.0f), 0.01f) << out;
  // The crate's top (64 up) is two jumps of 32 away: onto the step on its north side, then up.
  const float crate = Printed(out, "path onto the crate: ");
  EXPECT_GT(crate, std::hypot(192.0f, 64.0f)) << out;
  EXPECT_LT(crate, 300.0f) << out;
}

}  // namespace
