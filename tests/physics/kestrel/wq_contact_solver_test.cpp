#include "physics/kestrel/wq_contact_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kestrel_mesh_test.h"
#include "kestrel_test.h"
#include "physics/kestrel/wq_polytope.h"

namespace {

constexpr float kG = 386.09f;
constexpr float kDt = 0.05f;

class WqContactSolverTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqSetJobDispatcher(&jobs);
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  // A sphere body of radius 1 with the given mass (an isotropic inertia).
  KestrelBall Ball(wqVector p, int32_t type, float mass) {
    KestrelBall b = Kestrel_AddBall(world, p, 1.0f, type);
    if (type == WQ_BODY_DYNAMIC) {
      float i = 0.4f * mass;
      wqBody_SetMassData(b.body, mass, wqVec(0, 0, 0), {wqVec(i, 0, 0), wqVec(0, i, 0), wqVec(0, 0, i)});
    }
    return b;
  }
  // The island's arrays as the solve loads them, nothing moving, no correction.
  static wqSolverData StillIsland(wqIsland* island) {
    for (int32_t i = 0; i < island->bodyCount; i++) {
      const wqBody& body = island->bodies[island->bodyList[i]];
      island->positions[i] = {body.center, body.sweepRotation};
      island->velocities[i] = {wqVec_Zero(), wqVec_Zero()};
      island->inverseInertias[i] = wqMat33_Zero();
    }
    return wqIsland_SolverData(island);
  }
  KestrelRecordingDispatcher jobs;
  uint16_t world;
  wqWorld* w;
};

TEST_F(WqContactSolverTest, FarApartMassesAndKinematicBodiesAGiveSoftContacts) {
  struct Case {
    const char* name;
    int32_t typeA, typeB;
    float massA, massB;
    bool soft;
  } cases[] = {
      {"equal", WQ_BODY_DYNAMIC, WQ_BODY_DYNAMIC, 1, 1, false},
      {"ten times", WQ_BODY_DYNAMIC, WQ_BODY_DYNAMIC, 1, 10, false},
      {"more than ten times", WQ_BODY_DYNAMIC, WQ_BODY_DYNAMIC, 1, 10.5f, true},
      {"more than ten times, the other way", WQ_BODY_DYNAMIC, WQ_BODY_DYNAMIC, 10.5f, 1, true},
      {"kinematic A", WQ_BODY_KINEMATIC, WQ_BODY_DYNAMIC, 0, 2, true},
      {"kinematic B", WQ_BODY_DYNAMIC, WQ_BODY_KINEMATIC, 2, 0, false},
      {"static A", WQ_BODY_STATIC, WQ_BODY_DYNAMIC, 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wqWorld_Destroy(world);
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
    // Created first, A has the smaller key and stays A.
    Ball(wqVec(0, 0, 0), c.typeA, c.massA);
    Ball(wqVec(1.9f, 0, 0), c.typeB, c.massB);
    bool seen = false;
    jobs.Clear();
    jobs.afterIsland = [&](wqIsland* island) {
      const wqContactSolver& s = island->contactSolver;
      ASSERT_EQ(s.constraintCount, 1);
      seen = true;
      EXPECT_EQ(s.positionConstraints[0].pointCount, c.soft ? 0 : 1) << "a soft contact has no position rows";
      const wqVector& row = s.velocityPoints[0].row;
      if (!c.soft) {
        EXPECT_EQ(row.y, 0.0f);
        EXPECT_EQ(row.z, 0.0f);
        return;
      }
      // The spring: 20 Hz, damping ratio 0.7, on the effective mass of the normal row.
      double k = (c.massA > 0 ? 1.0 / c.massA : 0.0) + 1.0 / c.massB;
      double m = 1.0 / k, omega = 2 * M_PI * 20, h = kDt;
      double stiffness = m * omega * omega, damping = 2 * m * 0.7 * omega;
      double gamma = 1.0 / (h * (damping + h * stiffness));
      EXPECT_NEAR(row.y, gamma, gamma * 1e-4);
      EXPECT_NEAR(row.x, 1.0 / (k + gamma), 1e-4 / (k + gamma));
      EXPECT_NEAR(row.z, -0.1 * h * stiffness * gamma, 1e-3) << "bias from the separation -0.1";
    };
    Kestrel_Step(world);
    EXPECT_TRUE(seen);
  }
}

TEST_F(WqContactSolverTest, RestitutionActsAboveTheThresholdSpeedOnly) {
  struct Case {
    float approach, after;
  } cases[] = {{39.37008f, 0.0f}, {39.5f, 39.5f}, {10.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.approach);
    wqWorld_Destroy(world);
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
    KestrelBall ground = Ball(wqVec(0, 0, 0), WQ_BODY_STATIC, 0);
    KestrelBall ball = Ball(wqVec(0, 0, 2), WQ_BODY_DYNAMIC, 1);
    Kestrel_Fixture(ball.fixture).restitution = 1.0f;
    wqBody_SetLinearVelocity(ball.body, wqVec(0, 0, -c.approach));
    (void)ground;
    Kestrel_Step(world);
    EXPECT_NEAR(wqBody_GetLinearVelocity(ball.body).z, c.after, 1e-3f);
  }
}

TEST_F(WqContactSolverTest, TheFirstFrictionPassHasNoNormalImpulseToLimitIt) {
  wqWorld_SetGravity(world, wqVec(0, 0, -kG));
  wqWorld_SetWarmStarting(world, 0);
  // A ball of radius 1 sliding at 10 in/s on a ground that is flat beneath it.
  wqBodyHandle ground = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, -1000), WQ_BODY_STATIC));
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 1000.0f);
  def.friction = 1.0f;
  def.addToMoveBuffer = 1;
  wqFixture_Create(ground, def);
  KestrelBall ball = Kestrel_AddBall(world, wqVec(0, 0, 1), 1);
  Kestrel_Fixture(ball.fixture).friction = 1.0f;
  struct Case {
    int iterations;
    float vx;
  } cases[] = {
      {1, 10.0f},
      // The second pass stops the contact point: 10 (1 - 1 / (1 + r^2 m / I)) for I = 0.4 m r^2.
      {2, 10.0f * (1.0f - 1.0f / 3.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iterations);
    wqBody_SetTransform(ball.body, {wqQuat_Identity(), wqVec(0, 0, 1)});
    wqBody_SetLinearVelocity(ball.body, wqVec(10, 0, 0));
    wqBody_SetAngularVelocity(ball.body, wqVec(0, 0, 0));
    Kestrel_Step(world, kDt, c.iterations, 2);
    EXPECT_NEAR(wqBody_GetLinearVelocity(ball.body).x, c.vx, 1e-3f);
  }
}

