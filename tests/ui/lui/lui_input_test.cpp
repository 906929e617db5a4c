// The UI's input: keys and buttons named with their qualifiers by the focus and the scripts' wish
// for gameplay input, mouse buttons and moves in root units, the key binding the scripts wait
// for, and the menu-stack questions the engine asks the client's root.

#include <string>
#include <vector>

#include "client/cl_error.h"
#include "client/cl_keys.h"
#include "core/config/cmd_action.h"
#include "lui_test_support.h"
#include "render/backend/r_window.h"
#include "ui/lui/lui_input.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/lui/lui_update.h"
#include "ui/menus/ui_main.h"

namespace {

// Every event the full-screen root is handed, with the fields the test reads.
constexpr char kRecorder[] = R"(
LUI.CachedEvents.process_events = { name = "process_events" }
Events = {}
local function field(v) return v == nil and "-" or tostring(v) end
function Record(self, event)
  Events[#Events + 1] = event.name .. " " .. field(event.button) .. " " .. field(event.qualifier) .. " " ..
      field(event.down) .. " " .. field(event.x) .. " " .. field(event.y) .. " " .. field(event.controller) ..
      " " .. field(event.immediate)
end
for _, name in ipairs({ "gamepad_button", "mousedown", "mouseup", "mousemove", "key_bound", "process_events" }) do
  Handlers[name] = Record
end
)";

// Starts the UI on the full-screen root with the recording handlers loaded. Key bindings and the
// pending-binding flag are engine state, not script state, so both are cleared before and after
// each test; a wait left pending would swallow the next test's first key.
class LuiInputTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(kRecorder);
    Start(true);
    // A 640 x 480 root at scale 1 has the size of the window the mouse test publishes, so one
    // pixel is one root unit there and the middle pixel (320, 240) is reported as 0, 0.
    LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, 640, 480, 1);
    CL_ClearAllBindings();
    LUI_SetBindingPending(false);
  }
  void TearDown() override {
    CL_ClearAllBindings();
    LUI_SetBindingPending(false);
    LuiTest::TearDown();
  }

  // The events recorded since the last call.
  std::vector<std::string> Events() {
    // Walks the global table by index, so the strings keep the order in which the handlers ran.
    std::vector<std::string> out;
    lua_getfield(L, LUA_GLOBALSINDEX, "Events");
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); i++) {
      lua_rawgeti(L, -1, i);
      // emplace_back copies the text while the value is still on the Lua stack; after the pop the
      // pointer from lua_tostring may no longer be used.
      out.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Record looks up the global by name on each call, so later events go into the new table and
    // the next call to this method returns those alone.
    EXPECT_EQ(Run("Events = {}"), "");
    return out;
  }
};

