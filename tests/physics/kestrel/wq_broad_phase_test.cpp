/*
 * Follows pairs from moved proxies to contacts, and checks what stops a pair on the way. Moved
 * proxies wait in a buffer; the pair update searches the tree for each, collects overlapping pairs
 * and hands them on, and a contact is made if owners, joints and filters allow it. The first tests
 * run that whole path, the next call the last stage directly with chosen fixture indices. The
 * remaining ones change the filter of a live fixture and watch which contacts go and which
 * searches are asked for again.
 */
#include "physics/kestrel/wq_broad_phase.h"

#include <gtest/gtest.h>

#include <vector>

#include "kestrel_test.h"

namespace {

// The pointer w belongs to the current world. A test that replaces the world has to fetch it
// again, as the case loop below does.
class WqPairUpdateTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  void UpdatePairs() { wqBroadPhase_UpdatePairs(&w->broadPhase, w); }
  int32_t Contacts() const { return w->contacts.count; }
  int32_t Pairs() const { return w->broadPhase.pairBuffer.count; }
  wqFixtureHandle AddSphere(wqBodyHandle body, wqVector centre, float radius) {
    wqFixtureDef def = Kestrel_SphereDef(centre, radius, 1.0f);
    // Queues the new proxy as moved; the pair update starts its searches from that buffer.
    def.addToMoveBuffer = 1;
    return wqFixture_Create(body, def);
  }
  uint16_t world;
  wqWorld* w;
};

// The pair is found twice, once from each side, but the second find must not make a second
// contact. Touching a proxy puts it back into the buffer, which the update had emptied.
TEST_F(WqPairUpdateTest, TwoMovedProxiesThatOverlapGiveOneContact) {
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall b = Kestrel_AddBall(world, wqVec(1, 0, 0), 1);
  UpdatePairs();
  EXPECT_EQ(Pairs(), 2) << "each moved proxy finds the other";
  EXPECT_EQ(Contacts(), 1);
  EXPECT_EQ(w->broadPhase.moveBuffer.count, 0);
  // Found again later, the pair makes nothing new.
  wqFixture_TouchProxy(&Kestrel_Fixture(a.fixture), w);
  wqFixture_TouchProxy(&Kestrel_Fixture(b.fixture), w);
  UpdatePairs();
  EXPECT_EQ(Contacts(), 1);
}

TEST_F(WqPairUpdateTest, OwnerFieldsOfTheKeysKeepPairsOutOfTheBuffer) {
  struct Case {
    const char* name;
    int32_t typeA, typeB;
    bool sameBody, refresh;
    int32_t pairs, contacts;
  } cases[] = {
      // Bare keys escape the key rules: the handler drops the pair by its own owner test.
      {"one body, bare keys", WQ_BODY_DYNAMIC, WQ_BODY_DYNAMIC, true, false, 2, 0},
      {"one body, full keys", WQ_BODY_DYNAMIC, WQ_BODY_DYNAMIC, true, true, 0, 0},
      {"static and kinematic, full keys", WQ_BODY_STATIC, WQ_BODY_KINEMATIC, false, true, 0, 0},
      {"static and kinematic, bare keys", WQ_BODY_STATIC, WQ_BODY_KINEMATIC, false, false, 2, 0},
      {"static and dynamic, full keys", WQ_BODY_STATIC, WQ_BODY_DYNAMIC, false, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a world of its own, so that pairs and contacts count from zero.
    wqWorld_Destroy(world);
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
    wqBodyHandle a = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), c.typeA));
    wqBodyHandle b = c.sameBody ? a : wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), c.typeB));
    AddSphere(a, wqVec(0, 0, 0), 1);
    AddSphere(b, wqVec(0.5f, 0, 0), 1);
    // The refresh comes after both fixtures exist, because a proxy added later would again carry a
    // bare key.
    if (c.refresh) {
      wqBody_RefreshProxyKeys(a);
      wqBody_RefreshProxyKeys(b);
    }
    UpdatePairs();
    // The two counts show where a pair was stopped: 0 pairs means the keys ruled it out during the
    // search, 2 pairs without a contact means the later check on the bodies did.
    EXPECT_EQ(Pairs(), c.pairs);
    EXPECT_EQ(Contacts(), c.contacts);
  }
}

// The buffer keeps its slot for the destroyed proxy, marked -1, and the update has to pass over
// it. The remaining ball searches as usual and finds nobody.
TEST_F(WqPairUpdateTest, AProxyDestroyedAfterItMovedLeavesAHole) {
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall b = Kestrel_AddBall(world, wqVec(1, 0, 0), 1);
  ASSERT_EQ(w->broadPhase.moveBuffer.count, 2);
  wqFixture_Destroy(b.body, b.fixture);
  EXPECT_EQ(w->broadPhase.moveBuffer.data[1], -1);
  UpdatePairs();
  EXPECT_EQ(Pairs(), 0);
  EXPECT_EQ(Contacts(), 0);
  (void)a;
}