TEST_F(WqContactSolverTest, ThePositionPassSucceedsDownToOneAndAHalfSlops) {
  KestrelBall a = Ball(wqVec(0, 0, 0), WQ_BODY_DYNAMIC, 1);
  KestrelBall b = Ball(wqVec(0, 0, 1.5f), WQ_BODY_DYNAMIC, 1);
  (void)a;
  (void)b;
  float limit = -1.5f * 0.049212597f;
  struct Case {
    float separation;
    bool solved;
  } cases[] = {{0.0f, true}, {limit, true}, {std::nextafter(limit, -1.0f), false}, {-1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separation);
    jobs.onIsland = [&](wqIsland* island) {
      wqContact& contact = island->contacts[island->contactList[0]];
      contact.manifolds->points[0].separation = c.separation;
      wqSolverData data = StillIsland(island);
      wqContactSolver_InitVelocityConstraints(&island->contactSolver, &data);
      EXPECT_EQ(wqContactSolver_SolvePositionConstraints(&island->contactSolver, &data, wqVec_Zero(), WQ_CONTACT_MAX_CORRECTION), c.solved);
      return true;
    };
    Kestrel_Step(world);
  }
  // With no points there is nothing unsolved.
  wqContactSolver empty = {};
  wqSolverData data = {};
  EXPECT_TRUE(wqContactSolver_SolvePositionConstraints(&empty, &data, wqVec_Splat(0.2f), WQ_CONTACT_MAX_CORRECTION));
}

