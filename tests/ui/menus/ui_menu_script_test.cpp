// Menu scripts as the menus run them: words looked up in the command table in any case, unknown
// words and ';' passed over, arguments read from the same line (literals or menu-local
// variables) with the drop errors of a malformed reference; handler lists with their if, else
// and assignment kinds; the slot and sign-in readers of the commands.

#include "ui/menus/ui_menu_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "expression_builder.h"
#include "online/community/leaderboard.h"
#include "support/expect_error.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_local_vars.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_scripts.h"

namespace {

using q7test::I;
using q7test::S;
using q7test::StatementPool;

// Can be called before each test: the static initialiser runs Sys_InitMainThread once per process,
// while Com_InitParse runs on every call so that no parser state carries over from the test
// before.
void InitParsing() {
  // The comma expression runs the call for its effect and yields true, so the static exists only
  // to make that call happen once.
  static const bool ready = (Sys_InitMainThread(), true);
  (void)ready;
  Com_InitParse();
}

// googletest builds a new fixture for every test, so the context, menus and item start fresh. The
// command buffer is global and would otherwise carry text from one test into the next, so it is
// cleared both before and after.
class MenuScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitParsing();
    UiContext_Reset(context.get());
    CmdBuf_Init();
  }
  void TearDown() override {
    UiContext_Reset(context.get());
    CmdBuf_Init();
  }
  // Built from pointer and length, so the comparison covers exactly the queued bytes and needs no
  // terminator in the buffer.
  std::string Queued() const { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); }
  std::string Local(const char* name) {
    if (!UI_FindLocalVar(&context->localVars, name)) return "<none>";
    char buffer[256];
    // Use the returned text, not buffer: a string variable may be longer than these 256 bytes. The
    // long-word test gets 1023 characters back through this call.
    return UI_GetLocalVarText(&context->localVars, name, buffer, sizeof(buffer));
  }
  void Run(const char* text) { Item_RunScript(context.get(), &item, text); }

  std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  menuDefData data[2]{};
  menuDef menus[2]{};
  itemDef item{};
};

// One script with all its expected effects. The queued text is compared for error rows too, so a
// row with an error also states what was queued before the drop.
struct ScriptCase {
  const char* text;
  const char* queued;  // the command buffer after the script
  const char* local;   // "name=value" of a menu-local variable afterwards, or null
  const char* error;   // a part of the drop error's text, or null
};

// Each line runs alone on a fresh context and command buffer.
const ScriptCase kScripts[] = {
    {"", "", nullptr, nullptr},
    {"   ", "", nullptr, nullptr},
    {";", "", nullptr, nullptr},
    {"exec a ; exec b", "a\nb\n", nullptr, nullptr},
    {"EXEC a;", "a;\n", nullptr, nullptr},
    {"ExEc \"bind F7 +attack\"", "bind F7 +attack\n", nullptr, nullptr},
    {"frobnicate exec a", "a\n", nullptr, nullptr},
    {"exec", "", nullptr, nullptr},
    // A word a handler does not read is read as a keyword: "a" is unknown, "exec" runs.
    {"setLocalVarInt n 5 a exec b", "b\n", "n=5", nullptr},
    {"setLocalVarInt n 7\nexec b", "", "n=7", nullptr},
    {"setLocalVarInt n 99999999999", "", "n=2147483647", nullptr},
    {"setLocalVarInt n -99999999999", "", "n=-2147483648", nullptr},
    {"setLocalVarInt n 12abc", "", "n=12", nullptr},
    {"setLocalVarBool n 3", "", "n=1", nullptr},
    {"setLocalVarFloat n 0.5", "", "n=0.5", nullptr},
    {"setLocalVarFloat n 1e39", "", "n=3.40282e+38", nullptr},
    {"setLocalVarString n \"two words\"", "", "n=two words", nullptr},
    {"setLocalVarString n", "", "n=0", nullptr},
    {"setdvar st_dv hello ; execOnDvarStringValue st_dv HELLO hit", "hit\n", nullptr, nullptr},
    {"setdvar st_dv 1.9 ; execOnDvarIntValue st_dv 1 hit", "hit\n", nullptr, nullptr},
    {"setdvar st_dv 2.1 ; execOnDvarIntValue st_dv 1 hit", "", nullptr, nullptr},
    {"setdvar st_dv 0.100001 ; execOnDvarFloatValue st_dv 0.1 hit", "hit\n", nullptr, nullptr},
    {"setdvar st_dv 0.1001 ; execOnDvarFloatValue st_dv 0.1 hit", "", nullptr, nullptr},
    {"execOnDvarIntValue st_never_set 0 hit", "hit\n", nullptr, nullptr},
    {"execOnDvarIntValue st_never_set 0", "", nullptr, nullptr},
    {"setLocalVarString s Abc ; setdvar st_dv localvarstring ( s ) ; execOnDvarStringValue st_dv abc hit", "hit\n",
     "s=Abc", nullptr},
    {"setdvar st_dv localvarstring s )", "", nullptr,
     "SetPlayerData: Error at argument 2: no opening parenthesis found after \"localvar\"\n"},
    {"setdvar st_dv localvarstring", "", nullptr, "no opening parenthesis found after \"localvar\""},
    {"setdvar st_dv LOCALVARSTRING ( never_set )", "", nullptr,
     "SetPlayerData: Error at argument 2: \"never_set\" is not the name of a localvar\n"},
    {"setLocalVarInt s 1 ; setdvar st_dv localvarstring ( s", "", nullptr,
     "SetPlayerData: Error at argument 2: no closing parenthesis found after localvar\n"},
};

