// Value keys and text entry of menu items: the character filters of the field kinds, the
// editing keys, limits and moving on when full, slider and yes/no keys, the common key gate,
// and the mouse capture of list-box arrows and thumbs and of slider values.

#include "ui/menus/ui_item_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/config/cmd_action.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_item_values.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_list_box.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_scripts.h"
#include "ui/menus/ui_feeders.h"

namespace {

// Drives menu items through the same entry points the menu code uses and checks what comes out:
// the setting an item writes, the commands its action queues, and the cursor and scroll positions.
// The fixture resets the input state, installs a test clock and opens one menu; AddItem then puts
// items into it. Press and Release send keys through Menu_HandleKey, while Frame advances the
// context's time and runs the current mouse capture, which holds an arrow or a thumb between press
// and release. The list-box tests build on this with a list whose rows come from a feeder fixture
// shared by the whole process, which is why it is put back after a test.
constexpr int CHAR = 0x400;
constexpr int K_HOME_KEY = 165;
constexpr int K_END_KEY = 166;
constexpr int K_INS_KEY = 161;
constexpr int K_DEL_KEY = 162;

// Time handed to the menu code through TestClock. It is separate from context->realTime: Frame
// advances that one and leaves this value at the 10000 set in SetUp.
int s_now;
int TestClock() { return s_now; }

// Holds a one-command event set whose parts point at each other: set to list, list to handler,
// handler to text. A copied or moved Script would still point into the old object, so instances
// are built in place in a deque or as a local.
struct Script {
  std::string text;
  menuEventHandler handler{};
  menuEventHandler* list[1] = {&handler};
  menuEventHandlerSet set{1, list};
  explicit Script(std::string t) : text(std::move(t)) {
    // Taken from the member, not from t, whose contents have been moved away and whose storage
    // ends with the constructor.
    handler.eventData.unconditionalScript = text.c_str();
    handler.eventType = EVENT_UNCONDITIONAL;
  }
};

class ItemKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The comma expression runs the thread initialisation once per process, on the first test,
    // because a function-local static is initialised a single time.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    CmdBuf_Init();
    g_clRuntime.screenWidth = 640;
    g_clRuntime.screenHeight = 480;
    // Has to follow the two size assignments, since the mappings are rebuilt from them.
    CL_RebuildScreenMappings();
    UiContext_Reset(context.get());
    context->cursorActive = 1;
    context->realTime = 1000;
    UI_ResetMenuInputForTest();
    UI_SetMenuClockForTest(TestClock);
    // The registration comes first so that the lookup by hash on the next line finds the setting.
    // With 20 steps, a slider from 0 to 10 without a step of its own moves by 0.5 per key.
    UI_RegisterItemKeyDvars();
    Dvar_SetFloat(Dvar_FindByHash(Dvar_HashName("ui_sliderSteps")), 20.0f);
    s_now = 10000;
    menu = AddMenu();
  }
  // Undoes the process-wide state: the clock hook, the menu input state, the queued commands and
  // the feeder fixture. A capture or text entry refers to items owned by this fixture object, so
  // it must not outlast the test.
  void TearDown() override {
    UI_SetMenuClockForTest(nullptr);
    UI_ResetMenuInputForTest();
    UiContext_Reset(context.get());
    CmdBuf_Init();
    *UI_GetFeederFixtureForTest() = {};
  }

  // Opens a full-screen menu named "keys", the name the feeder selection test passes. The menu
  // lives in a deque, so the returned pointer stays valid when more are added.
  menuDef* AddMenu() {
    menuDef& m = menus.emplace_back();
    m.data = &datas.emplace_back();
    m.window.name = "keys";
    m.window.rect = {0, 0, 640, 480, 0, 0, {0, 0}};
    menuDef* def = &m;
    menuList list = {"test.txt", 1, &def};
    UI_AddMenu(context.get(), &list, 0);
    Menus_Open(context.get(), def, 0);
    return def;
  }
  // An item with the action "exec <name>" and edit-field data, its text in the setting <name>.
  itemDef* AddItem(const char* name, int type, menuRect rect = {0, 0, 200, 40, 0, 0, {0, 0}}, const char* value = "") {
    // Items, names, scripts and type data sit in deques because emplace_back there leaves
    // references to earlier elements valid; a vector could reallocate and break the pointers
    // stored in the items.
    itemDef& item = itemDefs.emplace_back();
    names.emplace_back(name);
    item.window.name = names.back().c_str();
    item.window.rect = rect;
    item.window.dynamicFlags[0] = WINDOW_VISIBLE;
    item.type = type;
    item.dataType = type;
    item.parent = menu;
    item.action = &scripts.emplace_back("exec " + names.back()).set;
    // The type data must match the kind of item. Kinds other than list boxes start with edit-field
    // data, and the tests for choice, enumeration and key-binding items replace it before sending
    // keys.
    if (type == ITEM_TYPE_LISTBOX) {
      item.typeData = &lists.emplace_back();
    } else {
      item.typeData = &fields.emplace_back();
    }
    if (type != ITEM_TYPE_LISTBOX && type != ITEM_TYPE_BUTTON) {
      item.dvar = item.window.name;
      Dvar_RegisterString(Dvar_HashName(name), name, "", 0);
      // Written explicitly after registering, because several tests share names such as "edit" and
      // "slide" and must not depend on a value left by an earlier one.
      Dvar_SetFromStringByName(name, value, DVAR_SOURCE_INTERNAL);
    }
    items.push_back(&item);
    // Read again after each push_back, since the vector may have moved its storage when it grew.
    menu->items = items.data();
    menu->itemCount = static_cast<int>(items.size());
    return &item;
  }
  itemEditFieldData* Field(itemDef* item) { return Item_GetEditFieldData(item); }
  itemListBoxData* List(itemDef* item) { return Item_GetListBoxData(item); }
  // Reads the stored setting rather than item state, so a test sees what was really written. The
  // item needs a dvar name; the local-variable test reads its text another way.
  static std::string Value(const itemDef* item) { return Dvar_GetStringByHash(Dvar_HashName(item->dvar)); }
  // Nothing here executes the buffer, so commands pile up until CmdBuf_Init. Two runs of an item's
  // action read "slide\nslide\n".
  std::string Queued() const { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); }
  void Press(int key) { Menu_HandleKey(context.get(), menu, key, 1); }
  void Release(int key) { Menu_HandleKey(context.get(), menu, key, 0); }
  void Type(const char* text) {
    // CHAR marks the event as a typed character, as opposed to a plain key press. The cast stops a
    // byte above 0x7F from being sign-extended, which would set every higher bit of the key.
    for (const char* c = text; *c; c++) Press(CHAR | static_cast<unsigned char>(*c));
  }
  void Focus(itemDef* item) { Item_SetFocus(context.get(), item, 0, 0, ITEM_FOCUS_DIRECT); }
  // Focus comes first because the entry starts on the item that receives the menu's keys.
  void Edit(itemDef* item) {
    Focus(item);
    Item_EditField_Begin(context.get(), item);
  }
  // Time moves before the capture runs, so the capture sees the new time and the cursor position
  // set by the preceding MoveCursor.
  void Frame(int ms) {
    context->realTime += ms;
    Menus_RunCapture(context.get());
  }
  void MoveCursor(float x, float y) {
    context->cursorX = x;
    context->cursorY = y;
  }

  std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  menuDef* menu = nullptr;
  std::deque<menuDef> menus;
  std::deque<menuDefData> datas;
  std::deque<itemDef> itemDefs;
  std::deque<std::string> names;
  std::deque<Script> scripts;
  std::deque<itemEditFieldData> fields;
  std::deque<itemListBoxData> lists;
  std::vector<itemDef*> items;
};

