/*
 * Tests the commands that stop, kill, rebolt, rewind or retrigger effects. Most are put in a queue
 * set and change nothing until the test applies that set, but FX_RewindTime acts at once. The
 * results are read mainly from reference counts: a looping effect with one live element has 2, a
 * stopped one keeps 1 for its element, and a killed one has 0.
 */
#include "fx/fx_commands.h"

#include <gtest/gtest.h>

#include "fx/fx_create.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_spawn.h"
#include "fx/fx_test_defs.h"
#include "render/frontend/r_warnings.h"

namespace {

class FxCommandsTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    // The elements live for 100000, so even an effect begun at 100 still has its element at this
    // time. Without that the expected counts would not hold.
    sys->time = 10000;
    one.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
    def = one.Build(5000);
  }
  FxEffect* Create(const EffectDef* d, int32_t time) { return PlayAndCreate(d, time); }
  // A bolted effect, by default on entity 5, tag 9.
  FxEffect* CreateBolted(const EffectDef* d, uint32_t entity = 5, uint32_t tag = 9) {
    FxEffect* e = Create(d, 100);
    // The bolt is taken from the free list by hand, so no entity has to exist. The index must be
    // stored before the list head moves on to the next free bolt.
    e->boltIndex = static_cast<uint16_t>(sys->freeBolt);
    sys->freeBolt = sys->bolts[sys->freeBolt].nextFree;
    // The entity is in the low bits and the tag starts at bit 13: entity 5 with tag 9 gives 5 + 9
    // x 8192 = 73733.
    sys->bolts[e->boltIndex].packed = entity | (tag << 13);
    return e;
  }
  // The low bit of the index picks one of two sets. The tests read it just before applying, to get
  // the set the commands went into.
  uint32_t Set() const { return sys->cmdCounts->setIndex & 1; }

  DefBuilder one;
  const EffectDef* def = nullptr;
};

TEST_F(FxCommandsTest, KillByDefinitionFromABeginTime) {
  DefBuilder otherB;
  otherB.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
  const EffectDef* other = otherB.Build(5000);
  FxEffect* early = Create(def, 4999);
  FxEffect* exact = Create(def, 5000);
  FxEffect* late = Create(def, 6000);
  FxEffect* unrelated = Create(other, 6000);
  // The begin time is inclusive: the effect from 4999 survives, while those from 5000 and 6000 are
  // killed.
  FX_KillEffectsOfDefSince(0, def, 5000);
  FX_ApplyCommandSet(sys, Set());
  EXPECT_EQ(Refs(early), 2);
  EXPECT_EQ(Refs(exact), 0);
  EXPECT_EQ(Refs(late), 0);
  EXPECT_EQ(Refs(unrelated), 2);
  // A begin time of -1 lies before all of these effects, so the early one goes too. The definition
  // must still match.
  FX_KillEffectsOfDefSince(0, def, -1);
  FX_ApplyCommandSet(sys, Set());
  EXPECT_EQ(Refs(early), 0);
  EXPECT_EQ(Refs(unrelated), 2);
}

TEST_F(FxCommandsTest, OnlyTheFirstMatchingTagCommandApplies) {
  FxEffect* fx = CreateBolted(def);
  // Both commands name the same definition, entity and tag, so their order in the queue decides:
  // the stop comes first and uses up the match.
  FX_StopEffectOnTag(0, def, 5, 9);
  FX_KillEffectOnTag(0, def, 5, 9);
  FX_ApplyCommandSet(sys, Set());
  EXPECT_EQ(Refs(fx), 1) << "stopped, not killed: its element lives on";
  EXPECT_TRUE(fx->flags & FX_EFFECT_STOPPING);
  EXPECT_EQ(sys->cmdCounts->counts[Set()][FX_CMDQ_TAG], 0u);
}

TEST_F(FxCommandsTest, KillingAnEntitysEffectsTakesEveryOneBoltedToItAndNoOther) {
  DefBuilder otherB;
  otherB.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
  const EffectDef* other = otherB.Build(5000);
  FxEffect* onTag = CreateBolted(def);
  // It differs from the first effect in both definition and tag, so only a match on the entity
  // alone can take both.
  FxEffect* otherDefOtherBone = CreateBolted(other, 5, 3);
  FxEffect* otherEntity = CreateBolted(def, 6, 9);
  FxEffect* unbolted = Create(def, 100);
  FX_KillEntityEffects(0, 5);
  FX_ApplyCommandSet(sys, Set());
  EXPECT_EQ(Refs(onTag), 0);
  EXPECT_EQ(Refs(otherDefOtherBone), 0);
  EXPECT_EQ(Refs(otherEntity), 2);
  EXPECT_EQ(Refs(unbolted), 2);
  FX_StopEffectOnTag(0, other, 6, 9);
  FX_ApplyCommandSet(sys, Set());
  EXPECT_FALSE(otherEntity->flags & FX_EFFECT_STOPPING) << "a definition's stop still needs its definition";
}