// A jointed ball on the ground turned in place by its joints in a position pass keeps its
// overlap: a measure taken at a point of its surface swung round with it, and a ball rolled a
// quarter turn read itself clear of a floor it was pushed through.
TEST_F(WqContactSolverTest, AJointedBallTurnedOnTheGroundKeepsItsOverlap) {
  Ball(wqVec(0, 0, 0), WQ_BODY_STATIC, 0);
  KestrelBall ball = Ball(wqVec(0.3f, 0, 1.8f), WQ_BODY_DYNAMIC, 1);
  KestrelBall link = Ball(wqVec(10.3f, 0, 1.8f), WQ_BODY_DYNAMIC, 1);
  wqJointDef joint = Kestrel_JointDef(WQ_JOINT_SPHERICAL, ball.body, link.body);
  joint.spherical = {wqVec(5, 0, 0), wqVec(-5, 0, 0), 0.0f};
  ASSERT_NE(wqJoint_Create(world, joint).index, WQ_INVALID_INDEX);
  const float overlap = 2.0f - std::sqrt(0.3f * 0.3f + 1.8f * 1.8f);
  struct Case {
    const char* name;
    wqQuat turn;
  } cases[] = {
      {"not turned", wqQuat_Identity()},
      {"a quarter turn", Kestrel_AxisAngle(wqVec(1, 0, 0), 1.5707963f)},
      {"a half turn", Kestrel_AxisAngle(wqVec(0, 1, 0), 3.1415927f)},
      {"a third of a turn about a slant", Kestrel_AxisAngle(wqVec(0.6f, 0.0f, 0.8f), 2.0943951f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wqBody_SetTransform(ball.body, {wqQuat_Identity(), wqVec(0.3f, 0, 1.8f)});
    bool seen = false;
    jobs.onIsland = [&](wqIsland* island) {
      wqSolverData data = StillIsland(island);
      wqContactSolver_InitVelocityConstraints(&island->contactSolver, &data);
      for (int32_t i = 0; i < island->bodyCount; i++) {
        if (island->bodyList[i] == int32_t(ball.body.index)) island->positions[i].q = c.turn;
      }
      EXPECT_NEAR(wqContactSolver_DeepestGround(&island->contactSolver, &data), -overlap, 1e-4f);
      seen = true;
      return true;
    };
    Kestrel_Step(world);
    EXPECT_TRUE(seen);
  }
}

TEST_F(WqContactSolverTest, PositionCorrectionSplitsEquallyWhateverTheMasses) {
  KestrelBall a = Ball(wqVec(0, 0, 0), WQ_BODY_DYNAMIC, 1);
  KestrelBall b = Ball(wqVec(1, 0, 0), WQ_BODY_DYNAMIC, 5);
  Kestrel_Step(world);
  // Two passes of 0.2 (s + slop) from s = -1, each body taking half of each.
  float slop = 0.049212597f;
  float c1 = 0.2f * (-1.0f + slop);
  float c2 = 0.2f * (-1.0f - c1 + slop);
  float each = -(c1 + c2) / 2;
  EXPECT_NEAR(wqBody_GetPosition(a.body).x, -each, 1e-5f);
  EXPECT_NEAR(wqBody_GetPosition(b.body).x, 1 + each, 1e-5f);
  // Only positions were corrected.
  EXPECT_VEC3_NEAR(wqBody_GetLinearVelocity(b.body), 0, 0, 0, 0.0f);
}

TEST_F(WqContactSolverTest, TheListenerHearsEachManifoldAfterTheSolve) {
  KestrelRecordingListener listener;
  wqWorld_SetContactListener(world, &listener);
  wqWorld_SetGravity(world, wqVec(0, 0, -kG));
  KestrelBall ground = Ball(wqVec(0, 0, 0), WQ_BODY_STATIC, 0);
  KestrelBall ball = Ball(wqVec(0.6f, 0, 1.8f), WQ_BODY_DYNAMIC, 2);
  wqBody_SetLinearVelocity(ball.body, wqVec(3, 0, -4));
  Kestrel_Step(world);
  ASSERT_EQ(listener.reports.size(), 1u);
  const wqContactReport& r = listener.reports[0];
  EXPECT_EQ(r.count, 1u);
  EXPECT_TRUE(wqHandle_Equal(r.fixtureA, ground.fixture));
  EXPECT_TRUE(wqHandle_Equal(r.fixtureB, ball.fixture));
  EXPECT_EQ(r.points[0].flags, WQ_REPORT_POINT_NEW);
  wqVector n = wqVec(0.6f, 0, 1.8f) * (1.0f / std::sqrt(0.36f + 3.24f));
  EXPECT_VEC3_NEAR(r.normal, n.x, n.y, n.z, 1e-5f);
  // The body's velocity before the step split along and across the normal.
  float vn = 3 * n.x - 4 * n.z;
  EXPECT_NEAR(r.points[0].approachVelocity, vn, 1e-4f);
  wqVector across = wqVec(3, 0, -4) - n * vn;
  EXPECT_NEAR(r.points[0].tangentialSpeed, wqVec_Length3(across), 1e-4f);
  EXPECT_GT(r.points[0].normalImpulse, 0.0f);
  EXPECT_VEC3_NEAR(r.anchor, r.points[0].position.x, r.points[0].position.y, r.points[0].position.z, 0.0f);
  // The next step's point is the same feature: no longer new, its impulse carried.
  Kestrel_Step(world);
  ASSERT_EQ(listener.reports.size(), 2u);
  EXPECT_EQ(listener.reports[1].points[0].flags, 0);
}

// Without a listener the solve leaves out the points' report speeds, but not the approach speed
// a bounce reads: a ball dropped fast onto another, with and without a bounce, moves to the bit
// as it does with a listener.
TEST_F(WqContactSolverTest, AListenerChangesNothingOfTheSolve) {
  for (float restitution : {0.0f, 0.6f}) {
    SCOPED_TRACE(restitution);
    std::vector<wqVector> runs[2];
    float highest = -WQ_FLT_MAX;
    for (int listened = 0; listened < 2; listened++) {
      wqWorld_Destroy(world);
      world = wqWorld_Create(Kestrel_Settings());
      w = wqWorld_Get(world);
      KestrelRecordingListener listener;
      if (listened) wqWorld_SetContactListener(world, &listener);
      wqWorld_SetGravity(world, wqVec(0, 0, -kG));
      Ball(wqVec(0, 0, 0), WQ_BODY_STATIC, 0);
      KestrelBall ball = Ball(wqVec(0.3f, 0, 2.5f), WQ_BODY_DYNAMIC, 2);
      Kestrel_Fixture(ball.fixture).restitution = restitution;
      wqBody_SetLinearVelocity(ball.body, wqVec(0, 0, -60));
      for (int step = 0; step < 20; step++) {
        Kestrel_Step(world);
        wqVector v = wqBody_GetLinearVelocity(ball.body);
        runs[listened].push_back(wqBody_GetPosition(ball.body));
        runs[listened].push_back(v);
        runs[listened].push_back(wqBody_GetAngularVelocity(ball.body));
        if (listened) highest = std::max(highest, v.z);
      }
      if (listened) {
        EXPECT_FALSE(listener.reports.empty());
      }
      wqWorld_SetContactListener(world, nullptr);
    }
    // Only the bouncing ball goes back up.
    EXPECT_EQ(highest > 10.0f, restitution > 0.0f) << "highest upward speed " << highest;
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) {
      EXPECT_EQ(std::memcmp(&runs[0][i], &runs[1][i], 12), 0) << "value " << i;
    }
  }
}

}  // namespace

