/*
 * Checks how a class-driven entity finds its animation class, packs a state and an animation into
 * its animation word, and plays the matching leaf. The fixture lists the class name among the
 * constant strings and registers the class as an asset, then fills an entity word and a client
 * record by hand. Playback tests build a server object, set the module's animation time, run an
 * update and read weight, time and blend back from the tree. The registered class shares the
 * fixture's group by pointer, so the fixture members must stay alive while it is used.
 */
#include "anim/anim_class.h"

#include <gtest/gtest.h>

#include "anim/anim_test_support.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_body_yaw.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_state.h"
#include "database/db_registry.h"
#include "net/net_const_strings.h"

namespace {

// Class "agent_class" at index 1 of category 21: state "walk" plays a looping leaf, state
// "open" a one-shot, both restarting when entered; leaves 1 and 2 of a flat tree.
class AnimClassTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    NetConstStrings_Reset();
    static const void* const names[] = {"door_class", "agent_class"};
    static const NetConstStringList list = {"ncs_acl_test", ANIM_CLASS_CONST_CATEGORY, 0, 2, names};
    ASSERT_TRUE(NetConstStrings_AddList(&list));
    for (int i = 0; i < 2; i++) {
      AnimClassState& s = states_[i];
      s = AnimClassState{};
      s.name = TestString(i == 0 ? "walk" : "open");
      s.notify = TestString("agent_anim");
      s.blendTime = 0.2f;
      s.flags = ANIM_CLASS_STATE_RESTART;
      s.animCount = 1;
      anims_[i][0] = TestString(i == 0 ? "forward" : "swing");
      anims_[i][1] = TestString(i == 0 ? "walk_loop" : "open_once");
      s.anims = anims_[i];
      // The handle value counts from 1, so state 0 names leaf 1 and state 1 names leaf 2; this
      // must match the order in which Entity() lists its animations.
      handles_[i] = static_cast<uint64_t>(i + 1) | 0xABCD0000u;  // only the low 16 bits are the index
      s.handles = reinterpret_cast<uint8_t*>(&handles_[i]);
    }
    group_ = {TestString("agent"), 2, 0, states_, nullptr};
    class_ = AnimClass{};
    class_.name = "agent_class";
    class_.group = &group_;
    XAssetHeader header = &class_;
    // The header is passed by address and read again afterwards, because the registry may hand
    // back a header other than &class_.
    DB_AddXAsset(ASSET_TYPE_ANIMCLASS, &header);
    registered_ = static_cast<const AnimClass*>(header);
    es_ = EntityState{};
    es_.number = 3;
    // The class index starts at bit 13, so this word selects index 1, "agent_class", with state 0
    // and animation 0.
    es_.animWord = ANIM_WORD_CLASS_ENTITY | (1u << 13);
    ci_ = ClientInfo{};
  }
  void TearDown() override {
    // One test installs a context that lives on its stack; clearing the pointer keeps later tests
    // from reading it.
    BG_SetThreadGameContext(nullptr);
    NetConstStrings_Reset();
    AnimTest::TearDown();
  }

  // Builds a fresh tree and hangs it on the client record, so weights from an earlier pass can't
  // leak into the next.
  DObj* Entity() {
    XAnim* loop = TestBuildAnim({"walk_loop", 1.0f, true});
    XAnim* once = TestBuildAnim({"open_once", 1.0f, false});
    ci_.dobj = ServerObj(FlatSet({loop, once}));
    return ci_.dobj;
  }
  void At(int32_t animTime) { BG_GetPlayerAnimModule(GAME_MODULE_GAME)->times.animTime = animTime; }

  AnimClassState states_[2];
  uint32_t anims_[2][2];
  uint64_t handles_[2];
  AnimClassGroup group_;
  AnimClass class_;
  const AnimClass* registered_ = nullptr;  // the registry's header
  EntityState es_;
  ClientInfo ci_;
};

TEST_F(AnimClassTest, ClassesAreFoundThroughTheirConstantStrings) {
  ASSERT_NE(registered_, nullptr);
  EXPECT_EQ(BG_GetAnimClassByIndex(1), registered_);
  EXPECT_EQ(BG_GetAnimClassForEntity(&es_), registered_);
  EXPECT_EQ(registered_->group, &group_);
  // A string without an asset, an index past the list, an index out of range: no class.
  EXPECT_EQ(BG_GetAnimClassByIndex(0), nullptr);
  // The list holds two names, so 1 is its last valid index.
  EXPECT_EQ(BG_GetAnimClassByIndex(2), nullptr);
  EXPECT_EQ(BG_GetAnimClassByIndex(16), nullptr);
  // A player's word is no class word.
  es_.animWord &= ~ANIM_WORD_CLASS_ENTITY;
  EXPECT_EQ(BG_GetAnimClassForEntity(&es_), nullptr);
}

