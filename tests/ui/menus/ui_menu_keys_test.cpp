// Keys and the cursor in a menu: the grid navigation of the direction keys, TAB and DPAD_DOWN
// wrapping, the activate and back keys, key handlers, hover within the cursor's movement window
// with its enter and exit scripts, clicks outside a popup, and the focus rules of items.

#include "ui/menus/ui_menu_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_scripts.h"
#include "support/expect_error.h"

namespace {

// The fake menu clock in milliseconds. It moves only when a test writes it, so time windows can be
// checked to the exact millisecond.
int s_now;
int TestClock() { return s_now; }

// A script of one unconditional line.
struct Script {
  std::string text;
  menuEventHandler handler{};
  // list points at handler and set points at list, all inside the same object. A copied or moved
  // Script would still point into the old one, so scripts are built in place in a deque and left
  // there.
  menuEventHandler* list[1] = {&handler};
  menuEventHandlerSet set{1, list};
  // The script pointer is taken from the member text after the move, since the parameter t dies
  // with the constructor.
  explicit Script(std::string t) : text(std::move(t)) {
    handler.eventData.unconditionalScript = text.c_str();
    handler.eventType = EVENT_UNCONDITIONAL;
  }
};

// def.window.name points into name, so the pair has to stay where it was built.
struct TestItem {
  itemDef def{};
  std::string name;
};

// Holds a menu context and the menus, items and scripts it points at. The deques keep each
// element's address stable while more are added, which every raw pointer between these records
// needs.
class MenuKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initializer runs the main thread's setup once per process, however many tests
    // follow; the comma expression merely gives it a value to store.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    CmdBuf_Init();
    // With a 640 x 480 screen, cursor positions and the item rectangles below can be compared
    // number for number. The mappings are rebuilt after the size is set because they derive from
    // it.
    g_clRuntime.screenWidth = 640;
    g_clRuntime.screenHeight = 480;
    CL_RebuildScreenMappings();
    UiContext_Reset(context.get());
    context->cursorActive = 1;
    UI_ResetMenuInputForTest();
    UI_SetMenuClockForTest(TestClock);
    s_now = 10000;
  }
  // Runs before the fixture's members are destroyed, so the context is reset while the menus it
  // points at still exist.
  void TearDown() override {
    UI_SetMenuClockForTest(nullptr);
    UiContext_Reset(context.get());
    CmdBuf_Init();
  }

  // Registers an empty menu; AddItem fills it afterwards. The name is stored as a pointer, so
  // callers pass string literals. The returned pointer is the deque's own record, and the
  // one-entry list is needed only during the call.
  menuDef* AddMenu(const char* name, menuRect rect) {
    menuDef& m = menus.emplace_back();
    m.data = &datas.emplace_back();
    m.window.name = name;
    m.window.rect = rect;
    menuDef* def = &m;
    menuList list = {"test.txt", 1, &def};
    UI_AddMenu(context.get(), &list, 0);
    return def;
  }
  // Items with an action "exec <name>" each, at the given rectangles.
  void AddItem(menuDef* menu, const char* name, float x, float y, float w = 80, float h = 40,
               int type = ITEM_TYPE_BUTTON) {
    TestItem& item = items.emplace_back();
    item.name = name;
    item.def.window.name = item.name.c_str();
    item.def.window.rect = {x, y, w, h, 0, 0, {0, 0}};
    item.def.window.dynamicFlags[0] = WINDOW_VISIBLE;
    item.def.type = type;
    item.def.dataType = type;
    // The parent is set by hand because the item joins a menu that has already been registered.
    item.def.parent = menu;
    item.def.action = &Make("exec " + item.name).set;
    std::vector<itemDef*>& list = lists[menu];
    list.push_back(&item.def);
    // Both fields are written again after each push_back: growing the vector may move its buffer
    // and leave the old items pointer dangling.
    menu->items = list.data();
    menu->itemCount = static_cast<int>(list.size());
  }
  // The reference stays valid as further scripts are added, since a deque never moves its elements
  // on emplace_back.
  Script& Make(const std::string& text) { return scripts.emplace_back(text); }
  // Two rows of two 80 x 40 items, in index order a, b, c, d: a spans 0..80 by 0..40, b starts at
  // x 100, and c and d start at y 50. The tests use these indexes as cursor items.
  menuDef* Grid() {
    menuDef* menu = AddMenu("grid", {0, 0, 640, 480, 0, 0, {0, 0}});
    AddItem(menu, "a", 0, 0);
    AddItem(menu, "b", 100, 0);
    AddItem(menu, "c", 0, 50);
    AddItem(menu, "d", 100, 50);
    Menus_Open(context.get(), menu, 0);
    return menu;
  }
  // Slot 0 belongs to local client 0. The value is an index into the menu's items, or -1 for none.
  int Cursor(const menuDef* menu) const { return menu->data->cursorItem[0]; }
  // Joins the names of all items holding the focus flag, so two focused items would read "ab" and
  // fail a comparison with one name.
  std::string Focused(const menuDef* menu) const {
    std::string out;
    for (int i = 0; i < menu->itemCount; i++) {
      if (menu->items[i]->window.dynamicFlags[0] & WINDOW_HASFOCUS) out += menu->items[i]->window.name;
    }
    return out;
  }
  // Scripts only queue their commands here; nothing executes them. The action "exec b" therefore
  // shows up as "b\n".
  std::string Queued() const { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); }
  void Press(menuDef* menu, int key) { Menu_HandleKey(context.get(), menu, key, 1); }
  void Focus(menuDef* menu, int index) { Item_SetFocus(context.get(), menu->items[index], 0, 0, ITEM_FOCUS_DIRECT); }

  std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  std::deque<menuDef> menus;
  std::deque<menuDefData> datas;
  std::deque<TestItem> items;
  std::deque<Script> scripts;
  std::map<menuDef*, std::vector<itemDef*>> lists;
};

