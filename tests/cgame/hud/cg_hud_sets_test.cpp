// The HUD element sets: when a set's panels are stamped as shown, when a panel fades, which
// user-command changes show which set, and the voice menu's timeout.

#include "cgame/hud/cg_hud_sets.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_pmove.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_indicators.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/hud/cg_weapon_panel_fixture.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "support/cmd_list_text.h"

namespace {

// Drives the HUD set code through two pieces of shared state, the active frame's clock and the
// record of shown times. A test moves the clock, calls the show, update or command-activity
// function or the whole 2-D pass, and reads which times changed; 0 stands for a panel that is not
// up. HudSetTest starts each test at time 1000 with no panel shown, HudPassTest adds the command
// lists that CG_DrawHud2D writes to, and ClipLowTest registers weapons with their own low-ammo
// settings.
class HudSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    *CG_GetHudSetTimes() = HudSetTimes{};
    // The panels' fade settings as registered, whatever a test before set them to.
    const CgHudDvars& hud = CG_GetHudDvars();
    for (const Dvar* fade :
         {hud.weaponFadeTime, hud.healthFadeTime, hud.compassFadeTime, hud.offhandFadeTime, hud.sprintFadeTime}) {
      // The settings are handed out as const pointers, so the cast is needed to put them back.
      Dvar_SetFromReset(const_cast<Dvar*>(fade), DVAR_SOURCE_INTERNAL);
    }
    PlayerState* ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    // Health equal to its maximum keeps the update from restamping the health panel, which the
    // fade test must see run out.
    ps->stats[0] = ps->stats[1] = 100;
    At(1000);
  }
  // Moves the active frame's clock alone. Tests that record damage also set cgameGlob's time.
  void At(int32_t time) { CG_GetActiveFrameState(0)->time = time; }
  static HudSetTimes& Times() { return *CG_GetHudSetTimes(); }
};

TEST_F(HudSetTest, ShowingASetStampsItsPanelsUnlessAlreadyStampedFromNowOn) {
  CG_ShowHudElementSet(0, CG_HUD_SET_WEAPON);
  EXPECT_EQ(Times().weapon, 1000);
  EXPECT_EQ(Times().offhand, 1000);
  // The weapon set stamps the weapon and offhand panels together and leaves the compass alone.
  EXPECT_EQ(Times().compass, 0);
  At(1500);
  CG_ShowHudElementSet(0, CG_HUD_SET_WEAPON_BUTTON);
  EXPECT_EQ(Times().weapon, 1500) << "repeated activity keeps the panel up";
  // A stamp ahead of the clock, 9000 against 1500, must not be pulled back to the present.
  Times().compass = 9000;
  CG_ShowHudElementSet(0, CG_HUD_SET_COMPASS);
  EXPECT_EQ(Times().compass, 9000);
  // Set numbers below zero, at the count or past it must be ignored and stamp nothing.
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
  // 3001 - 1000 is 2001 ms, the first millisecond past the 2000 ms setting.
  At(3001);
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().health, 0);
  At(100000);
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().compass, 1000) << "a fade of 0 keeps the panel";
}

// Nothing shows the health panel here: the update stamps it by itself while health, 60 of 100, is
// below the maximum.
TEST_F(HudSetTest, AHurtPlayerKeepsTheHealthPanel) {
  CG_PredictedPlayerState(0)->stats[0] = 60;
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().health, 1000);
  // 59 seconds is far beyond the health fade, so the panel stays only because each update stamps
  // it anew.
  At(60000);
  CG_UpdateHudElementSets(0);
  EXPECT_EQ(Times().health, 60000);
}

// The limit is 2500 ms and strict: opened at 1000, the menu is still open at 3500 and closed at
// 3501.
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
  // Firing and the offhand button have the same buttons in both commands, so holding them is
  // enough to show a set. The 0x40 rows need a change: pressed since the last command it shows the
  // compass, held it does nothing. 0x1300 is 0x1000, 0x200 and 0x100 together, a change that is
  // ignored. The turret flag 0x800 silences even the fire button.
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
    // Cleared for each case, so a time that is not 0 was stamped by this call; the clock still
    // stands at 1000.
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

