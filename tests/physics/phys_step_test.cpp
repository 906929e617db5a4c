// Stepping the game's worlds: the step-job rule (minimum steps, halves, the client clamp and
// the fraction), time resets, the server substeps, jolts and explosion waves. Steps are counted
// through a falling body: its speed is gravity times the simulated time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_contact_solver.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/phys_local.h"
#include "physics/phys_step.h"

namespace {

int s_clock = 0;
int TestClock() { return s_clock; }

class PhysStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), Dvar_Init(), Phys_Startup(), true);
    (void)ready;
    Phys_Init();
    Phys_SetTimeSources(TestClock, TestClock);
    s_clock = 0;
  }
  void TearDown() override {
    Phys_DestroyServerWorld();
    Phys_DestroyClientWorlds();
  }
  // A dynamic ball of radius 8 far from everything, its game data attached.
  wqBodyHandle Ball(int world, float x, float y, float z, float density = 1.0f) {
    PhysBodyUserData* data = Phys_AllocBodyUserData(world);
    *data = {};
    wqBodyDef def = {};
    def.position = wqVec(x, y, z);
    def.rotation = wqQuat_Identity();
    def.type = 0;
    def.inertiaScale = 1.0f;
    def.gravityScale = 1.0f;
    def.active = 1;
    def.userData = reinterpret_cast<uint64_t>(data);
    const wqBodyHandle body = wqBody_Create(Phys_GetLibraryWorld(world), def);
    wqFixtureDef f = {};
    f.density = density;
    f.filter = {1, 0xFFFFFFFFu, 0};
    f.updateMass = 1;
    f.shapeKind = WQ_SHAPE_SPHERE;
    f.sphere.center = wqVec_Zero();
    f.sphere.radius = 8.0f;
    wqFixture_Create(body, f);
    return body;
  }
};

