#include "bgame/bg_mantle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/xanim.h"
#include "bg_mantle_test_assets.h"
#include "bg_pmove_moves_scene.h"
#include "bg_pmove_test_support.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_entity_types.h"
#include "core/math/math_angles.h"
#include "support/expect_error.h"

namespace {

// Where a standing player rests against a mantle wall.
constexpr float kTouchX = kPmMantleFaceX - 15.0f - CM_SURFACE_CLIP_EPSILON;
constexpr float kRestZ = CM_SURFACE_CLIP_EPSILON;
// The animations: every leaf 500 ms, a straight root motion.
constexpr int32_t kAnimMsec = 500;
constexpr float kUnit = 128.0f / 63.0f;
const char* const kOver39 = "mp_mantle_over_39";

class MantleTest : public PmoveTest {
 protected:
  void SetUp() override {
    PmoveTest::SetUp();
    db_.Start();
    RegisterMantleAnims();
    BG_InitMantleAnims(GAME_MODULE_GAME);
    ASSERT_TRUE(BG_MantleAnimsReady());
  }
  void TearDown() override {
    BG_ShutdownMantleAnims();
    db_.Stop();
    PmoveTest::TearDown();
  }

  TestAssetDatabase db_;

  void PlaceAt(float laneY) {
    ps_ = NewPlayer(kTouchX, laneY, kRestZ);
    last_ = UserCmd{};
    events_.clear();
  }

  // One 50 ms command; yaw in degrees.
  void Step(uint32_t buttons = 0, float yaw = 0.0f, int8_t forward = 0) {
    Run(Cmd(50, forward, 0, buttons, yaw));
  }