TEST_F(ItemKeysTest, EachFieldKindFiltersTheCharactersTyped) {
  // A refused character either is skipped or ends the entry. "a/b_-9" loses just the slash and
  // goes on, while in "12a3" the letter ends the entry, so the 3 after it is no longer taken and
  // "12" remains. The last literal is split in two because a hex escape would otherwise swallow
  // the following b.
  const struct {
    int type;
    const char* typed;
    const char* text;
    bool editing;
  } kCases[] = {
      {ITEM_TYPE_NUMERICFIELD, "12a3", "12", false},  // a letter ends the entry
      {ITEM_TYPE_VALIDFILEFIELD, "a/b_-9", "ab_-9", true},
      {ITEM_TYPE_EMAILFIELD, "a@b", "a@b", true},
      {ITEM_TYPE_PASSWORDFIELD, "a@b", "a@b", true},
      {ITEM_TYPE_EDITFIELD, "a@b", "ab", true},
      {ITEM_TYPE_UPREDITFIELD, "aB1", "AB1", true},
      {ITEM_TYPE_DECIMALFIELD, "2.5", "2.5", true},
      {ITEM_TYPE_DECIMALFIELD, "2-5", "2", false},
      {ITEM_TYPE_EDITFIELD, "a\x01\x1f" "b", "ab", true},  // control codes are ignored
  };
  int n = 0;
  for (const auto& c : kCases) {
    // A fresh name gives each case its own setting, so the text starts out empty.
    const std::string name = "field" + std::to_string(n++);
    itemDef* item = AddItem(name.c_str(), c.type);
    Edit(item);
    Type(c.typed);
    EXPECT_EQ(Value(item), c.text) << c.typed << " in kind " << c.type;
    EXPECT_EQ(UI_IsEditingItem(context.get(), item), c.editing) << c.typed << " in kind " << c.type;
  }
}

TEST_F(ItemKeysTest, EditingKeysMoveTheCursorDeleteAndSwitchBetweenOverwriteAndInsert) {
  itemDef* item = AddItem("edit", ITEM_TYPE_EDITFIELD, {0, 0, 200, 40, 0, 0, {0, 0}}, "abcd");
  Edit(item);
  EXPECT_EQ(item->cursorPos[0], 4) << "entry starts at the end of the text";
  // The steps build on each other. Entry begins in overwrite mode: typing x at position 0 turns
  // "ab" into "xb". After INS, y is inserted and gives "xyb"; the second INS switches back, so z
  // replaces the x of "xy". Deleting at the end, backspacing at the start and moving right past
  // the end change nothing.
  const struct {
    int key;
    const char* text;
    int cursor;
  } kSteps[] = {
      {K_LEFTARROW, "abcd", 3},  {CHAR | 8, "abd", 2},       {K_DEL_KEY, "ab", 2},   {K_DEL_KEY, "ab", 2},
      {K_HOME_KEY, "ab", 0},     {CHAR | 'x', "xb", 1},      {K_INS_KEY, "xb", 1},   {CHAR | 'y', "xyb", 2},
      {K_END_KEY, "xyb", 3},     {K_RIGHTARROW, "xyb", 3},   {CHAR | 8, "xy", 2},    {K_HOME_KEY, "xy", 0},
      {CHAR | 8, "xy", 0},       {K_INS_KEY, "xy", 0},       {CHAR | 'z', "zy", 1},
  };
  for (const auto& s : kSteps) {
    Press(s.key);
    EXPECT_EQ(Value(item), s.text) << "key " << s.key;
    EXPECT_EQ(item->cursorPos[0], s.cursor) << "key " << s.key;
    EXPECT_TRUE(UI_IsEditingItem(context.get(), item)) << "key " << s.key;
  }
}

TEST_F(ItemKeysTest, EnterAcceptsEscapeLeavesAndAMouseButtonEndsTheEntry) {
  itemDef* item = AddItem("edit", ITEM_TYPE_EDITFIELD);
  Script& accept = scripts.emplace_back("exec accepted");
  item->onAccept = &accept.set;
  // The last case is a plain 'q' without the CHAR bit: it neither types a letter nor ends the
  // entry.
  const struct {
    int key;
    const char* queued;
  } kCases[] = {{K_ENTER, "accepted\n"}, {K_ESCAPE, ""}, {K_MOUSE2, ""}, {'q', ""}};
  for (const auto& c : kCases) {
    CmdBuf_Init();
    Edit(item);
    // Away from the item's rectangle, so the mouse button ends the entry instead of clicking the
    // field.
    MoveCursor(500, 400);
    Press(c.key);
    EXPECT_EQ(Queued(), c.queued) << c.key;
    EXPECT_EQ(UI_IsEditingActive(), c.key == 'q') << c.key;
    // The 'q' case leaves the entry running; ending it here gives the next case a clean start.
    UI_SetEditingItem(nullptr);
  }
}

