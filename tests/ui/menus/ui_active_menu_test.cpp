// The top-level menu commands as the Lua UI and the old menus see them: a refused command still
// becomes the state, the host-migration screen shows once and hides on the next other command,
// the pending error opens its popup unless it is empty or ";", the load error and the lobby
// commands open their old menus with the menus' focus, in-game menus and ESCAPE.

#include <deque>
#include <string>
#include <vector>

#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/cmd_buffer.h"
#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "database/db_link.h"
#include "database/db_pools.h"
#include "render/resources/r_font.h"
#include "support/test_font_files.h"
#include "ui/lui/lui_test_support.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_commands.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_start.h"
#include "support/expect_error.h"

namespace {

// Dvars are reached by hash here; UseLuaFrontEnd switches the first two together.
constexpr uint32_t kLuiEnabled = 0x81E50F48;
constexpr uint32_t kLuaMainMenu = 0x558358D3;
constexpr uint32_t kFirstStartPending = 0xDA419523;
constexpr uint32_t kFirstStartShown = 0x0118C823;

// Every event the UI's roots get, with the menu it names: "popupmenu error_popmenu".
constexpr char kEventLog[] = R"(
Log = {}
setmetatable(Handlers, { __index = function(_, name)
  return function(_, event) Log[#Log + 1] = name .. (event.menu and (" " .. event.menu) or "") end
end })
local newRoot = LUI.UIRoot.new
function LUI.UIRoot.new(name)
  newRoot(name)
  LUI.roots[name].IsMenuOpenAndVisible = function() return false end
end
)";

// A menu definition with the storage it points to. escSet points at escList and escList at
// escHandler within the same object, so a copied or moved TestMenu would still refer to the old
// one. Keep it in a container that leaves its elements in place.
struct TestMenu {
  menuDefData data{};
  menuDef def{};
  std::string name;
  menuEventHandler escHandler{};
  menuEventHandler* escList[1] = {&escHandler};
  menuEventHandlerSet escSet{1, escList};
  std::string escScript;
};

// Runs the menu commands against a live Lua state and a set of empty old menus. Tests observe
// three things: the events the Lua roots received (Log), the old menus that are open (Stack) and
// the key focus bits.
class ActiveMenuTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    Com_InitParse();
    CmdBuf_Init();
    UI_RegisterActiveMenuDvars();
    UI_ResetActiveMenuState();
    UI_ResetMenuInputForTest();
    UiContext_Reset(UI_GetUIContext());
    // The log script is supplied before Start because it replaces LUI.UIRoot.new: a root made
    // before the replacement would lack the IsMenuOpenAndVisible that answers false.
    AddStartFiles(kEventLog);
    Start(true);
    // Clears the focus bits after the start, so a test sees just the focus its own commands take.
    CL_SetKeyFocus(0, 0);
    for (const char* name : {"main", "pregame_loaderror_mp", "menu_xboxlive", "menu_xboxlive_lobby",
                             "menu_xboxlive_privatelobby", "menu_systemlink", "menu_gamesetup_systemlink",
                             "scoreboard", "connect"}) {
      AddMenu(name);
    }
  }
  // The context goes first: it refers to menus owned by this fixture, which are destroyed once
  // TearDown has returned. The error message is emptied so that a later test does not find a
  // pending error.
  void TearDown() override {
    UiContext_Reset(UI_GetUIContext());
    UI_ResetActiveMenuState();
    Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", "");
    LuiTest::TearDown();
    // The registry as the program's start left it, and no font handle keeping a font of the
    // registry this test had: the text tests of this program measure with the start's fonts.
    DB_InitPools();
    q7test::RegisterTestFonts();
    R_ReleaseZoneFonts(0);
  }
  void UseLuaFrontEnd(bool on) {
    Dvar_SetBoolByHash(kLuiEnabled, "", on);
    Dvar_SetBoolByHash(kLuaMainMenu, "", on);
  }
  // Registers an empty full-screen menu without opening it. The window borrows the text of m.name,
  // so the name is assigned before its pointer is taken and must not change afterwards. The
  // returned definition stays valid while the fixture lives, as the deque does not move its
  // elements.
  menuDef* AddMenu(const std::string& name) {
    TestMenu& m = menus.emplace_back();
    m.name = name;
    m.def.data = &m.data;
    m.def.window.name = m.name.c_str();
    m.def.window.rect = {0, 0, 640, 480, 0, 0, {0, 0}};
    menuDef* def = &m.def;
    menuList list = {"test.txt", 1, &def};
    UI_AddMenu(UI_GetUIContext(), &list, 0);
    return def;
  }
  // Gives an already added menu an unconditional script for ESCAPE. The name must match exactly,
  // including case; with an unknown name nothing happens. The script is copied into the menu
  // first, because the handler keeps a pointer to that copy.
  void SetEscape(const char* menu, const char* script) {
    for (TestMenu& m : menus) {
      if (m.name != menu) continue;
      m.escScript = script;
      m.escHandler.eventData.unconditionalScript = m.escScript.c_str();
      m.escHandler.eventType = EVENT_UNCONDITIONAL;
      m.data.onEsc = &m.escSet;
    }
  }
  // Returns the events since the previous call and empties the log, so two calls in a row do not
  // see the same event. A bare call discards what the set-up steps caused.
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    lua_getfield(L, LUA_GLOBALSINDEX, "Log");
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); i++) {
      lua_rawgeti(L, -1, i);
      // The text is copied before the pop, after which Lua no longer guarantees the pointer.
      out.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Replacing the table is enough, since the handlers look up the global Log at the time of each
    // event.
    Run("Log = {}");
    return out;
  }
  // Counts whole lines: "popupmenu error_popmenu" does not match "popupmenu error_popmenu_party".
  static int Count(const std::vector<std::string>& log, const std::string& line) {
    int n = 0;
    for (const std::string& l : log) n += l == line;
    return n;
  }
  // Names the open menus from the bottom up, separated by blanks: "main menu_xboxlive" has
  // menu_xboxlive on top. With no menu open the result is empty.
  static std::string Stack() {
    const UiContext* context = UI_GetUIContext();
    std::string out;
    for (int i = 0; i < context->openMenuCount; i++) out += (i ? " " : "") + std::string(context->menuStack[i]->window.name);
    return out;
  }

  std::deque<TestMenu> menus;
};

