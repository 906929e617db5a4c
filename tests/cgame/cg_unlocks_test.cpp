// Items unlocked during a match: the picture of "mp/unlocktable.csv" taken at the client game's
// start, the list of rows unlocked since, and the row walk the menus use.
#include "cgame/cg_unlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/cl_local.h"
#include "core/platform/com_error.h"
#include "database/db_stringtable.h"
#include "database/db_test_support.h"
#include "playerdata/player_data_sections.h"
#include "cg_test_process.h"
#include "core/text/ddl_test_support.h"
#include "support/unlock_states.h"

namespace {

// Each test publishes lock states through data_, takes a picture with CG_SnapshotUnlockedItems,
// changes the states, publishes again and then asks what is new. Editing states alone changes
// nothing the client game reads until Publish hands it over.
class UnlockTest : public DatabaseTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    DatabaseTest::SetUp();
    BeginZone(1, "common_mp", 0x4);
    g_clFlags.localPlayerDataShared = 0;
    DDL_TestReset(true);
  }
  void TearDown() override {
    // The shared flag, the published data and the error state outlive a test, so they are put back
    // here; one test leaves the flag at 1 and another raises a drop error.
    data_.Publish({}, false);
    g_clFlags.localPlayerDataShared = 0;
    Com_ResetErrorState();
    DatabaseTest::TearDown();
  }
  static const StringTable* Table(int rows) {
    std::string csv;
    for (int i = 0; i < rows; i++) csv += q7test::UnlockStates::Row("item" + std::to_string(i), i);
    return static_cast<const StringTable*>(TestRegisterStringTable(CG_UNLOCK_TABLE, csv));
  }
  // Lock states by row: 0 unlocked, 1 locked.
  std::vector<uint8_t> states;
  // One row larger than the table limit, so the oversized table can be tried too.
  q7test::UnlockStates data_{CG_UNLOCK_TABLE_MAX_ROWS + 1};
  void Publish(bool statsValid = true) { data_.Publish(states, statsValid); }
  static std::vector<int> List() {
    const CgUnlockState* st = CG_GetUnlockState(0);
    return std::vector<int>(st->newlyUnlocked, st->newlyUnlocked + st->newlyUnlockedCount);
  }
};

TEST_F(UnlockTest, TheTableHoldsAtMost3584Rows) {
  Table(CG_UNLOCK_TABLE_MAX_ROWS);
  states.assign(CG_UNLOCK_TABLE_MAX_ROWS, 1);
  states.back() = 0;
  Publish();
  CG_SnapshotUnlockedItems(0);
  // The picture holds one bit a row, set when unlocked: the last row, 3583, is byte 3583 / 8 =
  // 447, bit 7, hence 0x80.
  EXPECT_EQ(CG_GetUnlockState(0)->startPicture[447], 0x80);
  ResetDatabase();
  BeginZone(1, "common_mp", 0x4);
  Table(CG_UNLOCK_TABLE_MAX_ROWS + 1);
  std::string text;
  // The drop error arrives as a ComErrorJump while the jump point is in scope. If none is raised,
  // text stays empty and the comparison below fails.
  try {
    ComErrorJumpPoint jump;
    CG_SnapshotUnlockedItems(0);
  } catch (const ComErrorJump&) {
    EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
    text = Com_GetErrorText();
  }
  EXPECT_EQ(text, "mp/unlocktable.csv contains 3585 entries, but only 3584 are allowed");
}

TEST_F(UnlockTest, TheFirstSixteenNewRowsAreListedOnceAfterEachPicture) {
  Table(40);
  states.assign(40, 1);
  states[3] = 0;  // unlocked before the match
  Publish();
  CG_SnapshotUnlockedItems(0);
  for (int row = 10; row < 30; row++) states[row] = 0;  // twenty rows unlocked during it
  Publish();
  CG_FindNewlyUnlockedItems(0);
  std::vector<int> first16;
  // Rows 10 to 25 fill the sixteen places; 26 to 29 are unlocked as well but not listed.
  for (int row = 10; row < 26; row++) first16.push_back(row);
  EXPECT_EQ(List(), first16);
  // Without a new picture another call changes nothing, even with more rows unlocked.
  states[0] = 0;
  Publish();
  CG_FindNewlyUnlockedItems(0);
  EXPECT_EQ(List(), first16);
  const StringTable* table = nullptr;
  StringTable_GetAsset(CG_UNLOCK_TABLE, &table);
  // The walk starts at the given row, inclusive, and compares current states with the picture, not
  // the capped list: it finds rows 0 and 29, and from 1 it passes row 3, which the picture already
  // has.
  EXPECT_EQ(CG_NextNewlyUnlockedItem(0, table, 40, 0), 0);
  EXPECT_EQ(CG_NextNewlyUnlockedItem(0, table, 40, 1), 10);
  EXPECT_EQ(CG_NextNewlyUnlockedItem(0, table, 40, 29), 29);
  EXPECT_EQ(CG_NextNewlyUnlockedItem(0, table, 40, 30), -1);
  EXPECT_EQ(CG_NextNewlyUnlockedItem(0, table, 40, 40), -1);
  EXPECT_EQ(CG_NextNewlyUnlockedItem(0, table, 20, 19), 19);
  Publish(false);
  EXPECT_EQ(CG_NextNewlyUnlockedItem(0, table, 40, 1), -1) << "no valid player data";
}

TEST_F(UnlockTest, WithoutValidStatsTheListStaysEmptyAndIsNotRetried) {
  Table(8);
  states.assign(8, 1);
  Publish(false);
  CG_SnapshotUnlockedItems(0);
  states[2] = 0;
  Publish(false);
  CG_FindNewlyUnlockedItems(0);
  EXPECT_TRUE(List().empty());
  Publish(true);
  // The call made without valid stats used up the one search this picture allows.
  CG_FindNewlyUnlockedItems(0);
  EXPECT_TRUE(List().empty()) << "computed once after each picture";
  CG_SnapshotUnlockedItems(0);
  EXPECT_TRUE(List().empty());
  // Row 2 is now part of the picture as bit 2, so it no longer counts as new.
  EXPECT_EQ(CG_GetUnlockState(0)->startPicture[0], 0x04);
}

TEST_F(UnlockTest, SharedPlayerDataKeepsThePreviousPicture) {
  Table(8);
  states.assign(8, 1);
  states[1] = 0;
  Publish();
  CG_SnapshotUnlockedItems(0);
  g_clFlags.localPlayerDataShared = 1;
  states[5] = 0;
  Publish();
  CG_SnapshotUnlockedItems(0);
  // Only row 1 is set; a retaken picture would include row 5 and read 0x22.
  EXPECT_EQ(CG_GetUnlockState(0)->startPicture[0], 0x02);
  CG_FindNewlyUnlockedItems(0);
  EXPECT_EQ(List(), std::vector<int>{5});
}

}  // namespace
