/*
 * Drives the command buffer from queued text to the commands it runs. Text is split into lines,
 * each line is tokenized and looked up in the command list, and the test commands log their calls
 * in globals that the tests compare. One execution runs the queued lines until the buffer is empty
 * or a wait holds back the rest. Buffer, command lists and tokenizer are global, so the fixture
 * resets them around each test.
 */
#include "core/config/cmd_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/cmd_tokenizer.h"
#include "core/platform/com_error.h"
#include "support/expect_error.h"
#include "config_test_fixture.h"

namespace {

std::vector<std::string> g_ran;
int g_depth;
int g_callbacks;

// Records its arguments joined by '|'.
void Rec_f() {
  std::string line;
  // Starts at 1 to skip the command's own name: "rec a b" logs "a|b".
  for (int i = 1; i < Cmd_Argc(); i++) {
    line += (i > 1 ? "|" : "");
    line += Cmd_GetArg(i);
  }
  g_ran.push_back(line);
}

void Nest_f() {
  // Counted before the nested call, so the deepest level that ran is included. Nothing here ends
  // the recursion; only the nesting limit does.
  g_depth++;
  Cmd_ExecuteString(0, 0, "nest");
}

void First_f() { g_ran.push_back("first"); }
void Second_f() { g_ran.push_back("second"); }
void Lower_f() { g_ran.push_back("lower"); }
void ServerSide_f() { g_ran.push_back("server " + std::to_string(Cmd_ServerArgc())); }
void Count_cb(int) { g_callbacks++; }

// The command lists link these very objects rather than copies, so they need to live as long as
// they are registered.
CmdFunction g_recCmd, g_nestCmd, g_cmdA, g_cmdB, g_cmdC, g_lowerCmd;
CmdFunction g_svMarkCmd, g_svRealCmd;

class CmdBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    CmdBuf_Init();
    Cmd_ClearCommandLists();
    Cmd_InitBuiltins();
    Cmd_AddCommand("rec", Rec_f, &g_recCmd);
    g_ran.clear();
    g_depth = 0;
    g_callbacks = 0;
  }
  void TearDown() override {
    CmdBuf_Init();
    Cmd_ClearCommandLists();
    Cmd_ResetTokenizer();
  }

  // Executes the buffer just once, so text behind a wait is still queued on return. The log is
  // left in place for checks after further executions.
  static std::vector<std::string> Run(const std::string& text) {
    g_ran.clear();
    CmdBuf_AddText(0, text.c_str());
    CmdBuf_Execute(0, 0);
    return g_ran;
  }
};

using Lines = std::vector<std::string>;

TEST_F(CmdBufferTest, SplitsLines) {
  struct Case {
    const char* text;
    Lines ran;
  };
  // Quotes protect a semicolon, and an unclosed quote reaches to the end of the text. A semicolon
  // after "//" still ends the line, so "rec b" runs. Empty lines log nothing.
  const Case cases[] = {
      {"rec a;rec b\n", {"a", "b"}},
      {"rec a\nrec b\rrec c", {"a", "b", "c"}},
      {"rec a\r\n\r\nrec b", {"a", "b"}},
      {"rec \"x;y\";rec z", {"x;y", "z"}},
      {"rec \"one\" \"two;three\" four;rec five", {"one|two;three|four", "five"}},
      {"rec \"open ; still open", {"open ; still open"}},
      {"rec a // note;rec b", {"a", "b"}},
      {"rec a /* note */ b", {"a|b"}},
      {";;rec a;;", {"a"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.text), c.ran) << "text: " << c.text;
    EXPECT_EQ(CmdBuf_GetLength(), 0);
  }
}

TEST_F(CmdBufferTest, OverlongLineIsCutAndTheNextCharacterLost) {
  // 4095 characters run, the 4096th ('Z') is dropped, the rest is the next line.
  const std::string head = "rec " + std::string(4091, 'a');
  EXPECT_EQ(Run(head + "Z" + "rec tail"), Lines({std::string(4091, 'a'), "tail"}));
  // Here the lost 4096th character is the line break itself, so the next command stays whole.
  EXPECT_EQ(Run(head + "\nrec next"), Lines({std::string(4091, 'a'), "next"}));

  g_ran.clear();
  CmdBuf_ExecuteBuffer(0, 0, (head + "Zrec tail").c_str());
  EXPECT_EQ(g_ran, Lines({std::string(4091, 'a'), "tail"}));
}

TEST_F(CmdBufferTest, ExecuteTextPassesEveryLine) {
  // Static because a lambda without captures can still reach it; it keeps its content between
  // runs, hence the clear.
  static Lines seen;
  seen.clear();
  CmdBuf_ExecuteText(0, 0, "a;\"b;c\"\n\nd",
                     [](int, int, const char* line) { seen.emplace_back(line); });
  // Lines arrive untokenized: the quotes are still there and the empty line is passed too.
  EXPECT_EQ(seen, Lines({"a", "\"b;c\"", "", "d"}));
}

