/*
 * Checks how elements move from one update to the next: velocity graphs, gravity, bounces and
 * rest, impact and path effects, following an entity, and vector fields. The fixture swaps the
 * client game's trace for one against three planes, so each collision can be worked out by hand. A
 * test builds a definition, spawns one element, often sets its velocity directly, and then steps
 * it over chosen time spans. Spawn records the effect and element that Update works on, so it has
 * to come first. Several tests compare different step lengths over the same span, since the result
 * must not depend on frame rate.
 */
#include "fx/fx_move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bgame/bg_callbacks.h"
#include "collision/cm_trace.h"
#include "fx/fx_bolt.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_update.h"
#include "fx/fx_vector_field.h"

namespace {

// The collision map: a floor at z = 0, a wall at x = 100 and, beyond x = -100, a ramp rising at
// 30 degrees. A point is solid on the back of any of them.
struct Plane {
  float normal[3];
  float dist;
};
const Plane kPlanes[] = {
    {{0, 0, 1}, 0},
    {{-1, 0, 0}, -100},
    {{0.5f, 0, 0.8660254f}, -50},
};

// The signed distance from the plane, positive in front of it. For the wall at x = 99.95 it is
// -99.95 + 100 = 0.05.
float Side(const Plane& p, const float* v) {
  return p.normal[0] * v[0] + p.normal[1] * v[1] + p.normal[2] * v[2] - p.dist;
}

// Traces a point and ignores the bounds and masks. A distance of 1 at the start and -9 at the end
// gives a hit at 1 / (1 + 9) = 0.1 of the way. A start exactly on a plane, moving into it, hits at
// fraction 0.
void MapTrace(TraceResult* r, const float* start, const float* end, const Bounds*, uint16_t, uint32_t, uint32_t) {
  // Has to come first, because the loop only ever lowers the fraction.
  CM_ClearTrace(r);
  for (const Plane& p : kPlanes) {
    const float s = Side(p, start), e = Side(p, end);
    // A start behind a plane marks the trace as solid but gives no hit with that plane; the other
    // planes are still tried.
    if (s < 0) {
      r->startSolid = 1;
      if (e < 0) r->allSolid = 1;
      continue;
    }
    if (e >= 0) continue;
    const float f = s / (s - e);
    // Keeps the nearest hit, whatever the order of the planes.
    if (f < r->fraction) {
      r->fraction = f;
      std::memcpy(r->normal, p.normal, sizeof(r->normal));
    }
  }
}

class FxMoveTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    // Copies the client game's callbacks so that only the trace differs.
    row = *BG_GetGameModuleCallbacks(GAME_MODULE_CGAME);
    row.trace = MapTrace;
    BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, &row);
  }
  void TearDown() override {
    BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, nullptr);
    // Only the follow test sets this row, but it is withdrawn after every test so that none leaks
    // into the next.
    FX_OverrideClientGameRow(nullptr);
    FxSystemTestBase::TearDown();
  }
  // One one-shot element of life 1000 from time 100, at a world origin.
  EffectElemDef& OneElem(DefBuilder& b) {
    EffectElemDef& e = b.Add(1, FX_ELEM_TYPE_SPRITE, 1000);
    e.spawnWords[0] = 1;
    return e;
  }
  // Returns null when no effect was added to the ring or when it has no element in its first list.
  // In that second case fx is already the new effect while elemHandle is still the earlier one, so
  // callers must check the result before they call Update.
  FxElem* Spawn(const EffectDef* def, const float* origin) {
    const int before = sys->endActive;
    FX_PlayEffect(0, def, 100, origin, kAxis);
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    if (sys->endActive == before) return nullptr;
    fx = FX_EffectFromHandle(sys, sys->ring[before % FX_EFFECT_LIMIT]);
    fxHandle = FX_EffectToHandle(sys, fx);
    if (fx->firstElem[0] == FX_HANDLE_NONE) return nullptr;
    elemHandle = fx->firstElem[0];
    return &sys->elems[elemHandle / FX_ELEM_HANDLE_SCALE];
  }
  // Works on the effect and element of the latest Spawn. The result is 1 while the element lives
  // on and 0 once it is finished.
  int Update(FxElem* elem, int32_t from, int32_t to) {
    return FX_UpdateElem(sys, fx, fxHandle, elem, elemHandle, from, to);
  }
  // Updates from 100 to `to` in the given steps, cycling through them.
  FxElem* RunInSteps(const EffectDef* def, const float* origin, const std::vector<int>& steps, int32_t to) {
    FxElem* elem = Spawn(def, origin);
    if (!elem) return nullptr;
    int32_t t = 100;
    for (size_t i = 0; t < to; ++i) {
      // The last step is cut short so that the run ends exactly at `to`: steps of 400 from 100
      // reach 500 and then 600. An empty list of steps would divide by zero.
      const int32_t next = std::min<int32_t>(to, t + steps[i % steps.size()]);
      EXPECT_EQ(Update(elem, t, next), 1);
      t = next;
    }
    return elem;
  }
  std::vector<int32_t> PendingTimes() const {
    std::vector<int32_t> times;
    // The list is linked with the newest request first, so inserting at the front puts the times
    // in the order they were queued.
    for (int32_t i = sys->pendingHead->load(); i >= 0; i = sys->requests[i].next) times.insert(times.begin(), sys->requests[i].startTime);
    return times;
  }
  GameModuleCallbacks row{};
  FxEffect* fx = nullptr;
  uint32_t fxHandle = 0;
  uint32_t elemHandle = 0;
};