TEST_F(ActiveMenuTest, ARefusedCommandStillBecomesTheState) {
  const struct {
    int command;
    int result;
  } kCases[] = {{5, 0}, {4, 0}, {9, 0}, {12, 0}, {-1, 0}, {0, 1}, {2, 1}, {3, 1}};
  // The state is not reset between cases, so each command is also tried on top of the one before
  // it, refused or accepted.
  for (const auto& c : kCases) {
    EXPECT_EQ(UI_SetActiveMenu(0, c.command), c.result) << c.command;
    EXPECT_EQ(UI_GetActiveMenu(0), c.command) << c.command;
  }
}

TEST_F(ActiveMenuTest, TheHostMigrationScreenShowsOnceAndHidesOnTheNextOtherCommand) {
  EXPECT_EQ(UI_SetActiveMenu(0, UIMENU_HOST_MIGRATION), 1);
  // The repeat is accepted with 1 as well, yet the log must hold a single show event.
  EXPECT_EQ(UI_SetActiveMenu(0, UIMENU_HOST_MIGRATION), 1);
  std::vector<std::string> log = Log();
  EXPECT_EQ(Count(log, "show_host_migration"), 1);
  EXPECT_EQ(Count(log, "hide_host_migration"), 0);
  EXPECT_TRUE(CL_HasKeyFocus(0, CL_FOCUS_LUI));
  EXPECT_EQ(UI_SetActiveMenu(0, 9), 0) << "a refused command leaves the screen too";
  log = Log();
  ASSERT_FALSE(log.empty());
  // The hide event has to come before anything else the new command sends.
  EXPECT_EQ(log.front(), "hide_host_migration");
  UI_SetActiveMenu(0, UIMENU_NONE);
  EXPECT_EQ(Count(Log(), "hide_host_migration"), 0) << "left once";
}

