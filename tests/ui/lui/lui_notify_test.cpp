// The engine's notifications: each event with the fields its value's type gives, a watched
// variable reported on change and an unwatched one never, the obituary's attacker limit, and the
// pause held back in the virtual lobby.

#include <algorithm>
#include <string>
#include <vector>

#include "client/cl_error.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "lui_test_support.h"
#include "net/omnvar.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_error.h"
#include "online/platform/live_getting_data.h"
#include "online/platform/live_main.h"
#include "online/platform/live_online_data.h"
#include "online/platform/live_pending_join.h"
#include "server/sv_init.h"
#include "ui/lui/lui_input.h"
#include "ui/lui/lui_notify.h"
#include "ui/menus/ui_main.h"

namespace {

// Drives the engine's notification calls and compares what arrives in Lua with expected text. The
// recorder script turns an event into one line: its name, then the fields from keys that are not
// nil, in the order of that list, then the word icon if one came. A field missing from an expected
// line was therefore nil in the event. The fixture starts the UI with this script, a test calls
// the engine, and Events() hands back the lines. Engine state outlives the script, so tests that
// change it reset it at their end.
constexpr char kRecorder[] = R"(
Events = {}
local keys = { "dvar", "value", "controller", "omnvar", "timeModified", "attacker", "victim", "flip", "keyUp", "menu" }
function Record(self, event)
  local line = event.name
  for _, k in ipairs(keys) do
    if event[k] ~= nil then line = line .. " " .. k .. "=" .. tostring(event[k]) end
  end
  if event.icon ~= nil then line = line .. " icon" end
  Events[#Events + 1] = line
end
for _, name in ipairs({ "dvar_update", "omnvar_update", "obituary", "toggle_pause", "toggle_scoreboard",
                        "init_hud", "intermission_began", "show_host_migration", "hide_host_migration",
                        "show_invite_eula", "popupmenu" }) do
  Handlers[name] = Record
end
)";

class LuiNotifyTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(kRecorder);
    Start(true);
  }
  void TearDown() override {
    // Lobby mode is engine state, not Lua state: left on, it would hold back the pause events of
    // later tests.
    SV_SetVirtualLobbyMode(false);
    LuiTest::TearDown();
  }
  // Takes the lines recorded since the last call and empties the list. A second call with nothing
  // sent in between returns an empty vector, which the tests use to show that a step raised no
  // event.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    lua_getfield(L, LUA_GLOBALSINDEX, "Events");
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); i++) {
      lua_rawgeti(L, -1, i);
      // Lua owns the text lua_tostring points to, so it is copied into the vector before the pop;
      // the pop also puts the table back at -1 for the next lua_objlen.
      out.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_EQ(Run("Events = {}"), "");
    return out;
  }
};

TEST_F(LuiNotifyTest, WatchedVariablesReportTheirChangeByType) {
  Dvar* number = Dvar_RegisterInt(0x11111111, "ui_a", 1, 0, 10, DVAR_UI_WATCHED);
  Dvar* text = Dvar_RegisterString(0x22222222, "ui_b", "x", DVAR_UI_WATCHED);
  Dvar* vector = Dvar_RegisterVec3(0x33333333, "ui_c", 0, 0, 0, -1, 1, DVAR_UI_WATCHED);
  Dvar* plain = Dvar_RegisterInt(0x44444444, "ui_d", 1, 0, 10, 0);
  Dvar* flag = Dvar_RegisterBool(0x55555555, "ui_e", false, DVAR_UI_WATCHED);
  Events();
  Dvar_SetInt(number, 5);
  Dvar_SetInt(number, 5);  // no change: nothing
  Dvar_SetString(text, "yes");
  Dvar_SetVec3(vector, 0.5f, 0, 0);
  Dvar_SetInt(plain, 7);
  // Arrives as value=1, not as a Lua boolean, which the recorder would print as true; the vector
  // above arrives with no value at all.
  Dvar_SetBool(flag, true);
  const std::vector<std::string> expected = {
      "dvar_update dvar=0x11111111 value=5 controller=0",
      "dvar_update dvar=0x22222222 value=yes controller=0",
      "dvar_update dvar=0x33333333 controller=0",
      "dvar_update dvar=0x55555555 value=1 controller=0",
  };
  EXPECT_EQ(Events(), expected);
  // The variable still holds 7 from the set that went unreported, so 3 is a change and has to be
  // sent.
  ASSERT_EQ(Run("Engine.WatchDvar('0x44444444') Engine.SetDvarInt('0x44444444', 3)"), "");
  EXPECT_EQ(Events(), std::vector<std::string>{"dvar_update dvar=0x44444444 value=3 controller=0"})
      << "watched from a script, reported inside its call";
}

