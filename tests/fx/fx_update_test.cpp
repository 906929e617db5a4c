/*
 * Checks emission, ageing and removal of effect elements by setting the system clock by hand and
 * calling the update functions for chosen times. The tests observe the result through the element
 * lists, the effect's reference count and the queue of pending spawn requests. Elements and queued
 * death effects hold references to their effect, which is why many checks read Refs after an
 * update. The last test needs no running effect and computes the longest durations from
 * definitions alone.
 */
#include "fx/fx_update.h"

#include <gtest/gtest.h>

#include <vector>

#include "fx/fx_effect_def.h"
#include "fx/fx_frame.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_test_defs.h"

namespace {

class FxUpdateTest : public FxSystemTestBase {
 protected:
  // The list starts at the newest element, so inserting at the front reverses it into spawn order.
  std::vector<int32_t> SpawnTimes(const FxEffect* fx, int list) const {
    std::vector<int32_t> times;
    for (uint32_t h = fx->firstElem[list]; h != FX_HANDLE_NONE; h = sys->elemNext[h / FX_ELEM_HANDLE_SCALE])
      times.insert(times.begin(), sys->elems[h / FX_ELEM_HANDLE_SCALE].spawnTime);  // oldest first
    return times;
  }
};

TEST_F(FxUpdateTest, LoopingEmissionFollowsTheInterval) {
  DefBuilder b;
  EffectElemDef& e = b.Add(0, FX_ELEM_TYPE_SPRITE, 100000);
  e.spawnWords[0] = 100;
  // A count this large keeps the emission going for the whole test.
  e.spawnWords[1] = 0x7FFFFFFF;
  sys->time = 0;
  FxEffect* fx = PlayAndCreate(b.Build(100000), 0);
  ASSERT_NE(fx, nullptr);
  const std::vector<int32_t> before = SpawnTimes(fx, 0);
  sys->time = 520;
  // The window from 250 to 520 holds the multiples of the 100 ms interval 300, 400 and 500,
  // counted from the effect's begin at 0 and not from the window's start.
  FX_EmitLoopingElemDef(sys, fx, FX_EffectToHandle(sys, fx), 0, &fx->current, &fx->current, 0, 250, 520);
  std::vector<int32_t> times = SpawnTimes(fx, 0);
  // Creating the effect may already have emitted elements; they come first and are cut off here.
  times.erase(times.begin(), times.begin() + static_cast<long>(before.size()));
  EXPECT_EQ(times, (std::vector<int32_t>{300, 400, 500}));
  EXPECT_EQ(sys->elems[fx->firstElem[0] / FX_ELEM_HANDLE_SCALE].sequence, 5) << "emission numbers 3, 4, 5";
}

TEST_F(FxUpdateTest, ALongGapEmitsOnlyWhatCanStillBeAlive) {
  DefBuilder death, b;
  const EffectDef* deathDef = death.Build();
  EffectElemDef& e = b.Add(0, FX_ELEM_TYPE_SPRITE, 500);
  e.spawnWords[0] = 100;
  e.spawnWords[1] = 0x7FFFFFFF;
  e.effects[1] = deathDef;  // keeps finished elements from being skipped at their spawn
  sys->time = 0;
  FxEffect* fx = PlayAndCreate(b.Build(100000), 0);
  const size_t initial = SpawnTimes(fx, 0).size();
  sys->time = 10000;
  // The whole window would hold about 100 emissions, but an element lives 500 ms, so those before
  // 9499 are passed over and 9500 to 10000 in steps of 100 leaves six.
  FX_EmitLoopingElemDef(sys, fx, FX_EffectToHandle(sys, fx), 0, &fx->current, &fx->current, 0, 0, 10000);
  const std::vector<int32_t> times = SpawnTimes(fx, 0);
  ASSERT_EQ(times.size(), initial + 6) << "emission starts at 10000 - 501";
  EXPECT_EQ(times[initial], 9500);
  EXPECT_EQ(times.back(), 10000);
}

TEST_F(FxUpdateTest, FinishedElementsAreFreedAndSpawnTheirDeathEffect) {
  DefBuilder death, b;
  const EffectDef* deathDef = death.Build();
  EffectElemDef& e = b.Add(1, FX_ELEM_TYPE_SPRITE, 300);
  e.spawnWords[0] = 1;
  e.effects[1] = deathDef;
  FxEffect* fx = PlayAndCreate(b.Build(), 100);
  ASSERT_EQ(Refs(fx), 1);
  // Spawned at 100 with a life of 300, the element ends at 400; 399 is its last whole millisecond.
  sys->time = 399;
  FX_UpdateEffect(sys, fx, 0);
  EXPECT_EQ(Refs(fx), 1) << "alive until 400";
  EXPECT_EQ(fx->lastUpdateTime, 399);
  // A negative result means that no request was queued.
  EXPECT_LT(FX_TakePendingRequests(sys), 0);
  sys->time = 450;
  FX_UpdateEffect(sys, fx, 0);
  EXPECT_EQ(Refs(fx), 1) << "its element is gone; its queued death effect holds it";
  EXPECT_EQ(fx->firstElem[0], FX_HANDLE_NONE);
  const int32_t pending = FX_TakePendingRequests(sys);
  ASSERT_GE(pending, 0) << "the death effect is queued";
  EXPECT_EQ(sys->requests[pending].def, deathDef);
  // Taking the requests removed them from the queue, so the test has to release this one itself.
  FX_ReleaseSpawnRequest(sys, pending);
  // An update at the same time again does nothing.
  const uint16_t updates = fx->updateCount;
  FX_UpdateEffect(sys, fx, 0);
  EXPECT_EQ(fx->updateCount, updates);
}

TEST_F(FxUpdateTest, DeferredElementUpdatesRunAsOneBatchAfterTheEffects) {
  DefBuilder b;
  b.Add(1, FX_ELEM_TYPE_SPRITE, 300).spawnWords[0] = 2;
  b.Add(1, FX_ELEM_TYPE_MODEL, 100000).spawnWords[0] = 1;
  FxEffect* fx = PlayAndCreate(b.Build(), 100);
  // One reference for each of the two sprites and the model.
  ASSERT_EQ(Refs(fx), 3);
  // The pass reads effect handles up to the FX_HANDLE_NONE at the end.
  uint32_t list[2] = {FX_EffectToHandle(sys, fx), FX_HANDLE_NONE};
  FxPass0Context ctx{};
  ctx.head.system = sys;
  ctx.list = list;
  ctx.deferElems = 1;
  // The sprites ended at 400, while the model lives on to 100100 and keeps the last reference.
  sys->time = 450;
  FX_Pass0(&ctx);
  EXPECT_EQ(sys->newElemCount, 0);
  EXPECT_EQ(fx->firstElem[0], FX_HANDLE_NONE) << "the two finished sprites were freed by the batch";
  EXPECT_EQ(ListLength(fx->firstElem[1]), 1);
  EXPECT_EQ(Refs(fx), 1);
  EXPECT_EQ(fx->lastUpdateTime, 450);
}

TEST_F(FxUpdateTest, TheLoopingReferenceEndsWithTheLoopingLife) {
  DefBuilder b;
  FxEffect* fx = PlayAndCreate(b.Build(1000), 100);
  // Exactly 1000 ms after the begin at 100, the looping life still counts as running; it ends one
  // millisecond later.
  sys->time = 1100;
  FX_UpdateEffect(sys, fx, 0);
  EXPECT_TRUE(fx->status.load() & FX_STATUS_LOOPING) << "1000 ms have not been exceeded";
  sys->time = 1101;
  FX_UpdateEffect(sys, fx, 0);
  EXPECT_FALSE(fx->status.load() & FX_STATUS_LOOPING);
  // The definition has no elements, so the looping reference was the last one.
  EXPECT_EQ(Refs(fx), 0);
}

TEST_F(FxUpdateTest, MaxDurationsAddFollowUpsAndStopAtTheCap) {
  DefBuilder follow;
  follow.Add(1, FX_ELEM_TYPE_SPRITE, 200);
  const EffectDef* followDef = follow.Build();
  EffectElemDef e{};
  e.delayBase = 50;
  e.lifeBase = 200;
  e.lifeRange = 100;
  e.spawnWords[0] = 100;  // interval
  e.spawnWords[1] = 3;    // count
  // Delay, base life and the full random range add up: 50 + 200 + 100.
  EXPECT_EQ(FX_ElemDefMaxLife(&e, 100000), 350);
  // The third emission comes two intervals after the first, at 200, and can last 350 more.
  EXPECT_EQ(FX_ElemDefMaxDuration(&e, true, 100000), 550);
  EXPECT_EQ(FX_ElemDefMaxDuration(&e, true, 400), 400);
  e.effects[1] = followDef;
  EXPECT_EQ(FX_ElemDefMaxLife(&e, 100000), 550) << "350, then the death effect's 200";
  e.spawnWords[1] = 0x7FFFFFFF;
  // Count times interval would not fit in 32 bits here; the answer must still be the cap.
  EXPECT_EQ(FX_ElemDefMaxDuration(&e, true, 100000), 100000);
  // Two definitions that name each other with zero lives end at the depth bound.
  DefBuilder a, c;
  EffectElemDef& ea = a.Add(1, FX_ELEM_TYPE_SPRITE, 0);
  EffectElemDef& ec = c.Add(1, FX_ELEM_TYPE_SPRITE, 0);
  ea.effects[1] = c.Build();
  ec.effects[1] = a.Build();
  // All lives are zero, so the sum never grows to the cap by itself; running into the depth bound
  // yields the cap instead of 0.
  EXPECT_EQ(FX_EffectDefMaxDuration(a.Build(), 5000), 5000);
}

}  // namespace