TEST_F(ActiveMenuTest, ThePendingErrorOpensItsPopupUnlessEmptyOrASeparator) {
  const struct {
    const char* text;
    int opened;
  } kCases[] = {{"", 0}, {";", 0}, {"EXE_SERVERDISCONNECTED", 1}};
  // Reading the log empties it, so the count belongs to this text alone. The return value and the
  // number of popup events must agree.
  for (const auto& c : kCases) {
    Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", c.text);
    EXPECT_EQ(UI_ShowPendingError(0, "error_popmenu"), c.opened) << c.text;
    EXPECT_EQ(Count(Log(), "popupmenu error_popmenu"), c.opened) << c.text;
  }
}

TEST_F(ActiveMenuTest, TheLoadErrorOpensItsMenuWithTheMenusFocus) {
  // Starts with the Lua focus and another menu open, so the checks below prove that the command
  // replaces both rather than adding to them.
  CL_SetKeyFocus(0, CL_FOCUS_LUI);
  UI_OpenMenuByName(0, "scoreboard");
  EXPECT_EQ(UI_SetActiveMenu(0, UIMENU_LOAD_ERROR), 1);
  EXPECT_EQ(Stack(), "pregame_loaderror_mp") << "the menus open before go";
  EXPECT_TRUE(CL_HasKeyFocus(0, CL_FOCUS_MENUS));
  EXPECT_FALSE(CL_HasKeyFocus(0, CL_FOCUS_LUI));
  EXPECT_TRUE(UI_IsMenuOpen(0, "pregame_loaderror_mp"));
  EXPECT_TRUE(UI_AnyMenuVisible(0));
  EXPECT_STREQ(UI_GetTopMenuName(0), "pregame_loaderror_mp");
  // UIMENU_NONE undoes both halves: the stack is emptied and the menus' focus bit is dropped.
  EXPECT_EQ(UI_SetActiveMenu(0, UIMENU_NONE), 1);
  EXPECT_EQ(Stack(), "");
  EXPECT_FALSE(CL_HasKeyFocus(0, CL_FOCUS_MENUS));
  EXPECT_FALSE(UI_AnyMenuVisible(0));
  EXPECT_FALSE(UI_IsMenuOpen(0, "pregame_loaderror_mp"));
}

TEST_F(ActiveMenuTest, WithoutTheLuaFrontEndTheMainAndLobbyCommandsOpenOldMenus) {
  UseLuaFrontEnd(false);
  // A lobby command opens its whole path from "main" upwards, so that lower menus are there to
  // return to. The popup varies with the command: the main menu, the online menu and the lobbies
  // each use their own name.
  const struct {
    int command;
    const char* stack;
    const char* errorPopup;
  } kCases[] = {
      {UIMENU_MAIN, "main", "popupmenu error_popmenu"},
      {UIMENU_ONLINE, "main menu_xboxlive", "popupmenu error_popmenu_party"},
      {UIMENU_ONLINE_LOBBY, "main menu_xboxlive menu_xboxlive_lobby", "popupmenu error_popmenu_lobby"},
      {UIMENU_PRIVATE_LOBBY, "main menu_xboxlive menu_xboxlive_privatelobby", "popupmenu error_popmenu_lobby"},
      {UIMENU_SYSTEM_LINK_LOBBY, "main menu_systemlink menu_gamesetup_systemlink", "popupmenu error_popmenu_lobby"},
  };
  // Set once for all cases: every command is expected to show its popup, so showing it must not
  // use up the message.
  Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", "EXE_SERVERDISCONNECTED");
  for (const auto& c : kCases) {
    UI_SetActiveMenu(0, UIMENU_NONE);
    // A menu left below "main" goes when the front end opens.
    UI_OpenMenuByName(0, "scoreboard");
    // Discards the events of the two set-up calls, leaving just those of the command under test.
    Log();
    EXPECT_EQ(UI_SetActiveMenu(0, c.command), 1) << c.command;
    EXPECT_EQ(Stack(), c.stack) << c.command;
    EXPECT_TRUE(CL_HasKeyFocus(0, CL_FOCUS_MENUS)) << c.command;
    const std::vector<std::string> log = Log();
    EXPECT_EQ(Count(log, c.errorPopup), 1) << c.command;
    EXPECT_EQ(Count(log, "openmenu " + std::string(UI_LUA_MAIN_MENU)), 0) << c.command;
  }
}