// The saved array runs health, weapon, compass, offhand, sprint. Five different values make a
// swapped pair show up.
TEST_F(HudSetTest, ShownTimesSurviveARendererRestartInTheirOrder) {
  Times().health = 1, Times().weapon = 2, Times().compass = 3, Times().offhand = 4, Times().sprint = 5;
  int32_t saved[5];
  CG_SaveHudSetTimes(saved);
  EXPECT_EQ(saved[0], 1);
  EXPECT_EQ(saved[4], 5);
  // Wiped in between, so the values read below can only have come from the array.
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
    // Without a registered setting behind this hash, turning drawing off below would prove
    // nothing.
    ASSERT_NE(Dvar_FindByHash(kDraw2D), nullptr);
  }
  void TearDown() override {
    // The setting outlives the fixture, and a test may have left it off, which would blank the
    // pass for later ones.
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
    // Serves as a probe: opened at 1 and looked at in 5000, the menu is past its 2500 ms, so it
    // closes exactly when the pass runs the set update.
    Times().voiceMenuOpen = 1;
    At(5000);
    CG_DrawHud2D(0);
    EXPECT_EQ(Times().voiceMenuOpen == 0, c.updated);
  }
}

// The damage is recorded once and the clock stands still, so the tint is equally due in both
// rounds and only the killcam can account for its absence.
TEST_F(HudPassTest, AKillcamHidesTheDamageTint) {
  ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
  CG_ResetServerHandlerState(0);  // the HUD shows
  ClientGameGlobals& cgs = cgameGlob[0];
  auto* const saved = cgs.nextSnapshot;
  cgs.nextSnapshot = &cgs.snapshots[0];
  cgs.time = 5000;
  At(5000);
  CG_DamageFeedback(0, true, 45.0f, CG_HIT_KIND_STUN, 50);
  for (bool killcam : {false, true}) {
    SCOPED_TRACE(killcam ? "in a killcam" : "playing");
    KillcamState* k = CG_GetKillcamState(0);
    k->active = killcam ? 1u : 0u;
    k->kind = killcam ? CG_KILLCAM_PLAYER : CG_KILLCAM_NONE;
    // A fresh list for each round, or the tint drawn while playing would be counted again in the
    // killcam.
    R_ShutdownCommandLists();
    R_InitCommandLists();
    CG_DrawHud2D(0);
    int tints = 0;
    for (const GfxCmdDrawPic& p : q7test::CmdListCommands<GfxCmdDrawPic>(R_GetCurrentCommandList(), RC_DRAW_PIC)) {
      // On the 640 x 480 mapping the tint is the picture that covers the whole screen, so its size
      // identifies it.
      tints += p.w == 640.0f && p.h == 480.0f;
    }
    EXPECT_EQ(tints, killcam ? 0 : 1);
  }
  *CG_GetKillcamState(0) = KillcamState{};
  // The client globals are shared by the whole process, so the pointer and the killcam state are
  // put back.
  cgs.nextSnapshot = saved;
}

TEST_F(HudPassTest, IntermissionStampsTheObjectivePanel) {
  CG_PredictedPlayerState(0)->pm_type = 6;
  At(7000);
  CG_DrawHud2D(0);
  EXPECT_EQ(Times().objective, 7000);
  EXPECT_TRUE(Times().objectivesShown);
}

// The clip's low-ammo test reads the weapon's own fraction and switch, and a low clip brings the
// weapon panel up.
class ClipLowTest : public q7test::WeaponPanelTest {
 protected:
  // The weapon's name doubles as its ammunition names, so no two of these weapons share
  // ammunition. The warning switch is stored inverted: 1 turns the warning off.
  WeaponValue Gun(const char* name, int clip, float fraction, bool warningOff = false) {
    WeaponBuilder b(name);
    b.Ammo(name, name);
    b.Int(offsetof(WeaponDef, clipSize), clip);
    b.Int(offsetof(WeaponDef, maxAmmo), 999);
    b.Float(WEAPON_KEY_LOW_AMMO_FRACTION, fraction);
    b.Byte(WEAPON_KEY_NO_LOW_AMMO_WARNING, warningOff ? 1 : 0);
    return Add(b);
  }
};