  bool Mantling() const { return (ps_->moveFlags & PMF_MANTLE) != 0; }
  int32_t Flags() const { return ps_->mantleState.mantleFlags; }
};

TEST_F(MantleTest, AMantleStartsFacingATouchedLedgeWithJump) {
  struct Case {
    const char* what;
    float laneY;
    float yaw;
    uint32_t buttons;
    int8_t forward;
    uint32_t perk1;
    uint32_t moveFlags;
    bool mantles;
    bool jumpHint;  // flag 0x200
  };
  const Case cases[] = {
      {"facing it", kPmMantleUpY, 0.0f, BUTTON_JUMP, 0, 0, 0, true, false},
      {"60 degrees off", kPmMantleUpY, 60.0f, BUTTON_JUMP, 0, 0, 0, true, false},
      {"61 degrees off", kPmMantleUpY, 61.0f, BUTTON_JUMP, 0, 0, 0, false, false},
      {"-61 degrees off", kPmMantleUpY, -61.0f, BUTTON_JUMP, 0, 0, 0, false, false},
      {"without jump", kPmMantleUpY, 0.0f, 0, 0, 0, 0, false, false},
      {"automatic mantle pushing forward", kPmMantleUpY, 0.0f, 0, 127, 1u << 28, 0, true, false},
      {"mantling disabled", kPmMantleUpY, 0.0f, BUTTON_JUMP, 0, 0, PMF_NO_MANTLE, false, false},
      {"crouched", kPmMantleUpY, 0.0f, BUTTON_JUMP | BUTTON_CROUCH, 0, 0, 0, false, false},
      {"62 high", kPmMantleHighY, 0.0f, BUTTON_JUMP, 0, 0, 0, false, true},
      {"62 high without jump", kPmMantleHighY, 0.0f, 0, 0, 0, 0, false, true},
      {"62 high, jumping disabled", kPmMantleHighY, 0.0f, 0, 0, 0, PMF_NO_JUMP, false, false},
  };
  for (const Case& c : cases) {
    PlaceAt(c.laneY);
    ps_->perks[1] = c.perk1;
    ps_->moveFlags |= c.moveFlags;
    Step(c.buttons, c.yaw, c.forward);
    EXPECT_EQ(Mantling(), c.mantles) << c.what;
    EXPECT_EQ((ps_->eFlags & EF_MANTLE) != 0, c.mantles) << c.what;
    EXPECT_EQ((Flags() & MANTLE_JUMP_REACHABLE) != 0, c.jumpHint) << c.what;
    EXPECT_EQ(Raised(EV_MANTLE_UP_MEDIUM), c.mantles) << c.what;
  }
}

TEST_F(MantleTest, AnUpMantleFollowsTheRescaledMotionOntoTheLedge) {
  PlaceAt(kPmMantleUpY);
  Step(BUTTON_JUMP);
  ASSERT_TRUE(Mantling());
  // The 40 wall is nearest to the 39 row; the ledge is 16 ahead of the player at the top.
  EXPECT_EQ(ps_->mantleState.mantleType, 3);
  EXPECT_FALSE(Flags() & MANTLE_OVER);
  // 16 units -> ceil(16 * 63 / 128) = 8 steps; a rise of 40 -> 20 steps.
  EXPECT_EQ(ps_->mantleState.mantleOffsets[0], 8);
  EXPECT_EQ(ps_->mantleState.mantleOffsets[1], 0);
  EXPECT_EQ(ps_->mantleState.mantleOffsets[2], 20);
  EXPECT_EQ(ps_->mantleState.mantleOffsets[3], 0);
  EXPECT_EQ(ps_->mantleState.mantleStateWord & MANTLE_STATE_STARTED, MANTLE_STATE_STARTED);
  const uint32_t parm = ((16384u | uint32_t{MANTLE_ANIM_UP_FIRST + 3} << 16) << 4) | kPmSurfaceType;
  for (const PmEvent& e : events_) {
    if (e.event == EV_MANTLE_UP_MEDIUM) {
      EXPECT_EQ(e.parm, parm);
    }
  }

  const float target[3] = {kTouchX + 16.0f, kPmMantleUpY, kPmMantleHeight + kRestZ};
  const float whole[2] = {8 * kUnit, 20 * kUnit};
  const float start[3] = {target[0] - whole[0], target[1], target[2] - whole[1]};
  EXPECT_NEAR(ps_->mantleState.mantleStartOrigin[0], start[0], 1e-3f);
  EXPECT_NEAR(ps_->mantleState.mantleStartOrigin[2], start[2], 1e-3f);
  // The motion is straight: 50 of 500 ms, against the 0.999 the whole is sampled at.
  const float f = 0.1f / 0.999f;
  EXPECT_NEAR(ps_->origin[0], start[0] + whole[0] * f, 1e-3f);
  EXPECT_NEAR(ps_->origin[2], start[2] + whole[1] * f, 1e-3f);
  // Far from the end without a forward move, the mantle holds still for the end animation.
  EXPECT_EQ(ps_->velocity[0], 0.0f);

  for (int i = 1; i < 9; ++i) {
    Step();
    ASSERT_TRUE(Mantling()) << i;
  }
  // The last 250 ms keep the animation's velocity: 50 ms of the motion each step.
  EXPECT_NEAR(ps_->velocity[2], whole[1] * f / 0.05f, 0.5f);
  events_.clear();
  Step();
  EXPECT_FALSE(Mantling());
  EXPECT_FALSE(ps_->eFlags & EF_MANTLE);
  EXPECT_TRUE(Flags() & MANTLE_ENDED);
  EXPECT_NEAR(ps_->origin[0], target[0], 1e-3f);
  EXPECT_NEAR(ps_->origin[2], target[2], 1e-3f);
  // Room to stand at the top: the mantle stands him up as it ends.
  EXPECT_TRUE(Raised(EV_STANCE_FORCE_STAND));
  EXPECT_FALSE(Raised(EV_STANCE_FORCE_CROUCH));
  // He leaves with the animation's upward speed, lands on the top and walks on.
  Hold(400, 127);
  EXPECT_EQ(ps_->groundEntityNum, CM_ENTITY_WORLD);
  EXPECT_GT(ps_->origin[0], target[0] + 5.0f);
  EXPECT_NEAR(ps_->origin[2], target[2], 1e-3f);
}

TEST_F(MantleTest, ALowRoofCrouchesTheMantle) {
  PlaceAt(kPmMantleLowRoofY);
  Step(BUTTON_JUMP);
  ASSERT_TRUE(Mantling());
  EXPECT_EQ(Flags() & (MANTLE_CROUCH_THROUGH | MANTLE_CROUCH_AT_CONTACT | MANTLE_STAND_AT_END),
            MANTLE_CROUCH_THROUGH | MANTLE_CROUCH_AT_CONTACT);
  // A crouching mantle may not start a sprint.
  EXPECT_TRUE(BG_SprintStartBlocked(ps_.get(), 127, BUTTON_SPRINT));
  Hold(kAnimMsec - 50);
  EXPECT_FALSE(Mantling());
  // Without a "contact" notetrack the crouch comes at the end.
  EXPECT_TRUE(Raised(EV_STANCE_FORCE_CROUCH));
  EXPECT_FALSE(Raised(EV_STANCE_FORCE_STAND));
  EXPECT_FALSE(Flags() & MANTLE_CROUCH_THROUGH);
}

TEST_F(MantleTest, OverMantlesVaultWhereTheFarSideIsOpen) {
  struct Case {
    float laneY;
    bool over;
  };
  // A thin wall with floor behind it, and a deep one whose far side is level with the ledge.
  const Case cases[] = {{kPmMantleOverY, true}, {kPmMantleLevelY, false}};
  for (const Case& c : cases) {
    PlaceAt(c.laneY);
    Step(BUTTON_JUMP);
    ASSERT_TRUE(Mantling()) << c.laneY;
    EXPECT_EQ((Flags() & MANTLE_OVER) != 0, c.over) << c.laneY;
    EXPECT_EQ(Raised(EV_MANTLE_OVER_MEDIUM), c.over);
    EXPECT_EQ(Raised(EV_MANTLE_UP_MEDIUM), !c.over);
    // Without a "falling" notetrack the over animation runs to its end, with no drop.
    EXPECT_FALSE(Flags() & MANTLE_OVER_DROP);
    EXPECT_EQ(BG_GetMantleDuration(ps_.get()), c.over ? 2 * kAnimMsec : kAnimMsec);
    EXPECT_EQ(BG_GetMantleAnim(ps_.get()),
              (c.over ? MANTLE_ANIM_OVER_FIRST : MANTLE_ANIM_UP_FIRST) + 3);
  }
  // The vault: 30 past the ledge (standing still), 18 down, quantised to 15 and 9 steps.
  PlaceAt(kPmMantleOverY);
  Step(BUTTON_JUMP);
  EXPECT_EQ(ps_->mantleState.mantleOffsets[1], 15);
  EXPECT_EQ(ps_->mantleState.mantleOffsets[3], 9);
  Hold(2 * kAnimMsec - 50);
  EXPECT_FALSE(Mantling());
  EXPECT_NEAR(ps_->origin[0], kTouchX + 16.0f + 30.0f, 1e-3f);
  EXPECT_NEAR(ps_->origin[2], kPmMantleHeight + kRestZ - 18.0f, 1e-3f);
  // Beyond the wall he falls to the floor.
  Hold(500);
  EXPECT_EQ(ps_->groundEntityNum, CM_ENTITY_WORLD);
  EXPECT_GT(ps_->origin[0], kPmMantleFaceX + kPmMantleThin);
}

TEST_F(MantleTest, TheViewYawStaysWithin60OfTheMantle) {
  PlaceAt(kPmMantleUpY);
  // Without a weapon the lean moves at its default rates.
  ps_->weapon = 0;
  ps_->lean = 0.3f;
  Step(BUTTON_JUMP);
  ASSERT_TRUE(Mantling());
  const float lean = ps_->lean;
  EXPECT_LT(lean, 0.3f);
  Step(BUTTON_LEAN_LEFT, 75.0f);
  EXPECT_NEAR(ps_->viewAngles[YAW], 60.0f, 1e-3f);
  EXPECT_NEAR(ps_->deltaAngles[YAW], -15.0f, 0.01f);
  // No lean update while mantling.
  EXPECT_EQ(ps_->lean, lean);
  // The next command with the same yaw stays at the limit.
  Step(0, 75.0f);
  EXPECT_NEAR(ps_->viewAngles[YAW], 60.0f, 1e-3f);
}

TEST_F(MantleTest, APlaybackSpeedShortensTheMantle) {
  PlaceAt(kPmMantleUpY);
  Step(BUTTON_JUMP);
  ps_->mantleState.mantleSpeedValue = 15;  // rate 1.5: 500 ms in 334
  EXPECT_EQ(BG_GetMantleRate(ps_.get()), 1.5f);
  Hold(250);
  EXPECT_TRUE(Mantling());
  Hold(50);
  EXPECT_FALSE(Mantling());
}

TEST_F(MantleTest, TheNetworkedWordsDecodeIntoUnits) {
  PlaceAt(kPmMantleOverY);
  Step(BUTTON_JUMP);
  MantleDecoded d{};
  ASSERT_TRUE(BG_DecodeMantleState(&ps_->mantleState.mantleStateWord, &d));
  EXPECT_EQ(d.stateWord, MANTLE_STATE_STARTED);
  EXPECT_EQ(d.rate, 1.0f);
  EXPECT_NEAR(d.offsets[0], 8 * kUnit, 1e-4f);
  EXPECT_NEAR(d.offsets[1], 15 * kUnit, 1e-4f);
  EXPECT_NEAR(d.offsets[2], 20 * kUnit, 1e-4f);
  EXPECT_NEAR(d.offsets[3], 9 * kUnit, 1e-4f);
  const int32_t idle[7] = {0, 15, 1, 2, 3, 4, 2};
  EXPECT_FALSE(BG_DecodeMantleState(idle, &d));
}

TEST_F(MantleTest, TheWeaponStaysUsableOnLowLedgesOnly) {
  struct Case {
    uint32_t moveFlags;
    int32_t type;
    bool allowed;
  };
  const Case cases[] = {{0, 0, true},          {PMF_MANTLE, 0, false}, {PMF_MANTLE, 4, false},
                        {PMF_MANTLE, 5, true}, {PMF_MANTLE, 6, true}};
  for (const Case& c : cases) {
    ps_->moveFlags = c.moveFlags;
    ps_->mantleState.mantleType = c.type;
    EXPECT_EQ(BG_MantleAllowsWeapon(ps_.get()), c.allowed) << c.type;
  }
  ps_->moveFlags = 0;
  EXPECT_EQ(BG_GetMantleDuration(ps_.get()), 0);
  EXPECT_EQ(BG_GetMantleRate(ps_.get()), 1.0f);
}

TEST_F(MantleTest, LedgeTypesAndQuantisedOffsets) {
  struct TypeCase {
    float rise;
    int type;
  };
  // Nearest row; a tie keeps the higher one.
  const TypeCase types[] = {{40, 3}, {42, 2}, {54, 0}, {21, 6}, {100, 0}, {0, 6}, {30, 4}};
  for (const TypeCase& c : types) EXPECT_EQ(BG_GetMantleType(10.0f, 10.0f + c.rise), c.type) << c.rise;

  struct OffsetCase {
    float dx, dz;
    int32_t steps, vertical;
  };
  const OffsetCase offsets[] = {{16, 40, 8, 20}, {0, 0, 0, 0}, {300, 200, 63, 63}, {1, -18, 1, 9}};
  for (const OffsetCase& c : offsets) {
    float a[3] = {100.0f - c.dx, 50.0f, 7.0f};
    const float b[3] = {100.0f, 50.0f, 7.0f + c.dz};
    int32_t h = -1, v = -1;
    const float units = BG_QuantizeMantleOffset(a, b, &h, &v);
    EXPECT_EQ(h, c.steps) << c.dx;
    EXPECT_EQ(v, c.vertical) << c.dz;
    EXPECT_NEAR(units, c.vertical * kUnit, 1e-4f);
    // a moves back along a-b to the quantised distance from b.
    EXPECT_NEAR(a[0], c.dx == 0.0f ? 100.0f - c.dx : 100.0f - c.steps * kUnit, 1e-3f);
    EXPECT_EQ(a[1], 50.0f);
    EXPECT_EQ(a[2], 7.0f);
  }
}

TEST_F(MantleTest, ABrokenOverAnimationIsADropError) {
  BG_ShutdownMantleAnims();
  TestReplaceAnim({kOver39, kAnimMsec / 1000.0f, false, {}, {}, {}, {16.0f, 0.0f, -25.0f}});
  Q7_EXPECT_COM_ERROR(BG_InitMantleAnims(GAME_MODULE_GAME), ERR_DROP,
                      "Mantle anim [mp_mantle_over_39] has Z translation -24.975000, should be "
                      "-18.000000\n");
  EXPECT_FALSE(BG_MantleAnimsReady());
  // No mantle without the animations.
  PlaceAt(kPmMantleUpY);
  Step(BUTTON_JUMP);
  EXPECT_FALSE(Mantling());

  // With a "ledge" notetrack the drop is measured instead of checked.
  TestReplaceAnim({kOver39, kAnimMsec / 1000.0f, false, {{"ledge", 0.5f}}, {}, {}, {16.0f, 0.0f, -25.0f}});
  BG_InitMantleAnims(GAME_MODULE_GAME);
  EXPECT_TRUE(BG_MantleAnimsReady());
}

TEST_F(MantleTest, AFallingNotetrackEndsADropMantleWhereTheStandingBoxFits) {
  BG_ShutdownMantleAnims();
  TestReplaceAnim({kOver39, kAnimMsec / 1000.0f, false, {{"falling", 0.9f}}, {}, {}, {16.0f, 0.0f, -18.0f}});
  BG_InitMantleAnims(GAME_MODULE_GAME);
  PlaceAt(kPmMantleOverY);
  Step(BUTTON_JUMP);
  ASSERT_TRUE(Mantling());
  EXPECT_EQ(Flags() & (MANTLE_OVER | MANTLE_OVER_DROP), MANTLE_OVER | MANTLE_OVER_DROP);
  EXPECT_TRUE(ps_->mantleState.mantleStateWord & MANTLE_STATE_SPRINT_ENDED);
  // Up 500 ms, then the over animation to its "falling" note at 0.9 of it: 950 ms in all.
  Hold(850);
  EXPECT_TRUE(Mantling());
  Step();
  EXPECT_FALSE(Mantling());
  EXPECT_NEAR(ps_->origin[2], kPmMantleHeight + kRestZ - 0.9f * 18.0f, 0.2f);
  // A drop mantle ends in the air and falls on.
  EXPECT_EQ(ps_->groundEntityNum, BG_ENTITY_NONE);
}

}  // namespace

