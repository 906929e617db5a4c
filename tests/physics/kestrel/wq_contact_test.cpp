/*
 * Exercises contacts between fixtures from creation to destruction: pair ordering, material
 * mixing, updates, impulse matching, sensors and the per-fixture lists. The tests build bodies
 * through the handle API, then read the world's pools directly to check the records behind the
 * handles. Some make contacts by hand, others let the broad phase pair the fixtures or run whole
 * steps. A contact sits on the lists of two fixtures at once, through edge A and edge B, and while
 * touching it is on their touching lists as well, so the helpers walk both kinds. Expected indices
 * rely on each test starting with a fresh world.
 */
#include "physics/kestrel/wq_contact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel_test.h"

namespace {

class WqContactTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  // Indexes the pool's records without a liveness check, so callers pass an index they have just
  // created or taken from Live().
  wqContact& Contact(int32_t i) { return w->contacts.records[i]; }
  // Every live contact's index.
  std::vector<int32_t> Live() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < w->contacts.highWater; i++) {
      // Slots below highWater may be free again after a destroy, so each one is asked.
      if (wqPool_IsLive(&w->contacts, i)) out.push_back(i);
    }
    return out;
  }
  // The contacts of a fixture, walked through the handle API.
  std::vector<uint32_t> ListOf(wqFixtureHandle f) {
    std::vector<uint32_t> out;
    for (wqContactHandle c = wqFixture_GetFirstContact(f);
         wqHandle_NotEqual(c, wqHandle_Invalid<wqContactHandle>()); c = wqFixture_GetNextContact(f, c)) {
      out.push_back(c.index);
    }
    return out;
  }
  // Where a fixture's touching list is not its contact list's touching edges in the same order
  // (empty when every list is).
  std::string TouchingListFault() {
    for (int32_t f = 0; f < w->fixtures.highWater; f++) {
      if (!wqPool_IsLive(&w->fixtures, f)) continue;
      std::vector<int32_t> want, got;
      // A list key names a contact and one of its two edges: contact * 2 for edge A, plus 1 for
      // edge B. Key 7 is therefore contact 3 seen from its B side, and the side picks the edge
      // whose next link belongs to this fixture's list.
      for (int32_t key = w->fixtures.records[f].contactList; key != -1;) {
        wqContact* c = &w->contacts.records[wqContactEdge_Contact(key)];
        if (c->flags & WQ_CONTACT_TOUCHING) want.push_back(key);
        key = wqContact_Edge(c, wqContactEdge_Side(key))->next;
      }
      int32_t key = w->fixtures.records[f].touchingList;
      // The bound ends the walk even if a broken link has made the list circular. Each contact has
      // two edges, so a list that runs past 2 * highWater entries is longer than any valid one and
      // differs from want.
      for (int32_t n = 0; key != -1 && n <= 2 * w->contacts.highWater; n++) {
        got.push_back(key);
        key = wqContact_Edge(&w->contacts.records[wqContactEdge_Contact(key)], wqContactEdge_Side(key))->nextTouching;
      }
      if (got != want) {
        return "fixture " + std::to_string(f) + ": " + std::to_string(got.size()) + " listed, " +
               std::to_string(want.size()) + " touching";
      }
    }
    return "";
  }
  uint16_t world;
  // Looked up from the world handle, so a test that recreates the world must reassign both.
  wqWorld* w;
};

