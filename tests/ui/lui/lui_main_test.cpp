/*
 * Tests of starting, running and stopping the Lua UI, driven through a shared fixture. A test
 * registers luafiles as text, starts the UI, then runs script code with Run, which gives back an
 * empty string on success, or reads an expression as text with Global. Luafiles go in before the
 * start, because the start itself loads LUI.lua and main.lua. The death tests call LUI_Init
 * directly, since there the start must fail.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ui/lui/lui_test_support.h"

namespace {

using LuiStartTest = LuiTest;

TEST_F(LuiStartTest, StartsFromTheZonesLuafilesWithBothRootsAndLeavesTheLockFree) {
  AddStartFiles();
  Start();
  EXPECT_TRUE(LUI_IsRunning());
  EXPECT_FALSE(LUI_IsFrontend());
  EXPECT_EQ(Global("MainLoaded"), "true");
  EXPECT_EQ(Global("LUI.roots.UIRootFull ~= nil"), "true");
  EXPECT_EQ(Global("LUI.roots.UIRoot0 ~= nil"), "true");
  EXPECT_STREQ(LUI_GetRootNameForClient(0), "UIRoot0");
  EXPECT_STREQ(LUI_GetRootNameForClient(1), "UIRootFull");
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  // Checked before the shutdown, since L belongs to the state that the shutdown ends.
  EXPECT_EQ(lua_gettop(L), 0);
  LUI_Shutdown();
  EXPECT_FALSE(LUI_IsRunning());
  EXPECT_EQ(LUI_GetLuaState(), nullptr);
}

TEST_F(LuiStartTest, ModulesResolveThroughThePackagePathInOrder) {
  AddStartFiles();
  // With "ui/" and ".lua" around it the candidate has 3 + 60 + 4 = 67 characters.
  const std::string longName(60, 'n');
  AddLua("ui/Probe/Both.lua", "Where = 'ui'");
  AddLua("ui_mp/Probe/Both.lua", "Where = 'ui_mp'");
  AddLua("ui_mp/Probe/MpOnly.lua", "Where = 'ui_mp only'");
  AddLua("ui/Probe/Empty.lua", "");
  AddLua("ui/" + longName + ".lua", "Where = 'long'");
  AddLua("ui/Probe/Broken.lua", "Where = ");
  Start();
  struct Case {
    std::string module;
    bool loads;
    const char* where;
  } cases[] = {
      {"Probe.Both", true, "ui"},
      {"Probe.MpOnly", true, "ui_mp only"},
      {"Probe.Empty", true, "nil"},
      {"Probe.Missing", false, "nil"},
      {"Probe.Broken", false, "nil"},
      // Its candidate is longer than a name may be: never found, never cut to another name.
      {longName, false, "nil"},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left, so a module that fails to load shows "nil" and not an
    // older value.
    ASSERT_EQ(Run("Where = nil"), "");
    EXPECT_EQ(LUI_Require(c.module.c_str(), L), c.loads) << c.module;
    EXPECT_EQ(Global("Where"), c.where) << c.module;
    EXPECT_EQ(LUI_GetLockDepth(), 0);
  }
}

TEST_F(LuiStartTest, ScriptsReachNoFileSystemOrProcessAndReadLuafilesOnly) {
  AddStartFiles();
  AddLua("ui/data.lua", "return 41 + 1");
  Start();
  // In Lua 5.1 loaders 3 and 4 are the ones that load C libraries; 1 and 2 serve preloaded and Lua
  // modules.
  for (const char* gone : {"io", "os.execute", "os.remove", "os.rename", "os.exit", "package.loadlib",
                           "package.loaders[3]", "package.loaders[4]"}) {
    EXPECT_EQ(Global(gone), "nil") << gone;
  }
  EXPECT_EQ(Global("dofile('ui/data.lua')"), "42");
  EXPECT_EQ(Global("loadfile('ui/data.lua')()"), "42");
  // loadfile returns nil and a message instead of raising, so select picks the message; dofile
  // raises, which Run reports as text.
  EXPECT_EQ(Global("select(2, loadfile('/etc/passwd'))"), "cannot read /etc/passwd: file does not exist");
  EXPECT_NE(Run("dofile('/etc/passwd')"), "");
  EXPECT_EQ(Global("package.path"), LUI_PACKAGE_PATH);
}

TEST_F(LuiStartTest, TheLateScriptRunsOncePerStartAndAgainAfterARestart) {
  AddStartFiles();
  AddLua("ui/LUI/ffotd.lua", "FfotdRuns = (FfotdRuns or 0) + 1");
  BeginZone(2, "ffotd_mp", 0);
  g_dbLoad.zones[2].loaded = 1;
  Start();
  LUI_Frame(0, 0);
  EXPECT_EQ(Global("FfotdRuns"), "nil") << "only with its setting on";
  Dvar_SetIntByHash(LUI_DVAR_FFOTD, "", 1);
  LUI_Frame(0, 0);
  LUI_Frame(0, 0);
  EXPECT_EQ(Global("FfotdRuns"), "1");
  // Makes the module look unloaded to require, so only the UI's own mark can prevent a second run;
  // without it the count would reach 2.
  ASSERT_EQ(Run("package.loaded['LUI.ffotd'] = nil"), "");
  LUI_Frame(0, 0);
  EXPECT_EQ(Global("FfotdRuns"), "1") << "marked run for this start";
  LUI_Shutdown();
  Start();
  LUI_Frame(0, 0);
  // The count lives in the Lua state, so after the restart it begins at nil and one run gives (nil
  // or 0) + 1 = 1, not 2.
  EXPECT_EQ(Global("FfotdRuns"), "1") << "a new state runs it again";
}

TEST_F(LuiStartTest, AFailedStartIsFatalWithItsText) {
  // The threadsafe style runs the death statement in a re-executed process, so the failed start
  // leaves this process's UI untouched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(LUI_Init(false), "Main lua file ui/LUI/LUI.lua not found!");
  AddLua("ui/LUI/LUI.lua", "this is not lua");
  AddLua("ui/LUI/mp_menus/main.lua", "");
  EXPECT_DEATH(LUI_Init(false), "LUI: Unable to start the LUI system due to errors in LUI.lua");
}

TEST_F(LuiStartTest, AMissingMainModuleIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AddLua("ui/LUI/LUI.lua", kLuiRootClass);
  EXPECT_DEATH(LUI_Init(false), "LUI: Unable to start the LUI system due to errors in main.lua");
}

// Returns an empty string when the file can't be opened, which the caller must check.
std::string ReadContent(const char* path) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/" + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(LuiStartTest, TheShippedScriptsStartTheUiAndTakeItsEvents) {
  for (const char* file : {"ui/LUI/LUI.lua", "ui/LUI/mp_menus/main.lua", "ui/LUI/mp_hud/hud.lua"}) {
    const std::string text = ReadContent(file);
    ASSERT_FALSE(text.empty()) << file;
    AddLua(file, text);
  }
  Start();
  // next gives the first key of the table, so "nil" means that no menu is open.
  EXPECT_EQ(Global("next(LUI.roots.UIRoot0.m_openMenus)"), "nil");
  LUI_OpenMenu(0, "mp_main_menu", false, false, 1, L);
  EXPECT_EQ(Global("next(LUI.roots.UIRoot0.m_openMenus)"), "mp_main_menu");
  LUI_CloseAllMenus(0);
  EXPECT_EQ(Global("next(LUI.roots.UIRoot0.m_openMenus)"), "nil");
  EXPECT_EQ(LUI_GetLockDepth(), 0);
}

// The panic of an error outside any protected call abandons the state.
TEST_F(LuiStartTest, APanicAfterTheStartDropsAndLeavesTheUiDown) {
  AddStartFiles();
  Start();
  // Nothing here unlocks this level: the depth of 0 at the end shows that the panic path released
  // it.
  LUI_Lock("test");
  Q7_EXPECT_COM_ERROR(LUI_Guarded(
                          [](void*) {
                            lua_State* state = LUI_GetLuaState();
                            lua_pushliteral(state, "unprotected");
                            lua_error(state);
                          },
                          nullptr),
                      ERR_DROP, "EXE_ERR_NOT_RECEIVED");
  EXPECT_EQ(LUI_GetLuaState(), nullptr);
  EXPECT_FALSE(LUI_IsRunning());
  EXPECT_EQ(LUI_GetLockDepth(), 0) << "the panic left its level of the lock";
}

// The debug output keeps the last text only, cut to its buffer; a script's DebugPrint of what is
// not a text or number keeps nothing.
TEST_F(LuiStartTest, TheDebugOutputKeepsTheLastTextWithinItsBuffer) {
  AddStartFiles();
  Start();
  const struct {
    const char* code;
    std::string kept;
  } cases[] = {
      {"DebugPrint('one\\ntwo')", "one\ntwo"},
      {"DebugPrint(42)", "42"},
      {"DebugPrint({})", ""},
      {"DebugPrint(string.rep('x', 3000))", std::string(1023, 'x')},
  };
  for (const auto& c : cases) {
    // Puts a known text in the buffer, so the empty result for a table shows that the old text was
    // dropped, not merely left alone.
    LUI_Print("-");
    EXPECT_EQ(Run(c.code), "") << c.code;
    EXPECT_EQ(LUI_GetLastDebugPrint(), c.kept) << c.code;
  }
  LUI_Print(nullptr);
  EXPECT_STREQ(LUI_GetLastDebugPrint(), "");
  // The 2000 letters alone overfill the buffer, so the cut also drops the " 7" and 1023 characters
  // stay.
  LUI_DebugPrintf("%s %d", std::string(2000, 'y').c_str(), 7);
  EXPECT_EQ(LUI_GetLastDebugPrint(), std::string(1023, 'y'));
}

}  // namespace
