// Entity collision bodies: one kinematic body per entity slot, moved on every link, its shape
// rebuilt only when the shape key changes, removed on unlink and with the world.
#include "phys_game_test.h"
#include "physics/kestrel/wq_sphere.h"
#include "physics/phys_entity_body.h"

namespace {

class PhysEntityBodyTest : public PhysGameTest {
 protected:
  void SetUp() override {
    PhysGameTest::SetUp();
    for (int i = 0; i < 2; i++) {
      wqPolytopeData_Init(&shapes[i]);
      wqPolytopeData_MakeBox(&shapes[i], wqVec(10.0f + i, 10.0f, 10.0f));
      shapes[i].tag = -1;
    }
    table = {3, models, 2, shapes, 0, nullptr};
    Phys_SetCollisionModels(&table);
  }
  void TearDown() override {
    PhysGameTest::TearDown();
    for (wqPolytopeData& s : shapes) wqPolytopeData_Destroy(&s);
  }
  static PhysEntityBodySlot& Slot(int world, int entity) { return Phys_GetEntityBodySlots(world)->slots[entity]; }
  static void Link(int entity, float x, int model) {
    const float p[3] = {x, 0, 0};
    Phys_SetEntityBodyCollisionModel(PHYS_WORLD_SERVER, entity, p, kIdentity, kStill, kStill, model, 0xFFFFFFFFu,
                                     0x1, 0);
  }
  wqPolytopeData shapes[2];
  PhysCollisionModel models[3] = {{0, 0, -1}, {0, 1, -1}, {1, 1, -1}};
  PhysCollisionModels table;
};

TEST_F(PhysEntityBodyTest, LinkingTheSameModelAgainOnlyMovesTheBody) {
  Phys_CreateServerWorld();
  Link(40, 0, 1);
  const PhysEntityBodySlot first = Slot(PHYS_WORLD_SERVER, 40);
  ASSERT_FALSE(Phys_IsNullBody(first.body));
  EXPECT_EQ(first.kind, PHYS_ENTITY_BODY_COLLISION_MODEL);
  EXPECT_EQ(first.shapeKey, 1u);
  EXPECT_TRUE(Phys_ObjIsKinematic(PHYS_WORLD_SERVER, first.body));
  const wqFixtureHandle fixture = wqBody_GetFirstFixture(first.body);
  EXPECT_EQ(FirstFixture(first.body)->filter.categoryBits, 0x1u);
  Link(40, 64, 1);
  EXPECT_TRUE(wqHandle_Equal(Slot(PHYS_WORLD_SERVER, 40).body, first.body));
  EXPECT_TRUE(wqHandle_Equal(wqBody_GetFirstFixture(first.body), fixture));
  float p[3];
  Phys_ObjGetPosition(PHYS_WORLD_SERVER, first.body, p);
  EXPECT_EQ(p[0], 64.0f);
  // Another model keeps the body and rebuilds its fixtures.
  Link(40, 64, 2);
  EXPECT_TRUE(wqHandle_Equal(Slot(PHYS_WORLD_SERVER, 40).body, first.body));
  EXPECT_EQ(Slot(PHYS_WORLD_SERVER, 40).shapeKey, 2u);
  EXPECT_EQ(FixtureCount(first.body), 1);
  EXPECT_FALSE(wqHandle_Equal(wqBody_GetFirstFixture(first.body), fixture));
}

TEST_F(PhysEntityBodyTest, PlayerCapsulesFollowTheStance) {
  Phys_CreateClientWorlds();
  const struct {
    int stance;
    float centre, halfLength;  // the capsule spans 0 to 2 x centre
  } cases[] = {{0, 35, 20}, {2, 25, 10}, {1, 15, 0.001f}, {5, 35, 20}};
  const float at[3] = {100, 0, 0};
  const float moving[3] = {0, 30, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stance);
    Phys_SetEntityBodyCapsule(0, 7, at, moving, c.stance, 0x2000000, 0x2000000, 1);
    const PhysEntityBodySlot& slot = Slot(0, 7);
    EXPECT_EQ(slot.kind, PHYS_ENTITY_BODY_CAPSULE);
    ASSERT_EQ(FixtureCount(slot.body), 1);
    const wqCapsule* capsule = static_cast<const wqCapsule*>(FirstFixture(slot.body)->shape);
    ASSERT_EQ(capsule->type, WQ_SHAPE_CAPSULE);
    EXPECT_EQ(capsule->radius, 15.0f);
    EXPECT_NEAR(capsule->p1.z, c.centre - c.halfLength, 1e-4f);
    EXPECT_NEAR(capsule->p2.z, c.centre + c.halfLength, 1e-4f);
    EXPECT_NEAR(capsule->p1.z - capsule->radius, 0.0f, 2e-3f);
    float v[3];
    Phys_ObjGetLinearVelocity(0, slot.body, v);
    EXPECT_EQ(v[1], 30.0f);
    EXPECT_EQ(FirstFixture(slot.body)->filter.maskBits, 0x2000000u);
  }
}

