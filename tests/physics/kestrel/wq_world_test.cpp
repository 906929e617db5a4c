/*
 * Checks a world's outer interface: the tables it gets from its settings, the handing out and
 * freeing of world slots, the setters that are refused during a step, body iteration, and ray and
 * box queries. Tests create worlds from a settings record, act through the 16-bit world index and
 * often look at the wqWorld record behind it. The query tests fill one world with static spheres,
 * so hit points and counts can be worked out by hand. Being inside a step is imitated by setting
 * the stepping state, with no step run.
 */
#include "physics/kestrel/wq_world.h"

#include <gtest/gtest.h>

#include <set>

#include "kestrel_test.h"

namespace {

class WqWorldTest : public KestrelTest {};

// The game's five settings records.
struct SettingsRow {
  const char* name;
  // contacts counts convex contacts; the shared contact table must hold both kinds, so client
  // world 0 gets 1024 + 1024 = 2048.
  int32_t bodies, fixtures, contacts, meshContacts;
  int32_t plane, revolute, shoulder, spherical;
  int32_t stackBytes, stackEntries;
  int32_t treeNodes, moves, pairs;
  uint8_t continuousAgainstKinematic;
};
const SettingsRow kGameWorlds[] = {
    {"client world 0", 1536, 2048, 1024, 1024, 0, 0, 0, 0, 3651584, 43008, 4096, 2048, 2048, 0},
    {"client world 1", 1536, 2048, 1024, 1024, 0, 512, 0, 0, 3652096, 43520, 4096, 2048, 2048, 0},
    {"client world 2", 1536, 2048, 1024, 1024, 0, 512, 512, 0, 3652608, 44032, 4096, 2048, 2048, 0},
    {"model world", 59, 75, 32, 32, 16, 16, 16, 16, 114176, 1452, 150, 75, 64, 0},
    {"server world", 1544, 2056, 1032, 1032, 0, 0, 0, 0, 3708640, 43328, 4112, 2056, 2064, 1},
};

wqWorldSettings SettingsOf(const SettingsRow& row) {
  wqWorldSettings s = {};
  s.bodyCapacity = row.bodies;
  s.fixtureCapacity = row.fixtures;
  s.contactCapacity = row.contacts;
  s.meshContactCapacity = row.meshContacts;
  // The capacity array is indexed by joint type minus one. Distance, mouse and weld joints are not
  // set here and keep the zero from the initialiser.
  s.jointCapacities[WQ_JOINT_PLANE - 1] = row.plane;
  s.jointCapacities[WQ_JOINT_REVOLUTE - 1] = row.revolute;
  s.jointCapacities[WQ_JOINT_SHOULDER - 1] = row.shoulder;
  s.jointCapacities[WQ_JOINT_SPHERICAL - 1] = row.spherical;
  s.stackCapacity = row.stackBytes;
  s.stackEntryCapacity = row.stackEntries;
  s.treeNodeCapacity = row.treeNodes;
  s.moveBufferCapacity = row.moves;
  s.pairBufferCapacity = row.pairs;
  s.continuousAgainstKinematic = row.continuousAgainstKinematic;
  return s;
}

TEST_F(WqWorldTest, TheGameWorldsGetTheirTables) {
  for (const SettingsRow& row : kGameWorlds) {
    // Worlds from earlier rows are not destroyed, so the five live side by side and the index
    // differs from row to row.
    uint16_t index = wqWorld_Create(SettingsOf(row));
    ASSERT_NE(index, WQ_NO_WORLD) << row.name;
    const wqWorld* w = wqWorld_Get(index);
    EXPECT_EQ(w->index, index);
    EXPECT_EQ(w->bodies.capacity, row.bodies) << row.name;
    EXPECT_EQ(w->frames.capacity, 0) << row.name;
    EXPECT_EQ(w->fixtures.capacity, row.fixtures) << row.name;
    EXPECT_EQ(w->contacts.capacity, row.contacts + row.meshContacts) << row.name;
    EXPECT_EQ(w->meshContacts.capacity, row.meshContacts) << row.name;
    EXPECT_EQ(w->convexContacts.capacity, row.contacts) << row.name;
    // The generic joint pool leaves the plane joints out of its first capacity.
    EXPECT_EQ(w->joints.capacity, row.revolute + row.shoulder + row.spherical) << row.name;
    EXPECT_EQ(w->planeJoints.capacity, row.plane) << row.name;
    EXPECT_EQ(w->revoluteJoints.capacity, row.revolute) << row.name;
    EXPECT_EQ(w->shoulderJoints.capacity, row.shoulder) << row.name;
    EXPECT_EQ(w->sphericalJoints.capacity, row.spherical) << row.name;
    EXPECT_EQ(w->distanceJoints.capacity + w->mouseJoints.capacity + w->weldJoints.capacity, 0);
    EXPECT_EQ(w->stack.capacity, row.stackBytes) << row.name;
    EXPECT_EQ(w->stack.entryCapacity, row.stackEntries) << row.name;
    EXPECT_EQ(w->broadPhase.tree.capacity, row.treeNodes) << row.name;
    EXPECT_EQ(w->broadPhase.moveBuffer.capacity, row.moves) << row.name;
    EXPECT_EQ(w->broadPhase.pairBuffer.capacity, row.pairs) << row.name;
    // Sleeping, warm starting and continuous physics start switched on, giving 0x0E; the server
    // row adds 0x40 and expects 0x4E.
    uint8_t flags = 0x02 | 0x04 | 0x08 | (row.continuousAgainstKinematic ? 0x40 : 0);
    EXPECT_EQ(w->flags, flags) << row.name;
    EXPECT_EQ(w->contactListener, nullptr);
    EXPECT_EQ(w->stepping, 0);
    EXPECT_EQ(wqWorld_GetGravity(index).z, 0.0f);
  }
}

TEST_F(WqWorldTest, SlotsAreHandedOutLowestFirstUntilAllAreTaken) {
  wqWorldSettings s = Kestrel_Settings();
  for (int i = 0; i < 128; i++) ASSERT_EQ(wqWorld_Create(s), i);
  // Slots 0 to 127 are taken by now, so there is no index left to give.
  EXPECT_EQ(wqWorld_Create(s), WQ_NO_WORLD);
  // Freeing a slot in the middle shows that the next world takes the lowest free slot.
  wqWorld_Destroy(5);
  EXPECT_EQ(wqWorld_Get(5), nullptr);
  EXPECT_EQ(wqWorld_Create(s), 5);
}

TEST_F(WqWorldTest, DestroyGivesBackEverything) {
  uint16_t w = wqWorld_Create(Kestrel_Settings());
  for (int i = 0; i < 20; i++) {
    wqBodyHandle b = wqBody_Create(w, Kestrel_BodyDef(wqVec(float(i) * 5, 0, 0)));
    wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f));
    wqFixture_Create(b, Kestrel_CapsuleDef(wqVec(0, 0, 0), wqVec(0, 0, 2), 0.5f));
  }
  // Without this check the test would also pass if the hooks had recorded no allocation at all.
  EXPECT_FALSE(hooks().live.empty());
  wqWorld_Destroy(w);
  EXPECT_TRUE(hooks().live.empty());
  wqWorld_Destroy(w);  // an empty slot
  wqWorld_Destroy(200);
}

