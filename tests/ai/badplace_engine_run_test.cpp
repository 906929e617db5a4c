// A level script's bad place on the test map as the running engine meets it: the path across
// the open floor goes around the area while it lasts and straight again once it has expired.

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

// Arguments are pushed last first. #32 the cylinder bad place (name, seconds, origin, radius,
// height; no team: axis and allies), #532 GetPathDistance, #702 PrintToConsole.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall measure 0
  Pop
  End
function measure
  CheckParamsEnd
  PushVector -48 -48 0
  PushVector -336 -48 0
  CallBuiltin2 #532
  PushString "before: "
  CallBuiltin2 #702
  Pop
  PushFloat 64
  PushFloat 20
  PushVector -192 -48 0
  PushFloat 0.5
  PushString "blast"
  CallBuiltin5 #32
  Pop
  PushVector -48 -48 0
  PushVector -336 -48 0
  CallBuiltin2 #532
  PushString "during: "
  CallBuiltin2 #702
  Pop
  PushFloat 1
  Wait
  PushVector -48 -48 0
  PushVector -336 -48 0
  CallBuiltin2 #532
  PushString "after: "
  CallBuiltin2 #702
  Pop
  End
)";

// The number printed after the label, or NaN.
float Printed(const std::string& out, const std::string& label) {
  const size_t at = out.find(label);
  return at == std::string::npos ? NAN : std::strtof(out.c_str() + at + label.size(), nullptr);
}

TEST(EngineBadPlaceRunTest, AScriptsBadPlaceTurnsThePathAsideUntilItExpires) {
  q7test::TestZoneFolder folder("bad_place");
  const std::string zone = folder.BuildMapScriptZone(kMapScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess engine("bad_place",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "dm", "+map", "mp_testmap", "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return engine.Stdout().find("after: ") != std::string::npos || !engine.Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string out = engine.Stdout();
  EXPECT_NEAR(Printed(out, "before: "), 288.0f, 0.01f) << out;
  // The link through the area is shut: the path steps off the line and back.
  const float during = Printed(out, "during: ");
  EXPECT_GT(during, 288.5f) << out;
  EXPECT_LT(during, 500.0f) << out;
  EXPECT_NEAR(Printed(out, "after: "), 288.0f, 0.01f) << out;
}

}  // namespace
