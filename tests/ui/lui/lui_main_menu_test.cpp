#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/cl_chat.h"
#include "client/cl_keys.h"
#include "core/config/cmd_buffer.h"
#include "ui/lui/lui_input.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/lui/lui_test_support.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr uint32_t kLuaMainMenuSwitch = 0x558358d3;

using LuiMainMenuTest = LuiTest;

// Which menu commands reach the scripts: the main menu, only while the Lua main menu is switched
// on, and none, which closes every Lua menu either way.
TEST_F(LuiMainMenuTest, TheMainMenuCommandOpensTheLuaMainMenuByNameAndNoneClosesTheMenus) {
  AddStartFiles();
  Start();
  ASSERT_EQ(Run("Handlers.restoreMenu = function(_, e) Got = tostring(e.menu) .. ',' .. tostring(e.immediate) end"),
            "");
  struct Case {
    int command;
    bool luaMainMenu;
    const char* seen;
  } cases[] = {
      {UIMENU_MAIN, true, "UIRoot0:restoreMenu"},
      {UIMENU_MAIN, false, ""},
      {UIMENU_NONE, true, "UIRoot0:closeallmenus"},
      {UIMENU_NONE, false, "UIRoot0:closeallmenus"},
      {UIMENU_PAUSE, true, "UIRoot0:toggle_pause"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run("Seen = {}; Got = nil"), "");
    Dvar_SetBoolByHash(kLuaMainMenuSwitch, "", c.luaMainMenu);
    UI_SetActiveMenu(0, c.command);
    EXPECT_EQ(Seen(), c.seen) << "command " << c.command << ", Lua main menu " << c.luaMainMenu;
    if (c.command == UIMENU_MAIN && c.seen[0]) {
      EXPECT_EQ(Global("Got"), "mp_main_menu,true");
    }
  }
  EXPECT_EQ(LUI_GetLockDepth(), 0);
}

// The project's own scripts: the main menu is built on the front end's root when the engine
// opens it, once however often it is asked, and goes with menu command none ("closeallmenus").
TEST_F(LuiMainMenuTest, TheContentsMainMenuOpensOnceAndClosesWithTheMenus) {
  const std::string core = ContentScript("ui/LUI/LUI.lua");
  const std::string menus = ContentScript("ui/LUI/mp_menus/main.lua");
  ASSERT_FALSE(core.empty());
  ASSERT_FALSE(menus.empty());
  AddLua("ui/LUI/LUI.lua", core);
  AddLua("ui/LUI/mp_menus/main.lua", menus);
  AddLua("ui/LUI/mp_hud/hud.lua", ContentScript("ui/LUI/mp_hud/hud.lua"));
  Start(true);
  const char* const children = "(function() local M = getmetatable(LUI.UIElement).__index "
                               "local n, c = 0, M.getFirstChild(LUI.roots.UIRootFull) "
                               "while c do n = n + 1; c = M.getNextSibling(c) end return n end)()";
  const std::string before = Global(children);
  ASSERT_EQ(before.find("error"), std::string::npos) << before;
  EXPECT_FALSE(LUI_AnyActiveMenusInStack(0)) << "nothing is open before the engine asks";
  UI_SetActiveMenu(0, UIMENU_MAIN);
  EXPECT_TRUE(LUI_AnyActiveMenusInStack(0));
  EXPECT_TRUE(LUI_IsMenuInStack(0, "mp_main_menu"));
  EXPECT_FALSE(LUI_IsMenuInStack(0, "menu_xboxlive"));
  EXPECT_EQ(Global(children), std::to_string(std::stoi(before) + 1));
  UI_SetActiveMenu(0, UIMENU_MAIN);
  EXPECT_EQ(Global(children), std::to_string(std::stoi(before) + 1)) << "an open menu is not built twice";
  UI_SetActiveMenu(0, UIMENU_NONE);
  EXPECT_FALSE(LUI_AnyActiveMenusInStack(0));
  EXPECT_EQ(Global(children), before);
  UI_SetActiveMenu(0, UIMENU_MAIN);
  EXPECT_TRUE(LUI_IsMenuInStack(0, "mp_main_menu")) << "it opens again after a close";
  EXPECT_EQ(LUI_GetLockDepth(), 0);
}

