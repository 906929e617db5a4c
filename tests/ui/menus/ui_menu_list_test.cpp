// The menu list and open stack of a menu context: menus stack by priority and a higher one left
// above a newly opened menu opens again; the limits raise their errors before anything changes;
// a close request waits for the menu's lerps; items are enabled, shown and placed by their
// variable tests and their menu.

#include "ui/menus/ui_context.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "expression_builder.h"
#include "support/expect_error.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_scripts.h"

namespace {

using q7test::I;
using q7test::Op;
using q7test::StatementPool;

// Every evaluation of a statement counted: the test's runner answers a text, which the cache
// never keeps, so each run of a script is seen.
std::map<const ExpressionStatement*, int> s_runs;
// Stands in for one unary operator: it takes the operator off its stack, pops the operand and
// pushes one result, so the evaluation can finish. The popped value is not used.
void CountingRunner(int localClient, const ExpressionStatement* statement, OperatorStack* ops, OperandStack* stack) {
  ops->count--;
  // The map creates a missing entry as 0, so the first run needs no setup.
  s_runs[statement]++;
  Operand value, text;
  OperandStack_PopValue(stack, &value);
  text.type = UI_OPERAND_STRING;
  text.string = "1";
  Expression_PushOperand(localClient, stack, &text);
}

// Milliseconds, while lerp scripts give their durations in seconds: "over 0.5" lasts 500 here.
int s_now;
int TestClock() { return s_now; }

// Scripts are read with the main thread's parse sessions.
void InitParsing() {
  static const bool ready = (Sys_InitMainThread(), true);
  (void)ready;
  Com_InitParse();
}

// A menu with the scripts a test may hang on it. The lists and sets point at handlers in the same
// object, so it must not be copied or moved; the fixture's deque keeps it in place.
struct TestMenu {
  menuDefData data{};
  menuDef def{};
  std::string name;
  // A script that counts its runs: one "if" on a counted statement.
  menuConditionalHandler counted{};
  menuEventHandler countedHandler{};
  menuEventHandler* countedList[1] = {&countedHandler};
  menuEventHandlerSet countedSet{1, countedList};
  menuEventHandler scriptHandler{};
  menuEventHandler* scriptList[1] = {&scriptHandler};
  menuEventHandlerSet scriptSet{1, scriptList};
  std::vector<itemDef*> items;
};

// Replaces the operator evaluator and the menu clock for each test, so script runs can be counted
// and lerps stepped by hand.
class MenuListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitParsing();
    UiContext_Reset(context.get());
    UI_SetOperatorEvaluatorForTest(CountingRunner);
    UI_SetMenuClockForTest(TestClock);
    // The map is global and keyed by statement addresses, which a later test's pool may use again;
    // old counts would then be added to new ones.
    s_runs.clear();
    s_now = 1000;
  }
  // The hooks are global as well, so they are removed here to keep them from reaching tests
  // outside this fixture.
  void TearDown() override {
    UI_SetOperatorEvaluatorForTest(nullptr);
    UI_SetMenuClockForTest(nullptr);
    UiContext_Reset(context.get());
  }

  // The record joins the deque before it is registered, so the context gets a lasting address.
  // UI_AddMenu may skip the menu when its name is listed, or raise an error at the limit; the
  // record then exists here without being in the context.
  menuDef* AddMenu(const std::string& name, int priority = 0) {
    TestMenu& m = menus.emplace_back();
    m.name = name;
    m.def.data = &m.data;
    m.def.window.name = m.name.c_str();
    m.data.priority = static_cast<uint8_t>(priority);
    // Each menu gets a statement of its own, as the run counts are told apart by statement
    // address. One operator means one call of CountingRunner per evaluation.
    m.counted.eventExpression = pool.Make({Op(OP_NOT), I(0)});
    m.countedHandler.eventData.conditionalScript = &m.counted;
    m.countedHandler.eventType = EVENT_IF;
    menuDef* def = &m.def;
    menuList list = {"test.txt", 1, &def};
    UI_AddMenu(context.get(), &list, 0);
    return def;
  }
  // Finds the test record by the address of its menu, which holds because registration works with
  // the record itself. A menu not made by AddMenu throws.
  TestMenu& Of(const menuDef* def) {
    for (TestMenu& m : menus) {
      if (&m.def == def) return m;
    }
    throw std::runtime_error("no such menu");
  }
  void CountOpens(menuDef* def) { def->data->onOpen = &Of(def).countedSet; }
  // A statement that was never evaluated reads as 0.
  int Runs(menuDef* def) { return s_runs[Of(def).counted.eventExpression]; }
  // Lists the open menus from the bottom of the stack to the top, so in "B A" the menu A lies
  // above B.
  std::string Stack() const {
    std::string out;
    for (int i = 0; i < context->openMenuCount; i++) out += (i ? " " : "") + std::string(context->menuStack[i]->window.name);
    return out;
  }

  std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  std::deque<TestMenu> menus;
  StatementPool pool;
};

