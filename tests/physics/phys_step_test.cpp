// Stepping the game's worlds: the step-job rule (minimum steps, halves, the client clamp and
// the fraction), time resets, the server substeps, jolts and explosion waves. Steps are counted
// through a falling body: its speed is gravity times the simulated time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_contact_solver.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/phys_body.h"
#include "physics/phys_jitter.h"
#include "physics/phys_local.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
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

// A jitter volume is a jolt: the outer radius (its first value) bounds the box that wakes and
// the kick's reach, the displacements are its heights.
TEST_F(PhysStepTest, JitterQueuesAJoltOverTheOuterRadius) {
  Phys_CreateServerWorld();
  PhysWorld* w = Phys_GetWorld(PHYS_WORLD_SERVER);
  struct Case {
    float x;
    bool woken;
  };
  // Outer 60, inner 10: a ball of radius 8 reaches the box up to x = 68.
  const Case cases[] = {{0, true}, {30, true}, {66, true}, {80, false}, {-200, false}};
  wqBodyHandle balls[5];
  for (int i = 0; i < 5; i++) {
    balls[i] = Ball(PHYS_WORLD_SERVER, cases[i].x, 0, 0);
    wqBody_SetAsleep(balls[i], 1);
  }
  const float at[3] = {0, 0, 0};
  const float values[4] = {60, 10, 2, 5};
  Phys_AddJitter(PHYS_WORLD_SERVER, at, values);
  ASSERT_EQ(w->joltCount, 1);
  EXPECT_EQ(w->jolts[0].radius, 60.0f);
  EXPECT_EQ(w->jolts[0].lowHeight, 2.0f);
  EXPECT_EQ(w->jolts[0].highHeight, 5.0f);
  for (int i = 0; i < 5; i++) EXPECT_EQ(!wqBody_IsAsleep(balls[i]), cases[i].woken) << "x " << cases[i].x;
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

// Boxes on a floor slab (the map geometry) stepped as the game steps its worlds: gravity 800,
// 8 velocity and 2 position iterations.
class PhysBoxTest : public PhysStepTest {
 protected:
  void SetUp() override {
    PhysStepTest::SetUp();
    wqPolytopeData_Init(&slab);
    wqPolytopeData_MakeTransformedBox(&slab, {wqQuat_Identity(), wqVec(0, 0, -10)}, wqVec(500, 500, 10));
    slab.tag = 1;
    Phys_SetCollisionModels(&table);
  }
  void TearDown() override {
    PhysStepTest::TearDown();
    Phys_SetCollisionModels(nullptr);
    wqPolytopeData_Destroy(&slab);
  }
  static wqBodyHandle Box(int world, wqVector at, float half, float mass = 20.0f) {
    PhysPreset preset = {};
    preset.name = "crate";
    preset.mass = mass;
    preset.friction = 0.5f;
    preset.contentsMask = 1;
    preset.impactSoundClass = PHYS_NO_IMPACT_SOUND;
    const float p[3] = {at.x, at.y, at.z}, identity[4] = {0, 0, 0, 1}, still[3] = {0, 0, 0};
    const wqBodyHandle body = Phys_ObjCreate(world, p, identity, still, &preset, 0);
    const PhysBox box = {{0, 0, 0}, {half, half, half}};
    Phys_ObjAddBoxAxisAligned(world, body, &box, false);
    return body;
  }
  // 10 s of steps; the largest sideways drift of any box of the column from the vertical axis.
  static float StandColumn(int world, float dt, const std::vector<wqBodyHandle>& column) {
    float drift = 0.0f;
    for (int step = 0; step < int(std::lround(10.0f / dt)); step++) {
      Phys_RunWorld(world, dt);
      for (const wqBodyHandle& b : column) {
        const wqVector p = wqBody_GetPosition(b);
        drift = std::max(drift, std::sqrt(p.x * p.x + p.y * p.y));
      }
    }
    return drift;
  }
  wqPolytopeData slab;
  PhysCollisionModel model = {0, 1, -1};
  PhysCollisionModels table = {1, &model, 1, &slab, 0, nullptr};
};

// A column of boxes, each placed on the one below, stands for 10 s in the server world's 1/60 s
// substeps and in a client world's 0.05 s steps: nothing drifts sideways and the top stays up
// (the boxes settle a quarter inch or so into each other at 0.05 s).
TEST_F(PhysBoxTest, ColumnsOfBoxesStandAtTheGamesSteps) {
  struct Case {
    int world;
    int boxes;
    float dt;
  } cases[] = {{PHYS_WORLD_SERVER, 10, 1.0f / 60.0f}, {PHYS_WORLD_CLIENT_EFFECTS, 5, 0.05f}};
  for (const Case& c : cases) {
    for (float half : {4.0f, 6.0f, 12.0f}) {
      SCOPED_TRACE(testing::Message() << "world " << c.world << ", half size " << half);
      Phys_DestroyServerWorld();
      Phys_DestroyClientWorlds();
      c.world == PHYS_WORLD_SERVER ? Phys_CreateServerWorld() : Phys_CreateClientWorlds();
      std::vector<wqBodyHandle> column;
      for (int i = 0; i < c.boxes; i++) column.push_back(Box(c.world, wqVec(0, 0, half * float(2 * i + 1)), half));
      const float drift = StandColumn(c.world, c.dt, column);
      EXPECT_LT(drift, 1.0f);
      EXPECT_NEAR(wqBody_GetPosition(column.back()).z, half * float(2 * c.boxes - 1), 2.0f) << "the top box";
    }
  }
}

// Where columns stand and where they fall, at the server world's 1/60 s substeps and at a
// client world's longest step (0.05 s), over 10 s: the shapes docs/physics.md gives. Standing:
// no box drifts sideways by half an inch and the top box stays within 2 in of its height.
// Falling: the column is down, or the heavy box has sunk through the light one (the top box
// more than half its size below its height).
TEST_F(PhysBoxTest, ColumnsStandUpToTheirDocumentedLimits) {
  struct Case {
    const char* name;
    int world;
    float dt;
    int boxes;
    float half;
    float bottomMass;  // the lowest box's; the others 20
    bool stands;
  } cases[] = {
      {"ten boxes of 4 in, 1/60 s", PHYS_WORLD_SERVER, 1.0f / 60.0f, 10, 2.0f, 20.0f, true},
      {"fifteen boxes of 8 in, 1/60 s", PHYS_WORLD_SERVER, 1.0f / 60.0f, 15, 4.0f, 20.0f, true},
      {"fifteen boxes of 12 in, 1/60 s", PHYS_WORLD_SERVER, 1.0f / 60.0f, 15, 6.0f, 20.0f, true},
      {"fifteen boxes of 24 in, 1/60 s", PHYS_WORLD_SERVER, 1.0f / 60.0f, 15, 12.0f, 20.0f, true},
      {"five boxes of 4 in, 0.05 s", PHYS_WORLD_CLIENT_EFFECTS, 0.05f, 5, 2.0f, 20.0f, true},
      {"past the limit: fifteen boxes of 4 in, 1/60 s", PHYS_WORLD_SERVER, 1.0f / 60.0f, 15, 2.0f, 20.0f, false},
      {"past the limit: ten boxes of 8 in, 0.05 s", PHYS_WORLD_CLIENT_EFFECTS, 0.05f, 10, 4.0f, 20.0f, false},
      {"past the limit: 20 on 1, 1/60 s", PHYS_WORLD_SERVER, 1.0f / 60.0f, 2, 6.0f, 1.0f, false},
      {"past the limit: 20 on 1, 0.05 s", PHYS_WORLD_CLIENT_EFFECTS, 0.05f, 2, 6.0f, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phys_DestroyServerWorld();
    Phys_DestroyClientWorlds();
    c.world == PHYS_WORLD_SERVER ? Phys_CreateServerWorld() : Phys_CreateClientWorlds();
    std::vector<wqBodyHandle> column;
    for (int i = 0; i < c.boxes; i++) {
      column.push_back(Box(c.world, wqVec(0, 0, c.half * float(2 * i + 1)), c.half, i == 0 ? c.bottomMass : 20.0f));
    }
    const float drift = StandColumn(c.world, c.dt, column);
    const float drop = c.half * float(2 * c.boxes - 1) - wqBody_GetPosition(column.back()).z;
    if (c.stands) {
      EXPECT_LT(drift, 0.5f);
      EXPECT_LT(std::fabs(drop), 2.0f) << "the top box";
    } else {
      EXPECT_GT(drop, c.half) << "the column stood: the limit in docs/physics.md has moved";
    }
  }
}

// A pyramid is one island of a few hundred manifolds, solved four at a time in coloured batches
// rather than in list order; it stands for 10 s at the game's steps as the columns do: a square of
// n x n boxes of 8 in on the floor, (n - 1) x (n - 1) on it, up to one on top. Nothing drifts
// sideways by an inch (the lowest layers spread by half an inch, as they do in list order) and
// the top box stays within 2 in of its height.
TEST_F(PhysBoxTest, PyramidsOfBoxesStandAtTheGamesSteps) {
  struct Case {
    int world;
    float dt;
    int layers;
  } cases[] = {{PHYS_WORLD_SERVER, 1.0f / 60.0f, 6}, {PHYS_WORLD_SERVER, 1.0f / 60.0f, 8},
               {PHYS_WORLD_CLIENT_EFFECTS, 0.05f, 5}};
  const float half = 4.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "world " << c.world << ", " << c.layers << " layers");
    Phys_DestroyServerWorld();
    Phys_DestroyClientWorlds();
    c.world == PHYS_WORLD_SERVER ? Phys_CreateServerWorld() : Phys_CreateClientWorlds();
    std::vector<wqBodyHandle> boxes;
    std::vector<wqVector> starts;
    for (int k = 0; k < c.layers; k++) {
      const int n = c.layers - k;
      for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
          const wqVector at = wqVec((float(i) - 0.5f * float(n - 1)) * 2 * half,
                                    (float(j) - 0.5f * float(n - 1)) * 2 * half, half * float(2 * k + 1));
          starts.push_back(at);
          boxes.push_back(Box(c.world, at, half));
        }
      }
    }
    float drift = 0.0f;
    for (int step = 0; step < int(std::lround(10.0f / c.dt)); step++) {
      Phys_RunWorld(c.world, c.dt);
      for (size_t b = 0; b < boxes.size(); b++) {
        const wqVector p = wqBody_GetPosition(boxes[b]);
        drift = std::max(drift, std::hypot(p.x - starts[b].x, p.y - starts[b].y));
      }
    }
    EXPECT_LT(drift, 1.0f);
    EXPECT_LT(std::fabs(starts.back().z - wqBody_GetPosition(boxes.back()).z), 2.0f) << "the top box";
  }
}