TEST_F(WqPairUpdateTest, BoxesThatOnlyTouchOverlap) {
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  KestrelBall b = Kestrel_AddBall(world, wqVec(50, 0, 0), 1);
  UpdatePairs();
  ASSERT_EQ(Contacts(), 0);
  // The boxes are set by hand and share only the corner (1, 1, 1), so the overlap test must
  // include equality. The balls themselves are still 50 apart: a contact here stands for
  // overlapping boxes, not for touching shapes.
  ASSERT_TRUE(wqFixture_SetFatBox(&Kestrel_Fixture(a.fixture), w, {wqVec(0, 0, 0), wqVec(1, 1, 1)}));
  ASSERT_TRUE(wqFixture_SetFatBox(&Kestrel_Fixture(b.fixture), w, {wqVec(1, 1, 1), wqVec(2, 2, 2)}));
  // Only one of the two is queued, which is enough to find the pair.
  wqFixture_TouchProxy(&Kestrel_Fixture(a.fixture), w);
  UpdatePairs();
  EXPECT_EQ(Contacts(), 1);
}

class WqAddPairTest : public WqPairUpdateTest {
 protected:
  wqFixtureHandle Ball(wqVector p, wqFilter filter) {
    wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(p));
    wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f);
    def.filter = filter;
    return wqFixture_Create(b, def);
  }
};

