// Events raised outside the UI's frame: each row's bit waits in the client's mask until its event
// can be sent at the start of a UI frame, and setting it twice sends it once.

#include <string>

#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "lui_test_support.h"
#include "ui/lui/lui_pending_events.h"

namespace {

// Checks the mask of pending events: a set bit is tried when LUI_ProcessPendingEvents runs, and is
// then sent, dropped or kept for the next run, depending on its row and on the client's state. The
// recorder writes an event as its name and five fields: in_alt, the type of weapon_name,
// signed_in, friendlyTarget and enemyTarget. A dash stands for nil, while false is printed as
// false. The tests set the client's state, set rows, process them, and compare Sent() and the
// mask.
constexpr char kRecorder[] = R"(
Sent = {}
local function field(v) return v == nil and "-" or tostring(v) end
for _, name in ipairs({ "weapon_change", "live_connection", "network_connection", "social_presence",
                        "store_got_metadata", "crosshair_ent" }) do
  Handlers[name] = function(self, e)
    Sent[#Sent + 1] = e.name .. " " .. field(e.in_alt) .. " " .. field(e.weapon_name and type(e.weapon_name)) .. " " ..
        field(e.signed_in) .. " " .. field(e.friendlyTarget) .. " " .. field(e.enemyTarget)
  end
end
)";

class LuiPendingEventsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(kRecorder);
    Start(true);
    Clear();
  }
  void TearDown() override {
    Clear();
    g_clLocal[0].connectionState = 0;
    g_clCGameTime[0].cgameRunning = 0;
    *CG_PredictedPlayerState(0) = PlayerState{};
    CG_ClientGameState(0)->crosshairFlags = 0;
    LuiTest::TearDown();
  }
  // Every bit delivered or dropped, with the client active.
  void Clear() {
    // Both states are raised for one pass so that no row has to wait for the client, then put
    // back. The pass needs a running UI, since a row can stay pending without one.
    const int saved = g_clLocal[0].connectionState;
    const int running = g_clCGameTime[0].cgameRunning;
    g_clLocal[0].connectionState = CA_ACTIVE;
    g_clCGameTime[0].cgameRunning = 1;
    LUI_ProcessPendingEvents(0);
    g_clLocal[0].connectionState = saved;
    g_clCGameTime[0].cgameRunning = running;
    Sent();
  }
  std::string Sent() {
    std::string out = Global("table.concat(Sent, ', ')");
    EXPECT_EQ(Run("Sent = {}"), "");
    return out;
  }
};

TEST_F(LuiPendingEventsTest, AWeaponSwitchWhileLoadingArrivesOnceTheClientIsActive) {
  g_clLocal[0].connectionState = CA_ACTIVE - 1;
  LUI_SetPendingEvent(0, LUI_PENDING_WEAPON_CHANGE);
  LUI_ProcessPendingEvents(0);
  EXPECT_EQ(Sent(), "");
  LUI_ProcessPendingEvents(0);
  EXPECT_EQ(Sent(), "") << "retried, still loading";
  // After two tries the bit is still set; the value 1 is the weapon row's bit 0.
  EXPECT_EQ(LUI_GetPendingEvents(0), 1u);
  g_clLocal[0].connectionState = CA_ACTIVE;
  LUI_ProcessPendingEvents(0);
  EXPECT_EQ(Sent(), "weapon_change false string - - -");
  EXPECT_EQ(LUI_GetPendingEvents(0), 0u);
}

TEST_F(LuiPendingEventsTest, TwoSwitchesInAFrameSendOneEventOfTheLatest) {
  g_clLocal[0].connectionState = CA_ACTIVE;
  LUI_SetPendingEvent(0, LUI_PENDING_WEAPON_CHANGE);
  CG_PredictedPlayerState(0)->weapFlags = 0x4000;  // the second switch went to the alternate mode
  // Row 0 + 64 wraps to bit 0, which is already set, so one event goes out. Its in_alt follows the
  // flag changed after the first set, so that first set fixed nothing but the bit.
  LUI_SetPendingEvent(0, LUI_PENDING_WEAPON_CHANGE + 64);  // rows wrap at 64 bits
  LUI_ProcessPendingEvents(0);
  EXPECT_EQ(Sent(), "weapon_change true string - - -");
}

TEST_F(LuiPendingEventsTest, RowsSendTheirEventsOrClearSilently) {
  g_clLocal[0].connectionState = CA_ACTIVE;
  g_clCGameTime[0].cgameRunning = 1;
  CG_ClientGameState(0)->crosshairFlags = LUI_CROSSHAIR_ENEMY;
  for (int row = LUI_PENDING_LIVE_CONNECTION; row < LUI_PENDING_ROW_COUNT; ++row) LUI_SetPendingEvent(0, row);
  LUI_ProcessPendingEvents(0);
  // The lines come in row order. The enemy flag fills only enemyTarget; friendlyTarget stays nil,
  // not false.
  EXPECT_EQ(Sent(), "live_connection - - true - -, social_presence - - - - -, crosshair_ent - - - - true");
  EXPECT_EQ(LUI_GetPendingEvents(0), 0u) << "rows 2 and 4 cleared without an event";

  CG_ClientGameState(0)->crosshairFlags = LUI_CROSSHAIR_FRIENDLY;
  g_clCGameTime[0].cgameRunning = 0;
  LUI_SetPendingEvent(0, LUI_PENDING_CROSSHAIR_ENT);
  LUI_ProcessPendingEvents(0);
  EXPECT_EQ(Sent(), "") << "not while the client game is down";
  g_clCGameTime[0].cgameRunning = 1;
  LUI_ProcessPendingEvents(0);
  EXPECT_EQ(Sent(), "crosshair_ent - - - true -");
}

TEST_F(LuiPendingEventsTest, WithoutAUiTheEventsWait) {
  g_clLocal[0].connectionState = CA_ACTIVE;
  LUI_Shutdown();
  LUI_SetPendingEvent(0, LUI_PENDING_SOCIAL_PRESENCE);
  LUI_SetPendingEvent(0, LUI_PENDING_NETWORK_CONNECTION);
  LUI_ProcessPendingEvents(0);
  LUI_ProcessPendingEvents(0);
  // The two rows differ without a UI: the network row is dropped, the social one kept through both
  // passes.
  EXPECT_EQ(LUI_GetPendingEvents(0), uint64_t{1} << LUI_PENDING_SOCIAL_PRESENCE);
  // The restart also serves TearDown, whose Clear() reads the recorder's list through the UI's Lua
  // state.
  Start(true);
  LUI_ProcessPendingEvents(0);
  EXPECT_EQ(Sent(), "social_presence - - - - -") << "the mask outlives the restart";
}

}  // namespace