TEST_F(ItemKeysTest, AFullFieldLimitsTheTextAndMovesOnToTheNextField) {
  itemDef* first = AddItem("first", ITEM_TYPE_EDITFIELD, {0, 0, 200, 40, 0, 0, {0, 0}});
  itemDef* button = AddItem("button", ITEM_TYPE_BUTTON, {0, 50, 200, 40, 0, 0, {0, 0}});
  itemDef* second = AddItem("second", ITEM_TYPE_EDITFIELD, {0, 100, 200, 40, 0, 0, {0, 0}});
  Field(first)->maxChars = 3;
  Field(first)->maxCharsGotoNext = 1;
  Field(second)->maxChars = 2;
  // As a decoration the button is passed over when the entry moves on, so the jump from the first
  // field lands on the second.
  button->window.staticFlags = WINDOW_STATIC_DECORATION;
  Edit(first);
  Type("abcd");
  EXPECT_EQ(Value(first), "abc");
  EXPECT_EQ(Value(second), "d") << "the fourth character went to the next field";
  EXPECT_TRUE(UI_IsEditingItem(context.get(), second));

  // Without moving on, a full field takes nothing more, in either mode.
  Type("ef");
  EXPECT_EQ(Value(second), "de");
  // The f was refused in overwrite mode at the end of the text. This repeats the attempt in insert
  // mode at the start, where there are characters to push along, and the limit of two still holds.
  Press(K_INS_KEY);
  Press(K_HOME_KEY);
  Type("g");
  EXPECT_EQ(Value(second), "de");
  EXPECT_TRUE(UI_IsEditingItem(context.get(), second));

  // DOWNARROW moves the entry on, past the last item back to the first field.
  Press(K_DOWNARROW);
  EXPECT_TRUE(UI_IsEditingItem(context.get(), first));
}

// The text starts one character short of the limit: b brings it exactly to MENU_EDIT_INSERT_LIMIT
// and c is refused. maxChars stays 0, so the field sets no smaller limit of its own.
TEST_F(ItemKeysTest, AnInsertedTextStopsAtTheInsertLimit) {
  itemDef* item = AddItem("long", ITEM_TYPE_EDITFIELD, {0, 0, 200, 40, 0, 0, {0, 0}},
                          std::string(MENU_EDIT_INSERT_LIMIT - 1, 'a').c_str());
  Edit(item);
  Press(K_INS_KEY);
  Type("bc");
  EXPECT_EQ(Value(item), std::string(MENU_EDIT_INSERT_LIMIT - 1, 'a') + "b");
}

TEST_F(ItemKeysTest, ThePaintOffsetKeepsTheCursorInTheShownCharacters) {
  itemDef* item = AddItem("scroll", ITEM_TYPE_EDITFIELD);
  Field(item)->maxPaintChars = 3;
  Edit(item);
  Type("abcdef");
  // The cursor stands at 6 and three characters are shown, so the offset is 6 - 3 = 3. Moving left
  // to 3 stays within the shown part; at 2 the offset follows to 2.
  EXPECT_EQ(Field(item)->paintOffset, 3);
  Press(K_LEFTARROW);
  Press(K_LEFTARROW);
  EXPECT_EQ(Field(item)->paintOffset, 3);
  Press(K_LEFTARROW);
  Press(K_LEFTARROW);
  EXPECT_EQ(Field(item)->paintOffset, 2) << "the cursor moved left of the shown characters";
  Press(K_HOME_KEY);
  EXPECT_EQ(Field(item)->paintOffset, 0);
}

TEST_F(ItemKeysTest, AFieldOnALocalVariableWritesItAndAMissingOneEndsTheEntry) {
  itemDef* item = AddItem("local", ITEM_TYPE_EDITFIELD);
  // Without a dvar name the field falls back to the local variable named next, which has not been
  // created yet.
  item->dvar = nullptr;
  item->localVar = "typed";
  Edit(item);
  Press(CHAR | 'x');
  EXPECT_FALSE(UI_IsEditingActive()) << "no such local variable";

  LocalVar* var = UI_GetOrCreateLocalVar(&context->localVars, "typed");
  UI_SetLocalVarString(var, "ab");
  // The entry was ended by the failed key press, so it has to begin again; the cursor then starts
  // behind "ab" and the c is appended.
  Edit(item);
  Type("c");
  char text[16];
  EXPECT_STREQ(UI_GetLocalVarText(&context->localVars, "typed", text, sizeof(text)), "abc");
  EXPECT_EQ(var->type, UILOCALVAR_STRING);
}

TEST_F(ItemKeysTest, SliderKeysStepClampAndRunTheAction) {
  itemDef* slider = AddItem("slide", ITEM_TYPE_SLIDER, {100, 100, 200, 20, 0, 0, {0, 0}});
  Field(slider)->minVal = 0;
  Field(slider)->maxVal = 10;
  // A step of 0 means the range divided by ui_sliderSteps. Results are clamped to the range: 0.2 -
  // 0.5 becomes 0 and 9 + 2 becomes 10. PGUP steps down and PGDN up, while UPARROW is no slider
  // key, so the value stays and no action is queued.
  const struct {
    float step;
    const char* before;
    int key;
    const char* after;
    bool consumed;
  } kCases[] = {
      {0, "5", K_RIGHTARROW, "5.5", true},  // 10 / 20 steps
      {0, "5", K_PGUP, "4.5", true},
      {0, "0.2", K_DPAD_LEFT, "0", true},
      {2, "9", K_APAD_RIGHT, "10", true},
      {2, "3", K_PGDN, "5", true},
      {0, "5", K_UPARROW, "5", false},
  };
  Focus(slider);
  for (const auto& c : kCases) {
    CmdBuf_Init();
    Field(slider)->stepVal = c.step;
    Dvar_SetFromStringByName("slide", c.before, DVAR_SOURCE_INTERNAL);
    Press(c.key);
    EXPECT_EQ(Value(slider), c.after) << c.before << " key " << c.key;
    EXPECT_EQ(Queued() == "slide\n", c.consumed) << c.before << " key " << c.key;
  }
}