TEST_F(MenuKeysTest, DirectionKeysMoveAlongTheRowAndDownToTheNextRow) {
  const struct {
    int start;
    int key;
    const char* focused;
  } kCases[] = {
      {0, K_DPAD_RIGHT, "b"}, {1, K_DPAD_RIGHT, "b"}, {1, K_DPAD_DOWN, "c"},  {0, K_DPAD_DOWN, "a"},
      {2, K_DPAD_UP, "b"},    {3, K_DPAD_LEFT, "c"},  {2, K_DPAD_LEFT, "c"},  {0, K_APAD_RIGHT, "b"},
      {0, K_DOWNARROW, "b"},  {2, K_UPARROW, "b"},    {3, K_TAB, "a"},        {3, K_DPAD_DOWN, "a"},
      {0, K_MWHEELDOWN, "a"},  // the wheel moves only a focused list box
  };
  for (const auto& c : kCases) {
    menuDef* menu = Grid();
    Focus(menu, c.start);
    Press(menu, c.key);
    EXPECT_EQ(Focused(menu), c.focused) << "from " << c.start << " key " << c.key;
    // The reset forgets this round's menu, so that the next Grid() can register the name "grid"
    // again; a name already listed would be skipped.
    UiContext_Reset(context.get());
  }
}

TEST_F(MenuKeysTest, AWalkFromNoCursorItemDoesNotWrap) {
  menuDef* menu = Grid();
  // Clearing the flags takes WINDOW_VISIBLE away, so a walk meets no item that can take the focus
  // and has to end by itself.
  for (int i = 0; i < menu->itemCount; i++) menu->items[i]->window.dynamicFlags[0] = 0;
  menu->data->cursorItem[0] = -1;
  EXPECT_EQ(Menu_SetNextCursorItem(context.get(), menu, ITEM_FOCUS_DIRECT), nullptr);
  EXPECT_EQ(Cursor(menu), -1);
  // From a real index the walk goes round all four items, returns to 3 and hands that item back
  // although it is not visible.
  menu->data->cursorItem[0] = 3;
  EXPECT_EQ(Menu_SetNextCursorItem(context.get(), menu, ITEM_FOCUS_DIRECT), menu->items[3]) << "back at its start";
  EXPECT_EQ(Cursor(menu), 3);
  // Indexes outside 0..3 on either side must also end the walk with null instead of looping.
  menu->data->cursorItem[0] = -7;
  EXPECT_EQ(Menu_SetNextCursorItem(context.get(), menu, ITEM_FOCUS_STEP), nullptr) << "ends below -1 too";
  menu->data->cursorItem[0] = 9;
  EXPECT_EQ(Menu_SetPrevCursorItem(context.get(), menu, ITEM_FOCUS_STEP), nullptr);
}