TEST_F(ClipLowTest, TheClipIsLowByTheWeaponsOwnFractionAndSwitch) {
  struct Case {
    const char* what;
    int clipSize;
    float fraction;
    bool warningOff;
    int clip;
    bool low;
  };
  // The limit is clip size times fraction and is itself low: 30 x 0.2 = 6, so 6 is low and 7 is
  // not. With the cap, 2000 x 0.5 becomes 999 x 0.5 = 499.5 and 600 is not low, though it would be
  // against 1000. In the last row 1500 rounds also count as 999, which equals the limit of 999 x
  // 1.0.
  const Case cases[] = {
      {"a fifth of 30 is 6: low", 30, 0.2f, false, 6, true},
      {"one round more is not", 30, 0.2f, false, 7, false},
      {"the weapon's own fraction", 30, 0.5f, false, 15, true},
      {"the warning off: never low, even empty", 30, 0.2f, true, 0, false},
      {"no fraction: low only when empty", 30, 0.0f, false, 0, true},
      {"no fraction, one round left", 30, 0.0f, false, 1, false},
      {"a negative clip is never low", 30, 0.2f, false, -1, false},
      {"a weapon without a clip is never low", 0, 0.2f, false, 0, false},
      {"a clip size past 999 counts as 999", 2000, 0.5f, false, 600, false},
      {"so does the ammunition", 2000, 1.0f, false, 1500, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter gives each case its own weapon, q7_cliplow0_mp, q7_cliplow1_mp and so on, with
    // its own numbers.
    const WeaponValue w = Gun(("q7_cliplow" + std::to_string(n++) + "_mp").c_str(), c.clipSize, c.fraction, c.warningOff);
    Ps() = PlayerState{};
    Give(0, w, c.clip, 90);
    EXPECT_EQ(CG_IsClipLow(&Ps(), w, false, 0), c.low);
  }
}

// Rifle and launcher both have an empty clip, so the two answers can differ only through the
// definition that is read.
TEST_F(ClipLowTest, TheAlternateModeReadsItsOwnDefinition) {
  Keep(WeaponBuilder("q7_cliplow_gl_mp")
           .Int(1360, WEAPINVENTORY_ALTMODE)
           .Ammo("q7_cliplow_gl_mp", "q7_cliplow_gl_mp")
           .Int(offsetof(WeaponDef, clipSize), 1)
           .Flag(WEAPON_KEY_NO_LOW_AMMO_WARNING))
      .Register();
  WeaponBuilder rifle("q7_cliplow_ar_mp");
  rifle.Ammo("q7_cliplow_ar_mp", "q7_cliplow_ar_mp").AltWeapon("q7_cliplow_gl_mp");
  rifle.Int(offsetof(WeaponDef, clipSize), 30).Float(WEAPON_KEY_LOW_AMMO_FRACTION, 0.2f);
  const WeaponValue w = Add(rifle);
  Ps().weapons[0] = w;
  for (int slot = 0; slot < 2; slot++) {
    const bool alt = slot == 1;
    // Clips are found by key, so each mode's record carries the clip type of that mode: the
    // rifle's in slot 0, the launcher's in slot 1.
    Ps().clipRecords[slot].key = BG_GetWeaponClipType(w, alt);
    Ps().clipRecords[slot].clip[0] = 0;
  }
  EXPECT_TRUE(CG_IsClipLow(&Ps(), w, false, 0));
  EXPECT_FALSE(CG_IsClipLow(&Ps(), w, true, 0)) << "the launcher's warning is off";
}

TEST_F(ClipLowTest, ALowClipShowsTheWeaponPanel) {
  // The two weapons differ only in the warning switch.
  const WeaponValue quiet = Gun("q7_cliplow_quiet_mp", 30, 0.2f, true);
  const WeaponValue loud = Gun("q7_cliplow_loud_mp", 30, 0.2f);
  for (WeaponValue w : {quiet, loud}) {
    SCOPED_TRACE(w == loud ? "warning on" : "warning off");
    *CG_GetHudSetTimes() = HudSetTimes{};
    CG_GetActiveFrameState(0)->time = 5000;
    Ps() = PlayerState{};
    // Clearing the player also cleared the health that the fixture gave.
    Ps().stats[0] = Ps().stats[1] = 100;
    Ps().weapon = w;
    // 3 rounds of 30 are under the limit of 6, so the clip is low for both weapons.
    Give(0, w, 3, 900);  // stock that is not low
    CG_UpdateHudElementSets(0);
    EXPECT_EQ(CG_GetHudSetTimes()->weapon, w == loud ? 5000 : 0);
  }
}

}  // namespace