TEST_F(WqWorldTest, BadWorldIndicesGiveNeutralValues) {
  // 3 is a valid slot with no world in it, 128 is the first index past the slots, and 65535 is the
  // largest a uint16_t holds.
  for (uint16_t bad : {uint16_t(3), uint16_t(128), uint16_t(65535)}) {
    wqWorld_SetGravity(bad, wqVec(1, 2, 3));
    EXPECT_EQ(wqWorld_GetGravity(bad).x, 0.0f);
    EXPECT_EQ(wqWorld_GetBodyCount(bad), 0);
    EXPECT_TRUE(wqHandle_Equal(wqWorld_GetFirstBody(bad), wqHandle_Invalid<wqBodyHandle>()));
    EXPECT_TRUE(wqHandle_Equal(wqBody_Create(bad, Kestrel_BodyDef()), wqHandle_Invalid<wqBodyHandle>()));
    wqAABBQueryResult result;
    wqWorld_QueryAABB(bad, &result, wqVec(0, 0, 0), wqVec(1, 1, 1), {1, 1, 0});
    EXPECT_EQ(result.count, 0);
    wqWorldRayCastOutput out = {};
    EXPECT_EQ(wqWorld_RayCast(bad, wqHandle_Invalid<wqBodyHandle>(), {}, &out), 0);
  }
}

