/*
 * Drives fixtures through their handle calls, then checks the world's own records, tree, move
 * buffer, allocator and contact lists for the effects. The test class makes a world before each
 * test; a test adds a body, attaches fixtures from a description and reads the raw slot by the
 * handle's index. Handle calls check index, generation and world, while the raw read checks
 * nothing, so it can also look into a slot whose fixture is gone. Some tests follow creation and
 * destruction further, to the body's list and mass, to contacts of touching fixtures and to mesh
 * data.
 */
#include "physics/kestrel/wq_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kestrel_mesh_test.h"
#include "kestrel_test.h"
#include "physics/kestrel/wq_height_field.h"
#include "physics/kestrel/wq_sphere.h"
#include "physics/kestrel/wq_tree_mesh.h"

namespace {

// The base SetUp has to run before the world is created. The index and the pointer name the same
// world, so a test can act through handles and inspect the internals directly.
class WqFixtureTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  // Looks at the index alone, with no check of generation or world. A stale handle therefore reads
  // whatever its slot holds now, which the body destruction test relies on.
  wqFixture& Record(wqFixtureHandle f) { return w->fixtures.records[f.index]; }
  // The body stands at x = 1, and expected world boxes include that shift: a ball of radius 2 at
  // the local origin spans x from -1 to 3.
  wqBodyHandle Body(uint8_t active = 1) {
    wqBodyDef def = Kestrel_BodyDef(wqVec(1, 0, 0));
    def.active = active;
    return wqBody_Create(world, def);
  }
  uint16_t world;
  wqWorld* w;
};

bool IsInvalid(wqFixtureHandle h) { return wqHandle_Equal(h, wqHandle_Invalid<wqFixtureHandle>()); }

TEST_F(WqFixtureTest, RadiiComeFromTheShape) {
  wqBodyHandle b = Body();
  // The inner radius is the shape's own radius. The outer reach is the distance from the body's
  // origin to the sphere's centre or to the farther capsule end, without the radius: centre (3, 4,
  // 0) gives 5, not 6. The two capsules put the farther end second and then first, so neither end
  // can be ignored.
  struct Case {
    wqFixtureDef def;
    float inner, outer;
  } cases[] = {
      {Kestrel_SphereDef(wqVec(3, 4, 0), 1.0f), 1.0f, 5.0f},
      {Kestrel_CapsuleDef(wqVec(0, 0, -2), wqVec(0, 0, 6), 0.5f), 0.5f, 6.0f},
      {Kestrel_CapsuleDef(wqVec(0, 3, 0), wqVec(0, 0, 1), 0.25f), 0.25f, 3.0f},
  };
  for (const Case& c : cases) {
    wqFixtureHandle f = wqFixture_Create(b, c.def);
    ASSERT_FALSE(IsInvalid(f));
    EXPECT_EQ(Record(f).innerRadius, c.inner);
    EXPECT_EQ(Record(f).outerReach, c.outer);
    EXPECT_EQ(Record(f).ownerKind, 1u);
    EXPECT_EQ(Record(f).body, int32_t(b.index));
  }
}

