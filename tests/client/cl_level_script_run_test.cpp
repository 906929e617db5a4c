// The running engine's level script, as a content author writes it: the test map's script (a
// zone of the test's own, patch_common_mp, loaded with common_mp) prints, with developer_script
// on, what the builtins answer. Scripts hold entities and HUD elements that go away, call the rows
// whose handlers live in the script VM and the missile guidance, and set a player's settings.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

// Arguments are pushed last first. Spawn #104, IsDefined #47, IsRemovedEntity #668, PrintToConsole
// #702, NewHudElem #425; methods GetEntityNumber #33205, Delete #32946, destroy (a HUD element's)
// #32906. The listener waits on the deleted entity; a notify to the record that takes its number
// must not reach it.
const char* const kRemovedScript = R"(file maps/mp/mp_testmap
function #615
  CreateLocal e
  CreateLocal n
  CreateLocal e2
  CreateLocal tries
  CreateLocal h
  CreateLocal h2
  CheckParamsEnd
  PushVector 0 0 0
  PushString "script_origin"
  CallBuiltin2 #104
  SetLocal e
  PushInt 7
  PushLocal e
  EvalObjectFromTop
  EvalObjectFieldRef mark
  SetField
  PushLocal e
  ThreadCall listen 1
  Pop
  PushLocal e
  CallBuiltinMethod0 #33205
  SetLocal n
  PushLocal e
  CallBuiltinMethod0 #32946
  Pop
  PushLocal e
  CallBuiltin1 #47
  PushString "deleted defined "
  CallBuiltin2 #702
  Pop
  PushLocal e
  CallBuiltin1 #668
  PushString "deleted removed "
  CallBuiltin2 #702
  Pop
  PushLocal e
  CallBuiltinMethod0 #33205 ; deleted entity number
  CallBuiltin1 #47
  PushString "deleted number defined "
  CallBuiltin2 #702
  Pop
  PushInt 1
  Wait
  PushZero
  SetLocal tries
again:
  PushVector 0 0 0
  PushString "script_origin"
  CallBuiltin2 #104
  SetLocal e2
  PushLocal n
  PushLocal e2
  CallBuiltinMethod0 #33205
  Equal
  JumpIfTrue reused
  EvalLocalRef tries
  IncField
  PushLocal tries
  PushInt 64
  Less
  JumpIfFalse reused
  LoopBack again
reused:
  PushLocal n
  PushLocal e2
  CallBuiltinMethod0 #33205
  Equal
  PushString "same number "
  CallBuiltin2 #702
  Pop
  EvalLocalObject e2
  EvalObjectField mark
  CallBuiltin1 #47
  PushString "new mark defined "
  CallBuiltin2 #702
  Pop
  PushMarker
  PushString "ping"
  PushLocal e2
  Notify
  CallBuiltin0 #425
  SetLocal h
  PushInt 5
  PushLocal h
  EvalObjectFromTop
  EvalObjectFieldRef mark
  SetField
  PushLocal h
  CallBuiltinMethod0 #32906
  Pop
  PushLocal h
  CallBuiltin1 #47
  PushString "destroyed defined "
  CallBuiltin2 #702
  Pop
  PushLocal h
  CallBuiltin1 #668
  PushString "destroyed removed "
  CallBuiltin2 #702
  Pop
  PushLocal h
  CallBuiltinMethod0 #33205 ; destroyed element number
  Pop
  CallBuiltin0 #425
  SetLocal h2
  EvalLocalObject h2
  EvalObjectField mark
  CallBuiltin1 #47
  PushString "new element mark defined "
  CallBuiltin2 #702
  Pop
  PushFloat 0.1
  Wait
  PushString "done"
  CallBuiltin1 #702
  Pop
  End
function listen
  CreateLocalFromParam ent
  CheckParamsEnd
  PushString "ping"
  PushLocal ent
  WaitTill
  PopToFrame
  PushString "listener woken"
  CallBuiltin1 #702
  Pop
  End
)";