namespace {

// A pile solved four manifolds at a time: a 5 x 5 layer of boxes on a slab, a 4 x 4 layer on it,
// balls with rolling resistance on that, one of them light enough to give soft contacts, and a
// kinematic box pushing into the side. Faces give block-solved manifolds of four points, balls
// single points.
class WqContactBatchTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqSetJobDispatcher(&jobs);
  }
  void Build(int32_t stackBytes = 8 << 20) {
    wqWorldSettings s = Mesh_WorldSettings();
    s.contactCapacity = 512;
    s.stackCapacity = stackBytes;
    world = wqWorld_Create(s);
    wqWorld_SetGravity(world, wqVec(0, 0, -386.09f));
    wqPolytopeData_Init(&slab);
    wqPolytopeData_MakeBox(&slab, wqVec(40 - WQ_POLYTOPE_SKIN, 40 - WQ_POLYTOPE_SKIN, 1 - WQ_POLYTOPE_SKIN));
    wqPolytopeData_Init(&box);
    wqPolytopeData_MakeBox(&box, wqVec(1 - WQ_POLYTOPE_SKIN, 1 - WQ_POLYTOPE_SKIN, 1 - WQ_POLYTOPE_SKIN));
    Add(&slab, wqVec(0, 0, -1), WQ_BODY_STATIC);
    for (int i = 0; i < 5; i++) {
      for (int j = 0; j < 5; j++) Add(&box, wqVec(2.0f * i - 4, 2.0f * j - 4, 1), WQ_BODY_DYNAMIC);
    }
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 4; j++) Add(&box, wqVec(2.0f * i - 3, 2.0f * j - 3, 3), WQ_BODY_DYNAMIC);
    }
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) {
        wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(wqVec(2.0f * i - 2, 2.0f * j - 2, 5), WQ_BODY_DYNAMIC));
        wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, i == 1 && j == 1 ? 0.01f : 1.0f);
        def.friction = 0.5f;
        def.radiusFactor = 0.05f;
        def.addToMoveBuffer = 1;
        wqFixture_Create(b, def);
      }
    }
    wqBodyHandle pusher = Add(&box, wqVec(-6.0f + 0.2f, 0, 1), WQ_BODY_KINEMATIC);
    wqBody_SetLinearVelocity(pusher, wqVec(2, 0, 0));
  }
  void TearDown() override {
    if (world != WQ_INVALID_WORLD) {
      wqWorld_Destroy(world);
      wqPolytopeData_Clear(&slab);
      wqPolytopeData_Clear(&box);
    }
    KestrelTest::TearDown();
  }
  wqBodyHandle Add(const wqPolytopeData* data, wqVector at, int32_t type) {
    wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(at, type));
    wqFixture_Create(b, Mesh_PolytopeDef(data, 1.0f));
    return b;
  }
  // The island's arrays loaded from its bodies as they stand.
  static wqSolverData Loaded(wqIsland* island) {
    for (int32_t i = 0; i < island->bodyCount; i++) {
      const wqBody& body = island->bodies[island->bodyList[i]];
      island->positions[i] = {body.center, body.sweepRotation};
      island->velocities[i] = {body.linearVelocity, body.angularVelocity};
      island->inverseInertias[i] =
          wqBody_TypeOf(&body) == WQ_BODY_DYNAMIC
              ? wqWorldInverseInertia(wqQuat_ToMat33(body.sweepRotation), body.inverseInertia)
              : wqMat33_Zero();
    }
    return wqIsland_SolverData(island);
  }
  KestrelRecordingDispatcher jobs;
  uint16_t world = WQ_INVALID_WORLD;
  wqPolytopeData slab, box;
};

