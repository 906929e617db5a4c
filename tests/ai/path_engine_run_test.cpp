// The test map's path graph as its level script meets it in the running engine: the path
// distances between places either side of the crate and of the pillar go around them, one
// across open floor is the straight line, and the stairs' top (64 up) and the crate's top, over
// the step beside it, are reached.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "test_map_script_run.h"

namespace {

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

TEST(EnginePathRunTest, TheLevelScriptsPathDistancesGoAroundTheCrateAndPillarAndUpTheStairs) {
  const std::string out = RunTestMapScript("path_distance", kMapScript, "path onto the crate: ");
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

// #411 GetEnt, #32857 DisconnectPaths, #32858 ConnectPaths. The block (spawnflag 1) stands on
// the floor between two nodes 96 apart and disconnects paths from the level start.
const char* const kBlockScript = R"(file maps/mp/mp_testmap
function #615
  CreateLocal block
  CheckParamsEnd
  PushString "targetname"
  PushString "block"
  CallBuiltin2 #411
  SetLocal block
  PushVector 432 144 0
  PushVector 336 144 0
  CallBuiltin2 #532
  PushString "path past the standing block: "
  CallBuiltin2 #702
  Pop
  PushLocal block
  CallBuiltinMethod0 #32858
  Pop
  PushVector 432 144 0
  PushVector 336 144 0
  CallBuiltin2 #532
  PushString "path once it connects: "
  CallBuiltin2 #702
  Pop
  PushLocal block
  CallBuiltinMethod0 #32857
  Pop
  PushVector 432 144 0
  PushVector 336 144 0
  CallBuiltin2 #532
  PushString "path once it disconnects again: "
  CallBuiltin2 #702
  Pop
  End
)";

TEST(EnginePathRunTest, ABlockThatDisconnectsPathsIsWalkedAroundUntilItConnects) {
  const std::string out = RunTestMapScript("path_block", kBlockScript, "path once it disconnects again: ");
  // The straight link runs through the block: while it stands the path takes a diagonal to the
  // next row and back.
  const float around = Printed(out, "path past the standing block: ");
  EXPECT_GT(around, 96.0f + 1.0f) << out;
  EXPECT_LT(around, 96.0f + 2.0f * std::hypot(96.0f, 96.0f)) << out;
  EXPECT_NEAR(Printed(out, "path once it connects: "), 96.0f, 0.01f) << out;
  EXPECT_NEAR(Printed(out, "path once it disconnects again: "), around, 0.01f) << out;
}