TEST_F(WqFixtureTest, TheDescriptionIsCopiedAndTheShapeBuilt) {
  wqFixtureDef def = Kestrel_CapsuleDef(wqVec(0, 0, 0), wqVec(0, 0, 2), 0.5f, 3.0f);
  def.userData = 77;
  def.friction = 0.6f;
  def.restitution = 0.2f;
  def.radiusFactor = 0.1f;
  // The third value is the group index, the one member of the filter that is compared below.
  def.filter = {4, 5, 6};
  def.isSensor = 1;
  wqFixtureHandle f = wqFixture_Create(Body(), def);
  const wqFixture& r = Record(f);
  EXPECT_EQ(r.userData, 77u);
  EXPECT_EQ(r.friction, 0.6f);
  EXPECT_EQ(r.restitution, 0.2f);
  EXPECT_EQ(r.radiusFactor, 0.1f);
  EXPECT_EQ(r.density, 3.0f);
  EXPECT_EQ(r.filter.groupIndex, 6u);
  EXPECT_EQ(r.isSensor, 1);
  // -1 marks an empty contact list; 0 would be a valid key.
  EXPECT_EQ(r.contactList, -1);
  EXPECT_EQ(r.contactCount, 0);
  ASSERT_NE(r.shape, nullptr);
  // The type has to be confirmed before the static_cast below, which checks nothing at run time.
  ASSERT_EQ(r.shape->type, uint32_t(WQ_SHAPE_CAPSULE));
  const auto* capsule = static_cast<const wqCapsule*>(r.shape);
  EXPECT_EQ(capsule->p2.z, 2.0f);
  EXPECT_EQ(capsule->radius, 0.5f);
  // The proxy's fat box holds the shape under the body transform (the body sits at x = 1).
  wqAABB fat;
  ASSERT_TRUE(wqFixture_GetFatBox(&Record(f), w, &fat));
  // The capsule runs from z = 0 to 2 with radius 0.5 on a body at x = 1, so its tight box is x 0.5
  // to 1.5, y -0.5 to 0.5 and z -0.5 to 2.5. The proxy's box is that, widened by the tree margin
  // on each side.
  EXPECT_VEC3_NEAR(fat.min, 0.5f - WQ_TREE_MARGIN, -0.5f - WQ_TREE_MARGIN, -0.5f - WQ_TREE_MARGIN, 1e-5f);
  EXPECT_VEC3_NEAR(fat.max, 1.5f + WQ_TREE_MARGIN, 0.5f + WQ_TREE_MARGIN, 2.5f + WQ_TREE_MARGIN, 1e-5f);
  // The box kept in the record is the tight one, without the margin.
  EXPECT_VEC3_NEAR(r.box.max, 1.5f, 0.5f, 2.5f, 1e-6f);
}

TEST_F(WqFixtureTest, FixturesIterateNewestFirst) {
  wqBodyHandle b = Body();
  wqFixtureHandle a = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f));
  wqFixtureHandle bb = wqFixture_Create(b, Kestrel_SphereDef(wqVec(1, 0, 0), 1.0f));
  wqFixtureHandle c = wqFixture_Create(b, Kestrel_SphereDef(wqVec(2, 0, 0), 1.0f));
  std::vector<uint32_t> order;
  // The walk starts at the body's newest fixture and ends when the next handle is the invalid one.
  for (wqFixtureHandle f = wqBody_GetFirstFixture(b); !IsInvalid(f); f = wqFixture_GetNext(f)) {
    order.push_back(f.index);
    EXPECT_EQ(f.world, world);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{c.index, bb.index, a.index}));

  // Taking out the middle one relinks the list.
  wqFixture_Destroy(b, bb);
  order.clear();
  for (wqFixtureHandle f = wqBody_GetFirstFixture(b); !IsInvalid(f); f = wqFixture_GetNext(f)) {
    order.push_back(f.index);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{c.index, a.index}));
}

TEST_F(WqFixtureTest, InactiveBodiesGetProxiesWhenActivated) {
  wqBodyHandle b = Body(0);
  wqFixtureHandle f = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f));
  // A fixture on an inactive body has its record but no proxy, and without a proxy there is no fat
  // box to return.
  EXPECT_EQ(Record(f).proxy, -1);
  wqAABB fat;
  EXPECT_FALSE(wqFixture_GetFatBox(&Record(f), w, &fat));
  wqBody_SetActive(b, 1);
  EXPECT_NE(Record(f).proxy, -1);
  // The tree's user data is the fixture index, which leads from a proxy back to its record.
  EXPECT_EQ(w->broadPhase.tree.GetUserData(Record(f).proxy), uint64_t(f.index));
}

TEST_F(WqFixtureTest, TheMoveBufferFlagIsHonoured) {
  wqBodyHandle b = Body();
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f);
  wqFixtureHandle quiet = wqFixture_Create(b, def);
  // The helper's description leaves the flag off, so this fixture adds nothing to the buffer.
  EXPECT_EQ(w->broadPhase.moveBuffer.count, 0);
  def.addToMoveBuffer = 1;
  wqFixtureHandle loud = wqFixture_Create(b, def);
  ASSERT_EQ(w->broadPhase.moveBuffer.count, 1);
  // The buffer holds proxy ids, not fixture indices.
  EXPECT_EQ(w->broadPhase.moveBuffer.data[0], Record(loud).proxy);
  EXPECT_NE(Record(quiet).proxy, Record(loud).proxy);
  EXPECT_TRUE(w->flags & WQ_WORLD_NEW_FIXTURE);
}