TEST_F(WqContactTest, CreationPutsTheLargerShapeTypeFirstAndMixesTheMaterials) {
  wqBodyHandle ball = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0)));
  wqFixtureDef sphere = Kestrel_SphereDef(wqVec(0, 0, 0), 2.0f, 1.0f);
  sphere.friction = 0.25f;
  sphere.restitution = 0.2f;
  sphere.radiusFactor = 0.1f;
  wqFixtureHandle s = wqFixture_Create(ball, sphere);
  wqBodyHandle rod = wqBody_Create(world, Kestrel_BodyDef(wqVec(1, 0, 0)));
  wqFixtureDef capsule = Kestrel_CapsuleDef(wqVec(0, 0, -1), wqVec(0, 0, 1), 1.0f, 1.0f);
  capsule.friction = 1.0f;
  capsule.restitution = 0.7f;
  capsule.radiusFactor = 0.5f;
  wqFixtureHandle c = wqFixture_Create(rod, capsule);

  int32_t index = wqWorld_CreateContact(w, int32_t(s.index), int32_t(c.index));
  // Creation can return -1, which must not reach the record lookup below.
  ASSERT_GE(index, 0);
  const wqContact& k = Contact(index);
  EXPECT_EQ(k.edgeA.fixture, int32_t(c.index)) << "the capsule is A whichever came first";
  EXPECT_EQ(k.edgeA.owner, int32_t(rod.index));
  EXPECT_EQ(k.edgeB.fixture, int32_t(s.index));
  // The geometric mean: sqrt(0.25 * 1.0) = 0.5. Restitution takes the larger value instead, 0.7
  // over 0.2.
  EXPECT_FLOAT_EQ(k.friction, 0.5f);
  EXPECT_FLOAT_EQ(k.restitution, 0.7f);
  EXPECT_FLOAT_EQ(k.rollingResistance, 0.5f) << "max(2 x 0.1, 1 x 0.5)";
  EXPECT_EQ(k.flags, WQ_CONTACT_ENABLED);
  EXPECT_EQ(k.kind, WQ_CONTACT_CONVEX);
  EXPECT_EQ(k.manifoldCount, 0);
  EXPECT_EQ(k.islandIndexA, -1);
  EXPECT_EQ(k.generation, 1);
  const wqConvexContact& narrow = w->convexContacts.records[k.narrowIndex];
  for (uint8_t i : narrow.cache.simplex.indexA) EXPECT_EQ(i, 255);
  EXPECT_EQ(Kestrel_Fixture(c).contactList, index * 2);
  EXPECT_EQ(Kestrel_Fixture(s).contactList, index * 2 + 1);

  // The slot's next contact carries the next generation.
  wqWorld_DestroyContact(w, index);
  EXPECT_EQ(Kestrel_Fixture(s).contactList, -1);
  EXPECT_EQ(Kestrel_Fixture(c).contactCount, 0);
  EXPECT_EQ(w->convexContacts.count, 0);
  // The fixtures go in the other way round this time, and the freed slot is handed out again.
  EXPECT_EQ(wqWorld_CreateContact(w, int32_t(c.index), int32_t(s.index)), index);
  EXPECT_EQ(Contact(index).generation, 2);
  // An index of -1 is accepted and destroys nothing: the contact just made is still counted.
  wqWorld_DestroyContact(w, -1);
  EXPECT_EQ(w->contacts.count, 1);
}

// A mesh in shape only: enough for the ordering rules.
class FakeMesh : public wqShape {
 public:
  FakeMesh() : wqShape(WQ_SHAPE_MESH, 0.0f) {}
  wqAABB* ComputeAABB(wqAABB* out, const wqTransformMatrix&) const override {
    *out = {wqVec(-1, -1, -1), wqVec(1, 1, 1)};
    return out;
  }
  bool RayCast(wqRayCastResult*, const wqRayCastInput&, const wqTransform&) const override { return false; }
  bool TestOverlap(const wqSphere&) const override { return false; }
};

TEST_F(WqContactTest, TwoMeshesNeverGetAContactAndAMeshIsAlwaysA) {
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall b = Kestrel_AddBall(world, wqVec(1, 0, 0), 1);
  KestrelBall c = Kestrel_AddBall(world, wqVec(2, 0, 0), 1);
  FakeMesh meshA, meshB;
  wqShape* keepA = Kestrel_Fixture(a.fixture).shape;
  wqShape* keepB = Kestrel_Fixture(b.fixture).shape;
  // Swapping the shape pointers turns two ball fixtures into meshes as far as contact creation can
  // tell, with no mesh data to build.
  Kestrel_Fixture(a.fixture).shape = &meshA;
  Kestrel_Fixture(b.fixture).shape = &meshB;
  EXPECT_EQ(wqWorld_CreateContact(w, int32_t(a.fixture.index), int32_t(b.fixture.index)), -1);
  EXPECT_EQ(w->contacts.count, 0);
  // The ball is passed first, yet the mesh must end up as A.
  int32_t k = wqWorld_CreateContact(w, int32_t(c.fixture.index), int32_t(b.fixture.index));
  ASSERT_GE(k, 0);
  EXPECT_EQ(Contact(k).edgeA.fixture, int32_t(b.fixture.index));
  EXPECT_EQ(Contact(k).kind, WQ_CONTACT_MESH);
  EXPECT_EQ(w->meshContacts.count, 1);
  wqWorld_DestroyContact(w, k);
  EXPECT_EQ(w->meshContacts.count, 0);
  // The fakes are locals, so the fixtures get their own shapes back before the test returns and
  // the pointers dangle.
  Kestrel_Fixture(a.fixture).shape = keepA;
  Kestrel_Fixture(b.fixture).shape = keepB;
}

