#include "physics/kestrel/wq_fixture.h"

#include <gtest/gtest.h>

#include <vector>

#include "kestrel_test.h"
#include "physics/kestrel/wq_sphere.h"

namespace {

class WqFixtureTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  wqFixture& Record(wqFixtureHandle f) { return w->fixtures.records[f.index]; }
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
  EXPECT_EQ(r.contactList, -1);
  EXPECT_EQ(r.contactCount, 0);
  ASSERT_NE(r.shape, nullptr);
  ASSERT_EQ(r.shape->type, uint32_t(WQ_SHAPE_CAPSULE));
  const auto* capsule = static_cast<const wqCapsule*>(r.shape);
  EXPECT_EQ(capsule->p2.z, 2.0f);
  EXPECT_EQ(capsule->radius, 0.5f);
  // The proxy's fat box holds the shape under the body transform (the body sits at x = 1).
  wqAABB fat;
  ASSERT_TRUE(wqFixture_GetFatBox(&Record(f), w, &fat));
  EXPECT_VEC3_NEAR(fat.min, 0.5f - WQ_TREE_MARGIN, -0.5f - WQ_TREE_MARGIN, -0.5f - WQ_TREE_MARGIN, 1e-5f);
  EXPECT_VEC3_NEAR(fat.max, 1.5f + WQ_TREE_MARGIN, 0.5f + WQ_TREE_MARGIN, 2.5f + WQ_TREE_MARGIN, 1e-5f);
  EXPECT_VEC3_NEAR(r.box.max, 1.5f, 0.5f, 2.5f, 1e-6f);
}

TEST_F(WqFixtureTest, FixturesIterateNewestFirst) {
  wqBodyHandle b = Body();
  wqFixtureHandle a = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f));
  wqFixtureHandle bb = wqFixture_Create(b, Kestrel_SphereDef(wqVec(1, 0, 0), 1.0f));
  wqFixtureHandle c = wqFixture_Create(b, Kestrel_SphereDef(wqVec(2, 0, 0), 1.0f));
  std::vector<uint32_t> order;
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
  EXPECT_EQ(Record(f).proxy, -1);
  wqAABB fat;
  EXPECT_FALSE(wqFixture_GetFatBox(&Record(f), w, &fat));
  wqBody_SetActive(b, 1);
  EXPECT_NE(Record(f).proxy, -1);
  EXPECT_EQ(w->broadPhase.tree.GetUserData(Record(f).proxy), uint64_t(f.index));
}

TEST_F(WqFixtureTest, TheMoveBufferFlagIsHonoured) {
  wqBodyHandle b = Body();
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f);
  wqFixtureHandle quiet = wqFixture_Create(b, def);
  EXPECT_EQ(w->broadPhase.moveBuffer.count, 0);
  def.addToMoveBuffer = 1;
  wqFixtureHandle loud = wqFixture_Create(b, def);
  ASSERT_EQ(w->broadPhase.moveBuffer.count, 1);
  EXPECT_EQ(w->broadPhase.moveBuffer.data[0], Record(loud).proxy);
  EXPECT_NE(Record(quiet).proxy, Record(loud).proxy);
  EXPECT_TRUE(w->flags & WQ_WORLD_NEW_FIXTURE);
}

TEST_F(WqFixtureTest, DestroyingAFixtureKeepsTheMassAndFreesItsSlotAndShape) {
  wqBodyHandle b = Body();
  wqFixtureHandle keep = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f));
  wqFixtureHandle gone = wqFixture_Create(b, Kestrel_SphereDef(wqVec(4, 0, 0), 1.0f, 1.0f));
  float mass = wqBody_GetMass(b);
  void* shape = Record(gone).shape;
  w->flags &= ~WQ_WORLD_NEW_FIXTURE;
  wqFixture_Destroy(b, gone);
  EXPECT_EQ(wqBody_GetMass(b), mass) << "the caller updates the mass when it needs to";
  EXPECT_FALSE(w->flags & WQ_WORLD_NEW_FIXTURE);
  EXPECT_EQ(w->fixtures.count, 1);
  EXPECT_EQ(w->broadPhase.proxyCount, 1);
  EXPECT_EQ(w->blockAllocator.freeLists[1], shape) << "the shape block went back to its class";

  // The stale handle fails while the slot is free and after a new fixture took it.
  EXPECT_TRUE(IsInvalid(wqFixture_GetNext(gone)));
  wqFixture_Destroy(b, gone);
  EXPECT_EQ(w->fixtures.count, 1);
  wqFixtureHandle reuse = wqFixture_Create(b, Kestrel_SphereDef(wqVec(8, 0, 0), 1.0f));
  EXPECT_EQ(reuse.index, gone.index);
  EXPECT_EQ(reuse.generation, uint16_t(gone.generation + 1));
  wqFixture_Destroy(b, gone);
  EXPECT_EQ(w->fixtures.count, 2);
  EXPECT_TRUE(IsInvalid(wqFixture_GetNext(gone)));
  EXPECT_EQ(wqFixture_GetNext(reuse).index, keep.index);
}

TEST_F(WqFixtureTest, MassIsUpdatedOnlyWhenAskedAndOnlyForDynamicBodies) {
  wqBodyHandle b = Body();
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 5.0f);
  def.updateMass = 0;
  wqFixture_Create(b, def);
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
  EXPECT_EQ(wqBody_GetMass(b), 0.0f) << "it adds no mass";
  wqBody_SetPosition(b, wqVec(5, 5, 5));
  wqBody_SetActive(b, 0);
  wqBody_SetActive(b, 1);
  EXPECT_EQ(wqBody_GetAABB(b).max.x, 0.0f);
  wqFixture_Destroy(b, f);
  EXPECT_EQ(w->fixtures.count, 0);
}

TEST_F(WqFixtureTest, AShapeTheTreeRefusesGetsNoProxy) {
  wqBodyHandle b = Body();
  wqFixtureHandle f = wqFixture_Create(b, Kestrel_SphereDef(wqVec(0, 0, 0), -1.0f));
  EXPECT_EQ(Record(f).proxy, -1) << "a negative radius makes an inverted box";
  EXPECT_EQ(w->broadPhase.proxyCount, 1) << "the broad phase counts the attempt";
  wqBody_SetPosition(b, wqVec(20, 0, 0));
  wqFixture_Destroy(b, f);
  EXPECT_EQ(w->fixtures.count, 0);
}

TEST_F(WqFixtureTest, DestroyRefusesAFixtureOfAnotherBodyOrWorld) {
  wqBodyHandle a = Body(), b = Body();
  wqFixtureHandle fa = wqFixture_Create(a, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f));
  wqFixture_Destroy(b, fa);
  EXPECT_EQ(w->fixtures.count, 1);
  EXPECT_EQ(wqBody_GetFirstFixture(a).index, fa.index) << "still linked to its body";

  uint16_t other = wqWorld_Create(Kestrel_Settings());
  wqBodyHandle foreign = wqBody_Create(other, Kestrel_BodyDef());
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
  EXPECT_EQ(w->broadPhase.tree.root, -1);
  EXPECT_TRUE(IsInvalid(wqFixture_GetNext(f1)));
  EXPECT_EQ(Record(f2).shape, nullptr);
  EXPECT_EQ(Record(f2).body, -1);
}

}  // namespace