TEST_F(ActiveMenuTest, TheFirstStartPopupsAreChosenOnceAndTheShownFlagGoesUpFirst) {
  // The counterpart of the test above: with both dvars on, the same UIMENU_MAIN takes the Lua
  // focus and leaves the old menu stack empty.
  UseLuaFrontEnd(true);
  Dvar_SetBoolByHash(kFirstStartPending, "", true);
  EXPECT_EQ(UI_SetActiveMenu(0, UIMENU_MAIN), 1);
  EXPECT_TRUE(CL_HasKeyFocus(0, CL_FOCUS_LUI));
  EXPECT_TRUE(Dvar_GetBoolByHash(kFirstStartShown)) << "set also when no popup qualifies";
  EXPECT_EQ(Stack(), "") << "no old menu opens with the Lua front end";
}

TEST_F(ActiveMenuTest, AnInGameMenuAlreadyFocusedIsNotOpenedAgain) {
  UiContext* context = UI_GetUIContext();
  // A marker value: had either open call placed the cursor anew, it would no longer be 100 below.
  context->cursorX = 100.0f;
  EXPECT_EQ(UI_OpenIngameMenu(0, "scoreboard", true), 1);
  EXPECT_EQ(UI_GetActiveMenu(0), UIMENU_INGAME);
  EXPECT_EQ(Stack(), "scoreboard");
  // Spelled in capitals to show that the name is matched without regard to case. The call still
  // reports 1, although the stack keeps its single entry.
  EXPECT_EQ(UI_OpenIngameMenu(0, "SCOREBOARD", false), 1);
  EXPECT_EQ(context->cursorX, 100.0f) << "the cursor stays where it was";
  EXPECT_EQ(Stack(), "scoreboard");
  // Another top-level menu holding the focus refuses it.
  UI_SetActiveMenu(0, UIMENU_LOAD_ERROR);
  EXPECT_EQ(UI_OpenIngameMenu(0, "scoreboard", true), 0);
  EXPECT_EQ(Stack(), "pregame_loaderror_mp");
}

TEST_F(ActiveMenuTest, EscapeGoesToAMenuWithAnEscapeScriptAndTheFocusLeavesWithTheLastMenu) {
  SetEscape("scoreboard", "close scoreboard");
  UI_OpenIngameMenu(0, "scoreboard", true);
  // Without this the last check could pass for a menu that never had the focus.
  ASSERT_TRUE(CL_HasKeyFocus(0, CL_FOCUS_MENUS));
  UI_KeyEvent(0, K_ESCAPE, 1);
  EXPECT_EQ(Stack(), "") << "the menu's own script closed it";
  EXPECT_FALSE(CL_HasKeyFocus(0, CL_FOCUS_MENUS)) << "no menu is focused: the focus goes back";
}

TEST_F(ActiveMenuTest, AGameMenuClosingLeavesTheFocusToWhatIsStillOpen) {
  UI_OpenIngameMenu(0, "scoreboard", true);
  // The same call is made twice in this test: with the menu open it leaves stack and menu alone,
  // and after the close it takes the menus' focus away.
  UI_HandleGameMenuState(0, 0);
  EXPECT_TRUE(UI_GetMenuStateHandled());
  EXPECT_EQ(Stack(), "scoreboard") << "a visible focused menu stays";
  UI_CloseMenuByName(0, "scoreboard");
  UI_HandleGameMenuState(0, 0);
  EXPECT_FALSE(CL_HasKeyFocus(0, CL_FOCUS_MENUS));
}

