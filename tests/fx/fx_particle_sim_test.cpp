#include "fx/fx_particle_sim.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "bgame/bg_callbacks.h"
#include "collision/cm_trace.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_update.h"

namespace {

// The world: a floor at z = 0, solid below.
void FloorTrace(TraceResult* r, const float* start, const float* end, const Bounds*, uint16_t, uint32_t, uint32_t) {
  CM_ClearTrace(r);
  if (start[2] >= 0 && end[2] < 0) {
    r->fraction = start[2] / (start[2] - end[2]);
    r->normal[2] = 1;
  }
}

class FxParticleSimTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    row = *BG_GetGameModuleCallbacks(GAME_MODULE_CGAME);
    row.trace = FloorTrace;
    BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, &row);
  }
  void TearDown() override {
    BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, nullptr);
    FxSystemTestBase::TearDown();
  }
  GameModuleCallbacks row{};
};

TEST(FxParticleMathTest, SmallestNonNegativeRoot) {
  struct Case {
    float a, b, c, want;
  };
  const Case cases[] = {
      {0, 2, -4, 2},   // linear
      {0, 2, 4, 0},    // linear, root behind
      {0, 0, 5, 0},    // no equation
      {1, 0, -4, 2},   // -2 and 2
      {-1, 0, 4, 2},   // the same, upside down
      {1, -3, 2, 1},   // 1 and 2
      {1, 0, 4, 0},    // no real root
      {1, 3, 2, 0},    // -1 and -2
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(FX_SmallestNonNegativeRoot(c.a, c.b, c.c), c.want) << c.a << " " << c.b << " " << c.c;
}

TEST(FxParticleMathTest, TimeWarpRunsFastThenEvenly) {
  struct Case {
    float duration, boost, age, wantAge, wantSpeed;
  };
  const float k = 100.0f / 1.5707963f;  // D x B / (pi / 2) with D = 100, B = 1
  const Case cases[] = {
      {0, 1, 70, 70, 1},
      {100, 1, 0, 0, 2},
      {100, 1, 100, 200 - k, 1},
      {100, 1, 250, 200 - k + 150, 1},
  };
  for (const Case& c : cases) {
    float age, speed;
    FX_TimeWarp(c.duration, c.boost, &age, &speed, c.age);
    EXPECT_NEAR(age, c.wantAge, 1e-3f) << c.age;
    EXPECT_FLOAT_EQ(speed, c.wantSpeed) << c.age;
  }
}

TEST(FxParticleMathTest, ConeDirectionsStayWithinTheirSpread) {
  const float axis[3] = {0, 0, 1};
  for (int i = 0; i < 200; ++i) {
    float d[3];
    FX_RandomConeDirection(axis, 0.25f, d);
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5f);
    EXPECT_GT(d[2], 0.6f) << "a quarter of the way from the axis toward its hemisphere";
    FX_RandomConeDirection(axis, 0.0f, d);
    EXPECT_FLOAT_EQ(d[2], 1.0f);
  }
}

// An arc falling onto the floor: the hit time solves the vertical motion, and the corrected
// velocity brings the arc through the hit point at that time.
TEST_F(FxParticleSimTest, ABallisticTraceMeetsTheFloorOnTheArc) {
  const float start[3] = {0, 0, 100}, velocity[3] = {1, 0, 0}, gravity[3] = {0, 0, -0.01f};
  float hit[3], normal[3], t, v[3];
  ASSERT_TRUE(FX_TraceBallistic(start, velocity, gravity, 5000, hit, normal, &t, v));
  EXPECT_NEAR(t, std::sqrt(20000.0f), 1e-2f);
  EXPECT_NEAR(hit[2], 0, 1e-3f);
  EXPECT_FLOAT_EQ(normal[2], 1);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(start[k] + v[k] * t + gravity[k] * t * t / 2, hit[k], 1e-2f) << k;
  const float up[3] = {0, 0, 0.01f};
  EXPECT_FALSE(FX_TraceBallistic(start, velocity, up, 5000, hit, normal, &t, v)) << "rising away: no hit";
}