TEST_F(LuiNotifyTest, OmnvarsCarryTheirValueByType) {
  OmnvarDef number = {"ui_score", 0, OMNVAR_TYPE_INT, {}, nullptr, -5, 8, -5, 250, 0};
  OmnvarDef flag = {"ui_flag", 0, OMNVAR_TYPE_BOOL, {}, nullptr, 0, 1, 0, 1, 0};
  OmnvarDef clock = {"ui_clock", 0, OMNVAR_TYPE_TIME, {}, nullptr, 0, 32, 0, 0, 0};
  // The integer goes out as 12 + -5 = 7: the slot counts from the definition's -5. The clock sends
  // its raw 4000, and the slot's first number, 900, becomes timeModified, which the other two
  // types leave out.
  const OmnvarSlot numberSlot = {0, 12}, flagSlot = {0, 1}, clockSlot = {900, 4000};
  LUI_SendOmnvarUpdate(0, &number, &numberSlot);
  LUI_SendOmnvarUpdate(0, &flag, &flagSlot);
  LUI_SendOmnvarUpdate(0, &clock, &clockSlot);
  const std::vector<std::string> expected = {
      "omnvar_update value=7 controller=0 omnvar=ui_score",
      "omnvar_update value=true controller=0 omnvar=ui_flag",
      "omnvar_update value=4000 controller=0 omnvar=ui_clock timeModified=900",
  };
  EXPECT_EQ(Events(), expected);
}

TEST_F(LuiNotifyTest, KillsPausesAndScoreboards) {
  const Material* icon = reinterpret_cast<const Material*>(&kRecorder);  // only its address travels
  // Attacker 41 is still named and 42 is not, so these two calls hold both sides of the limit; the
  // second event is sent all the same, with attacker nil.
  LUI_SendObituary(0, 41, 3, icon, true);
  LUI_SendObituary(0, 42, 3, icon, false);
  LUI_SendObituary(0, 1, 3, nullptr, false);  // no icon: nothing
  LUI_SendToggleScoreboard(0, true);
  LUI_TogglePause(0);
  SV_SetVirtualLobbyMode(true);
  // In lobby mode the pause depends on this variable: false swallows the call, true lets it
  // through. Three calls to LUI_TogglePause therefore leave two lines.
  Dvar_RegisterBool(LUI_DVAR_VIRTUAL_LOBBY_PAUSE, "ui_vlPause", false, 0);
  LUI_TogglePause(0);  // held back
  Dvar_SetBool(Dvar_FindByHash(LUI_DVAR_VIRTUAL_LOBBY_PAUSE), true);
  LUI_TogglePause(0);
  const std::vector<std::string> expected = {
      "obituary attacker=41 victim=3 flip=true icon",
      "obituary victim=3 flip=false icon",
      "toggle_scoreboard controller=0 keyUp=true",
      "toggle_pause",
      "toggle_pause",
  };
  EXPECT_EQ(Events(), expected);
}

TEST_F(LuiNotifyTest, TheMenuSwitchShowsTheHostMigrationOnceAndHidesItOnTheNextCommand) {
  Events();
  UI_SetActiveMenu(0, UIMENU_HOST_MIGRATION);
  EXPECT_NE(CL_GetKeyCatchers(0) & CL_FOCUS_LUI, 0) << "the Lua UI takes the input";
  UI_SetActiveMenu(0, UIMENU_HOST_MIGRATION);  // already shown: nothing
  // One switch, two events: leaving the migration screen sends the hide first, then the pause menu
  // sends its toggle.
  UI_SetActiveMenu(0, UIMENU_PAUSE);
  UI_SetActiveMenu(0, 4);  // refused: nothing
  const std::vector<std::string> expected = {"show_host_migration", "hide_host_migration", "toggle_pause"};
  EXPECT_EQ(Events(), expected);
  UI_SetActiveMenu(0, UIMENU_NONE);
}

