/*
 * Checks how a step is cut into jobs: ranges of contacts, ranges of fast bodies, and the wait that
 * ends the solve phase. A recording dispatcher stands in for the real one, and the tests step a
 * world and read the ranges, functions and waits it collected.
 */
#include "physics/kestrel/wq_jobs.h"

#include <gtest/gtest.h>

#include <vector>

#include "kestrel_test.h"

namespace {

class WqJobsTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    // This has to come before the world is created, because a world keeps the dispatcher installed
    // at that moment.
    wqSetJobDispatcher(&jobs);
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  KestrelRecordingDispatcher jobs;
  uint16_t world;
  wqWorld* w;
};

TEST_F(WqJobsTest, TheCollidePhaseSplitsTheContactTableIntoRanges) {
  // Ranges hold 32 contacts while 512 jobs are enough. 20000 contacts would need 625 such jobs, so
  // the range grows to 20000 / 512 rounded up, 40, which makes 500 jobs.
  struct Case {
    int32_t contacts, range, jobCount;
  } cases[] = {{100, 32, 4}, {16384, 32, 512}, {20000, 40, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contacts);
    wqWorld_Destroy(world);
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
    // Touching neighbours in a row: one contact per neighbouring pair, no other boxes overlap.
    for (int32_t i = 0; i <= c.contacts; i++) Kestrel_AddBall(world, wqVec(20.0f * float(i), 0, 0), 10);
    jobs.Clear();
    Kestrel_Step(world, 0.0f);
    ASSERT_EQ(w->contacts.highWater, c.contacts);
    ASSERT_EQ(int32_t(jobs.contactRanges.size()), c.jobCount);
    for (int32_t j = 0; j < c.jobCount; j++) {
      EXPECT_EQ(jobs.contactRanges[j].begin, j * c.range);
      int32_t end = (j + 1) * c.range < c.contacts ? (j + 1) * c.range : c.contacts;
      // The last range stops at the contact count: with 100 contacts it runs from 96 to 100.
      EXPECT_EQ(jobs.contactRanges[j].end, end);
    }
  }
}

TEST_F(WqJobsTest, NoContactsMeansNoCollideJobAndNoCriticalSection) {
  Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  Kestrel_AddBall(world, wqVec(50, 0, 0), 1);
  // The collide phase is called alone here, without a step, so the pairs have to be updated by
  // hand first.
  wqBroadPhase_UpdatePairs(&w->broadPhase, w);
  int32_t sections = wqCriticalSection_InitCount();
  wqWorld_Collide(w);
  EXPECT_EQ(wqCriticalSection_InitCount(), sections);
  EXPECT_TRUE(jobs.functions.empty());
  EXPECT_EQ(jobs.waits, 0);
}

TEST_F(WqJobsTest, FastBodiesAreSplitIntoContinuousRangesOfEight) {
  for (int i = 0; i < 10; i++) {
    KestrelBall b = Kestrel_AddBall(world, wqVec(30.0f * float(i), 0, 0), 1);
    // 5 inches in a step of 0.05 s against a quarter of the radius.
    wqBody_SetLinearVelocity(b.body, wqVec(0, 100, 0));
  }
  KestrelBall slow = Kestrel_AddBall(world, wqVec(-30, 0, 0), 1);
  // 4 x 0.05 = 0.2 stays under a quarter of the radius, 0.25, so this ball is not listed.
  wqBody_SetLinearVelocity(slow.body, wqVec(0, 4, 0));
  Kestrel_Step(world);
  EXPECT_EQ(w->toiCount, 10);
  ASSERT_EQ(jobs.toiRanges.size(), 2u);
  EXPECT_EQ(jobs.toiRanges[0].begin, 0);
  EXPECT_EQ(jobs.toiRanges[0].end, 8);
  EXPECT_EQ(jobs.toiRanges[1].begin, 8);
  EXPECT_EQ(jobs.toiRanges[1].end, 10);
  // Without continuous physics the listed bodies get no jobs.
  jobs.Clear();
  wqWorld_SetContinuousPhysics(world, 0);
  Kestrel_Step(world);
  EXPECT_TRUE(jobs.toiRanges.empty());
}

TEST_F(WqJobsTest, TheSolvePhaseWaitsEvenWithNothingToSolve) {
  wqWorld_SetContinuousPhysics(world, 0);
  Kestrel_AddBall(world, wqVec(0, 0, 0), 1, WQ_BODY_STATIC);
  Kestrel_Step(world);
  EXPECT_TRUE(jobs.functions.empty());
  EXPECT_EQ(jobs.waits, 1);
}

TEST_F(WqJobsTest, WorldsTakeTheInstalledDispatcherWhenCreated) {
  EXPECT_EQ(w->jobDispatcher, &jobs);
  wqSetJobDispatcher(nullptr);
  uint16_t other = wqWorld_Create(Kestrel_Settings());
  EXPECT_NE(wqWorld_Get(other)->jobDispatcher, &jobs);
  // After null is installed, a new world gets whatever wqGetJobDispatcher returns.
  EXPECT_EQ(wqWorld_Get(other)->jobDispatcher, wqGetJobDispatcher());
  EXPECT_EQ(w->jobDispatcher, &jobs) << "an existing world keeps its own";
}

}  // namespace