// The rows fix the edge rules of word reading. A ';' counts as a separator only when it stands as
// its own word, so "exec a;" queues "a;". Integers are clamped, so 99999999999 is stored as
// 2147483647, and reading stops at the first non-digit, so "12abc" gives 12. A line break ends a
// command's arguments and here the script as well: the exec after it never runs. A dvar that was
// never set compares equal to 0.
TEST_F(MenuScriptTest, ScriptsRunTheirCommandsWordByWord) {
  for (const ScriptCase& c : kScripts) {
    SCOPED_TRACE(c.text);
    // Many rows store into the same variable n, so without this reset a row that stored nothing
    // could pass on the value of an earlier one. Dvars are not reset here, which is why rows that
    // use st_dv set it themselves.
    UiContext_Reset(context.get());
    CmdBuf_Init();
    if (c.error) {
      Q7_EXPECT_COM_ERROR(Run(c.text), ERR_DROP, c.error);
    } else {
      Run(c.text);
    }
    // Outside the branch on purpose: a script that drops must also have left the expected text in
    // the queue.
    EXPECT_EQ(Queued(), c.queued);
    if (c.local) {
      const std::string expected = c.local;
      // The name is what stands before the first '='. For "n=5" it is "n", and the check compares
      // "n=" plus the stored text with the whole string.
      const std::string name = expected.substr(0, expected.find('='));
      EXPECT_EQ(name + "=" + Local(name.c_str()), expected);
    }
  }
}

// Stands in for the translation table: one key is known, and null for any other key tells the
// caller that there is no translation.
const char* MenuWords(const char* key) { return strcmp(key, "MENU_START") == 0 ? "Start game" : nullptr; }

// A word starting with '@' is replaced by its translation. When the key is unknown the word goes
// through unchanged with its '@', so a missing text stays visible instead of turning empty.
TEST_F(MenuScriptTest, AtWordsAreTranslatedOrKeptWhole) {
  Loc_ResetForTest();
  Loc_RegisterDvars();
  Loc_SetTranslationSourceForTest(MenuWords);
  Run("exec @MENU_START ; exec @NO_SUCH_KEY");
  // The source is a process-wide hook, so it is taken out again before the test ends and later
  // tests don't translate through MenuWords.
  Loc_SetTranslationSourceForTest(nullptr);
  EXPECT_EQ(Queued(), "Start game\n@NO_SUCH_KEY\n");
}

// A 3000-character word is cut to 1023 characters as a variable's value, but to 1022 as a command,
// because the line break takes the last place: 1022 + 1 = 1023. Without that room a long command
// would run into the next one in the buffer.
TEST_F(MenuScriptTest, LongWordsAreCutAndCommandsKeepRoomForTheirLineBreak) {
  const std::string word(3000, 'x');
  Run(("setLocalVarString long " + word).c_str());
  EXPECT_EQ(Local("long"), std::string(1023, 'x'));
  Run(("exec " + word).c_str());
  EXPECT_EQ(Queued(), std::string(1022, 'x') + "\n");
  // The 145 characters cut from the 400-character name are consumed with it. If they were left in
  // the line they would be read as the value, and the 4 would never be stored.
  Run(("setLocalVarInt " + std::string(400, 'n') + " 4").c_str());
  EXPECT_EQ(Local(std::string(255, 'n').c_str()), "4") << "a target's name keeps 255 characters";
}