TEST_F(PhysEntityBodyTest, RemovingAndWorldDestructionEmptyTheSlots) {
  Phys_CreateServerWorld();
  Phys_RemoveEntityBody(PHYS_WORLD_SERVER, 12);
  EXPECT_EQ(wqWorld_GetBodyCount(Phys_GetLibraryWorld(PHYS_WORLD_SERVER)), 1);
  Link(12, 0, 1);
  Link(13, 0, 2);
  EXPECT_EQ(wqWorld_GetBodyCount(Phys_GetLibraryWorld(PHYS_WORLD_SERVER)), 3);
  Phys_RemoveEntityBody(PHYS_WORLD_SERVER, 12);
  EXPECT_TRUE(Phys_IsNullBody(Slot(PHYS_WORLD_SERVER, 12).body));
  EXPECT_EQ(Slot(PHYS_WORLD_SERVER, 12).kind, 0u);
  EXPECT_EQ(wqWorld_GetBodyCount(Phys_GetLibraryWorld(PHYS_WORLD_SERVER)), 2);
  Phys_RemoveEntityBody(PHYS_WORLD_SERVER, -1);
  Phys_RemoveEntityBody(PHYS_WORLD_SERVER, PHYS_ENTITY_BODY_SLOTS);
  Phys_DestroyServerWorld();
  Phys_CreateServerWorld();
  EXPECT_TRUE(Phys_IsNullBody(Slot(PHYS_WORLD_SERVER, 13).body));
  // Linking again after a new world makes a new body.
  Link(13, 0, 2);
  EXPECT_FALSE(Phys_IsNullBody(Slot(PHYS_WORLD_SERVER, 13).body));
}

// Clearing an entity from the client worlds visits only the worlds it was given bodies in: every
// one of them must still be found, in the lowest and highest client worlds too, and neither the
// server world's body of the same number nor another entity's is touched.
TEST_F(PhysEntityBodyTest, ClearingFromTheClientWorldsFindsEveryBody) {
  Phys_CreateServerWorld();
  Phys_CreateClientWorlds();
  const float at[3] = {0, 0, 0};
  const int worlds[] = {0, 1, PHYS_WORLD_FIRST_MODEL + 4, PHYS_WORLD_LAST_MODEL};
  for (int w : worlds) {
    Phys_SetEntityBodyCapsule(w, 9, at, kStill, 0, 0x2000000, 0x2000000, 1);
    Phys_SetEntityBodyCapsule(w, 10, at, kStill, 0, 0x2000000, 0x2000000, 1);
  }
  Link(9, 0, 1);
  // A body removed one world at a time is not looked for again.
  Phys_RemoveEntityBody(1, 9);
  Phys_SetEntityBodyCapsule(1, 9, at, kStill, 0, 0x2000000, 0x2000000, 1);
  Phys_RemoveEntityBodyFromClientWorlds(9);
  for (int w : worlds) {
    SCOPED_TRACE(w);
    EXPECT_TRUE(Phys_IsNullBody(Slot(w, 9).body));
    EXPECT_EQ(Slot(w, 9).kind, 0u);
    EXPECT_FALSE(Phys_IsNullBody(Slot(w, 10).body));
  }
  EXPECT_FALSE(Phys_IsNullBody(Slot(PHYS_WORLD_SERVER, 9).body));
  // A body that comes back after the clear is found by the next one.
  Phys_SetEntityBodyCapsule(PHYS_WORLD_FIRST_MODEL + 4, 9, at, kStill, 0, 0x2000000, 0x2000000, 1);
  Phys_RemoveEntityBodyFromClientWorlds(9);
  EXPECT_TRUE(Phys_IsNullBody(Slot(PHYS_WORLD_FIRST_MODEL + 4, 9).body));
  Phys_RemoveEntityBodyFromClientWorlds(-1);
  Phys_RemoveEntityBodyFromClientWorlds(PHYS_ENTITY_BODY_SLOTS);
}

TEST_F(PhysEntityBodyTest, ArchivedSlotsGetTheirShapesBack) {
  Phys_CreateServerWorld();
  Link(20, 0, 1);
  const wqBodyHandle body = Slot(PHYS_WORLD_SERVER, 20).body;
  Phys_ObjRemoveFixtures(PHYS_WORLD_SERVER, body);
  Phys_SetEntityBodyArchivedShape(PHYS_WORLD_SERVER, 20, PHYS_ENTITY_BODY_MODEL, 2);
  EXPECT_EQ(FixtureCount(body), 0);
  Phys_SetEntityBodyArchivedShape(PHYS_WORLD_SERVER, 20, PHYS_ENTITY_BODY_COLLISION_MODEL, 2);
  EXPECT_EQ(Slot(PHYS_WORLD_SERVER, 20).shapeKey, 2u);
  ASSERT_EQ(FixtureCount(body), 1);
  EXPECT_EQ(FirstFixture(body)->filter.categoryBits, 0xFFFFFFFFu);
  // An empty slot stays empty.
  Phys_SetEntityBodyArchivedShape(PHYS_WORLD_SERVER, 21, PHYS_ENTITY_BODY_COLLISION_MODEL, 1);
  EXPECT_TRUE(Phys_IsNullBody(Slot(PHYS_WORLD_SERVER, 21).body));
}

TEST_F(PhysEntityBodyTest, ModelsAndModelIndicesWithoutCollisionListsAreBoxes) {
  Phys_CreateClientWorlds();
  static XModel* s_model = nullptr;
  Phys_SetModelSource([](int, int) -> const XModel* { return s_model; });
  // No model for the index: the 100-unit cube.
  Phys_SetEntityBodyModelIndex(0, 3, kOrigin, kIdentity, kStill, kStill, 5, 0xFFFFFFFFu, 0x1, 0);
  const PhysEntityBodySlot& slot = Slot(0, 3);
  EXPECT_EQ(slot.kind, PHYS_ENTITY_BODY_MODEL_INDEX);
  ASSERT_EQ(FixtureCount(slot.body), 1);
  const wqFixture* f = FirstFixture(slot.body);
  EXPECT_NEAR(f->box.max.x - f->box.min.x, 100.0f, 1.0f);
  EXPECT_NEAR(f->box.max.z - f->box.min.z, 100.0f, 1.0f);
}

}  // namespace