// Arguments are pushed last first. Spawn #104, PrintToConsole #702, LaunchWeaponProjectile #115;
// the VM's rows: a new object #415, the loop guard's clock #428; the missile attractors: on an
// entity #419, at a point #420, repellers #421 and #422, delete #423; the missile's credit
// method #33888.
const char* const kBoundScript = R"(file maps/mp/mp_testmap
function #615
  CreateLocal o
  CreateLocal e
  CreateLocal m
  CheckParamsEnd
  CallBuiltin0 #415
  SetLocal o
  PushInt 9
  PushLocal o
  EvalObjectFromTop
  EvalObjectFieldRef k
  SetField
  EvalLocalObject o
  EvalObjectField k
  PushString "object field "
  CallBuiltin2 #702
  Pop
  EvalLocalObject o
  EvalObjectField other
  CallBuiltin1 #47
  PushString "object other field defined "
  CallBuiltin2 #702
  Pop
  CallBuiltin0 #428 ; loop clock
  Pop
  PushVector 0 0 0
  PushString "script_origin"
  CallBuiltin2 #104
  SetLocal e
  PushFloat 500
  PushFloat 100
  PushLocal e
  CallBuiltin3 #419
  PushString "attractor "
  CallBuiltin2 #702
  Pop
  PushFloat 500
  PushFloat 100
  PushVector 0 0 64
  CallBuiltin3 #420
  PushString "point attractor "
  CallBuiltin2 #702
  Pop
  PushFloat 500
  PushFloat 100
  PushLocal e
  CallBuiltin3 #421
  PushString "repeller "
  CallBuiltin2 #702
  Pop
  PushFloat 500
  PushFloat 100
  PushVector 0 0 64
  CallBuiltin3 #422
  PushString "point repeller "
  CallBuiltin2 #702
  Pop
  PushZero
  CallBuiltin1 #423
  Pop
  PushFloat 500
  PushFloat 100
  PushVector 0 0 64
  CallBuiltin3 #420
  PushString "after delete "
  CallBuiltin2 #702
  Pop
  PushFloat 0
  PushFloat 100
  PushVector 0 0 64
  CallBuiltin3 #420 ; no radius
  Pop
  PushVector 0 0 400
  PushVector 0 0 500
  PushString "defaultweapon_mp"
  CallBuiltin3 #115
  SetLocal m
  PushInt 1
  PushLocal m
  CallBuiltinMethod1 #33888 ; credit on a missile
  Pop
  PushInt 1
  PushLocal e
  CallBuiltinMethod1 #33888 ; credit on another entity
  Pop
  PushString "done"
  CallBuiltin1 #702
  Pop
  End
)";

// Once a player is in: GetEntArray #412, SetClientDvar #33529.
const char* const kClientDvarScript = R"(file maps/mp/mp_testmap
function #615
  CreateLocal players
  CreateLocal p
  CheckParamsEnd
look:
  PushFloat 0.1
  Wait
  PushString "classname"
  PushString "player"
  CallBuiltin2 #412
  SetLocal players
  PushLocal players
  Size
  JumpIfTrue found
  LoopBack look
found:
  PushZero
  PushLocal players
  EvalArray
  SetLocal p
  PushString "alpha"
  PushString "voicePrefix"
  PushLocal p
  CallBuiltinMethod2 #33529 ; listed
  Pop
  PushString "beta"
  PushString "g_gametype"
  PushLocal p
  CallBuiltinMethod2 #33529 ; not listed
  Pop
  PushString "done"
  CallBuiltin1 #702
  Pop
  End
)";

// The runtime error the VM reports for the instruction on the script's line that holds the text.
std::string ErrorAt(const char* script, const char* instruction, const char* where) {
  return std::string("script runtime error: maps/mp/mp_testmap::#615, ") + instruction +
         " (map.gsa:" + std::to_string(q7test::ScriptLineOf(script, where)) + ")";
}

class EngineLevelScriptRunTest : public ::testing::Test {
 protected:
  // The engine on the test map with the script as its level script, run until it prints "done";
  // false when it did not get there.
  bool RunUntilDone(const char* script) {
    const std::string zone = folder_.BuildMapScriptZone(script);
    if (zone.empty()) {
      ADD_FAILURE() << "zonetool failed, see " << (folder_.Dir() / "zonetool.txt");
      return false;
    }
    EngineProcess engine("level_script",
                         {"+set", "developer_script", "1", "+set", "g_gametype", "dm", "+map", "mp_testmap",
                          "+unattended"},
                         q7test::EngineStdout::kFile, std::vector<std::string>{zone});
    if (!engine.Started()) return false;
    const bool done = q7test::WaitUntil(
        [&] { return engine.Stdout().find("done\n") != std::string::npos || !engine.Running(); },
        q7test::kEngineStartPatienceMs, 100);
    EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
    out_ = engine.Stdout();
    err_ = engine.Stderr();
    EXPECT_TRUE(done) << err_;
    return done;
  }

