/*
 * Sends events into a running menu UI and reads back what its scripts saw: tests install handlers
 * with Run, fire events through Send or the engine's own senders, then compare Lua globals and the
 * Seen log with what is expected. StartWithRows has to come before the handlers are installed,
 * while settings that shape the start, such as the active controller, are made before it. Many
 * tests end by checking that the lock depth and the Lua stack are back at zero, so an event that
 * leaves either one raised fails even though its handler ran. The error tests also cover what
 * follows a failure: the closing of the menus, the terminal line, an engine drop or a new UI.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <string>

#include "cgame/cg_servercmds.h"
#include "client/cl_cgame.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "net/net_const_strings.h"
#include "ui/lui/lui_test_support.h"

namespace {

// SetUp registers the start files but leaves the UI stopped, so a test can still change engine
// state before it calls StartWithRows.
class LuiEventTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
  }
  // Also adds FailingRow, a script function that raises an engine error from inside a handler. Its
  // format and the 7 give the text "row failed with 7" that the drop tests wait for.
  void StartWithRows() {
    Start();
    LUI_RegisterGlobal(L, "FailingRow", [](lua_State*) -> int {
      Com_Error(ERR_DROP, "row failed with %d", 7);
      return 0;
    });
  }
};

// The server's '0 b n' opens the menu its configstring 541 + n names, for n of 0 to 649 only:
// the strings either side of that range name other things.
TEST_F(LuiEventTest, TheServersMenuCommandOpensOnlyAMenuOfItsOwnConfigstrings) {
  StartWithRows();
  ASSERT_EQ(Run("Handlers.restoreMenu = function(_, e) Got = tostring(e.menu) end"), "");
  // The configstrings are engine state that outlives a test, so they are emptied here and again at
  // the end; a leftover string would turn an expected "nil" into a menu name.
  NetConstStrings_Reset();
  CL_ClearConfigstrings(0);
  // The dispatcher reads its arguments from the tokenizer on top of the stack, so the text is
  // pushed before the call and popped after it to keep the stack balanced.
  const auto dispatch = [](const char* text) {
    Cmd_PushTokenizer(text, CMD_MAX_ARGV);
    CG_DispatchServerCommand(0);
    Cmd_PopTokenizer();
  };
  // Two strings inside the range and the two just outside it: 546 is 541 + 5, 1190 is 541 + 649,
  // while 540 and 1191 would be menus -1 and 650.
  for (const char* set : {"d 540 before_the_menus", "d 546 class_menu", "d 1190 last_menu", "d 1191 after_the_menus"}) {
    Cmd_PushTokenizer(set, CMD_MAX_ARGV);
    CL_ConfigstringModified(0);
    Cmd_PopTokenizer();
  }
  // "nil" means that no event came. "0 b 4" is in range, but its string 545 was not set, so an
  // empty name opens nothing; "0 c 5" differs from the first case by its letter alone.
  const struct {
    const char* command;
    const char* opened;
  } cases[] = {{"0 b 5", "class_menu"}, {"0 b 649", "last_menu"}, {"0 b 650", "nil"},
               {"0 b -1", "nil"},       {"0 b 4", "nil"},         {"0 c 5", "nil"}};
  for (const auto& c : cases) {
    // Without this a refused command would read the menu left by the case before it.
    ASSERT_EQ(Run("Got = nil"), "");
    dispatch(c.command);
    EXPECT_EQ(Global("Got"), c.opened) << c.command;
  }
  CL_ClearConfigstrings(0);
}

TEST_F(LuiEventTest, EngineSendersBuildTheirFieldsOnTheClientsRoot) {
  StartWithRows();
  ASSERT_EQ(Run("Handlers.restoreMenu = function(_, e) Got = tostring(e.menu) .. ',' .. tostring(e.immediate) .. ',' .."
                " tostring(e.replaceTop) .. ',' .. tostring(e.exclusiveController) .. ',' .. tostring(e.controller) end"),
            "");
  // Flags that are false are left out of the event, so the script reads nil and not false;
  // immediate is sent in all three cases and is true for 1 but false for 0 and 2. The controller
  // number comes with the exclusive flag.
  struct Case {
    const char* menu;
    bool replaceTop, exclusive;
    int immediate;
    const char* got;
  } cases[] = {
      {"class", false, false, 1, "class,true,nil,nil,nil"},
      {"class", true, true, 2, "class,false,true,true,0"},
      {nullptr, false, false, 0, "nil,false,nil,nil,nil"},
  };
  for (const Case& c : cases) {
    LUI_OpenMenu(0, c.menu, c.replaceTop, c.exclusive, c.immediate, L);
    EXPECT_EQ(Global("Got"), c.got);
  }
  EXPECT_EQ(Seen(), "UIRoot0:restoreMenu UIRoot0:restoreMenu UIRoot0:restoreMenu");
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

// A new button configuration of the gamer profile tells the running UI's scripts.
TEST_F(LuiEventTest, AButtonConfigurationChangeReachesTheScripts) {
  StartWithRows();
  CmdBuf_Init();
  GamerProfile_ExecButtonConfig(0);
  EXPECT_EQ(Seen(), "UIRoot0:button_config_updated");
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuiEventTest, AClientOnController1SendsEverythingToTheFullScreenRoot) {
  // Set before the start, since the roots exist once the UI runs: with controller 1 there is no
  // UIRoot0, and events sent to the client land on UIRootFull.
  CL_SetActiveController(1);
  StartWithRows();
  EXPECT_EQ(Global("LUI.roots.UIRoot0"), "nil");
  Send("hello");
  LUI_CloseAllMenus(0);
  EXPECT_EQ(Seen(), "UIRootFull:hello") << "closeallmenus goes only to a client's own root";
}

TEST_F(LuiEventTest, AScriptErrorClosesTheMenusOnceAndNeverInsideARecovery) {
  StartWithRows();
  // FailClose is still nil here, so the closing handler succeeds in the first half and fails once
  // the test sets it.
  ASSERT_EQ(Run("Handlers.bad = function() error('bad') end;"
                "Handlers.closeallmenus = function() if FailClose then error('close') end end"),
            "");
  Send("bad");
  Send("bad");
  // The recovery closes the menus and re-opens the active menu: none, which closes them again.
  EXPECT_EQ(Seen(), "UIRoot0:bad UIRoot0:closeallmenus UIRoot0:closeallmenus UIRoot0:bad UIRoot0:closeallmenus "
                    "UIRoot0:closeallmenus")
      << "each error in its own event recovers";
  // Now both closing events fail as well. They are still both logged, but neither starts a
  // recovery of its own, which would otherwise go on without end.
  ASSERT_EQ(Run("Seen = {}; FailClose = true"), "");
  Send("bad");
  EXPECT_EQ(Seen(), "UIRoot0:bad UIRoot0:closeallmenus UIRoot0:closeallmenus")
      << "the recovery's own error starts none";
  EXPECT_EQ(LUI_GetRecoveryDepth(), 0);
  ASSERT_EQ(Run("Seen = {}"), "");
  // With an engine error message set, the failing handler is logged and no menu is closed.
  Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", "EXE_SOMETHING");
  Send("bad");
  EXPECT_EQ(Seen(), "UIRoot0:bad") << "an engine error is already on its way";
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuiEventTest, EndlessLoopsAndDeepRecursionEndAsEventErrors) {
  StartWithRows();
  // The sum in deep is pending while the inner call runs, so every call takes a stack frame and
  // the stack runs out. A bare "return deep(n + 1)" would be a tail call and loop without growing.
  ASSERT_EQ(Run("Handlers.spin = function() while true do end end;"
                "local function deep(n) return 1 + deep(n + 1) end Handlers.deep = function() deep(1) end"),
            "");
  Send("spin");
  Send("deep");
  EXPECT_EQ(Seen(), "UIRoot0:spin UIRoot0:closeallmenus UIRoot0:closeallmenus UIRoot0:deep UIRoot0:closeallmenus "
                    "UIRoot0:closeallmenus");
  EXPECT_EQ(LUI_GetLockDepth(), 0);
}

// The player sees a menu script's error on the terminal, one line each, with the script's own
// message: a failing handler, a runaway one (also when it catches the limit and carries on, or
// runs away in coroutines), a row refused with its empty message, a module that does not load.
class LuiErrorLineTest : public LuiEventTest {
 protected:
  void SetUp() override {
    LuiEventTest::SetUp();
    // The clock value is static and keeps what the last test added to it, so it is set anew for
    // each test.
    s_now = 1000;
    LUI_SetScriptErrorClockForTest([]() { return s_now; });
  }
  void TearDown() override {
    LUI_SetScriptErrorClockForTest(nullptr);
    LuiEventTest::TearDown();
  }
  // Returns what f wrote to stderr. GoogleTest allows one stderr capture at a time, so f must not
  // call Terminal itself.
  template <typename F>
  static std::string Terminal(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
  // Static because the clock hook is a lambda without captures and can reach no member of a
  // fixture object.
  static inline uint32_t s_now;
};

TEST_F(LuiErrorLineTest, AScriptErrorIsALineOnTheTerminalWithTheScriptsMessage) {
  StartWithRows();
  // "catching" and "coroutine" try to outlive the instruction limit by swallowing it three times;
  // Finished would be set if either reached its end. "row" raises an error with an empty message,
  // and "table" one that is no string.
  ASSERT_EQ(Run("Handlers.bad = function() error('boom') end;"
                "Handlers.spin = function() while true do end end;"
                "Handlers.catching = function() for i = 1, 3 do pcall(function() while true do end end) end "
                "  Finished = true end;"
                "Handlers.coroutine = function() for i = 1, 3 do "
                "  coroutine.resume(coroutine.create(function() while true do end end)) end Finished = true end;"
                "Handlers.row = function() Engine.Exec() end;"
                "Handlers.table = function() error({}) end"),
            "");
  const struct {
    const char* event;
    const char* line;
  } cases[] = {
      {"bad", "LUI error: Error processing event bad: test:1: boom\n"},
      {"spin", "LUI error: Error processing event spin: test:1: instruction limit reached\n"},
      {"catching", "LUI error: Error processing event catching: test:1: instruction limit reached\n"},
      {"coroutine", "LUI error: Error processing event coroutine: test:1: instruction limit reached\n"},
      {"row", "LUI error: Error processing event row\n"},
      {"table", "LUI error: Error processing event table: (a table as the error)\n"},
  };
  for (const auto& c : cases) {
    // A whole window passes before each case, so lines written for earlier cases do not count
    // against this one.
    s_now += LUI_ERROR_WINDOW_MS;
    EXPECT_EQ(Terminal([&]() { Send(c.event); }), c.line) << c.event;
  }
  EXPECT_EQ(Global("Finished"), "nil") << "a caught limit still ends the handler";
  s_now += LUI_ERROR_WINDOW_MS;
  const std::string missing = Terminal([&]() { EXPECT_FALSE(LUI_Require("LUI.nosuch", L)); });
  // rfind with position 0 can match at the start alone, which makes this a test for the prefix.
  EXPECT_EQ(missing.rfind("LUI error: Failed to fully load and execute file LUI.nosuch: ", 0), 0u) << missing;
  EXPECT_NE(missing.find("module 'LUI.nosuch' not found"), std::string::npos) << missing;
  // Lua's own text for a missing module can list the places searched over several lines; one
  // newline shows that the report still takes a single line.
  EXPECT_EQ(std::count(missing.begin(), missing.end(), '\n'), 1) << missing;
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

// An error every frame fills no terminal: a window's first lines are written, the rest counted,
// and their count comes once the window is over, with the next frame or the next error.
TEST_F(LuiErrorLineTest, AStormOfErrorsWritesAWindowsFirstLinesAndCountsTheRest) {
  StartWithRows();
  ASSERT_EQ(Run("Handlers.bad = function() error('boom') end"), "");
  const std::string line = "LUI error: Error processing event bad: test:1: boom\n";
  std::string first;
  for (int i = 0; i < LUI_ERROR_LINES_PER_WINDOW; i++) first += line;
  const std::string held = "LUI error: 7 more not shown in 10 s\n";
  // Seven more errors than a window shows: the allowed lines come out at once, and nothing yet
  // tells of the other seven.
  EXPECT_EQ(Terminal([&]() {
              for (int i = 0; i < LUI_ERROR_LINES_PER_WINDOW + 7; i++) Send("bad");
            }),
            first);
  s_now += LUI_ERROR_WINDOW_MS - 1;
  EXPECT_EQ(Terminal([]() { LUI_FlushHeldScriptErrors(); }), "") << "the window is not over";
  // One millisecond short gave nothing; at exactly the window's length the count is due.
  s_now += 1;
  EXPECT_EQ(Terminal([]() { LUI_FlushHeldScriptErrors(); }), held);
  EXPECT_EQ(Terminal([&]() { Send("bad"); }), line) << "a new window";
  EXPECT_EQ(Terminal([]() { LUI_FlushHeldScriptErrors(); }), "") << "nothing held";
  // The error sent above already used one line of this window, so 1 + the limit + 6 again leaves 7
  // held, and the same text is expected.
  for (int i = 0; i < LUI_ERROR_LINES_PER_WINDOW + 6; i++) Send("bad");
  s_now += LUI_ERROR_WINDOW_MS;
  EXPECT_EQ(Terminal([&]() { Send("bad"); }), held + line) << "the count before the next window's first line";
}

TEST_F(LuiEventTest, AComErrorInsideAnEventDropsWithItsTextAndNoRecovery) {
  StartWithRows();
  ASSERT_EQ(Run("Handlers.row = function() FailingRow() end;"
                "Handlers.caught = function() Caught = tostring(pcall(FailingRow)) end"),
            "");
  Q7_EXPECT_COM_ERROR(Send("row"), ERR_DROP, "row failed with 7");
  EXPECT_EQ(Seen(), "UIRoot0:row") << "no report, no closeallmenus";
  EXPECT_EQ(lua_gettop(L), 0);
  // The error clean-up leaves the lock that the event held.
  LUI_SuspendForError();
  LUI_ResumeAfterError();
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  // A script that catches the error does not keep it from the engine.
  Q7_EXPECT_COM_ERROR(Send("caught"), ERR_DROP, "row failed with 7");
  // pcall returns false and the message, and tostring takes the first of them. The script did go
  // on after the error, yet the engine still dropped.
  EXPECT_EQ(Global("Caught"), "false");
  LUI_SuspendForError();
  LUI_ResumeAfterError();
  Send("after");
  EXPECT_EQ(Seen(), "UIRoot0:row UIRoot0:caught UIRoot0:after");
}

TEST_F(LuiEventTest, AMemoryErrorRestartsTheUiOrDropsWhenAsked) {
  LUI_FrontendZoneLoaded();
  StartWithRows();
  // Appending i makes each string different. Lua keeps equal strings once, so without it the table
  // would hold one 4 KB string many times and fill memory far more slowly.
  constexpr char kHog[] = "Handlers.hog = function() local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 4096) .. i end end";
  ASSERT_EQ(Run(kHog), "");
  Dvar_SetBoolByHash(LUI_DVAR_OOM_DROPS, "", true);
  Q7_EXPECT_COM_ERROR(Send("hog"), ERR_DROP, "LUI: Out of memory\n");
  LUI_SuspendForError();
  LUI_ResumeAfterError();
  Dvar_SetBoolByHash(LUI_DVAR_OOM_DROPS, "", false);
  // The hog's garbage fills the heap until a collection runs (the collector is stopped).
  LUI_FullCollect(L);
  ASSERT_EQ(Run("Marker = true"), "");
  Send("hog");
  // The restart replaced the Lua state, so the old pointer must not be used for the checks below.
  // Marker was set in the old state and is gone, while MainLoaded is there because the start files
  // ran again.
  L = LUI_GetLuaState();
  ASSERT_NE(L, nullptr) << "a new UI runs";
  EXPECT_EQ(Global("Marker"), "nil");
  EXPECT_EQ(Global("MainLoaded"), "true");
  EXPECT_EQ(LUI_GetLockDepth(), 0);
}

TEST_F(LuiEventTest, ElementEventsGoToTheirHandlersAndAMissingOneSendsNothing) {
  StartWithRows();
  ASSERT_EQ(Run("E = ConstructLUIElement(); E.m_eventHandlers.ping = function(self, e) Pinged = (self == E) and e.name end;"
                "E.processEvent = function(self, e) Processed = e.name end"),
            "");
  // The element pointer is used after the pop; the global E still refers to the element, so the
  // collector cannot take it.
  lua_getfield(L, LUA_GLOBALSINDEX, "E");
  LUIElement* e = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  ASSERT_NE(e, nullptr);
  // A false answer means that nothing was begun: no lock, nothing on the stack, and no End call
  // may follow. After true, End has to be called.
  EXPECT_FALSE(LUI_BeginElementEvent(0, e, "pong", L));
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  ASSERT_TRUE(LUI_BeginElementEvent(0, e, "ping", L));
  LUI_EndElementEvent(L);
  EXPECT_EQ(Global("Pinged"), "ping");
  // This path calls the element's own processEvent, so it succeeds although no handler is named
  // "walk".
  ASSERT_TRUE(LUI_BeginElementProcessEvent(0, e, "walk", L));
  LUI_SetFieldInt("count", 3, L);
  LUI_EndElementProcessEvent(L);
  EXPECT_EQ(Global("Processed"), "walk");
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(LUI_GetLockDepth(), 0);
  // A name seen once is answered from the string kept for its address, but by what the address
  // holds now: a buffer that held a name without a handler may hold one with a handler later.
  char name[8] = "pong";
  // The first pass meets the name at this address for the first time, the second is answered from
  // the kept string; both must refuse.
  for (int i = 0; i < 2; i++) EXPECT_FALSE(LUI_BeginElementEvent(0, e, name, L)) << i;
  ASSERT_EQ(Run("Pinged = nil"), "");
  // Same address, other text: a lookup that trusted the address alone would still see "pong" and
  // refuse.
  snprintf(name, sizeof(name), "%s", "ping");
  ASSERT_TRUE(LUI_BeginElementEvent(0, e, name, L));
  LUI_EndElementEvent(L);
  EXPECT_EQ(Global("Pinged"), "ping");
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(LUI_GetLockDepth(), 0);
}

TEST_F(LuiEventTest, TableHelpersBuildNestedResults) {
  StartWithRows();
  ASSERT_EQ(Run("Handlers.table = function(_, e) Got = e.list[1] .. e.list[2] .. tostring(e.list[3]) .. e.sub.n .."
                " tostring(e.gone) .. string.format('%.3f', e.f) end"),
            "");
  ASSERT_TRUE(LUI_BeginEvent(0, "table", L));
  // The new table stays open until LUI_SetTable, so the array writes go into "list"; after that
  // call, writes go to the event again. A missing LUI_SetTable would put "sub" inside "list".
  LUI_PushKeyAndNewTable("list", 3, 0, L);
  LUI_SetArrayInt(1, 5, L);
  LUI_SetArrayString(2, "b", L);
  LUI_SetArrayString(3, nullptr, L);
  LUI_SetTable(L);
  LUI_PushKeyAndEmptyTable("sub", L);
  LUI_SetFieldString("n", "N", L);
  LUI_SetTable(L);
  // Writing true and then nil removes the field again, so the handler prints "nil" for it.
  LUI_SetFieldBool("gone", true, L);
  LUI_SetFieldNil("gone", L);
  LUI_SetFieldFloat("f", 0.25f, L);
  LUI_EndEvent(L);
  EXPECT_EQ(Global("Got"), "5bnilNnil0.250");
}

TEST_F(LuiEventTest, TheCompletionResolveRunsItsFunctionOnceAndOnlyForItsAction) {
  Dvar_RegisterString(LUI_DVAR_COMPLETION_RESOLVE, "ui_completionResolve", "", 0);
  StartWithRows();
  ASSERT_EQ(Run("function Resolve(v) Resolved = v end"), "");
  lua_getfield(L, LUA_GLOBALSINDEX, "Resolve");
  // luaL_ref takes the function off the stack and gives a reference number; 3 is the value that
  // Resolve is later called with.
  LUI_SetCompletionResolve(luaL_ref(L, LUA_REGISTRYINDEX), 3);
  EXPECT_STREQ(Dvar_GetStringByHash(LUI_DVAR_COMPLETION_RESOLVE), "luiresolve");
  Dvar_SetStringByHash(LUI_DVAR_COMPLETION_RESOLVE, "", "otheraction");
  EXPECT_FALSE(LUI_RunCompletionResolve());
  EXPECT_NE(LUI_GetCompletionResolveRef(), LUI_NOREF) << "another action keeps the reference";
  // Set in mixed case where the engine wrote "luiresolve": the action's name is compared without
  // regard to case.
  Dvar_SetStringByHash(LUI_DVAR_COMPLETION_RESOLVE, "", "LUIResolve");
  EXPECT_TRUE(LUI_RunCompletionResolve());
  EXPECT_EQ(Global("Resolved"), "3");
  EXPECT_EQ(LUI_GetCompletionResolveRef(), LUI_NOREF);
  EXPECT_STREQ(Dvar_GetStringByHash(LUI_DVAR_COMPLETION_RESOLVE), "");
  EXPECT_FALSE(LUI_RunCompletionResolve());
  EXPECT_EQ(LUI_GetLockDepth(), 0);
}

TEST_F(LuiEventTest, RootsAreSizedFromTheDisplayInCentredUnits) {
  StartWithRows();
  LUIRootRecord* full = LUI_GetRootRecord(LUI_ROOT_FULL);
  LUI_SetupRootRecord(full, 0, 0, 1920, 1080, 1);
  float x, y;
  // The middle of 1920 by 1080 is the origin. The pixel (0, 1080) below is the bottom left corner,
  // so x is minus half the width and y plus half the height: y grows downwards.
  LUI_RootPixelsToCentredUnits("UIRootFull", 960, 540, &x, &y, L);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  LUI_RootPixelsToCentredUnits("UIRootFull", 0, 1080, &x, &y, L);
  const LUIRootData* data = LUI_GetRootData("UIRootFull", L);
  ASSERT_NE(data, nullptr);
  EXPECT_FLOAT_EQ(x, -data->viewWidth / 2);  // the view's own units, centred
  EXPECT_FLOAT_EQ(y, data->viewHeight / 2);
  EXPECT_NEAR(x / y, -16.0f / 9.0f, 1e-4f);
  // The inverse undoes the projection.
  float product[4][4] = {};
  const auto& p = *reinterpret_cast<const float(*)[4][4]>(full->projection);
  const auto& q = *reinterpret_cast<const float(*)[4][4]>(full->inverse);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      for (int k = 0; k < 4; k++) product[r][c] += p[r][k] * q[k][c];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(product[r][c], r == c ? 1.0f : 0.0f, 1e-4f);
}

TEST_F(LuiEventTest, CurrentClientAndKeyCatchersFollowTheClientsRoot) {
  StartWithRows();
  Send("x");
  EXPECT_EQ(LUI_GetCurrentClient(), 0);
  int client = -1, controller = -1;
  EXPECT_TRUE(LUI_GetClientAndController(&client, &controller));
  EXPECT_EQ(client, 0);
  EXPECT_EQ(controller, 0);
  LUI_AddKeyCatcherSubscriber(0);
  EXPECT_TRUE(LUI_HasFocus(0));
  // Removed twice after one add: the count has to stop at 0, since at -1 the next add would not
  // give the focus.
  LUI_RemoveKeyCatcherSubscriber(0);
  LUI_RemoveKeyCatcherSubscriber(0);
  EXPECT_EQ(LUI_GetControllerState(0)->keyCatcherSubscribers, 0);
  EXPECT_FALSE(LUI_HasFocus(0));
  EXPECT_EQ(LUI_FindRootRecord("UIRoot0"), LUI_GetRootRecord(LUI_ROOT_CLIENT));
  EXPECT_EQ(LUI_FindRootRecord("uiroot0"), nullptr);
  // The larger of the two roots' blurs counts: 0.5 and 0.25 give 0.5, neither their sum nor the
  // last one set.
  LUI_RaiseRootBlur("UIRoot0", 0.5f);
  LUI_RaiseRootBlur("UIRootFull", 0.25f);
  EXPECT_EQ(LUI_GetWorldBlur(0), 0.5f);
}

}  // namespace
