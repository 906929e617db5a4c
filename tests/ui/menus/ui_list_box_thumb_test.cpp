// The scroll-bar thumb of a vertical list box: its share of the track, its least size on a long
// list, and that it stays inside the track at the last rows.
#include <gtest/gtest.h>

#include "core/platform/sys_thread.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_list_box.h"
#include "ui/menus/ui_menu_def.h"

namespace {

// Five rows of 20 units shown in a 102-unit box: an 82-unit track between the arrows.
class ListBoxThumbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    menu.data = &menuData;
    item.type = item.dataType = ITEM_TYPE_LISTBOX;
    item.typeData = &list;
    item.parent = &menu;
    item.special = UI_FEEDER_FIXTURE_FOR_TEST;
    item.window.rect = {100, 100, 200, 102, 0, 0, {}};
    list.elementHeight = 20;
  }
  void TearDown() override { *UI_GetFeederFixtureForTest() = {}; }
  menuDefData menuData{};
  menuDef menu{};
  itemListBoxData list{};
  itemDef item{};
};

TEST_F(ListBoxThumbTest, TheThumbTakesTheShownShareAndAtLeastEightUnitsInsideTheTrack) {
  constexpr float kHeight = 102;
  const struct {
    int rows, start;
    float size, offset;
  } cases[] = {
      {10, 0, 41, 9},                           // half of 82
      {10, 3, 41, 3 * 8.2f + 9},
      {10, 7, 41, 5 * 8.2f + 9},                // held at the last page's first row
      {1000, 0, 8, 9},                          // 0.41 units proportional
      {1000, 995, 8, 995 * (74.41f / 1000) + 9},  // the track less what the least size added
      {10000, 20000, 8, 9995 * (74.041f / 10000) + 9},
  };
  for (const auto& c : cases) {
    UI_GetFeederFixtureForTest()->count = c.rows;
    list.startPos[0] = c.start;
    ASSERT_EQ(ListBox_VisibleRows(0, &item), 5);
    const ListBoxThumb thumb = ListBox_ThumbRect(0, &item);
    EXPECT_NEAR(thumb.size, c.size, 1e-3f) << c.rows << " rows from " << c.start;
    EXPECT_NEAR(thumb.offset, c.offset, 1e-2f) << c.rows << " rows from " << c.start;
    // The thumb's bottom (y + 2 + offset + size) never passes the down arrow at y + h - 8.
    EXPECT_LE(thumb.offset + thumb.size, kHeight - 10 + 1e-3f) << c.rows << " rows from " << c.start;
  }
}

}  // namespace