TEST_F(CmdBufferTest, WaitDefersTheRest) {
  // After "wait 3" two more executions run nothing and the third runs "rec 2". A bare "wait"
  // counts as 1.
  EXPECT_EQ(Run("rec 1;wait 3;rec 2"), Lines({"1"}));
  for (int i = 0; i < 2; i++) {
    CmdBuf_Execute(0, 0);
    EXPECT_EQ(g_ran, Lines({"1"}));
  }
  CmdBuf_Execute(0, 0);
  EXPECT_EQ(g_ran, Lines({"1", "2"}));

  EXPECT_EQ(Run("rec 1;wait;rec 2"), Lines({"1"}));
  CmdBuf_Execute(0, 0);
  EXPECT_EQ(g_ran, Lines({"1", "2"}));
}

// How many further executions of the buffer each count holds the next line back: a negative
// count is refused, and the count is capped at 2000 executions.
TEST_F(CmdBufferTest, WaitCountsAreBounded) {
  const struct {
    const char* wait;
    int held;
  } cases[] = {{"wait -1", 0}, {"wait -2000000000", 0}, {"wait 0", 0}, {"wait x", 0},
               {"wait 5", 5},  {"wait 2000", 2000},      {"wait 2001", 2000},
               {"wait 2000000000", 2000}, {"wait 99999999999999999999", 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    CmdBuf_Init();
    Run(std::string(c.wait) + ";rec after");
    int executions = 0;
    // A refused count lets the line run within Run itself, so the loop is skipped and the count
    // stays 0. The bound of 3000 lies above the cap, so a wait that never ends fails the test
    // instead of hanging it.
    while (g_ran.empty() && executions <= 3000) {
      CmdBuf_Execute(0, 0);
      executions++;
    }
    EXPECT_EQ(g_ran, Lines({"after"}));
    EXPECT_EQ(executions, c.held);
  }
}

TEST_F(CmdBufferTest, QueueRunsAfterEverythingQueued) {
  // The queued command goes behind the text already in the buffer, yet still runs in the same
  // execution.
  EXPECT_EQ(Run("queue rec late\nrec early\nrec also\n"), Lines({"early", "also", "late"}));
}

TEST_F(CmdBufferTest, AddAndInsertText) {
  // The "p0" prefix and the spaces after it are not stored. Its case doesn't matter, and the space
  // may be missing, as "P0rec y" shows below.
  CmdBuf_AddText(0, "p0   rec x\n");
  EXPECT_EQ(std::string(CmdBuf_GetText(), CmdBuf_GetLength()), "rec x\n");
  CmdBuf_InsertText(0, "rec first");
  EXPECT_EQ(std::string(CmdBuf_GetText(), CmdBuf_GetLength()), "rec first\nrec x\n");
  CmdBuf_Execute(0, 0);
  EXPECT_EQ(g_ran, Lines({"first", "x"}));

  CmdBuf_AddText(0, "P0rec y");
  EXPECT_EQ(std::string(CmdBuf_GetText(), CmdBuf_GetLength()), "rec y");
}

TEST_F(CmdBufferTest, TextThatDoesNotFitIsDropped) {
  // Appending stops at CMDBUF_SIZE - 1 characters, so even one more is refused, while an insert
  // may fill the last byte. Text that doesn't fit is dropped whole, leaving the length unchanged.
  const std::string fill(CMDBUF_SIZE - 1, ';');
  CmdBuf_AddText(0, fill.c_str());
  EXPECT_EQ(CmdBuf_GetLength(), CMDBUF_SIZE - 1);
  CmdBuf_AddText(0, "x");
  EXPECT_EQ(CmdBuf_GetLength(), CMDBUF_SIZE - 1);
  // An insert adds a line break: "x" needs two bytes, the empty text one.
  CmdBuf_InsertText(0, "x");
  EXPECT_EQ(CmdBuf_GetLength(), CMDBUF_SIZE - 1);
  CmdBuf_InsertText(0, "");
  EXPECT_EQ(CmdBuf_GetLength(), CMDBUF_SIZE);
  CmdBuf_Init();
  EXPECT_EQ(CmdBuf_GetLength(), 0);
}

TEST_F(CmdBufferTest, CallbacksRunBeforeTextAndTheThirtyThirdIsDropped) {
  for (int i = 0; i < CMDBUF_MAX_CALLBACKS + 1; i++) {
    CmdBuf_AddCallback(0, Count_cb);
  }
  CmdBuf_Execute(0, 0);
  EXPECT_EQ(g_callbacks, CMDBUF_MAX_CALLBACKS);
  // A callback runs once: the second execution finds none left and the count stays the same.
  CmdBuf_Execute(0, 0);
  EXPECT_EQ(g_callbacks, CMDBUF_MAX_CALLBACKS);
}

TEST_F(CmdBufferTest, RegistrationKeepsTheFirstAndLookupIgnoresCase) {
  Cmd_AddCommand("Dup", First_f, &g_cmdA);
  // Registration compares names exactly, so this second "Dup" is refused and First_f stays.
  Cmd_AddCommand("Dup", Second_f, &g_cmdB);
  Cmd_ExecuteString(0, 0, "dUP");
  EXPECT_EQ(g_ran, Lines({"first"}));

  // Another case is another name for registration; lookup takes the first in list order.
  Cmd_AddCommand("dup", Lower_f, &g_lowerCmd);
  // New commands go to the head of the list, so "dup" is met before "Dup" and Lower_f runs.
  Cmd_ExecuteString(0, 0, "DUP");
  EXPECT_EQ(g_ran, Lines({"first", "lower"}));

  Cmd_RemoveCommand("dup");
  Cmd_ExecuteString(0, 0, "dup");
  EXPECT_EQ(g_ran, Lines({"first", "lower", "first"}));
}

TEST_F(CmdBufferTest, FoundCommandMovesToTheHead) {
  Cmd_ClearCommandLists();
  Cmd_AddCommand("a", First_f, &g_cmdA);
  Cmd_AddCommand("b", First_f, &g_cmdB);
  Cmd_AddCommand("c", First_f, &g_cmdC);
  // Joins the names from the head on. Adding a, b, c gives "cba"; finding "A" moves that entry to
  // the front and leaves the others in order, giving "acb". A failed lookup moves nothing.
  auto order = [] {
    std::string names;
    for (const CmdFunction* cmd = Cmd_GetCommandList(); cmd; cmd = cmd->next) {
      names += cmd->name;
    }
    return names;
  };
  EXPECT_EQ(order(), "cba");
  Cmd_ExecuteString(0, 0, "A");
  EXPECT_EQ(order(), "acb");
  Cmd_ExecuteString(0, 0, "b");
  EXPECT_EQ(order(), "bac");
  Cmd_ExecuteString(0, 0, "unknown");
  EXPECT_EQ(order(), "bac");
}

TEST_F(CmdBufferTest, ServerMarkerRunsTheServerCommand) {
  // Cmd_ServerMarker in the normal list sends the call on to the server list, where the same name
  // holds the real function. The server argument count includes the name, hence 3.
  Cmd_AddCommand("svcmd", Cmd_ServerMarker, &g_svMarkCmd);
  Cmd_AddServerCommand("svcmd", ServerSide_f, &g_svRealCmd);
  Cmd_ExecuteString(0, 0, "SVCMD one two");
  EXPECT_EQ(g_ran, Lines({"server 3"}));
  EXPECT_EQ(Cmd_GetServerCommandList(), &g_svRealCmd);
}

TEST_F(CmdBufferTest, BuiltinsAreRegisteredOnce) {
  int exec = 0, queue = 0, wait = 0;
  // The fixture has already registered the builtins; this second call must not add them again.
  Cmd_InitBuiltins();
  for (const CmdFunction* cmd = Cmd_GetCommandList(); cmd; cmd = cmd->next) {
    exec += std::string(cmd->name) == "exec";
    queue += std::string(cmd->name) == "queue";
    wait += std::string(cmd->name) == "wait";
  }
  EXPECT_EQ(exec + queue + wait, 3);
}

TEST_F(CmdBufferTest, SelfNestingCommandStopsAtTheNinthLevel) {
  Cmd_AddCommand("nest", Nest_f, &g_nestCmd);
  ComErrorJumpPoint jumpPoint;
  Q7_EXPECT_COM_ERROR(Cmd_ExecuteString(0, 0, "nest"), ERR_DROP, "nested more than 8 deep");
  EXPECT_EQ(g_depth, CMD_MAX_NESTING);
  // The error leaves from inside nested commands, so their tokenizer levels must be released too;
  // -1 means none is open.
  EXPECT_EQ(Cmd_TokenizerLevel(), -1);
}

TEST_F(CmdBufferTest, LevelRecordsClientAndController) {
  static int controller;
  // Static because the list still holds its address when TearDown clears it, after this body has
  // returned.
  static CmdFunction probe;
  Cmd_AddCommand("probe", [] { controller = Cmd_ControllerIndex(); }, &probe);
  Cmd_ExecuteString(0, 2, "probe");
  EXPECT_EQ(controller, 2);
}

}  // namespace
