/*
 * Drives the trail functions directly on a looping effect with one trail and reads back the points
 * they leave. Create builds the definition, plays it and stores the effect and its handle in the
 * fixture; the spawn, thinning and update calls then use these together with the returned trail.
 * Points turns the trail's linked list into a vector, so that tests can count and index it. Create
 * has to run first, because fx and handle are empty until then.
 */
#include "fx/fx_trail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/fx_effect_def.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_update.h"
#include "render/frontend/r_warnings.h"

namespace {

class FxTrailTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    // One point per unit of distance, so travelled distance and number of points can be compared
    // directly.
    trailDef.perDistance = 1;
  }
  // A looping effect with one trail; its creation leaves two points at time 100.
  FxTrail* Create(EffectElemDef** outElem = nullptr) {
    EffectElemDef& e = b.Add(0, FX_ELEM_TYPE_TRAIL, 1000);
    e.extra = reinterpret_cast<uint8_t*>(&trailDef);
    if (outElem) *outElem = &e;
    fx = PlayAndCreate(b.Build(100000));
    if (!fx || fx->firstTrail == FX_HANDLE_NONE) return nullptr;
    handle = FX_EffectToHandle(sys, fx);
    return &sys->trails[fx->firstTrail / FX_TRAIL_HANDLE_SCALE];
  }
  // Follows the next handles from firstElem; dividing a handle by its scale gives the index into
  // the pool. The order is oldest to newest, so new points show up at the back.
  std::vector<const FxTrailElem*> Points(const FxTrail* trail) const {
    std::vector<const FxTrailElem*> out;
    for (uint32_t h = trail->firstElem; h != FX_HANDLE_NONE; h = sys->trailElems[h / FX_TRAIL_ELEM_HANDLE_SCALE].next)
      out.push_back(&sys->trailElems[h / FX_TRAIL_ELEM_HANDLE_SCALE]);
    return out;
  }
  static FxFrame At(float x) { return {{0, 0, 0, 1}, {x, 0, 0}}; }
  DefBuilder b;
  FxTrailDef trailDef{};
  FxEffect* fx = nullptr;
  uint32_t handle = 0;
};

TEST_F(FxTrailTest, MovementSpawnsWholePointsAndKeepsTheRemainder) {
  FxTrail* trail = Create();
  ASSERT_NE(trail, nullptr);
  ASSERT_EQ(Points(trail).size(), 2u);
  const FxFrame a = At(0), m = At(2.5f), z = At(3);
  // The move covers 2.5 units in 100 ms, so a unit takes 40 ms: points fall at 100 + 40 = 140 and
  // 100 + 80 = 180, and half a unit is carried over in spawnRemainder.
  FX_SpawnTrailPoints(sys, fx, handle, trail, &a, &m, 100, 200, 0, 2.5f, 0);
  std::vector<const FxTrailElem*> p = Points(trail);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_FLOAT_EQ(p[2]->distance, 1.0f);
  EXPECT_FLOAT_EQ(p[3]->distance, 2.0f);
  EXPECT_EQ(p[2]->spawnTime, 140);
  EXPECT_EQ(p[3]->spawnTime, 180);
  EXPECT_NEAR(p[3]->origin[0], 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(trail->spawnRemainder, 0.5f);
  // Half a point of movement more completes the third, at the end of the move.
  FX_SpawnTrailPoints(sys, fx, handle, trail, &m, &z, 200, 300, 2.5f, 3, 0);
  p = Points(trail);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[4]->spawnTime, 300);
  EXPECT_NEAR(p[4]->origin[0], 3.0f, 1e-5f);
  EXPECT_FLOAT_EQ(trail->spawnRemainder, 0.0f);
}

TEST_F(FxTrailTest, TurnsCountTheShorterWayRound) {
  const float pi = 3.14159265f;
  struct Case {
    float degrees, turn;
  };
  for (const Case& c : {Case{90, pi / 2}, Case{270, pi / 2}, Case{180, pi}, Case{0, 0}}) {
    // A quaternion holds half the angle, hence 360 and not 180. For 270 degrees w is cos(135
    // degrees), a negative number, and the result must still be the 90 degree turn the other way.
    const float h = c.degrees * pi / 360;
    const FxFrame a = At(0), t = {{0, 0, std::sin(h), std::cos(h)}, {0, 0, 0}};
    EXPECT_NEAR(FX_TrailTurnAngle(&a, &t), c.turn, 1e-3f) << c.degrees;
  }
}