// The project's main menu driven by keys as the client hands them over: the menu takes the key
// focus, the up and down keys (keyboard, gamepad pad and stick, mouse wheel) move the focus bar
// and wrap, ENTER or the gamepad's A runs the entry, ESCAPE or B goes back to the menu below;
// QUIT asks before it quits.
class LuiMainMenuKeysTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddContentScripts();
    Start(true);
    // The open menu on top, and the entries whose focus bar shows.
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index "
                  "function Shown() local s = LUI.roots.UIRootFull.m_menuStack local m = s[#s] "
                  "  if not m then return 'none' end local lit = {} "
                  "  for _, e in ipairs(m.entries) do local _, _, _, a = M.getCurrentRGBA(e.bar) "
                  "    if a > 0 then lit[#lit + 1] = e.text end end "
                  "  return m.name .. ':' .. table.concat(lit, ',') end"),
              "");
  }
  void Press(int key) {
    const unsigned focus = CL_HasKeyFocus(0, LUI_FOCUS_FLAG) ? LUI_FOCUS_FLAG : 0;
    LUI_KeyEvent(0, 0, key, 1, focus, 1);
    LUI_KeyEvent(0, 0, key, 0, focus, 0);
  }
  static std::string Queued() { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); }
};

TEST_F(LuiMainMenuKeysTest, KeysMoveTheFocusBarRunTheEntryAndGoBack) {
  constexpr int kWheelUp = 206;
  struct Case {
    const char* what;
    std::vector<int> keys;
    const char* shown;
    const char* queued;
  } cases[] = {
      {"nothing pressed", {}, "mp_main_menu:FIND A GAME", ""},
      {"the arrows", {K_DOWNARROW, K_DOWNARROW, K_UPARROW}, "mp_main_menu:PRIVATE MATCH", ""},
      {"up from the first entry wraps", {K_UPARROW}, "mp_main_menu:QUIT", ""},
      {"down from the last entry wraps", {K_UPARROW, K_DOWNARROW}, "mp_main_menu:FIND A GAME", ""},
      {"W and S", {'s', 's', 'w', 'S'}, "mp_main_menu:OPTIONS", ""},
      {"the gamepad's pad and stick", {K_DPAD_DOWN, K_APAD_DOWN, K_APAD_UP}, "mp_main_menu:PRIVATE MATCH", ""},
      {"the mouse wheel", {kWheelUp}, "mp_main_menu:QUIT", ""},
      {"an entry with nothing behind it", {K_ENTER}, "mp_main_menu:FIND A GAME", ""},
      {"QUIT asks first", {K_UPARROW, K_ENTER}, "quit_confirm:NO", ""},
      {"YES by ENTER", {K_UPARROW, K_ENTER, K_DOWNARROW, K_ENTER}, "quit_confirm:YES", "quit\n"},
      {"YES by the gamepad", {K_DPAD_UP, K_BUTTON_A, K_DPAD_DOWN, K_BUTTON_A}, "quit_confirm:YES", "quit\n"},
      {"YES by the keypad's ENTER", {K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_KP_ENTER, K_UPARROW, K_KP_ENTER},
       "quit_confirm:YES", "quit\n"},
      {"NO goes back", {K_UPARROW, K_ENTER, K_ENTER}, "mp_main_menu:QUIT", ""},
      {"ESCAPE goes back", {K_UPARROW, K_ENTER, K_ESCAPE}, "mp_main_menu:QUIT", ""},
      {"B goes back", {K_DPAD_UP, K_BUTTON_A, K_BUTTON_B}, "mp_main_menu:QUIT", ""},
      {"the main menu stays", {K_ESCAPE, K_BUTTON_B}, "mp_main_menu:FIND A GAME", ""},
  };
  for (const Case& c : cases) {
    UI_SetActiveMenu(0, UIMENU_NONE);
    EXPECT_FALSE(CL_HasKeyFocus(0, LUI_FOCUS_FLAG)) << c.what << ": a closed menu gives the focus back";
    UI_SetActiveMenu(0, UIMENU_MAIN);
    EXPECT_TRUE(CL_HasKeyFocus(0, LUI_FOCUS_FLAG)) << c.what << ": the main menu takes the focus";
    CmdBuf_Init();
    for (int key : c.keys) Press(key);
    EXPECT_EQ(Global("Shown()"), c.shown) << c.what;
    EXPECT_EQ(Queued(), c.queued) << c.what;
  }
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

// A match's zones take the front end's zone and its UI away without closing its menus: the key
// focus goes with them, else the match's keys would keep going to a UI that is no more.
TEST_F(LuiMainMenuKeysTest, TheFrontEndsZoneGoingTakesTheMenusKeyFocus) {
  UI_SetActiveMenu(0, UIMENU_MAIN);
  ASSERT_TRUE(CL_HasKeyFocus(0, LUI_FOCUS_FLAG));
  LUI_FrontendZoneUnloaded();
  EXPECT_EQ(LUI_GetLuaState(), nullptr);
  EXPECT_FALSE(CL_HasKeyFocus(0, LUI_FOCUS_FLAG));
}

}  // namespace
