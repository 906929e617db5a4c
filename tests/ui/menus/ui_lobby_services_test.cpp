// The menu services the game asks for: the lobby menu command of the online state, the
// completion-resolve item and its action, the error popup's reset, and the helpers the command
// rows read, compare and run with.

#include "ui/menus/ui_lobby_services.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "ui/lui/lui_event.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_error.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_script_helpers.h"
#include "ui/menus/ui_scripts.h"
#include "support/party_lobby_records.h"

namespace {

// The UI context, the command buffer and the settings outlive a test, so SetUp starts from an
// empty context and buffer and TearDown puts back what the tests here change through the party and
// the completion-resolve setting.
class LobbyServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static makes Sys_InitMainThread run once per process, although SetUp runs before each
    // test; the comma expression only gives the variable a value.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    UiContext_Reset(UI_GetUIContext());
    CmdBuf_Init();
  }
  void TearDown() override {
    UiContext_Reset(UI_GetUIContext());
    CmdBuf_Init();
    PartyTest_SetLobbyInParty(false);
    Dvar_SetStringByHash(LUI_DVAR_COMPLETION_RESOLVE, "", "");
  }
  // Copies the text by its length, so a later CmdBuf_Init does not change a result already taken.
  std::string Queued() const { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); }
};

TEST_F(LobbyServicesTest, TheLobbyMenuFollowsThePartyAndTheKindOfGame) {
  struct LobbyCase {
    bool inParty, systemLink, privateMatch;
    // The three results differ only when there is no lobby: the plain command gives -1, the return
    // command falls back to the main menu, and the last gives UIMENU_NONE.
    int command, back, orNone;
  };
  // The party is decisive: without it both game settings are ignored, as the second row shows.
  // Inside a party, system link wins over private match, so the last row with both set gives the
  // system link lobby.
  const LobbyCase cases[] = {
      {false, false, false, -1, UIMENU_MAIN, UIMENU_NONE},
      {false, true, true, -1, UIMENU_MAIN, UIMENU_NONE},  // offline: no lobby
      {true, false, false, UIMENU_ONLINE_LOBBY, UIMENU_ONLINE_LOBBY, UIMENU_ONLINE_LOBBY},
      {true, false, true, UIMENU_PRIVATE_LOBBY, UIMENU_PRIVATE_LOBBY, UIMENU_PRIVATE_LOBBY},
      {true, true, true, UIMENU_SYSTEM_LINK_LOBBY, UIMENU_SYSTEM_LINK_LOBBY, UIMENU_SYSTEM_LINK_LOBBY},
  };
  for (const LobbyCase& c : cases) {
    PartyTest_SetLobbyInParty(c.inParty);
    Dvar_SetBoolByHash(LIVE_DVAR_SYSTEM_LINK, "", c.systemLink);
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "", c.privateMatch);
    EXPECT_EQ(UI_GetLobbyMenuCommand(), c.command) << c.inParty << c.systemLink << c.privateMatch;
    EXPECT_EQ(UI_GetReturnMenuCommand(), c.back);
    EXPECT_EQ(UI_GetLobbyMenuCommandOrNone(), c.orNone);
  }
  // The last row leaves both settings true and TearDown does not touch them, so they are put back
  // here for the tests that follow.
  Dvar_SetBoolByHash(LIVE_DVAR_SYSTEM_LINK, "", false);
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "", false);
}

// The menu "main" with the item "play", whose action queues "ran"; it is disabled while the
// setting "ui_resolve_gate" is not 1.
class ResolveTest : public LobbyServicesTest {
 protected:
  void SetUp() override {
    // The base resets the UI context, so it has to run before UI_AddMenu puts the menu there.
    LobbyServicesTest::SetUp();
    handler.eventType = EVENT_UNCONDITIONAL;
    handler.eventData.unconditionalScript = "exec ran";
    item.window.name = "play";
    item.action = &actionSet;
    item.dvarTest = "ui_resolve_gate";
    // The item is enabled while the value of dvarTest matches enableDvar, so a gate of "1" enables
    // it and "0" disables it.
    item.enableDvar = "1";
    item.dvarFlags = ITEM_DVAR_ENABLE;
    // Set for each test, because one test leaves the gate at "0" and TearDown does not restore it.
    Dvar_SetStringByHash(Dvar_HashName("ui_resolve_gate"), "ui_resolve_gate", "1");
    items[0] = &item;
    item.parent = &menu;
    menu.data = &data;
    menu.window.name = "main";
    menu.items = items;
    menu.itemCount = 1;
    menuDef* def = &menu;
    menuList list = {"test.txt", 1, &def};
    UI_AddMenu(UI_GetUIContext(), &list, 0);
  }
  const char* Setting() { return Dvar_GetStringByHash(LUI_DVAR_COMPLETION_RESOLVE); }

