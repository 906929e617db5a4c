// A zone's menu as the loader checks it before registering it: items get their owner, and an
// item whose dataType names another record than its type, a count past its array or
// expressions that lead back to themselves refuse the menu with a drop error naming it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "database/load/db_records.h"
#include "expression_builder.h"
#include "support/expect_error.h"
#include "ui/menus/ui_menu_def.h"

namespace {

using q7test::I;
using q7test::Op;
using q7test::Ref;
using q7test::StatementPool;

class MenuLoadCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menu.data = &data;
    menu.window.name = "options_menu";
    item.window.name = "volume";
    menu.itemCount = 1;
    menu.items = items;
  }
  void Check() { g_menuAssetDefs[0].afterLoad(&menu); }

 public:

  menuDefData data{};
  menuDef menu{};
  itemDef item{};
  itemDef* items[1] = {&item};
  itemEditFieldData edit{};
  itemMultiData multi{};
  StatementPool pool;
};

TEST_F(MenuLoadCheckTest, ASoundMenuIsKeptAndItsItemsKnowIt) {
  // An edit field's 32 bytes read out of a list box's 472 stay within it.
  item.type = ITEM_TYPE_LISTBOX;
  item.dataType = ITEM_TYPE_TEXT;
  uint8_t listBox[ITEM_LISTBOX_DATA_SIZE] = {};
  item.typeData = listBox;
  ExpressionStatement* inner = pool.Make({I(1)});
  item.visibleExp = pool.Make({Ref(inner), Op(OP_ADD), Ref(inner)});
  Check();
  EXPECT_EQ(item.parent, &menu);
  itemDef button{};
  button.type = ITEM_TYPE_BUTTON;
  button.typeData = &edit;  // stored bytes, never resolved
  items[0] = &button;
  Check();
  EXPECT_EQ(button.typeData, nullptr) << "a kind without type data keeps no pointer";
  items[0] = &item;
}

TEST_F(MenuLoadCheckTest, BadRecordsRefuseTheMenu) {
  const struct {
    const char* fault;
    std::function<void(MenuLoadCheckTest*)> spoil;
  } cases[] = {
      {"item volume of kind 0 names the type data of kind 6",
       [](MenuLoadCheckTest* t) {
         t->item.type = ITEM_TYPE_TEXT;  // 32 bytes of edit-field data would be read as a list box
         t->item.dataType = ITEM_TYPE_LISTBOX;
         t->item.typeData = &t->edit;
       }},
      {"item volume of kind 20 names the type data of kind 4",
       [](MenuLoadCheckTest* t) {
         t->item.type = ITEM_TYPE_NEWSTICKER;  // 12 bytes of ticker data read as 32
         t->item.dataType = ITEM_TYPE_EDITFIELD;
         t->item.typeData = &t->edit;
       }},
      {"a multiple-choice item counts past its 32 values",
       [](MenuLoadCheckTest* t) {
         t->item.type = t->item.dataType = ITEM_TYPE_MULTI;
         t->multi.count = 33;
         t->item.typeData = &t->multi;
       }},
      {"an item expression sets no property",
       [](MenuLoadCheckTest* t) {
         static itemExpressionEntry entry = {ITEM_EXPRESSION_TARGET_COUNT, nullptr};
         t->item.expressionCount = 1;
         t->item.expressions = &entry;
       }},
      {"an expression refers to itself",
       [](MenuLoadCheckTest* t) {
         ExpressionStatement* a = t->pool.Make({I(0)});
         ExpressionStatement* b = t->pool.Make({Ref(a)});
         a->entries[0] = Ref(b).entry;
         t->data.rectXExp = a;
       }},
  };
  for (const auto& c : cases) {
    item = itemDef{};
    item.window.name = "volume";
    data = menuDefData{};
    menu.data = &data;
    multi = itemMultiData{};
    c.spoil(this);
    Q7_EXPECT_COM_ERROR(Check(), ERR_DROP, (std::string("menu options_menu: ") + c.fault).c_str());
  }
}

}  // namespace