TEST_F(FxParticleSimTest, PathsBounceOrKeepOneArc) {
  FxParticleState p[2] = {};
  const float falling[3] = {1, 0, 0}, rising[3] = {0, 0, 1};
  for (int i = 0; i < 2; ++i) {
    p[i].positions[0][2] = 100;
    std::memcpy(p[i].velocities[0], i ? rising : falling, sizeof(falling));
  }
  const float gravity[3] = {0, 0, -0.01f}, none[3] = {0, 0, 0};
  // Two arcs at most: the second keeps the bounce's own velocity (no trace corrects it).
  FX_PredictParticlePaths(1, 2, 5000, 0.5f, 0, gravity, &p[0]);
  EXPECT_EQ(p[0].times[0], 0);
  EXPECT_NEAR(p[0].times[1], std::sqrt(20000.0f), 1e-2f);
  EXPECT_NEAR(p[0].positions[1][2], 0, 1e-3f);
  // The first arc ends where the second begins, which leaves the floor at half the speed it met
  // it with.
  const float t = p[0].times[1];
  float arrival[3], len2 = 0, out2 = 0;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(p[0].positions[0][k] + p[0].velocities[0][k] * t + gravity[k] * t * t / 2, p[0].positions[1][k], 1e-2f);
    arrival[k] = p[0].velocities[0][k] + gravity[k] * t;
    len2 += arrival[k] * arrival[k];
    out2 += p[0].velocities[1][k] * p[0].velocities[1][k];
  }
  EXPECT_GT(p[0].velocities[1][2], 0) << "bounced up";
  EXPECT_NEAR(p[0].velocities[1][2], -0.5f * arrival[2], 1e-4f);
  EXPECT_NEAR(std::sqrt(out2), 0.5f * std::sqrt(len2), 1e-4f);
  FX_PredictParticlePaths(1, 4, 5000, 0.5f, 0, none, &p[1]);
  EXPECT_EQ(p[1].times[0], 0);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(p[1].times[k], FLT_MAX) << "nothing hit within 5000: one arc";
}

// A burst's record is set up by its first element and traced 16 particles per update; its
// particle count is the definition's count field.
TEST_F(FxParticleSimTest, TheBurstIsTracedSixteenParticlesPerUpdate) {
  FxParticleSimParams params{};
  params.gravity = -0.001f;
  params.bounce = 0.5f;
  params.count = 100;
  params.minSpeed = params.maxSpeed = 0.1f;
  params.coneSpread = 1;
  DefBuilder b;
  EffectElemDef& e = b.Add(1, FX_ELEM_TYPE_PARTICLE_SIM, 5000);
  e.spawnWords[0] = 1;
  e.extra = reinterpret_cast<uint8_t*>(&params);
  FxEffect* fx = PlayAndCreate(b.Build());
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->firstParticleSim, FX_HANDLE_NONE);
  const FxParticleSim& sim = sys->particleSims[fx->firstParticleSim];
  EXPECT_EQ(sim.blockCount, 2) << "100 particles in blocks of 64";
  EXPECT_EQ(sim.initialised, 1);
  const uint32_t h = fx->firstElem[1];
  ASSERT_NE(h, FX_HANDLE_NONE);
  FxElem* elem = &sys->elems[h / FX_ELEM_HANDLE_SCALE];
  const FxParticleState& first = sys->particleBlocks[sim.blocks[0]].particles[0];
  EXPECT_NEAR(std::sqrt(first.velocities[0][0] * first.velocities[0][0] + first.velocities[0][1] * first.velocities[0][1] +
                        first.velocities[0][2] * first.velocities[0][2]),
              0.1f, 1e-5f);
  for (int n = 0; n < 5; ++n) ASSERT_EQ(FX_UpdateElem(sys, fx, FX_EffectToHandle(sys, fx), elem, h, 100 + n, 101 + n), 1);
  EXPECT_EQ(sim.cursorBlock, 1);
  EXPECT_EQ(sim.cursorParticle, 16);
  EXPECT_EQ(sys->particleBlocks[sim.blocks[0]].particles[63].times[0], 0) << "traced";
  EXPECT_EQ(sys->particleBlocks[sim.blocks[1]].particles[16].times[0], FLT_MAX) << "not yet";
}

TEST(FxParticleDrawTest, AOnePieceStreakRepeatsItsEnd) {
  FxSparkVertex v[8];
  const float a[3] = {0, 0, 0}, b[3] = {0, 0, 10}, eye[3] = {100, 0, 5};
  const float cell[4] = {0.5f, 0.25f, 0.5f, 0.25f};
  FX_DrawParticleStreak(v, a, b, eye, 2, cell);
  // Across z and the line of sight along x: the sides are along y, 2 each way.
  EXPECT_NEAR(std::fabs(v[0].position[1] - v[1].position[1]), 4, 1e-3f);
  EXPECT_NEAR(v[0].position[2], 0, 1e-4f);
  EXPECT_NEAR(v[2].position[2], 10, 1e-4f);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(std::memcmp(&v[i], &v[2 + (i & 1)], sizeof(v[i])), 0) << i;
  EXPECT_FLOAT_EQ(v[0].texCoord[0], 0.5f);
  EXPECT_FLOAT_EQ(v[1].texCoord[0], 1.0f);
  EXPECT_FLOAT_EQ(v[2].texCoord[1], 0.5f);
}

}  // namespace