// Each side's category must share a bit with the other's mask, in both directions. For {1, 4} and
// {2, all} the second category gives 2 & 4 = 0, so there is no contact. Groups can only forbid:
// two different nonzero groups block the pair, while equal groups still have to pass the bits.
TEST_F(WqAddPairTest, FiltersDecide) {
  constexpr uint32_t all = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    wqFilter a, b;
    bool contact;
  } cases[] = {
      {"everything", {all, all, 0}, {all, all, 0}, true},
      {"same group, matching bits", {1, 2, 7}, {2, 1, 7}, true},
      {"same group still needs the bits", {1, 1, 7}, {2, 2, 7}, false},
      {"different groups never", {all, all, 7}, {all, all, 8}, false},
      {"a zero group never blocks", {all, all, 0}, {all, all, 8}, true},
      {"B's category must meet A's mask", {1, 4, 0}, {2, all, 0}, false},
      {"A's category must meet B's mask", {1, all, 0}, {2, 4, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wqFixtureHandle a = Ball(wqVec(0, 0, 0), c.a);
    wqFixtureHandle b = Ball(wqVec(0.5f, 0, 0), c.b);
    wqWorld_AddPair(w, a.index, b.index);
    EXPECT_EQ(Contacts(), c.contact ? 1 : 0);
    // The balls of earlier cases stay in the world, but their contacts must go, or the next count
    // would include them.
    wqFixture_DestroyContacts(&Kestrel_Fixture(a), w);
  }
}

// Looking for an existing contact must not depend on the order of the arguments, nor on which of
// the two contact lists is the longer one.
TEST_F(WqAddPairTest, AnExistingContactIsFoundFromEitherSide) {
  constexpr uint32_t all = 0xFFFFFFFFu;
  wqFixtureHandle hub = Ball(wqVec(0, 0, 0), {all, all, 0});
  wqFixtureHandle spoke = Ball(wqVec(0.5f, 0, 0), {all, all, 0});
  wqWorld_AddPair(w, hub.index, spoke.index);
  for (int i = 0; i < 3; i++) wqWorld_AddPair(w, hub.index, Ball(wqVec(0, 0.5f, 0), {all, all, 0}).index);
  ASSERT_EQ(Contacts(), 4);
  ASSERT_EQ(Kestrel_Fixture(hub).contactCount, 4);
  // The hub's list is the longer one either way round.
  wqWorld_AddPair(w, hub.index, spoke.index);
  wqWorld_AddPair(w, spoke.index, hub.index);
  EXPECT_EQ(Contacts(), 4);
}

TEST_F(WqAddPairTest, IndicesOutsideTheTableAndJointedBodiesMakeNothing) {
  constexpr uint32_t all = 0xFFFFFFFFu;
  wqFixtureHandle a = Ball(wqVec(0, 0, 0), {all, all, 0});
  // The capacity is the first index past the end of the table. The next call uses the largest
  // value that fits in 30 bits, this time as the first argument.
  wqWorld_AddPair(w, a.index, uint64_t(w->fixtures.capacity));
  wqWorld_AddPair(w, 0x3FFFFFFF, a.index);
  EXPECT_EQ(Contacts(), 0);
  // A joint without collideConnected keeps its bodies apart.
  wqFixtureHandle b = Ball(wqVec(0.5f, 0, 0), {all, all, 0});
  // Body handles are put together from the index in the fixture record. Generation 1 fits because
  // these slots are in their first use; the check that follows stops the test if the joint is
  // refused.
  wqJointDef def = Kestrel_JointDef(WQ_JOINT_REVOLUTE, {uint32_t(Kestrel_Fixture(a).body), 1, world},
                                    {uint32_t(Kestrel_Fixture(b).body), 1, world});
  ASSERT_GE(wqWorld_CreateJoint(w, def), 0);
  wqWorld_AddPair(w, a.index, b.index);
  EXPECT_EQ(Contacts(), 0);
}

// The filter hook is a plain function without access to a test object, so its log and its group
// are static. They outlive a single test and are therefore reset in SetUp.
class WqSetFilterTest : public WqAddPairTest {
 protected:
  static void Hook(wqWorld*, const wqShape* shape, wqFilter* filter) {
    calls.push_back(shape);
    filter->groupIndex = hookGroup;
  }
  void SetUp() override {
    WqAddPairTest::SetUp();
    calls.clear();
    hookGroup = 0;
  }
  static std::vector<const wqShape*> calls;
  static uint32_t hookGroup;
};
std::vector<const wqShape*> WqSetFilterTest::calls;
uint32_t WqSetFilterTest::hookGroup;

TEST_F(WqSetFilterTest, AnEqualFilterChangesNothing) {
  wqFixtureHandle a = Ball(wqVec(0, 0, 0), {1, 1, 0});
  // Empties the move buffer, so that a count of 0 further down proves that nothing was queued
  // again.
  UpdatePairs();
  w->flags &= static_cast<uint8_t>(~WQ_WORLD_NEW_FIXTURE);
  wqSetContactFilter(Hook);
  // Asks for refiltering, yet an equal filter ends the call before the hook runs or the proxy is
  // queued.
  wqFixture_SetFilterData(a, {1, 1, 0}, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(w->broadPhase.moveBuffer.count, 0);
  EXPECT_FALSE(w->flags & WQ_WORLD_NEW_FIXTURE);
}

TEST_F(WqSetFilterTest, AChangeDestroysTheContactsItForbidsAndRefiltersOnRequest) {
  wqFixtureHandle a = Ball(wqVec(0, 0, 0), {1, 3, 0});
  wqFixtureHandle b = Ball(wqVec(0.5f, 0, 0), {2, 3, 0});
  wqFixtureHandle c = Ball(wqVec(0, 0.5f, 0), {1, 1, 0});
  wqWorld_AddPair(w, a.index, b.index);
  wqWorld_AddPair(w, a.index, c.index);
  ASSERT_EQ(Contacts(), 2);
  w->flags &= static_cast<uint8_t>(~WQ_WORLD_NEW_FIXTURE);
  w->broadPhase.moveBuffer.count = 0;

  // Category 2 now misses c's mask; b still takes it.
  wqSetContactFilter(Hook);
  // The new category 2 meets c's mask 1 as 2 & 1 = 0, so that contact goes; against b it gives 2 &
  // 3 = 2 and the contact stays. With 0 as last argument nothing is queued for a new search.
  wqFixture_SetFilterData(a, {2, 3, 0}, 0);
  EXPECT_EQ(Contacts(), 1);
  EXPECT_EQ(Kestrel_Fixture(c).contactCount, 0);
  EXPECT_EQ(Kestrel_Fixture(b).contactCount, 1);
  EXPECT_EQ(Kestrel_Fixture(a).filter.categoryBits, 2u) << "the stored filter is the one given";
  // The hook sees the fixture's own shape first, then each other fixture's.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], Kestrel_Fixture(a).shape);
  EXPECT_EQ(w->broadPhase.moveBuffer.count, 0);
  EXPECT_FALSE(w->flags & WQ_WORLD_NEW_FIXTURE);

  // A group from the hook separates every pair; refilter asks for the pairs again.
  hookGroup = 5;
  // The hook writes group 5 into the copies on both sides. Equal groups do not block, and the bits
  // match with 3 & 3 and 2 & 3, so the contact survives. The last argument queues b's proxy once.
  wqFixture_SetFilterData(b, {3, 3, 0}, 1);
  EXPECT_EQ(Contacts(), 1) << "both copies carry group 5";
  EXPECT_EQ(w->broadPhase.moveBuffer.count, 1);
  EXPECT_TRUE(w->flags & WQ_WORLD_NEW_FIXTURE);
}

TEST_F(WqSetFilterTest, RefusedForStaleHandlesAndWhileStepping) {
  wqFixtureHandle a = Ball(wqVec(0, 0, 0), {1, 1, 0});
  Kestrel_SetStepping(world, 1);
  wqFixture_SetFilterData(a, {2, 2, 0}, 1);
  Kestrel_SetStepping(world, 0);
  EXPECT_EQ(Kestrel_Fixture(a).filter.categoryBits, 1u);
  // Index and world are still right, so only the wrong generation can be the reason for the
  // refusal.
  wqFixture_SetFilterData({a.index, uint16_t(a.generation + 1), a.world}, {2, 2, 0}, 1);
  EXPECT_EQ(Kestrel_Fixture(a).filter.categoryBits, 1u);
}

}  // namespace