TEST_F(LuiNotifyTest, AReconnectShowsItsPopupOnceAndOpensItAgainWhenClosed) {
  // The menu stack of this harness: a popup is in it once opened, until "closed".
  ASSERT_EQ(Run("Opened = {} local record = Handlers.popupmenu "
                "Handlers.popupmenu = function(self, event) Opened[event.menu] = true record(self, event) end "
                "LUI.roots.UIRootFull.IsMenuInStack = function(_, menu) return Opened[menu] == true end"),
            "");
  Events();
  ASSERT_TRUE(Live_RequestReconnect(0)) << "offline: there is something to reconnect";
  Live_Frame(16);
  EXPECT_EQ(Live_GetShownPopup(), LIVE_POPUP_CONNECTING);
  EXPECT_EQ(Events(), std::vector<std::string>{"popupmenu controller=0 menu=popup_connecting"});
  Live_Frame(16);
  EXPECT_TRUE(Events().empty()) << "up: not opened again";
  // Empties only the script's stack while the engine still counts the popup as shown. The next
  // frame finds the two at odds and sends the event again.
  ASSERT_EQ(Run("Opened = {}"), "");
  Live_Frame(16);
  EXPECT_EQ(Events(), std::vector<std::string>{"popupmenu controller=0 menu=popup_connecting"}) << "closed by others";
  ASSERT_EQ(Run("LUI.roots.UIRootFull.IsMenuInStack = nil"), "");
  // The reconnect and its popup live in the engine; left pending, they could raise events in the
  // next test that calls Live_Frame.
  Live_ResetDisconnectForTest();
  Live_ClearPopupState();
}

TEST_F(LuiNotifyTest, TheGettingDataPopupReportsTheMissingDataAfterAMinute) {
  ASSERT_EQ(Run("LUI.roots.UIRootFull.IsMenuInStack = function(_, menu) return menu == 'popup_gettingdata' end "
                "LUI.roots.UIRootFull.AnyActiveMenusInStack = function() return true end"),
            "");
  static uint32_t now = 100000;
  Live_SetOnlineDataClockForTest([] { return now; });
  Live_ResetOnlineDataForTest();
  CL_AddKeyFocus(0, CL_FOCUS_LUI);
  Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", 1);
  ASSERT_TRUE(Live_OpenGettingDataPopup());
  ComErrorJumpPoint jumpPoint;
  // The clock stands at 100000 both when the popup opens and in this first frame, so the wait
  // counts from there. At exactly 100000 plus the patience nothing is raised; one millisecond
  // later it is.
  Live_OnlineDataFrame(0);
  now += LIVE_ONLINE_DATA_PATIENCE_MS;
  EXPECT_NO_THROW(Live_OnlineDataFrame(0)) << "a minute is still patience";
  now += 1;
  // Without this flag a frame that returns normally would skip the catch block and the test would
  // pass.
  bool raised = false;
  try {
    Live_OnlineDataFrame(0);
  } catch (const ComErrorJump&) {
    raised = true;
    EXPECT_NE(std::string(Com_GetErrorText()).find("EXE_ERR_ONLINE_DATA"), std::string::npos) << Com_GetErrorText();
    Com_ResetErrorState();
  }
  EXPECT_TRUE(raised) << "offline here: the data is missing";
  Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", 0);
  Live_SetOnlineDataClockForTest(nullptr);
  ASSERT_EQ(Run("LUI.roots.UIRootFull.IsMenuInStack = nil LUI.roots.UIRootFull.AnyActiveMenusInStack = nil"), "");
}

TEST_F(LuiNotifyTest, AnInvitationAsksForTheAgreementUntilItsMenuIsUpOrItIsAccepted) {
  GamerProfile* profile = GamerProfile_Get(0);
  const uint8_t accepted = profile->acceptedEULA;
  profile->acceptedEULA = 0;
  Events();
  Live_Frame(16);
  EXPECT_TRUE(Events().empty()) << "no join pending";
  Live_SetJoinProcessing();
  Live_Frame(16);
  EXPECT_EQ(Events(), std::vector<std::string>{"show_invite_eula controller=0"});
  ASSERT_EQ(Run("LUI.roots.UIRootFull.IsMenuInStack = function(_, menu) return menu == 'EULA' end"), "");
  Live_Frame(16);
  EXPECT_TRUE(Events().empty()) << "the agreement's menu is up";
  // Removed before the agreement is accepted, so that the silence in the next frame comes from
  // acceptedEULA and not from the menu.
  ASSERT_EQ(Run("LUI.roots.UIRootFull.IsMenuInStack = nil"), "");
  profile->acceptedEULA = 1;
  Live_Frame(16);
  const std::vector<std::string> events = Events();
  // Only the invitation's line is counted, since accepting starts the reconnect, which can put
  // lines of its own in the list.
  EXPECT_EQ(std::count(events.begin(), events.end(), "show_invite_eula controller=0"), 0) << "accepted";
  EXPECT_EQ(Live_GetReconnectState(), 2u) << "accepted, offline: the join waits on the reconnect";
  EXPECT_TRUE(Live_IsJoinInProgress());
  Live_ResetPendingJoin();
  Live_ResetDisconnectForTest();
  Live_ClearPopupState();
  profile->acceptedEULA = accepted;
}

}  // namespace
