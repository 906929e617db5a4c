// A level script's bad place on the test map as the running engine meets it: the path across
// the open floor goes around the area while it lasts and straight again once it has expired.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "test_map_script_run.h"

namespace {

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

TEST(EngineBadPlaceRunTest, AScriptsBadPlaceTurnsThePathAsideUntilItExpires) {
  const std::string out = RunTestMapScript("bad_place", kMapScript, "after: ");
  EXPECT_NEAR(Printed(out, "before: "), 288.0f, 0.01f) << out;
  // The link through the area is shut: the path steps off the line and back.
  const float during = Printed(out, "during: ");
  EXPECT_GT(during, 288.5f) << out;
  EXPECT_LT(during, 500.0f) << out;
  EXPECT_NEAR(Printed(out, "after: "), 288.0f, 0.01f) << out;
}

}  // namespace
