/*
 * Tests how effects attach to entities: where a tag lies, whether a bolt follows it, and what
 * becomes of the effect when its owner is lost. The client game is replaced by a row of functions
 * that read a two-entry table, so a test moves an entity by writing to the table. Playing an
 * effect only queues a request; the fixture's Create processes the queue and returns the new
 * effect. FX_UpdateEffectBolt must then be called before a change in the table shows on the
 * effect.
 */
#include "fx/fx_bolt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bgame/bg_state.h"
#include "core/math/math_quat.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_update.h"

namespace {

// Entity 5 (three bones) and the special object 2100; each has an origin, a yaw and its state.
struct TestEntity {
  int number;
  // Tests clear this to make the entity vanish: Find then skips the record, so the placement, bone
  // and state functions all fail for its number.
  bool valid;
  float origin[3];
  float yawDegrees;
  int boneCount;
  EntityState state;
};
TestEntity s_entities[2];

TestEntity* Find(int n) {
  for (TestEntity& e : s_entities)
    if (e.number == n && e.valid) return &e;
  return nullptr;
}

// The rows are forward, left and up. At 90 degrees the forward row is (0, 1, 0) and the left row
// is (-1, 0, 0), so the entity faces world y.
void YawAxis(float degrees, Mat33 axis) {
  const float r = degrees * 3.14159265f / 180.0f;
  const Mat33 a = {{std::cos(r), std::sin(r), 0}, {-std::sin(r), std::cos(r), 0}, {0, 0, 1}};
  std::memcpy(axis, a, sizeof(a));
}

bool Placement(int, int n, float* origin, Mat33 axis) {
  const TestEntity* e = Find(n);
  // Neither output is written on failure, so a caller may use them only after a true result.
  if (!e) return false;
  std::memcpy(origin, e->origin, sizeof(e->origin));
  YawAxis(e->yawDegrees, axis);
  return true;
}

// Bone k sits 10 k units above the entity, turned with it.
bool Bone(int localClient, int n, int bone, float* origin, Mat33 axis) {
  const TestEntity* e = Find(n);
  // Placement comes last in the condition, so the outputs stay untouched for a missing entity or a
  // bone past the end. With three bones, bone 2 passes and bone 3 fails.
  if (!e || bone >= e->boneCount || !Placement(localClient, n, origin, axis)) return false;
  origin[2] += 10.0f * static_cast<float>(bone);
  return true;
}

EntityState* State(int, int n) {
  TestEntity* e = Find(n);
  return e ? &e->state : nullptr;
}

const FxClientGameRow kRow = {Placement, Bone, State, nullptr, nullptr, nullptr, nullptr, nullptr};

class FxBoltTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    // The table is global and tests change it, so every field is set again here. Entity 5 stands
    // at x 100, which puts its bone k at (100, 0, 10 k).
    s_entities[0] = {5, true, {100, 0, 0}, 90, 3, {}};
    s_entities[1] = {2100, true, {0, 50, 0}, 0, 1, {}};
    FX_OverrideClientGameRow(&kRow);
    plain.Add(0, FX_ELEM_TYPE_SPRITE);
    plainDef = plain.Build(100000);
    // The frame flag is the one difference between the two definitions. Played on a tag, this one
    // takes a bolt, while the plain one is placed once and left without.
    following.Add(0, FX_ELEM_TYPE_SPRITE).flags = FX_ELEM_FRAME_EFFECT;
    followingDef = following.Build(100000);
  }
  void TearDown() override {
    FX_OverrideClientGameRow(nullptr);
    FxSystemTestBase::TearDown();
  }
  // Creates what was queued; the newest effect, or null when nothing was created.
  FxEffect* Create() {
    // The active count before and after shows whether anything was created. The newest effect is
    // in the ring slot just below the end, wrapped by the ring's size.
    const int before = sys->endActive;
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    if (sys->endActive == before) return nullptr;
    return FX_EffectFromHandle(sys, sys->ring[(sys->endActive - 1) % FX_EFFECT_LIMIT]);
  }
  static void ExpectOrigin(const float* got, float x, float y, float z) {
    EXPECT_NEAR(got[0], x, 1e-3f);
    EXPECT_NEAR(got[1], y, 1e-3f);
    EXPECT_NEAR(got[2], z, 1e-3f);
  }
  // Walks the free list to its end marker. Comparing two results shows whether a bolt was taken or
  // given back.
  uint32_t FreeBolts() const {
    uint32_t n = 0;
    for (uint32_t b = sys->freeBolt; b != FX_HANDLE_NONE; b = sys->bolts[b].nextFree) ++n;
    return n;
  }
  DefBuilder plain, following;
  const EffectDef* plainDef = nullptr;
  const EffectDef* followingDef = nullptr;
};

