// The execution loop over assembled programs: calls, returns, builtins, operators, fields,
// switches, script errors and their recovery, the depth limits and the runaway-loop guard.

#include <gtest/gtest.h>

#include <string>

#include "script/scr_program_support.h"

namespace {

class ExecTest : public ScriptProgramTest {
 protected:
  // A main function of file "t" around the given lines, and more functions after it.
  static std::string Main(const std::string& body, const std::string& more = "") {
    return "file t\nfunction main\n  CheckParamsEnd\n" + body + "\n  End\n" + more;
  }

  std::string RunMain(const std::string& body, const std::string& more = "") {
    Run(Main(body, more), "t", "main");
    ExpectStackEmpty();
    return Printed();
  }
};

TEST_F(ExecTest, CallsAFunctionAndPrintsItsResult) {
  EXPECT_EQ(RunMain(R"(
  PushMarker
  PushInt 5
  Call double
  CallBuiltin1 print
  Pop
)", R"(
function double
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal n
  PushLocal n
  Plus
  Return
)"),
            "10\n");
  ExpectBalanced();
}

// Each program prints what it leaves; the printed text of undefined is empty.
TEST_F(ExecTest, OperatorsLocalsAndConversions) {
  const struct {
    const char* body;
    const char* printed;
  } cases[] = {
      {"PushInt 7\n PushInt 3\n Minus\n CallBuiltin1 print\n Pop", "4\n"},
      {"PushInt 7\n PushInt 2\n Mod\n CallBuiltin1 print\n Pop", "1\n"},
      {"PushNegU8 3\n PushU16 300\n Multiply\n CallBuiltin1 print\n Pop", "-900\n"},
      {"PushString \"a\"\n PushInt 5\n Plus\n CallBuiltin1 print\n Pop", "a5\n"},
      {"PushInt 1\n PushInt 2\n Less\n PushInt 2\n PushInt 2\n LessEqual\n BitAnd\n CallBuiltin1 print\n Pop", "1\n"},
      {"PushString \"x\"\n PushString \"x\"\n Equal\n CallBuiltin1 print\n Pop", "1\n"},
      {"PushString \"5\"\n PushInt 5\n Equal\n CallBuiltin1 print\n Pop", "\n"},
      {"PushFloat 1.5\n PushInt 1\n Plus\n CallBuiltin1 print\n Pop", "2.5\n"},
      {"PushInt 1\n PushInt 2\n PushInt 3\n BuildVector\n CallBuiltin1 print\n Pop", "(3, 2, 1)\n"},
      {"PushZero\n BoolNot\n CallBuiltin1 print\n Pop", "1\n"},
      {"CreateLocal a\n PushLocal a\n CallBuiltin1 print\n Pop", "\n"},
      {"CreateLocal a\n PushInt 4\n SetLocal a\n PushUndefined\n SetLocal a\n PushLocal a\n CallBuiltin1 print\n Pop",
       "\n"},
      {"PushNewArray\n PushInt 9\n AppendToArray\n PushInt 8\n AppendToArray\n Size\n CallBuiltin1 print\n Pop", "2\n"},
      {"PushZero\n PushNewArray\n PushInt 9\n AppendToArray\n EvalArray\n CallBuiltin1 print\n Pop", "9\n"},
      // Vectors in the byte code, their floats at odd addresses.
      {"PushVector 1 2 3\n PushVector 1 2 3\n Equal\n CallBuiltin1 print\n Pop", "1\n"},
      {"PushInt 1\n PushVector 1 2 3\n EvalArray\n CallBuiltin1 print\n Pop", "2\n"},
      {"PushVector 1 2 3\n PushVector 0.5 4 -1\n Multiply\n CallBuiltin1 print\n Pop", "(0.5, 8, -3)\n"},
      {"PushVector 1 2 3\n PushFloat 2\n Divide\n CallBuiltin1 print\n Pop", "(0.5, 1, 1.5)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(RunMain(c.body), c.printed);
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

// A local or a value, a constant and the integer operation on them, and a store or a jump
// after them, run as one step where the values are integers; each leaves what its separate
// instructions leave, and anything else takes the separate instructions.
TEST_F(ExecTest, IntegerStepsGiveWhatTheirInstructionsGive) {
  const std::string print = "\n CallBuiltin1 print\n Pop";
  const std::string x = "CreateLocal x\n CreateLocal y\n ";  // x is local 1, y local 0
  const struct {
    std::string body;
    const char* printed;
  } cases[] = {
      {x + "PushInt 7\n SetLocal x\n PushLocal x\n PushInt 3\n Plus\n SetLocal x\n PushLocal x" + print, "10\n"},
      {x + "PushInt 7\n SetLocal x\n PushLocal x\n PushU8 3\n Plus\n SetLocal y\n PushLocal y" + print, "10\n"},
      {x + "PushInt 7\n SetLocal x\n PushLocal x\n PushU8 3\n Plus\n SetLocal0\n PushLocal y\n PushLocal x\n Minus" + print,
       "3\n"},
      {x + "PushInt 2147483647\n SetLocal x\n PushLocal x\n PushU8 1\n Plus" + print, "-2147483648\n"},
      {x + "PushInt 7\n SetLocal x\n PushLocal x\n PushU16 300\n Minus" + print, "-293\n"},
      {x + "PushNegU8 7\n SetLocal x\n PushLocal x\n PushU8 3\n Multiply" + print, "-21\n"},
      {x + "PushNegU8 7\n SetLocal x\n PushLocal x\n PushU8 3\n Mod" + print, "-1\n"},
      {x + "PushInt -2147483648\n SetLocal x\n PushLocal x\n PushInt -1\n Mod" + print, "0\n"},
      {"PushInt -2147483648\n PushInt -1\n Mod" + print, "0\n"},
      {"PushInt 9\n PushInt 4\n Mod" + print, "1\n"},
      {"PushInt 9\n PushInt 4\n Less" + print, "0\n"},
      {"PushInt 4\n PushInt 9\n Less\n PushInt 1\n Plus" + print, "2\n"},
      {x + "PushInt 4\n SetLocal x\n PushLocal x\n PushU8 5\n Less" + print, "1\n"},
      {x + "PushInt 5\n SetLocal x\n PushLocal x\n PushU8 5\n LessEqual\n PushLocal x\n PushU8 5\n Greater\n Plus"
           "\n PushLocal x\n PushU8 5\n GreaterEqual\n Plus" + print,
       "2\n"},
      {x + "PushFloat 1.5\n SetLocal x\n PushLocal x\n PushInt 1\n Plus" + print, "2.5\n"},
      {x + "PushString \"a\"\n SetLocal x\n PushLocal x\n PushInt 1\n Plus" + print, "a1\n"},
      {x + "PushInt 3\n SetLocal y\n PushInt 4\n SetLocal x\n PushLocal x\n PushLocal y\n Plus\n SetLocal y\n"
           " PushLocal y" + print,
       "7\n"},
      {x + "PushInt 7\n SetLocal x\n EvalLocalRef x\n IncField\n EvalLocalRef x\n IncField\n PushLocal x" + print,
       "9\n"},
      {x + "PushInt 7\n SetLocal x\n EvalLocalRef x\n DecField\n PushLocal x" + print, "6\n"},
      // A local as the right operand.
      {x + "PushInt 10\n SetLocal x\n PushInt 3\n SetLocal y\n PushLocal x\n PushLocal y\n Minus" + print, "7\n"},
      {x + "PushInt 10\n SetLocal x\n PushInt 3\n SetLocal y\n PushLocal y\n PushLocal x\n Minus\n SetLocal x\n"
           " PushLocal x" + print,
       "-7\n"},
      {x + "PushInt 10\n SetLocal x\n PushInt 3\n SetLocal y\n PushLocal y\n PushLocal x\n Less" + print, "1\n"},
      {x + "PushInt 10\n SetLocal x\n PushFloat 0.5\n SetLocal y\n PushLocal y\n PushLocal x\n Plus" + print, "10.5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(RunMain(c.body), c.printed);
    ExpectBalanced();
    TearDown();
    SetUp();
  }
  // Taken and not taken, at the bounds of each comparison.
  const struct {
    const char* value;
    const char* compare;
    const char* printed;
  } jumps[] = {{"4", "Less", "yes\n"},         {"5", "Less", "no\n"},          {"5", "LessEqual", "yes\n"},
               {"6", "LessEqual", "no\n"},     {"6", "Greater", "yes\n"},      {"5", "Greater", "no\n"},
               {"5", "GreaterEqual", "yes\n"}, {"4", "GreaterEqual", "no\n"}};
  for (const auto& j : jumps) {
    // The left operand straight from the local and as a computed value; the right one a
    // constant or a local.
    for (const char* left : {"", "PushInt 0\n Plus\n "}) {
      for (const char* right : {"PushInt 5", "PushLocal five"}) {
        const std::string body = "CreateLocal x\n CreateLocal five\n PushInt 5\n SetLocal five\n PushInt " +
                                 std::string(j.value) + "\n SetLocal x\n PushLocal x\n " + left + right + "\n " +
                                 j.compare + "\n JumpIfFalse no\n PushString \"yes\"\n CallBuiltin1 print\n Pop\n" +
                                 " Jump done\nno:\n PushString \"no\"\n CallBuiltin1 print\n Pop\ndone:";
        SCOPED_TRACE(body);
        EXPECT_EQ(RunMain(body), j.printed);
        ExpectBalanced();
        TearDown();
        SetUp();
      }
    }
  }
}

// A string local compared with a string constant or another string local runs as one step:
// each order and form leaves what the separate instructions leave (equal texts share an id, a
// string made at run time included), and any other pair of types takes the separate
// instructions (a string and an integer, or a localized string, are a script error: the
// result is undefined, and a jump on it is a script error that does not jump).
TEST_F(ExecTest, StringComparesGiveWhatTheirInstructionsGive) {
  const std::string x = "CreateLocal x\n CreateLocal y\n ";  // x is local 1, y local 0
  const std::string xa = x + "PushString \"a\"\n SetLocal x\n ";
  const struct {
    std::string compare;
    const char* printed;  // as a value, then as a jump's condition
  } cases[] = {
      {xa + "PushLocal x\n PushString \"a\"\n Equal", "1\nyes\n"},
      {xa + "PushLocal x\n PushString \"b\"\n Equal", "0\nno\n"},
      {xa + "PushLocal x\n PushString \"b\"\n NotEqual", "1\nyes\n"},
      {xa + "PushString \"a\"\n PushLocal x\n NotEqual", "0\nno\n"},
      {xa + "PushString \"a\"\n SetLocal y\n PushLocal x\n PushLocal0\n Equal", "1\nyes\n"},
      {xa + "PushString \"b\"\n SetLocal y\n PushLocal0\n PushLocal1\n Equal", "0\nno\n"},
      {xa + "PushString \"b\"\n SetLocal y\n PushLocal y\n PushLocal x\n NotEqual", "1\nyes\n"},
      {x + "PushString \"a\"\n PushInt 1\n Plus\n SetLocal x\n PushLocal x\n PushString \"a1\"\n Equal", "1\nyes\n"},
      {x + "PushString \"a\"\n PushString \"a\"\n Equal", "1\nyes\n"},
      {xa + "PushInt 5\n SetLocal y\n PushLocal x\n PushLocal y\n Equal", "\nyes\n"},
      {xa + "PushInt 5\n SetLocal y\n PushLocal y\n PushLocal x\n NotEqual", "\nyes\n"},
      {x + "PushLocalizedString \"a\"\n SetLocal x\n PushLocal x\n PushString \"a\"\n Equal", "\nyes\n"},
  };
  for (const auto& c : cases) {
    const std::string asValue = c.compare + "\n CallBuiltin1 print\n Pop";
    const std::string asJump = c.compare + "\n JumpIfFalse no\n PushString \"yes\"\n CallBuiltin1 print\n Pop\n" +
                               " Jump done\nno:\n PushString \"no\"\n CallBuiltin1 print\n Pop\ndone:";
    std::string printed;
    for (const std::string& body : {asValue, asJump}) {
      SCOPED_TRACE(body);
      printed += RunMain(body);
      ExpectBalanced();
      TearDown();
      SetUp();
    }
    EXPECT_EQ(printed, c.printed) << c.compare;
  }
}

// Elements of an array local: a shared array is copied before a write, so that the other
// holder keeps what it saw.
TEST_F(ExecTest, ArrayLocalsCopyOnlyWhenShared) {
  EXPECT_EQ(RunMain(R"(
  CreateLocal a
  CreateLocal b
  CreateLocal k
  PushNewArray
  SetLocal a
  PushInt 1
  PushZero
  EvalLocalArrayRef a
  SetField
  PushLocal a
  SetLocal b
  PushInt 2
  PushZero
  EvalLocalArrayRef a
  SetField
  PushZero
  EvalLocalArray b
  CallBuiltin1 print
  Pop
  PushZero
  EvalLocalArray a
  CallBuiltin1 print
  Pop
  PushInt 5
  PushInt 3
  EvalLocalArrayRef b
  SetField
  PushInt 3
  EvalLocalArray b
  CallBuiltin1 print
  Pop
  PushInt 3
  EvalLocalArray a
  CallBuiltin1 print
  Pop
  PushString "s"
  PushInt -1
  EvalLocalArrayRef a
  SetField
  PushInt -1
  EvalLocalArray a
  CallBuiltin1 print
  Pop
  PushInt 9
  PushString "x"
  EvalLocalArrayRef a
  SetField
  PushString "x"
  EvalLocalArray a
  CallBuiltin1 print
  Pop
  PushUndefined
  PushZero
  EvalLocalArrayRef a
  SetField
  PushLocal a
  Size
  CallBuiltin1 print
  Pop
  PushInt 4
  SetLocal k
  PushInt 7
  PushLocal k
  EvalLocalArrayRef a
  SetField
  PushLocal a
  SetLocal b
  PushInt 8
  PushLocal k
  EvalLocalArrayRef a
  SetField
  PushLocal k
  EvalLocalArray b
  CallBuiltin1 print
  Pop
  PushLocal k
  EvalLocalArray a
  CallBuiltin1 print
  Pop
  PushUndefined
  PushLocal k
  EvalLocalArrayRef a
  SetField
  PushLocal k
  EvalLocalArray a
  CallBuiltin1 print
  Pop
  PushLocal a
  Size
  CallBuiltin1 print
  Pop
)"),
            "1\n2\n5\n\ns\n9\n2\n7\n8\n\n2\n");
  ExpectBalanced();
}

// A failed instruction leaves undefined where its result goes and the thread goes on with the
// next instruction; the stack is as if the instruction had succeeded.
TEST_F(ExecTest, ScriptErrorsLeaveUndefinedAndGoOn) {
  const char* const cases[] = {
      "PushString \"a\"\n PushInt 1\n Minus",                       // operands of no common type
      "PushZero\n PushInt 5\n EvalArray",                          // an integer is no array
      "PushString \"x\"\n CallBuiltin1 assert",                    // a builtin with a wrong argument
      "PushMarker\n PushInt 5\n CallPointer",                      // no function value
      "PushUndefined\n MethodThreadCall f 0",                       // a thread on undefined
      "PushInt 1\n PushUndefined\n MethodThreadCall f 1",           // ... with its arguments
      "PushInt 1\n PushString \"x\"\n PushInt 3\n BuildVector",    // not three numbers
      "PushInt 2\n PushInt 3\n AppendToArray",                      // no array to append to
      "PushMarker\n PushInt 1\n PushInt 2\n Call f",                // more arguments than parameters
      "PushMarker\n PushString \"n\"\n PushInt 4\n Notify\n PushZero",  // a notify on no object
      "PushInt 1\n EvalLevelFieldRef x\n SetField\n PushString \"s\"\n EvalLevelFieldRef x\n IncField\n PushZero",
      "CreateLocal x\n PushInt 7\n SetLocal x\n PushLocal x\n PushZero\n Mod",          // a local modulo 0
      "PushInt 7\n PushZero\n Mod",                                                      // a value modulo 0
      "CreateLocal x\n PushString \"s\"\n SetLocal x\n EvalLocalRef x\n IncField\n PushZero",  // no integer
  };
  for (const char* body : cases) {
    SCOPED_TRACE(body);
    // Whatever the failed instruction left is printed, then the program goes on.
    RunMain(std::string(body) + "\n CallBuiltin1 print\n Pop\n PushString \"on\"\n CallBuiltin1 print\n Pop",
            "function f\n CreateLocalFromParam a\n CheckParamsEnd\n PushLocal a\n Return\n");
    EXPECT_NE(Printed().find("on\n"), std::string::npos) << Printed();
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

// A function returns its local or a computed value of any type; the result keeps its own
// reference after the callee's locals are gone.
TEST_F(ExecTest, ReturnsLocalsAndComputedValuesOfAnyType) {
  const struct {
    const char* value;
    const char* printed;
  } cases[] = {{"PushInt 3", "3\n"},         {"PushString \"s\"", "s\n"}, {"PushFloat 2.5", "2.5\n"},
               {"PushUndefined", "\n"},      {"PushVector 1 2 3", "(1, 2, 3)\n"}};
  for (const auto& c : cases) {
    const bool integer = std::string(c.value) == "PushInt 3";
    for (const char* tail : {"", "  PushInt 0\n  Plus\n"}) {
      if (*tail && !integer) continue;
      const std::string body = std::string("  PushMarker\n  ") + c.value + "\n  Call f\n  CallBuiltin1 print\n  Pop\n";
      const std::string f = std::string("function f\n  CreateLocalFromParam a\n  CheckParamsEnd\n  PushLocal a\n") + tail +
                            "  Return\n";
      SCOPED_TRACE(body + f);
      EXPECT_EQ(RunMain(body, f), c.printed);
      ExpectBalanced();
      TearDown();
      SetUp();
    }
  }
  // A result added to the value below it: integers add (wrapping) at once, every other pair as
  // the addition gives it; the sum returned again reaches the caller's caller.
  const struct {
    const char* below;
    const char* returned;
    const char* printed;
  } sums[] = {{"PushInt 4", "PushInt 3", "7\n"},          {"PushInt 2147483647", "PushInt 1", "-2147483648\n"},
              {"PushString \"a\"", "PushInt 3", "a3\n"}, {"PushInt 4", "PushString \"s\"", "4s\n"},
              {"PushFloat 0.5", "PushInt 3", "3.5\n"},    {"PushInt 4", "PushFloat 0.5", "4.5\n"}};
  const std::string f = "function f\n  CreateLocalFromParam a\n  CheckParamsEnd\n  PushLocal a\n  Return\n";
  for (const auto& c : sums) {
    const std::string sum = std::string("  ") + c.below + "\n  PushMarker\n  " + c.returned + "\n  Call f\n  Plus\n";
    const std::string print = "  CallBuiltin1 print\n  Pop\n";
    const std::pair<std::string, std::string> runs[] = {
        {sum + print, f}, {"  Call0Args g\n" + print, f + "function g\n  CheckParamsEnd\n" + sum + "  Return\n"}};
    for (const auto& [body, more] : runs) {
      SCOPED_TRACE(body + more);
      EXPECT_EQ(RunMain(body, more), c.printed);
      ExpectBalanced();
      TearDown();
      SetUp();
    }
  }
  // An array made in the callee outlives it.
  EXPECT_EQ(RunMain("  Call0Args g\n  Size\n  CallBuiltin1 print\n  Pop\n",
                    "function g\n  CreateLocal a\n  CheckParamsEnd\n  PushNewArray\n  SetLocal a\n  PushLocal a\n"
                    "  PushInt 4\n  AppendToArray\n  Pop\n  PushLocal a\n  Return\n"),
            "1\n");
  ExpectBalanced();
}

// A local made with a value takes the value and its reference; one made for an element store
// becomes the array.
TEST_F(ExecTest, LocalsMadeWithAValueHoldIt) {
  const struct {
    const char* value;
    const char* printed;
  } cases[] = {{"PushInt 3", "3\n"},
               {"PushString \"s\"", "s\n"},
               {"PushVector 1 2 3", "(1, 2, 3)\n"},
               {"PushUndefined", "\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string body = std::string("  PushMarker\n  ") + c.value + "\n  Call f\n  CallBuiltin1 print\n  Pop\n";
    EXPECT_EQ(RunMain(body, "function f\n  CreateLocalFromParam p\n  CheckParamsEnd\n  PushLocal p\n"
                            "  CreateLocalAndSet q\n  PushLocal q\n  Return\n"),
              c.printed);
    ExpectBalanced();
    TearDown();
    SetUp();
  }
  EXPECT_EQ(RunMain("  Call0Args g\n  CallBuiltin1 print\n  Pop\n",
                    "function g\n  CheckParamsEnd\n  PushString \"e\"\n  PushInt 2\n  CreateLocalAndEvalArrayRef a\n"
                    "  SetField\n  PushLocal a\n  Size\n  PushInt 2\n  PushLocal a\n  EvalArray\n  Plus\n  Return\n"),
            "1e\n");
  ExpectBalanced();
}

TEST_F(ExecTest, ExtraArgumentsAreDroppedAndTheFunctionRuns) {
  EXPECT_EQ(RunMain(R"(
  PushMarker
  PushInt 2
  PushInt 1
  Call f
  CallBuiltin1 print
  Pop
)", "function f\n CreateLocalFromParam a\n CheckParamsEnd\n PushLocal a\n Return\n"),
            "1\n");
  ExpectBalanced();
}

// Assigning undefined to a field removes it; to a local the local stays.
TEST_F(ExecTest, UndefinedRemovesAFieldButNotALocal) {
  RunMain(R"(
  PushInt 1
  SetLevelField kept
  PushInt 2
  EvalLevelFieldRef gone
  SetField
  PushUndefined
  EvalLevelFieldRef gone
  SetField
)");
  const uint32_t level = g_scrVm.levelId;
  EXPECT_NE(Scr_FindVariable(level, Scr_GetCanonicalId("kept")), 0u);
  EXPECT_EQ(Scr_FindVariable(level, Scr_GetCanonicalId("gone")), 0u);
  ExpectBalanced();
}

TEST_F(ExecTest, SwitchKeysAreStringsOrIntegersNeverBoth) {
  const std::string cases = R"(
  SwitchTable 1 one, "5" five, default other
one:
  PushString "one"
  CallBuiltin1 print
  Pop
  Jump done
five:
  PushString "five"
  CallBuiltin1 print
  Pop
  Jump done
other:
  PushString "other"
  CallBuiltin1 print
  Pop
done:
)";
  const struct {
    const char* value;
    const char* printed;
  } values[] = {{"PushInt 5", "other\n"},
                {"PushString \"5\"", "five\n"},
                {"PushInt 1", "one\n"},
                {"PushUndefined", "other\n"}};  // a script error: the default case
  for (const auto& v : values) {
    SCOPED_TRACE(v.value);
    EXPECT_EQ(RunMain(std::string(v.value) + "\n  Switch table\n  Jump done\ntable:" + cases), v.printed);
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

// A function that returns before it waits gives its value to a thread call and to
// Scr_ExecThread; one that waits first gives undefined.
TEST_F(ExecTest, ThreadResultsBeforeAndAfterAWait) {
  Run(R"(
file t
function main
  CheckParamsEnd
  ThreadCall returns 0
  CallBuiltin1 print
  Pop
  ThreadCall waits 0
  CallBuiltin1 print
  Pop
  End
function returns
  CheckParamsEnd
  PushInt 7
  Return
function waits
  CheckParamsEnd
  PushFloat 0.05
  Wait
  PushInt 8
  Return
)", "t", "main");
  EXPECT_EQ(Printed(), "7\n\n");
  ExpectBalanced();
}

TEST_F(ExecTest, ExecThreadLeavesTheResultAsParameterZero) {
  Load(R"(
file t
function seven
  CheckParamsEnd
  PushInt 7
  Return
function waits
  CheckParamsEnd
  WaitNextStep
  PushInt 7
  Return
)");
  const uint32_t seven = Handle("t", "seven");
  const uint32_t waits = Handle("t", "waits");
  StartVm();
  Scr_ExecThread(seven, 0);
  ASSERT_EQ(Scr_GetNumParam(), 1u);
  EXPECT_EQ(Scr_GetType(0), VAR_INTEGER);
  EXPECT_EQ(Scr_GetInt(0), 7);
  Scr_ClearOutParams();
  Scr_ExecThread(waits, 0);
  EXPECT_EQ(Scr_GetType(0), VAR_UNDEFINED);
  Scr_ClearOutParams();
  ExpectStackEmpty();
  Steps(2);
  ExpectBalanced();
}

// The 31st nested call fails and gives undefined; the callers go on.
TEST_F(ExecTest, TheThirtyFirstNestedCallFails) {
  RunMain(R"(
  PushMarker
  PushInt 1
  Call deeper
  CallBuiltin1 print
  Pop
)", R"(
function deeper
  CreateLocalFromParam n
  CheckParamsEnd
  PushMarker
  PushLocal n
  PushInt 1
  Plus
  Call deeper
  PushLocal n
  CallBuiltin2 print
  Pop
  PushLocal n
  Return
)");
  // main runs at depth 1, deeper(n) at depth n + 1: deeper(30) calls at depth 31 and fails.
  std::string expected = "30 \n";
  for (int n = 29; n >= 1; n--) expected += std::to_string(n) + " " + std::to_string(n + 1) + "\n";
  EXPECT_EQ(Printed(), expected + "1\n");
  ExpectBalanced();
}

// A builtin that starts a thread nests a run: each takes a boundary frame and a thread frame,
// and a run that would start at depth 30 or more is refused with undefined.
TEST_F(ExecTest, NestedRunsAreRefusedFromDepthThirty) {
  static uint32_t handle;
  static int runs;
  static int refusedAt;
  runs = 0;
  refusedAt = 0;
  extraBuiltins_.push_back({40, +[] {
                              runs++;
                              const int depth = g_scrVm.depth;
                              Scr_ExecThread(handle, 0);
                              if (refusedAt == 0 && runs == 16) refusedAt = depth;
                            }});
  Load(R"(
file t
function main
  CheckParamsEnd
  CallBuiltin0 #40
  Return
)");
  handle = Handle("t", "main");
  StartVm();
  Scr_ExecThread(handle, 0);
  Scr_ClearOutParams();
  // Run k runs main at depth 2k - 1: the 16th calls the builtin at depth 31.
  EXPECT_EQ(runs, 16);
  EXPECT_EQ(refusedAt, 31);
  ExpectStackEmpty();
  ExpectBalanced();
}

TEST_F(ExecTest, RunawayLoopsEndTheirThreadOnEveryBackwardJump) {
  const char* const loops[] = {
      "top:\n  PushInt 1\n  Pop\n  LoopBack top",
      "top:\n  PushInt 1\n  Pop\n  Jump top",
      "top:\n  PushZero\n  Switch t\n  Jump done\nt:\n  SwitchTable 0 top\ndone:",
      "  CreateLocal i\n  PushZero\n  SetLocal i\ntop:\n  EvalLocalRef i\n  IncField\n  LoopBack top",  // a counted loop
  };
  for (const char* loop : loops) {
    SCOPED_TRACE(loop);
    Scr_TestLog().clockStep = 1000;
    EXPECT_EQ(RunMain(std::string(loop) + "\n  PushString \"after\"\n  CallBuiltin1 print\n  Pop"), "");
    // The VM goes on: another thread runs.
    Scr_TestLog().clockStep = 0;
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

TEST_F(ExecTest, TheLongLoopFlagLetsALoopRun) {
  Scr_TestLog().clockStep = 1000;
  Load(Main(R"(
  CreateLocal i
  PushZero
  SetLocal i
top:
  PushLocal i
  PushInt 5000
  Less
  JumpIfFalse done
  EvalLocalRef i
  IncField
  LoopBack top
done:
  PushLocal i
  CallBuiltin1 print
  Pop
)"));
  const uint32_t handle = Handle("t", "main");
  StartVm();
  Scr_SetLongLoopAllowed(true);
  Scr_ExecThread(handle, 0);
  Scr_ClearOutParams();
  Scr_SetLongLoopAllowed(false);
  EXPECT_EQ(Printed(), "5000\n");
  ExpectBalanced();
}

TEST_F(ExecTest, MethodsTakeTheirEntity) {
  Load(R"(
file t
function main
  CreateLocalFromParam e
  CheckParamsEnd
  PushLocal e
  CallBuiltinMethod0 entnum
  CallBuiltin1 print
  Pop
  PushInt 3
  CallBuiltinMethod0 entnum
  CallBuiltin1 print
  Pop
  End
)");
  const uint32_t handle = Handle("t", "main");
  StartVm();
  Scr_AddEntityNum(12, CLASS_NUM_ENTITY);
  Scr_ExecThread(handle, 1);
  Scr_ClearOutParams();
  // An integer is no entity: a script error, undefined.
  EXPECT_EQ(Printed(), "12\n\n");
  ExpectStackEmpty();
  ExpectBalanced();
}

}  // namespace