TEST_F(LuiInputTest, KeysBecomeNamedButtonsByFocusAndWish) {
  // The rows pair up to show what decides. The wheel gives nothing until either the focus flag or
  // the scripts' wish is there. The release of key 16 is dropped without focus but delivered with
  // it, while the release of escape passes without either. 'A' with focus is named shoulderl, and
  // 'x' has no button name even with focus.
  const struct {
    int key, down;
    unsigned focus;
    bool wanted;
    const char* event;  // "" for none
  } cases[] = {
      {K_ENTER, 1, 0, false, "gamepad_button primary keyboard true"},
      {191, 1, 0, false, "gamepad_button primary keyboard true"},  // KP_ENTER
      {K_BUTTON_A, 1, 0, false, "gamepad_button primary gamepad true"},
      {K_ESCAPE, 0, 0, false, "gamepad_button secondary keyboard false"},
      {203, 1, 0, false, "gamepad_button secondary keyboard true"},  // MOUSE4
      {K_BUTTON_B, 1, 0, false, "gamepad_button secondary gamepad true"},
      {K_MWHEELUP, 1, 0, false, ""},
      {K_MWHEELUP, 1, LUI_FOCUS_FLAG, false, "gamepad_button up mousewheel true"},
      {K_MWHEELUP, 1, 0, true, "gamepad_button up mousewheel true"},
      {K_DPAD_UP, 1, 0, false, "gamepad_button up dpad true"},
      {K_APAD_UP, 1, 0, false, ""},
      {'w', 1, 0, false, "gamepad_button up keyboard true"},
      {16, 1, 0, false, "gamepad_button left_stick_pressed gamepad true"},  // BUTTON_LSTICK
      {16, 0, 0, false, ""},
      {16, 0, LUI_FOCUS_FLAG, false, "gamepad_button left_stick_pressed gamepad false"},
      {'A', 1, LUI_FOCUS_FLAG, false, "gamepad_button shoulderl keyboard true"},
      {'x', 1, LUI_FOCUS_FLAG, false, ""},
  };
  for (const auto& c : cases) {
    // The wish is a method on the root, so it is replaced for each row before the key is sent.
    ASSERT_EQ(Run(std::string("LUI.roots.UIRootFull.WantsInputDuringGameplay = function() return ") +
                  (c.wanted ? "true" : "false") + " end"),
              "");
    LUI_KeyEvent(0, 0, c.key, c.down, c.focus, 2);
    const std::vector<std::string> events = Events();
    if (!*c.event) {
      EXPECT_TRUE(events.empty()) << c.key << ": " << (events.empty() ? "" : events[0]);
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.key;
    // The tail is the rest of the recorded fields: x and y are nil and print as "-", the
    // controller is 0 and immediate is true. Enter thus gives "gamepad_button primary keyboard
    // true - - 0 true".
    EXPECT_EQ(events[0], std::string(c.event) + " - - 0 true") << c.key;
  }
}

TEST_F(LuiInputTest, MouseEventsCarryRootUnitsOrTheOutsideMark) {
  // The window is published at the root's own size, so the positions below need no scaling.
  GfxWindowParms parms = {};
  parms.renderWidth = parms.displayWidth = 640;
  parms.renderHeight = parms.displayHeight = 480;
  parms.aspectRatio = 4.0f / 3.0f;
  R_PublishVidConfig(&parms);
  LUI_MouseMove(0, 320, 240);
  LUI_MouseMove(0, 320, 240);  // unchanged: nothing
  // 700 is past the window's 640 columns. Both coordinates then become -1000, although y = 10
  // alone would be inside.
  LUI_MouseMove(0, 700, 10);
  // Moving back inside matters for the two buttons below: a key event has no position of its own,
  // so they report the last move's, 0, 0.
  LUI_MouseMove(0, 320, 240);
  LUI_KeyEvent(0, 0, K_MOUSE1, 1, 0, 0);
  LUI_KeyEvent(0, 0, K_MOUSE2, 0, 0, 0);
  const std::vector<std::string> events = Events();
  const std::vector<std::string> expected = {
      "mousemove - - - 0 0 0 true",         "mousemove - - - -1000 -1000 0 true", "mousemove - - - 0 0 0 true",
      "mousedown left - - 0 0 0 true",      "mouseup right - - 0 0 0 true",
  };
  EXPECT_EQ(events, expected);
  // The result tells whether the key was a mouse button at all. These calls come after the
  // comparison, so the events they send don't disturb it.
  EXPECT_TRUE(LUI_MouseButton(0, K_MOUSE1, 1));
  EXPECT_FALSE(LUI_MouseButton(0, K_ENTER, 1));
}

TEST_F(LuiInputTest, ABindingTakesTheNextAllowedKey) {
  const int attack = Cmd_FindActionCommand("+attack");
  ASSERT_NE(attack, 0);
  // Lists the keys bound to the command in ascending key number, each followed by a space: 'a' and
  // 'b' give "97 98 ". The order in which they were bound doesn't show.
  auto boundKeys = [&] {
    std::string keys;
    for (int key = 0; key < CL_KEY_COUNT; key++) {
      if (CL_GetKeyBinding(0, key) == attack) keys += std::to_string(key) + " ";
    }
    return keys;
  };
  // Sets the command before arming the wait, then sends the keys as ordinary presses. The first
  // accepted key ends the wait, so a list of several keys is for keys that are refused.
  auto bind = [&](const char* command, std::vector<int> keys) {
    LUI_SetBindingCommand(command);
    LUI_SetBindingPending(true);
    for (int key : keys) LUI_KeyEvent(0, 0, key, 1, LUI_FOCUS_FLAG, 0);
  };
  bind("+attack", {'a'});
  EXPECT_EQ(boundKeys(), "97 ");
  bind("+attack", {'b'});
  EXPECT_EQ(boundKeys(), "97 98 ") << "a second key is added";
  bind("+attack", {K_GRAVE, K_CONSOLE});
  EXPECT_TRUE(LUI_IsBindingPending()) << "the console key keeps it waiting";
  LUI_KeyEvent(0, 0, 'c', 0, LUI_FOCUS_FLAG, 0);
  EXPECT_TRUE(LUI_IsBindingPending()) << "a release is not a key to bind";
  LUI_KeyEvent(0, 0, 'c', 1, LUI_FOCUS_FLAG, 0);
  EXPECT_FALSE(LUI_IsBindingPending());
  // A command holds at most two keys. With 97 and 98 both taken, 'c' clears them and stands alone.
  EXPECT_EQ(boundKeys(), "99 ") << "a third key replaces both";
  bind("+attack", {K_ESCAPE});
  EXPECT_FALSE(LUI_IsBindingPending());
  EXPECT_EQ(boundKeys(), "99 ") << "escape changes nothing";
  // Backspace is an order to unbind here, so it doesn't become a key of the command itself.
  bind("+attack", {K_BACKSPACE});
  EXPECT_EQ(boundKeys(), "") << "backspace clears the command";
  bind("+forward", {K_MWHEELUP});
  EXPECT_TRUE(LUI_IsBindingPending()) << "the wheel is refused for moving";
  // The refused wheel left the wait armed for +forward, so this press completes it without another
  // bind call.
  LUI_KeyEvent(0, 0, 'w', 1, LUI_FOCUS_FLAG, 0);
  EXPECT_EQ(CL_GetKeyBinding(0, 'w'), Cmd_FindActionCommand("+forward"));
  bind("+attack", {K_MWHEELUP});
  EXPECT_EQ(boundKeys(), std::to_string(K_MWHEELUP) + " ") << "but not for firing";
  // Holds the events of the whole test, since nothing above has emptied the table.
  std::vector<std::string> events = Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "key_bound - - - - - 0 true");
  // A rfind from position 0 is a prefix test. No key pressed during a wait, accepted or refused,
  // may also reach the menus as a button.
  for (const std::string& e : events) EXPECT_EQ(e.rfind("gamepad_button", 0), std::string::npos) << e;
}