TEST_F(WqFixtureTest, DestroyingAFixtureKeepsTheMassAndFreesItsSlotAndShape) {
  wqBodyHandle b = Body();
  wqFixtureHandle keep = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f));
  wqFixtureHandle gone = wqFixture_Create(b, Kestrel_SphereDef(wqVec(4, 0, 0), 1.0f, 1.0f));
  // Read while both balls are attached, so an unchanged value after the destruction shows that the
  // removed ball is still counted.
  float mass = wqBody_GetMass(b);
  // The pointer has to be saved now, because the slot gives up its shape when the fixture is
  // destroyed.
  void* shape = Record(gone).shape;
  // Creating the fixtures set this flag. It is cleared here so that the check below can tell
  // whether destruction sets it again.
  w->flags &= ~WQ_WORLD_NEW_FIXTURE;
  wqFixture_Destroy(b, gone);
  EXPECT_EQ(wqBody_GetMass(b), mass) << "the caller updates the mass when it needs to";
  EXPECT_FALSE(w->flags & WQ_WORLD_NEW_FIXTURE);
  EXPECT_EQ(w->fixtures.count, 1);
  EXPECT_EQ(w->broadPhase.proxyCount, 1);
  // The block released last is the head of its free list, so comparing the head with the saved
  // pointer is enough.
  EXPECT_EQ(w->blockAllocator.freeLists[1], shape) << "the shape block went back to its class";

  // The stale handle fails while the slot is free and after a new fixture took it.
  EXPECT_TRUE(IsInvalid(wqFixture_GetNext(gone)));
  // A second destruction through the same handle must change nothing: the count stays at 1 and the
  // other ball survives.
  wqFixture_Destroy(b, gone);
  EXPECT_EQ(w->fixtures.count, 1);
  wqFixtureHandle reuse = wqFixture_Create(b, Kestrel_SphereDef(wqVec(8, 0, 0), 1.0f));
  EXPECT_EQ(reuse.index, gone.index);
  // The sum is an int, so the cast brings it back to 16 bits and lets a generation of 65535 be
  // followed by 0.
  EXPECT_EQ(reuse.generation, uint16_t(gone.generation + 1));
  // Old and new handle now share an index, and the generation alone keeps this call from
  // destroying the new ball.
  wqFixture_Destroy(b, gone);
  EXPECT_EQ(w->fixtures.count, 2);
  EXPECT_TRUE(IsInvalid(wqFixture_GetNext(gone)));
  // The reused slot went in at the head of the body's list, so the ball that was kept comes after
  // it.
  EXPECT_EQ(wqFixture_GetNext(reuse).index, keep.index);
}

TEST_F(WqFixtureTest, MassIsUpdatedOnlyWhenAskedAndOnlyForDynamicBodies) {
  wqBodyHandle b = Body();
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 5.0f);
  def.updateMass = 0;
  wqFixture_Create(b, def);
  // Density 5 and radius 1 would give a mass of about 20.9. With the update turned off the body
  // keeps the 1 it started with.
  EXPECT_EQ(wqBody_GetMass(b), 1.0f);
  wqBodyHandle s = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
  wqFixture_Create(s, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 5.0f));
  EXPECT_EQ(wqBody_GetMass(s), 0.0f);
}

TEST_F(WqFixtureTest, AKindWithoutAShapeClassMakesAFixtureWithNoShapeOrProxy) {
  wqBodyHandle b = Body();
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f);
  def.shapeKind = 9;
  wqFixtureHandle f = wqFixture_Create(b, def);
  ASSERT_FALSE(IsInvalid(f));
  EXPECT_EQ(Record(f).shape, nullptr);
  EXPECT_EQ(Record(f).proxy, -1) << "no shape, no box to enter";
  // The body started with a mass of 1, so 0 shows that the mass was summed again and that the
  // shapeless fixture contributed nothing.
  EXPECT_EQ(wqBody_GetMass(b), 0.0f) << "it adds no mass";
  // Moving, deactivating and reactivating the body each have to get past a fixture whose shape is
  // null and whose proxy is -1.
  wqBody_SetPosition(b, wqVec(5, 5, 5));
  wqBody_SetActive(b, 0);
  wqBody_SetActive(b, 1);
  // The body is at x = 5, yet its box stays at zero because no shape adds to it.
  EXPECT_EQ(wqBody_GetAABB(b).max.x, 0.0f);
  wqFixture_Destroy(b, f);
  EXPECT_EQ(w->fixtures.count, 0);
}

