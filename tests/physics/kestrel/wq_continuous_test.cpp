#include "physics/kestrel/wq_continuous.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kestrel_mesh_test.h"
#include "kestrel_test.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_polytope.h"

namespace {

// A world without gravity and a ball fired straight down at a plate 0.2 thick at z = 0: 2000
// units/s covers 100 units in the 0.05 s step, far more than the plate and the ball.
class WqContinuousTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqWorldSettings s = Mesh_WorldSettings();
    s.continuousAgainstKinematic = kinematicFlag;
    s.jointCapacities[WQ_JOINT_SPHERICAL - 1] = 64;
    world = wqWorld_Create(s);
    w = wqWorld_Get(world);
    wqPolytopeData_Init(&plate);
    wqPolytopeData_MakeBox(&plate, wqVec(10, 10, 0.1f));
  }
  void TearDown() override {
    wqWorld_Destroy(world);
    wqPolytopeData_Clear(&plate);
    KestrelTest::TearDown();
  }
  wqBodyHandle Plate(int32_t type = WQ_BODY_STATIC) {
    wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), type));
    wqFixture_Create(b, Mesh_PolytopeDef(&plate));
    return b;
  }
  wqBodyHandle Ball(wqVector at, wqVector v, float radius = 0.5f) {
    KestrelBall ball = Kestrel_AddBall(world, at, radius);
    wqBody_SetLinearVelocity(ball.body, v);
    return ball.body;
  }
  uint8_t kinematicFlag = 0;
  uint16_t world = WQ_NO_WORLD;
  wqWorld* w = nullptr;
  wqPolytopeData plate;
};

// The ball's centre once it rests on top of a surface at z = top: its radius above, give or
// take the shapes' skins and the slop.
void ExpectRestingOn(wqBodyHandle ball, float top, float radius, const char* what) {
  wqVector p = wqBody_GetPosition(ball);
  EXPECT_GT(p.z, top + radius - 0.1f) << what;
  EXPECT_LT(p.z, top + radius + 0.3f) << what;
  EXPECT_GT(wqBody_GetLinearVelocity(ball).z, -1.0f) << what << ": the approach is stopped";
}

TEST_F(WqContinuousTest, AThinPlateStopsAFastBallOnlyWithContinuousPhysics) {
  Plate();
  wqBodyHandle ball = Ball(wqVec(0, 0, 40), wqVec(0, 0, -2000));
  Kestrel_Step(world);
  ExpectRestingOn(ball, 0.1f + WQ_POLYTOPE_SKIN, 0.5f, "on");
  const wqBody& b = Kestrel_Body(ball);
  EXPECT_EQ(b.toiCount, 1);
  EXPECT_EQ(b.alpha0.x, 1.0f) << "the sweep is finished";

  wqWorld_SetContinuousPhysics(world, 0);
  wqBodyHandle second = Ball(wqVec(5, 5, 40), wqVec(0, 0, -2000));
  Kestrel_Step(world);
  EXPECT_NEAR(wqBody_GetPosition(second).z, 40.0f - 100.0f, 0.01f) << "passed straight through";
  EXPECT_NEAR(wqBody_GetLinearVelocity(second).z, -2000.0f, 0.01f);
}