TEST_F(LuiInputTest, TheFrameSendsProcessEventsFirst) {
  LUI_ClientFrame(0, true, false);
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 1u);
  // The event has no controller field, so a "-" stands where the input events print 0.
  EXPECT_EQ(events[0], "process_events - - - - - - true");
}

// Wraps the query as a C function for LUI_CPCall, so that the Lua error it raises is caught there
// instead of ending the test.
int AskAnyActive(lua_State*) {
  LUI_AnyActiveMenusInStack(0);
  return 0;
}

TEST_F(LuiInputTest, MenuQueriesAskTheClientsRoot) {
  // A root without the methods: every answer false, reported, nothing raised.
  EXPECT_FALSE(LUI_AnyActiveMenusInStack(0));
  EXPECT_NE(std::string(LUI_GetLastDebugPrint()).find("Error Checking For Active Menus:\n"), std::string::npos);
  EXPECT_FALSE(LUI_IsMenuInStack(0, "main"));
  EXPECT_FALSE(LUI_IsMenuOpenAndVisible(0, "main"));
  EXPECT_FALSE(LUI_IsScoreboardOpen(0));
  EXPECT_FALSE(LUI_WantsInputDuringGameplay(0));
  // Compared again after the queries below: each must leave the Lua stack at the height it found.
  const int top = lua_gettop(L);

  // The stubs differ on purpose: one checks that self is the root, one returns nothing and keeps
  // its argument, one answers true, and one answers 1, which is not a boolean.
  ASSERT_EQ(Run("local r = LUI.roots.UIRootFull "
                "r.IsMenuInStack = function(self, menu) return self == r and menu == 'main' end "
                "r.IsMenuOpenAndVisible = function(self, menu) Asked = tostring(menu) end "
                "r.IsScoreboardOpen = function() return true end "
                "r.AnyActiveMenusInStack = function() return 1 end"),
            "");
  EXPECT_TRUE(LUI_IsMenuInStack(0, "main")) << "the root is self";
  EXPECT_FALSE(LUI_IsMenuInStack(0, "other"));
  EXPECT_TRUE(LUI_IsMenuOpenAndVisible(0, nullptr)) << "no answer counts as open";
  // The null menu name reached the script as nil.
  EXPECT_EQ(Global("Asked"), "nil");
  // The scoreboard stub answers true, which is what makes X and the d-pad wanted here.
  EXPECT_TRUE(LUI_WantsGameplayKey(0, K_BUTTON_X));
  EXPECT_TRUE(LUI_WantsGameplayKey(0, K_DPAD_DOWN));
  EXPECT_FALSE(LUI_WantsGameplayKey(0, K_BUTTON_A)) << "only the scoreboard's keys";
  EXPECT_EQ(lua_gettop(L), top);

  // The number 1 raises an error instead of being taken as true. The message is left on the stack
  // and must be popped, and the lock depth of 0 shows that the error path released the lock as
  // well.
  ASSERT_NE(LUI_CPCall(L, AskAnyActive, nullptr), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "Expecting a boolean on top of the stack after calling 'AnyActiveMenusInStack'\n");
  lua_pop(L, 1);
  EXPECT_EQ(LUI_GetLockDepth(), 0);

  // In a menu: an active Lua menu counts only while the Lua UI has the client's focus.
  ASSERT_EQ(Run("LUI.roots.UIRootFull.AnyActiveMenusInStack = function() return true end"), "");
  // The focus belongs to the client and outlives the UI, so it is kept here and put back at the
  // end.
  const uint32_t focus = static_cast<uint32_t>(CL_GetKeyCatchers(0));
  const struct {
    uint32_t focus;
    bool inMenu;
  } cases[] = {{KEYCATCH_UI_TEXT, true}, {0, false}, {KEYCATCH_UI, false}};
  for (const auto& c : cases) {
    CL_SetKeyFocus(0, c.focus);
    EXPECT_EQ(UI_IsInMenu(0), c.inMenu) << c.focus;
  }
  CL_SetKeyFocus(0, focus);
}

