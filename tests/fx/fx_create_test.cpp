/*
 * Tests what creating an effect leaves behind: its element lists, references, pool use and
 * warnings. Some tests play and create in one step with PlayAndCreate, others queue requests and
 * process them, and one passes a request straight to FX_CreateEffect. Element and trail handles
 * are scaled pool indices, so they are divided by their scale before a pool is read. An effect
 * lives as long as something holds a reference, be it looping, an element or a queued child.
 */
#include "fx/fx_create.h"

#include <gtest/gtest.h>

#include <vector>

#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "fx/fx_test_defs.h"
#include "render/frontend/r_warnings.h"

namespace {

class FxCreateTest : public FxSystemTestBase {
};

TEST_F(FxCreateTest, EmptyDefinitionMakesAnEffectWithoutElements) {
  DefBuilder b;
  FxEffect* fx = PlayAndCreate(b.Build());
  ASSERT_NE(fx, nullptr);
  // The effect still counts as active although nothing refers to it any more; the system is only
  // flagged as needing a free pass.
  EXPECT_EQ(sys->endActive, 1);
  EXPECT_EQ(fx->status.load(), FX_STATUS_TOP_LEVEL) << "its one reference was released at once";
  EXPECT_EQ(fx->owner, FX_EffectToHandle(sys, fx));
  for (uint32_t head : fx->firstElem) EXPECT_EQ(head, FX_HANDLE_NONE);
  EXPECT_TRUE(sys->flags.load() & FX_SYSTEM_NEEDS_FREE_PASS);
  EXPECT_GE(FX_TaggedHeadIndex(sys->requestFreeHead->load()), 0);
}

TEST_F(FxCreateTest, ElementsGoToTheirListsAndHoldReferences) {
  DefBuilder b;
  b.Add(0, FX_ELEM_TYPE_SPRITE);
  b.Add(0, FX_ELEM_TYPE_MODEL);
  EffectElemDef& burst = b.Add(1, FX_ELEM_TYPE_PARTICLE_CLOUD);
  burst.spawnWords[0] = 3;
  FxEffect* fx = PlayAndCreate(b.Build(5000));
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(ListLength(fx->firstElem[0]), 1);
  EXPECT_EQ(ListLength(fx->firstElem[1]), 1);
  EXPECT_EQ(ListLength(fx->firstElem[2]), 3);
  // looping: two references and the looping bit; the creator's reference released; 5 elements
  EXPECT_EQ(fx->status.load() & (FX_STATUS_REF_MASK | FX_STATUS_LOOPING), FX_STATUS_LOOPING | (1 + 5));
  const FxElem& first = sys->elems[fx->firstElem[2] / FX_ELEM_HANDLE_SCALE];
  // The low bits hold the element definition's index within the effect, here 2 for the third one
  // added, and the in-use bit is set beside it.
  EXPECT_EQ(first.defIndex, 2 | FX_ELEM_IN_USE);
  EXPECT_EQ(first.sequence, 2) << "the newest element is at the head";
}

TEST_F(FxCreateTest, ElementsWhoseLifeIsOverAreSkippedUnlessTheyHaveAnEvent) {
  DefBuilder b;
  EffectDef death{};
  b.Add(1, FX_ELEM_TYPE_SPRITE, 50).spawnWords[0] = 1;
  EffectElemDef& withEvent = b.Add(1, FX_ELEM_TYPE_SPRITE, 50);
  withEvent.spawnWords[0] = 1;
  withEvent.effects[1] = &death;
  FxEffect* fx = PlayAndCreate(b.Build(), 0);  // life ends at 50, the system time is 100
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(ListLength(fx->firstElem[0]), 1);
  // The mask leaves the definition's index. Index 1 is the element with the event, so the plain
  // one at index 0 was skipped.
  EXPECT_EQ(sys->elems[fx->firstElem[0] / FX_ELEM_HANDLE_SCALE].defIndex & 63, 1);
}

TEST_F(FxCreateTest, ElementsStartAtTheirSpawnOffsetInTheirFrame) {
  DefBuilder b;
  EffectElemDef& world = b.Add(1, FX_ELEM_TYPE_SPRITE);
  world.spawnWords[0] = 1;
  // The first index is the axis and the second picks the base value. An offset of 4 on x turns the
  // placement's 10 into 14 and leaves y at 20.
  world.spawnOrigin[0][0] = 4;
  EffectElemDef& relative = b.Add(1, FX_ELEM_TYPE_MODEL);
  relative.spawnWords[0] = 1;
  relative.flags = FX_ELEM_FRAME_SPAWN;
  relative.spawnOrigin[1][0] = 2;
  FxEffect* fx = PlayAndCreate(b.Build());
  ASSERT_NE(fx, nullptr);
  const FxElem& w = sys->elems[fx->firstElem[0] / FX_ELEM_HANDLE_SCALE];
  EXPECT_EQ(w.origin[0], 14.0f) << "world: the placement's origin plus the offset";
  EXPECT_EQ(w.origin[1], 20.0f);
  const FxElem& r = sys->elems[fx->firstElem[1] / FX_ELEM_HANDLE_SCALE];
  EXPECT_NEAR(r.origin[0], 0.0f, 1e-5f) << "spawn frame: the offset alone";
  EXPECT_NEAR(r.origin[1], 2.0f, 1e-5f);
}

TEST_F(FxCreateTest, SoundsFarAheadBecomeLiveElements) {
  DefBuilder b;
  b.Add(1, FX_ELEM_TYPE_SOUND).spawnWords[0] = 1;
  EffectElemDef& later = b.Add(1, FX_ELEM_TYPE_SOUND);
  later.spawnWords[0] = 1;
  // The effect begins at 100, so this sound is due at 300. That is after the system time, so it
  // has to wait as an element.
  later.delayBase = 200;
  FxEffect* fx = PlayAndCreate(b.Build());
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(ListLength(fx->firstElem[1]), 1);
  EXPECT_EQ(sys->elems[fx->firstElem[1] / FX_ELEM_HANDLE_SCALE].spawnTime, 300);
}

TEST_F(FxCreateTest, LimitsWarnAndSkip) {
  DefBuilder spot;
  spot.Add(0, FX_ELEM_TYPE_SPOT_LIGHT);
  const EffectDef* spotDef = spot.Build(1000);
  DefBuilder plain;
  // Looping gives an effect without elements a reference of its own, so these stay alive and can
  // fill the ring.
  const EffectDef* plainDef = plain.Build(1000);
  const int spotWarn = R_GetWarningCount(FX_WARN_SPOT_LIGHT_LIMIT);
  ASSERT_NE(PlayAndCreate(spotDef), nullptr);
  ASSERT_NE(PlayAndCreate(spotDef), nullptr);
  // Two spot lights are already live, so the third effect is refused as a whole: null is returned
  // and the count stays at 2.
  EXPECT_EQ(PlayAndCreate(spotDef), nullptr);
  EXPECT_EQ(R_GetWarningCount(FX_WARN_SPOT_LIGHT_LIMIT), spotWarn + 1);
  EXPECT_EQ(sys->spotLightCount, 2);
  EXPECT_NE(PlayAndCreate(plainDef), nullptr) << "other effects still spawn";

  // the ring: 3 live, 2045 more fit, the next is refused
  for (int i = 0; i < FX_EFFECT_LIMIT - 3; ++i) FX_PlayEffect(0, plainDef, 100, kOrigin, kAxis);
  FX_ProcessPendingRequests(sys, 0, nullptr, 0);
  EXPECT_EQ(sys->endActive, FX_EFFECT_LIMIT);
  const int effectWarn = R_GetWarningCount(FX_WARN_EFFECT_LIMIT);
  EXPECT_EQ(PlayAndCreate(plainDef), nullptr);
  EXPECT_EQ(R_GetWarningCount(FX_WARN_EFFECT_LIMIT), effectWarn + 1);
}

TEST_F(FxCreateTest, BoltAndElementPoolsRunOut) {
  DefBuilder plain;
  const EffectDef* def = plain.Build(1000);
  FxSpawnRequest r{};
  r.def = def;
  r.spawn = {{0, 0, 0, 1}, {0, 0, 0}};
  // Naming an entity without a tag makes each effect take one bolt. The definition has no
  // elements, so the element pool is still untouched for the second half of the test.
  r.boltEntity = 7;
  r.boltTag = FX_BOLT_TAG_NONE;
  r.ownerHandle = FX_HANDLE_NONE;
  for (int i = 0; i < FX_BOLT_LIMIT; ++i) ASSERT_NE(FX_CreateEffect(sys, 0, &r), nullptr);
  const int boltWarn = R_GetWarningCount(FX_WARN_BOLT_LIMIT);
  EXPECT_EQ(FX_CreateEffect(sys, 0, &r), nullptr);
  EXPECT_EQ(R_GetWarningCount(FX_WARN_BOLT_LIMIT), boltWarn + 1);
  // The refused effect must not leave an entry in the ring: the active count equals the number of
  // bolts.
  EXPECT_EQ(sys->endActive, FX_BOLT_LIMIT);

  DefBuilder big;
  // One burst fits but two do not. For an even limit N they ask for N + 2 elements, so two are
  // refused, with one warning each. Both effects are still created, only with fewer elements.
  big.Add(1, FX_ELEM_TYPE_SPRITE).spawnWords[0] = FX_ELEM_LIMIT / 2 + 1;
  const int elemWarn = R_GetWarningCount(FX_WARN_ELEM_LIMIT);
  ASSERT_NE(PlayAndCreate(big.Build()), nullptr);
  ASSERT_NE(PlayAndCreate(&big.def), nullptr);
  EXPECT_EQ(R_GetWarningCount(FX_WARN_ELEM_LIMIT), elemWarn + 2);
  EXPECT_EQ(sys->freeElem, FX_HANDLE_NONE);
}

TEST_F(FxCreateTest, TimeSeededEffectsPlaceEveryElementIdentically) {
  DefBuilder b;
  EffectElemDef& e = b.Add(1, FX_ELEM_TYPE_SPRITE, 5000);
  e.flags = FX_ELEM_TIME_SEED;
  e.spawnWords[0] = 4;
  e.spawnWords[1] = 20;
  e.delayRange = 500;
  const EffectDef* def = b.Build();
  // Each run starts from a new system, so the cull view and time are set again. The spawn times
  // are read from the head of the list, which also compares the order of the elements.
  auto run = [&] {
    FX_InitSystem(0);
    sys->cullView.valid = 1;
    sys->time = 100;
    FxEffect* fx = PlayAndCreate(def, 1234);
    std::vector<int32_t> times;
    for (uint32_t h = fx->firstElem[0]; h != FX_HANDLE_NONE; h = sys->elemNext[h / FX_ELEM_HANDLE_SCALE])
      times.push_back(sys->elems[h / FX_ELEM_HANDLE_SCALE].spawnTime);
    return times;
  };
  const std::vector<int32_t> first = run();
  EXPECT_EQ(first, run());
  EXPECT_GE(first.size(), 4u);
  for (int32_t t : first) {
    // The delay is between 0 and 500, so the begin time is the lower bound and the begin time plus
    // 500 the upper one.
    EXPECT_GE(t, 1234);
    EXPECT_LE(t, 1234 + 500);
  }
}

TEST_F(FxCreateTest, ChildEffectsAreOwnedByTheTopLevelEffect) {
  DefBuilder childB;
  const EffectDef* childDef = childB.Build(1000);
  DefBuilder b;
  EffectElemDef& c = b.Add(1, FX_ELEM_TYPE_CHILD_EFFECT);
  c.spawnWords[0] = 1;
  c.visual.effect = childDef;
  FxEffect* parent = PlayAndCreate(b.Build());
  ASSERT_NE(parent, nullptr);
  ASSERT_GE(sys->pendingHead->load(), 0) << "the child waits for the next update";
  // The parent neither loops nor has elements, so without this reference it would be free before
  // its child was created.
  EXPECT_EQ(parent->status.load() & FX_STATUS_REF_MASK, 1) << "the queued child holds the parent";
  FX_ProcessPendingRequests(sys, 0, nullptr, 0);
  ASSERT_EQ(sys->endActive, 2);
  FxEffect* child = FX_EffectFromHandle(sys, sys->ring[1]);
  EXPECT_EQ(child->owner, FX_EffectToHandle(sys, parent));
  // The count is still 1 after the request has gone: the child has taken over the reference
  // instead of adding another.
  EXPECT_EQ(parent->status.load() & ~FX_STATUS_TOP_LEVEL, FX_STATUS_CHILD | 1) << "one child, which keeps its reference";
}

TEST_F(FxCreateTest, LoopingTrailStartsWithTwoPoints) {
  DefBuilder b;
  b.Add(0, FX_ELEM_TYPE_TRAIL);
  FxEffect* fx = PlayAndCreate(b.Build(1000));
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->firstTrail, FX_HANDLE_NONE);
  const FxTrail& trail = sys->trails[fx->firstTrail / FX_TRAIL_HANDLE_SCALE];
  EXPECT_EQ(trail.sequence, 2);
  ASSERT_NE(trail.firstElem, FX_HANDLE_NONE);
  // The first point links directly to the last, so the chain holds exactly two points, the fewest
  // that can span a segment.
  EXPECT_EQ(sys->trailElems[trail.firstElem / FX_TRAIL_ELEM_HANDLE_SCALE].next, trail.lastElem);
}

TEST_F(FxCreateTest, UpdateListGetsEffectsDueNow) {
  DefBuilder b;
  const EffectDef* def = b.Build(1000);
  FX_PlayEffect(0, def, 100, kOrigin, kAxis);
  FX_PlayEffect(0, def, 500, kOrigin, kAxis);
  uint32_t list[FX_EFFECT_LIMIT];
  // The list is filled with a value that is not the end marker, so finding the marker in the
  // second place proves it was written.
  list[0] = list[1] = 12345;
  // Both effects were queued, but the system time is 100, so only the one that begins at 100 is
  // due and listed; the one at 500 is not counted.
  EXPECT_EQ(FX_ProcessPendingRequests(sys, 0, list, 0), 1);
  EXPECT_EQ(list[1], FX_HANDLE_NONE);
  EXPECT_EQ(FX_EffectFromHandle(sys, list[0])->beginTime, 100);
}

}  // namespace