TEST_F(AnimClassTest, ScriptQueriesReadTheStateAndAnimationOfTheWord) {
  int state = -1, anim = -1;
  ASSERT_TRUE(BG_FindAnimClassState(&class_, TestString("open"), &state));
  EXPECT_EQ(state, 1);
  EXPECT_FALSE(BG_FindAnimClassState(&class_, TestString("fly"), &state));
  ASSERT_TRUE(BG_FindAnimClassStateAnim(&class_, 1, TestString("swing"), &anim));
  EXPECT_EQ(anim, 0);
  EXPECT_FALSE(BG_FindAnimClassStateAnim(&class_, 1, TestString("forward"), &anim));
  // The group has two states; a state number such as 7 must fail instead of reading past states_.
  EXPECT_FALSE(BG_FindAnimClassStateAnim(&class_, 7, TestString("swing"), &anim));
  // Bits 1-7 the state, 8-12 the animation; bit 0 and the class stay.
  es_.animWord |= 0x1FFEu;
  // All twelve state and animation bits were set just before, so the result also proves that old
  // bits are cleared rather than merged.
  BG_SetAnimClassAnimWord(1, 0, &es_);
  EXPECT_EQ(es_.animWord, ANIM_WORD_CLASS_ENTITY | (1u << 13) | (1u << 1));
  EXPECT_TRUE(BG_AnimClassStateHasFlags(&class_, &es_, ANIM_CLASS_STATE_RESTART));
  EXPECT_EQ(BG_GetAnimClassStateNotify(&class_, &es_), TestString("agent_anim"));
  // The handle is 0xABCD0002; its low 16 bits give leaf 2.
  EXPECT_EQ(BG_GetAnimClassEntityAnim(&class_, &es_), 2);
  // Each state has a single animation, so entry 3 has no handle and the lookup answers -1.
  BG_SetAnimClassAnimWord(1, 3, &es_);
  EXPECT_EQ(BG_GetAnimClassEntityAnim(&class_, &es_), -1);
}

TEST_F(AnimClassTest, AnAnimationJoinedLateStartsWhereItsCycleStands) {
  // 2500 ms of a one-second loop is 2.5 cycles, which leaves 0.5. A one-shot that has already
  // ended gives 0, as does a start time still ahead.
  EXPECT_FLOAT_EQ(BG_AnimClassStartFraction(2500, 1.0f, true), 0.5f);
  EXPECT_EQ(BG_AnimClassStartFraction(2500, 1.0f, false), 0.0f);
  EXPECT_FLOAT_EQ(BG_AnimClassStartFraction(250, 1.0f, false), 0.25f);
  EXPECT_EQ(BG_AnimClassStartFraction(-100, 1.0f, true), 0.0f);
  // Played: 2.5 lengths after the start time.
  const struct {
    int state;
    float fraction;
  } cases[] = {{0, 0.5f}, {1, 0.0f}};
  for (const auto& c : cases) {
    DObj* obj = Entity();
    BG_SetAnimClassAnimWord(c.state, 0, &es_);
    BG_SetAnimClassStartTime(&es_, 1000);
    At(3500);
    BG_UpdateAnimClassEntity(3, &es_, &ci_, 0);
    const int anim = c.state + 1;
    EXPECT_FLOAT_EQ(XAnim_GetTime(obj->tree, anim), c.fraction) << c.state;
    EXPECT_EQ(XAnim_GetGoalWeight(obj->tree, anim), 1.0f);
    // The goal time is the state's blendTime.
    EXPECT_FLOAT_EQ(XAnim_GetGoalTime(obj->tree, anim), 0.2f);
    EXPECT_EQ(ci_.animClass.state, c.state);
    EXPECT_EQ(ci_.animClass.startTime, 1000);
  }
}

