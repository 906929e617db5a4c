// A spectator's user commands: the buttons the camera takes over, the switch between first and
// third person by the view rule, and the camera mode in which nothing is sampled.

#include "cgame/predict/cg_spectator_input.h"

#include <gtest/gtest.h>

#include "bgame/bg_state.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_team_colors.h"
#include "client/cl_cgame.h"
#include "client/cl_keys.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"

namespace {

// Index into the client's button array, used both to fake the press and to check that it was
// consumed.
constexpr int kSwitchView = 14;

class SpectatorInputTest : public ::testing::Test {
 protected:
  // Several tests call this again for each table row, so it must be repeatable: registration is
  // skipped for dvars that already exist, and every value is then written explicitly.
  void SetUp() override {
    q7test::CgTestProcess();
    if (!Dvar_FindByHash(CG_DVAR_SPECTATOR_VIEW_RULE)) Dvar_RegisterInt(CG_DVAR_SPECTATOR_VIEW_RULE, "", 0, 0, 2, 0);
    if (!Dvar_FindByHash(CG_DVAR_THIRD_PERSON)) Dvar_RegisterBool(CG_DVAR_THIRD_PERSON, "", false, 0);
    if (!Dvar_FindByHash(CG_DVAR_FIELD_OF_VIEW)) Dvar_RegisterFloat(CG_DVAR_FIELD_OF_VIEW, "", 65.0f, 65.0f, 90.0f, 0);
    CG_RegisterSpectatorDvars();
    Dvar_SetIntByHash(CG_DVAR_SPECTATOR_VIEW_RULE, "", 0);
    Dvar_SetBoolByHash(CG_DVAR_THIRD_PERSON, "", false);
    // The player's own field of view is 80 and the spectator one 65, so a test can tell which
    // value ended up in the spectator dvar.
    Dvar_SetFloatByHash(CG_DVAR_FIELD_OF_VIEW, "", 80.0f);
    Dvar_SetFloat(Fov(), 65.0f);
    CG_SetCasterView(0, false);
    CL_MaskKeyFocus(0, 0);
    CL_ClearInputButtons(0);
    ps() = PlayerState{};
    ps().pm_type = 5;
    CG_SetDetachedView(0, false);
    // Back to first person whatever a case left.
    CG_SetSpectatorThirdPerson(0, 0);
    // Leaving third person copies the player's 80 into the spectator dvar, so the 65 set earlier
    // has to be written again after the camera reset.
    Dvar_SetFloat(Fov(), 65.0f);
  }
  // The field of view and the rest are process-wide: later suites expect their defaults.
  void TearDown() override {
    for (uint32_t hash : {CG_DVAR_SPECTATOR_VIEW_RULE, CG_DVAR_THIRD_PERSON, CG_DVAR_FIELD_OF_VIEW})
      Dvar_SetFromReset(Dvar_FindByHash(hash), DVAR_SOURCE_INTERNAL);
    Dvar_SetFromReset(Fov(), DVAR_SOURCE_INTERNAL);
    CG_SetCasterView(0, false);
    CG_SetDetachedView(0, false);
    CG_SetSpectatorThirdPerson(0, 0);
  }
  // A reference into the live client state: what a test writes here is what the code under test
  // reads.
  static PlayerState& ps() { return cgameGlob[0].localPredictedState; }
  static Dvar* Fov() { return Dvar_FindByHash(Dvar_HashName(CG_DVAR_SPECTATOR_FOV)); }
  // Sets only the pressed edge, which stays set until the code under test takes it.
  static void Press(int action) { g_clInput[0].buttons[action].wasPressed = 1; }
};

TEST_F(SpectatorInputTest, TheViewRuleDecidesTheCameraOnTheNextCommand) {
  struct Case {
    int rule;
    bool pressSwitch;  // in the default camera mode the switch asks for first person
    int startThird;
    int third;         // afterwards
    float fov;
  };
  // Rule 2 forces third person even against the switch, rule 1 forces first person, and rule 0
  // leaves the camera alone unless the switch is pressed.
  const Case cases[] = {
      {2, false, 0, 1, CG_SPECTATOR_THIRD_PERSON_FOV},
      {2, true, 0, 1, CG_SPECTATOR_THIRD_PERSON_FOV},
      {1, false, 1, 0, 80.0f},  // back to the player's field of view
      {0, false, 1, 1, 65.0f},
      {0, true, 1, 0, 80.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << c.rule << " press " << c.pressSwitch);
    SetUp();
    if (c.startThird) {
      CG_SetSpectatorThirdPerson(0, 1);
      // Entering third person may itself change the field of view. Starting from 65 again lets the
      // row with rule 0 and no press show that the command wrote nothing.
      Dvar_SetFloat(Fov(), 65.0f);
    }
    Dvar_SetIntByHash(CG_DVAR_SPECTATOR_VIEW_RULE, "", c.rule);
    if (c.pressSwitch) Press(kSwitchView);
    uint32_t buttons = 0xffffffffu;
    CG_AdjustSpectatorButtons(0, &buttons);
    EXPECT_EQ(CG_GetSpectatorThirdPerson(0), c.third);
    EXPECT_FLOAT_EQ(Dvar_GetFloat(Fov()), c.fov);
  }
}

TEST_F(SpectatorInputTest, SettingTheCurrentValueLeavesTheFieldOfViewAlone) {
  // 70 is neither the 65 from the setup nor the player's 80, so a needless write would show.
  Dvar_SetFloat(Fov(), 70.0f);
  CG_SetSpectatorThirdPerson(0, 0);
  EXPECT_FLOAT_EQ(Dvar_GetFloat(Fov()), 70.0f);
  CG_SetSpectatorThirdPerson(0, 1);
  Dvar_SetFloat(Fov(), 71.0f);
  CG_SetSpectatorThirdPerson(0, 1);
  EXPECT_FLOAT_EQ(Dvar_GetFloat(Fov()), 71.0f);
  // The caster-only rule keeps everyone but a caster where they are.
  Dvar_SetBoolByHash(Dvar_HashName(CG_DVAR_CASTER_ONLY_CAMERA), CG_DVAR_CASTER_ONLY_CAMERA, true);
  CG_SetSpectatorThirdPerson(0, 0);
  EXPECT_EQ(CG_GetSpectatorThirdPerson(0), 1);
  CG_SetCasterView(0, true);
  CG_SetSpectatorThirdPerson(0, 0);
  EXPECT_EQ(CG_GetSpectatorThirdPerson(0), 0);
  // Put back by hand, because TearDown does not restore this dvar and it would outlive the test.
  Dvar_SetBoolByHash(Dvar_HashName(CG_DVAR_CASTER_ONLY_CAMERA), CG_DVAR_CASTER_ONLY_CAMERA, false);
}

TEST_F(SpectatorInputTest, WithoutAGamepadBit4ComesOnlyFromTheSwitchInFreeLook) {
  struct Case {
    uint32_t status;
    bool press;
    uint32_t expectBits;  // of 0x4 | 0x2 | 0x2000
  };
  const Case cases[] = {
      {0x20000, false, 0},
      {0x20000 | 0x10000, false, 0},
      {0x4000, true, 0},
      {0, true, 0x2000},
      {0x10000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.status << " press " << c.press);
    SetUp();
    ps().statusFlags = c.status;
    if (c.press) Press(kSwitchView);
    // Bit 4 starts out set, so every row also shows that the incoming bit is removed. With status
    // 0 and a press, 0x4 goes in and 0x2000 comes out.
    uint32_t buttons = 0x4;
    CG_AdjustSpectatorButtons(0, &buttons);
    EXPECT_EQ(buttons & 0x2006u, c.expectBits);
  }
  // Free look with the view detached: the switch sends bit 4 instead of changing the camera.
  SetUp();
  ps().statusFlags = 0x20000;
  // Must follow SetUp, which turns the detached view off.
  CG_SetDetachedView(0, true);
  Press(kSwitchView);
  uint32_t buttons = 0;
  CG_AdjustSpectatorButtons(0, &buttons);
  EXPECT_EQ(buttons & 0x4u, 0x4u);
  EXPECT_EQ(CG_GetSpectatorThirdPerson(0), 0);
  EXPECT_EQ(g_clInput[0].buttons[kSwitchView].wasPressed, 0) << "the press is taken";
  // A player who does not spectate keeps every bit.
  SetUp();
  // SetUp leaves type 5, which spectates; type 0 does not, so the three bits pass through
  // untouched.
  ps().pm_type = 0;
  buttons = 0x2006;
  CG_AdjustSpectatorButtons(0, &buttons);
  EXPECT_EQ(buttons, 0x2006u);
}

TEST_F(SpectatorInputTest, ADetachedCameraHoldsItsPitchUnlessAKillcamReplays) {
  struct Case {
    bool detached;
    uint32_t killcamMs;
    float pitch;  // afterwards, from 120
  };
  const Case cases[] = {
      {true, 0, 90.0f},
      {false, 0, 120.0f},
      {true, 2500, 120.0f},  // the replay's own camera is not clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "detached " << c.detached << " killcam " << c.killcamMs);
    SetUp();
    ps().statusFlags = 0x10000;
    // Written after SetUp, which replaces the whole player state and would wipe the killcam time.
    BG_KillcamTime(&ps()) = c.killcamMs;
    CG_SetDetachedView(0, c.detached);
    // Pitch 120 lies beyond the limit of 90, while yaw 5 must survive in every row.
    const float angles[3] = {120.0f, 5.0f, 0.0f};
    CL_SetViewAngles(0, angles);
    uint32_t buttons = 0;
    CG_AdjustSpectatorButtons(0, &buttons);
    EXPECT_FLOAT_EQ(g_clInput[0].viewAngles[0], c.pitch);
    EXPECT_FLOAT_EQ(g_clInput[0].viewAngles[1], 5.0f);
  }
}

TEST_F(SpectatorInputTest, FocusAndTheLockedCameraStopMovementSampling) {
  EXPECT_TRUE(CG_IsGameplayInputAllowed(0));
  for (const uint32_t focus : {CL_FOCUS_CONSOLE, CL_FOCUS_MENUS, CL_FOCUS_CHAT, CL_FOCUS_LUI}) {
    CL_SetKeyFocus(0, focus);
    EXPECT_FALSE(CG_IsGameplayInputAllowed(0)) << focus;
    // Clears the focus bits so that each one is tested alone.
    CL_MaskKeyFocus(0, 0);
  }
  const float angles[3] = {10, 20, 30};
  CL_SetViewAngles(0, angles);
  // The same locked-camera bit appears twice: with 0x20000 input stays allowed, without it input
  // is refused.
  ps().statusFlags = 0x10000000 | 0x20000;
  EXPECT_TRUE(CG_IsGameplayInputAllowed(0)) << "free look moves";
  ps().statusFlags = 0x10000000;
  EXPECT_FALSE(CG_IsGameplayInputAllowed(0));
  // The check is more than a query: pitch 10 and yaw 20 were set above, and only
  // CG_IsGameplayInputAllowed has run since, yet both are now zero.
  EXPECT_EQ(g_clInput[0].viewAngles[0], 0.0f);
  EXPECT_EQ(g_clInput[0].viewAngles[1], 0.0f);
}

}  // namespace