TEST_F(ActiveMenuTest, TheKeysAMenuListsGoToItBeforeTheirBindings) {
  menuDef* menu = AddMenu("keys");
  menuEventHandlerSet none{0, nullptr};
  // The handler set is empty, so being listed is enough for the key to count as handled, whatever
  // its scripts do.
  menuKeyHandler f7{'f', &none, nullptr};
  menu->data->onKey = &f7;
  UI_OpenIngameMenu(0, "keys", true);
  EXPECT_TRUE(UI_MenuHandlesKey(0, 'f'));
  EXPECT_FALSE(UI_MenuHandlesKey(0, 'g'));
  // 'f' | 0x400 is 1126 and shares its low byte with 'f', so a lookup that cut the key to a byte
  // would wrongly find it.
  EXPECT_FALSE(UI_MenuHandlesKey(0, 'f' | 0x400)) << "past 256";
  // With the override on, even the unlisted 'g' is reported as handled. It is switched off again
  // so that the setting does not carry over to other tests.
  UI_SetBindingOverride(true);
  EXPECT_TRUE(UI_MenuHandlesKey(0, 'g'));
  UI_SetBindingOverride(false);
}

TEST_F(ActiveMenuTest, TheControllerRemovedPopupShowsOnceBorrowsTheLuaFocusAndStaysPendingWhileWanted) {
  // The starting focus: old menus, Lua, or none. The popup event must reach Lua in all three
  // cases, and the focus must afterwards be what it was.
  const struct {
    uint32_t focus;
  } kCases[] = {{CL_FOCUS_MENUS}, {CL_FOCUS_LUI}, {0}};
  for (const auto& c : kCases) {
    CL_SetKeyFocus(0, c.focus);
    GamerProfile_SetGamepadEnabled(0, true);
    UI_ShowControllerRemovedPopup(0);
    // Comparing the whole log proves both that the popup opened and that no other event was sent.
    EXPECT_EQ(Log(), std::vector<std::string>{"popupmenu controllerremoved_popmenu"}) << c.focus;
    EXPECT_EQ(CL_HasKeyFocus(0, CL_FOCUS_LUI), (c.focus & CL_FOCUS_LUI) != 0) << "restored after " << c.focus;
    EXPECT_EQ(CL_HasKeyFocus(0, CL_FOCUS_MENUS), (c.focus & CL_FOCUS_MENUS) != 0) << c.focus;
    EXPECT_TRUE(UI_IsControllerRemovedPending(0));
    // The pending answer follows the profile at the time of asking, without the popup being
    // closed.
    GamerProfile_SetGamepadEnabled(0, false);
    EXPECT_FALSE(UI_IsControllerRemovedPending(0)) << "the profile no longer wants a gamepad";
    // Turned on again so that the last check of the loop depends on the close call, not on the
    // profile.
    GamerProfile_SetGamepadEnabled(0, true);
    UI_CloseControllerRemovedPopup(0);
    EXPECT_EQ(Log(), std::vector<std::string>{"leavemenu controllerremoved_popmenu"}) << c.focus;
    EXPECT_EQ(CL_HasKeyFocus(0, CL_FOCUS_LUI), (c.focus & CL_FOCUS_LUI) != 0) << c.focus;
    EXPECT_FALSE(UI_IsControllerRemovedPending(0));
  }
  // Up as an old menu already: nothing opens and nothing is pending.
  AddMenu("controllerremoved_popmenu");
  UI_OpenMenuByName(0, "controllerremoved_popmenu");
  UI_ShowControllerRemovedPopup(0);
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(UI_IsControllerRemovedPending(0));
  UI_CloseControllerRemovedPopup(0);
  EXPECT_EQ(Stack(), "") << "closing closes the old menu too";
  // Leaves the gamepad setting off for whatever runs next.
  GamerProfile_SetGamepadEnabled(0, false);
}

