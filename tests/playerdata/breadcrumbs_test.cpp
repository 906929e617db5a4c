// The new-item marks kept in the offline player's ranked data: flags and the counts that follow
// them, sub-category none, the remote-server and switched-off cases, indices past the arrays.
#include <gtest/gtest.h>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "playerdata/breadcrumbs.h"
#include "playerdata/live_storage_stats.h"
#include "progression_world.h"

namespace {

// Each test starts from default player data with the marks switched on, so the counts begin at
// zero.
class BreadcrumbsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Start();
    Breadcrumbs_Init();
    Dvar_SetBoolByHash(BREADCRUMB_DVAR_ENABLED, "", true);
    LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_PRIVATE);
  }
  // The connection state and the local-server flag are globals the second test changes; left set,
  // they would decide whether a later test can read its marks.
  void TearDown() override {
    g_clLocal[0].connectionState = 0;
    CL_SetLocalServerRunning(false);
    world_.Stop();
  }
  q7test::ProgressionWorld world_;
};

// The steps share one set of data, so their order matters: each row's counts build on the rows
// before it. Sub-category 3 is read even after a step that names none, so the third step gives 2
// for the category and still 1 for the sub-category.
TEST_F(BreadcrumbsTest, CountsFollowTheFlagsTheyPointTo) {
  struct Step {
    int category, subCategory, item;
    bool isNew;
    int categoryCount, subCategoryCount;
  } const steps[] = {
      {2, 3, 7, true, 1, 1},
      {2, 3, 7, true, 1, 1},                 // new again: counted once
      {2, BREADCRUMB_NONE, 8, true, 2, 1},   // no sub-category
      {2, 3, 7, false, 1, 0},
      {2, 3, 7, false, 1, 0},                // seen again: no change
      {2, BREADCRUMB_NONE, 8, false, 0, 0},
  };
  for (const Step& s : steps) {
    Breadcrumbs_SetItemNew(0, s.category, s.subCategory, s.item, s.isNew);
    EXPECT_EQ(Breadcrumbs_IsItemNew(0, s.item), s.isNew) << s.item;
    EXPECT_EQ(Breadcrumbs_GetCategoryCount(0, s.category), s.categoryCount) << s.item << " " << s.isNew;
    EXPECT_EQ(Breadcrumbs_GetSubCategoryCount(0, 3), s.subCategoryCount) << s.item << " " << s.isNew;
  }
  EXPECT_TRUE(LiveStorage_IsStatsChanged(0, LIVESTORAGE_SOURCE_PRIVATE));
}

TEST_F(BreadcrumbsTest, NothingIsReadOrWrittenWhenTheMarksAreUnavailable) {
  Breadcrumbs_SetItemNew(0, 1, 1, 4, true);
  // A count written directly, with no flag behind it; the 9 is read back later to show that it
  // outlives the connection change.
  Breadcrumbs_SetCategoryCount(0, 0, 9);
  ASSERT_TRUE(Breadcrumbs_IsItemNew(0, 4));
  // Past the definition's arrays (4 categories and sub-categories, 16 items), and the -1 controller.
  Breadcrumbs_SetItemNew(0, 1, 1, 16, true);
  Breadcrumbs_SetSubCategoryCount(0, 4, 5);
  Breadcrumbs_SetSubCategoryCount(0, BREADCRUMB_NONE, 5);
  // Still 1: the refused item 16 did not raise its category's count either.
  EXPECT_EQ(Breadcrumbs_GetCategoryCount(0, 1), 1);
  EXPECT_EQ(Breadcrumbs_GetSubCategoryCount(0, 4), 0);
  EXPECT_FALSE(Breadcrumbs_IsItemNew(0, 16));
  EXPECT_FALSE(Breadcrumbs_IsItemNew(-1, 4));

  g_clLocal[0].connectionState = 5;  // on someone else's server
  EXPECT_FALSE(Breadcrumbs_IsItemNew(0, 4));
  EXPECT_EQ(Breadcrumbs_GetCategoryCount(0, 0), 0);
  Breadcrumbs_SetItemNew(0, 1, 1, 4, false);
  // The connection state is still 5, so the running local server alone makes the data readable
  // again.
  CL_SetLocalServerRunning(true);
  EXPECT_TRUE(Breadcrumbs_IsItemNew(0, 4)) << "this machine's own server; the write above did nothing";
  EXPECT_EQ(Breadcrumbs_GetCategoryCount(0, 0), 9);

  Dvar_SetBoolByHash(BREADCRUMB_DVAR_ENABLED, "", false);
  EXPECT_FALSE(Breadcrumbs_IsItemNew(0, 4));
  EXPECT_EQ(Breadcrumbs_GetCategoryCount(0, 1), 0);
  // The data is made invalid before the marks are switched on again, so the last check rests on
  // the missing data alone.
  LiveStorage_SetSourceValidForTest(0, LIVESTORAGE_SOURCE_PRIVATE, false);
  Dvar_SetBoolByHash(BREADCRUMB_DVAR_ENABLED, "", true);
  EXPECT_FALSE(Breadcrumbs_IsItemNew(0, 4)) << "no player data";
}

}  // namespace