TEST_F(PhysStepTest, StepJobsFollowTheMinimumAndHalvesRule) {
  const struct {
    const char* what;
    int target;
    int current;   // after the job
    float seconds;  // simulated: a client world never steps more than 0.05 s at once
    float fraction;
  } cases[] = {
      {"shorter than the minimum: one 17 ms step", 1016, 1017, 0.017f, 16.0f / 17.0f},
      {"two halves", 1100, 1100, 0.1f, 1.0f},
      {"a long stall: two steps of 0.05 s", 5000, 5000, 0.1f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Phys_CreateClientWorlds();
    PhysWorld* w = Phys_GetWorld(0);
    w->previousTime = w->currentTime = 1000;
    const wqBodyHandle ball = Ball(0, 0, 0, 5000);
    Phys_StepWorldNow(0, c.target);
    EXPECT_EQ(w->previousTime, 1000);
    EXPECT_EQ(w->currentTime, c.current);
    EXPECT_FLOAT_EQ(w->interpolationFraction, c.fraction);
    EXPECT_NEAR(wqBody_GetLinearVelocity(ball).z, -800.0f * c.seconds, 0.05f);
    Phys_DestroyClientWorlds();
  }
}

TEST_F(PhysStepTest, QueuedStepsAreDoneOnceFlushed) {
  Phys_CreateClientWorlds();
  PhysWorld* w = Phys_GetWorld(0);
  w->previousTime = w->currentTime = 1000;
  const wqBodyHandle ball = Ball(0, 0, 0, 5000);
  Phys_QueueWorldStep(0, 1034);
  Phys_FlushWorkerJobs();
  EXPECT_EQ(w->currentTime, 1034);
  EXPECT_NEAR(wqBody_GetLinearVelocity(ball).z, -800.0f * 0.034f, 0.5f);
}

TEST_F(PhysStepTest, AnEarlierTargetResetsTheClockWithoutAStep) {
  Phys_CreateClientWorlds();
  PhysWorld* w = Phys_GetWorld(0);
  w->previousTime = 1000;
  w->currentTime = 1050;
  w->interpolationFraction = 1.0f;
  const wqBodyHandle ball = Ball(0, 0, 0, 5000);
  Phys_StepWorldNow(0, 900);
  EXPECT_EQ(w->previousTime, 900);
  EXPECT_EQ(w->currentTime, 900);
  EXPECT_EQ(w->interpolationFraction, 1.0f);
  EXPECT_EQ(wqBody_GetLinearVelocity(ball).z, 0.0f);
  // Inside the interval, a lower fraction is taken and the times stay.
  w->previousTime = 1000;
  w->currentTime = 1050;
  Phys_SetWorldTime(0, 1025);
  EXPECT_FLOAT_EQ(w->interpolationFraction, 0.5f);
  Phys_SetWorldTime(0, 1040);
  EXPECT_FLOAT_EQ(w->interpolationFraction, 0.5f);
  EXPECT_EQ(w->currentTime, 1050);
}

TEST_F(PhysStepTest, ServerSubstepsAreNeverClamped) {
  Phys_CreateServerWorld();
  const wqBodyHandle ball = Ball(PHYS_WORLD_SERVER, 0, 0, 5000);
  for (int i = 0; i < 3; i++) Phys_RunWorld(PHYS_WORLD_SERVER, 0.05f / 3.0f);
  EXPECT_NEAR(wqBody_GetLinearVelocity(ball).z, -40.0f, 0.01f);
  // One long step of world 35 runs whole.
  Phys_RunWorld(PHYS_WORLD_SERVER, 0.5f);
  EXPECT_NEAR(wqBody_GetLinearVelocity(ball).z, -440.0f, 0.1f);
  // The previous pose is where the last run began; the interpolated pose lies between.
  const PhysBodyUserData* data = reinterpret_cast<const PhysBodyUserData*>(wqBody_GetUserData(ball));
  EXPECT_GT(data->previousPosition[2], wqBody_GetPosition(ball).z);
  Phys_GetWorld(PHYS_WORLD_SERVER)->interpolationFraction = 0.5f;
  float pos[3], rot[4];
  Phys_ObjGetInterpolatedPose(PHYS_WORLD_SERVER, ball, pos, rot);
  EXPECT_NEAR(pos[2], (data->previousPosition[2] + wqBody_GetPosition(ball).z) * 0.5f, 1e-3f);
  EXPECT_NEAR(rot[3], 1.0f, 1e-6f);
}

TEST_F(PhysStepTest, JoltQueueKeepsSixteenAndClearsAfterARun) {
  Phys_CreateServerWorld();
  PhysWorld* w = Phys_GetWorld(PHYS_WORLD_SERVER);
  for (int i = 0; i < 17; i++) {
    const float at[3] = {static_cast<float>(i), 0, 0};
    Phys_AddJolt(PHYS_WORLD_SERVER, at, 0, 10, 1, 2);
  }
  EXPECT_EQ(w->joltCount, 16);
  EXPECT_EQ(w->jolts[15].position[0], 16.0f);
  EXPECT_EQ(w->jolts[14].position[0], 14.0f);
  Phys_RunWorld(PHYS_WORLD_SERVER, 0.05f);
  EXPECT_EQ(w->joltCount, 0);
}

TEST_F(PhysStepTest, ExplosionWavesPushAlongTheirWaveAndEnd) {
  Phys_CreateServerWorld();
  const wqBodyHandle ball = Ball(PHYS_WORLD_SERVER, 100, 0, 0);
  wqWorld_SetGravity(Phys_GetLibraryWorld(PHYS_WORLD_SERVER), wqVec_Zero());
  Dvar_SetFloatByHash(PHYS_DVAR_GRAVITY, "", 0.0f);
  const float at[3] = {0, 0, 0};
  Phys_AddExplosionWave(PHYS_WORLD_SERVER, at, 200, 1, 1000);
  // At 100 units and time 0 the phase is 2 pi / 4: cos is 0. At 50 ms it is 2 pi (0.25 - 0.05).
  s_clock = 50;
  Phys_RunWorld(PHYS_WORLD_SERVER, 0.05f);
  // One fixture: the force is cos(phase) x strength x 1000; the speed is force / mass x dt.
  const float expected = std::cos(6.2831853f * 0.2f) * 1000.0f / wqBody_GetMass(ball) * 0.05f;
  EXPECT_NEAR(wqBody_GetLinearVelocity(ball).x, expected, std::fabs(expected) * 0.01f);
  EXPECT_NEAR(wqBody_GetLinearVelocity(ball).y, 0.0f, 1e-4f);
  s_clock = 1051;
  Phys_RunWorld(PHYS_WORLD_SERVER, 0.05f);
  EXPECT_EQ(Phys_GetWorld(PHYS_WORLD_SERVER)->explosionWaves[0].active, 0);
  Dvar_SetFloatByHash(PHYS_DVAR_GRAVITY, "", -800.0f);
}

}  // namespace

