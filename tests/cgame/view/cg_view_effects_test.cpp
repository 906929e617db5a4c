// The client game's view effects: the screen blur moving to its target by priority and clock,
// the four earthquake slots and the shake they add to the view (the thermal view is with the
// vision sets).

#include "cgame/view/cg_view_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/view/cg_view.h"

namespace {

class ViewEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    CG_ClearBlur(0);
    CG_ClearEarthquakes(0);
    SetTime(1000);
  }
  static void SetTime(int32_t t) { cgameGlob[0].time = t; }
  static void View(float x, float y, float z) {
    float* v = CG_GetActiveFrameState(0)->scene.viewOrigin;
    v[0] = x;
    v[1] = y;
    v[2] = z;
  }
};

TEST_F(ViewEffectsTest, ABlurMovesToItsTargetAndALowerPriorityWaitsForTheEnd) {
  EXPECT_EQ(CG_StartBlur(0, 400, 2.0f, 0, 2), 1400);
  SetTime(1100);
  CG_UpdateBlur(0);
  EXPECT_FLOAT_EQ(CG_GetBlur(0), 0.5f);
  CG_StartBlur(0, 100, 9.0f, 0, 1);  // lower priority: ignored
  SetTime(1300);
  CG_UpdateBlur(0);
  EXPECT_FLOAT_EQ(CG_GetBlur(0), 1.5f);
  SetTime(1400);
  CG_UpdateBlur(0);
  EXPECT_FLOAT_EQ(CG_GetBlur(0), 2.0f);
  // Ended: its priority went back to 0, so a priority-1 request now wins, from where it stood.
  CG_StartBlur(0, 200, 0.0f, 0, 1);
  SetTime(1500);
  CG_UpdateBlur(0);
  EXPECT_FLOAT_EQ(CG_GetBlur(0), 1.0f);
  // Duration 0 jumps at the next update.
  CG_StartBlur(0, 0, 3.0f, 0, 5);
  CG_UpdateBlur(0);
  EXPECT_FLOAT_EQ(CG_GetBlur(0), 3.0f);
  CG_ClearBlur(0);
  EXPECT_FLOAT_EQ(CG_GetBlur(0), 0.0f);
}

TEST_F(ViewEffectsTest, ASavedBlurComesBackWhole) {
  CG_StartBlur(0, 400, 2.0f, 0, 3);
  BlurTransition saved;
  CG_SaveBlur(0, &saved);
  CG_ClearBlur(0);
  CG_StartBlur(0, 100, 5.0f, 0, 1);
  CG_RestoreBlur(0, &saved);
  CG_StartBlur(0, 100, 5.0f, 0, 2);  // still below the restored priority
  SetTime(1200);
  CG_UpdateBlur(0);
  EXPECT_FLOAT_EQ(CG_GetBlur(0), 1.0f);
}

TEST_F(ViewEffectsTest, EarthquakeStrengthFadesWithTimeAndDistance) {
  struct Case {
    float viewX;
    int32_t elapsed;
    float radius;
    float strength;  // at the listener
    float faded;
  } cases[] = {
      {0, 0, 0, 0.8f, 0.8f},          // everywhere, at the start
      {500, 500, 0, 0.4f, 0.4f},      // half-way through its time
      {250, 0, 1000, 0.6f, 0.8f},     // a quarter of the radius away
      {1000, 0, 1000, 0.0f, 0.8f},    // at the edge
      {1500, 500, 1000, -1.25f, 0.4f},  // outside: factor / scale, negative
      {0, 1000, 0, 0.0f, 0.0f},       // over
  };
  for (const Case& c : cases) {
    View(c.viewX, 0, 0);
    EarthquakeSlot q = {};
    q.startTime = 1000 - c.elapsed;
    q.scale = 0.8f;
    q.duration = 1000.0f;
    q.radius = c.radius;
    CG_EarthquakeStrength(0, &q);
    EXPECT_FLOAT_EQ(q.strength, c.strength) << c.viewX << " " << c.elapsed;
    EXPECT_FLOAT_EQ(q.fadedScale, c.faded) << c.viewX << " " << c.elapsed;
  }
}

TEST_F(ViewEffectsTest, AFifthQuakeReplacesTheWeakestOnlyWhenStronger) {
  const float here[3] = {0, 0, 0};
  View(0, 0, 0);
  for (float scale : {0.4f, 0.2f, 0.6f, 0.5f}) CG_AddEarthquake(0, scale, 1000, here, 0.0f);
  CG_AddEarthquake(0, 0.1f, 1000, here, 0.0f);  // weaker than all: dropped
  const EarthquakeSlot* q = CG_GetEarthquakeSlots(0);
  const float kept[4] = {0.4f, 0.2f, 0.6f, 0.5f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(q[i].scale, kept[i]);
  CG_AddEarthquake(0, 0.3f, 1000, here, 0.0f);  // stronger than 0.2: takes its slot
  EXPECT_FLOAT_EQ(q[1].scale, 0.3f);
  // A slot whose quake is over is taken first.
  SetTime(3000);
  CG_AddEarthquake(0, 0.05f, 1000, here, 0.0f);
  EXPECT_FLOAT_EQ(q[0].scale, 0.05f);
}

TEST_F(ViewEffectsTest, OnlyAListenerInsideTheRadiusIsShaken) {
  const float origin[3] = {0, 0, 0};
  struct Case {
    float viewX;
    bool shakes;
  } cases[] = {{100, true}, {900, true}, {1000, false}, {1500, false}};
  for (const Case& c : cases) {
    CG_ClearEarthquakes(0);
    View(c.viewX, 0, 0);
    CG_AddEarthquake(0, 1.0f, 1000, origin, 1000.0f);
    SetTime(1037);  // sin terms away from 0
    CgViewState* V = CG_GetViewState(0);
    memset(V->angles, 0, sizeof(V->angles));
    CG_ApplyEarthquakes(0);
    const bool moved = V->angles[0] != 0.0f || V->angles[1] != 0.0f || V->angles[2] != 0.0f;
    EXPECT_EQ(moved, c.shakes) << c.viewX;
    SetTime(1000);
  }
}

// The strongest running quake sets the shake: I = min(1, strength) x faded scale scales all three
// sine terms, whose phase stays while quakes run.
TEST_F(ViewEffectsTest, TheStrongestQuakeScalesTheShake) {
  const float origin[3] = {0, 0, 0};
  View(0, 0, 0);
  CgViewState* V = CG_GetViewState(0);
  auto shake = [&](float* out) {
    memset(V->angles, 0, sizeof(V->angles));
    CG_ApplyEarthquakes(0);
    memcpy(out, V->angles, sizeof(V->angles));
  };
  SetTime(1037);
  CG_AddEarthquake(0, 0.5f, 2000, origin, 0.0f);
  float base[3], withWeak[3], withStrong[3];
  shake(base);
  EXPECT_LE(std::fabs(base[0]), 18.0f * 0.25f + 1e-4f);
  EXPECT_LE(std::fabs(base[1]), 16.0f * 0.25f + 1e-4f);
  EXPECT_LE(std::fabs(base[2]), 10.0f * 0.25f + 1e-4f);
  CG_AddEarthquake(0, 0.2f, 2000, origin, 0.0f);
  shake(withWeak);
  CG_AddEarthquake(0, 0.9f, 2000, origin, 0.0f);
  shake(withStrong);
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(withWeak[i], base[i]);
    EXPECT_NEAR(withStrong[i], base[i] * (0.81f / 0.25f), 1e-4f);
  }
}

}  // namespace