TEST_F(MenuKeysTest, ActivateBackAndKeyHandlersRunTheirScripts) {
  menuDef* menu = Grid();
  Script& esc = Make("exec back");
  Script& onX = Make("exec ex");
  menu->data->onEsc = &esc.set;
  menuKeyHandler x{'x', &onX.set, nullptr};
  menu->data->onKey = &x;
  Focus(menu, 1);
  const struct {
    int key;
    const char* queued;
  } kCases[] = {{K_ENTER, "b\n"}, {K_BUTTON_A, "b\n"}, {K_ESCAPE, "back\n"}, {K_BUTTON_B, "back\n"},
                {'x', "ex\n"},    {'y', ""},           {'x' | 0x400, ""}};
  // The queue is emptied before each key so that one case's output can't pass for the next one's.
  // ENTER and BUTTON_A run the focused item's action, ESCAPE and BUTTON_B the menu's onEsc. 'x'
  // with 0x400 added is 0x478, not the handler's 0x78, and matches nothing.
  for (const auto& c : kCases) {
    CmdBuf_Init();
    Press(menu, c.key);
    EXPECT_EQ(Queued(), c.queued) << c.key;
  }
  CmdBuf_Init();
  Menu_HandleKey(context.get(), menu, K_ENTER, 0);
  EXPECT_EQ(Queued(), "") << "a release runs nothing";
}

TEST_F(MenuKeysTest, HoverMovesTheFocusOnlyWhileTheCursorMoves) {
  menuDef* menu = Grid();
  Script& enter = Make("exec enter");
  Script& exit = Make("exec exit");
  menu->items[2]->mouseEnter = &enter.set;
  menu->items[2]->mouseExit = &exit.set;
  Focus(menu, 0);
  // Opens the hover window at 10000. The cursor at (10, 60) then lies in c, which spans 0..80 by
  // 50..90.
  context->cursorMoveTime = s_now;
  context->cursorX = 10;
  context->cursorY = 60;
  Menus_HandleMouseMove(context.get());
  EXPECT_EQ(Focused(menu), "c");
  Menus_HandleMouseMove(context.get());
  EXPECT_EQ(Queued(), "enter\n") << "entered once";
  // (110, 60) is in d, so c is left and its exit script runs once.
  context->cursorX = 110;
  Menus_HandleMouseMove(context.get());
  EXPECT_EQ(Focused(menu), "d");
  EXPECT_EQ(Queued(), "enter\nexit\n");
  // A menu opened under a resting cursor keeps its keyboard focus.
  s_now += MENU_HOVER_WINDOW_MS + 1;
  context->cursorX = 10;
  context->cursorY = 10;
  Menus_HandleMouseMove(context.get());
  EXPECT_EQ(Focused(menu), "d");
  // The last argument skips the movement window: the same cursor position that was just ignored
  // now focuses a.
  EXPECT_EQ(Menu_HandleMouseMove(context.get(), menu, 0, 1), 1) << "forced";
  EXPECT_EQ(Focused(menu), "a");
}