// An upright chain of balls joined by ball joints, fired down at the plate. The lowest ball's
// impact takes its joint group back to that moment and the group goes on from there with its
// joints: the chain stops standing on the plate. A chain longer than a group's room is stopped
// ball by ball, as lone bodies are: every ball ends on the plate, its joints pulled apart.
TEST_F(WqContinuousTest, AJointGroupGoesBackToItsFirstImpactAsAWhole) {
  struct Case {
    const char* name;
    int balls;
    bool whole;
  } cases[] = {
      {"a pair", 2, true},
      {"a chain of three", 3, true},
      {"a chain past a group's room", WQ_TOI_GROUP_BODIES + 1, false},
  };
  Plate();
  const float spacing = 1.6f, rest = 0.1f + WQ_POLYTOPE_SKIN;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<wqBodyHandle> balls;
    std::vector<wqJointHandle> joints;
    for (int i = 0; i < c.balls; i++) {
      balls.push_back(Ball(wqVec(0, 0, 40 + spacing * float(i)), wqVec(0, 0, -2000)));
      if (i == 0) continue;
      wqJointDef def = Kestrel_JointDef(WQ_JOINT_SPHERICAL, balls[size_t(i) - 1], balls.back());
      def.spherical.localAnchorA = wqVec(0, 0, 0.5f * spacing);
      def.spherical.localAnchorB = wqVec(0, 0, -0.5f * spacing);
      joints.push_back(wqJoint_Create(world, def));
      ASSERT_NE(joints.back().index, WQ_INVALID_INDEX);
    }
    Kestrel_Step(world);
    ExpectRestingOn(balls[0], rest, 0.5f, "the lowest ball");
    for (size_t k = 0; k < joints.size(); k++) {
      float gap = wqVec_Length3(wqJoint_GetAnchorA(joints[k]) - wqJoint_GetAnchorB(joints[k]));
      if (c.whole) {
        EXPECT_LT(gap, 0.25f) << "joint " << k;
      } else {
        // Every ball reached the plate on its own, onto the one below.
        ExpectRestingOn(balls[k + 1], rest, 0.5f, "a ball of the long chain");
        EXPECT_GT(gap, 1.0f) << "joint " << k;
      }
    }
    for (const wqBodyHandle& b : balls) wqBody_Destroy(b);
  }
}

TEST_F(WqContinuousTest, AKinematicPlateStopsItOnlyWithTheFlag) {
  Plate(WQ_BODY_KINEMATIC);
  wqBodyHandle ball = Ball(wqVec(0, 0, 40), wqVec(0, 0, -2000));
  Kestrel_Step(world);
  EXPECT_LT(wqBody_GetPosition(ball).z, -50.0f) << "without the flag it passes";
}

class WqContinuousKinematicTest : public WqContinuousTest {
 protected:
  void SetUp() override {
    kinematicFlag = 1;
    WqContinuousTest::SetUp();
  }
};

TEST_F(WqContinuousKinematicTest, AKinematicPlateStopsItWithTheFlag) {
  Plate(WQ_BODY_KINEMATIC);
  wqBodyHandle ball = Ball(wqVec(0, 0, 40), wqVec(0, 0, -2000));
  Kestrel_Step(world);
  ExpectRestingOn(ball, 0.1f + WQ_POLYTOPE_SKIN, 0.5f, "kinematic plate");
}

// Mesh plates: a two-triangle tree mesh and a flat height field, both at z = 0 facing up.
TEST_F(WqContinuousTest, MeshesStopItFromTheFrontOnly) {
  std::vector<wqVector> points;
  MeshTriangleSoup soup;
  Mesh_Sheet(&points, &soup, 1, 20.0f, [](float, float) { return 0.0f; });
  for (wqVector& p : points) p = wqVec(p.x - 10.0f, p.y - 10.0f, p.z);
  MeshTree tree = Mesh_BuildTree(points, soup);
  MeshHeightGrid grid = Mesh_HeightGrid(3, 3, 10.0f, true, 1.0f, 0.0f);
  struct Case {
    const char* what;
    bool field;
    float startZ, vz;
    bool stops;
  } cases[] = {
      {"tree mesh from above", false, 40, -2000, true},
      {"height field from above", true, 40, -2000, true},
      {"tree mesh from below: one-sided", false, -40, 2000, false},
      {"height field from below: one-sided", true, -40, 2000, false},
  };
  for (const Case& c : cases) {
    wqBodyHandle ground = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
    wqBodyHandle ball;
    if (c.field) {
      wqFixture_Create(ground, Mesh_FieldDef(grid));
      ball = Ball(wqVec(10, 10, c.startZ), wqVec(0, 0, c.vz));
    } else {
      wqFixture_Create(ground, Mesh_TreeDef(tree));
      ball = Ball(wqVec(1, 2, c.startZ), wqVec(0, 0, c.vz));
    }
    Kestrel_Step(world);
    if (c.stops) {
      ExpectRestingOn(ball, 0.0f, 0.5f, c.what);
    } else {
      EXPECT_NEAR(wqBody_GetPosition(ball).z, c.startZ + c.vz * 0.05f, 0.01f) << c.what;
    }
    wqBody_Destroy(ball);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqContinuousTest, AFastBodyWithoutFixturesFinishesAtOnce) {
  wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 40)));
  wqBody_SetLinearVelocity(b, wqVec(0, 0, -2000));
  Plate();
  Kestrel_Step(world);
  EXPECT_NEAR(wqBody_GetPosition(b).z, -60.0f, 0.01f);
  const wqBody& body = Kestrel_Body(b);
  EXPECT_EQ(body.toiCount, 0);
  EXPECT_EQ(body.alpha0.x, 1.0f);
  EXPECT_VEC3_NEAR(body.center0, body.center.x, body.center.y, body.center.z, 0);
}

