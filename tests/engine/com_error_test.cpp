#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_loopback.h"
#include "support/expect_error.h"

namespace {

// A clock the test moves by hand (one tick = 1 ms).
uint64_t g_fakeNow;
uint64_t FakeCounter() { return g_fakeNow; }

// Every error box goes to standard error only.
void NoDisplay() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

// Raises an error at the top of a jump point and returns the level the jump point sees.
int RaiseAndCatch(int level, const char* text) {
  try {
    ComErrorJumpPoint jump;
    Com_Error(level, "%s", text);
  } catch (const ComErrorJump& e) {
    EXPECT_EQ(e.value, -1);
    return Com_GetErrorLevel();
  }
  return -100;  // returned to the caller
}

class ComErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recovery resets the hunk's temporary memory and the scratch region.
    static const bool s_memory = [] {
      Hunk_Init();
      Scratch_Init();
      return true;
    }();
    (void)s_memory;
    NoDisplay();
    Com_ResetErrorState();
    g_fakeNow = 1000000;
    Sys_SetTimeSourceForTest(FakeCounter, 0.001);
  }
  void TearDown() override {
    Com_ResetErrorState();
    Sys_SetTimeSourceForTest(nullptr, 0);
  }
};

TEST_F(ComErrorTest, UnwindsWithLevelAndText) {
  Q7_EXPECT_COM_ERROR(Com_Error(ERR_DROP, "bad %s %d", "thing", 7), ERR_DROP, "bad thing 7");
}