TEST_F(MenuKeysTest, AClickOutsideAPopupRunsItsEscapeOrGoesToTheMenuUnderTheCursor) {
  menuDef* below = Grid();
  menuDef* popup = AddMenu("popup", {200, 200, 100, 100, 0, 0, {0, 0}});
  AddItem(popup, "ok", 210, 210);
  Script& esc = Make("exec esc");
  popup->data->onEsc = &esc.set;
  Menus_Open(context.get(), popup, 0);
  ASSERT_EQ(Menus_GetFocused(context.get()), popup);
  // (110, 10) is outside the popup, which spans 200..300 both ways, but inside b of the menu
  // below.
  context->cursorX = 110;
  context->cursorY = 10;
  context->cursorMoveTime = s_now;
  popup->window.staticFlags = WINDOW_STATIC_OUTOFBOUNDS_ESC;
  Press(popup, K_MOUSE1);
  EXPECT_EQ(Queued(), "esc\n");
  // onEsc holds only an exec here, so the popup stays open and focused, ready for the second
  // click.
  EXPECT_EQ(Menus_GetFocused(context.get()), popup);
  CmdBuf_Init();
  popup->window.staticFlags = 0;
  Press(popup, K_MOUSE1);
  EXPECT_EQ(Menus_GetFocused(context.get()), below) << "the menu under the cursor takes the click";
  EXPECT_EQ(Focused(below), "b");
  EXPECT_EQ(Queued(), "b\n") << "and the click runs the item there";
}

TEST_F(MenuKeysTest, ItemsTakeTheFocusByTheirKindAndTheirMenusRules) {
  menuDef* menu = Grid();
  AddItem(menu, "edit", 0, 100, 80, 40, ITEM_TYPE_EDITFIELD);
  AddItem(menu, "label", 0, 150, 80, 40, ITEM_TYPE_TEXT);
  itemDef* button = menu->items[1];
  itemDef* edit = menu->items[4];
  itemDef* label = menu->items[5];
  label->text = "label";
  label->textRect[0] = {0, 190, 80, 40, 0, 0, {0, 0}};  // its top 40 above y: 150..190
  Focus(menu, 0);
  // Each row gives the menu's and the item's static flags, the cursor point and the focus mode,
  // then the expected return value, focused item and stored cursor index.
  const struct {
    itemDef* item;
    uint32_t menuFlags;
    uint32_t itemFlags;
    float x, y;
    int mode;
    int result;
    const char* focused;
    int cursor;
  } kCases[] = {
      {button, 0, 0, 0, 0, ITEM_FOCUS_DIRECT, 1, "b", 1},
      {button, 0, WINDOW_STATIC_DECORATION, 0, 0, ITEM_FOCUS_DIRECT, 0, "a", 0},
      {button, WINDOW_STATIC_EDIT_FOCUS_ONLY, 0, 0, 0, ITEM_FOCUS_STEP, 0, "a", 0},
      {button, WINDOW_STATIC_EDIT_FOCUS_ONLY, 0, 0, 0, ITEM_FOCUS_DIRECT, 1, "b", 1},
      {edit, WINDOW_STATIC_EDIT_FOCUS_ONLY, 0, 0, 0, ITEM_FOCUS_STEP, 1, "edit", 0},  // cursor not stored
      {label, 0, 0, 10, 160, ITEM_FOCUS_HOVER, 1, "label", 5},
      {label, 0, 0, 10, 300, ITEM_FOCUS_HOVER, 1, "a", 5},  // outside its text: the focus goes back
  };
  for (const auto& c : kCases) {
    // Runs while the previous row's menu flags are still set. That works because a direct focus is
    // allowed even under WINDOW_STATIC_EDIT_FOCUS_ONLY, as the fourth row shows.
    Focus(menu, 0);
    menu->window.staticFlags = c.menuFlags;
    c.item->window.staticFlags = c.itemFlags;
    EXPECT_EQ(Item_SetFocus(context.get(), c.item, c.x, c.y, c.mode), c.result) << c.item->window.name;
    EXPECT_EQ(Focused(menu), c.focused) << c.item->window.name;
    EXPECT_EQ(Cursor(menu), c.cursor) << c.item->window.name;
    // Without this the button would keep the decoration flag of the second row and refuse the
    // focus in the later ones.
    c.item->window.staticFlags = 0;
  }
}