// One entry of the per-body work by hand, for a ball already a little into the plate at the
// start of its sweep: the time of impact is 0, so the body is placed at its alpha0 (the start
// of what is left of the sweep), and an alpha past 0.9999881 snaps to 1, the sweep's end.
TEST_F(WqContinuousTest, ABodyTouchingAtTheStartStaysAtAlpha0AndSnapsNearTheEnd) {
  const float start = 0.1f + WQ_POLYTOPE_SKIN + 0.5f - 0.1f, end = start - 1.0f;
  Plate();
  wqBodyHandle ball = Ball(wqVec(0, 0, start), wqVec(0, 0, 0));
  wqWorld_Step(world, 0.0f, 8, 2, 1);  // pairs and contacts, nothing moved
  struct Case {
    float alpha0, alpha, z;
  } cases[] = {
      {0.0f, 0.0f, start},
      {0.5f, 0.5f, start},
      {0.99998f, 0.99998f, start},
      {0.99999f, 1.0f, end},  // past the snap
  };
  wqBody& b = Kestrel_Body(ball);
  for (const auto& c : cases) {
    b.center0 = wqVec(0, 0, start);
    b.center = wqVec(0, 0, end);
    b.alpha0 = wqVec_Splat(c.alpha0);
    b.toiCount = 0;
    w->toiBodies[0] = int32_t(ball.index);
    w->toiCount = 1;
    float alphas[1] = {0.0f};
    uint8_t hits[1] = {0};
    wqToiRangeJobData job = {w, nullptr, hits, alphas, 0, 1};
    wqToi_ComputeBody(&job, 0);
    EXPECT_EQ(alphas[0], c.alpha) << c.alpha0;
    EXPECT_EQ(hits[0], 1) << c.alpha0;
    EXPECT_EQ(b.toiCount, 1) << c.alpha0;
    EXPECT_NEAR(b.center.z, c.z, 1e-4f) << c.alpha0;
    EXPECT_EQ(b.center0.z, b.center.z) << "the sweep now starts there";
    EXPECT_EQ(b.alpha0.x, c.alpha) << c.alpha0;
  }
  w->toiCount = 0;
}

