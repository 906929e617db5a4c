// The script's print builtin reaches the terminal only while "developer_script" is on.
#include <gtest/gtest.h>

#include <string>

#include "core/config/dvar.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_test_support.h"
#include "script/scr_vm.h"
#include "support/terminal_capture.h"

namespace {

// Drives the print builtin directly with hand-pushed arguments and compares what the terminal
// capture reads before and after the developer dvar is switched on. Each test starts from freshly
// initialised dvars and a reset script VM.
class PrintToConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SL_ResetForTest();
    Dvar_Shutdown();
    Dvar_Init();
    Scr_ResetVmForTest();
  }
  void TearDown() override { Dvar_Shutdown(); }
  // PrintToConsole ("score ", 12, " of ", 1.5) as a script calls it.
  static void Print() {
    // Arguments are pushed in reverse, so "score ", pushed last, is the script's first one;
    // outCount has to match the four pushes.
    Scr_AddFloat(1.5f);
    Scr_AddString(" of ");
    Scr_AddInt(12);
    Scr_AddString("score ");
    g_scrVm.outCount = 4;
    g_scrVm.inCount = 0;
    EXPECT_FALSE(ScriptRaisesError([] { GScr_PrintToConsole(); }));
    Scr_ClearOutParams();
  }
  q7test::TerminalCapture terminal;
};

TEST_F(PrintToConsoleTest, TheTextReachesTheTerminalOnlyWithDeveloperScript) {
  Dvar* developer = Dvar_FindByHash(SCR_DVAR_DEVELOPER_SCRIPT);
  ASSERT_NE(developer, nullptr);
  EXPECT_FALSE(Dvar_GetBool(developer)) << "off by default";
  Print();
  EXPECT_EQ(terminal.Read(), "");
  Dvar_SetBool(developer, true);
  Print();
  EXPECT_EQ(terminal.Read(), "score 12 of 1.5\n");
}

}  // namespace