TEST_F(WqFixtureTest, AShapeTheTreeRefusesGetsNoProxy) {
  wqBodyHandle b = Body();
  // With the body at x = 1, a radius of -1 puts the box's minimum x at 2 and its maximum at 0.
  wqFixtureHandle f = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), -1.0f));
  EXPECT_EQ(Record(f).proxy, -1) << "a negative radius makes an inverted box";
  // The count goes up even though no proxy id came back, so it can't be read as the number of
  // leaves in the tree.
  EXPECT_EQ(w->broadPhase.proxyCount, 1) << "the broad phase counts the attempt";
  // Moving the body and destroying the fixture must both cope with a proxy of -1.
  wqBody_SetPosition(b, wqVec(20, 0, 0));
  wqFixture_Destroy(b, f);
  EXPECT_EQ(w->fixtures.count, 0);
}

TEST_F(WqFixtureTest, DestroyRefusesAFixtureOfAnotherBodyOrWorld) {
  wqBodyHandle a = Body(), b = Body();
  wqFixtureHandle fa = wqFixture_Create(a, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f));
  // The fixture handle is valid, but the body given is not its owner, so the call must leave
  // everything as it was.
  wqFixture_Destroy(b, fa);
  EXPECT_EQ(w->fixtures.count, 1);
  EXPECT_EQ(wqBody_GetFirstFixture(a).index, fa.index) << "still linked to its body";

  uint16_t other = wqWorld_Create(Kestrel_Settings());
  wqBodyHandle foreign = wqBody_Create(other, Kestrel_BodyDef());
  // If the slots differed, the next call could be refused for its index, and the comparison of
  // worlds would go untested.
  ASSERT_EQ(foreign.index, a.index) << "same slot, same generation, another world";
  wqFixture_Destroy(foreign, fa);
  EXPECT_EQ(w->fixtures.count, 1);

  EXPECT_TRUE(IsInvalid(wqFixture_Create(wqHandle_Invalid<wqBodyHandle>(),
                                         Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f))));
}

TEST_F(WqFixtureTest, DestroyingTheBodyDestroysItsFixtures) {
  wqBodyHandle b = Body();
  wqFixtureHandle f1 = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f));
  wqFixtureHandle f2 = wqFixture_Create(b, Kestrel_CapsuleDef(wqVec(0, 0, 0), wqVec(1, 0, 0), 1.0f));
  wqBody_Destroy(b);
  EXPECT_EQ(w->fixtures.count, 0);
  EXPECT_EQ(w->broadPhase.proxyCount, 0);
  // A root of -1 means the tree holds no leaf.
  EXPECT_EQ(w->broadPhase.tree.root, -1);
  EXPECT_TRUE(IsInvalid(wqFixture_GetNext(f1)));
  // These two read the released slot itself, past the generation check, to see that its shape and
  // body were cleared.
  EXPECT_EQ(Record(f2).shape, nullptr);
  EXPECT_EQ(Record(f2).body, -1);
}