TEST_F(WqContinuousTest, TwelveSubStepsFinishTheSweepAtItsEnd) {
  const float start = 0.1f + WQ_POLYTOPE_SKIN + 0.5f - 0.1f;
  Plate();
  wqBodyHandle ball = Ball(wqVec(0, 0, start), wqVec(0, 0, 0));
  wqWorld_Step(world, 0.0f, 8, 2, 1);
  wqBody& b = Kestrel_Body(ball);
  struct Case {
    uint8_t toiCount;
    bool finished;
  } cases[] = {{11, false}, {12, true}};
  for (const Case& c : cases) {
    b.center0 = wqVec(0, 0, start);
    b.center = wqVec(0, 0, start - 1.0f);
    b.alpha0 = wqVec_Splat(0.0f);
    b.toiCount = c.toiCount;
    w->toiBodies[0] = int32_t(ball.index);
    w->toiCount = 1;
    float alphas[1] = {0.0f};
    uint8_t hits[1] = {0};
    wqToiRangeJobData job = {w, nullptr, hits, alphas, 0, 1};
    wqToi_ComputeBody(&job, 0);
    if (c.finished) {
      EXPECT_EQ(alphas[0], 1.0f);
      EXPECT_EQ(hits[0], 0);
      EXPECT_EQ(b.toiCount, 12);
      EXPECT_NEAR(b.center.z, start - 1.0f, 1e-5f) << "left overlapping, at its end";
      EXPECT_EQ(b.center0.z, b.center.z);
      EXPECT_EQ(b.alpha0.x, 1.0f);
    } else {
      EXPECT_EQ(hits[0], 1);
      EXPECT_EQ(b.toiCount, 12);
    }
    // A finished entry is left alone.
    hits[0] = 1;
    alphas[0] = 1.0f;
    float z = b.center.z;
    wqToi_ComputeBody(&job, 0);
    EXPECT_EQ(hits[0], 0);
    EXPECT_EQ(b.center.z, z);
  }
  w->toiCount = 0;
}

// A dispatcher that runs every job and counts the continuous islands' room.
class IslandRoom : public wqJobDispatcher {
 public:
  void Dispatch(wqJobFunc job, void* data) override {
    if (job == wqToiIsland_SolveJob) {
      auto* island = static_cast<wqIsland*>(data);
      bodies.push_back(island->bodyCount);
      contacts.push_back(island->contactCount);
    }
    job(data);
  }
  void Wait() override {}
  std::vector<int32_t> bodies, contacts;
};

// A fast flat box landing on a bed of 40 small static balls touches more of them than a
// continuous island has room for: the island is limited to 32 contacts and their bodies.
TEST_F(WqContinuousTest, MoreThanThirtyTwoTargetsAreLimitedToTheIslandsRoom) {
  for (int i = 0; i < 40; i++) {
    float x = float(i % 7) - 3.0f, y = float(i / 7) - 3.0f;
    Kestrel_AddBall(world, wqVec(x * 0.9f, y * 0.9f, 0), 0.4f, WQ_BODY_STATIC);
  }
  IslandRoom dispatcher;
  w->jobDispatcher = &dispatcher;
  wqPolytopeData slab;
  wqPolytopeData_Init(&slab);
  wqPolytopeData_MakeBox(&slab, wqVec(4, 4, 0.5f));
  wqBodyHandle box = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 40)));
  wqFixture_Create(box, Mesh_PolytopeDef(&slab, 1.0f));
  wqBody_SetLinearVelocity(box, wqVec(0, 0, -2000));
  Kestrel_Step(world);
  ASSERT_FALSE(dispatcher.contacts.empty()) << "the box was swept and stopped";
  for (size_t i = 0; i < dispatcher.contacts.size(); i++) {
    EXPECT_LE(dispatcher.contacts[i], WQ_TOI_MAX_CONTACTS);
    EXPECT_LE(dispatcher.bodies[i], WQ_TOI_ISLAND_BODIES);
    EXPECT_EQ(dispatcher.bodies[i], dispatcher.contacts[i] + 1) << "the box and one target per contact";
  }
  EXPECT_EQ(dispatcher.contacts[0], WQ_TOI_MAX_CONTACTS) << "the bed offers more than the room";
  EXPECT_GT(wqBody_GetPosition(box).z, 0.0f) << "stopped on the bed";
  w->jobDispatcher = wqGetJobDispatcher();
  wqBody_Destroy(box);
  wqPolytopeData_Clear(&slab);
}

}  // namespace