TEST_F(ItemKeysTest, AClickOnASliderSetsItFromTheCursorAndADragFollowsIt) {
  itemDef* slider = AddItem("slide", ITEM_TYPE_SLIDER, {100, 100, 200, 20, 0, 0, {0, 0}}, "0");
  Field(slider)->minVal = 0;
  Field(slider)->maxVal = 1;
  Focus(slider);
  // The value follows from the cursor's place on a 96-unit track starting at x 100: (124 - 100) /
  // 96 = 0.25. The slider stood at 0, so the press at 124 is off the value position and sets the
  // value without starting a drag.
  MoveCursor(124, 110);
  Press(K_MOUSE1);
  EXPECT_EQ(Value(slider), "0.25");
  EXPECT_FALSE(UI_IsCaptureActive()) << "the press was not on the value position";
  Release(K_MOUSE1);

  // On the value position (x 124) a press holds the slider until the release.
  MoveCursor(125, 99);
  Press(K_MOUSE1);
  ASSERT_TRUE(UI_IsCaptureActive());
  // Drops what the presses queued, so that the count below covers the dragged frames alone.
  CmdBuf_Init();
  // During a drag the horizontal position alone counts: y 300 is far below the slider, and x 172
  // still gives 72 / 96 = 0.75. At x 400 the value is clamped to 1.
  MoveCursor(172, 300);
  Frame(16);
  EXPECT_EQ(Value(slider), "0.75");
  MoveCursor(400, 300);
  Frame(16);
  EXPECT_EQ(Value(slider), "1");
  EXPECT_EQ(Queued(), "slide\nslide\n") << "each dragged frame runs the action";
  Release(K_MOUSE1);
  EXPECT_FALSE(UI_IsCaptureActive());
  Frame(16);
  EXPECT_EQ(Queued(), "slide\nslide\n");
}

TEST_F(ItemKeysTest, YesNoKeysToggleTheSetting) {
  itemDef* yesno = AddItem("yesno", ITEM_TYPE_YESNO);
  Focus(yesno);
  MoveCursor(10, 10);
  // A text is read as a number: "7" counts as yes and becomes "0", while "abc" reads as 0 and
  // becomes "1". The right arrow toggles, but the down arrow and the d-pad's right do not.
  const struct {
    const char* before;
    int key;
    const char* after;
  } kCases[] = {
      {"1", K_ENTER, "0"},     {"0", K_RIGHTARROW, "1"}, {"7", K_MOUSE1, "0"},
      {"abc", K_PGUP, "1"},    {"0", K_DOWNARROW, "0"},  {"1", K_DPAD_RIGHT, "1"},
  };
  for (const auto& c : kCases) {
    Dvar_SetFromStringByName("yesno", c.before, DVAR_SOURCE_INTERNAL);
    Press(c.key);
    Release(c.key);
    EXPECT_EQ(Value(yesno), c.after) << c.before << " key " << c.key;
  }
}

TEST_F(ItemKeysTest, ValueKeysNeedTheFocusAndMouseButtonsTheCursorOverTheItem) {
  itemDef* item = AddItem("gate", ITEM_TYPE_YESNO, {100, 100, 100, 50, 0, 0, {0, 0}});
  // The item spans x 100 to 200, so 150 is over it and 50 is not. ENTER needs the focus; a mouse
  // button also needs an active cursor over the item. TAB works the other way round: it is refused
  // while the cursor is over the item and accepted when the cursor is elsewhere or inactive.
  const struct {
    bool focused;
    int cursorActive;
    float x;
    int key;
    bool accepted;
  } kCases[] = {
      {false, 1, 150, K_ENTER, false}, {true, 1, 150, K_ENTER, true},   {true, 1, 150, K_MOUSE1, true},
      {true, 1, 50, K_MOUSE1, false},  {true, 0, 150, K_MOUSE1, false}, {true, 1, 150, K_TAB, false},
      {true, 1, 50, K_TAB, true},      {true, 0, 150, K_TAB, true},
  };
  for (const auto& c : kCases) {
    // Written straight into the flags, because giving the item focus through the menu could not
    // produce the unfocused case.
    item->window.dynamicFlags[0] = WINDOW_VISIBLE | (c.focused ? WINDOW_HASFOCUS : 0);
    context->cursorActive = c.cursorActive;
    MoveCursor(c.x, 120);
    EXPECT_EQ(Item_AcceptsKey(context.get(), item, c.key), c.accepted)
        << c.focused << " " << c.cursorActive << " " << c.x << " " << c.key;
  }
}

// Ten rows in a vertical list of five visible rows: 20 units each in a 102-unit box.
class ListCaptureTest : public ItemKeysTest {
 protected:
  // The base SetUp must run first, since AddItem needs the open menu. The row count is set before
  // the list takes focus. Two of the 102 units are not available to rows, which leaves 100 / 20 =
  // 5 visible rows.
  void SetUp() override {
    ItemKeysTest::SetUp();
    UI_GetFeederFixtureForTest()->count = 10;
    list = AddItem("list", ITEM_TYPE_LISTBOX, {100, 100, 200, 102, 0, 0, {0, 0}});
    list->special = UI_FEEDER_FIXTURE_FOR_TEST;
    List(list)->elementHeight = 20;
    Focus(list);
  }
  itemDef* list = nullptr;
};

TEST_F(ListCaptureTest, TheScrollBarPartsLieWhereTheThumbPlacesThem) {
  EXPECT_EQ(ListBox_VisibleRows(0, list), 5);
  EXPECT_EQ(ListBox_Overflow(0, list), 5);
  // The two arrows take 20 of the 102 units. Half the rows are visible, so the thumb covers half
  // of the remaining 82, that is 41 units: y 110 to 151 at the first row and 151 to 192 at the
  // last view. That is why y 160 is below the thumb at start 0 and on it at start 5.
  const float track = 102 - 20;
  EXPECT_FLOAT_EQ(ListBox_ThumbRect(0, list).size, track / 2);
  const struct {
    int start;
    float y;
    unsigned part;
  } kCases[] = {
      {0, 104, LISTBOX_PART_UP},     {0, 198, LISTBOX_PART_DOWN},     {0, 115, LISTBOX_PART_THUMB},
      {0, 160, LISTBOX_PART_PAGE_DOWN}, {5, 115, LISTBOX_PART_PAGE_UP}, {5, 160, LISTBOX_PART_THUMB},
  };
  for (const auto& c : kCases) {
    List(list)->startPos[0] = c.start;
    EXPECT_EQ(ListBox_PartUnderCursor(0, list, 294, c.y), c.part) << c.start << " " << c.y;
    EXPECT_EQ(ListBox_PartUnderCursor(0, list, 250, c.y), 0u) << "left of the bar";
  }
  UI_GetFeederFixtureForTest()->count = 5;
  EXPECT_EQ(ListBox_PartUnderCursor(0, list, 294, 104), 0u) << "no bar without rows beyond the view";
}