// The handle queries on a live fixture and on every kind of stale handle.
TEST_F(WqFixtureTest, HandleQueriesAnswerOnlyLiveFixtures) {
  wqBodyHandle b = Body();
  wqFixtureHandle ball = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), 2.0f, 3.0f));
  wqFixtureHandle rod = wqFixture_Create(b, Kestrel_CapsuleDef(wqVec(0, 0, 0), wqVec(4, 0, 0), 1.0f, 0.5f));
  const double pi = 3.14159265358979;
  // Density times volume: 3 x 4/3 x pi x 8, about 100.5. The rod is a cylinder of length 4 plus
  // two half balls, 0.5 x (4 pi + 4/3 pi), about 8.4.
  EXPECT_NEAR(wqFixture_GetMass(ball), 3.0 * 4.0 / 3.0 * pi * 8.0, 1e-3);
  EXPECT_NEAR(wqFixture_GetMass(rod), 0.5 * (pi * 4.0 + 4.0 / 3.0 * pi), 1e-4);
  EXPECT_EQ(wqFixture_GetKind(ball), 1u);
  EXPECT_EQ(wqFixture_GetShape(ball), Record(ball).shape);
  EXPECT_EQ(wqFixture_GetShape(ball)->type, uint32_t(WQ_SHAPE_SPHERE));
  EXPECT_TRUE(wqHandle_Equal(wqFixture_GetBody(ball), b));
  wqAABB box;
  wqFixture_GetAABB(ball, &box);
  EXPECT_VEC3_NEAR(box.min, -1, -2, -2, 1e-5f) << "the body stands at (1, 0, 0)";
  EXPECT_VEC3_NEAR(box.max, 3, 2, 2, 1e-5f);
  // While the world is marked as stepping, the query answers as it would for a dead handle. The
  // mark has to come off again before the fixture calls that follow.
  Kestrel_SetStepping(world, 1);
  EXPECT_EQ(wqFixture_GetMass(ball), 0.0f) << "not while the world steps";
  Kestrel_SetStepping(world, 0);

  wqFixtureHandle gone = rod;
  wqFixture_Destroy(b, rod);
  wqFixtureHandle reused = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f));
  ASSERT_EQ(reused.index, gone.index) << "the slot comes back with a new generation";
  // The first entry carries the generation from before the reuse and the second one that is yet to
  // come. The next two have an index outside the array, the latter exactly one past its end. The
  // last three are right except for the world.
  wqFixtureHandle stale[] = {
      gone,
      {ball.index, uint16_t(ball.generation + 1), world},
      {uint32_t(-1), ball.generation, world},
      {uint32_t(w->fixtures.capacity), 0, world},
      {ball.index, ball.generation, uint16_t(world + 1)},  // an empty world slot
      {ball.index, ball.generation, 128},
      {ball.index, ball.generation, 0xFFFF},
  };
  for (const wqFixtureHandle& h : stale) {
    SCOPED_TRACE(testing::Message() << h.index << " " << h.generation << " " << h.world);
    // Filled with nines so that zeros afterwards prove the query wrote to the box instead of
    // leaving it alone.
    wqAABB b2 = {wqVec(9, 9, 9), wqVec(9, 9, 9)};
    wqFixture_GetAABB(h, &b2);
    EXPECT_VEC3_NEAR(b2.min, 0, 0, 0, 0);
    EXPECT_VEC3_NEAR(b2.max, 0, 0, 0, 0);
    EXPECT_EQ(wqFixture_GetMass(h), 0.0f);
    EXPECT_TRUE(wqHandle_Equal(wqFixture_GetBody(h), wqHandle_Invalid<wqBodyHandle>()));
    EXPECT_EQ(wqFixture_GetKind(h), 0u);
    EXPECT_EQ(wqFixture_GetShape(h), nullptr);
    wqFixture_SetFriction(h, 0.9f);
  }
  EXPECT_EQ(Record(ball).friction, 0.0f) << "stale handles set nothing";
  // This ball sits in the slot of the first stale handle, so it would have taken the 0.9 if
  // generations were not compared.
  EXPECT_EQ(Record(reused).friction, 0.0f);
  EXPECT_TRUE(wqWorldIndex_NotEqual(1, 2));
  EXPECT_FALSE(wqWorldIndex_NotEqual(3, 3));
}