TEST_F(AnimClassTest, AChangeWaitsForItsStartTimeUnlessTheClassChanged) {
  DObj* obj = Entity();
  At(2000);
  BG_SetAnimClassStartTime(&es_, 1000);
  BG_UpdateAnimClassEntity(3, &es_, &ci_, 0);
  ASSERT_EQ(XAnim_GetGoalWeight(obj->tree, 1), 1.0f);
  // The script moves to "open" from 3000: nothing yet at 2500.
  BG_SetAnimClassAnimWord(1, 0, &es_);
  BG_SetAnimClassStartTime(&es_, 3000);
  // 500 ms before the start time the old state must keep playing and the client record must still
  // name it; at exactly 3000 the change is taken.
  At(2500);
  BG_UpdateAnimClassEntity(3, &es_, &ci_, 0);
  EXPECT_EQ(XAnim_GetGoalWeight(obj->tree, 2), 0.0f);
  EXPECT_EQ(ci_.animClass.state, 0);
  At(3000);
  BG_UpdateAnimClassEntity(3, &es_, &ci_, 0);
  EXPECT_EQ(XAnim_GetGoalWeight(obj->tree, 2), 1.0f);
  EXPECT_EQ(XAnim_GetGoalWeight(obj->tree, 1), 0.0f);
  // A restart starts at once, early and without a blend.
  BG_SetAnimClassAnimWord(0, 0, &es_);
  BG_SetAnimClassStartTime(&es_, 9000);
  // The start time of 9000 lies 6000 ms ahead, yet the restart applies the state now, with goal
  // time 0 in place of the state's 0.2.
  BG_RestartAnimClassEntity(3, &es_, &ci_);
  EXPECT_EQ(XAnim_GetGoalWeight(obj->tree, 1), 1.0f);
  EXPECT_EQ(XAnim_GetGoalTime(obj->tree, 1), 0.0f);
  EXPECT_EQ(XAnim_GetTime(obj->tree, 1), 0.0f);
}

TEST_F(AnimClassTest, TheClientGameAsksForNotifyKindTwoAndTheGameForNone) {
  const struct {
    uint8_t module;
    uint16_t id;
  } cases[] = {{GAME_MODULE_GAME, 0}, {GAME_MODULE_CGAME, 2}};
  for (const auto& c : cases) {
    GameModuleContext context{};
    context.module = c.module;
    BG_SetThreadGameContext(&context);
    DObj* obj = Entity();
    // The time is written to the module under test, since At() sets the game module's clock only.
    BG_GetPlayerAnimModule(c.module)->times.animTime = 1000;
    BG_SetAnimClassStartTime(&es_, 1000);
    // Forgets the state and start time of the previous pass, so the new tree gets its animation
    // started afresh.
    ci_.animClass = AnimClassClientInfo{};
    BG_UpdateAnimClassEntity(3, &es_, &ci_, 0);
    EXPECT_EQ(XAnim_GetInfoPtr(XAnim_GetInfoForAnim(obj->tree, 1))->clientNotifyId, c.id);
  }
}

TEST_F(AnimClassTest, ControllersFollowTheClassType) {
  DObj* obj = ServerObj(nullptr, 5, TestBuildModel({"agent", {"tag_origin", "pelvis", "back_low"}}));
  PlayerControllerInput in{};
  in.legsYaw = 30.0f;
  // Expected bone numbers follow the model's bone order: pelvis is 1 and back_low is 2, while
  // back_up isn't in the model. A negative rootYaw means the root value isn't compared.
  struct Case {
    int32_t type;
    uint8_t pelvis, backLow, backUp;
    float rootYaw;
  } cases[] = {{ANIM_CLASS_CONTROLLERS_PLAYER, 1, 2, BG_CONTROLLER_NO_BONE, -1.0f},
               {ANIM_CLASS_CONTROLLERS_YAW, BG_CONTROLLER_NO_BONE, BG_CONTROLLER_NO_BONE, BG_CONTROLLER_NO_BONE, 30.0f},
               {0, BG_CONTROLLER_NO_BONE, BG_CONTROLLER_NO_BONE, BG_CONTROLLER_NO_BONE, 0.0f}};
  for (const Case& c : cases) {
    class_.controllerType = c.type;
    BoneControllerRecord rec{};
    BG_SetupAnimClassControllers(&class_, obj, &ci_, &rec);
    EXPECT_EQ(rec.type, c.type);
    // The record points at the client's own angles, so easing them later reaches the record
    // without another setup.
    EXPECT_EQ(rec.angles, ci_.animClass.controllerAngles);
    EXPECT_EQ(rec.bones[3], c.pelvis) << c.type;
    EXPECT_EQ(rec.bones[0], c.backLow) << c.type;
    EXPECT_EQ(rec.bones[2], c.backUp) << c.type;
    float out[BG_CONTROLLER_VALUE_COUNT] = {};
    BG_ComputeAnimClassControllerAngles(&class_, &in, out);
    if (c.rootYaw >= 0.0f) {
      // The yaw type puts its angle in the first component of the root vector.
      EXPECT_EQ(out[BG_CTRL_ROOT_ANGLES * 3], c.rootYaw) << c.type;
    }
  }
  // The yaw controller eases towards its yaw: 0.36 degrees a millisecond.
  class_.controllerType = ANIM_CLASS_CONTROLLERS_YAW;
  // The angle starts at 0: 50 ms x 0.36 = 18, still short of the target of 30, so no clamping
  // takes part.
  BG_UpdateAnimClassControllers(&class_, &in, &ci_, 50);
  EXPECT_FLOAT_EQ(ci_.animClass.controllerAngles[BG_CTRL_ROOT_ANGLES * 3], 18.0f);
}

}  // namespace