TEST_F(FxCommandsTest, ReboltMovesOnlyMatchingEffects) {
  DefBuilder otherB;
  const EffectDef* other = otherB.Build(5000);
  FxEffect* fx = CreateBolted(def);
  // The entity and tag match the effect but the definition does not, so the bolt must keep tag 9.
  FX_QueueRebolt(0, other, 5, 9, 3);
  FX_ApplyReboltQueue(sys, sys->cmdQueues[Set()].rebolt, sys->cmdCounts->counts[Set()][FX_CMDQ_REBOLT]);
  EXPECT_EQ((sys->bolts[fx->boltIndex].packed >> 13) & 0x7FF, 9u) << "another definition's entry";
  FX_QueueRebolt(0, def, 5, 9, 3);
  FX_ApplyReboltQueue(sys, sys->cmdQueues[Set()].rebolt, sys->cmdCounts->counts[Set()][FX_CMDQ_REBOLT]);
  EXPECT_EQ((sys->bolts[fx->boltIndex].packed >> 13) & 0x7FF, 3u);
  // The new tag is written into the same packed word, so this checks that the entity's bits came
  // through unchanged.
  EXPECT_EQ(sys->bolts[fx->boltIndex].packed & 0xFFF, 5u);
}

TEST_F(FxCommandsTest, StopOrKillOneEffect) {
  FxEffect* stopped = Create(def, 100);
  FxEffect* killed = Create(def, 100);
  stopped->status.fetch_add(1);  // the holders' references, which the commands release
  killed->status.fetch_add(1);
  FX_StopOrKillEffect(0, stopped, false);
  FX_StopOrKillEffect(0, killed, true);
  FX_ApplyCommandSet(sys, Set());
  // It had 3 references: looping, element and holder. The stop releases the first and the last,
  // and the element keeps the effect alive.
  EXPECT_EQ(Refs(stopped), 1);
  EXPECT_EQ(Refs(killed), 0);
}

TEST_F(FxCommandsTest, RewindMovesOneShotEffectsBeforeTheNewTime) {
  DefBuilder oneShot;
  oneShot.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
  const EffectDef* d = oneShot.Build();
  sys->time = 1000;
  FxEffect* before = Create(d, 860);  // 40 ms before the new time 900
  FxEffect* after = Create(d, 950);
  // The effect from 860 began before 900, so it is shifted by 100, the size of the last argument,
  // to 960. The one from 950 began later and keeps its time.
  FX_RewindTime(0, 900, -100);
  EXPECT_EQ(sys->time, 900);
  EXPECT_EQ(before->beginTime, 960);
  EXPECT_EQ(before->lastUpdateTime, 960);
  EXPECT_EQ(Refs(before), 1) << "its one-shot element spawned anew";
  ASSERT_NE(before->firstElem[0], FX_HANDLE_NONE);
  EXPECT_EQ(sys->elemNext[before->firstElem[0] / FX_ELEM_HANDLE_SCALE], FX_HANDLE_NONE) << "the old one is gone";
  EXPECT_EQ(after->beginTime, 950) << "begun after the new time: left alone";
}

TEST_F(FxCommandsTest, PretriggeredEffectsRunAgainFromTheirTime) {
  DefBuilder oneShot;
  oneShot.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
  FxEffect* fx = Create(oneShot.Build(), 9000);
  ASSERT_EQ(ListLength(fx->firstElem[0]), 1);
  FX_PretriggerEffect(0, fx, 9500);
  FX_ApplyCommandSet(sys, Set());
  EXPECT_EQ(fx->beginTime, 9500);
  // Unlike a rewind, a pretrigger keeps the element that was already there. The new one is at the
  // head of the list, with the new begin time as its spawn time.
  EXPECT_EQ(ListLength(fx->firstElem[0]), 2) << "its one-shot burst spawned again";
  EXPECT_EQ(sys->elems[fx->firstElem[0] / FX_ELEM_HANDLE_SCALE].spawnTime, 9500);
  EXPECT_EQ(sys->pretriggerCounts[Set()], 0u);
}

TEST_F(FxCommandsTest, TheExtraPretriggerOfAFrameIsDropped) {
  FxEffect* fx = Create(def, 100);
  const int warned = R_GetWarningCount(FX_WARN_PRETRIGGER_LIMIT);
  // The same effect is queued each time, so repeats are not merged: each takes a place, and the
  // limit is reached without a warning.
  for (int i = 0; i < FX_PRETRIGGER_LIMIT; ++i) FX_PretriggerEffect(0, fx, 100);
  EXPECT_EQ(R_GetWarningCount(FX_WARN_PRETRIGGER_LIMIT), warned);
  FX_PretriggerEffect(0, fx, 100);
  EXPECT_EQ(R_GetWarningCount(FX_WARN_PRETRIGGER_LIMIT), warned + 1);
  EXPECT_EQ(sys->pretriggerCounts[Set()], static_cast<uint32_t>(FX_PRETRIGGER_LIMIT));
  // The queue is still full here, so the absence of a warning shows that a null effect is turned
  // away before the limit is tested.
  FX_PretriggerEffect(0, nullptr, 100);  // no effect: nothing, no warning
  EXPECT_EQ(R_GetWarningCount(FX_WARN_PRETRIGGER_LIMIT), warned + 1);
}

}  // namespace