TEST_F(ListCaptureTest, HoldingAnArrowRepeatsAfterHalfASecondThenFasterDownTo20Ms) {
  MoveCursor(294, 198);
  Press(K_MOUSE1);
  ASSERT_TRUE(UI_IsCaptureActive());
  std::vector<int> repeats;
  const int pressed = context->realTime;
  // Repeats are detected by a change of the next repeat time, not by the scroll position, because
  // the list has just five rows left to scroll and stops moving long before the repeats end.
  int next = UI_GetCapture()->nextRepeatTime;
  for (int t = 0; t < 3000; t++) {
    Frame(1);
    if (UI_GetCapture()->nextRepeatTime != next) {
      repeats.push_back(context->realTime - pressed);
      next = UI_GetCapture()->nextRepeatTime;
    }
  }
  ASSERT_GE(repeats.size(), 10u);
  // A repeat fires once the time is past its deadline, not on it. With 1 ms frames the 500 ms
  // delay therefore shows as 501, and the final 20 ms interval as 21.
  EXPECT_EQ(repeats[0], 501);
  // Starts at 2 because comparing two gaps takes three repeats. No gap may be longer than the one
  // before it.
  for (size_t i = 2; i < repeats.size(); i++) {
    EXPECT_LE(repeats[i] - repeats[i - 1], repeats[i - 1] - repeats[i - 2]) << "repeat " << i;
  }
  EXPECT_EQ(repeats.back() - repeats[repeats.size() - 2], 21) << "one step every 20 ms at the end";
  EXPECT_EQ(UI_GetCapture()->repeatInterval, 20);
  Release(K_MOUSE1);
  EXPECT_FALSE(UI_IsCaptureActive());
}

TEST_F(ListCaptureTest, DraggingTheThumbScrollsTheRowsAndTakesTheSelectionAlong) {
  list->cursorPos[0] = 0;
  MoveCursor(294, 115);
  Press(K_MOUSE1);
  ASSERT_TRUE(UI_IsCaptureActive());
  EXPECT_TRUE(UI_GetCapture()->isThumbDrag);
  // The thumb covers half the 82-unit track: moving it by 41 scrolls to the last view.
  const struct {
    float y;
    int start;
    // The five hidden rows are spread over 41 units of thumb travel, so 16.4 units give 16.4 / 41
    // * 5 = 2 rows. The selection is then clamped to the visible rows: at start 2 row 0 becomes 2,
    // and back at start 0, where rows 0 to 4 show, row 5 becomes 4.
    int cursor;
  } kSteps[] = {{115 + 16.4f, 2, 2}, {115 + 41, 5, 5}, {115 + 400, 5, 5}, {115, 0, 4}, {0, 0, 4}};
  for (const auto& s : kSteps) {
    MoveCursor(294, s.y);
    Frame(16);
    EXPECT_EQ(List(list)->startPos[0], s.start) << s.y;
    EXPECT_EQ(list->cursorPos[0], s.cursor) << s.y;
  }
}

TEST_F(ListCaptureTest, ClosingTheMenuEndsItsCaptureAndTextEntry) {
  MoveCursor(294, 104);
  Press(K_MOUSE1);
  ASSERT_TRUE(UI_IsCaptureActive());
  Menus_CloseNow(context.get(), menu);
  EXPECT_FALSE(UI_IsCaptureActive());

  // The same menu is used again: adding the field updates its item array, and reopening it lets
  // the new entry receive keys.
  itemDef* field = AddItem("field", ITEM_TYPE_EDITFIELD);
  Menus_Open(context.get(), menu, 0);
  Edit(field);
  ASSERT_TRUE(UI_IsEditingActive());
  Menus_CloseNow(context.get(), menu);
  EXPECT_FALSE(UI_IsEditingActive());
}

TEST_F(ListCaptureTest, ASelectionOutsideTheViewCentresItInTheShownRows) {
  const struct {
    int start;
    int index;
    // A row already in view leaves the start alone. Otherwise the start is the row minus half the
    // view, 5 / 2 = 2, clamped to 0 through 5: row 6 gives 4, row 9 gives 7 and is cut to 5, row 1
    // gives -1 and is raised to 0.
    int shownFrom;
  } kCases[] = {{0, 3, 0}, {0, 6, 4}, {0, 7, 5}, {0, 9, 5}, {5, 1, 0}, {5, 9, 5}, {2, 0, 0}};
  for (const auto& c : kCases) {
    List(list)->startPos[0] = c.start;
    Menus_SetFeederSelection(context.get(), nullptr, static_cast<int>(UI_FEEDER_FIXTURE_FOR_TEST), c.index, "keys");
    EXPECT_EQ(list->cursorPos[0], c.index);
    EXPECT_EQ(UI_GetFeederFixtureForTest()->selectedRow, c.index) << "the feeder is told";
    EXPECT_EQ(List(list)->startPos[0], c.shownFrom) << c.start << " " << c.index;
  }
}