TEST_F(WqContactTest, UpdatesFollowTheShapesAndFatBoxes) {
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall b = Kestrel_AddBall(world, wqVec(1.5f, 0, 0), 1);
  // Collide only updates contacts that exist, so the pair is made here by hand.
  wqBroadPhase_UpdatePairs(&w->broadPhase, w);
  ASSERT_EQ(Live().size(), 1u);
  int32_t k = Live()[0];
  wqWorld_Collide(w);
  ASSERT_EQ(Contact(k).manifoldCount, 1);
  EXPECT_EQ(Contact(k).flags, WQ_CONTACT_ENABLED | WQ_CONTACT_TOUCHING);
  wqManifold* first = Contact(k).manifolds;
  EXPECT_EQ(first->points[0].isNew, 1);
  // Two unit balls with centres 1.5 apart overlap by 2 - 1.5 = 0.5, which is a separation of -0.5.
  EXPECT_NEAR(first->points[0].separation, -0.5f, 1e-6f);
  // No solver runs between the two Collide calls, so this marker can only survive by being matched
  // to the same point in the second one.
  first->points[0].normalImpulse = 7.0f;
  wqWorld_Collide(w);
  EXPECT_EQ(Contact(k).manifolds, first) << "the block is kept while the shapes touch";
  EXPECT_EQ(first->points[0].isNew, 0);
  EXPECT_EQ(first->points[0].normalImpulse, 7.0f);

  // Apart but within the fat boxes: no points, no block, not touching.
  wqBody_SetPosition(b.body, wqVec(2.5f, 0, 0));
  wqWorld_Collide(w);
  ASSERT_EQ(Live().size(), 1u);
  EXPECT_EQ(Contact(k).manifoldCount, 0);
  EXPECT_EQ(Contact(k).manifolds, nullptr);
  EXPECT_EQ(Contact(k).flags, WQ_CONTACT_ENABLED);
  // Touching again, everything starts afresh.
  wqBody_SetPosition(b.body, wqVec(1.5f, 0, 0));
  wqWorld_Collide(w);
  ASSERT_EQ(Contact(k).manifoldCount, 1);
  EXPECT_EQ(Contact(k).manifolds->points[0].isNew, 1);
  EXPECT_EQ(Contact(k).manifolds->points[0].normalImpulse, 0.0f);

  // Fat boxes apart: the contact goes.
  wqBody_SetPosition(b.body, wqVec(40, 0, 0));
  wqWorld_Collide(w);
  EXPECT_TRUE(Live().empty());
  EXPECT_EQ(Kestrel_Fixture(a.fixture).contactCount, 0);
  EXPECT_EQ(Kestrel_Fixture(b.fixture).contactList, -1);
}

TEST_F(WqContactTest, AContactBetweenSleepingBodiesKeepsItsManifoldUntilTheBoxesPart) {
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall b = Kestrel_AddBall(world, wqVec(1.5f, 0, 0), 1, WQ_BODY_DYNAMIC);
  wqBroadPhase_UpdatePairs(&w->broadPhase, w);
  wqWorld_Collide(w);
  int32_t k = Live()[0];
  wqVector before = Contact(k).manifolds->points[0].position;
  wqBody_SetAsleep(a.body, 1);
  wqBody_SetAsleep(b.body, 1);
  // At 1.8 the balls still overlap, but a recomputed contact point would have moved. The unchanged
  // x below shows that the old manifold was kept.
  wqBody_SetPosition(b.body, wqVec(1.8f, 0, 0));
  wqWorld_Collide(w);
  ASSERT_EQ(Contact(k).manifoldCount, 1);
  EXPECT_EQ(Contact(k).manifolds->points[0].position.x, before.x);
  EXPECT_TRUE(Contact(k).flags & WQ_CONTACT_TOUCHING);
  wqBody_SetPosition(b.body, wqVec(40, 0, 0));
  wqWorld_Collide(w);
  EXPECT_TRUE(Live().empty());
}