TEST_F(WqWorldTest, SwitchesTakeBitZeroOfTheirArgument) {
  uint16_t w = wqWorld_Create(Kestrel_Settings());
  wqWorld* world = wqWorld_Get(w);
  struct Case {
    void (*set)(uint16_t, uint8_t);
    uint8_t bit;
  } cases[] = {{wqWorld_SetContinuousPhysics, 0x08}, {wqWorld_SetAllowSleeping, 0x02},
               {wqWorld_SetWarmStarting, 0x04}};
  for (const Case& c : cases) {
    // 2 is nonzero but has bit 0 clear, so it must switch off; a setter that tested for nonzero
    // would switch on. 3 has the bit set and switches on.
    c.set(w, 2);
    EXPECT_EQ(world->flags & c.bit, 0) << "2 has bit 0 clear";
    c.set(w, 3);
    EXPECT_EQ(world->flags & c.bit, c.bit);
    Kestrel_SetStepping(w, 1);
    c.set(w, 0);
    EXPECT_EQ(world->flags & c.bit, c.bit) << "refused while stepping";
    Kestrel_SetStepping(w, 0);
  }
  // 0xB1 is the complement of 0x4E, which is the three switches plus the 0x40 bit that comes from
  // the settings.
  EXPECT_EQ(world->flags & 0xB1, 0) << "the other bits are untouched";
}

TEST_F(WqWorldTest, GravityAndListenerAreRefusedWhileStepping) {
  uint16_t w = wqWorld_Create(Kestrel_Settings());
  wqWorld_SetGravity(w, wqVec(0, 0, -386.09f));
  wqContactListener listener;
  wqWorld_SetContactListener(w, &listener);
  Kestrel_SetStepping(w, 1);
  wqWorld_SetGravity(w, wqVec(0, 0, 5));
  wqWorld_SetContactListener(w, nullptr);
  EXPECT_EQ(wqWorld_GetGravity(w).z, -386.09f);
  EXPECT_EQ(wqWorld_Get(w)->contactListener, &listener);
  Kestrel_SetStepping(w, 0);
  wqWorld_SetContactListener(w, nullptr);
  EXPECT_EQ(wqWorld_Get(w)->contactListener, nullptr);
}

TEST_F(WqWorldTest, BodyIterationSkipsFreeSlots) {
  wqWorldSettings s = Kestrel_Settings();
  s.bodyCapacity = 0;  // grows on demand
  uint16_t w = wqWorld_Create(s);
  wqBodyHandle b0 = wqBody_Create(w, Kestrel_BodyDef());
  wqBodyHandle b1 = wqBody_Create(w, Kestrel_BodyDef());
  wqBodyHandle b2 = wqBody_Create(w, Kestrel_BodyDef());
  EXPECT_EQ(wqWorld_GetBodyCount(w), 3);
  wqBody_Destroy(b0);
  // With the first and last bodies gone, iteration has to skip a free slot at the start and
  // another at the end.
  wqBody_Destroy(b2);
  wqBodyHandle first = wqWorld_GetFirstBody(w);
  EXPECT_TRUE(wqHandle_Equal(first, b1));
  EXPECT_TRUE(wqHandle_Equal(wqWorld_GetNextBody(first), wqHandle_Invalid<wqBodyHandle>()));
  EXPECT_TRUE(wqHandle_Equal(wqWorld_GetNextBody(b0), wqHandle_Invalid<wqBodyHandle>()))
      << "a stale handle ends the iteration";
  wqBody_Destroy(b1);
  EXPECT_TRUE(wqHandle_Equal(wqWorld_GetFirstBody(w), wqHandle_Invalid<wqBodyHandle>()));
}

class WqWorldQueryTest : public WqWorldTest {
 protected:
  void SetUp() override {
    WqWorldTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
  }
  // The default filter is category 1 with a full mask, so a query of category 1 and mask 1 sees
  // the sphere.
  wqBodyHandle SphereBody(wqVector at, float radius, wqFilter filter = {1, 0xFFFFFFFFu, 0}) {
    wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(at, WQ_BODY_STATIC));
    wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), radius);
    def.filter = filter;
    wqFixture_Create(b, def);
    return b;
  }
  uint16_t world;
};