TEST_F(ListCaptureTest, KeysMoveTheSelectionAndTheShownRowsAndSoundOncePerChange) {
  // A sound belongs to a changed selection, not to a key: UPARROW on row 0 is silent, so that case
  // counts two sounds for three keys. The wheel moves the view by one row, and the selection
  // changes just when it falls outside: with the view going from 5..9 to 4..8, row 9 becomes 8.
  const struct {
    const char* what;
    int notselectable, usePaging;
    int cursor, start;
    std::vector<int> keys;
    int cursorAfter, startAfter, sounds;
  } kCases[] = {
      {"END shows the last page", 0, 0, 0, 0, {K_END_KEY}, 9, 5, 1},
      {"then PGUP the first, its last row selected", 0, 0, 9, 5, {K_PGUP}, 4, 0, 1},
      {"PGDN a page down", 0, 0, 0, 0, {K_PGDN}, 5, 5, 1},
      {"HOME the first row, set without the selection sound", 0, 0, 7, 5, {K_HOME_KEY}, 0, 0, 0},
      {"arrows never wrap", 0, 0, 0, 0, {K_UPARROW, K_DOWNARROW, K_DOWNARROW}, 2, 0, 2},
      {"past the last row", 0, 0, 9, 5, {K_DOWNARROW}, 9, 5, 0},
      {"rows without selection scroll", 1, 0, 2, 0, {K_DOWNARROW, K_DOWNARROW}, 2, 2, 0},
      {"...and stop at the last page", 1, 0, 2, 4, {K_DOWNARROW, K_DOWNARROW}, 2, 5, 0},
      {"paging moves the d-pad by pages", 0, 1, 0, 0, {K_DPAD_DOWN}, 5, 5, 1},
      {"...and the arrows by rows", 0, 1, 0, 0, {K_DOWNARROW}, 1, 0, 1},
      {"without paging the d-pad moves a row", 0, 0, 0, 0, {K_DPAD_DOWN}, 1, 0, 1},
      {"the wheel leaves a shown selection", 0, 0, 3, 0, {K_MWHEELDOWN}, 3, 1, 0},
      {"...and drags one that left the view", 0, 0, 0, 0, {K_MWHEELDOWN}, 1, 1, 1},
      {"...up as well", 0, 0, 9, 5, {K_MWHEELUP}, 8, 4, 1},
  };
  // Over the list's rows, because the list takes keys only while the cursor is on it.
  MoveCursor(150, 120);
  for (const auto& c : kCases) {
    List(list)->notselectable = c.notselectable;
    List(list)->usePaging = c.usePaging;
    list->cursorPos[0] = c.cursor;
    List(list)->startPos[0] = c.start;
    // The counter keeps running across cases, so each case compares against its own starting
    // value.
    const int sounds = ListBox_GetSelectSoundCountForTest();
    for (int key : c.keys) Press(key);
    EXPECT_EQ(list->cursorPos[0], c.cursorAfter) << c.what;
    EXPECT_EQ(List(list)->startPos[0], c.startAfter) << c.what;
    EXPECT_EQ(ListBox_GetSelectSoundCountForTest() - sounds, c.sounds) << c.what;
    EXPECT_EQ(Menus_GetFocusedItem(context.get()), list) << c.what;
  }
}

TEST_F(ListCaptureTest, AKeyReachesTheListOnlyFocusedUnderTheCursorOrForced) {
  const struct {
    bool focused;
    float x;
    int force;
    bool handled;
  } kCases[] = {{true, 150, 0, true}, {false, 150, 0, false}, {true, 50, 0, false}, {false, 50, 1, true}};
  for (const auto& c : kCases) {
    list->cursorPos[0] = 0;
    List(list)->startPos[0] = 0;
    // The flag is set directly so that focus and cursor position can be combined freely. The
    // forced case lacks both and is still handled.
    if (c.focused) list->window.dynamicFlags[0] |= WINDOW_HASFOCUS;
    else list->window.dynamicFlags[0] &= ~WINDOW_HASFOCUS;
    MoveCursor(c.x, 120);
    EXPECT_EQ(ListBox_HandleKey(context.get(), list, K_DOWNARROW, 1, c.force), c.handled) << c.focused << c.x;
    EXPECT_EQ(list->cursorPos[0], c.handled ? 1 : 0);
  }
}

TEST_F(ListCaptureTest, AClickScrollsOnTheBarAndActivatesOnlyAHighlightedRow) {
  Script picked("exec picked");
  List(list)->onDoubleClick = &picked.set;
  MoveCursor(150, 120);
  // From start 2, an arrow moves the view by one row and a page by five: 2 - 5 is clamped to 0 and
  // 2 + 5 to 5. The thumb case is highlighted yet does not activate, since a press on the bar is
  // not a press on a row. Force stands in for the highlight when no bar part is set.
  const struct {
    unsigned part;
    bool highlighted;
    int force;
    int startAfter;
    bool activated;
  } kCases[] = {
      {LISTBOX_PART_UP, false, 0, 1, false},        {LISTBOX_PART_DOWN, false, 0, 3, false},
      {LISTBOX_PART_PAGE_UP, false, 0, 0, false},   {LISTBOX_PART_PAGE_DOWN, false, 0, 5, false},
      {LISTBOX_PART_THUMB, true, 0, 2, false},      {0, false, 0, 2, false},
      {0, true, 0, 2, true},                        {0, false, 1, 2, true},
  };
  for (const auto& c : kCases) {
    CmdBuf_Init();
    list->cursorPos[0] = 3;
    List(list)->startPos[0] = 2;
    uint32_t& flags = list->window.dynamicFlags[0];
    // Clears the bar parts and highlight of the previous case, then sets what mouse movement would
    // have recorded, so no cursor movement is needed.
    flags = (flags & ~(LISTBOX_PARTS | WINDOW_LB_HIGHLIGHT)) | c.part | (c.highlighted ? WINDOW_LB_HIGHLIGHT : 0);
    EXPECT_TRUE(ListBox_HandleKey(context.get(), list, K_MOUSE1, 1, c.force));
    EXPECT_EQ(List(list)->startPos[0], c.startAfter) << c.part;
    EXPECT_EQ(list->cursorPos[0], std::clamp(3, c.startAfter, c.startAfter + 4)) << "kept in view " << c.part;
    EXPECT_EQ(Queued() == "picked\n", c.activated) << c.part << " " << c.highlighted << " " << c.force;
  }
  EXPECT_FALSE(UI_IsListBoxRightClick()) << "cleared once the activation ran";
  CmdBuf_Init();
  UI_GetFeederFixtureForTest()->count = 0;
  list->window.dynamicFlags[0] &= ~LISTBOX_PARTS;
  EXPECT_TRUE(ListBox_HandleKey(context.get(), list, K_ENTER, 1, 1));
  EXPECT_EQ(Queued(), "") << "an emptied list activates nothing";
}