TEST_F(MenuListTest, MenusStackByPriorityAndHigherOnesTakeTheFocusBack) {
  menuDef* a = AddMenu("A", 5);
  menuDef* b = AddMenu("B", 1);
  menuDef* c = AddMenu("C", 5);
  menuDef* d = AddMenu("D", 1);
  CountOpens(a);
  Menus_Open(context.get(), a, 0);
  // B's priority 1 puts it below A's 5. A is then opened again above it, which runs its onOpen a
  // second time and gives it the focus back.
  Menus_Open(context.get(), b, 0);
  EXPECT_EQ(Stack(), "B A");
  EXPECT_EQ(Runs(a), 2) << "A opened again above B";
  EXPECT_EQ(Menus_GetFocused(context.get()), a);
  EXPECT_FALSE(Window_HasDynamicFlags(0, &b->window, WINDOW_HASFOCUS));
  Menus_Open(context.get(), c, 0);
  // Equal priorities stack in order of opening, so C lands above A.
  EXPECT_EQ(Stack(), "B A C");
  Menus_Open(context.get(), d, 0);
  // D goes above B, its equal, and below both menus of priority 5. Those are opened again in turn,
  // which swaps them and leaves A on top with the focus.
  EXPECT_EQ(Stack(), "B D C A");
  EXPECT_EQ(Menus_GetFocused(context.get()), a);
  // This index counts from the top, the opposite of Stack(): 0 is A, 3 is B at the bottom, and 4
  // is past the end.
  EXPECT_EQ(Menus_GetOpenMenu(context.get(), 0), a);
  EXPECT_EQ(Menus_GetOpenMenu(context.get(), 3), b);
  EXPECT_EQ(Menus_GetOpenMenu(context.get(), 4), nullptr);

  // The last argument 1 overrides the priority: B ends on top despite its 1, and its old place is
  // given up, so it is listed once.
  Menus_Open(context.get(), b, 1);
  EXPECT_EQ(Stack(), "D C A B") << "an open menu moves, on top when asked";
  EXPECT_EQ(Menus_OpenByName(context.get(), "nothing"), 0);
  EXPECT_EQ(Menus_OpenByName(context.get(), "c"), 1) << "names ignore case";
}

TEST_F(MenuListTest, AMenuThatTakesNoFocusLeavesItWhereItWas) {
  menuDef* a = AddMenu("A");
  menuDef* overlay = AddMenu("overlay");
  // The decoration flag keeps a menu from taking the focus; it is still opened and made visible.
  overlay->window.staticFlags = WINDOW_STATIC_DECORATION;
  Menus_Open(context.get(), a, 0);
  Menus_Open(context.get(), overlay, 0);
  EXPECT_EQ(Menus_GetFocused(context.get()), a);
  EXPECT_TRUE(Window_HasDynamicFlags(0, &overlay->window, WINDOW_VISIBLE));
}

TEST_F(MenuListTest, TheLimitsRaiseTheirErrorsBeforeAnythingChanges) {
  std::vector<menuDef*> opened;
  for (int i = 0; i < UI_MAX_OPEN_MENUS; i++) {
    opened.push_back(AddMenu("open" + std::to_string(i)));
    Menus_Open(context.get(), opened.back(), 0);
  }
  // The stack is full, yet this must not raise the error: a menu already open frees its own slot.
  Menus_Open(context.get(), opened[3], 0);
  EXPECT_EQ(context->openMenuCount, UI_MAX_OPEN_MENUS) << "reopening counts once";
  menuDef* extra = AddMenu("extra");
  Q7_EXPECT_COM_ERROR(Menus_Open(context.get(), extra, 0), ERR_DROP, "\x1fToo many menus opened");
  // The count is still at the limit, so the failed open added nothing and pushed no other menu
  // out.
  EXPECT_EQ(context->openMenuCount, UI_MAX_OPEN_MENUS);

  // Names compare without case, so "OPEN0" counts as listed already and the first menu stays the
  // one that is found.
  menuDef* same = AddMenu("OPEN0");
  EXPECT_EQ(Menus_FindByName(context.get(), "open0"), opened[0]) << "a listed name is skipped";
  (void)same;
  while (context->menuCount < UI_MAX_MENUS) AddMenu("fill" + std::to_string(context->menuCount));
  Q7_EXPECT_COM_ERROR(AddMenu("one too many"), ERR_DROP, "\x1fUI_AddMenu: MAX_MENUS exceeded");
  EXPECT_EQ(context->menuCount, UI_MAX_MENUS);
  // The rejected menu must not have been listed before the error was raised.
  EXPECT_EQ(Menus_FindByName(context.get(), "one too many"), nullptr);
}