// A ball among three static balls: friction remixes every contact at once, and releasing the
// ball's fixture takes all three contacts out of the others' lists.
TEST_F(WqFixtureTest, FrictionRemixesAndReleaseDestroysEveryContact) {
  wqWorldSettings s = Kestrel_Settings();
  s.contactCapacity = 8;
  uint16_t big = wqWorld_Create(s);
  KestrelBall mover = Kestrel_AddBall(big, wqVec(0, 0, 0), 1.0f);
  std::vector<KestrelBall> posts;
  const float frictions[3] = {0.25f, 0.64f, 1.0f};
  for (int i = 0; i < 3; i++) {
    // The angle is a third of a turn. Each post stands 1.9 from the mover while the radii add up
    // to 2, so each overlaps it by 0.1; the posts are about 3.3 apart and don't touch one another.
    float a = 2.0944f * float(i);
    posts.push_back(Kestrel_AddBall(big, wqVec(1.9f * std::cos(a), 1.9f * std::sin(a), 0), 1.0f, WQ_BODY_STATIC));
    // Set before the step, so that the contacts are mixed from these values when they are made.
    wqFixture_SetFriction(posts.back().fixture, frictions[i]);
  }
  // A step of zero time finds the contacts without moving the balls.
  wqWorld_Step(big, 0.0f, 8, 2, 1);
  wqWorld* bw = wqWorld_Get(big);
  wqFixture& f = bw->fixtures.records[mover.fixture.index];
  ASSERT_EQ(f.contactCount, 3);
  // Walks the mover's contact list for the contact it shares with a post. Either fixture can be on
  // side A, so both orders are tried.
  auto contactOf = [&](int post) -> wqContact* {
    int32_t self = int32_t(mover.fixture.index), other = int32_t(posts[post].fixture.index);
    for (int32_t key = f.contactList; key != -1;) {
      wqContact* c = &bw->contacts.records[wqContactEdge_Contact(key)];
      if ((c->edgeA.fixture == self && c->edgeB.fixture == other) ||
          (c->edgeB.fixture == self && c->edgeA.fixture == other)) {
        return c;
      }
      // A key names a contact and one of its two edges. The walk has to go on from the edge of
      // that side, since the other edge belongs to the other fixture's list.
      key = wqContact_Edge(c, wqContactEdge_Side(key))->next;
    }
    return nullptr;
  };
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(contactOf(i), nullptr);
    // Friction mixes as the square root of the product: 0.5 and 0.25 give about 0.354. After the
    // change to 0.36 below, the posts give 0.3, 0.48 and 0.6.
    EXPECT_NEAR(contactOf(i)->friction, std::sqrt(0.5f * frictions[i]), 1e-6f);
  }
  wqFixture_SetFriction(mover.fixture, 0.36f);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(contactOf(i)->friction, std::sqrt(0.36f * frictions[i]), 1e-6f);
  // The same value again leaves hand-set contact frictions alone.
  for (int i = 0; i < 3; i++) contactOf(i)->friction = 7.0f;
  wqFixture_SetFriction(mover.fixture, 0.36f);
  for (int i = 0; i < 3; i++) EXPECT_EQ(contactOf(i)->friction, 7.0f);
  Kestrel_SetStepping(big, 1);
  wqFixture_SetFriction(mover.fixture, 0.5f);
  Kestrel_SetStepping(big, 0);
  EXPECT_EQ(f.friction, 0.36f) << "not while the world steps";

  wqFixture_Destroy(mover.body, mover.fixture);
  EXPECT_EQ(bw->contacts.count, 0);
  for (const KestrelBall& p : posts) {
    // The posts were not touched themselves; destroying the mover has to unlink its contacts from
    // their lists too.
    const wqFixture& pf = bw->fixtures.records[p.fixture.index];
    EXPECT_EQ(pf.contactCount, 0);
    EXPECT_EQ(pf.contactList, -1);
  }
  wqWorld_Destroy(big);
}

// Mesh fixtures: the shape is made from the description, a refused grid makes none, and the
// shape's block goes back when the fixture goes.
TEST_F(WqFixtureTest, MeshFixturesOwnTheirShapes) {
  // Twelve samples fill the grid of 3 rows by 4 columns, which has 2 x 3 cells and so 12
  // triangles. The refused grid has a single column and therefore no cell.
  std::vector<wqHeightSample> samples(12, wqHeightSample{0, 0, 0, 0});
  wqHeightFieldDesc field = {3, 4, 2.0f, samples.data(), 0.0f, 1.0f};
  wqHeightFieldDesc refused = {3, 1, 2.0f, samples.data(), 0.0f, 1.0f};
  wqBodyHandle g = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 0.0f);
  def.shapeKind = WQ_FIXTURE_HEIGHT_FIELD;
  def.heightField.data = &field;
  wqFixtureHandle ok = wqFixture_Create(g, def);
  ASSERT_NE(wqFixture_GetShape(ok), nullptr);
  EXPECT_EQ(wqFixture_GetShape(ok)->type, uint32_t(WQ_SHAPE_MESH));
  EXPECT_EQ(static_cast<const wqMesh*>(wqFixture_GetShape(ok))->triangleCount, 12u);
  EXPECT_EQ(Record(ok).innerRadius, 0.0f);
  EXPECT_EQ(wqFixture_GetMass(ok), 0.0f) << "a mesh has no volume";
  def.heightField.data = &refused;
  // Emptied so that the one message counted below is the refusal of the second grid.
  hooks().prints.clear();
  wqFixtureHandle none = wqFixture_Create(g, def);
  EXPECT_EQ(wqFixture_GetShape(none), nullptr);
  EXPECT_EQ(hooks().prints.size(), 1u);

  wqTreeMeshDesc tree = {};
  // One vertex and no triangles: the box expected below, x from 4 to 6, comes from the centre and
  // half extents given here, not from geometry.
  tree.secondCount = 1;
  tree.centre[0] = 5;
  tree.halfExtents[0] = tree.halfExtents[1] = tree.halfExtents[2] = 1;
  def.shapeKind = WQ_FIXTURE_TREE_MESH;
  def.treeMesh.mesh = &tree;
  def.treeMesh.scale = wqVec(1, 1, 1, 1);
  wqFixtureHandle level = wqFixture_Create(g, def);
  ASSERT_NE(wqFixture_GetShape(level), nullptr);
  wqAABB box;
  wqFixture_GetAABB(level, &box);
  EXPECT_VEC3_NEAR(box.min, 4, -1, -1, 1e-6f);
  EXPECT_VEC3_NEAR(box.max, 6, 1, 1, 1e-6f);
  wqFixture_Destroy(g, ok);
  wqFixture_Destroy(g, none);
  wqFixture_Destroy(g, level);
  EXPECT_EQ(w->fixtures.count, 0);
}

