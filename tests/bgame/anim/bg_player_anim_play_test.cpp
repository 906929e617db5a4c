#include <gtest/gtest.h>

#include <cmath>

#include "bgame/anim/player_anim_test_support.h"
#include "bgame/bg_state.h"

namespace {

constexpr int kStates0 = 1;
constexpr int kEvents = 4;

// Directions 1 2 3 4 6 7 8 9 as slots 0..7.
enum { D1, D2, D3, D4, D6, D7, D8, D9 };

TEST(AimWeights, EightDirectionsFromDownLeftRightUp) {
  const struct {
    float d, l, r, u;
    int a, b;  // the two directions that carry weight (b -1: one)
    float ma, wa, mb, wb;
  } cases[] = {
      // A yaw of 35 degrees against the standard scale 70 and the strafe scale 30 (capped at 1).
      {0, 0.5f, 0, 0, D4, -1, 0.5f, 1, 0, 0},
      {0, 1.0f, 0, 0, D4, -1, 1.0f, 1, 0, 0},
      {0, 0, 0.25f, 0, D6, -1, 0.25f, 1, 0, 0},
      {0.5f, 0, 0, 0, D2, -1, 0.5f, 1, 0, 0},
      {0.5f, 0, 0.25f, 0, D3, D2, 0.5f, 0.5f, 0.5f, 0.5f},
      {0.25f, 0, 0.5f, 0, D3, D6, 0.5f, 0.5f, 0.5f, 0.5f},
      {0.8f, 0.2f, 0, 0, D1, D2, 0.8f, 0.25f, 0.8f, 0.75f},
      {0.2f, 0.8f, 0, 0, D1, D4, 0.8f, 0.25f, 0.8f, 0.75f},
      {0, 0, 0, 0.6f, D8, -1, 0.6f, 1, 0, 0},
      {0, 0, 0.3f, 0.6f, D9, D8, 0.6f, 0.5f, 0.6f, 0.5f},
      {0, 0, 0.6f, 0.3f, D9, D6, 0.6f, 0.5f, 0.6f, 0.5f},
      {0, 0.3f, 0, 0.6f, D7, D8, 0.6f, 0.5f, 0.6f, 0.5f},
      {0, 0.6f, 0, 0.3f, D7, D4, 0.6f, 0.5f, 0.6f, 0.5f},
  };
  for (const auto& c : cases) {
    float m[8];
    float w[8];
    BG_ComputeAimWeights(c.d, c.l, c.r, c.u, m, w);
    for (int i = 0; i < 8; i++) {
      SCOPED_TRACE(testing::Message() << c.d << " " << c.l << " " << c.r << " " << c.u << " slot " << i);
      if (i == c.a) {
        EXPECT_FLOAT_EQ(m[i], c.ma);
        EXPECT_FLOAT_EQ(w[i], c.wa);
      } else if (i == c.b) {
        EXPECT_FLOAT_EQ(m[i], c.mb);
        EXPECT_FLOAT_EQ(w[i], c.wb);
      } else {
        EXPECT_EQ(m[i], 0.0f);
        EXPECT_EQ(w[i], 0.0f);
      }
    }
  }
}

class PlayerAnimPlayTest : public PlayerAnimTest {
 protected:
  void SetUp() override {
    PlayerAnimTest::SetUp();
    Spec("walk", 1.0f, true);
    Spec("run", 0.8f, true);
    Spec("run_slow_blend", 0.8f, true);
    Spec("crouch_run", 0.8f, true);
    Spec("idle_long", 2.0f, true);
    SetFile(kStates0, R"(animations
state COMBAT
{
  IDLE
  {
    default
    {
      BOTH idle_long
    }
  }
  WALK
  {
    default
    {
      LEGS walk
    }
  }
  RUN
  {
    default
    {
      LEGS run
      LEGS run_slow_blend blendtime 300
    }
  }
  RUNCR
  {
    default
    {
      LEGS crouch_run
    }
  }
}
)");
    SetFile(kEvents, "events\nDEATH\n{\ndefault\n{\nBOTH death_a\n}\n}\n");
    Load();
    obj_ = ServerObj(tree_);
    ci_ = BG_GetClientInfo(0);
    ci_->dobj = obj_;
    Module()->times = {1000, 1000, 50};
  }
  static PlayerAnimModule* Module() { return BG_GetCurrentPlayerAnimModule(); }
  uint32_t I(const char* name) { return static_cast<uint32_t>(Index(name)); }
  DObj* obj_ = nullptr;
  ClientInfo* ci_ = nullptr;
  EntityState es_{};
};

TEST_F(PlayerAnimPlayTest, FreshPlayerShowsItsFirstLegsAnimationAtOnce) {
  EXPECT_TRUE(BG_SetLerpFrameAnimation(0, ci_, &ci_->legs, I("walk"), &es_));
  EXPECT_EQ(ci_->legs.blendTime, 0);
  EXPECT_EQ(XAnim_GetGoalWeight(obj_->tree, Index("walk")), 1.0f);
}

TEST_F(PlayerAnimPlayTest, WalkToRunCarriesThePhaseAndBlends) {
  const struct {
    const char* to;
    int32_t eFlags;
    int blend;
  } cases[] = {{"run", 0, 120}, {"run", 0x8, 250}, {"run_slow_blend", 0, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    ci_->legs = AnimLerpState{};
    es_.eFlags = c.eFlags;
    BG_SetLerpFrameAnimation(0, ci_, &ci_->legs, I("walk"), &es_);
    XAnim_SetTime(obj_->tree, Index("walk"), 0.375f);
    BG_SetLerpFrameAnimation(0, ci_, &ci_->legs, I(c.to) | ANIM_TOGGLE_BIT, &es_);
    EXPECT_EQ(ci_->legs.blendTime, c.blend);
    EXPECT_FLOAT_EQ(XAnim_GetTime(obj_->tree, Index(c.to)), 0.375f);
    EXPECT_EQ(XAnim_GetGoalWeight(obj_->tree, Index("walk")), 0.0f);
  }
}

TEST_F(PlayerAnimPlayTest, StanceChangeHoldsBlendsForItsRemainder) {
  BG_SetLerpFrameAnimation(0, ci_, &ci_->legs, I("run"), &es_);
  BG_SetLerpFrameAnimation(0, ci_, &ci_->legs, I("crouch_run"), &es_);
  EXPECT_EQ(ci_->stanceChangeTime, 1400);
  EXPECT_EQ(ci_->legs.blendTime, 400);
  Module()->times.animTime = 1300;  // 100 ms of it remain, less than the crouched pair's 250
  BG_SetLerpFrameAnimation(0, ci_, &ci_->legs, I("crouch_run") | ANIM_TOGGLE_BIT, &es_);
  EXPECT_EQ(ci_->legs.blendTime, 250);  // both crouched
}

TEST_F(PlayerAnimPlayTest, DeathWithoutTheFlagShowsTheLastFrame) {
  BG_SetLerpFrameAnimation(0, ci_, &ci_->legs, I("walk"), &es_);
  BG_SetLerpFrameAnimation(0, ci_, &ci_->legs, I("death_a"), &es_);
  EXPECT_FLOAT_EQ(XAnim_GetTime(obj_->tree, Index("death_a")), 1.0f);
  EXPECT_EQ(XAnim_GetGoalWeight(obj_->tree, Index("death_a")), 1.0f);
}

TEST_F(PlayerAnimPlayTest, IdleCyclesStartApartPerClient) {
  Module()->times.animTime = 0;
  uint32_t anim = 0;
  float fraction = 0;
  // ((client + 1) x 12345 ms) mod (2.0 - 0.1) s, over the length of 2 s.
  BG_ChooseIdleTwitch(0, ci_, I("idle_long"), &anim, &fraction);
  EXPECT_EQ(anim, I("idle_long"));
  EXPECT_NEAR(fraction, (12.345 - 6 * 1.9) / 2.0, 1e-5);
  BG_ChooseIdleTwitch(1, ci_, I("idle_long"), &anim, &fraction);
  EXPECT_NEAR(fraction, (24.690 - 12 * 1.9) / 2.0, 1e-5);
}

TEST_F(PlayerAnimPlayTest, SwingAngleStepsAndClamps) {
  Module()->times.frameTime = 50;
  const struct {
    float destination, clamp, speed, angle;
    float expected;
    uint32_t swinging;
  } cases[] = {
      {10, 90, 0.1f, 0, 2.5f, 1},      // 50 x max(0.5, 0.5) x 0.1
      {100, 90, 0.1f, 0, 25.0f, 1},    // 50 x (100 x 0.05) x 0.1
      {100, 30, 0.1f, 0, 70.0f, 1},    // the same step, then clamped to 100 - 30
      {1, 90, 0.1f, 0, 1.0f, 0},       // the step reaches it
      {350, 90, 0.1f, 10, 5.0f, 1},    // the short way round: 20 back
      {0, 0, 0.1f, 30, 0.0f, 1},       // clamp 0 holds it at the destination
  };
  for (const auto& c : cases) {
    float angle = c.angle;
    uint32_t swinging = 0;
    BG_SwingAngle(c.destination, 0.0f, c.clamp, c.speed, &angle, &swinging);
    EXPECT_NEAR(angle, c.expected, 1e-4f) << c.destination << " from " << c.angle;
    EXPECT_EQ(swinging, c.swinging) << c.destination;
  }
}

TEST_F(PlayerAnimPlayTest, PerFrameUpdateStartsLegsAndScalesTheRate) {
  ci_->legsAnim = I("run");
  es_.pos.trBase[0] = 0;
  BG_UpdatePlayerAnimation(-1, &es_, ci_, nullptr, nullptr, 1000, false, false, true);
  EXPECT_EQ(ci_->legs.animation, I("run"));
  EXPECT_EQ(ci_->legsStartTime, 1000);
  EXPECT_EQ(ci_->legs.rate, 1.0f);
  // 100 ms later the entity moved half the animation's own speed.
  DObj_UpdateServerWeights(obj_, 0.1f);
  const float speed = A("run").speed;
  es_.pos.trBase[0] = speed * 0.5f * 0.1f;
  Module()->times.time = 1100;
  BG_UpdatePlayerAnimation(-1, &es_, ci_, nullptr, nullptr, 1100, false, false, true);
  EXPECT_NEAR(ci_->legs.rate, 0.5f, 1e-4f);
  EXPECT_NEAR(XAnim_GetRate(obj_->tree, Index("run")), 0.5f, 1e-4f);
}

}  // namespace

namespace {

// The torso turned 35 degrees left of the legs, level: the standard aim (scale 70) weighs
// direction 4 fully; the other directions get no weight.
TEST_F(PlayerAnimPlayTest, AimBlendsFollowTheTorsoToLegsYaw) {
  const PlayerAnimScriptData* d = Data();
  const int root = d->nodeIndices[PANIM_NODE_STNDRD_AIM];
  XAnim_SetGoalWeight(obj_, root, 1.0f, 0.0f, 1.0f, 0, 0, false);
  for (int dir = 0; dir < 8; dir++) XAnim_SetGoalWeight(obj_, d->nodeIndices[PANIM_NODE_STNDRD_AIM_DIR + dir], 0.5f, 0.0f, 1.0f, 0, 0, false);
  ci_->legs.animation = I("walk");
  ci_->torso.yaw = 35.0f;
  ci_->legs.yaw = 0.0f;
  ci_->torso.pitch = 0.0f;
  BG_UpdateAimBlends(0, ci_, &es_);
  for (int dir = 0; dir < 8; dir++) {
    EXPECT_EQ(XAnim_GetGoalWeight(obj_->tree, d->nodeIndices[PANIM_NODE_STNDRD_AIM_DIR + dir]), dir == 3 ? 1.0f : 0.0f)
        << dir;
  }
}

}  // namespace

namespace {

// A player standing still on a mover that moves and turns: the old position travels with the
// mover, so the legs measure no speed of their own (the least rate, 0.1), and the body turns.
TEST_F(PlayerAnimPlayTest, ReferenceFrameCarriesThePositionAlong) {
  ci_->legsAnim = I("run");
  float refOrigin[3] = {100, 0, 0};
  float refAngles[3] = {0, 0, 0};
  es_.pos.trBase[0] = 110;  // 10 ahead of the mover's origin
  BG_UpdatePlayerAnimation(-1, &es_, ci_, refOrigin, refAngles, 1000, false, false, true);
  EXPECT_EQ(ci_->legs.refKept, 1u);
  const float yawBefore = ci_->legs.yaw;
  // The mover moved 5 along y and turned 90 degrees; the player rode along.
  refOrigin[1] = 5;
  refAngles[1] = 90;
  es_.pos.trBase[0] = 100;
  es_.pos.trBase[1] = 15;
  Module()->times.time = 1100;
  BG_UpdatePlayerAnimation(-1, &es_, ci_, refOrigin, refAngles, 1100, false, false, true);
  EXPECT_NEAR(ci_->legs.rate, 0.1f, 1e-4f);
  const float turned = std::fmod(ci_->legs.yaw - yawBefore + 360.0f, 360.0f);
  EXPECT_NEAR(turned, 90.0f, 1e-3f);  // the view swing comes before, so the turn stands
}

}  // namespace