TEST_F(MenuListTest, ACloseRequestWaitsForTheLastLerp) {
  menuDef* a = AddMenu("A");
  menuDef* under = AddMenu("under");
  TestMenu& m = Of(a);
  // Alpha fades for 500 ms from the close request at 1000, so it passes 0.5 at 1250 and reaches 0
  // at 1500.
  m.scriptHandler.eventData.unconditionalScript = "lerp alpha from 1 to 0 over 0.5";
  a->data->onCloseRequest = &m.scriptSet;
  a->data->onClose = &m.countedSet;
  Menus_Open(context.get(), under, 0);
  Menus_Open(context.get(), a, 0);
  Menus_RequestClose(context.get(), a);
  EXPECT_TRUE(Menus_IsOnStack(context.get(), a));
  // The focus goes at the request, while the menu stays on the stack until its fade is over.
  EXPECT_FALSE(Window_HasDynamicFlags(0, &a->window, WINDOW_HASFOCUS));
  EXPECT_FLOAT_EQ(Menu_GetLerpValue(0, a, MENU_LERP_ALPHA), 1.0f);
  s_now = 1250;
  EXPECT_FLOAT_EQ(Menu_GetLerpValue(0, a, MENU_LERP_ALPHA), 0.5f);
  // At exactly 1500 the lerp still counts as running. Only at 1501 is it finished, and then the
  // update closes the menu, runs onClose and returns 1.
  s_now = 1500;
  EXPECT_EQ(Menu_UpdateLerps(context.get(), a), 0);
  EXPECT_TRUE(Menus_IsOnStack(context.get(), a));
  EXPECT_EQ(Runs(a), 0) << "onClose waits";
  s_now = 1501;
  EXPECT_EQ(Menu_UpdateLerps(context.get(), a), 1);
  EXPECT_FALSE(Menus_IsOnStack(context.get(), a));
  EXPECT_EQ(Runs(a), 1);
  EXPECT_EQ(Menus_GetFocused(context.get()), under) << "the menu below takes the focus";
  EXPECT_FLOAT_EQ(Menu_GetLerpValue(0, a, MENU_LERP_ALPHA), 0.0f) << "a finished lerp keeps its end";

  menuDef* plain = AddMenu("plain");
  Menus_Open(context.get(), plain, 0);
  Menus_RequestClose(context.get(), plain);
  EXPECT_FALSE(Menus_IsOnStack(context.get(), plain)) << "no close-request script: at once";
}

TEST_F(MenuListTest, LerpPairsComeInAnyOrder) {
  // The same lerp three times: the pairs swap places, the lerp's name ignores case and an unknown
  // word is passed over. The minus sign is a token of its own before the 5.
  const char* scripts[] = {
      "lerp x from - 5 to 100 over 2",
      "lerp X to 100 over 2 from - 5",
      "lerp x over 2 junk from - 5 to 100",
  };
  for (const char* script : scripts) {
    // Using the script as the name keeps the three menus distinct; a repeated name would not be
    // registered.
    menuDef* a = AddMenu(script);
    TestMenu& m = Of(a);
    m.scriptHandler.eventData.unconditionalScript = script;
    Menu_RunEventHandlers(context.get(), a, &m.scriptSet);
    ASSERT_TRUE(Menu_IsLerpingX(0, a)) << script;
    EXPECT_FALSE(Menu_IsLerpingY(0, a)) << script;
    s_now = 2000;
    // Halfway through the two seconds: -5 + 105 * 0.5 = 47.5.
    EXPECT_FLOAT_EQ(Menu_GetLerpValue(0, a, MENU_LERP_X), 47.5f) << script;
    // Each script has to start its lerp at 1000 for the halfway point to fall on 2000 again.
    s_now = 1000;
  }
  menuDef* bad = AddMenu("bad");
  TestMenu& m = Of(bad);
  // "width" is not something a menu can lerp, so the line has to leave every lerp value at 0.
  m.scriptHandler.eventData.unconditionalScript = "lerp width from 0 to 1 over 1";
  Menu_RunEventHandlers(context.get(), bad, &m.scriptSet);
  for (int l = 0; l < MENU_LERP_COUNT; l++) EXPECT_FLOAT_EQ(Menu_GetLerpValue(0, bad, l), 0.0f);
}

