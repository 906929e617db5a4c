// The client game's action-slot keys as the Lua UI receives them: a recorder on the client's
// root keeps each event's name and fields.

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_action_slots.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_player_answers.h"
#include "cgame/view/cg_crosshair_target.h"
#include "ui/lui/lui_test_support.h"

namespace {

class LuiActionSlotEventTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(
        "Recorded = {}\n"
        "Handlers.action_slot_pressed = function(_, e)\n"
        "  Recorded[#Recorded + 1] = e.name .. ' index=' .. tostring(e.index) .. ' down=' .. tostring(e.down)\n"
        "end\n");
    Start();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[0];
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    CG_ClearLocalClientSlot(0);
    PlayerState* ps = &cgameGlob[0].localPredictedState;
    ps->statusFlags = 0x8000;
    BG_ActionSlotKind(ps, 3) = ACTIONSLOT_NIGHTVISION;
  }
  void TearDown() override {
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    LuiTest::TearDown();
  }
  std::string Recorded() { return Global("table.concat(Recorded, '; ')"); }
};

TEST_F(LuiActionSlotEventTest, APressAndItsReleaseSendTheSlotAndTheKeyState) {
  CG_ActionSlotDown(0, 2);
  CG_ActionSlotUp(0, 2);
  EXPECT_EQ(Recorded(), "action_slot_pressed index=2 down=true; action_slot_pressed index=2 down=false");
}

TEST_F(LuiActionSlotEventTest, AReleaseWithoutAPressSendsNothing) {
  CG_ActionSlotUp(0, 2);
  CG_ActionSlotDown(0, 0);  // an empty slot selects nothing: the key does not count
  CG_ActionSlotUp(0, 0);
  EXPECT_EQ(Recorded(), "");
}

}  // namespace