TEST_F(FxBoltTest, TagPlacementNeedsAValidEntityAndABoneWithinItsModel) {
  struct Case {
    int entity, tag;
    bool found;
    float z;
  };
  // A found bone k is expected at height 10 k, so tag 2 gives 20. The world is found although the
  // table has no entity 2046, so its placement can't come from the table.
  const Case cases[] = {
      {5, 0, true, 0}, {5, 2, true, 20}, {5, 3, false, 0},  // the model has three bones
      {5, -1, true, 0},                                     // the entity itself
      {6, 0, false, 0},  {6, -1, false, 0},                 // no such entity
      {2046, -1, true, 0},                                  // the world
  };
  for (const Case& c : cases) {
    float origin[3] = {};
    Mat33 axis;
    EXPECT_EQ(FX_GetTagPlacement(0, c.entity, c.tag, origin, axis), c.found) << c.entity << " tag " << c.tag;
    if (c.found) {
      EXPECT_FLOAT_EQ(origin[2], c.z) << c.entity << " tag " << c.tag;
    }
  }
}

TEST_F(FxBoltTest, ATagPastTheBonesOrAnInvalidEntitySpawnsNothing) {
  FX_PlayEffectOnTag(0, followingDef, 100, 5, 3, false, 2047);
  FX_PlayEffectOnTag(0, followingDef, 100, 7, 0, false, 2047);
  // The plain definition needs no bolt, yet it fails as well: its starting place still has to come
  // from an entity that exists.
  FX_PlayEffectOnTagForPart(0, plainDef, 100, 7, -1, 3, 4);
  EXPECT_EQ(Create(), nullptr);
  EXPECT_EQ(sys->endActive, 0);
}

TEST_F(FxBoltTest, AnEffectThatNeedsNoBoltStartsAtTheTagAndStaysThere) {
  FX_PlayEffectOnTag(0, plainDef, 100, 5, 2, false, 2047);
  FxEffect* fx = Create();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->boltIndex, FX_HANDLE16_NONE);
  EXPECT_EQ(fx->tagIndex, 2) << "the tag is still the stop and kill key";
  ExpectOrigin(fx->current.origin, 100, 0, 20);
  // The tag moves 200 units away. With no bolt there is nothing to follow, so the update must
  // leave the origin at x 100.
  s_entities[0].origin[0] = 300;
  FX_UpdateEffectBolt(sys, fx);
  ExpectOrigin(fx->current.origin, 100, 0, 20);
}

TEST_F(FxBoltTest, ABoltedEffectFollowsItsTag) {
  FX_PlayEffectOnTagForPart(0, followingDef, 100, 5, 1, 3, 4);
  FxEffect* fx = Create();
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->boltIndex, FX_HANDLE16_NONE);
  EXPECT_EQ(fx->ownerNumber, 3);
  EXPECT_EQ(fx->partNumber, 4);
  // This flag marks a bolt to the entity itself. An effect on a bone has a bolt but not the flag.
  EXPECT_EQ(fx->flags & FX_EFFECT_BOLTED_TO_ENTITY, 0);
  s_entities[0].origin[0] = 300;
  s_entities[0].yawDegrees = 0;
  FX_UpdateEffectBolt(sys, fx);
  // Bone 1 adds 10 to the height, and x is the entity's new position. At yaw 0 the forward row
  // points along x again, which the axis check below relies on.
  ExpectOrigin(fx->current.origin, 300, 0, 10);
  Mat33 axis;
  Quat_UnitToAxis(fx->current.quat, axis);
  EXPECT_NEAR(axis[0][0], 1.0f, 1e-4f) << "the tag's turn is followed too";
}

TEST_F(FxBoltTest, OnTheEntityItselfTheOffsetTurnsWithTheEntityButNotTheOrientation) {
  // 10 units along world x from entity 5, which faces world y: 10 units to its right.
  const float origin[3] = {110, 0, 0};
  FX_QueueSpawnRequest(sys, FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE, -1, 0, 1, followingDef, 100, origin,
                       kAxis, 5, FX_BOLT_TAG_NONE, FX_HANDLE_NONE, 2047, false, false, 0, 255, 65535, 0, 255, 0,
                       nullptr, 0, 2047);
  FxEffect* fx = Create();
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->flags & FX_EFFECT_BOLTED_TO_ENTITY, 0);
  s_entities[0].yawDegrees = 180;  // now facing -x: its right is +y
  FX_UpdateEffectBolt(sys, fx);
  // The offset is kept in the entity's frame. At yaw 90 the 10 units along x were to its right; at
  // yaw 180 right is (0, 1, 0), so the effect moves to (100, 10, 0).
  ExpectOrigin(fx->current.origin, 100, 10, 0);
  // A quaternion and its negative are the same rotation, so only the size of w is checked; 1 means
  // no rotation.
  EXPECT_NEAR(std::fabs(fx->current.quat[3]), 1.0f, 1e-4f) << "without 0x40 the orientation is kept";
  fx->flags |= 0x40;
  FX_UpdateEffectBolt(sys, fx);
  Mat33 axis;
  Quat_UnitToAxis(fx->current.quat, axis);
  EXPECT_NEAR(axis[0][1], 1.0f, 1e-4f) << "with 0x40 the entity's quarter turn is taken as well";
}