TEST_F(MenuListTest, ClosingAllKeepsTheErrorPopup) {
  menuDef* a = AddMenu("A");
  menuDef* popup = AddMenu("error_popmenu");
  menuDef* main = AddMenu("main");
  menuDef* b = AddMenu("B");
  // All priorities are 0, so the stack follows the order of opening: A, main, error_popmenu, B.
  // Only A lies below main.
  for (menuDef* menu : {a, main, popup}) Menus_Open(context.get(), menu, 0);
  Menus_Open(context.get(), b, 0);
  Menus_CloseBelowMain(context.get());
  EXPECT_EQ(Stack(), "main error_popmenu B");
  Menus_CloseAll(context.get());
  EXPECT_EQ(Stack(), "error_popmenu");
  // With B and main gone, the popup that was kept must also receive the focus.
  EXPECT_EQ(Menus_GetFocused(context.get()), popup);
}

TEST_F(MenuListTest, ShowAndHideByNameTouchOnlyTheFlags) {
  menuDef* a = AddMenu("Compass");
  Menus_ShowByName(context.get(), "compass");
  EXPECT_TRUE(Window_HasDynamicFlags(0, &a->window, WINDOW_VISIBLE));
  // Set by hand, since showing a menu by name gives no focus; hiding then has a focus flag to
  // clear.
  Window_AddDynamicFlags(0, &a->window, WINDOW_HASFOCUS);
  Menus_HideByName(context.get(), "COMPASS");
  EXPECT_EQ(a->window.dynamicFlags[0] & (WINDOW_VISIBLE | WINDOW_HASFOCUS), 0u) << "hiding also unfocuses";
  // Neither call put the menu on the open stack.
  EXPECT_EQ(context->openMenuCount, 0);
}

// The loader leaves each item pointing at the menu record it read, which the next menu of the file
// overwrites once the first is registered: the items of a file's first menu must still find their
// own menu when their scripts name their siblings.
TEST_F(MenuListTest, ItemsBelongToTheMenuTheyWereAddedWith) {
  menuDefData stalePopupData{};
  menuDef stale{};  // what lies where the loader read the first menu: the second one
  stale.data = &stalePopupData;
  stale.window.name = "popup";
  itemDef title{}, button{};
  title.window.name = "title";
  button.window.name = "button";
  itemDef* mainItems[2] = {&title, &button};
  menuDefData mainData{}, popupData{};
  menuDef main{}, popup{};
  main.data = &mainData;
  main.window.name = "main";
  main.items = mainItems;
  main.itemCount = 2;
  popup.data = &popupData;
  popup.window.name = "popup";
  // Both items start out with the wrong menu, which has no items of its own. Unless UI_AddMenu
  // points them at main, the script below can't find "button".
  title.parent = button.parent = &stale;
  menuDef* file[2] = {&main, &popup};
  menuList list = {"code.txt", 2, file};
  UI_AddMenu(context.get(), &list, 0);
  EXPECT_EQ(title.parent, &main);
  EXPECT_EQ(button.parent, &main);
  // Run from title, so the name "button" is looked up in the menu that title's parent points at.
  Item_RunScript(context.get(), &title, "setitemcolor button backcolor 1 0.5 0.25 1");
  EXPECT_EQ(button.window.backColor[1], 0.5f) << "the sibling was found in its own menu";
}

// Items: the variable tests, the type-data accessors, and placement at the menu's origin.
class MenuItemTest : public ::testing::Test {
 protected:
  void SetUp() override { InitParsing(); }
  itemDef item{};
  itemEditFieldData edit{};
};

