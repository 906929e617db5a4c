/*
 * Exercises the table that turns action names into indices and the shared list of script notifies
 * bound to those actions. An entry is a number, an action and a script string id, and equal
 * entries are kept once. The list is global, so the fixture empties it around each test. The last
 * test writes the list to a memory file, clears it and reads it back.
 */
#include "core/config/cmd_action.h"

#include <gtest/gtest.h>

#include <cstring>

#include "config_test_fixture.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "support/expect_error.h"

namespace {

class CmdActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    Cmd_ClearActionNotifies();
  }
  void TearDown() override { Cmd_ClearActionNotifies(); }
};

TEST_F(CmdActionTest, ActionTable) {
  struct Case {
    const char* name;
    int index;
  };
  // Case is ignored, and an argument is part of the name, as in "vote no". Index 0 is the answer
  // for empty and unknown names, and its own name is the empty string.
  const Case cases[] = {
      {"+attack", 1},       {"+ATTACK", 1},   {"-attack", 2},     {"+actionslot 1", 19},
      {"-actionslot 8", 34}, {"+stance", 35}, {"+goStand", 37},   {"weapnext", 91},
      {"-weapnext", 92},     {"vote no", 105}, {"weapmelee", 109}, {"", 0},
      {"nonsense", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cmd_FindActionCommand(c.name), c.index) << c.name;
  }
  EXPECT_STREQ(Cmd_GetActionName(0), "");
  EXPECT_STREQ(Cmd_GetActionName(109), "weapmelee");
  EXPECT_STREQ(Cmd_GetActionName(104), "vote yes");
}

TEST_F(CmdActionTest, NotifiesAddRemoveAndLimit) {
  const uint32_t fire = SL_GetString("fire_pressed", 0);
  const uint32_t use = SL_GetString("use_pressed", 0);
  // Three entries remain of six calls: "+attack" for -1 and for 0, and "+usereload" for 0. Unknown
  // and empty names add nothing.
  Cmd_AddActionNotify(-1, "+attack", fire);
  Cmd_AddActionNotify(-1, "+ATTACK", fire);  // equal entry: not added twice
  Cmd_AddActionNotify(0, "+attack", fire);
  Cmd_AddActionNotify(0, "+usereload", use);
  Cmd_AddActionNotify(0, "no_such_action", use);
  Cmd_AddActionNotify(0, "", use);
  EXPECT_EQ(Cmd_ActionNotifyCount(), 3);
  // Only the entry with the same number goes; the one for 0 stays, and a repeated removal is
  // harmless.
  Cmd_RemoveActionNotify(-1, "+attack", fire);
  EXPECT_EQ(Cmd_ActionNotifyCount(), 2);
  Cmd_RemoveActionNotify(-1, "+attack", fire);
  EXPECT_EQ(Cmd_ActionNotifyCount(), 2);

  Cmd_ClearActionNotifies();
  ComErrorJumpPoint jumpPoint;
  for (int i = 0; i < CMD_MAX_ACTION_NOTIFIES; i++) {
    // The changing number makes every entry distinct; equal ones would never fill the list.
    Cmd_AddActionNotify(i, "+frag", fire);
  }
  EXPECT_EQ(Cmd_ActionNotifyCount(), CMD_MAX_ACTION_NOTIFIES);
  // Past the limit: the script error of the running builtin; from engine code it does nothing.
  Cmd_AddActionNotify(9999, "+frag", fire);
  EXPECT_EQ(Cmd_ActionNotifyCount(), CMD_MAX_ACTION_NOTIFIES);
  // Makes the script VM look as if a builtin were running, so the refusal becomes a script error.
  // The VM state is global and has to be put back afterwards.
  g_scrVm.depth = 1;
  g_scrVm.errorLevel = 0;
  EXPECT_THROW(Cmd_AddActionNotify(9999, "+frag", fire), ScriptErrorJump);
  g_scrVm.depth = 0;
  g_scrVm.errorLevel = -1;
  EXPECT_EQ(Cmd_ActionNotifyCount(), CMD_MAX_ACTION_NOTIFIES);
}

TEST_F(CmdActionTest, ArchiveRoundTrip) {
  const uint32_t fire = SL_GetString("fire_pressed", 0);
  const uint32_t prone = SL_GetString("went_prone", 0);
  Cmd_AddActionNotify(-1, "+attack", fire);
  Cmd_AddActionNotify(0, "+prone", prone);

  uint8_t buffer[256] = {};
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, false, false);
  Cmd_SaveActionNotifies(&file);
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);
  const uint64_t written = file.size;

  // Emptied first, so that the two entries counted below can only come from the file.
  Cmd_ClearActionNotifies();
  MemFile_InitForReading(&file, written, buffer, false);
  Cmd_LoadActionNotifies(&file);
  MemFile_BeginSegmentRead(&file, -1);
  EXPECT_EQ(Cmd_ActionNotifyCount(), 2);
  // The loaded entries are the same entries: adding them again adds nothing.
  Cmd_AddActionNotify(-1, "+attack", fire);
  Cmd_AddActionNotify(0, "+prone", prone);
  EXPECT_EQ(Cmd_ActionNotifyCount(), 2);
}

}  // namespace