namespace {

// A script's check from where the player stands, without moving him: a ledge 40 up, a 62-high
// wall only over a drop allowance, the state checks only when asked for.
TEST_F(MantleTest, TheScriptCheckFindsLedgesWithoutStartingAMantle) {
  struct Case {
    const char* what;
    float laneY;
    bool stateChecks;
    float maxDrop;
    uint32_t moveFlags;
    int32_t eFlags;
    int result;
    bool over;
  };
  const Case cases[] = {
      {"a 40-high ledge", kPmMantleUpY, true, 0.0f, 0, 0, MANTLE_LEDGE_NOW, false},
      {"an over ledge", kPmMantleOverY, true, 0.0f, 0, 0, MANTLE_LEDGE_NOW, true},
      {"62 high", kPmMantleHighY, true, 0.0f, 0, 0, MANTLE_LEDGE_NONE, false},
      {"62 high with 20 of drop", kPmMantleHighY, true, 20.0f, 0, 0, MANTLE_LEDGE_BY_JUMP, false},
      {"mantling forbidden", kPmMantleUpY, false, 0.0f, PMF_NO_MANTLE, 0, MANTLE_LEDGE_NONE, false},
      {"crouched, with state checks", kPmMantleUpY, true, 0.0f, 0, EF_CROUCHING, MANTLE_LEDGE_NONE, false},
      {"crouched, without them", kPmMantleUpY, false, 0.0f, 0, EF_CROUCHING, MANTLE_LEDGE_NOW, false},
  };
  for (const Case& c : cases) {
    PlaceAt(c.laneY);
    ps_->moveFlags |= c.moveFlags;
    ps_->eFlags |= c.eFlags;
    const PlayerState before = *ps_;
    MantleLedge ledge;
    EXPECT_EQ(BG_CheckMantle(ps_.get(), GAME_MODULE_GAME, c.stateChecks, MASK_PLAYER_ALIVE, c.maxDrop, &ledge),
              c.result)
        << c.what;
    if (c.result == MANTLE_LEDGE_NOW) {
      EXPECT_NEAR(ledge.ledgePoint[2], kPmMantleHeight, 0.5f) << c.what;
      EXPECT_EQ((ledge.flags & MANTLE_OVER) != 0, c.over) << c.what;
    }
    EXPECT_FALSE(Mantling()) << c.what;
    EXPECT_EQ(std::memcmp(&before, ps_.get(), sizeof(before)), 0) << c.what;
  }
  // A script's drop too large for 20 more to move the height still ends, trying the same
  // bounded heights however large it is.
  PlaceAt(kPmMantleHighY);
  MantleLedge ledge;
  const int huge = BG_CheckMantle(ps_.get(), GAME_MODULE_GAME, true, MASK_PLAYER_ALIVE, 1e30f, &ledge);
  EXPECT_EQ(BG_CheckMantle(ps_.get(), GAME_MODULE_GAME, true, MASK_PLAYER_ALIVE, INFINITY, &ledge), huge);
}

}  // namespace
