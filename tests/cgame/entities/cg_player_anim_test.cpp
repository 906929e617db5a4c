// A drawn player's animation step on a hand-made animation table: a turning legs animation in
// its last 0.05 s (less for a light one) gives way to the idle its move type's script completes
// into, written into the entity's state with the legs toggle flipped; and the bone controllers
// get the body's bones and angles that ease towards the body and view over the frame.

#include "cgame/entities/cg_player_anim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/dobj.h"
#include "anim/skel_test_support.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_body_yaw.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "cg_entity_fixture.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_frame_systems.h"
#include "client/cl_cgame.h"
#include "core/math/math_angles.h"

namespace {

constexpr uint32_t kTurn = 1, kIdle = 2, kWalk = 3, kLightTurn = 4;
constexpr int kTurnMoveType = 30;  // a transition move type
constexpr int kIdleMoveType = 1;
constexpr int kPlayer = 3;

class PlayerAnimTest : public AnimTest, protected q7test::EntityPassFixture {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    context_.module = GAME_MODULE_CGAME;
    BG_SetThreadGameContext(&context_);
    PlayerAnimScriptData* d = BG_GetScriptData();
    memset(static_cast<void*>(d), 0, sizeof(*d));
    d->numAnimations = 5;
    d->animations[kTurn] = Anim("turn", kTurnMoveType, PANIM_TURN);
    d->animations[kLightTurn] = Anim("light_turn", kTurnMoveType, PANIM_TURN);
    d->animations[kIdle] = Anim("idle", kIdleMoveType, PANIM_IDLE);
    d->animations[kWalk] = Anim("walk", 4, 0);
    memset(d->localToNetLegs, 0xFF, sizeof(d->localToNetLegs));
    memset(d->netToLocalLegs, 0xFF, sizeof(d->netToLocalLegs));
    for (uint16_t a = 1; a < 5; a++) d->localToNetLegs[a] = d->netToLocalLegs[a] = a;
    // The turn's script completes into the idle move type, whose one item plays the idle.
    d->transitions[0] = {ANIM_TRANS_ANIM_COMPLETE, 0, kIdleMoveType};
    d->scripts[0][kTurnMoveType].transitions[0] = &d->transitions[0];
    d->scripts[0][kTurnMoveType].numTransitions = 1;
    d->items[0].numCommands = 1;
    d->items[0].commands[0] = {ANIM_BP_LEGS, static_cast<int16_t>(kIdle), 0};
    d->scripts[0][kIdleMoveType].items[0] = &d->items[0];
    d->scripts[0][kIdleMoveType].numItems = 1;
    // The player's instance plays a one-second turn and its light twin on its tree.
    set_ = FlatSet({TestBuildAnim({"turn", 1.0f}), TestBuildAnim({"idle"}), TestBuildAnim({"walk"}),
                    TestBuildAnim({"light_turn", 1.0f})});
    model_ = TestBuildModel({"body", {"tag_origin", "back_low", "pelvis"}});
    ClientObj(set_, kPlayer, model_);
    Add(kPlayer, ET_PLAYER).es().clientNum = kPlayer;
    ci_ = BG_GetClientInfo(kPlayer);
    *ci_ = ClientInfo{};
    ci_->valid = 1;
  }
  void TearDown() override {
    *ci_ = ClientInfo{};
    memset(static_cast<void*>(BG_GetScriptData()), 0, sizeof(PlayerAnimScriptData));
    BG_SetThreadGameContext(nullptr);
    AnimTest::TearDown();
  }
  static PlayerAnim Anim(const char* name, int moveType, uint32_t flags) {
    PlayerAnim a{};
    a.name = name;
    a.moveTypes = 1ull << moveType;
    a.flags = flags;
    return a;
  }
  // The legs play `legs` at that point of its length and weight.
  void Playing(uint32_t legs, float fraction, float weight) {
    EntityState& es = Cent(kPlayer).currentState;
    BG_SetAnimWordLegs(&es, legs);
    DObj* obj = Com_GetClientDObj(kPlayer);
    XAnim_SetGoalWeight(obj, static_cast<int>(legs), weight, 0.0f, 1.0f, 0, 0, false);
    XAnim_SetTime(DObj_GetTree(obj), static_cast<int>(legs), fraction);
  }
  static uint32_t Legs() { return BG_GetEntityLegsAnim(&Cent(kPlayer).currentState); }

