#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ui/lui/lui_menu_queries.h"
#include "ui/lui/lui_test_support.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr uint32_t kLuaMainMenuSwitch = 0x558358d3;

std::string ContentScript(const char* path) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/" + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

}  // namespace