TEST_F(ListCaptureTest, TheCursorOverARowSelectsItAndSoundsOncePerChange) {
  // Painting normally records the last shown row. Nothing is painted here, so it is set by hand to
  // match the five visible rows.
  List(list)->endPos[0] = 4;
  list->cursorPos[0] = 0;
  // Equal to the test clock, so no time has passed since the cursor moved.
  context->cursorMoveTime = s_now;
  const struct {
    float x, y;
    int cursor;
    // The row comes from the height inside the list: y 165 is 65 units down, so 65 / 20 gives row
    // 3. Over the bar the selection stays at 3; returning at y 185 counts twice, once for leaving
    // the bar and once for the new row 4.
    int sounds;  // each new row sounds, and so does coming back from the bar
  } kSteps[] = {{150, 125, 1, 1}, {150, 128, 1, 0}, {150, 165, 3, 1}, {294, 104, 3, 0}, {150, 185, 4, 2}};
  for (const auto& s : kSteps) {
    MoveCursor(s.x, s.y);
    const int sounds = ListBox_GetSelectSoundCountForTest();
    Menu_HandleMouseMove(context.get(), menu, 0, 1);
    EXPECT_EQ(list->cursorPos[0], s.cursor) << s.y;
    EXPECT_EQ(UI_GetFeederFixtureForTest()->selectedRow, s.cursor) << "the feeder is told";
    EXPECT_EQ(ListBox_GetSelectSoundCountForTest() - sounds, s.sounds) << s.y;
  }
  EXPECT_EQ(list->window.dynamicFlags[0] & WINDOW_LB_HIGHLIGHT, WINDOW_LB_HIGHLIGHT);
}