  GameModuleContext context_{};
  XAnimSet* set_ = nullptr;
  XModel* model_ = nullptr;
  ClientInfo* ci_ = nullptr;
};

TEST_F(PlayerAnimTest, ATurnGivesWayToItsIdleOnlyInItsLastTwentiethOfASecond) {
  struct Case {
    const char* name;
    uint32_t legs;
    float fraction, weight;
    bool idle;
  };
  const Case cases[] = {
      {"half way through the turn", kTurn, 0.5f, 1.0f, false},
      {"0.06 s left", kTurn, 0.94f, 1.0f, false},
      {"0.04 s left", kTurn, 0.96f, 1.0f, true},
      {"0.04 s left at half weight: its window is 0.025 s", kLightTurn, 0.96f, 0.5f, false},
      {"0.02 s left at half weight", kLightTurn, 0.98f, 0.5f, true},
      {"a walk at its end is no turn", kWalk, 0.99f, 1.0f, false},
  };
  for (const Case& c : cases) {
    Playing(c.legs, c.fraction, c.weight);
    const uint32_t toggle = Legs() & ANIM_TOGGLE_BIT;
    const int started = CG_HoldTurnAnimation(0, &Cent(kPlayer));
    EXPECT_EQ(started, c.idle ? 1 : 0) << c.name;
    if (c.idle) {
      EXPECT_EQ(Legs() & ~ANIM_TOGGLE_BIT, kIdle) << c.name;
      EXPECT_NE(Legs() & ANIM_TOGGLE_BIT, toggle) << c.name << ": the toggle flips";
      EXPECT_EQ(ci_->legsAnim, Legs()) << c.name;
      EXPECT_EQ(ci_->legsStartTime, kTime) << c.name;
    } else {
      EXPECT_EQ(Legs() & ~ANIM_TOGGLE_BIT, c.legs) << c.name << ": the animation plays on";
    }
  }
}

TEST_F(PlayerAnimTest, ATurnWhoseScriptCompletesIntoNothingKeepsPlaying) {
  BG_GetScriptData()->scripts[0][kTurnMoveType].numTransitions = 0;
  Playing(kTurn, 0.99f, 1.0f);
  EXPECT_EQ(CG_HoldTurnAnimation(0, &Cent(kPlayer)), 0);
  EXPECT_EQ(Legs() & ~ANIM_TOGGLE_BIT, kTurn);
  // An idle without a network index has no place in the state's word either.
  BG_GetScriptData()->scripts[0][kTurnMoveType].numTransitions = 1;
  BG_GetScriptData()->localToNetLegs[kIdle] = ANIM_NO_NET_INDEX;
  const uint32_t word = Cent(kPlayer).currentState.animWord;
  EXPECT_EQ(CG_StartIdleAfterTurn(0, &Cent(kPlayer).currentState, ci_), 0);
  EXPECT_EQ(Cent(kPlayer).currentState.animWord, word);
}

