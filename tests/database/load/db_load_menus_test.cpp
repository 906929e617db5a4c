// Menus from JSON sources: the window data's operand lists in their load order, one script block
// named by several event fields, the item data chosen by the item type, and a menu file's list.

#include <gtest/gtest.h>

#include "db_load_support.h"

using namespace loadtest;

namespace {

// The text of the one string operand of the operand list an 8-byte reference at `at` leads to.
const char* OperandText(const uint8_t* record, size_t at) {
  const uint8_t* list = PtrAt(record, at);
  const uint8_t* operand = PtrAt(PtrAt(list, 8), 0);
  return TextAt(operand, 0);
}

}  // namespace

TEST_F(RecordLoadTest, MenuWindowDataItemsAndSharedScriptBlocks) {
  ASSERT_TRUE(Load({{"material", "m_item", "{}"},
                    {"menu", "menu_main", R"({
      "0": {"24": {"0": {"8": [{"0": {"0": "op24"}}]}}, "32": {"0": {"8": [{"0": {"0": "op32"}}]}},
            "40": {"0": {"8": [{"0": {"0": "op40"}}]}}, "48": {"0": {"8": [{"0": {"0": "op48"}}]}},
            "56": {"0": {"8": [{"0": {"0": "op56"}}]}},
            "112": {"0": {"id": "open", "8": [{"0": {"8": {"u32": 2}, "0": "exec open"}}]}},
            "120": {"0": "open"}, "80": "onEsc"},
      "8": {"48": "background", "168": "m_item"},
      "192": [
        {"0": {"0": {"0": "text_item"}, "196": {"u32": [13, 13]}, "400": "Press start", "424": {"0": "open"}}},
        {"0": {"196": {"u32": 1}, "400": {"u64": 77}}},
        {"0": {"196": {"u32": 24}, "400": {"u64": 78}}},
        {"0": null},
        {"0": {"196": {"u32": 12}, "400": {"0": [{"0": "a0"}, {"0": "a1"}], "256": [{"0": "b0"}]}}},
        {"0": {"196": {"u32": 6}, "400": {"456": "m_item", "464": {"0": "open"}, "416": {"0": {"8": [{"0": {"0": "op6"}}]}}}}},
        {"0": {"196": {"u32": [20, 20]}, "400": {"u32": [1, 2, 3]}}}]})"},
                    {"menufile", "ui/main.menu", R"({"16": ["menu_main"]})"}}));
  const uint8_t* menu = Find(ASSET_TYPE_MENU, "menu_main");
  ASSERT_NE(menu, nullptr);
  const uint8_t* file = Find(ASSET_TYPE_MENUFILE, "ui/main.menu");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(PtrAt(PtrAt(file, 16), 0), menu);
  EXPECT_STREQ(TextAt(menu, 8 + 48), "background");
  EXPECT_EQ(PtrAt(menu, 8 + 168), Find(ASSET_TYPE_MATERIAL, "m_item"));

  // The window data's operand lists are read in the order 24, 40, 32, 48, 56.
  const uint8_t* data = PtrAt(menu, 0);
  const char* order[] = {OperandText(data, 24), OperandText(data, 40), OperandText(data, 32), OperandText(data, 48),
                         OperandText(data, 56)};
  EXPECT_STREQ(order[1], "op40");
  for (int i = 1; i < 5; i++) EXPECT_LT(order[i - 1], order[i]) << i;
  EXPECT_STREQ(TextAt(data, 80), "onEsc");

  // One script block, named by two fields of the window data and an item's event field.
  const uint8_t* block = PtrAt(data, 112);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(PtrAt(data, 120), block);
  EXPECT_STREQ(TextAt(PtrAt(block, 8), 0), "exec open");

  EXPECT_EQ(At<int32_t>(menu, 184), 7);
  const uint8_t* items = PtrAt(menu, 192);
  auto item = [&](int i) { return PtrAt(items, 8 * static_cast<size_t>(i)); };
  // Type 13 holds a string at 400; types 1 and 24 hold nothing there to resolve, and the
  // stored bytes are no pointer: the menu check clears them.
  EXPECT_STREQ(TextAt(item(0), 400), "Press start");
  EXPECT_EQ(PtrAt(item(0), 424), block);
  EXPECT_EQ(At<uint64_t>(item(1), 400), 0u);
  EXPECT_EQ(At<uint64_t>(item(2), 400), 0u);
  EXPECT_EQ(item(3), nullptr);
  const uint8_t* lists = PtrAt(item(4), 400);
  EXPECT_STREQ(TextAt(lists, 8), "a1");
  EXPECT_STREQ(TextAt(lists, 256), "b0");
  EXPECT_EQ(PtrAt(lists, 264), nullptr);
  const uint8_t* six = PtrAt(item(5), 400);
  EXPECT_EQ(PtrAt(six, 456), Find(ASSET_TYPE_MATERIAL, "m_item"));
  EXPECT_EQ(PtrAt(six, 464), block);
  EXPECT_STREQ(OperandText(six, 416), "op6");
  EXPECT_EQ(At<uint32_t>(PtrAt(item(6), 400), 8), 3u);
}

// A script block may be named by many fields, but never holds itself, through a value or through
// its lists, nor a list the list that holds it: running it would never end.
TEST_F(RecordLoadTest, MenuScriptBlocksThatHoldThemselvesAreRefused) {
  const struct {
    const char* what;
    const char* data;
    bool loads;
  } cases[] = {
      {"one block for two events",
       R"("112": {"0": {"id": "open", "8": [{"0": {"8": {"u32": 2}, "0": "exec open"}}]}}, "120": {"0": "open"})",
       true},
      {"a block whose value names it",
       R"("112": {"0": {"id": "loop", "8": [{"0": {"8": {"u32": 3}, "0": {"0": "loop"}}}]}})", false},
      {"a block whose list names it", R"("112": {"0": {"id": "loop", "16": {"0": {"0": {"8": [{"0": "loop"}]}}}}})",
       false},
      {"a list named again below itself",
       R"("112": {"0": {"16": {"0": {"id": "lists", "0": {"8": [{"0": {"16": {"0": "lists"}}}]}}}}})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDatabase();
    const std::vector<uint8_t> file = Build({{"menu", "menu_loop", std::string(R"({"0": {)") + c.data + "}}"}});
    ASSERT_FALSE(file.empty());
    if (c.loads) {
      ASSERT_TRUE(ReadOk(file));
      const uint8_t* data = PtrAt(Find(ASSET_TYPE_MENU, "menu_loop"), 0);
      EXPECT_EQ(PtrAt(data, 112), PtrAt(data, 120));
    } else {
      ExpectRefused(file);
      EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_MENU, "menu_loop"));
    }
  }
}