TEST_F(ListCaptureTest, PaintingRecordsTheShownRowsAndFollowsAShrinkingList) {
  const struct {
    int rows;
    float height;
    int start, cursor;
    // endPos is the last row shown whole and cut is what the next row lacks. At height 92 and
    // start 2, four rows take 80 of 90 units, so endPos is 2 + 4 - 1 = 5 and the next row has 10
    // of its 20 units.
    int endPos, cut, startAfter, cursorAfter;
  } kCases[] = {
      {10, 102, 0, 0, 4, 20, 0, 0},  // five rows of 20 fill 100 units: the sixth is cut whole
      {10, 92, 2, 3, 5, 10, 2, 3},   // four fit in 90: ten units of the fifth are missing
      {3, 102, 0, 1, 2, 0, 0, 1},    // every row shown
      {3, 102, 5, 9, 2, 0, 0, 2},    // rows left since the selection: both come back inside
      {0, 102, 0, 4, 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    UI_GetFeederFixtureForTest()->count = c.rows;
    list->window.rect.h = c.height;
    List(list)->startPos[0] = c.start;
    list->cursorPos[0] = c.cursor;
    ListBox_Paint(context.get(), list);
    EXPECT_EQ(List(list)->endPos[0], c.endPos) << c.rows << " " << c.height;
    EXPECT_EQ(List(list)->lastRowCut, c.cut) << c.rows << " " << c.height;
    EXPECT_EQ(List(list)->startPos[0], c.startAfter) << c.rows << " " << c.start;
    EXPECT_EQ(list->cursorPos[0], c.cursorAfter) << c.rows << " " << c.cursor;
  }
}

TEST_F(ListCaptureTest, TheFeederCommandsActOnTheListOrTheOneALocalVariableNames) {
  itemDef* button = AddItem("button", ITEM_TYPE_BUTTON);
  // Each case starts at row 2 with the view at 1. A page down gives 2 + 5 = 7, while the view is
  // clamped from 6 to 5. Without selection the view alone moves. The variable holds an item's
  // name, so a button can steer the list; a name that matches no item changes nothing.
  const struct {
    itemDef* runner;
    const char* script;
    int notselectable;
    int cursorAfter, startAfter;
  } kCases[] = {
      {list, "feederBottom", 0, 9, 5},
      {list, "feederTop", 0, 0, 0},
      {list, "feederPageDown", 0, 7, 5},
      {list, "feederPageUp", 0, 0, 0},
      {list, "feederBottom", 1, 2, 5},
      {button, "setLocalVarString target list ; feederBottom target", 0, 9, 5},
      {button, "feederBottom", 0, 2, 1},  // a button is no list: nothing moves
      {button, "setLocalVarString other nothere ; feederTop other", 0, 2, 1},
  };
  for (const auto& c : kCases) {
    List(list)->notselectable = c.notselectable;
    list->cursorPos[0] = 2;
    List(list)->startPos[0] = 1;
    Item_RunScript(context.get(), c.runner, c.script);
    EXPECT_EQ(list->cursorPos[0], c.cursorAfter) << c.script;
    EXPECT_EQ(List(list)->startPos[0], c.startAfter) << c.script;
  }
}

TEST_F(ItemKeysTest, AChoiceItemShowsTheMatchingEntryAndStepsAroundItsValues) {
  itemDef* choice = AddItem("choice", ITEM_TYPE_MULTI);
  itemMultiData numbers{};
  numbers.count = 3;
  const char* shown[] = {"low", "mid", "high"};
  const float values[] = {0.1f, 0.5f, 2.0f};
  for (int i = 0; i < 3; i++) {
    numbers.dvarList[i] = shown[i];
    numbers.dvarValue[i] = values[i];
  }
  // Copied before the changes below, so the count raised later in numbers does not reach words.
  // With strDef set, entries are matched by stored text instead of by number.
  itemMultiData words = numbers;
  words.strDef = 1;
  const char* stored[] = {"Small", "Medium", "Large"};
  for (int i = 0; i < 3; i++) words.dvarStr[i] = stored[i];
  choice->typeData = &numbers;
  Focus(choice);
  MoveCursor(10, 10);
  // Stored text is matched without regard to case: "medium" finds "Medium". MOUSE2 steps back and
  // MOUSE1 forward, wrapping at both ends, and DOWNARROW does not step.
  const struct {
    itemMultiData* data;
    const char* before;
    const char* text;
    int key;
    const char* after;
  } kCases[] = {
      {&numbers, "0.1", "low", K_LEFTARROW, "2"},  // from the first back to the third
      {&numbers, "2", "high", K_RIGHTARROW, "0.1"},
      {&numbers, "0.5", "mid", K_MOUSE2, "0.1"},
      {&numbers, "7", "", K_ENTER, "0.5"},  // no match counts as the first
      {&words, "medium", "mid", K_PGDN, "Large"},
      {&words, "Large", "high", K_MOUSE1, "Small"},
      {&words, "Small", "low", K_DOWNARROW, "Small"},
  };
  for (const auto& c : kCases) {
    choice->typeData = c.data;
    Dvar_SetFromStringByName("choice", c.before, DVAR_SOURCE_INTERNAL);
    EXPECT_STREQ(MultiItem_GetText(choice), c.text) << c.before;
    Press(c.key);
    EXPECT_EQ(Value(choice), c.after) << c.before << " key " << c.key;
  }
  numbers.count = 1000;  // a count past the record's entries reads only the entries
  Dvar_SetFromStringByName("choice", "9", DVAR_SOURCE_INTERNAL);
  choice->typeData = &numbers;
  EXPECT_EQ(MultiItem_GetIndex(choice), 0);
  // With no list attached the text falls back to a placeholder instead of reading entries.
  choice->typeData = nullptr;
  EXPECT_STREQ(MultiItem_GetText(choice), "<dvarStrList or dvarFloatList not set>");
}

TEST_F(ItemKeysTest, AnEnumerationItemReadsItsValueByIndexOrNameAndStepsIt) {
  static const char* const kModes[] = {"windowed", "fullscreen", "borderless", nullptr};
  Dvar_RegisterEnum(Dvar_HashName("test_modes"), "test_modes", kModes, 0, 0);
  Dvar_RegisterBool(Dvar_HashName("test_flag"), "test_flag", false, 0);
  itemDef* item = AddItem("mode", ITEM_TYPE_DVARENUM);
  // For this kind the type data is the name of the setting that supplies the value names, not a
  // record. The item's own setting, "mode", is a plain string holding an index or a name.
  item->typeData = const_cast<char*>("test_modes");
  Focus(item);
  // The value may be an index or a name in any case. One that is neither, such as "9" or "2x",
  // counts as index 0, so a step forward stores "1". Steps wrap: from 2 forward to 0 and from 0
  // back to 2.
  const struct {
    const char* before;
    const char* text;
    int key;
    const char* after;
  } kCases[] = {
      {"2", "borderless", K_RIGHTARROW, "0"},  {"Fullscreen", "fullscreen", K_LEFTARROW, "0"},
      {"0", "windowed", K_LEFTARROW, "2"},     {"9", "windowed", K_RIGHTARROW, "1"},
      {"2x", "windowed", K_ENTER, "1"},        {"1", "fullscreen", K_UPARROW, "1"},
  };
  for (const auto& c : kCases) {
    Dvar_SetFromStringByName("mode", c.before, DVAR_SOURCE_INTERNAL);
    EXPECT_STREQ(EnumItem_GetText(item), c.text) << c.before;
    Press(c.key);
    EXPECT_EQ(Value(item), c.after) << c.before << " key " << c.key;
  }
  // A missing name, an unknown setting and a setting of another type each show their own
  // placeholder, and keys are refused because there is nothing to step through.
  const struct {
    const char* list;
    const char* text;
  } kMisconfigured[] = {{nullptr, "<dvarEnumList not set>"}, {"test_nothing", "<null>"},
                        {"test_flag", "<not an enum dvar>"}};
  for (const auto& c : kMisconfigured) {
    item->typeData = const_cast<char*>(c.list);
    EXPECT_STREQ(EnumItem_GetText(item), c.text);
    EXPECT_FALSE(EnumItem_HandleKey(context.get(), item, K_RIGHTARROW));
  }
}

TEST_F(ItemKeysTest, AKeyBindingItemWaitsForAKeyAndBindsItToItsCommand) {
  // Added as a button so that AddItem registers no setting; for a key-binding item the dvar field
  // holds the command to bind instead.
  itemDef* bind = AddItem("bind", ITEM_TYPE_BUTTON);
  bind->type = ITEM_TYPE_BIND;
  bind->dataType = ITEM_TYPE_BIND;
  bind->typeData = nullptr;
  bind->dvar = "+attack";
  const int attack = Cmd_FindActionCommand("+attack");
  ASSERT_NE(attack, 0);
  // Lists the keys bound to the command in ascending order of key number, so the expected texts do
  // not depend on the order of binding.
  auto keysOf = [&]() {
    std::string keys;
    for (int k = 0; k < CL_KEY_COUNT; k++) {
      if (CL_GetKeyBinding(0, k) == attack) keys += std::to_string(k) + " ";
    }
    return keys;
  };
  // A command keeps at most two keys. BACKSPACE removes its keys and ESCAPE leaves them as they
  // were; both end the wait.
  const struct {
    const char* bound;  // keys bound before, by number
    int press;
    const char* after;
  } kCases[] = {
      {"", 'f', "102 "},
      {"97 ", 'f', "97 102 "},
      {"97 98 ", 'f', "102 "},  // a third key replaces both
      {"97 98 ", K_BACKSPACE, ""},
      {"97 ", K_ESCAPE, "97 "},
  };
  Focus(bind);
  for (const auto& c : kCases) {
    CL_ClearAllBindings();
    // Advances three characters per key, so the numbers in bound must have two digits and a
    // trailing space. atoi stops at that space.
    for (const char* k = c.bound; *k; k += 3) CL_SetKeyBinding(0, atoi(k), attack);
    Press(K_ENTER);
    ASSERT_EQ(UI_GetBindingItem(), bind) << "ENTER starts the wait";
    // Neither press may be taken as the key to bind: the character event belongs to typing, and
    // the console key is kept out.
    Press(CHAR | 'f');
    Press(K_GRAVE);
    EXPECT_EQ(UI_GetBindingItem(), bind) << "characters and the console key leave it waiting";
    EXPECT_TRUE(UI_MenuHandlesKey(0, 'z')) << "every key goes to the menu while it waits";
    Press(c.press);
    EXPECT_EQ(keysOf(), c.after) << c.bound << " then " << c.press;
    EXPECT_EQ(UI_GetBindingItem(), nullptr);
    EXPECT_FALSE(UI_MenuHandlesKey(0, 'z'));
  }
  // Closing the menu ends the wait.
  Press(K_ENTER);
  Menus_CloseNow(context.get(), menu);
  EXPECT_EQ(UI_GetBindingItem(), nullptr);
  EXPECT_FALSE(UI_MenuHandlesKey(0, 'z'));
  // Bindings are global and TearDown does not clear them, so they are removed here.
  CL_ClearAllBindings();
}

}  // namespace