// A tree-mesh fixture reads its arrays at every step, so they are checked when it is made, with
// the counts the collision data gives (nodes first, vertices second): a mesh whose indices lead
// outside them makes no shape, and a ball dropped on it falls through without reading them.
TEST_F(WqFixtureTest, TreeMeshFixturesCheckTheirArrays) {
  std::vector<wqVector> points;
  MeshTriangleSoup soup;
  Mesh_Sheet(&points, &soup, 4, 4.0f, [](float, float) { return 0.0f; });
  const MeshTree good = Mesh_BuildTree(points, soup);
  // Each case makes one change to an intact mesh. The bad vertex index equals the number of
  // vertices, one past the last valid index; the other two leave the arrays whole and understate a
  // count.
  struct Case {
    const char* name;
    std::function<void(MeshTree*)> breakIt;
    bool shape;
  } cases[] = {
      {"whole", [](MeshTree*) {}, true},
      {"a vertex past the array", [](MeshTree* t) { t->triangles[5].vertex[2] = uint32_t(t->vertices.size()); }, false},
      {"a vertex count short of the vertices used", [](MeshTree* t) { t->desc.secondCount -= 1; }, false},
      {"a node count short of the tree", [](MeshTree* t) { t->desc.firstCount = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one case's damage out of the next. The damage goes in after
    // Refresh, as the last change before the fixture is made.
    MeshTree tree = good;
    tree.Refresh();
    c.breakIt(&tree);
    wqBodyHandle ground = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
    wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 0.0f);
    def.shapeKind = WQ_FIXTURE_TREE_MESH;
    def.treeMesh.mesh = &tree.desc;
    def.treeMesh.scale = wqVec(1, 1, 1, 1);
    def.addToMoveBuffer = 1;
    hooks().prints.clear();
    wqFixtureHandle f = wqFixture_Create(ground, def);
    EXPECT_EQ(wqFixture_GetShape(f) != nullptr, c.shape);
    EXPECT_EQ(hooks().prints.size(), c.shape ? 0u : 1u) << "the refusal is printed";
    wqBodyHandle ball = Kestrel_AddBall(world, wqVec(8, 8, 2), 1.0f).body;
    // At speed 40 a step of 0.05 moves the ball 2 units, so ten steps would carry it from z = 2 to
    // about -18 with nothing in the way. The limit of -1 separates the two outcomes clearly.
    wqBody_SetLinearVelocity(ball, wqVec(0, 0, -40));
    for (int i = 0; i < 10; i++) Kestrel_Step(world, 0.05f);
    EXPECT_EQ(wqBody_GetPosition(ball).z > -1.0f, c.shape) << "held by the sheet, or fallen through";
    // Both bodies go, so that the next case's ball doesn't meet this case's sheet.
    wqBody_Destroy(ball);
    wqBody_Destroy(ground);
  }
}

}  // namespace