TEST_F(FxBoltTest, ALostOwnerEndsTheEffectAndFreesTheBolt) {
  struct Case {
    const char* name;
    bool onEntity;
    // The lambdas capture nothing, so they convert to plain function pointers; they can still
    // reach the table because it is at namespace scope.
    void (*lose)();
    bool killed;
  };
  const Case cases[] = {
      {"alternate state changed", false, [] { s_entities[0].state.eFlags = 2; }, false},
      {"tag gone", false, [] { s_entities[0].boneCount = 1; }, false},
      {"entity record gone", true, [] { s_entities[0].valid = false; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each case first tears that down and then starts
    // with a new system and an unchanged table.
    TearDown();
    SetUp();
    const uint32_t freeBefore = FreeBolts();
    if (c.onEntity) {
      const float origin[3] = {100, 0, 0};
      FX_QueueSpawnRequest(sys, FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE, -1, 0, 1, followingDef, 100, origin,
                           kAxis, 5, FX_BOLT_TAG_NONE, FX_HANDLE_NONE, 2047, false, false, 0, 255, 65535, 0, 255, 0,
                           nullptr, 0, 2047);
    } else {
      FX_PlayEffectOnTag(0, followingDef, 100, 5, 1, false, 2047);
    }
    FxEffect* fx = Create();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(FreeBolts(), freeBefore - 1);
    // This update runs while the owner is still present, so the checks after the loss can be put
    // down to the loss alone.
    FX_UpdateEffectBolt(sys, fx);
    ExpectOrigin(fx->current.origin, 100, 0, c.onEntity ? 0 : 10);
    c.lose();
    FX_UpdateEffectBolt(sys, fx);
    EXPECT_EQ(fx->boltIndex, FX_HANDLE16_NONE);
    EXPECT_EQ(FreeBolts(), freeBefore);
    EXPECT_NE(fx->flags & FX_EFFECT_STOPPING, 0);
    EXPECT_EQ(fx->firstElem[0] == FX_HANDLE_NONE, c.killed) << "a stop keeps the elements, a kill frees them";
    // Losing the owner does not move the effect: it stays where the last good update put it.
    ExpectOrigin(fx->current.origin, 100, 0, c.onEntity ? 0 : 10);
  }
}

TEST_F(FxBoltTest, OppositeQuaternionsDoNotSpinTheEffect) {
  FX_PlayEffectOnTag(0, followingDef, 100, 5, 0, false, 2047);
  FxEffect* fx = Create();
  ASSERT_NE(fx, nullptr);
  FX_UpdateEffectBolt(sys, fx);
  // The negated quaternion is the same orientation, but blending from it to the current one would
  // turn the effect through a rotation that never happened. The next update has to bring the
  // previous one to the same sign.
  for (int k = 0; k < 4; ++k) fx->previous.quat[k] = -fx->current.quat[k];
  FX_UpdateEffectBolt(sys, fx);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(fx->previous.quat[k], fx->current.quat[k]);
}

TEST_F(FxBoltTest, RequestFlagsOfTheTagAndEntityEntryPoints) {
  FX_PlayEffectOnTag(0, followingDef, 100, 2100, 0, true, 2047);
  FxEffect* special = Create();
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->flags & (FX_REQUEST_SPECIAL_OBJECT | FX_REQUEST_KILL_ON_RELEASE),
            FX_REQUEST_SPECIAL_OBJECT | FX_REQUEST_KILL_ON_RELEASE);

  FX_PlayEffectOnTag(0, plainDef, 100, 2100, 0, false, 2047);
  FxEffect* unbolted = Create();
  ASSERT_NE(unbolted, nullptr);
  EXPECT_EQ(unbolted->flags & FX_REQUEST_SPECIAL_OBJECT, 0) << "only a bolted effect is marked";

  // The count decides the kill flag: 0 leaves it clear and 2 sets it. The reference total is the
  // same for both.
  for (int32_t count : {0, 2}) {
    FX_PlayEntityEffect(0, plainDef, 100, kOrigin, kAxis, 5, 77, count);
    FxEffect* kept = Create();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ((kept->flags & FX_REQUEST_KILL_ON_RELEASE) != 0, count > 0);
    EXPECT_EQ(Refs(kept), 3) << "the looping, the element's and the creator's kept reference";
  }
  FX_PlayEntityEffectOnTag(0, followingDef, 100, 5, 2, 5, 77, 1);
  FxEffect* onTag = Create();
  ASSERT_NE(onTag, nullptr);
  EXPECT_NE(onTag->boltIndex, FX_HANDLE16_NONE);
  EXPECT_EQ(Refs(onTag), 3);
}

}  // namespace