// Manifolds of one batch share no moving body, so the lanes' passes must leave every impulse and
// velocity exactly as the one-at-a-time pass leaves them when it takes the manifolds in the
// batches' order. A lane reading another's numbers, a body shared between lanes (one lane's
// change written over), a manifold left out or solved twice, or a row whose arithmetic differs,
// shows here as a mismatch.
TEST_F(WqContactBatchTest, LanesGiveTheImpulsesOfTheSamePassOneManifoldAtATime) {
  Build();
  for (int i = 0; i < 20; i++) Kestrel_Step(world, 1.0f / 60.0f);
  bool seen = false;
  jobs.onIsland = [&](wqIsland* island) {
    wqContactSolver* solver = &island->contactSolver;
    if (!solver->batches) return false;
    seen = true;
    wqSolverData data = Loaded(island);
    wqContactSolver_InitVelocityConstraints(solver, &data);
    const int32_t bodies = island->bodyCount, points = solver->pointCount;
    std::vector<wqSolverVelocity> velocities(island->velocities, island->velocities + bodies);
    std::vector<wqContactVelocityPoint> rows(solver->velocityPoints, solver->velocityPoints + points);
    std::vector<wqContactVelocityConstraint> ordered;
    std::vector<int32_t> from;
    int blocks = 0, soft = 0, rolling = 0, single = 0, fixed = 0;
    for (int32_t b = 0; b < solver->batchCount; b++) {
      for (int32_t l = 0; l < 4; l++) {
        int32_t ci = solver->batches[b].constraint[l];
        if (ci < 0) continue;
        const wqContactVelocityConstraint& vc = solver->velocityConstraints[ci];
        ordered.push_back(vc);
        from.push_back(ci);
        blocks += vc.block != 0;
        soft += solver->positionConstraints[ci].pointCount == 0;
        rolling += vc.frictionLimits.z > 0.0f;
        single += vc.pointCount == 1;
        fixed += vc.masses.x == 0.0f;
      }
    }
    EXPECT_EQ(int32_t(ordered.size()), solver->constraintCount);
    // The pile has every kind of row.
    EXPECT_GT(blocks, 0);
    EXPECT_GT(soft, 0);
    EXPECT_GT(rolling, 0);
    EXPECT_GT(single, 0);
    EXPECT_GT(fixed, 0);

    wqContactSolver_FillBatches(solver);
    for (int it = 0; it < 8; it++) wqContactSolver_SolveVelocityBatches(solver, &data);
    wqContactSolver_EndBatches(solver);
    std::vector<wqSolverVelocity> lanes(island->velocities, island->velocities + bodies);

    std::copy(velocities.begin(), velocities.end(), island->velocities);
    std::vector<wqContactVelocityPoint> laneRows(solver->velocityPoints, solver->velocityPoints + points);
    std::copy(rows.begin(), rows.end(), solver->velocityPoints);
    wqContactSolver one = *solver;
    one.velocityConstraints = ordered.data();
    for (int it = 0; it < 8; it++) wqContactSolver_SolveVelocityConstraints(&one, &data);

    int mismatches = 0;
    auto check = [&](float got, float want, const char* what, int index) {
      if (got == want) return;
      if (mismatches++ == 0) ADD_FAILURE() << what << " " << index << ": lanes " << got << ", one at a time " << want;
    };
    for (int32_t i = 0; i < bodies; i++) {
      for (int k = 0; k < 3; k++) {
        check((&lanes[i].v.x)[k], (&island->velocities[i].v.x)[k], "linear velocity of slot", i);
        check((&lanes[i].w.x)[k], (&island->velocities[i].w.x)[k], "angular velocity of slot", i);
      }
    }
    for (int32_t p = 0; p < points; p++) check(laneRows[p].row.w, solver->velocityPoints[p].row.w, "normal impulse", p);
    for (size_t k = 0; k < ordered.size(); k++) {
      const wqContactVelocityConstraint& lane = solver->velocityConstraints[from[k]];
      for (int c = 0; c < 3; c++) {
        check((&lane.frictionImpulses.x)[c], (&ordered[k].frictionImpulses.x)[c], "friction impulse of manifold", from[k]);
        check((&lane.rollingImpulse.x)[c], (&ordered[k].rollingImpulse.x)[c], "rolling impulse of manifold", from[k]);
      }
    }
    EXPECT_EQ(mismatches, 0);
    return true;
  };
  Kestrel_Step(world, 1.0f / 60.0f);
  EXPECT_TRUE(seen) << "the pile was not solved in batches";
}

// The batches are the one step-stack request an island may do without: with room for the
// island's own arrays and not for them, the pile keeps the list order and nothing warns of an
// exhausted stack (a request past the capacity would come from the heap with a warning). 280 kB
// holds this pile's arrays and, after its first steps, not its batches too.
TEST_F(WqContactBatchTest, AnIslandWithNoRoomForItsBatchesKeepsTheListOrder) {
  Build(280000);
  int islands = 0, batched = 0;
  jobs.afterIsland = [&](wqIsland* island) {
    if (island->contactSolver.constraintCount < WQ_CONTACT_BATCH_MIN_MANIFOLDS) return;
    islands++;
    batched += island->contactSolver.batches != nullptr;
  };
  for (int i = 0; i < 30; i++) Kestrel_Step(world, 1.0f / 60.0f);
  // The first steps' manifolds have fewer points and leave room; the pile's later ones do not.
  EXPECT_LT(batched, islands);
  EXPECT_TRUE(Kestrel_Hooks().warnings.empty()) << Kestrel_Hooks().warnings.front();
}

}  // namespace