TEST_F(WqWorldQueryTest, ARayReportsTheNearestHit) {
  wqBodyHandle near = SphereBody(wqVec(10, 0, 0), 1.0f);
  wqBodyHandle far = SphereBody(wqVec(20, 0, 0), 2.0f);
  wqWorldRayCastInput input = {wqVec(0, 0, 0), wqVec(40, 0, 0), {0xFFFFFFFFu, 0xFFFFFFFFu, 0}, 0};
  wqWorldRayCastOutput out = {};
  ASSERT_EQ(wqWorld_RayCast(world, wqHandle_Invalid<wqBodyHandle>(), input, &out), 1);
  // The near sphere's surface is at 10 - 1 = 9 on a ray 40 long.
  EXPECT_FLOAT_EQ(out.fraction, 9.0f / 40);
  EXPECT_VEC3_NEAR(out.point, 9, 0, 0, 1e-5f);
  EXPECT_VEC3_NEAR(out.normal, -1, 0, 0, 1e-5f);
  EXPECT_EQ(out.triangleIndex, -1);
  EXPECT_EQ(out.material, 0);
  EXPECT_EQ(out.worldIndex, world);
  wqFixtureHandle nearFixture = wqBody_GetFirstFixture(near);
  EXPECT_EQ(out.fixtureIndex, nearFixture.index);
  EXPECT_EQ(out.fixtureGeneration, nearFixture.generation);

  // Ignoring the near body gives the one behind it.
  ASSERT_EQ(wqWorld_RayCast(world, near, input, &out), 1);
  // The far sphere has radius 2, so its surface is at 20 - 2 = 18.
  EXPECT_FLOAT_EQ(out.fraction, 18.0f / 40);
  EXPECT_EQ(out.fixtureIndex, wqBody_GetFirstFixture(far).index);

  // The same ray the other way round.
  wqWorldRayCastInput back = {wqVec(40, 0, 0), wqVec(0, 0, 0), input.filter, 0};
  ASSERT_EQ(wqWorld_RayCast(world, wqHandle_Invalid<wqBodyHandle>(), back, &out), 1);
  // Coming from x = 40 the ray meets the far sphere first, at 20 + 2 = 22.
  EXPECT_VEC3_NEAR(out.point, 22, 0, 0, 1e-4f);

  wqWorldRayCastInput miss = {wqVec(0, 5, 0), wqVec(40, 5, 0), input.filter, 0};
  EXPECT_EQ(wqWorld_RayCast(world, wqHandle_Invalid<wqBodyHandle>(), miss, &out), 0);
}

// A fixture is seen when its category is in the query's mask and the query's category is in its
// own mask. For the query {0x4, 0x2} the first sphere fails (0x1 & 0x2 = 0), the second passes,
// and the third passes too since its mask is 0x4. With the query category 0x1 the third drops out,
// as 0x1 & 0x4 = 0.
TEST_F(WqWorldQueryTest, FiltersDecideWhatQueriesSee) {
  SphereBody(wqVec(10, 0, 0), 1.0f, {0x1, 0xFFFFFFFFu, 0});  // category 1
  SphereBody(wqVec(20, 0, 0), 1.0f, {0x2, 0xFFFFFFFFu, 0});  // category 2
  SphereBody(wqVec(30, 0, 0), 1.0f, {0x2, 0x4, 0});          // category 2, touches only 4
  struct Case {
    wqFilter query;
    // The x of the nearest hit, or -1 when the ray must miss.
    float nearest;
    int inBox;
  } cases[] = {
      {{0xFFFFFFFFu, 0xFFFFFFFFu, 0}, 9, 3},
      {{0x4, 0x2, 0}, 19, 2},  // the first one is not of category 2
      {{0x1, 0x2, 0}, 19, 1},  // the third one only touches category 4
      {{0x8, 0x8, 0}, -1, 0},
  };
  for (const Case& c : cases) {
    wqWorldRayCastInput input = {wqVec(0, 0, 0), wqVec(40, 0, 0), c.query, 0};
    wqWorldRayCastOutput out = {};
    int32_t hit = wqWorld_RayCast(world, wqHandle_Invalid<wqBodyHandle>(), input, &out);
    EXPECT_EQ(hit, c.nearest >= 0 ? 1 : 0);
    if (hit) {
      EXPECT_NEAR(out.fraction * 40, c.nearest, 1e-4f);
    }
    wqAABBQueryResult result;
    wqWorld_QueryAABB(world, &result, wqVec(0, -1, -1), wqVec(40, 1, 1), c.query);
    EXPECT_EQ(result.count, c.inBox) << c.query.categoryBits << "/" << c.query.maskBits;
  }
}

