// The execution loop over assembled programs: calls, returns, builtins, operators, fields,
// switches, script errors and their recovery, the depth limits and the runaway-loop guard.

#include <gtest/gtest.h>

#include "script/scr_program_support.h"

namespace {

class ExecTest : public ScriptProgramTest {};

TEST_F(ExecTest, CallsAFunctionAndPrintsItsResult) {
  Run(R"(
file maps/demo
function main
  CheckParamsEnd
  PushMarker
  PushInt 5
  Call double
  CallBuiltin1 print
  Pop
  End
function double
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal n
  PushLocal n
  Plus
  Return
)", "maps/demo", "main");
  EXPECT_EQ(Printed(), "10\n");
  ExpectStackEmpty();
  ExpectBalanced();
}

}  // namespace
