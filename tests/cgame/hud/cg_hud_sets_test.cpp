// The HUD element sets: when a set's panels are stamped as shown, when a panel fades, which
// user-command changes show which set, and the voice menu's timeout.

#include "cgame/hud/cg_hud_sets.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_pmove.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_predict.h"
#include "cgame/cg_test_process.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"

namespace {

class HudSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    *CG_GetHudSetTimes() = HudSetTimes{};
    PlayerState* ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    ps->stats[0] = ps->stats[1] = 100;
    At(1000);
  }
  void At(int32_t time) { CG_GetActiveFrameState(0)->time = time; }
  static HudSetTimes& Times() { return *CG_GetHudSetTimes(); }
};

TEST_F(HudSetTest, ShowingASetStampsItsPanelsUnlessAlreadyStampedFromNowOn) {
  CG_ShowHudElementSet(0, CG_HUD_SET_WEAPON);
  EXPECT_EQ(Times().weapon, 1000);
  EXPECT_EQ(Times().offhand, 1000);
  EXPECT_EQ(Times().compass, 0);
  At(1500);
  CG_ShowHudElementSet(0, CG_HUD_SET_WEAPON_BUTTON);
  EXPECT_EQ(Times().weapon, 1500) << "repeated activity keeps the panel up";
  Times().compass = 9000;
  CG_ShowHudElementSet(0, CG_HUD_SET_COMPASS);
  EXPECT_EQ(Times().compass, 9000);
  for (int set : {-1, static_cast<int>(CG_HUD_SET_COUNT), 200}) CG_ShowHudElementSet(0, set);
  EXPECT_EQ(Times().health, 0);
  EXPECT_EQ(Times().sprint, 0);
}

TEST_F(HudSetTest, PanelsFadeStrictlyAfterTheirSettingAndNotAtZero) {
  CG_ShowHudElementSet(0, CG_HUD_SET_HEALTH);
  CG_ShowHudElementSet(0, CG_HUD_SET_COMPASS);
  At(3000);  // health fades after 2 s: exactly 2000 ms is not yet past
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().health, 1000);
  At(3001);
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().health, 0);
  At(100000);
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().compass, 1000) << "a fade of 0 keeps the panel";
}

TEST_F(HudSetTest, AHurtPlayerKeepsTheHealthPanel) {
  CG_PredictedPlayerState(0)->stats[0] = 60;
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().health, 1000);
  At(60000);
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().health, 60000);
}

TEST_F(HudSetTest, TheVoiceMenuClosesOnlyPastItsTime) {
  Times().voiceMenuOpen = 1000;
  At(3500);
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().voiceMenuOpen, 1000);
  At(3501);
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().voiceMenuOpen, 0);
}

TEST_F(HudSetTest, CommandChangesShowTheirSets) {
  struct Case {
    const char* what;
    int32_t yaw;
    int8_t forward;
    uint32_t buttons, previousButtons;
    int32_t eFlags;
    bool weapon, compass;
  };
  const Case cases[] = {
      {"turning shows the compass", 100, 0, 0, 0, 0, false, true},
      {"moving shows the compass", 0, 127, 0, 0, 0, false, true},
      {"firing shows the weapon and compass", 0, 0, 0x1, 0x1, 0, true, true},
      {"firing on a turret shows nothing", 0, 0, 0x1, 0x1, 0x800, false, false},
      {"an offhand button shows the weapon panel", 0, 0, 0x4000, 0x4000, 0, true, true},
      {"buttons 0x100, 0x200 and 0x1000 change nothing", 0, 0, 0x1300, 0, 0, false, false},
      {"another button change shows the compass", 0, 0, 0x40, 0, 0, false, true},
      {"nothing changed", 0, 0, 0x40, 0x40, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Times() = HudSetTimes{};
    PlayerState ps{};
    ps.eFlags = c.eFlags;
    UserCmd newest{}, previous{};
    newest.angles[1] = c.yaw;
    newest.forwardmove = c.forward;
    newest.buttons = c.buttons;
    previous.buttons = c.previousButtons;
    CG_CheckHudCommandActivity(0, &ps, newest, previous);
    EXPECT_EQ(Times().weapon != 0, c.weapon);
    EXPECT_EQ(Times().compass != 0, c.compass);
  }
}

TEST_F(HudSetTest, ShownTimesSurviveARendererRestartInTheirOrder) {
  Times().health = 1, Times().weapon = 2, Times().compass = 3, Times().offhand = 4, Times().sprint = 5;
  int32_t saved[5];
  CG_SaveHudSetTimes(saved);
  EXPECT_EQ(saved[0], 1);
  EXPECT_EQ(saved[4], 5);
  Times() = HudSetTimes{};
  CG_RestoreHudSetTimes(saved);
  EXPECT_EQ(Times().compass, 3);
  EXPECT_EQ(Times().offhand, 4);
}

}  // namespace

namespace {

// The 2-D pass over one frame: which of its steps ran is read from what they leave.
class HudPassTest : public HudSetTest {
 protected:
  void SetUp() override {
    HudSetTest::SetUp();
    R_InitCommandLists();
    ASSERT_NE(Dvar_FindByHash(kDraw2D), nullptr);
  }
  void TearDown() override {
    Dvar_SetBoolByHash(kDraw2D, "hudDraw2D", true);
    R_ShutdownCommandLists();
  }
  static constexpr uint32_t kDraw2D = 0xA7330EAE;  // the 2-D drawing setting
};

TEST_F(HudPassTest, ThePassUpdatesTheSetsUnlessTheHudIsOffOrFrozen) {
  struct Case {
    const char* what;
    bool draw2D;
    uint8_t pmType;
    bool updated;
  };
  const Case cases[] = {
      {"a player in the match", true, 0, true},
      {"the 2-D drawing setting off", false, 0, false},
      {"a frozen HUD draws only script elements and names", true, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetBoolByHash(kDraw2D, "hudDraw2D", c.draw2D);
    CG_PredictedPlayerState(0)->pm_type = c.pmType;
    Times() = HudSetTimes{};
    Times().voiceMenuOpen = 1;
    At(5000);
    CG_DrawHud2D(0);
    EXPECT_EQ(Times().voiceMenuOpen == 0, c.updated);
  }
}

TEST_F(HudPassTest, IntermissionStampsTheObjectivePanel) {
  CG_PredictedPlayerState(0)->pm_type = 6;
  At(7000);
  CG_DrawHud2D(0);
  EXPECT_EQ(Times().objective, 7000);
  EXPECT_TRUE(Times().objectivesShown);
}

}  // namespace