TEST_F(PlayerAnimTest, TheControllersGetTheBodysBonesAndAnglesThatEaseOverTheFrame) {
  ci_->legs.yaw = 30.0f;
  ci_->viewAngles[1] = 0.0f;  // yaw
  CG_GetActiveFrameState(0)->frameTime = 50;
  ClientEntity& cent = Cent(kPlayer);
  CG_ApplyPlayerAnimToModel(0, Com_GetClientDObj(kPlayer), &cent);
  // back_low and pelvis are on the model; back_mid and back_up are not.
  EXPECT_EQ(cent.controllerBones[0], 1);
  EXPECT_GE(cent.controllerBones[1], BG_CONTROLLER_NO_BONE);
  EXPECT_GE(cent.controllerBones[2], BG_CONTROLLER_NO_BONE);
  EXPECT_EQ(cent.controllerBones[3], 2);
  ASSERT_EQ(cent.pose.player.script, &cent.animScript);
  EXPECT_EQ(cent.animScript.angles, ci_->controllerAngles);
  // The root turns by the legs' lead on the view, at most 0.36 degrees a millisecond.
  const float* rootYaw = &ci_->controllerAngles[BG_CTRL_ROOT_ANGLES * 3 + 1];
  EXPECT_FLOAT_EQ(*rootYaw, 18.0f);
  CG_ApplyPlayerAnimToModel(0, Com_GetClientDObj(kPlayer), &cent);
  EXPECT_FLOAT_EQ(*rootYaw, 30.0f);
  // A client record that is not valid hands the controllers nothing.
  ci_->valid = 0;
  CG_ApplyPlayerAnimToModel(0, Com_GetClientDObj(kPlayer), &cent);
  EXPECT_EQ(cent.pose.player.script, nullptr);
}

// The predicted player's own entity, which the entity pass does not lerp, still hands its body
// the view it faces: the body is upright and its record takes the yaw (and nothing for an
// entity number past the characters).
TEST_F(PlayerAnimTest, TheOwnEntitysBodyTakesThePredictedView) {
  ps_->clientNum = kPlayer;
  ClientEntity& own = Cent(kPlayer);
  own.lerpAngles[PITCH] = 30.0f;
  own.lerpAngles[YAW] = 120.0f;
  CG_UpdatePlayerEntity(0);
  EXPECT_FLOAT_EQ(ci_->viewAngles[YAW], 120.0f);
  EXPECT_FLOAT_EQ(ci_->viewAngles[PITCH], 30.0f) << "the record keeps the view's pitch for the aim";
  EXPECT_FLOAT_EQ(own.lerpAngles[PITCH], 0.0f) << "the body stands upright";
  ps_->clientNum = 200;
  CG_UpdatePlayerEntity(0);
  EXPECT_FLOAT_EQ(ci_->viewAngles[YAW], 120.0f);
}

// The shared animation code runs on the client game's clock: a swinging body yaw moves by the
// frame's step (frame time x max(0.5, |left| x 0.05) x speed), none in a frame that took no
// time, and starts and stance changes are stamped with the current snapshot's server time.
TEST_F(PlayerAnimTest, TheFramesClockDrivesTheSharedAnimationCode) {
  struct Case {
    const char* name;
    int32_t frameTime;
    float yaw;  // from 0 towards 40 at speed 0.1: a step of 0.2 a millisecond
    bool swinging;
  };
  ClientGameSnapshot snap{};
  snap.serverTime = 5000;
  CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  for (const Case c : {Case{"no time passed", 0, 0.0f, true}, Case{"50 ms", 50, 10.0f, true},
                       Case{"half a second: there", 500, 40.0f, false}}) {
    frame->snap = &snap;
    frame->time = 5030;
    frame->frameTime = c.frameTime;
    CG_SetPlayerAnimTimes(0);
    float yaw = 0.0f;
    uint32_t swinging = 0;
    BG_SwingAngle(40.0f, 0.0f, 90.0f, 0.1f, &yaw, &swinging);
    EXPECT_FLOAT_EQ(yaw, c.yaw) << c.name;
    EXPECT_EQ(swinging != 0, c.swinging) << c.name;
    const PlayerAnimModuleTimes& times = BG_GetCurrentPlayerAnimModule()->times;
    EXPECT_EQ(times.animTime, 5000) << c.name << ": the snapshot's time, not the client's";
    EXPECT_EQ(times.time, 5030) << c.name;
  }
  frame->snap = nullptr;
  CG_SetPlayerAnimTimes(0);
  EXPECT_EQ(BG_GetCurrentPlayerAnimModule()->times.animTime, 5030) << "before any snapshot: the client's time";
  frame->time = frame->frameTime = 0;
  BG_GetCurrentPlayerAnimModule()->times = PlayerAnimModuleTimes{};
}

}  // namespace