// In a game the queries go to the client's own root, not to the full-screen one.
class LuiInputGameTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    // false starts the UI as in a game, where the client's root is UIRoot0; the other fixture
    // passes true and is answered by UIRootFull.
    Start(false);
  }
};

TEST_F(LuiInputGameTest, InAGameTheQueriesAskTheClientsRoot) {
  // The two roots give opposite answers, so true can only have come from UIRoot0.
  ASSERT_EQ(Run("LUI.roots.UIRoot0.IsScoreboardOpen = function() return true end "
                "LUI.roots.UIRootFull.IsScoreboardOpen = function() return false end"),
            "");
  EXPECT_TRUE(LUI_IsScoreboardOpen(0));
}

// A plain TEST without the fixture: no UI is started, and the queries must return before they need
// a Lua state or a root.
TEST(LuiInputNoUiTest, EveryQueryIsFalseWhileTheUiIsDown) {
  EXPECT_FALSE(LUI_AnyActiveMenusInStack(0));
  EXPECT_FALSE(LUI_IsMenuInStack(0, "main"));
  EXPECT_FALSE(LUI_IsMenuOpenAndVisible(0, "main"));
  EXPECT_FALSE(LUI_IsScoreboardOpen(0));
  EXPECT_FALSE(LUI_WantsInputDuringGameplay(0));
}

}  // namespace