TEST_F(ActiveMenuTest, LuaMenuEntryPointsTakeTheFocusTheyNeed) {
  CL_SetKeyFocus(0, CL_FOCUS_MENUS);
  // The Lua focus bit is missing here and the last argument is false, so no event may be sent.
  UI_LeaveLUIMenu(0, "jip_with_password", false);
  EXPECT_TRUE(Log().empty()) << "no Lua focus, nothing to leave";
  CL_SetKeyFocus(0, CL_FOCUS_LUI);
  UI_LeaveLUIMenu(0, "jip_with_password", true);
  EXPECT_EQ(Log(), std::vector<std::string>{"leavemenu jip_with_password"});
  CL_SetKeyFocus(0, CL_FOCUS_MENUS);
  // Unlike the controller popup, this one keeps the focus it takes: the Lua bit replaces the
  // menus' bit and is not given back.
  UI_ShowAcceptInviteWarning(0);
  EXPECT_EQ(Log(), std::vector<std::string>{"popupmenu acceptinvite_warning"});
  EXPECT_TRUE(CL_HasKeyFocus(0, CL_FOCUS_LUI));
  EXPECT_FALSE(CL_HasKeyFocus(0, CL_FOCUS_MENUS));
  Q7_EXPECT_COM_ERROR(UI_ErrorMissingMap(), ERR_DROP, "PLATFORM_MISSINGMAP");
}

TEST_F(ActiveMenuTest, TheCloseMenuCommandClosesTheMenuItsArgumentsName) {
  AddMenu("two words");
  // All words after the command form one name, so "closemenu two words" needs no quotes. Without a
  // name, or with the name of a menu that is not open, the stack stays as it was.
  const struct {
    const char* open;
    const char* line;
    const char* left;
  } kCases[] = {
      {"scoreboard", "closemenu scoreboard", ""},
      {"two words", "closemenu two words", ""},
      {"scoreboard", "closemenu", "scoreboard"},
      {"scoreboard", "closemenu connect", "scoreboard"},
  };
  for (const auto& c : kCases) {
    UI_OpenMenuByName(0, c.open);
    // The command reads its arguments from the tokenizer, so the line is pushed before the call
    // and popped after it; each push needs its pop.
    Cmd_Tokenize(c.line);
    UI_CloseMenu_f();
    Cmd_PopTokenizer();
    EXPECT_EQ(Stack(), c.left) << c.line;
    // Two of the cases leave "scoreboard" open, which would otherwise show up in the next one.
    UI_SetActiveMenu(0, UIMENU_NONE);
  }
}

}  // namespace

namespace {

// The in-game menu file is added once per UI start, even when its menus are gone meanwhile; a
// new start adds it again.
TEST_F(ActiveMenuTest, TheInGameMenusAreAddedOncePerUiStart) {
  // Built by hand instead of with AddMenu, which would put the menu into the context at once; here
  // it has to arrive through the menu file asset.
  TestMenu& m = menus.emplace_back();
  m.name = "ingame_scoreboard";
  m.def.data = &m.data;
  m.def.window.name = m.name.c_str();
  menuDef* def = &m.def;
  menuList list = {"ui_mp/ingame.txt", 1, &def};
  XAssetHeader slot = &list;
  DB_AddXAsset(ASSET_TYPE_MENUFILE, &slot);
  UiContext* context = UI_GetUIContext();
  UI_Init(0);
  // Taken after UI_Init, so that menus present from the start do not count towards the one the
  // load adds.
  const int started = Menus_GetCount(context);
  UI_LoadIngameMenus(0);
  EXPECT_EQ(Menus_GetCount(context), started + 1);
  // Emptying the context separates "already loaded" from "already present": the next load adds
  // nothing even though the menu is gone, so the count stays 0.
  UiContext_Reset(context);
  UI_LoadIngameMenus(0);
  EXPECT_EQ(Menus_GetCount(context), 0) << "loaded once already";
  UI_Init(0);
  UI_LoadIngameMenus(0);
  EXPECT_NE(Menus_FindByName(context, "ingame_scoreboard"), nullptr) << "a new start loads them again";
  // The start's materials are of this test's registry, which its end lets go.
  UI_Shutdown();
}

}  // namespace