  // The item reaches its script through actionSet, handlers and handler. These are members, not
  // locals of SetUp, because the added menu points at them until TearDown resets the context,
  // which happens before the fixture is destroyed.
  menuEventHandler handler{};
  menuEventHandler* handlers[1] = {&handler};
  menuEventHandlerSet actionSet{1, handlers};
  itemDef item{};
  itemDef* items[1] = {};
  menuDefData data{};
  menuDef menu{};
};

TEST_F(ResolveTest, TheSettingNamesTheItemOrIsClearedWhenItNamesNoMenu) {
  struct ItemCase {
    const char* setting;
    bool found;
    bool kept;  // the setting is left as it was
  };
  // The words compare without case. A setting that starts with another command is left alone, and
  // so is one whose menu exists but whose item does not. A missing word or an unknown menu clears
  // it. A successful lookup keeps the setting, so using it up is left to
  // UI_RunCompletionResolveAction.
  const ItemCase cases[] = {
      {"resolveItemDefAction main play", true, true},
      {"RESOLVEITEMDEFACTION MAIN PLAY", true, true},
      {"", false, true},
      {"openmenu main play", false, true},
      {"resolveItemDefAction main nothing", false, true},
      {"resolveItemDefAction main", false, false},
      {"resolveItemDefAction", false, false},
      {"resolveItemDefAction elsewhere play", false, false},
  };
  for (const ItemCase& c : cases) {
    Dvar_SetStringByHash(LUI_DVAR_COMPLETION_RESOLVE, "", c.setting);
    EXPECT_EQ(UI_GetResolveItem(0), c.found ? &item : nullptr) << c.setting;
    EXPECT_STREQ(Setting(), c.kept ? c.setting : "") << c.setting;
  }
}

TEST_F(ResolveTest, TheActionRunsOnceAndADisabledItemOnlyClearsTheSetting) {
  Dvar_SetStringByHash(LUI_DVAR_COMPLETION_RESOLVE, "", "resolveItemDefAction main play");
  UI_RunCompletionResolveAction(0);
  EXPECT_EQ(Queued(), "ran\n");
  EXPECT_STREQ(Setting(), "");
  UI_RunCompletionResolveAction(0);
  EXPECT_EQ(Queued(), "ran\n") << "the cleared setting runs nothing again";

  // The buffer still holds "ran\n" from the first part; without emptying it the check for an empty
  // queue below would fail.
  CmdBuf_Init();
  Dvar_SetStringByHash(Dvar_HashName("ui_resolve_gate"), "ui_resolve_gate", "0");
  Dvar_SetStringByHash(LUI_DVAR_COMPLETION_RESOLVE, "", "resolveItemDefAction main play");
  UI_RunCompletionResolveAction(0);
  EXPECT_EQ(Queued(), "");
  EXPECT_STREQ(Setting(), "");

  // UI_GetResolveItem alone leaves this setting as it was, so the clearing seen here is done by
  // the run itself.
  Dvar_SetStringByHash(LUI_DVAR_COMPLETION_RESOLVE, "", "resolveItemDefAction main nothing");
  UI_RunCompletionResolveAction(0);
  EXPECT_STREQ(Setting(), "") << "no item: cleared";
}

TEST_F(LobbyServicesTest, ClearingTheErrorEmptiesItsTextAndKeepsThePopupsInput) {
  Dvar_RegisterString(COM_ERROR_MESSAGE_DVAR, "com_errorMessage", "", 0);
  Dvar_RegisterBool(UI_DVAR_ERROR_PENDING, "", false, 0);
  // Registered as false and not set again by the test, so the true read at the end comes from
  // UI_ClearError.
  Dvar_RegisterBool(UI_DVAR_ERROR_INPUT, "", false, 0);
  Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", "EXE_SERVERDISCONNECTED");
  Dvar_SetBoolByHash(UI_DVAR_ERROR_PENDING, "", true);
  UI_ClearError(0);
  EXPECT_STREQ(Dvar_GetStringByHash(COM_ERROR_MESSAGE_DVAR), "");
  EXPECT_FALSE(Dvar_GetBoolByHash(UI_DVAR_ERROR_PENDING));
  EXPECT_TRUE(Dvar_GetBoolByHash(UI_DVAR_ERROR_INPUT));
}