TEST_F(WqContactTest, ASensorContactIsUpdatedButNeverSolved) {
  KestrelRecordingDispatcher jobs;
  // The dispatcher is installed before the world is made again, so the steps below run their jobs
  // through the recorder.
  wqWorld_Destroy(world);
  wqSetJobDispatcher(&jobs);
  world = wqWorld_Create(Kestrel_Settings());
  w = wqWorld_Get(world);
  wqWorld_SetGravity(world, wqVec(0, 0, -386.09f));
  wqBodyHandle ground = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 5.0f);
  def.isSensor = 1;
  def.addToMoveBuffer = 1;
  wqFixture_Create(ground, def);
  KestrelBall ball = Kestrel_AddBall(world, wqVec(0, 0, 5.5f), 1);
  for (int i = 0; i < 3; i++) Kestrel_Step(world);
  ASSERT_EQ(Live().size(), 1u);
  const wqContact& k = Contact(Live()[0]);
  EXPECT_EQ(k.flags, WQ_CONTACT_TOUCHING);
  // A stamp still at 0 means no island ever took the contact in.
  EXPECT_EQ(k.islandStamp, 0u);
  // The ball falls freely: three steps of gravity, 6 dt^2 g.
  EXPECT_NEAR(wqBody_GetPosition(ball.body).z, 5.5f - 6 * 0.0025f * 386.09f, 1e-3f);
  for (size_t i = 0; i < jobs.islandBodies.size(); i++) {
    EXPECT_EQ(jobs.islandBodies[i], 1);
    EXPECT_EQ(jobs.islandContacts[i], 0);
  }
}

TEST_F(WqContactTest, ImpulsesPassToTheFirstUnmatchedOldPointWithTheFullKey) {
  constexpr uint64_t k1 = 0x02010403u, k2 = 0x00000105u;
  // Equal to k2 in the low 32 bits only, so a comparison that dropped the high half would wrongly
  // match old point 2.
  constexpr uint64_t k2OtherTriangle = k2 | (uint64_t{9} << 32);
  wqManifold old = {};
  old.pointCount = 3;
  old.points[0] = {wqVec_Zero(), 0, 1.0f, k1, 0};
  old.points[1] = {wqVec_Zero(), 0, 2.0f, k1, 0};
  old.points[2] = {wqVec_Zero(), 0, 3.0f, k2, 0};
  wqManifold fresh = {};
  fresh.pointCount = 4;
  uint64_t keys[] = {k1, k2OtherTriangle, k1, k1};
  // The 99 is a marker: every fresh point must have its impulse overwritten, by a match or by
  // zero.
  for (int i = 0; i < 4; i++) fresh.points[i] = {wqVec_Zero(), 0, 99.0f, keys[i], 0};
  wqManifold_MatchImpulses(&old, &fresh);
  struct {
    float impulse;
    uint8_t isNew;
  } expect[] = {{1.0f, 0}, {0.0f, 1}, {2.0f, 0}, {0.0f, 1}};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fresh.points[i].normalImpulse, expect[i].impulse);
    EXPECT_EQ(fresh.points[i].isNew, expect[i].isNew);
  }
}

