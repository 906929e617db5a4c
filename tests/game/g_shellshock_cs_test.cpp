// The shell-shock configstrings: a known shock loads into its slot, an unknown one ends the
// level start with its error text.
#include <gtest/gtest.h>

#include "bgame/bg_shellshock.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"
#include "game/g_level.h"
#include "support/expect_error.h"

namespace {

class ShockConfigstringTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    static const bool ready = (Sys_InitMainThread(), Scratch_Init(), true);
    (void)ready;
    Com_InitParse();
    BG_RegisterShellshockSettings();
    BeginZone(1, "raw", 0);
    TestRegisterRawFile("codescripts/$default", "// default");
  }
};

TEST_F(ShockConfigstringTest, KnownAndUnknownShocks) {
  TestRegisterRawFile("shock/default.shock", "");
  TestRegisterRawFile("shock/flash.shock", "");
  g_dbLoad.currentZone = 0;
  G_ConfigstringChanged(GAME_SHOCK_CONFIGSTRINGS + 1, "flash");
  // Without a file of its own a shock takes the default file.
  G_ConfigstringChanged(GAME_SHOCK_CONFIGSTRINGS + 2, "no_such_shock");
}

TEST_F(ShockConfigstringTest, AShockWithoutAnyFileIsALevelError) {
  g_dbLoad.currentZone = 0;
  Q7_EXPECT_COM_ERROR(G_ConfigstringChanged(GAME_SHOCK_CONFIGSTRINGS + 2, "no_such_shock"), 1,
                      "Couldn't find shell shock 'no_such_shock' -- see console\n");
}

}  // namespace
