// The client game's bodies in the client physics worlds: the local player's collision body, the
// entity bodies a world still holds for entities that are gone, and the body an entity's model
// instance takes along when it goes.

#include "cgame/entities/cg_entity_bodies.h"

#include <gtest/gtest.h>

#include <cstring>

#include "anim/dobj.h"
#include "anim/skel_test_support.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "cg_entity_fixture.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "collision/cm_trace.h"
#include "physics/phys_body.h"
#include "physics/phys_entity_body.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
#include "support/anim_test_assets.h"

namespace {

// Bodies are reached in two ways here. Those of players lie in a table for each physics world,
// indexed by entity number, which `SlotBody` reads. That of a model instance is named by a handle
// in the client entity's `physicsBody`, which `CG_GetEntityBodyHandle` turns into a body. Each
// test starts with new client worlds and an empty sector tree, creates bodies, runs the function
// that updates or removes them, and then looks at both what is gone and what must remain.
class EntityBodiesTest : public ::testing::Test, protected q7test::EntityPassFixture {
 protected:
  // The worlds have to exist before a test puts a body into one, and the model instances have to
  // be set up before `Com_ClientDObjCreate` is called.
  void SetUp() override {
    db_.Start();
    q7test::CgFreshPhysics();
    Phys_CreateClientWorlds();
    Com_InitDObjs();
    CG_InitEntitySectorTree(0);
  }
  // The entity bodies are destroyed while the worlds that hold them still exist. Setting up the
  // sector tree again drops the links a test made.
  void TearDown() override {
    CG_DestroyAllEntityPhysicsBodies();
    CG_InitEntitySectorTree(0);
    Phys_DestroyClientWorlds();
    db_.Stop();
  }
  // The entity number indexes the slots directly without a range check, so it has to be a valid
  // one. An entity without a body gives a null body here.
  static wqBodyHandle SlotBody(int world, int entityNum) { return Phys_GetEntityBodySlots(world)->slots[entityNum].body; }
  TestAssetDatabase db_;
};

TEST_F(EntityBodiesTest, TheLocalPlayersBodyFollowsThePredictedPlaceUnlessHePassesThroughWalls) {
  ps_->clientNum = 3;
  struct Case {
    const char* name;
    uint8_t moveType;
    bool body;
  };
  // The cases build on each other, since nothing is reset between them: the body made for normal
  // movement must be removed by the first case through walls, made again on the mover, removed
  // again and made once more for the dead player.
  for (const Case c : {Case{"moving normally", PM_TYPE_NORMAL, true}, Case{"through walls", PM_TYPE_NOCLIP, false},
                       Case{"on a mover", PM_TYPE_NORMAL_LINKED, true}, Case{"through walls, level", PM_TYPE_NOCLIP_LEVEL, false},
                       Case{"dead", PM_TYPE_DEAD, true}}) {
    ps_->pm_type = c.moveType;
    ps_->origin[0] = 100.0f;
    ps_->origin[1] = 200.0f;
    CG_UpdateLocalPlayerBody(0);
    const wqBodyHandle body = SlotBody(PHYS_WORLD_CLIENT_EFFECTS, 3);
    ASSERT_EQ(!Phys_IsNullBody(body), c.body) << c.name;
    if (!c.body) continue;
    float at[3];
    Phys_ObjGetPosition(PHYS_WORLD_CLIENT_EFFECTS, body, at);
    EXPECT_FLOAT_EQ(at[0], 100.0f) << c.name;
    EXPECT_FLOAT_EQ(at[1], 200.0f) << c.name;
    EXPECT_TRUE(Phys_IsNullBody(SlotBody(PHYS_WORLD_CLIENT_OBJECTS, 3))) << c.name << ": the client physics world only";
  }
  // Only the first local client has one.
  Phys_RemoveEntityBody(PHYS_WORLD_CLIENT_EFFECTS, 3);
  ps_->pm_type = PM_TYPE_NORMAL;
  // The slot was emptied just before, because the last case left a body in it, and the movement
  // type is one that gives the first client a body. A body found now could only come from this
  // call.
  CG_UpdateLocalPlayerBody(1);
  EXPECT_TRUE(Phys_IsNullBody(SlotBody(PHYS_WORLD_CLIENT_EFFECTS, 3)));
}

TEST_F(EntityBodiesTest, BodiesOfEntitiesThatAreGoneAreRemovedAndTheOthersKept) {
  ps_->clientNum = 2;
  ps_->pm_type = PM_TYPE_NORMAL;
  CG_UpdateLocalPlayerBody(0);
  const float at[3] = {0.0f, 0.0f, 0.0f};
  // Entity 20 is in the snapshot and linked; 21 left it; 22 is listed but no longer linked.
  for (int n : {20, 21, 22}) {
    // All three start with a body, so what is left after the sweep depends only on the snapshot
    // and the links.
    Phys_SetEntityBodyCapsule(PHYS_WORLD_CLIENT_OBJECTS, n, at, at, 0, 0xFFFFFFFFu, 0x2000000u, 1);
  }
  Add(20, ET_PLAYER).At(0.0f, 0.0f, 0.0f);
  Add(22, ET_PLAYER).At(0.0f, 0.0f, 0.0f);
  const Bounds box = {{0.0f, 0.0f, 0.0f}, {16.0f, 16.0f, 16.0f}};
  // Only 20 gets linked. Entity 22 is listed in the snapshot just like it, so the missing link
  // alone decides that its body goes.
  CG_LinkEntityToTree(0, 20, &box);
  // The local player gets a body in the swept world too. Number 2 is neither listed nor linked, so
  // it would be removed if the sweep did not make an exception for him.
  Phys_SetEntityBodyCapsule(PHYS_WORLD_CLIENT_OBJECTS, 2, at, at, 0, 0xFFFFFFFFu, 0x2000000u, 1);
  CG_RemoveExpiredPhysicsBodies(PHYS_WORLD_CLIENT_OBJECTS);
  EXPECT_FALSE(Phys_IsNullBody(SlotBody(PHYS_WORLD_CLIENT_OBJECTS, 20))) << "a linked entity of the snapshot";
  EXPECT_TRUE(Phys_IsNullBody(SlotBody(PHYS_WORLD_CLIENT_OBJECTS, 21))) << "an entity that left";
  EXPECT_TRUE(Phys_IsNullBody(SlotBody(PHYS_WORLD_CLIENT_OBJECTS, 22))) << "an entity no longer linked";
  EXPECT_FALSE(Phys_IsNullBody(SlotBody(PHYS_WORLD_CLIENT_OBJECTS, 2))) << "the local player, who is no snapshot entity";
  EXPECT_FALSE(Phys_IsNullBody(SlotBody(PHYS_WORLD_CLIENT_EFFECTS, 2))) << "another world is left alone";
  // The count is one past the last client world's index, so it serves as an index out of range.
  CG_RemoveExpiredPhysicsBodies(PHYS_CLIENT_WORLD_COUNT);  // no client world: nothing
  CG_UnlinkEntity(0, 20);
}

TEST_F(EntityBodiesTest, AModelInstanceThatGoesTakesItsBodyAlong) {
  PhysPreset preset{};
  preset.mass = 5.0f;
  XModel* model = BuildChainModel({"bodied", "b_", 1});
  model->physPreset = &preset;
  model->bounds = {{0.0f, 0.0f, 4.0f}, {4.0f, 4.0f, 4.0f}};
  // The launch time is the current time, so the limit for entities seen too late does not come
  // into play.
  Add(30, ET_SCRIPTMOVER).Trajectory(TR_CLIENT_PHYSICS_LAUNCH, kTime).At(1.0f, 2.0f, 3.0f);
  ClientEntity& cent = Cent(30);
  // A result of 0 means that no body was made, and the same call succeeds once the instance
  // exists.
  EXPECT_EQ(CG_CreateEntityPhysicsBody(0, &cent), 0) << "without a model instance";
  DObjModelEntry entry{};
  entry.model = model;
  // The instance is created under the entity's own number, 30, which is how the body's creation
  // finds it.
  Com_ClientDObjCreate(&entry, 1, nullptr, 30);
  cent.physicsBody = CG_CreateEntityPhysicsBody(0, &cent);
  ASSERT_GT(cent.physicsBody, 0);
  wqBodyHandle body{};
  ASSERT_TRUE(CG_GetEntityBodyHandle(0, cent.physicsBody, &body));
  // The owner is stored as the local client's number plus one, so client 0 is kept as 1.
  EXPECT_EQ(Phys_ObjGetUserValue(PHYS_WORLD_CLIENT_EFFECTS, body), 1u) << "owned by local client 0 + 1";
  float at[3];
  Phys_ObjGetPosition(PHYS_WORLD_CLIENT_EFFECTS, body, at);
  EXPECT_FLOAT_EQ(at[2], 3.0f) << "at the trajectory's base";
  // The release clears the entity's field, so the handle is kept here to show that the body itself
  // is gone too.
  const int32_t handle = cent.physicsBody;
  CG_ReleaseEntityModel(0, &cent);
  EXPECT_EQ(cent.physicsBody, 0);
  EXPECT_FALSE(CG_GetEntityBodyHandle(0, handle, &body));
  // Handles that name no body of the client game.
  for (int32_t h : {0, -1, CG_MAX_ENTITIES * CG_MAX_LOCAL_CLIENTS + 1}) EXPECT_FALSE(CG_GetEntityBodyHandle(0, h, &body)) << h;
  // The release above took the body, but the model instance still has to be freed on its own.
  Com_ClientDObjFree(30);
}

}  // namespace