TEST_F(WqContactTest, DestroyingAFixtureLeavesTheOtherListsWhole) {
  KestrelBall hub = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall s1 = Kestrel_AddBall(world, wqVec(1, 0, 0), 1);
  KestrelBall s2 = Kestrel_AddBall(world, wqVec(0, 1, 0), 1);
  KestrelBall s3 = Kestrel_AddBall(world, wqVec(0, 0, 1), 1);
  // Gives contacts 0, 1 and 2 between the hub and s1, s2 and s3; the pair after the loop is
  // contact 3.
  for (KestrelBall* s : {&s1, &s2, &s3}) {
    wqWorld_AddPair(w, hub.fixture.index, s->fixture.index);
  }
  wqWorld_AddPair(w, s1.fixture.index, s3.fixture.index);
  ASSERT_EQ(ListOf(hub.fixture).size(), 3u);
  // Newest first.
  EXPECT_EQ(ListOf(hub.fixture), (std::vector<uint32_t>{2, 1, 0}));

  // Removes contact 1, which lies in the middle of the hub's list, so its neighbours 2 and 0 must
  // be joined.
  wqFixture_Destroy(s2.body, s2.fixture);
  EXPECT_EQ(ListOf(hub.fixture), (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(ListOf(s1.fixture), (std::vector<uint32_t>{3, 0}));
  EXPECT_EQ(ListOf(s3.fixture), (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(Kestrel_Fixture(hub.fixture).contactCount, 2);

  // Stale or foreign handles end the walk.
  wqContactHandle c0 = wqFixture_GetFirstContact(s1.fixture);
  // The handle itself is valid, since c0 is contact 3; only the fixture is wrong. The next check
  // has the right fixture and a wrong generation.
  EXPECT_TRUE(wqHandle_Equal(wqFixture_GetNextContact(hub.fixture, {3, c0.generation, world}),
                             wqHandle_Invalid<wqContactHandle>()))
      << "contact 3 is not on the hub's list";
  EXPECT_TRUE(wqHandle_Equal(wqFixture_GetNextContact(s1.fixture, {3, uint16_t(c0.generation + 1), world}),
                             wqHandle_Invalid<wqContactHandle>()));
  EXPECT_TRUE(wqHandle_Equal(wqFixture_GetFirstContact(s2.fixture), wqHandle_Invalid<wqContactHandle>()));
  // Takes contacts 0 and 2 along, leaving only the one between s1 and s3.
  wqBody_Destroy(hub.body);
  EXPECT_EQ(ListOf(s1.fixture), (std::vector<uint32_t>{3}));
  EXPECT_EQ(ListOf(s3.fixture), (std::vector<uint32_t>{3}));
  EXPECT_EQ(w->contacts.count, 1);
}

// Balls poured onto a dome roll off and scatter: contacts start and stop touching in every order
// of their lists, and some go while touching. The touching lists must follow each change.
TEST_F(WqContactTest, TouchingListsFollowTheContactListsThroughAPour) {
  wqWorld_SetGravity(world, wqVec(0, 0, -10));
  Kestrel_AddBall(world, wqVec(0, 0, -20), 20, WQ_BODY_STATIC);
  std::vector<KestrelBall> balls;
  for (int i = 0; i < 24; i++) {
    // Four columns, three rows and two layers. Ball 17 is in column 1, row 1 and the upper layer:
    // x = 2.1 - 3 + 0.14 = -0.76, y = 0.1, z = 4.2.
    float x = float(i % 4) * 2.1f - 3.0f + 0.07f * float(i % 3), y = float(i / 4 % 3) * 2.1f - 2.0f;
    balls.push_back(Kestrel_AddBall(world, wqVec(x, y, 2.0f + float(i / 12) * 2.2f), 1));
  }
  int touchingMax = 0, lostWhileTouching = 0;
  for (int step = 0; step < 240; step++) {
    if (step == 60) {
      // A body leaves mid-pile, its touching contacts with it.
      for (int32_t k : Live()) lostWhileTouching += (Contact(k).flags & WQ_CONTACT_TOUCHING) != 0;
      wqBody_Destroy(balls[5].body);
      for (int32_t k : Live()) lostWhileTouching -= (Contact(k).flags & WQ_CONTACT_TOUCHING) != 0;
    }
    Kestrel_Step(world, 1.0f / 60.0f);
    int touching = 0;
    for (int32_t k : Live()) touching += (Contact(k).flags & WQ_CONTACT_TOUCHING) != 0;
    if (touching > touchingMax) touchingMax = touching;
    std::string fault = TouchingListFault();
    ASSERT_EQ(fault, "") << "after step " << step;
  }
  // These last checks guard the test itself: without a pile, a loss while touching and a later
  // spread, the list comparison would have passed without meeting the hard cases.
  EXPECT_GT(touchingMax, 24) << "the pour should pile up";
  EXPECT_GT(lostWhileTouching, 0);
  int touching = 0;
  for (int32_t k : Live()) touching += (Contact(k).flags & WQ_CONTACT_TOUCHING) != 0;
  EXPECT_LT(touching, touchingMax) << "the pile should spread off the dome";
}

}  // namespace