// Velocity 0, 2 and 2 units per interval along x at the three samples of two intervals, with
// the displacements reached at the samples (0, 1 and 3 per msec of life).
std::vector<FxVelocitySample> TwoIntervalsAlongX() {
  std::vector<FxVelocitySample> s(3);
  // Each displacement is the area under the velocity line up to that sample: (0 + 2) / 2 = 1, then
  // 1 + (2 + 2) / 2 = 3.
  const float v[3] = {0, 2, 2}, off[3] = {0, 1, 3};
  for (int i = 0; i < 3; ++i) {
    s[i].graph[0].velocity[0][0] = v[i];
    s[i].graph[0].offset[0][0] = off[i];
  }
  return s;
}

TEST_F(FxMoveTest, AGraphDrivenElementFollowsTheExactIntegralAtAnyFrameRate) {
  DefBuilder b;
  EffectElemDef& e = OneElem(b);
  std::vector<FxVelocitySample> samples = TwoIntervalsAlongX();
  e.flags = FX_ELEM_GRAPH_LOCAL;
  // Two intervals need three samples, one at each end and one between.
  e.count192 = 2;
  // The definition keeps a raw pointer into the vector, which must not be resized or destroyed
  // while the element is updated.
  e.data192 = reinterpret_cast<uint8_t*>(samples.data());
  const EffectDef* def = b.Build();
  const float origin[3] = {10, 20, 30};
  // Half the life: x advanced by 1000 x 1; three quarters: 1000 x (1 + 2 x 0.375 + 2 x 0.125).
  struct Case {
    std::vector<int> steps;
    int32_t to;
    float x;
  };
  const Case cases[] = {{{400}, 600, 1010}, {{16}, 600, 1010}, {{7, 33, 1, 50}, 600, 1010},
                        {{650}, 850, 2010}, {{16}, 850, 2010}, {{3, 91, 17}, 850, 2010}};
  for (const Case& c : cases) {
    // A fresh system for each case; the definition is owned by the test's own builder and is used
    // again.
    TearDown();
    SetUp();
    FxElem* elem = RunInSteps(def, origin, c.steps, c.to);
    ASSERT_NE(elem, nullptr);
    EXPECT_NEAR(elem->origin[0], c.x, 0.05f) << "steps of " << c.steps[0] << " to " << c.to;
    EXPECT_FLOAT_EQ(elem->origin[2], 30);
  }
  float v[3];
  const float zero[3] = {};
  // The frame's x axis points along world +y, so the velocity must come out in y.
  FxElemFrame turned = {{0, 0, 0}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  FX_GetElemVelocity(&e, 0, 1000, 750, &turned, zero, v);
  EXPECT_NEAR(v[1], 4000, 0.01f) << "2 x (2 per interval) per msec, in units per second along the frame's x";
  EXPECT_NEAR(v[0], 0, 0.01f);
}

// After half a second the fall is 800 x 0.5² / 2 = 100 and the speed 400. Moving by the speed at
// the end of the step would drop 200 in a single step, so the position needs the exact integral.
TEST_F(FxMoveTest, GravityIntegratesExactlyWhateverTheSteps) {
  DefBuilder b;
  EffectElemDef& e = OneElem(b);
  e.flags = FX_ELEM_INTEGRATE;
  e.gravity[0] = 1;  // 800 units per second squared
  const EffectDef* def = b.Build();
  const float origin[3] = {0, 0, 500};
  for (const std::vector<int>& steps : {std::vector<int>{500}, std::vector<int>{50}, std::vector<int>{13, 70, 1}}) {
    TearDown();
    SetUp();
    FxElem* elem = RunInSteps(def, origin, steps, 600);
    ASSERT_NE(elem, nullptr);
    EXPECT_NEAR(elem->origin[2], 500 - 0.5f * 800 * 0.25f, 0.01f) << "steps of " << steps[0];
    EXPECT_NEAR(elem->velocity[2], -400, 0.01f);
  }
}

// The elements start exactly on their surface, so the hit comes at fraction 0; the ramp start
// gives 0.5 x -200 + 0.8660254 x 57.735 = -50, the ramp's distance. The 30 degree slope still
// counts as ground to rest on.
TEST_F(FxMoveTest, ASlowHitOnWalkableGroundRestsAndAFastOneBounces) {
  struct Case {
    const char* name;
    float origin[3];
    float velocity[3];
    bool rests;
  };
  // Elasticity 0.3: |e v|² is 0.81 at speed 3, 9 at speed 10.
  const Case cases[] = {
      {"floor, speed 3", {0, 0, 0}, {0, 0, -3}, true},
      {"ramp, speed 3", {-200, 0, 57.735027f}, {0, 0, -3}, true},
      {"floor, speed 10", {0, 0, 0}, {0, 0, -10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    DefBuilder b;
    EffectElemDef& e = OneElem(b);
    e.flags = FX_ELEM_COLLIDE;
    e.elasticity[0] = 0.3f;
    FxElem* elem = Spawn(b.Build(), c.origin);
    ASSERT_NE(elem, nullptr);
    // The definition has no velocity of its own, so it is written into the element before the
    // first update.
    std::memcpy(elem->velocity, c.velocity, sizeof(elem->velocity));
    ASSERT_EQ(Update(elem, 100, 150), 1);
    if (c.rests) {
      // The low byte holds the moment of coming to rest in 255ths of the life. The value before
      // rounding up is 0.255 - 0.25 = 0.005.
      EXPECT_EQ(elem->value255 & 0xFF, 1) << "ceil((101 - 100) x 255 / 1000 - 0.25)";
      EXPECT_FLOAT_EQ(elem->velocity[2], 0);
      float before[3];
      std::memcpy(before, elem->origin, sizeof(before));
      ASSERT_EQ(Update(elem, 150, 400), 1);
      // Compared byte for byte, since even a tiny drift would make a resting element creep.
      EXPECT_EQ(std::memcmp(before, elem->origin, sizeof(before)), 0) << "a resting element lies still";
    } else {
      EXPECT_EQ(elem->value255 & 0xFF, FX_REST_MOVING);
      EXPECT_NEAR(elem->velocity[2], 3, 1e-4f) << "0.3 of the speed, turned up";
      EXPECT_GT(elem->origin[2], 0);
    }
  }
}

// At speed 10 the element crosses the 0.05 units to the wall in 5 of the 50 ms and spends the rest
// moving away. The part along the wall is untouched, so y covers 5 x 0.05 = 0.25 over the whole
// step.
TEST_F(FxMoveTest, ABounceReversesOnlyTheNormalPart) {
  DefBuilder b;
  EffectElemDef& e = OneElem(b);
  e.flags = FX_ELEM_COLLIDE;
  e.elasticity[0] = 1;
  const float origin[3] = {99.95f, 0, 50};
  FxElem* elem = Spawn(b.Build(), origin);
  ASSERT_NE(elem, nullptr);
  elem->velocity[0] = 10;
  elem->velocity[1] = 5;
  ASSERT_EQ(Update(elem, 100, 150), 1);
  EXPECT_NEAR(elem->velocity[0], -10, 1e-4f);
  EXPECT_NEAR(elem->velocity[1], 5, 1e-4f);
  EXPECT_LT(elem->origin[0], 100);
  EXPECT_NEAR(elem->origin[1], 0.25f, 1e-4f);
}

// Start and end are both under the floor, so there is no surface to bounce off. The element moves
// as if nothing were there: -5 - 2 x 0.03 = -5.06.
TEST_F(FxMoveTest, ATraceStartingInSolidEndsTheStepAtTheIntegratedPosition) {
  DefBuilder b;
  EffectElemDef& e = OneElem(b);
  e.flags = FX_ELEM_COLLIDE;
  const float origin[3] = {0, 0, -5};
  FxElem* elem = Spawn(b.Build(), origin);
  ASSERT_NE(elem, nullptr);
  elem->velocity[2] = -2;
  EXPECT_EQ(Update(elem, 100, 130), 1);
  EXPECT_NEAR(elem->origin[2], -5.06f, 1e-4f);
}

TEST_F(FxMoveTest, DyingOnImpactFinishesTheElementWithItsImpactEffect) {
  DefBuilder impactB;
  const EffectDef* impact = impactB.Build();
  DefBuilder b;
  EffectElemDef& e = OneElem(b);
  e.flags = FX_ELEM_COLLIDE | FX_ELEM_DIE_ON_IMPACT;
  e.effects[0] = impact;
  const float origin[3] = {0, 0, 1};
  FxElem* elem = Spawn(b.Build(), origin);
  ASSERT_NE(elem, nullptr);
  elem->velocity[2] = -100;  // reaches the floor after 10 ms
  EXPECT_EQ(Update(elem, 100, 200), 0);
  const std::vector<int32_t> times = PendingTimes();
  ASSERT_EQ(times.size(), 1u);
  // The impact effect starts at the moment of the hit, 10 ms into the step, not at the step's end.
  EXPECT_EQ(times[0], 110);
  EXPECT_EQ(sys->requests[sys->pendingHead->load()].def, impact);
}

TEST_F(FxMoveTest, EffectsAreEmittedAlongThePathAtTheirSpacing) {
  DefBuilder emittedB;
  const EffectDef* emitted = emittedB.Build();
  DefBuilder b;
  EffectElemDef& e = OneElem(b);
  e.effects[2] = emitted;
  e.emitSpacing[0] = 10;
  const float origin[3] = {0, 0, 100};
  ASSERT_NE(Spawn(b.Build(), origin), nullptr);
  FxUpdateElem u{};
  u.effect = fx;
  // Points at the definition itself, so the later changes to its spacing reach the calls below.
  u.elemDef = &e;
  u.updateStart = 1000;
  u.updateEnd = 1100;
  FxFrame a = {{0, 0, 0, 1}, {0, 0, 0}}, m = {{0, 0, 0, 1}, {25, 0, 0}}, z = {{0, 0, 0, 1}, {50, 0, 0}};
  // The path is 25 units in 100 ms. Effects at 10 and 20 units fall at 1000 + 40 and 1000 + 80,
  // and the 5 units left over come back as a fraction of the spacing in 255ths, 128 for one half.
  const uint8_t r = FX_EmitAlongPath(sys, &u, &a, &m, 0);
  EXPECT_EQ(r, 128) << "5 of 10 units left over";
  EXPECT_EQ(PendingTimes(), (std::vector<int32_t>{1040, 1080}));
  // Empties the list, so the next check sees only the times of the second call.
  FX_FlushPendingRequests(sys);
  // The fraction carried in makes the first effect due after 5 units instead of 10, so the spacing
  // runs on evenly across updates.
  EXPECT_EQ(FX_EmitAlongPath(sys, &u, &m, &z, r), 0);
  EXPECT_EQ(PendingTimes(), (std::vector<int32_t>{1020, 1060, 1100})) << "at 5, 15 and 25 units";
  FX_FlushPendingRequests(sys);
  e.emitSpacing[0] = 0;  // no spacing: nothing rather than no end
  // With zero spacing the fraction passed in comes back unchanged, while a spacing that is not a
  // number resets it to 0. Neither queues an effect.
  EXPECT_EQ(FX_EmitAlongPath(sys, &u, &a, &m, 7), 7);
  e.emitSpacing[0] = std::nanf("");
  EXPECT_EQ(FX_EmitAlongPath(sys, &u, &a, &m, 7), 0);
  EXPECT_TRUE(PendingTimes().empty());
}

TEST_F(FxMoveTest, ShellEjectKindsByName) {
  struct Case {
    const char* name;
    int kind;
  };
  // Letter case is ignored, and "fx/" and "vfx/" may both lead the name, but only in that order. A
  // name without the "_resting" ending, or with the prefixes swapped, gives -1.
  const Case cases[] = {{"VFX/shelleject/rifle_resting", 3}, {"fx/vfx/ShellEject/pistol_resting", 2},
                        {"shelleject/20mm_resting", 0},      {"fx/shelleject/shotgun_resting", 5},
                        {"shelleject/rifle", -1},            {"vfx/fx/shelleject/rifle_resting", -1}};
  for (const Case& c : cases) EXPECT_EQ(FX_ShellEjectKind(c.name), c.kind) << c.name;
}

float s_followX = 0;
// Answers for entity 5 only, the number the test passes as the last argument of its spawn request.
// The position is global because the row holds plain function pointers.
bool FollowPlacement(int, int n, float* origin, Mat33 axis) {
  if (n != 5) return false;
  origin[0] = s_followX;
  origin[1] = origin[2] = 0;
  const Mat33 identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::memcpy(axis, identity, sizeof(identity));
  return true;
}
bool NoBone(int, int, int, float*, Mat33) { return false; }
EntityState* NoState(int, int) { return nullptr; }

TEST_F(FxMoveTest, ElementsRideOnTheFollowEntity) {
  const FxClientGameRow follow = {FollowPlacement, NoBone, NoState, nullptr, nullptr, nullptr, nullptr, nullptr};
  FX_OverrideClientGameRow(&follow);
  s_followX = 0;
  DefBuilder b;
  EffectElemDef& e = OneElem(b);
  e.flags = FX_ELEM_FRAME_EFFECT;
  const float origin[3] = {10, 0, 0};
  // Queued directly, because the follow entity at the end cannot be given through the fixture's
  // Spawn. The fixture's effect and handles therefore stay unset, and the list update is called
  // instead of Update.
  FX_QueueSpawnRequest(sys, FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE, -1, 0, 1, b.Build(), 100, origin, kAxis,
                       FX_BOLT_ENTITY_NONE, FX_BOLT_TAG_NONE, FX_HANDLE_NONE, 2047, false, false, 0, 255, 65535, 0,
                       255, 0, nullptr, 0, 5);
  FX_ProcessPendingRequests(sys, 0, nullptr, 0);
  FxEffect* effect = FX_EffectFromHandle(sys, sys->ring[0]);
  ASSERT_NE(effect->firstElem[0], FX_HANDLE_NONE);
  FxElem* elem = &sys->elems[effect->firstElem[0] / FX_ELEM_HANDLE_SCALE];
  // The offset is taken at spawn: origin 10 less the entity's 0. Once the entity is at 50 the
  // element must be at 50 + 10 = 60.
  EXPECT_FLOAT_EQ(elem->followOffset[0], 10);
  s_followX = 50;
  FX_UpdateElemList(sys, effect, FX_EffectToHandle(sys, effect), 0, 100, 150);
  float world[3];
  // The element's origin is relative to the effect's current placement, so it is turned into world
  // space before the check.
  FX_TransformPoint(&effect->current, elem->origin, world);
  EXPECT_FLOAT_EQ(world[0], 60);
}

}  // namespace

// An element that integrates through vector fields: a "set" box replaces its velocity before it
// moves, an "add" box adds to the velocity after.
TEST_F(FxMoveTest, VectorFieldsSetThenAddToTheVelocity) {
  DefBuilder b;
  EffectElemDef& e = OneElem(b);
  e.flags = FX_ELEM_VECTOR_FIELDS;
  const EffectDef* def = b.Build();
  const float setV[3] = {5, 0, 0}, addV[3] = {0, 0, 2};
  VectorFieldVolume boxes[2]{};
  for (int i = 0; i < 2; ++i) {
    // The boxes point at the local arrays, which have to outlive the updates.
    boxes[i].data = i ? addV : setV;
    boxes[i].flags = FX_VECTOR_FIELD_CONSTANT;
    boxes[i].width = boxes[i].depth = boxes[i].height = 1;
    boxes[i].kind = i ? FX_VECTOR_FIELD_ADD : FX_VECTOR_FIELD_SET;
    // Large enough to hold the element for the whole test.
    for (int k = 0; k < 3; ++k) boxes[i].mins[k] = -1000, boxes[i].maxs[k] = 1000;
  }
  VectorField field{};
  field.volumes = boxes;
  field.volumeCount = 2;
  // An origin of zero followed by the three rows of the identity.
  const float placement[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The registered fields are shared by all tests, so they are cleared before, which makes the
  // first slot 0, and again at the end.
  FX_ClearVectorFields();
  const int slot = FX_RegisterVectorField(&field, placement, 77);
  ASSERT_EQ(slot, 0);
  FX_GetVectorFieldInstances()[slot].strength = 1;
  const float origin[3] = {0, 0, 100};
  FxElem* elem = Spawn(def, origin);
  ASSERT_NE(elem, nullptr);
  // The effect lists the fields that act on its elements by slot. It is filled in after the spawn,
  // before the first update.
  fx->vectorFieldCount = 1;
  fx->vectorFields[0] = static_cast<uint32_t>(slot);
  // The set box gives x a speed of 5 before the move, so half a second covers 2.5. The add box
  // comes after the move and changes only the velocity.
  ASSERT_EQ(Update(elem, 100, 600), 1);
  EXPECT_NEAR(elem->origin[0], 2.5f, 1e-4f) << "half a second at the set velocity";
  EXPECT_NEAR(elem->velocity[0], 5, 1e-4f);
  EXPECT_NEAR(elem->velocity[2], 2, 1e-4f) << "the add box after the move";
  fx->vectorFieldCount = 0;
  // With the list emptied, 100 ms at the kept speed of 5 adds 0.5.
  ASSERT_EQ(Update(elem, 600, 700), 1);
  EXPECT_NEAR(elem->origin[0], 3.0f, 1e-4f) << "without fields it keeps its velocity";
  FX_ClearVectorFields();
}