  q7test::TestZoneFolder folder_{"level_script"};
  std::string out_;
  std::string err_;
};

TEST_F(EngineLevelScriptRunTest, AGoneEntityOrElementIsARemovedEntityAndItsNumberStartsClean) {
  ASSERT_TRUE(RunUntilDone(kRemovedScript));
  const std::vector<std::string> lines = {"deleted defined 0\n",     "deleted removed 1\n",
                                          "deleted number defined 0\n", "same number 1\n",
                                          "new mark defined 0\n",    "destroyed defined 0\n",
                                          "destroyed removed 1\n",   "new element mark defined 0\n"};
  for (const std::string& line : lines) EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
  EXPECT_EQ(out_.find("listener woken"), std::string::npos) << "a wait on the deleted entity ended with it\n" << out_;
  // A method on a removed entity is a script error.
  for (const char* where : {"deleted entity number", "destroyed element number"}) {
    const std::string error = ErrorAt(kRemovedScript, "CallBuiltinMethod0", where);
    EXPECT_NE(err_.find(error), std::string::npos) << error << "\n" << err_;
  }
}

TEST_F(EngineLevelScriptRunTest, TheVmsRowsAndTheMissileAttractorsAnswerTheirIds) {
  ASSERT_TRUE(RunUntilDone(kBoundScript));
  const std::string expected =
      "object field 9\nobject other field defined 0\nattractor 0\npoint attractor 1\nrepeller 2\npoint repeller 3\n"
      "after delete 0\n";
  EXPECT_NE(out_.find(expected), std::string::npos) << out_;
  // The refusals the rows make, and none where the calls are good.
  EXPECT_NE(err_.find(ErrorAt(kBoundScript, "CallBuiltin3", "no radius")), std::string::npos) << err_;
  EXPECT_NE(err_.find(ErrorAt(kBoundScript, "CallBuiltinMethod1", "credit on another entity")), std::string::npos)
      << err_;
  EXPECT_EQ(err_.find(ErrorAt(kBoundScript, "CallBuiltinMethod1", "credit on a missile")), std::string::npos) << err_;
  EXPECT_EQ(err_.find(ErrorAt(kBoundScript, "CallBuiltin0", "loop clock")), std::string::npos) << err_;
}

// The settings the content's client-data table lists are taken for a player's client; others
// are refused.
TEST_F(EngineLevelScriptRunTest, SetClientDvarTakesTheListedSettingsAndRefusesOthers) {
  const std::string zone = folder_.BuildMapScriptZone(kClientDvarScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder_.Dir() / "zonetool.txt");
  uint16_t port = 0;
  std::unique_ptr<EngineProcess> server =
      q7test::StartListenServer(&port, {"+set", "developer_script", "1", "+set", "g_gametype", "war"}, "mp_testmap", {},
                                {zone}, q7test::EngineStdout::kFile);
  ASSERT_NE(server, nullptr);
  q7test::EngineRelay relay(port);
  EngineProcess player("client_dvar_player", {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"},
                       q7test::EngineStdout::kNull, std::vector<std::string>{zone});
  ASSERT_TRUE(player.Started());
  ASSERT_TRUE(q7test::PumpUntil(
      {&relay}, [&] { return server->Stdout().find("done\n") != std::string::npos || !server->Running(); },
      q7test::kEngineStartPatienceMs))
      << server->Stderr() << "\nplayer:\n" << player.Stderr();
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  const std::string err = server->Stderr();
  EXPECT_EQ(err.find(ErrorAt(kClientDvarScript, "CallBuiltinMethod2", "; listed")), std::string::npos) << err;
  EXPECT_NE(err.find(ErrorAt(kClientDvarScript, "CallBuiltinMethod2", "not listed")), std::string::npos) << err;
}

}  // namespace
