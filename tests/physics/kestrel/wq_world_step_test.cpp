/*
 * Steps small scenes of balls and checks how bodies, contacts and joints are grouped into islands,
 * what a step of zero length does, and that a listener cannot alter the world during a step. The
 * fixture installs its dispatcher before it creates the world; a step then leaves its solve jobs
 * and their body, contact and joint counts there for the tests to read. Stamps and the inverse
 * step are read straight from the world's records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kestrel_test.h"

namespace {

// Worlds step through a recording dispatcher that runs every job at once.
class WqWorldStepTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqSetJobDispatcher(&jobs);
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  // Cumulative over a test: three islands in each of two steps read as 6, so a later check has to
  // add what earlier steps solved.
  int Islands() const { return jobs.Count(wqIsland_SolveJob); }
  KestrelRecordingDispatcher jobs;
  uint16_t world;
  wqWorld* w;
};

TEST_F(WqWorldStepTest, TwoBodiesOnOneStaticGroundAreTwoIslands) {
  Kestrel_AddBall(world, wqVec(0, 0, 0), 10, WQ_BODY_STATIC);
  // 10.5 from the ground's centre, 10 apart: each overlaps the ground, not the other.
  Kestrel_AddBall(world, wqVec(-5, 0, std::sqrt(10.5f * 10.5f - 25.0f)), 1);
  Kestrel_AddBall(world, wqVec(5, 0, std::sqrt(10.5f * 10.5f - 25.0f)), 1);
  Kestrel_Step(world);
  ASSERT_EQ(Islands(), 2);
  // Radii of 1 and 10 reach 11, so centres 10.5 apart overlap by 0.5. The static ground is counted
  // in both islands but does not merge them.
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(jobs.islandBodies[i], 2) << "the ground joins both";
    EXPECT_EQ(jobs.islandContacts[i], 1);
  }
  EXPECT_EQ(jobs.waits, 3) << "collide, solve and the continuous phase";
}

TEST_F(WqWorldStepTest, ASleepingBodyIsWokenWhenAnIslandReachesIt) {
  KestrelBall awake = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  // Radii of 1 and centres 1.9 apart overlap by 0.1, and that contact is what lets the awake
  // ball's island reach the sleeper.
  KestrelBall sleeper = Kestrel_AddBall(world, wqVec(1.9f, 0, 0), 1);
  KestrelBall alone = Kestrel_AddBall(world, wqVec(40, 0, 0), 1);
  wqBody_SetAsleep(sleeper.body, 1);
  wqBody_SetAsleep(alone.body, 1);
  Kestrel_Step(world);
  EXPECT_FALSE(wqBody_IsAsleep(sleeper.body));
  EXPECT_TRUE(wqBody_IsAsleep(alone.body)) << "a sleeping body is no seed";
  ASSERT_EQ(Islands(), 1);
  EXPECT_EQ(jobs.islandBodies[0], 2);
  (void)awake;
}

TEST_F(WqWorldStepTest, JointsJoinIslandsOnlyToActiveBodies) {
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall off = Kestrel_AddBall(world, wqVec(20, 0, 0), 1);
  KestrelBall b = Kestrel_AddBall(world, wqVec(-20, 0, 0), 1);
  KestrelBall lone = Kestrel_AddBall(world, wqVec(0, 20, 0), 1);
  wqBody_SetActive(off.body, 0);
  int32_t toOff = wqWorld_CreateJoint(w, Kestrel_JointDef(WQ_JOINT_REVOLUTE, lone.body, off.body));
  int32_t toB = wqWorld_CreateJoint(w, Kestrel_JointDef(WQ_JOINT_REVOLUTE, a.body, b.body));
  ASSERT_GE(toOff, 0);
  ASSERT_GE(toB, 0);
  Kestrel_Step(world);
  // Seeds in index order: a (with b through the joint), then lone on its own.
  ASSERT_EQ(Islands(), 2);
  // b is already in a's island when its turn as a seed comes, so it starts none; off is skipped
  // for being inactive.
  EXPECT_EQ(jobs.islandBodies, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(jobs.islandJoints, (std::vector<int32_t>{1, 0}));
  const wqJoint& j = w->joints.records[toB];
  EXPECT_EQ(j.solverIndexA, 0);
  EXPECT_EQ(j.solverIndexB, 1);
  EXPECT_EQ(w->joints.records[toOff].islandStamp, 0u) << "a joint to an inactive body is not solved";
}

TEST_F(WqWorldStepTest, AStepWithoutTimeReportsEveryManifoldAndMovesNothing) {
  KestrelRecordingListener listener;
  wqWorld_SetContactListener(world, &listener);
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall b = Kestrel_AddBall(world, wqVec(1.5f, 0, 0), 1);
  wqBody_SetLinearVelocity(b.body, wqVec(3, 0, 0));
  Kestrel_Step(world, 0.0f);
  ASSERT_EQ(listener.reports.size(), 1u);
  const wqContactReport& r = listener.reports[0];
  EXPECT_EQ(r.count, 1u);
  EXPECT_VEC3_NEAR(r.normal, 1, 0, 0, 1e-6f);
  // Halfway between the two surfaces: a ends at x = 1 and b begins at 0.5, which gives 0.75.
  EXPECT_VEC3_NEAR(r.points[0].position, 0.75f, 0, 0, 1e-6f);
  EXPECT_EQ(r.points[0].normalImpulse, 0.0f);
  EXPECT_EQ(r.points[0].approachVelocity, 0.0f);
  EXPECT_EQ(r.points[0].tangentialSpeed, 0.0f);
  EXPECT_EQ(r.points[0].flags, 0);
  EXPECT_TRUE(wqHandle_Equal(r.fixtureA, a.fixture));
  EXPECT_TRUE(wqHandle_Equal(r.fixtureB, b.fixture));
  EXPECT_EQ(wqBody_GetPosition(b.body).x, 1.5f);
  EXPECT_EQ(Islands(), 0);

  // Without time the last positive step's inverse stays, and scales the next warm start.
  Kestrel_Step(world, 0.05f);
  Kestrel_Step(world, 0.0f);
  EXPECT_FLOAT_EQ(w->invDt0.x, 20.0f);
  jobs.onIsland = [](wqIsland* island) {
    // The ratio is the new step times the kept inverse: 0.025 * 20 = 0.5.
    EXPECT_FLOAT_EQ(island->step.dtRatio.x, 0.5f);
    return false;
  };
  Kestrel_Step(world, 0.025f);
  // One island from the 0.05 step and one from the 0.025 step; the steps without time add none.
  EXPECT_EQ(Islands(), 2);
}

TEST_F(WqWorldStepTest, IslandStampsAreClearedBeforeTheyWrap) {
  KestrelBall balls[3] = {Kestrel_AddBall(world, wqVec(0, 0, 0), 1), Kestrel_AddBall(world, wqVec(30, 0, 0), 1),
                          Kestrel_AddBall(world, wqVec(60, 0, 0), 1)};
  // Stamps count up by one per island, so this step hands out 0x7fffffff, 0x80000000 and
  // 0x80000001 and passes the signed limit on its way.
  w->islandStamp = 0x7ffffffe;
  Kestrel_Step(world);
  EXPECT_EQ(Islands(), 3);
  EXPECT_EQ(Kestrel_Body(balls[1].body).islandStamp, 0x80000000u);
  EXPECT_EQ(Kestrel_Body(balls[2].body).islandStamp, 0x80000001u);
  Kestrel_Step(world);
  EXPECT_EQ(Islands(), 6) << "every body is a seed again after the clear";
  // The counter restarts from 0 after the clear, so the three islands take 1, 2 and 3.
  EXPECT_EQ(w->islandStamp, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(Kestrel_Body(balls[i].body).islandStamp, uint32_t(i + 1));
}

// A listener that tries to change the world it is called from.
class MeddlingListener : public wqContactListener {
 public:
  void OnContact(const wqContactReport*) override {
    calls++;
    for (wqBodyHandle b : bodies) wqBody_Destroy(b);
    wqWorld_SetGravity(world, wqVec(0, 0, 100));
    // If the nested step ran, it would report the same contact and call back in here, which the
    // test would see as a count above 1.
    wqWorld_Step(world, 0.05f, 8, 2, 1);
  }
  std::vector<wqBodyHandle> bodies;
  uint16_t world = 0;
  int calls = 0;
};

TEST_F(WqWorldStepTest, AListenerCannotChangeTheSteppingWorld) {
  MeddlingListener listener;
  listener.world = world;
  wqWorld_SetContactListener(world, &listener);
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall b = Kestrel_AddBall(world, wqVec(1.5f, 0, 0), 1);
  listener.bodies = {a.body, b.body};
  Kestrel_Step(world);
  EXPECT_EQ(listener.calls, 1) << "the nested step did nothing";
  EXPECT_EQ(wqBody_GetType(a.body), WQ_BODY_DYNAMIC);
  EXPECT_EQ(wqBody_GetType(b.body), WQ_BODY_DYNAMIC);
  EXPECT_EQ(wqWorld_GetGravity(world).z, 0.0f);
  EXPECT_EQ(wqWorld_IsStepping(w), false);
  // Nor does anything happen for a world that is not there.
  wqWorld_Step(WQ_MAX_WORLDS, 0.05f, 8, 2, 1);
  wqWorld_Step(world + 1, 0.05f, 8, 2, 1);
}

}  // namespace