namespace {

// Contacts handed to the jolt rule as the listener gets them: a ball of mass m and radius 8 on
// the static ground, one point at (3, 4, 0), 5 from the jolt; the kick is
// F = M k dv 1000 / 50 with k = 1 - (m / 200)^3, dv = sqrt(2 g h / (radius - d)) and M the ball's
// effective mass upwards at the point: 1 / (1/m + |a|^2 / (0.4 m 8^2)) with a = (4, -3, 0), the
// lever arm (3, 4, -8) crossed with +z. Bounded where the point nears the radius.
class PhysJoltTest : public PhysStepTest {
 protected:
  void SetUp() override {
    PhysStepTest::SetUp();
    Phys_CreateServerWorld();
    wqFixtureDef g = {};
    g.filter = {1, 0xFFFFFFFFu, 0};
    g.shapeKind = WQ_SHAPE_SPHERE;
    g.sphere.center = wqVec(0, 0, -1000);
    g.sphere.radius = 1000.0f;
    ground = wqFixture_Create(Phys_GetWorldStaticBody(PHYS_WORLD_SERVER), g);
    ball = Ball(PHYS_WORLD_SERVER, 0, 0, 8, 0.01f);  // light enough to be kicked
    ballFixture = wqBody_GetFirstFixture(ball);
    other = Ball(PHYS_WORLD_SERVER, 0, 0, 24);
    otherFixture = wqBody_GetFirstFixture(other);
  }
  float KickZ(float normalZ, float joltRadius, bool twoBalls = false) {
    PhysWorld* w = Phys_GetWorld(PHYS_WORLD_SERVER);
    w->joltCount = 0;
    const float at[3] = {0, 0, 0};
    Phys_AddJolt(PHYS_WORLD_SERVER, at, 0, joltRadius, 10, 10);
    wqContactReport report = {};
    report.count = 1;
    report.points[0].position = wqVec(3, 4, 0);  // 5 from the jolt
    report.normal = wqVec(0, std::sqrt(1 - normalZ * normalZ), normalZ);
    report.fixtureA = twoBalls ? otherFixture : ground;
    report.fixtureB = ballFixture;
    wqWorld* lw = wqWorld_Get(Phys_GetLibraryWorld(PHYS_WORLD_SERVER));
    wqBody* rec = &lw->bodies.records[ball.index];
    rec->force = wqVec_Zero();
    Phys_ApplyJolts(PHYS_WORLD_SERVER, &report);
    return rec->force.z;
  }
  wqBodyHandle ball, other;
  wqFixtureHandle ground, ballFixture, otherFixture;
};

TEST_F(PhysJoltTest, KicksOnlyFromTheGroundAndBoundedAtTheRadius) {
  const double m = wqBody_GetMass(ball);
  const double k = 1.0 - std::pow(std::min(m, 200.0) / 200.0, 3.0);
  const double effective = 1.0 / (1.0 / m + 25.0 / (0.4 * m * 64.0));
  ASSERT_GT(k, 0.9);
  auto expected = [&](double edge) { return effective * k * std::sqrt(2.0 * 800.0 * 10.0 / edge) * 1000.0 / 50.0; };
  EXPECT_NEAR(KickZ(1.0f, 9.0f), expected(4.0), expected(4.0) * 1e-4);
  EXPECT_NEAR(KickZ(0.7f, 9.0f), expected(4.0), expected(4.0) * 1e-4);
  EXPECT_EQ(KickZ(0.69f, 9.0f), 0.0f);
  EXPECT_EQ(KickZ(1.0f, 9.0f, true), 0.0f);
  EXPECT_EQ(KickZ(1.0f, 5.0f), 0.0f);  // the point is not inside the radius
  // Nearer than one unit to the radius the kick is that of one unit.
  for (float r : {5.5f, 5.001f, 5.000001f}) EXPECT_NEAR(KickZ(1.0f, r), expected(1.0), expected(1.0) * 1e-4) << r;
}

}  // namespace