TEST_F(LobbyServicesTest, SettingComparisonsAndWordReaders) {
  struct CompareCase {
    ScriptCompareFunc compare;
    const char* dvarText;
    const char* value;
    bool equal;
  };
  // Strings ignore case but not a trailing space. Integers use the leading whole number, so "1.9"
  // equals "1" and an empty text counts as 0. Floats allow a small difference: 0.000001 passes and
  // 0.0001 does not.
  const CompareCase compares[] = {
      {Script_CompareString, "Yes", "yES", true},   {Script_CompareString, "", "", true},
      {Script_CompareString, "yes", "yes ", false}, {Script_CompareInt, "1.9", "1", true},
      {Script_CompareInt, "", "0", true},           {Script_CompareInt, "2", "1", false},
      {Script_CompareFloat, "0.100001", "0.1", true}, {Script_CompareFloat, "0.1001", "0.1", false},
  };
  for (const CompareCase& c : compares) {
    EXPECT_EQ(c.compare(c.dvarText, c.value), c.equal) << c.dvarText << " / " << c.value;
  }

  struct NumberCase {
    const char* text;
    bool read;
    float value;
  };
  // The minus sign may stand apart from its number, so "- 2.5" reads as -2.5, while a sign with no
  // number after it fails just like an empty text.
  for (const NumberCase& c : {NumberCase{"2.5", true, 2.5f}, NumberCase{"- 2.5", true, -2.5f},
                              NumberCase{"-", false, 0.0f}, NumberCase{"", false, 0.0f}}) {
    Com_BeginParseSession("test");
    const char* cursor = c.text;
    float value = 0.0f;
    EXPECT_EQ(Script_ParseSignedFloat(&cursor, &value), c.read) << c.text;
    if (c.read) {
      EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
    Com_EndParseSession();
  }
  Com_BeginParseSession("test");
  // The three reads share one cursor, which each successful read moves on: 12, then "x", then
  // nothing left.
  const char* cursor = "12 x";
  int number = 0;
  EXPECT_TRUE(Script_ParseInt(&cursor, &number));
  EXPECT_EQ(number, 12);
  char word[8];
  EXPECT_TRUE(Script_ReadToken(&cursor, word, sizeof(word)));
  EXPECT_STREQ(word, "x");
  EXPECT_FALSE(Script_ParseInt(&cursor, &number)) << "the line has ended";
  Com_EndParseSession();
}

TEST_F(LobbyServicesTest, CommandsRunWithTheirLineBreakOnlyWhenEveryWordIsThere) {
  Dvar_RegisterString(Dvar_HashName("ui_state"), "ui_state", "on", 0);
  struct ExecCase {
    const char* script;
    ScriptCompareFunc compare;
    const char* queued;
  };
  // The words are setting, value and command. "ON" matches "on" because Script_CompareString
  // ignores case, and the quotes keep "say hi" one word. In the third row the value matches, but
  // with no command word nothing is queued.
  const ExecCase cases[] = {
      {"ui_state ON \"say hi\"", Script_CompareString, "say hi\n"},
      {"ui_state off \"say hi\"", Script_CompareString, ""},
      {"ui_state on", Script_CompareString, ""},
      {"ui_missing 0 cmd", Script_CompareInt, "cmd\n"},  // a missing setting reads as empty
  };
  for (const ExecCase& c : cases) {
    CmdBuf_Init();
    Com_BeginParseSession("test");
    const char* cursor = c.script;
    Script_ExecOnDvarValue(0, nullptr, &cursor, c.compare, Script_AddToCommandBuffer);
    Com_EndParseSession();
    EXPECT_EQ(Queued(), c.queued) << c.script;
  }
  // A command past its buffer keeps 1022 characters and its line break.
  const std::string longCommand(1500, 'a');
  // The quotes make the 1500 characters a single word for the parser.
  const std::string script = "\"" + longCommand + "\"";
  CmdBuf_Init();
  Com_BeginParseSession("test");
  const char* cursor = script.c_str();
  Script_ExecCommand(0, 0, nullptr, &cursor, Script_AddToCommandBuffer);
  Com_EndParseSession();
  // 478 of the 1500 characters are dropped, but the line break survives, so a command queued next
  // would not run into this one.
  EXPECT_EQ(Queued(), std::string(1022, 'a') + "\n");
}

}  // namespace