TEST_F(FxTrailTest, FarPointsAreThinnedByTheirSequenceNumbers) {
  EffectElemDef* e = nullptr;
  FxTrail* trail = Create(&e);
  ASSERT_NE(trail, nullptr);
  e->cullNear = 60;
  e->cullFar = 40;
  sys->updateView.origin[0] = sys->updateView.origin[1] = sys->updateView.origin[2] = 0;
  sys->cullView.valid = 0;
  // Sixteen calls from here use the numbers 1 to 16. At distance 450, number 8 with three zero
  // bits reaches just 400, while 16 with four reaches 500.
  trail->sequence = 1;
  const FxFrame far = At(450);
  for (int i = 0; i < 16; ++i) FX_SpawnTrailElemLod(sys, fx, handle, trail, &far, 100, 0);
  // Kept only where (1 + trailing zero bits) x 100 reaches 450: sequence 16.
  std::vector<const FxTrailElem*> p = Points(trail);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[2]->sequence, 16);
  EXPECT_EQ(trail->sequence, 17) << "skipped points still take their numbers";
  // Distance 50 lies within the 100 that even an odd number reaches, so number 17 is kept.
  const FxFrame near = At(50);
  FX_SpawnTrailElemLod(sys, fx, handle, trail, &near, 100, 0);
  EXPECT_EQ(Points(trail).size(), 4u);
}

TEST_F(FxTrailTest, FinishedPointsRetireFromTheTailAndTheHeadStaysAtTheEffect) {
  struct Case {
    const char* name;
    uint32_t delay;
    int32_t to;
    size_t left;
  };
  // Points at 100, 100, 150, 900 and 950 live 1000 ms each.
  const Case cases[] = {{"two finished behind the live ones", 0, 1160, 3},
                        {"with a spawn delay", 5, 1160, 3},
                        {"every point finished", 0, 3000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is torn down and set up again per case, so no points carry over; the framework's
    // own SetUp and TearDown still pair with the first and last of these calls.
    TearDown();
    SetUp();
    EffectElemDef* e = nullptr;
    FxTrail* trail = Create(&e);
    ASSERT_NE(trail, nullptr);
    for (int32_t t : {150, 900, 950}) {
      const FxFrame at = At(static_cast<float>(t));
      FX_SpawnTrailElem(sys, fx, handle, trail, &at, t, 0);
    }
    e->delayBase = c.delay;
    fx->current = At(2000);
    // Warnings are compared as a difference, since earlier cases may already have raised the
    // count.
    const int warned = R_GetWarningCount(63);
    // At 1160 the points from 100, 100 and 150 are all past their 1000 ms, yet just the first two
    // go: the one from 150 still begins the segment that leads to 900.
    FX_UpdateTrail(sys, fx, handle, trail, 1000, c.to, 77, FX_HANDLE_NONE, FX_HANDLE_NONE, &fx->current);
    std::vector<const FxTrailElem*> p = Points(trail);
    ASSERT_EQ(p.size(), c.left);
    // The newest point ended at 1950, so at 3000 the list is empty and p[0] and p.back() must not
    // be read.
    if (c.left == 0) continue;
    EXPECT_EQ(p[0]->spawnTime, 150) << "the last finished point stays as the start of the first segment";
    EXPECT_FLOAT_EQ(p.back()->distance, 77);
    EXPECT_NEAR(p.back()->origin[0], 2000, 1e-3f);
    // With a delay the head still moves to the effect, but keeps its spawn time of 950.
    EXPECT_EQ(p.back()->spawnTime, c.delay ? 950 : c.to);
    EXPECT_EQ(R_GetWarningCount(63) - warned, c.delay ? 1 : 0) << "\"Trail with delay specified\"";
  }
}

}  // namespace