TEST_F(WqWorldQueryTest, TheContactFilterHookRewritesFixtureFilters) {
  SphereBody(wqVec(10, 0, 0), 1.0f, {0x1, 0xFFFFFFFFu, 0});
  // Static so that the lambda can count without capturing anything; it is reset below so that a
  // repeated run starts from 0.
  static int s_calls;
  s_calls = 0;
  // Strips every fixture of its categories, as the game does for shapes it rejects.
  wqSetContactFilter([](wqWorld* w, const wqShape* shape, wqFilter* filter) {
    EXPECT_EQ(w->index, 0);
    EXPECT_EQ(shape->type, uint32_t(WQ_SHAPE_SPHERE));
    // With no category left, 0 & 0x1 is 0 and the query passes the sphere over.
    filter->categoryBits = 0;
    s_calls++;
  });
  wqAABBQueryResult result;
  wqWorld_QueryAABB(world, &result, wqVec(0, -1, -1), wqVec(40, 1, 1), {0x1, 0x1, 0});
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(s_calls, 1);
  const wqWorld* w = wqWorld_Get(world);
  EXPECT_EQ(w->fixtures.records[0].filter.categoryBits, 0x1u) << "the stored filter is not touched";
}

TEST_F(WqWorldQueryTest, ALongQueryResultMovesToTheHeap) {
  for (int i = 0; i < 40; i++) SphereBody(wqVec(float(i) * 3, 0, 0), 1.0f);
  wqAABBQueryResult result;
  wqWorld_QueryAABB(world, &result, wqVec(-10, -1, -1), wqVec(200, 1, 1), {1, 1, 0});
  EXPECT_EQ(result.count, 40);
  // The list grows past the need: 40 entries end up in room for 64, no longer in the inline array.
  EXPECT_EQ(result.capacity, 64);
  EXPECT_NE(result.data, result.inlineEntries);
  // The set drops duplicates, so its size matches the count when no fixture was reported twice.
  std::set<uint32_t> seen;
  for (int i = 0; i < result.count; i++) {
    EXPECT_EQ(result.data[i].world, world);
    seen.insert(result.data[i].index);
  }
  EXPECT_EQ(seen.size(), 40u) << "each fixture once";

  // A second query into the same list starts it over.
  wqWorld_QueryAABB(world, &result, wqVec(-1, -1, -1), wqVec(1, 1, 1), {1, 1, 0});
  // The sphere at 3 begins at x = 2 and the query ends at 1, so it takes padding of at least 1 to
  // be reported; the one at 6 begins at 5 and stays out.
  EXPECT_EQ(result.count, 2) << "the spheres at 0 and 3: fat boxes overlap the query";
}

}  // namespace

// Step options 1 to 3 are the sleep, warm-start and continuous bits; other numbers change nothing.
TEST_F(WqWorldTest, StepOptionsAreTheirFlagBits) {
  const uint16_t w = wqWorld_Create(Kestrel_Settings());
  wqWorld* world = wqWorld_Get(w);
  world->flags = 0;
  const struct {
    int option;
    uint8_t flag;
  } cases[] = {{1, WQ_WORLD_ALLOW_SLEEP}, {2, WQ_WORLD_WARM_START}, {3, WQ_WORLD_CONTINUOUS}, {0, 0}, {4, 0}};
  for (const auto& c : cases) {
    world->flags = 0;
    wqWorld_SetStepOption(w, c.option, 1);
    EXPECT_EQ(world->flags, c.flag) << c.option;
    // Starting from all bits set shows that clearing an option leaves the other bits alone.
    // Options 0 and 4 have no flag and must leave 0xFF as it is.
    world->flags = 0xFF;
    wqWorld_SetStepOption(w, c.option, 0);
    EXPECT_EQ(world->flags, static_cast<uint8_t>(0xFF & ~c.flag)) << c.option;
  }
}