// What Com_Error does with each level while the client UI does not run on the main thread:
// 4 to 6 start the disconnect and continue as 1; 7 unwinds as 7 and asks for the disconnect;
// 0 to 3 clear the disconnect request.
TEST_F(ComErrorTest, LevelTable) {
  struct Case {
    int level;
    int handledLevel;
    bool disconnectAfter;
  };
  const Case cases[] = {
      {ERR_FATAL, ERR_FATAL, false},
      {ERR_DROP, ERR_DROP, false},
      {ERR_SERVERDISCONNECT, ERR_SERVERDISCONNECT, false},
      {ERR_DROP_NOPOPUP, ERR_DROP_NOPOPUP, false},
      {ERR_DISCONNECT, ERR_DROP, false},
      {ERR_DISCONNECT_DROP, ERR_DROP, false},
      {ERR_DISCONNECT_POPUP, ERR_DROP, false},
      {ERR_LOAD_ERROR, ERR_LOAD_ERROR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    for (bool requested : {false, true}) {
      Com_ResetErrorState();
      if (requested) Com_SetDisconnectRequested();
      EXPECT_EQ(RaiseAndCatch(c.level, "level text"), c.handledLevel);
      EXPECT_TRUE(Com_ErrorIsPending());
      EXPECT_STREQ(Com_GetErrorText(), "level text");
      EXPECT_EQ(Com_IsDisconnectRequested(), c.disconnectAfter);
    }
  }
}

TEST_F(ComErrorTest, TextIsTruncatedToTheBuffer) {
  std::string longText(COM_ERROR_TEXT_SIZE + 500, 'x');
  RaiseAndCatch(ERR_DROP, longText.c_str());
  EXPECT_EQ(strlen(Com_GetErrorText()), static_cast<size_t>(COM_ERROR_TEXT_SIZE - 1));
}

TEST_F(ComErrorTest, RecoveryOfADropShowsThePopupAndEndsTheHandling) {
  ASSERT_EQ(RaiseAndCatch(ERR_DROP, "EXE_SERVERISFULL"), ERR_DROP);
  Com_ErrorRecovery();
  EXPECT_FALSE(Com_ErrorIsPending());
  EXPECT_FALSE(Com_WasDroppedByError());
  EXPECT_STREQ(Com_GetErrorPopupMessage(), "EXE_SERVERISFULL");
  EXPECT_STREQ(Com_GetErrorPopupTitleKey(), "MENU_NOTICE");
  EXPECT_STREQ(Dvar_GetStringByHash(COM_ERROR_MESSAGE_DVAR), "EXE_SERVERISFULL");
}

// A recovered drop reaches standard error as a fatal text does: the popup's title (its key
// without a translation) and text; level 3, which has no popup, its text under the same title.
TEST_F(ComErrorTest, RecoveredErrorsReachStandardError) {
  struct Case {
    int level;
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {ERR_DROP, "Server disconnected", "MENU_ERROR: Server disconnected\n"},
      {ERR_DROP, "EXE_SERVERISFULL", "MENU_NOTICE: EXE_SERVERISFULL\n"},
      {ERR_SERVERDISCONNECT, "anything", "MENU_NOTICE: anything\n"},
      {ERR_DROP_NOPOPUP, "quietly", "MENU_ERROR: quietly\n"},
  };
  for (const Case& c : cases) {
    g_fakeNow += 1000;
    ASSERT_EQ(RaiseAndCatch(c.level, c.text), c.level);
    testing::internal::CaptureStderr();
    Com_ErrorRecovery();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

// A popup put up in place (levels 4 and 6 with the UI on the main thread) leaves its text
// pending: a level-7 error then changes nothing. A recovered error leaves nothing pending.
TEST_F(ComErrorTest, LoadErrorWhileATextIsPendingChangesNothing) {
  RaiseAndCatch(ERR_DROP, "first");
  Com_ErrorRecovery();
  Com_SetErrorPopup("shown in place", "MENU_ERROR");
  ASSERT_STREQ(Com_GetErrorText(), "shown in place");
  EXPECT_EQ(RaiseAndCatch(ERR_LOAD_ERROR, "second"), -100);
  EXPECT_STREQ(Com_GetErrorText(), "shown in place");
  EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
  EXPECT_FALSE(Com_ErrorIsPending());
}

// Every handled error is forgotten at the end of its recovery: the next level-7 error unwinds
// instead of being ignored, after one drop as after several.
TEST_F(ComErrorTest, RecoveredErrorsLeaveNoPendingText) {
  for (int i = 0; i < 3; i++) {
    g_fakeNow += 1000;
    ASSERT_EQ(RaiseAndCatch(ERR_DROP, "dropped"), ERR_DROP);
    Com_ErrorRecovery();
    EXPECT_STREQ(Com_GetErrorText(), "");
    EXPECT_STREQ(Com_GetErrorPopupMessage(), "dropped") << "the popup keeps its own copy";
  }
  EXPECT_EQ(RaiseAndCatch(ERR_LOAD_ERROR, "map missing"), ERR_LOAD_ERROR);
  EXPECT_STREQ(Com_GetErrorText(), "map missing");
}

// What the local client sent its server before an error is not read by the server after it.
TEST_F(ComErrorTest, RecoveryFlushesTheServerLoopback) {
  NetAdr to{};
  NET_SetAddressType(&to, NA_LOOPBACK);
  NET_SendLoopPacket(NETSRC_CLIENT, 5, "stale", to);
  RaiseAndCatch(ERR_DROP, "dropped");
  Com_ErrorRecovery();
  uint8_t data[64];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  NetAdr from;
  EXPECT_FALSE(NET_GetLoopPacket(NETSRC_SERVER, &from, &msg));
}

TEST_F(ComErrorTest, PopupTitles) {
  struct Case {
    int level;
    const char* text;
    const char* titleKey;
    const char* shown;
  };
  const Case cases[] = {
      {ERR_SERVERDISCONNECT, "anything at all", "MENU_NOTICE", "anything at all"},
      {ERR_DROP, "EXE_SERVERISFULL", "MENU_NOTICE", "EXE_SERVERISFULL"},
      {ERR_DROP, "exe_serverisfull", "MENU_NOTICE", "exe_serverisfull"},
      {ERR_DROP, "@EXE_DISCONNECTED", "MENU_NOTICE", "EXE_DISCONNECTED"},
      {ERR_DROP, "MENU_REPORT_BOOSTING_SUBMIT", "MENU_NOTICE", "MENU_REPORT_BOOSTING_SUBMIT"},
      {ERR_DROP, "Map not found", "MENU_ERROR", "Map not found"},
      {ERR_DROP_NOPOPUP, "EXE_SERVERISFULLX", "MENU_ERROR", "EXE_SERVERISFULLX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Com_ResetErrorState();
    RaiseAndCatch(c.level, "set the level");
    Com_ShowErrorMessage(c.text);
    EXPECT_STREQ(Com_GetErrorPopupTitleKey(), c.titleKey);
    EXPECT_STREQ(Com_GetErrorPopupMessage(), c.shown);
  }
}

TEST_F(ComErrorTest, NoticeKeys) {
  EXPECT_TRUE(Com_IsNoticeText("EXE_SERVER_DISCONNECTED"));
  EXPECT_TRUE(Com_IsNoticeText("xboxlive_signinchanged"));
  EXPECT_FALSE(Com_IsNoticeText(""));
  EXPECT_FALSE(Com_IsNoticeText("EXE_DISCONNECTEDFROMOWNLISTENSERVER"));
}

TEST_F(ComErrorTest, UnwindIfErrorPending) {
  Com_UnwindIfErrorPending();  // nothing pending: returns
  RaiseAndCatch(ERR_DROP, "pending");
  bool unwound = false;
  try {
    Com_UnwindIfErrorPending();
  } catch (const ComErrorJump& e) {
    unwound = e.value == -1;
  }
  EXPECT_TRUE(unwound);
}

// Times of handled errors and the level each recovery runs with: a count of more than three
// errors in a row less than 100 ms apart makes the recovery fatal.
TEST_F(ComErrorTest, BurstRule) {
  struct Case {
    const char* name;
    uint32_t times[6];
    int count;
    int levels[6];
  };
  const Case cases[] = {
      {"fifth of a burst", {1000, 1050, 1100, 1150, 1200}, 5, {1, 1, 1, 1, 0}},
      {"and every later one", {1000, 1050, 1100, 1150, 1200, 1290}, 6, {1, 1, 1, 1, 0, 0}},
      {"99 ms apart", {1000, 1099, 1198, 1297, 1396}, 5, {1, 1, 1, 1, 0}},
      {"100 ms before the fifth", {1000, 1050, 1100, 1150, 1250}, 5, {1, 1, 1, 1, 1}},
      {"gap resets the count", {1000, 1050, 1100, 1300, 1350, 1400}, 6, {1, 1, 1, 1, 1, 1}},
      {"across the clock wrap", {0xFFFFFF60u, 0xFFFFFFB0u, 0x0, 0x50, 0xA0}, 5, {1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two errors far apart leave the count at 0 whatever came before.
    Com_ErrorBurstLevel(ERR_DROP, c.times[0] - 5000);
    Com_ErrorBurstLevel(ERR_DROP, c.times[0] - 2500);
    for (int i = 0; i < c.count; i++) {
      EXPECT_EQ(Com_ErrorBurstLevel(ERR_DROP, c.times[i]), c.levels[i]) << "error " << i + 1;
    }
  }
  Com_ErrorBurstLevel(ERR_DROP_NOPOPUP, 50000);
  EXPECT_EQ(Com_ErrorBurstLevel(ERR_DROP_NOPOPUP, 50010), ERR_DROP_NOPOPUP);
}

using ComErrorDeathTest = ComErrorTest;

void RecoverDrops(int count, uint32_t lastGap) {
  for (int i = 0; i < count; i++) {
    g_fakeNow += (i == count - 1) ? lastGap : 40;
    char text[32];
    snprintf(text, sizeof(text), "drop number %d", i + 1);
    RaiseAndCatch(ERR_DROP, text);
    Com_ErrorRecovery();
  }
}

// The burst ends the process with the error's own text: nothing recursed.
TEST_F(ComErrorDeathTest, FifthDropOfABurstEndsTheProcess) {
  EXPECT_EXIT(RecoverDrops(5, 40), ::testing::ExitedWithCode(255),
              "Fatal Error: drop number 5\n");
}

TEST_F(ComErrorDeathTest, GapBeforeTheFifthDropLetsItRecover) {
  RecoverDrops(5, 100);
  EXPECT_FALSE(Com_ErrorIsPending());
  EXPECT_STREQ(Com_GetErrorPopupMessage(), "drop number 5");
}

TEST_F(ComErrorDeathTest, ErrorWhileOneIsHandledIsFatal) {
  EXPECT_EXIT(
      {
        RaiseAndCatch(ERR_DROP, "the first one");
        RaiseAndCatch(ERR_DROP, "the second one");
      },
      ::testing::ExitedWithCode(255), "too many recursive errors at error: the first one");
}

TEST_F(ComErrorDeathTest, FatalLevelsEndTheRecovery) {
  struct Case {
    int level;
    const char* text;
  };
  for (const Case& c : {Case{ERR_FATAL, "fatal level text"}, Case{ERR_LOAD_ERROR, "load error text"}}) {
    EXPECT_EXIT(
        {
          RaiseAndCatch(c.level, c.text);
          Com_ErrorRecovery();
        },
        ::testing::ExitedWithCode(255), std::string("Fatal Error: ") + c.text);
  }
}

void DatabaseThreadRaises(unsigned int) { Com_Error(ERR_DROP, "zone went away"); }

// Fatal at once, with the error's own text (a refused zone is not a recursion).
TEST_F(ComErrorDeathTest, ErrorOnTheDatabaseThreadIsFatal) {
  EXPECT_EXIT(
      {
        Sys_StartDatabaseThreadSlot(DatabaseThreadRaises);
        for (;;) Sys_Sleep(10);
      },
      ::testing::ExitedWithCode(255), "Fatal Error: zone went away\n");
}

TEST_F(ComErrorDeathTest, EngineThreadWithoutJumpPointIsFatal) {
  EXPECT_EXIT(
      {
        Sys_InitMainThread();
        Com_Error(ERR_DROP, "nowhere to go");
      },
      ::testing::ExitedWithCode(255), "Fatal Error: nowhere to go");
}

TEST_F(ComErrorDeathTest, EngineThreadWithJumpPointUnwinds) {
  EXPECT_EXIT(
      {
        Sys_InitMainThread();
        int level = RaiseAndCatch(ERR_DROP_NOPOPUP, "caught");
        _exit(level == ERR_DROP_NOPOPUP ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ComErrorDeathTest, SysErrorPrintsAndExitsWith255) {
  EXPECT_EXIT(Sys_Error("disk on fire %d", 7), ::testing::ExitedWithCode(255),
              "Fatal Error: disk on fire 7");
}

TEST_F(ComErrorDeathTest, SysErrorOnTheMainThreadAlsoFillsTheConsole) {
  EXPECT_EXIT(
      {
        Sys_InitMainThread();
        Sys_Error("console %s", "text");
      },
      ::testing::ExitedWithCode(255), "Q7 Console\n\n\nconsole text\nFatal Error: console text");
}

TEST_F(ComErrorDeathTest, OtherFatalBoxes) {
  EXPECT_EXIT(Sys_OutOfMemoryError(14), ::testing::ExitedWithCode(255), " \\(14\\)");
  EXPECT_EXIT(Sys_FileWriteError(), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(Sys_DirectXFatalError(), ::testing::ExitedWithCode(255), "");
}

}  // namespace