// Boxes made overlapping are parted by the position passes a limited step at a time: each pass
// moves a box by at most half the largest correction per point of the face contact (the other
// box takes the other half), so the pair parts over several steps and gains no speed from it.
TEST_F(PhysBoxTest, OverlappingSpawnsPartOverSeveralSteps) {
  Dvar_SetFloatByHash(PHYS_DVAR_GRAVITY, "", 0.0f);
  Phys_CreateServerWorld();
  const float half = 6.0f;
  const float perStep = PHYS_POSITION_ITERATIONS * WQ_MANIFOLD_POINTS * 0.5f * WQ_CONTACT_MAX_CORRECTION;
  for (float overlap : {0.5f, 4.0f, 11.0f}) {
    SCOPED_TRACE(overlap);
    const wqBodyHandle a = Box(PHYS_WORLD_SERVER, wqVec(-100, 0, 50), half);
    const wqBodyHandle b = Box(PHYS_WORLD_SERVER, wqVec(-100 + 2 * half - overlap, 0, 50), half);
    int steps = 0;
    float gap = -overlap;
    for (; steps < 60 && gap < 0.0f; steps++) {
      const wqVector before = wqBody_GetPosition(a);
      Phys_RunWorld(PHYS_WORLD_SERVER, 1.0f / 60.0f);
      EXPECT_LE(wqVec_Length3(wqBody_GetPosition(a) - before), perStep + 1e-3f) << "step " << steps;
      gap = wqBody_GetPosition(b).x - wqBody_GetPosition(a).x - 2 * half;
    }
    EXPECT_GE(gap, 0.0f) << "parted";
    EXPECT_GE(steps, int(std::ceil(overlap / (2 * perStep)))) << "not faster than the limit allows";
    EXPECT_LT(wqVec_Length3(wqBody_GetLinearVelocity(a)), 1.0f);
    Phys_ObjDestroy(PHYS_WORLD_SERVER, a);
    Phys_ObjDestroy(PHYS_WORLD_SERVER, b);
  }
  Dvar_SetFloatByHash(PHYS_DVAR_GRAVITY, "", -800.0f);
}

}  // namespace