TEST_F(MenuItemTest, VariableTestsEnableAndShowItems) {
  Dvar* var = Dvar_RegisterString(Dvar_HashName("itemtest_mode"), "itemtest_mode", "2", 0);
  ASSERT_NE(var, nullptr);
  // The variable tests work on top of this flag, so the item has to be visible to begin with.
  item.window.dynamicFlags[0] = WINDOW_VISIBLE;
  item.dvarTest = "itemtest_mode";
  item.enableDvar = "1 2";
  const struct {
    uint32_t flags;
    const char* value;
    bool canFocus;
    bool visible;
  } cases[] = {
      {ITEM_DVAR_DISABLE, "2", false, true}, {ITEM_DVAR_DISABLE, "3", true, true},
      {ITEM_DVAR_ENABLE, "1", true, true},   {ITEM_DVAR_ENABLE, "3", false, true},
      {ITEM_DVAR_SHOW, "2", true, true},     {ITEM_DVAR_SHOW, "4", false, false},
      {ITEM_DVAR_HIDE, "1", false, false},   {ITEM_DVAR_HIDE, "4", true, true},
  };
  for (const auto& c : cases) {
    Dvar_SetString(var, c.value);
    item.dvarFlags = c.flags;
    EXPECT_EQ(Item_CanFocus(0, &item), c.canFocus) << c.flags << " at " << c.value;
    EXPECT_EQ(Item_IsVisible(0, &item), c.visible) << c.flags << " at " << c.value;
    // The mask 3 selects the DISABLE and ENABLE kinds: an item that only its SHOW or HIDE test
    // keeps from the focus is hidden, not disabled.
    EXPECT_EQ(Item_IsDisabled(0, &item), (c.flags & 3) && !c.canFocus) << c.flags << " at " << c.value;
  }
  // The empty text is not in "1 2", so a SHOW item stays hidden and a HIDE item stays visible.
  item.dvarTest = "itemtest_absent";
  item.dvarFlags = ITEM_DVAR_SHOW;
  EXPECT_FALSE(Item_IsVisible(0, &item)) << "an absent variable compares as the empty text";
  item.dvarFlags = ITEM_DVAR_HIDE;
  EXPECT_TRUE(Item_IsVisible(0, &item));
}

TEST_F(MenuItemTest, TypeDataIsHandedOutOnlyForItsKind) {
  item.typeData = &edit;
  item.dataType = ITEM_TYPE_EDITFIELD;
  EXPECT_EQ(Item_GetEditFieldData(&item), &edit);
  EXPECT_EQ(Item_GetListBoxData(&item), nullptr);
  // The accessors go by dataType alone. The pointer still leads to edit-field data, so the last
  // check compares addresses and never reads through it.
  item.dataType = ITEM_TYPE_LISTBOX;
  EXPECT_EQ(Item_GetEditFieldData(&item), nullptr);
  EXPECT_FALSE(Item_IsEditFieldKind(&item));
  EXPECT_EQ(static_cast<void*>(Item_GetListBoxData(&item)), static_cast<void*>(&edit));
}

TEST_F(MenuItemTest, ItemsArePlacedAtTheMenusOriginWithItsAlignment) {
  menuDefData data{};
  menuDef menu{};
  menu.data = &data;
  menu.window.rect = {100, 50, 200, 100, 3, 1, {}};
  menu.window.border = 1;
  menu.window.borderSize = 2;
  itemDef own{};
  item.window.rectClient = {10, 20, 30, 40, 0, 0, {}};
  item.textRect[0] = {5, 6, 7, 8, 1, 1, {}};
  own.window.rectClient = {0, 0, 10, 10, 2, 2, {}};
  // The null entry in the middle has to be skipped without ending the loop, or own would never be
  // placed.
  itemDef* items[3] = {&item, nullptr, &own};
  menu.items = items;
  menu.itemCount = 3;
  Menu_PlaceItems(0, &menu);
  // The menu's x 100 plus its border 2 plus the item's 10 gives 112; likewise y is 50 + 2 + 20 =
  // 72.
  EXPECT_EQ(item.window.rect.x, 112.0f);
  EXPECT_EQ(item.window.rect.y, 72.0f);
  EXPECT_EQ(item.window.rect.w, 30.0f);
  // The item's own alignments are 0, so it takes over the menu's 3 and 1.
  EXPECT_EQ(item.window.rect.horzAlign, 3);
  EXPECT_EQ(item.window.rect.vertAlign, 1);
  EXPECT_EQ(own.window.rect.horzAlign, 2) << "authored alignments stay";
  EXPECT_EQ(item.textRect[0].w, 0.0f);
  EXPECT_EQ(item.textRect[0].x, 5.0f) << "the text is measured again, where it was";

  item.window.dynamicFlags[0] = WINDOW_VISIBLE | WINDOW_HASFOCUS | WINDOW_MOUSEOVER;
  // Taking WINDOW_VISIBLE away also takes the focus, as a hidden window must not keep it; the
  // mouse-over flag is left alone.
  Window_RemoveDynamicFlags(0, &item.window, WINDOW_VISIBLE);
  EXPECT_EQ(item.window.dynamicFlags[0], WINDOW_MOUSEOVER);
}

}  // namespace