TEST_F(MenuKeysTest, ActivatingAnEditFieldStartsTextEntry) {
  menuDef* menu = Grid();
  AddItem(menu, "edit", 0, 100, 80, 40, ITEM_TYPE_EDITFIELD);
  Item_SetFocus(context.get(), menu->items[4], 0, 0, ITEM_FOCUS_DIRECT);
  Press(menu, K_ENTER);
  EXPECT_TRUE(UI_IsEditingItem(context.get(), menu->items[4]));
  EXPECT_EQ(Queued(), "") << "its action waits for the entry";
}

TEST_F(MenuKeysTest, FocusCommandsMoveTheFocusAndStartTextEntryOnAnEditField) {
  menuDef* menu = Grid();
  AddItem(menu, "edit", 0, 100, 80, 40, ITEM_TYPE_EDITFIELD);
  itemDef* self = menu->items[0];
  // The value "two" is missing from c's list "one" but present in d's "two three", so
  // setfocusbydvar passes c and lands on d. d spells the variable in capitals to show that its
  // name ignores case.
  Dvar_RegisterString(Dvar_HashName("focus_dv"), "focus_dv", "two", 0);
  menu->items[2]->dvarFlags = ITEM_DVAR_FOCUS;
  menu->items[2]->dvarTest = "focus_dv";
  menu->items[2]->enableDvar = "one";
  menu->items[3]->dvarFlags = ITEM_DVAR_FOCUS;
  menu->items[3]->dvarTest = "FOCUS_DV";
  menu->items[3]->enableDvar = "two three";
  const struct {
    const char* script;
    const char* focused;
    bool editing;
  } kCases[] = {
      {"setfocus B", "b", false},
      {"setfocus nothing", "a", false},
      {"setLocalVarString target d ; setfocus localvarstring ( target )", "d", false},
      {"setfocus edit", "edit", true},
      {"setfocusbydvar focus_dv", "d", false},  // c lists another value
      {"setfocus c ; focusfirst", "a", false},
  };
  for (const auto& c : kCases) {
    // Ends the text entry that "setfocus edit" started; otherwise the rows after it would still
    // report editing.
    UI_ResetMenuInputForTest();
    Focus(menu, 0);
    Item_RunScript(context.get(), self, c.script);
    EXPECT_EQ(Focused(menu), c.focused) << c.script;
    EXPECT_EQ(UI_IsEditingActive(), c.editing) << c.script;
  }
  // c keeps ITEM_DVAR_FOCUS but loses its variable name, which raises the error even though d
  // would still match.
  menu->items[2]->dvarTest = nullptr;
  Q7_EXPECT_COM_ERROR(Item_RunScript(context.get(), self, "setfocusbydvar focus_dv"), ERR_DROP,
                      "Script_SetFocusByDvar: Item's dvarTest field is empty.");
}

TEST_F(MenuKeysTest, AKeyPressCommandIsAPressAndARelease) {
  menuDef* menu = Grid();
  Script& onX = Make("exec ex");
  menuKeyHandler x{'x', &onX.set, nullptr};
  menu->data->onKey = &x;
  Focus(menu, 0);
  // 120 is the code of 'x' and 9 that of TAB. Had the release run the handler too, the queue would
  // hold "ex\n" twice.
  Item_RunScript(context.get(), menu->items[0], "execkeypress 120 ; execkeypress 9");
  EXPECT_EQ(Queued(), "ex\n") << "the handler runs on the press alone";
  EXPECT_EQ(Focused(menu), "b") << "TAB moved on";
  Item_RunScript(context.get(), menu->items[0], "setbackground white");
  EXPECT_NE(menu->items[0]->window.background, nullptr);
}

}  // namespace