// For close, the exact lower-case word "self" means the menu that owns the item, and any other
// spelling is looked up as a menu name. The second menu is called "Self" to tell the two apart:
// "close self" leaves Self open, "close SELF" leaves owner open. The open command has no such
// special word, so "OPEN self" opens the menu named Self.
TEST_F(MenuScriptTest, CloseTakesSelfExactlyAndOtherwiseAMenuName) {
  const char* names[2] = {"owner", "Self"};
  menuDef* defs[2];
  for (int i = 0; i < 2; i++) {
    menus[i].data = &data[i];
    menus[i].window.name = names[i];
    defs[i] = &menus[i];
  }
  menuList list = {"test.txt", 2, defs};
  UI_AddMenu(context.get(), &list, 0);
  // "close self" finds its menu through the item's parent, so the link must be set before any row
  // runs.
  item.parent = &menus[0];
  const struct {
    const char* text;
    const char* open;  // the open stack afterwards, bottom first
  } cases[] = {
      {"open owner ; OPEN self", "owner Self"},
      {"open owner ; open Self ; close self", "Self"},
      {"open owner ; open Self ; close Self", "owner"},
      {"open owner ; open Self ; close SELF", "owner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The context is kept across the rows because the menus are registered in it; only the open
    // stack is emptied.
    Menus_CloseAll(context.get());
    Run(c.text);
    std::string open;
    for (int i = 0; i < context->openMenuCount; i++) open += (i ? " " : "") + std::string(context->menuStack[i]->window.name);
    EXPECT_EQ(open, c.open);
  }
}

// Handler lists built as zones hold them.
struct ListBuilder {
  // The builder owns everything it hands out, and the lists hold raw pointers into it, so it must
  // outlive every run of them. Each object sits behind its own unique_ptr, so its address stays
  // the same while these vectors grow.
  std::vector<std::unique_ptr<menuEventHandler>> handlers;
  std::vector<std::unique_ptr<menuConditionalHandler>> conditions;
  std::vector<std::unique_ptr<menuSetLocalVarHandler>> sets;
  // The pointer arrays that eventHandlers points into. They are kept beside the lists because a
  // list itself stores only a pointer and a count.
  std::vector<std::unique_ptr<std::vector<menuEventHandler*>>> arrays;
  std::vector<std::unique_ptr<menuEventHandlerSet>> lists;

  // Takes the kind as a plain int so that a test can also build a handler of a kind that doesn't
  // exist, such as 7. The methods below then fill in the eventData member that belongs to the
  // kind.
  menuEventHandler* Handler(int kind) {
    handlers.push_back(std::make_unique<menuEventHandler>());
    handlers.back()->eventType = static_cast<decltype(handlers.back()->eventType)>(kind);
    return handlers.back().get();
  }
  menuEventHandler* Script(const char* text) {
    menuEventHandler* h = Handler(EVENT_UNCONDITIONAL);
    h->eventData.unconditionalScript = text;
    return h;
  }
  // Holds only the block for a true condition. An else is not attached to its if: it is a separate
  // entry further along in the same list, made by Else.
  menuEventHandler* If(ExpressionStatement* condition, menuEventHandlerSet* then) {
    conditions.push_back(std::make_unique<menuConditionalHandler>());
    conditions.back()->eventExpression = condition;
    conditions.back()->eventHandlerSet = then;
    menuEventHandler* h = Handler(EVENT_IF);
    h->eventData.conditionalScript = conditions.back().get();
    return h;
  }
  menuEventHandler* Else(menuEventHandlerSet* list) {
    menuEventHandler* h = Handler(EVENT_ELSE);
    h->eventData.elseScript = list;
    return h;
  }
  // The kind chooses how the value is stored, so one method serves all four assignment kinds. The
  // expression's own type need not match it.
  menuEventHandler* Set(int kind, const char* name, ExpressionStatement* value) {
    sets.push_back(std::make_unique<menuSetLocalVarHandler>());
    sets.back()->localVarName = name;
    sets.back()->expression = value;
    menuEventHandler* h = Handler(kind);
    h->eventData.setLocalVarData = sets.back().get();
    return h;
  }
  // The entries are moved into storage first, and the count and pointer are then taken from the
  // stored copy, since the parameter is gone after the return. An empty list has count 0; a test
  // may overwrite both fields later to build a list that contains itself.
  menuEventHandlerSet* List(std::vector<menuEventHandler*> entries) {
    arrays.push_back(std::make_unique<std::vector<menuEventHandler*>>(std::move(entries)));
    lists.push_back(std::make_unique<menuEventHandlerSet>());
    lists.back()->eventHandlerCount = static_cast<int>(arrays.back()->size());
    lists.back()->eventHandlers = arrays.back()->data();
    return lists.back().get();
  }
};

// %g drops trailing zeros, so 0.5 and 9 print just as the tables write them. Four numbers of at
// most 12 characters with three spaces make 51, which fits the 64 bytes.
std::string Color(const float* c) {
  char text[64];
  snprintf(text, sizeof(text), "%g %g %g %g", c[0], c[1], c[2], c[3]);
  return text;
}

// Three items in one registered menu. "me" has no group and the other two share "grp", so a script
// can address one item or several. One item is really named "self", which shows whether a command
// treats that word as a name or as the running item.
class MenuItemScriptTest : public MenuScriptTest {
 protected:
  void SetUp() override {
    // Must come first: it resets the context, which would throw away the menu registered further
    // down.
    MenuScriptTest::SetUp();
    const char* names[3] = {"me", "other", "self"};
    for (int i = 0; i < 3; i++) {
      items[i].window.name = names[i];
      items[i].window.group = i ? "grp" : "";
      items[i].parent = &menus[0];
      list[i] = &items[i];
    }
    menus[0].itemCount = 3;
    menus[0].items = list;
    menus[0].window.name = "owner";
    menus[0].data = &data[0];
    menuDef* defs[1] = {&menus[0]};
    menuList file = {"test.txt", 1, defs};
    UI_AddMenu(context.get(), &file, 0);
  }
  void Reset() {
    // 9 is a colour value that no script in these tests writes, so a component that still reads 9
    // was left alone.
    for (itemDef& it : items) {
      it.window.dynamicFlags[0] = 0;
      for (int k = 0; k < 4; k++) it.window.foreColor[k] = it.window.backColor[k] = 9;
    }
  }
  itemDef items[3]{};
  // A member rather than a local of SetUp, because menus[0].items points at it for the whole test.
  itemDef* list[3];
};

// Full names and groups match in any case, but a pattern with '*' is case-sensitive: "oth*" finds
// other, "OTH*" finds nothing. A fade out also makes the item visible, since it has to be seen
// while it fades, and a later fade in replaces it. "show self" reaches the item with that name,
// not the item running the script.
TEST_F(MenuItemScriptTest, ShowHideAndFadeActOnItemsByNameOrGroup) {
  const struct {
    const char* text;
    const char* flags;  // visible, focus, fading in and out of the three items
  } cases[] = {
      {"show grp", "- v v"},
      {"SHOW ME ; show other ; hide other", "v - -"},
      {"fadein me ; fadeout grp", "vi vo vo"},
      {"fadeout me ; fadein me", "vi - -"},
      {"show self", "- - v"},
      {"show oth*", "- v -"},
      {"show OTH*", "- - -"},
      {"showMenu owner", "- - -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reset();
    Item_RunScript(context.get(), &items[0], c.text);
    std::string flags;
    for (itemDef& it : items) {
      const uint32_t f = it.window.dynamicFlags[0];
      // One letter per flag, always in the order v, f, i, o, and "-" for an item with none of
      // them. A visible item that is fading in gives "vi". The first piece is a std::string so
      // that + joins text instead of adding pointers.
      std::string one = std::string(f & WINDOW_VISIBLE ? "v" : "") + (f & WINDOW_HASFOCUS ? "f" : "") +
                        (f & WINDOW_FADINGIN ? "i" : "") + (f & WINDOW_FADINGOUT ? "o" : "");
      flags += (flags.empty() ? "" : " ") + (one.empty() ? "-" : one);
    }
    EXPECT_EQ(flags, c.flags);
  }
  // The menu's own window is checked apart from the table, whose last row only shows that showMenu
  // leaves the items' flags alone.
  Reset();
  Item_RunScript(context.get(), &items[0], "showMenu owner");
  EXPECT_TRUE(Window_HasDynamicFlags(0, &menus[0].window, WINDOW_VISIBLE));
  Item_RunScript(context.get(), &items[0], "hideMenu OWNER");
  EXPECT_FALSE(Window_HasDynamicFlags(0, &menus[0].window, WINDOW_VISIBLE));
}

TEST_F(MenuItemScriptTest, HideTakesTheFocusFirstAndRunsLeaveFocusWhileVisible) {
  Reset();
  ListBuilder b;
  // st_none is never set and so compares equal to 0, which makes this script queue "left" each
  // time it runs.
  items[1].leaveFocus = b.List({b.Script("execOnDvarIntValue st_none 0 left")});
  // Item 1 is visible and focused, item 2 is focused but hidden. The highlight flag is added to
  // show that hiding clears it along with the other two: the flags must end at 0.
  Window_AddDynamicFlags(0, &items[1].window, WINDOW_VISIBLE | WINDOW_HASFOCUS | WINDOW_LB_HIGHLIGHT);
  Window_AddDynamicFlags(0, &items[2].window, WINDOW_HASFOCUS);
  Item_RunScript(context.get(), &items[0], "hide grp");
  EXPECT_EQ(Queued(), "left\n") << "only the visible focused item leaves focus";
  EXPECT_EQ(items[1].window.dynamicFlags[0], 0u);
  EXPECT_EQ(items[2].window.dynamicFlags[0], 0u) << "hiding takes the focus with it";
  // The list belongs to b, which is destroyed at the end of the test body, while the item lives on
  // through TearDown. The pointer is cleared so that it never dangles.
  items[1].leaveFocus = nullptr;
}

// setcolor writes each component as it reads it, so two numbers change two and leave the rest at
// 9; a lone "-" negates the number after it, and a fifth number is ignored. setitemcolor needs all
// four or changes nothing, and its "self" is the running item, not the item of that name. For the
// back colour only setcolor leaves a flag, 8000; for the fore colour both commands leave 10000.
TEST_F(MenuItemScriptTest, ColoursSetComponentByComponentOrAllFourAtOnce) {
  const struct {
    const char* text;
    const char* result;  // me's fore and back colours, other's back colour, then the colour-set flags
  } cases[] = {
      {"setcolor backcolor 0.5 0.25", "9 9 9 9 | 0.5 0.25 9 9 | 9 9 9 9 | 8000 0"},
      {"SETCOLOR ForeColor - 1 2 3 4 5", "-1 2 3 4 | 9 9 9 9 | 9 9 9 9 | 10000 0"},
      {"setcolor outlinecolor 1 1 1 1", "9 9 9 9 | 9 9 9 9 | 9 9 9 9 | 0 0"},
      {"setitemcolor self forecolor 1 0 0 1", "1 0 0 1 | 9 9 9 9 | 9 9 9 9 | 10000 0"},
      {"setitemcolor me backcolor 1 0 0", "9 9 9 9 | 9 9 9 9 | 9 9 9 9 | 0 0"},
      {"setitemcolor grp backcolor 1 0 0 1", "9 9 9 9 | 9 9 9 9 | 1 0 0 1 | 0 0"},
      {"setitemcolor grp forecolor 0 1 0 1", "9 9 9 9 | 9 9 9 9 | 9 9 9 9 | 0 10000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reset();
    Item_RunScript(context.get(), &items[0], c.text);
    char flags[32];
    snprintf(flags, sizeof(flags), "%x %x", items[0].window.dynamicFlags[0], items[1].window.dynamicFlags[0]);
    EXPECT_EQ(Color(items[0].window.foreColor) + " | " + Color(items[0].window.backColor) + " | " +
                  Color(items[1].window.backColor) + " | " + flags,
              c.result);
  }
}

// Command handlers take no arguments, so the count has to live at file level. It is set to 0
// before each row.
int s_signIns;
void CountSignIn() { s_signIns++; }

// resolveError runs its stored text only when that is a single sign-in command; a lone trailing
// ';' is accepted, a second command is not. runCompletionResolve has no such limit, so the same
// pair of commands runs twice there. The commands run before Item_RunScript returns, which is why
// the count can be read straight after it.
TEST_F(MenuItemScriptTest, ResolveCommandsRunOnceAndOnlyASignInRunsForAnError) {
  constexpr uint32_t kErrorResolve = 0xAD5D40BE, kCompletionResolve = 0xB68A762A;
  for (uint32_t hash : {kErrorResolve, kCompletionResolve}) {
    // Registered only when absent, because dvars outlive a single test and another one may have
    // created them already.
    if (!Dvar_FindByHash(hash)) Dvar_RegisterString(hash, "", "", 0);
  }
  // Static because Cmd_AddCommand is given its address and the command stays registered after the
  // test. The name check keeps a repeated run from adding it again.
  static CmdFunction record;
  if (!record.name) Cmd_AddCommand("xsignin_test", CountSignIn, &record);
  const struct {
    uint32_t setting;
    const char* value;
    const char* text;
    int runs;
  } cases[] = {
      {kErrorResolve, "xsignin_test", "resolveError", 1},
      {kErrorResolve, "xsignin_test ;", "resolveError", 1},
      {kErrorResolve, "xsignin_test ; xsignin_test", "resolveError", 0},
      {kErrorResolve, "say hi", "resolveError", 0},
      {kCompletionResolve, "xsignin_test ; xsignin_test", "runCompletionResolve", 2},
      {kCompletionResolve, "xsignin_test", "clearCompletionResolve ; runCompletionResolve", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    s_signIns = 0;
    Dvar_SetStringByHash(c.setting, "", c.value);
    Item_RunScript(context.get(), &items[0], c.text);
    EXPECT_EQ(s_signIns, c.runs);
    // The setting is emptied in every row, also when its command was refused, so a stored command
    // can't run a second time.
    EXPECT_STREQ(Dvar_GetStringByHash(c.setting), "");
  }
  Item_RunScript(context.get(), &items[0], "execWithResolve \"say done\"");
  // execWithResolve queues its own command at once and stores a follow-up that names the menu and
  // then the item. Both names are needed to find the item again later, so an empty one is a drop
  // error, as the last check shows.
  EXPECT_STREQ(Dvar_GetStringByHash(kCompletionResolve), "resolveItemDefAction owner me");
  // The queue has not been cleared since SetUp, so this also shows that none of the rows above
  // left anything in it.
  EXPECT_EQ(Queued(), "say done\n");
  items[0].window.name = "";
  Q7_EXPECT_COM_ERROR(Item_RunScript(context.get(), &items[0], "execWithResolve x"), ERR_DROP,
                      "execWithResolve called, but missing name for either itemDef:  or menuDef: owner\n");
}

// forceClose with the exact word "self" closes the owning menu; "Self" is looked up as a menu
// name, finds none, and the menu stays open. escape runs the menu's onEsc list and does not close
// anything itself: this list has no close command, so the count stays at 1.
TEST_F(MenuItemScriptTest, MenusCloseBySelfOrNameAtOnceOrThroughTheirEscape) {
  ListBuilder b;
  data[0].onEsc = b.List({b.Script("exec escaped")});
  const struct {
    const char* text;
    int open;
    const char* queued;
  } cases[] = {
      {"forceClose self", 0, ""},
      {"forceclose Self", 1, ""},
      {"escape self", 1, "escaped\n"},
      {"escape owner", 1, "escaped\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CmdBuf_Init();
    Menus_CloseAll(context.get());
    Menus_Open(context.get(), &menus[0], 0);
    // Cleared a second time so that only what the script queues is compared, not what opening the
    // menu may have queued.
    CmdBuf_Init();
    Item_RunScript(context.get(), &items[0], c.text);
    EXPECT_EQ(context->openMenuCount, c.open);
    EXPECT_EQ(Queued(), c.queued);
  }
  // The list is owned by b and dies with it, before TearDown runs.
  data[0].onEsc = nullptr;
}

// The item's dvar holds "war", so "owner_%s" becomes "owner_war", which is then looked up in any
// case. The name comes from menu data, so only a format with exactly one %s is accepted. A second
// %s, another conversion, a lone '%' or "%%s" opens nothing.
TEST_F(MenuItemScriptTest, GameTypeMenusNameTheirTypeOnlyThroughOnePlainConversion) {
  menuDefData extraData{};
  menuDef extra{};
  extra.data = &extraData;
  extra.window.name = "owner_war";
  menuDef* defs[1] = {&extra};
  menuList file = {"more.txt", 1, defs};
  UI_AddMenu(context.get(), &file, 0);
  Dvar_SetFromStringByName("st_gametype", "war", DVAR_SOURCE_EXTERNAL);
  items[0].dvar = "st_gametype";
  const struct {
    const char* text;
    int open;
  } cases[] = {
      {"openforgametype owner_%s", 1},
      {"OpenForGameType OWNER_%s", 1},
      {"openforgametype owner_%s%s", 0},
      {"openforgametype owner_%d", 0},
      {"openforgametype owner_%n", 0},
      {"openforgametype owner_%", 0},
      {"openforgametype owner_%%s", 0},
      {"openforgametype owner_%s ; closeforgametype owner_%s", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Menus_CloseAll(context.get());
    Item_RunScript(context.get(), &items[0], c.text);
    // Takes menus that are closing off the stack, so that the count holds only those still open.
    Menus_RemoveClosing(context.get());
    EXPECT_EQ(context->openMenuCount, c.open);
    if (c.open) {
      EXPECT_STREQ(context->menuStack[0]->window.name, "owner_war");
    }
  }
  Menus_CloseAll(context.get());
  items[0].dvar = nullptr;
  // The text after each command shows how many words it takes. luiRestoreMenu takes two, so it
  // swallows "exec" and leaves "a" as an unknown word; the exclusive form also takes two, and the
  // exec after them runs; luiLeaveMenu takes none.
  const struct {
    const char* text;
    const char* queued;
  } lui[] = {
      {"luiRestoreMenu m exec a", ""},
      {"luiRestoreMenuExclusively m replaceTop exec a", "a\n"},
      {"luiLeaveMenu exec a", "a\n"},
  };
  for (const auto& c : lui) {
    SCOPED_TRACE(c.text);
    CmdBuf_Init();
    Item_RunScript(context.get(), &items[0], c.text);
    EXPECT_EQ(Queued(), c.queued);
  }
}

// A configstring as the game state holds it.
void SetConfigstring(int index, const char* text) {
  // Strings lie one after another in cs.text, and offsets says where each one starts. With
  // dataCount starting at 1, "Class_Menu" goes to offset 1 and takes 11 bytes with its terminator,
  // so the next string starts at 12.
  Configstrings& cs = g_clConfigstrings[0];
  const size_t n = std::strlen(text) + 1;
  // Checked before the copy, so a string that doesn't fit is never written. A failed ASSERT leaves
  // only this helper, and the calling test goes on.
  ASSERT_LT(cs.dataCount + n, sizeof(cs.text));
  cs.offsets[index] = cs.dataCount;
  std::memcpy(cs.text + cs.dataCount, text, n);
  cs.dataCount += static_cast<int32_t>(n);
}

// A response carries the server id, the menu's index counted from 3432 and the text. Names are
// compared in any case and the first match wins: "class_menu" gives 1 although entry 2 has the
// exact spelling. A menu the server doesn't list gives -1. Text with a ';', a quote or a line
// break could end the command and start another, so nothing is sent, but the script goes on.
TEST_F(MenuScriptTest, ScriptMenuResponsesNameTheServersMenuAndCarryOneCommand) {
  std::memset(&g_clConfigstrings[0], 0, sizeof(g_clConfigstrings[0]));
  // Byte 0 stays a terminator, so every index that was not set, with its offset of 0, reads as an
  // empty string.
  g_clConfigstrings[0].dataCount = 1;
  g_clConfigstrings[0].serverId = 77;
  SetConfigstring(3432 + 1, "Class_Menu");
  SetConfigstring(3432 + 2, "class_menu");
  const struct {
    const char* menu;
    const char* variable;  // the text of local variable v
    const char* text;
    const char* queued;
  } cases[] = {
      {"class_menu", "", "scriptmenuresponse go", "cmd mr 77 1 go\n"},
      {"CLASS_MENU", "", "scriptmenuresponse \"two words\"", "cmd mr 77 1 two words\n"},
      {"other", "", "scriptmenuresponse go", "cmd mr 77 -1 go\n"},
      {"class_menu", "ready", "scriptmenuresponse localvarstring ( v )", "cmd mr 77 1 ready\n"},
      {"class_menu", "x;quit", "scriptmenuresponse localvarstring ( v )", ""},
      {"class_menu", "say \"hi", "scriptmenuresponse localvarstring ( v ) ; exec after", "after\n"},
      {"class_menu", "a\nquit", "scriptmenuresponse localvarstring ( v )", ""},
      {"class_menu", "", "scriptmenuresponse", ""},
      {"class_menu", "", "setdvar st_dv 1.9 ; scriptMenuRespondOnDvarIntValue st_dv 1 yes", "cmd mr 77 1 yes\n"},
      {"class_menu", "", "setdvar st_dv 1.9 ; scriptMenuRespondOnDvarFloatValue st_dv 1 yes", ""},
      {"class_menu", "", "setdvar st_dv 1.9 ; scriptMenuRespondOnDvarStringValue st_dv 1.9 a;b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CmdBuf_Init();
    menus[0].window.name = c.menu;
    item.parent = &menus[0];
    UI_SetLocalVarString(UI_GetOrCreateLocalVar(&context->localVars, "v"), c.variable);
    Run(c.text);
    EXPECT_EQ(Queued(), c.queued);
  }
  // The configstrings are global, so they are wiped for the tests that follow.
  std::memset(&g_clConfigstrings[0], 0, sizeof(g_clConfigstrings[0]));
}

// For rows with an error the result is not looked at, because the call drops instead of returning.
struct ArgCase {
  const char* text;
  ScriptArgResult result;
  const char* value;  // the value read, as text
  const char* error;
};

// Bool literals must match in case, so "TRUE" is invalid, while the keyword of a reference may be
// written in any case. An int has no invalid form: "abc" reads as 0 and still counts as OK. The
// argument index starts at 0 but errors count from 1, so index 2 is reported as argument 3.
TEST_F(MenuScriptTest, TypedArgumentsTakeALiteralOrAReferencedVariable) {
  UI_SetLocalVarInt(UI_GetOrCreateLocalVar(&context->localVars, "seven"), 7);
  const ArgCase bools[] = {
      {"true", SCRIPT_ARG_OK, "1", nullptr},      {"1", SCRIPT_ARG_OK, "1", nullptr},
      {"false", SCRIPT_ARG_OK, "0", nullptr},     {"0", SCRIPT_ARG_OK, "0", nullptr},
      {"TRUE", SCRIPT_ARG_INVALID, "", nullptr},  {"yes", SCRIPT_ARG_INVALID, "", nullptr},
      {"", SCRIPT_ARG_ENDED, "", nullptr},        {"LocalVarBool ( seven )", SCRIPT_ARG_OK, "1", nullptr},
      {"localvarbool seven", SCRIPT_ARG_OK, "", "argument 3: no opening parenthesis"},
  };
  for (const ArgCase& c : bools) {
    SCOPED_TRACE(c.text);
    const char* cursor = c.text;
    bool value = false;
    if (c.error) {
      Q7_EXPECT_COM_ERROR(Script_ReadBoolArg(context.get(), &cursor, 2, &value), ERR_DROP, c.error);
      continue;
    }
    EXPECT_EQ(Script_ReadBoolArg(context.get(), &cursor, 2, &value), c.result);
    // The output is compared only after OK; the other results promise nothing about it.
    if (c.result == SCRIPT_ARG_OK) {
      EXPECT_EQ(value ? "1" : "0", std::string(c.value));
    }
  }
  const ArgCase ints[] = {
      {"42", SCRIPT_ARG_OK, "42", nullptr},
      {"-3x", SCRIPT_ARG_OK, "-3", nullptr},
      {"abc", SCRIPT_ARG_OK, "0", nullptr},
      {"localvarint ( seven )", SCRIPT_ARG_OK, "7", nullptr},
      {"localvarint seven", SCRIPT_ARG_OK, "",
       "SetPlayerData: Error at argument 1: no opening parenthesis found after \"localvar\"\n"},
      {"localvarint ( eight )", SCRIPT_ARG_OK, "", "argument 1: \"eight\" is not the name of a localvar"},
  };
  for (const ArgCase& c : ints) {
    SCOPED_TRACE(c.text);
    const char* cursor = c.text;
    // No row expects -1, so a reader that returned without storing a value would be noticed.
    int value = -1;
    if (c.error) {
      Q7_EXPECT_COM_ERROR(Script_ReadIntArg(context.get(), &cursor, 0, &value), ERR_DROP, c.error);
      continue;
    }
    EXPECT_EQ(Script_ReadIntArg(context.get(), &cursor, 0, &value), c.result);
    EXPECT_EQ(std::to_string(value), c.value);
  }
}

// The keyword decides the form of the text, not the variable's own type: the int -12 reads as
// "-12.0000" through localvarfloat and as "1" through localvarbool. The size includes the
// terminator, so 8 leaves room for seven characters. With no word left the result is 0 and the
// buffer is not touched.
TEST_F(MenuScriptTest, ValuesReadAsTextInTheVariablesOwnForm) {
  UI_SetLocalVarInt(UI_GetOrCreateLocalVar(&context->localVars, "i"), -12);
  UI_SetLocalVarFloat(UI_GetOrCreateLocalVar(&context->localVars, "f"), 0.25f);
  UI_SetLocalVarString(UI_GetOrCreateLocalVar(&context->localVars, "s"), "words here");
  const struct {
    const char* text;
    int size;
    int result;
    const char* value;
  } cases[] = {
      {"localvarint ( i )", 64, 1, "-12"},        {"LOCALVARFLOAT ( f )", 64, 1, "0.2500"},
      {"localvarbool ( i )", 64, 1, "1"},         {"localvarstring ( s )", 64, 1, "words here"},
      {"localvarfloat ( i )", 64, 1, "-12.0000"}, {"plain", 64, 1, "plain"},
      {"", 64, 0, "untouched"},                   {"abcdefghijkl", 8, 1, "abcdefg"},
      {"localvarstring ( s )", 4, 1, "wor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[64] = "untouched";
    const char* cursor = c.text;
    EXPECT_EQ(Script_ReadValueText(context.get(), &cursor, buffer, c.size), c.result);
    EXPECT_STREQ(buffer, c.value);
  }
}

// The range includes both ends, and a number too large for an int is refused as out of bounds
// instead of wrapping into it. The slot may itself be a reference, which then has its own pair of
// parentheses inside the outer one.
TEST_F(MenuScriptTest, SlotArgumentsAreParenthesisedAndWithinZeroToTen) {
  UI_SetLocalVarInt(UI_GetOrCreateLocalVar(&context->localVars, "slot"), 4);
  const struct {
    const char* text;
    int slot;
    // The texts begin with the byte 0x1f. A \x escape takes in every hex digit that follows, so
    // this spelling works only because the next letter, 'S' or 's', is not one.
    const char* error;
  } cases[] = {
      {"( 0 )", 0, nullptr},
      {"( 10 )", 10, nullptr},
      {"( localvarint ( slot ) )", 4, nullptr},
      {"( 11 )", 0, "\x1fSlot index is not within bounds."},
      {"( -1 )", 0, "\x1fSlot index is not within bounds."},
      {"( 99999999999 )", 0, "\x1fSlot index is not within bounds."},
      {"3 )", 0, "\x1fsetslot: no opening parenthesis found\n"},
      {"", 0, "\x1fsetslot: no opening parenthesis found\n"},
      {"( 3", 0, "\x1fsetslot: no closing parenthesis found\n"},
      {"( 3 ]", 0, "\x1fsetslot: no closing parenthesis found\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const char* cursor = c.text;
    // Both start at -1, outside the valid range, so the checks below fail if the reader leaves
    // either one unset.
    int controller = -1, slot = -1;
    if (c.error) {
      Q7_EXPECT_COM_ERROR(Script_ReadSlotArguments(context.get(), &item, &cursor, "setslot", &controller, &slot), ERR_DROP,
                          c.error);
      continue;
    }
    Script_ReadSlotArguments(context.get(), &item, &cursor, "setslot", &controller, &slot);
    EXPECT_EQ(slot, c.slot);
    EXPECT_GE(controller, 0);
  }
}

// The text has to start with "xsignin" in lower case, and more letters or arguments may follow.
// One ';' may end it, but anything after that, even a second ';', makes it more than one command.
TEST_F(MenuScriptTest, SignInCommandsHoldNoSecondCommand) {
  const struct {
    const char* text;
    bool signIn;
  } cases[] = {
      {"xsignin", true},         {"xsignin ;", true},           {"xsigninlive ;", true},
      {"xsigninlive 1", true},   {"xsignin ; quit", false},     {"xsignin;quit", false},
      {"xsignin ; ;", false},    {"say xsignin", false},        {"XSIGNIN", false},
      {"xsign", false},          {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Script_IsSignInCommand(c.text), c.signIn) << c.text;
  EXPECT_FALSE(Script_IsSignInCommand(nullptr));
}

// A failed if stays pending across the entries after it, so B runs although a script stands
// between them. Running an else uses that failure up, which is why C never runs. When the if
// succeeds, neither else runs.
TEST_F(MenuScriptTest, AnElseBelongsToTheLastFailedIfOfItsList) {
  StatementPool pool;
  ExpressionStatement* no = pool.Make({I(0)});
  ExpressionStatement* yes = pool.Make({I(1)});
  const struct {
    bool first;
    const char* queued;
  } cases[] = {{false, "after\nB\n"}, {true, "A\nafter\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    CmdBuf_Init();
    ListBuilder b;
    menuEventHandlerSet* list = b.List({
        b.If(c.first ? yes : no, b.List({b.Script("exec A")})),
        b.Script("exec after"),
        b.Else(b.List({b.Script("exec B")})),
        b.Else(b.List({b.Script("exec C")})),
    });
    Item_RunEventHandlers(context.get(), &item, list);
    EXPECT_EQ(Queued(), c.queued);
  }
  ListBuilder b;
  // A null list is accepted and runs nothing, as for an item that has no handlers for an event.
  Item_RunEventHandlers(context.get(), &item, nullptr);
  // The last row left its commands in the queue, and the check below expects it to be empty.
  CmdBuf_Init();
  // A failed if inside a block does not reach an else of the list around it.
  menuEventHandlerSet* nested = b.List({
      b.If(yes, b.List({b.If(no, b.List({b.Script("exec inner")}))})),
      b.Else(b.List({b.Script("exec outer")})),
  });
  Item_RunEventHandlers(context.get(), &item, nested);
  EXPECT_EQ(Queued(), "");
}

// The value is converted to the kind of the assignment: 5 becomes true and "12abc" becomes 12. The
// script at the end of the list reads i back, which shows that a stored value is visible to later
// entries of the same run.
TEST_F(MenuScriptTest, AssignmentsStoreTheValueInTheirKind) {
  StatementPool pool;
  ListBuilder b;
  menuEventHandlerSet* list = b.List({
      b.Set(EVENT_SET_LOCAL_VAR_BOOL, "b", pool.Make({I(5)})),
      b.Set(EVENT_SET_LOCAL_VAR_INT, "i", pool.Make({S("12abc")})),
      b.Set(EVENT_SET_LOCAL_VAR_FLOAT, "f", pool.Make({I(3)})),
      b.Set(EVENT_SET_LOCAL_VAR_STRING, "s", pool.Make({I(9)})),
      b.Script("setdvar st_list localvarstring ( i )"),
  });
  Item_RunEventHandlers(context.get(), &item, list);
  EXPECT_EQ(Local("b"), "1");
  EXPECT_EQ(Local("i"), "12");
  // Local gives a whole float as "3", unlike the script reader, which always writes four decimals.
  EXPECT_EQ(Local("f"), "3");
  EXPECT_EQ(Local("s"), "9");
  EXPECT_STREQ(Dvar_GetValueTextByHash(Dvar_HashName("st_list")), "12");
}

TEST_F(MenuScriptTest, BrokenListsRaiseTheirErrors) {
  StatementPool pool;
  ListBuilder b;
  Q7_EXPECT_COM_ERROR(Item_RunEventHandlers(context.get(), &item, b.List({b.Handler(7)})), ERR_DROP,
                      "Unexpected event handler type 7");
  // A list that runs itself twice at every level would double its work 32 times over.
  ExpressionStatement* yes = pool.Make({I(1)});
  // Created empty because the handlers need its address before they can exist; its array and count
  // are then pointed at those handlers to close the loop.
  menuEventHandlerSet* twice = b.List({});
  menuEventHandler* again[2] = {b.If(yes, twice), b.If(yes, twice)};
  twice->eventHandlers = again;
  twice->eventHandlerCount = 2;
  // The nesting limit alone would still allow about 2 to the power of 32 runs here, so a separate
  // limit on the total number of handler runs ends it with an error.
  Q7_EXPECT_COM_ERROR(Item_RunEventHandlers(context.get(), &item, twice), ERR_DROP, "SCRIPT_MAX_HANDLER_RUNS");
  menuEventHandlerSet* once = b.List({});
  menuEventHandler* self[2] = {b.Script("exec x"), b.If(yes, once)};
  once->eventHandlers = self;
  once->eventHandlerCount = 2;
  Item_RunEventHandlers(context.get(), &item, once);
  // Each level queues "x" and a line break, two bytes, and then enters itself once more: 32 levels
  // give 64 bytes. Reaching the nesting limit is not an error; the run just goes no deeper.
  EXPECT_EQ(Queued().size(), 2u * 32) << "a list that names itself stops at the nesting limit";
  CmdBuf_Init();
  // SetUp emptied the table, so this many different names fill it exactly and the next new name
  // finds no slot.
  for (int i = 0; i < UI_LOCAL_VAR_SLOTS; i++) {
    ASSERT_NE(UI_GetOrCreateLocalVar(&context->localVars, ("full" + std::to_string(i)).c_str()), nullptr);
  }
  // With a full table an assignment entry in a handler list is a drop error, while the script
  // command below skips the store quietly and continues.
  Q7_EXPECT_COM_ERROR(
      Item_RunEventHandlers(context.get(), &item, b.List({b.Set(EVENT_SET_LOCAL_VAR_INT, "extra", pool.Make({I(1)}))})),
      ERR_DROP, "Couldn't create local var for extra.");
  Run("setLocalVarInt extra2 3 ; exec still");
  EXPECT_EQ(Queued(), "still\n") << "a full table stores nothing and the script goes on";
}

// The leaderboard commands act on the leaderboard module's one state.
TEST_F(MenuScriptTest, LeaderboardCommandsClearAndRefresh) {
  Dvar_Init();
  LB_Init();
  LbReadResult* r = LB_GetReadResult();
  // Cleared first, so the 1 checked below can only come from the command.
  r->refreshRequested = 0;
  Run("RefreshLeaderboards");
  EXPECT_EQ(r->refreshRequested, 1);
  EXPECT_EQ(Dvar_GetIntByHash(LB_DVAR_READ_DELAY), 500) << "after a read delay";
  // The filter, row count and offset get values other than their cleared ones, so that the checks
  // after ClearLeaderboard can tell that it reset them.
  Dvar_SetStringByHash(LB_DVAR_FILTER, "", "clan");
  r->rowCount = 7;
  r->offset = 20;
  Run("ClearLeaderboard");
  EXPECT_STREQ(Dvar_GetStringByHash(LB_DVAR_FILTER), "none");
  EXPECT_EQ(r->rowCount, 0u);
  EXPECT_EQ(r->offset, 0u);
  // The leaderboard state and the dvars outlive the fixture, so they are taken down here, in the
  // reverse order of their setup.
  LB_ResetForTest();
  Dvar_Shutdown();
}

}  // namespace
