// What the client game tells a model instance's physics parts once it has started: the players
// whose capsules stand in the parts' world, and the point the skeleton is measured from.

#include <gtest/gtest.h>

#include "anim/dobj.h"
#include "cg_model_physics_fixture.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_pose.h"
#include "client/cl_main.h"
#include "physics/phys_body.h"
#include "physics/phys_dobj.h"
#include "physics/phys_entity_body.h"
#include "physics/phys_world.h"

namespace {

// Poses the fixture's bone chain with the client game running and reads the resulting bodies back
// out of the instance's physics world. A test starts the client game, writes client entities and
// the predicted player state by hand, creates the instance and poses it, then looks capsules up by
// entity number in that world's slot table. What the capsules depend on is written before the Pose
// that should show it. Tests that loop over cases free the instance and shut the client game down
// after a case, so the next one begins with a new record.
constexpr int kLocalPlayer = 0;
constexpr int kOtherEntity = 3;
// Values for eType: the first case table expects a capsule for 1 and 18 and none for 3.
constexpr uint8_t kPlayer = 1, kItem = 3, kAgent = 18;

class ModelPhysicsServicesTest : public q7test::ModelPhysicsFixture {
 protected:
  // The scene origin goes back to zero because the last test moves it. The client game shuts down
  // while the instance may still exist, and the base then frees the instance.
  void TearDown() override {
    const float zero[3] = {0, 0, 0};
    CG_SetSceneOrigin(zero);
    CG_ShutdownClientGame(0);
    ModelPhysicsFixture::TearDown();
  }
  // Fills in a client entity directly, with no snapshot behind it. The valid bit is only added
  // here, so a test that later needs the entity gone must clear it itself.
  static void SetEntity(int entnum, uint8_t type, const float* origin, int32_t eFlags) {
    ClientEntity* cent = CG_GetClientEntity(0, entnum);
    cent->flags |= CG_CENT_VALID;
    cent->currentState.eType = type;
    cent->currentState.eFlags = eFlags;
    for (int i = 0; i < 3; i++) cent->lerpOrigin[i] = origin[i];
  }
  static const PhysEntityBodySlot& Slot(int world, int entnum) {
    return Phys_GetEntityBodySlots(world)->slots[entnum];
  }
  // The place and stance of an entity's capsule body, or false without one.
  static bool CapsuleAt(int world, int entnum, float* out, uint64_t* stance) {
    const PhysEntityBodySlot& slot = Slot(world, entnum);
    // On false neither output is written, so callers read them only after a true result. On true
    // the slot's shapeKey is handed out as the stance.
    if (Phys_IsNullBody(slot.body) || slot.kind != PHYS_ENTITY_BODY_CAPSULE) return false;
    Phys_ObjGetPosition(world, slot.body, out);
    *stance = slot.shapeKey;
    return true;
  }
};

TEST_F(ModelPhysicsServicesTest, APartsWorldHoldsTheCapsulesOfThePlayersAround) {
  struct Case {
    const char* what;
    uint8_t otherType;
    int32_t otherFlags;
    uint8_t localMoveType;
    int32_t localFlags;
    bool otherCapsule;
    bool localCapsule;
    uint64_t otherStance, localStance;  // 0 standing, 1 prone, 2 crouched
  };
  // Flag 0x8 must come back as stance 1 and 0x4 as stance 2, whether it sits on the other entity
  // or on the local player; rows two and three swap them to show both. Move types 2 and 5 take
  // away only the local capsule.
  const Case cases[] = {
      {"a standing player and the local player walking", kPlayer, 0, 0, 0, true, true, 0, 0},
      {"a prone agent beside the local player crouched", kAgent, 0x8, 0, 0x4, true, true, 1, 2},
      {"a crouched player beside the local player prone", kPlayer, 0x4, 0, 0x8, true, true, 2, 1},
      {"an item is no obstacle", kItem, 0, 0, 0, false, true, 0, 0},
      {"the local player flying free leaves no body", kPlayer, 0, 2, 0, true, false, 0, 0},
      {"nor does the local player spectating", kPlayer, 0, 5, 0, true, false, 0, 0},
  };
  // The two places differ on each axis, so a capsule built from the wrong player's origin cannot
  // pass.
  const float otherOrigin[3] = {40.0f, -8.0f, 2.0f};
  const float localOrigin[3] = {-30.0f, 12.0f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_InitClientGame(0, 1, 0, kLocalPlayer);
    SetEntity(kOtherEntity, c.otherType, otherOrigin, c.otherFlags);
    // The local player gets no SetEntity call: his place, stance and move type are given through
    // the predicted state alone.
    PlayerState* ps = &CG_GetLocalClientGlobals(0)->localPredictedState;
    ps->pm_type = c.localMoveType;
    ps->eFlags = c.localFlags;
    for (int i = 0; i < 3; i++) ps->origin[i] = localOrigin[i];
    DObj* obj = Instance();
    ASSERT_TRUE(DObj_HasPhysicsRecord(obj));
    Pose(obj);
    const int world = DObjPhysics_GetWorld(obj);
    float p[3];
    uint64_t stance = 0;
    // A failed ASSERT leaves the whole test and not just this case, so the cleanup at the end of
    // the loop is then left to TearDown.
    ASSERT_EQ(CapsuleAt(world, kOtherEntity, p, &stance), c.otherCapsule);
    if (c.otherCapsule) {
      for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(p[i], otherOrigin[i]) << i;
      EXPECT_EQ(stance, c.otherStance);
    }
    ASSERT_EQ(CapsuleAt(world, kLocalPlayer, p, &stance), c.localCapsule);
    if (c.localCapsule) {
      for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(p[i], localOrigin[i]) << "where the prediction has it";
      EXPECT_EQ(stance, c.localStance);
    }
    EXPECT_TRUE(Phys_IsNullBody(Slot(world, 7).body)) << "an entity that is not there gets nothing";
    // Instance() uses the same entity number and refills one static part list for each case, so
    // the old instance goes first.
    Com_ClientDObjFree(q7test::kPartsEntity);
    CG_ShutdownClientGame(0);
  }
}

// The capsule is the player's contents; a part meets it only when its own mask takes players in.
TEST_F(ModelPhysicsServicesTest, APartMeetsAPlayersCapsuleOnlyWhenItsMaskTakesPlayersIn) {
  struct Case {
    const char* what;
    uint32_t partMask;
    bool player;
    bool pushed;
  };
  // The last row keeps the first row's mask and drops the player, which shows that the push comes
  // from the capsule and not from the mask.
  const Case cases[] = {
      {"a part that collides with players is pushed out of the capsule", 0x280E491u, true, true},
      {"a part whose mask leaves players out passes through", 0x1u, true, false},
      {"no player: the part only falls", 0x280E491u, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_InitClientGame(0, 1, 0, kLocalPlayer);
    PlayerState* ps = &CG_GetLocalClientGlobals(0)->localPredictedState;
    ps->pm_type = 2;  // the local player flies free: no capsule of its own
    // The model and its dangling part both point at preset_, so the mask is set before Instance()
    // builds from them.
    preset_.contentsMask = c.partMask;
    DObj* obj = Instance();
    Pose(obj);
    const int world = DObjPhysics_GetWorld(obj);
    // Indexed by part, not by bone: part 1 is the dangling one, which sits on bone 2.
    const wqBodyHandle part = obj->physics->partBodies[1];
    const PhysBox box = {{0, 0, 0}, {2, 2, 2}};
    Phys_ObjAddBoxAxisAligned(world, part, &box, false);
    float before[3];
    Phys_ObjGetPosition(world, part, before);
    // A standing player whose capsule holds the part 5 units in from its side.
    const float at[3] = {before[0], before[1] - 10.0f, before[2] - 35.0f};
    // The player enters only after the first Pose, so "before" is the undisturbed place. He stands
    // 10 units towards negative y, which makes the way out positive y.
    if (c.player) SetEntity(kOtherEntity, kPlayer, at, 0);
    // Without this the clock stands still and the second Pose would step nothing.
    CL_RunClientFrame(50, 0.05f);
    Pose(obj);
    float after[3];
    Phys_ObjGetPosition(world, part, after);
    // Only y is compared, since the part falls in all three cases and the fall must not count as a
    // push.
    const float dy = after[1] - before[1];
    if (c.pushed) {
      EXPECT_GT(dy, 1.0f) << "out of the capsule's side";
    } else {
      EXPECT_NEAR(dy, 0.0f, 0.01f);
    }
    ClientEntity* other = CG_GetClientEntity(0, kOtherEntity);
    other->flags &= ~CG_CENT_VALID;
    Com_ClientDObjFree(q7test::kPartsEntity);
    CG_ShutdownClientGame(0);
  }
}

// Entity 3 is set up like the standing player who gets a capsule in the first test. What differs
// is that entity 12, which carries the instance, is now a player too, and then neither entity 3
// nor the local player may have a body in its world.
TEST_F(ModelPhysicsServicesTest, APlayersOwnModelGetsNoCapsules) {
  CG_InitClientGame(0, 1, 0, kLocalPlayer);
  const float origin[3] = {40.0f, 0.0f, 0.0f};
  SetEntity(kOtherEntity, kPlayer, origin, 0);
  SetEntity(q7test::kPartsEntity, kPlayer, origin, 0);
  DObj* obj = Instance();
  Pose(obj);
  const int world = DObjPhysics_GetWorld(obj);
  EXPECT_TRUE(Phys_IsNullBody(Slot(world, kOtherEntity).body));
  EXPECT_TRUE(Phys_IsNullBody(Slot(world, kLocalPlayer).body));
}

TEST_F(ModelPhysicsServicesTest, ThePartsFollowTheSkeletonFromTheSceneOrigin) {
  CG_InitClientGame(0, 1, 0, kLocalPlayer);
  const float sceneOrigin[3] = {1000.0f, -250.0f, 64.0f};
  CG_SetSceneOrigin(sceneOrigin);
  DObj* obj = Instance();
  Pose(obj);
  const int world = DObjPhysics_GetWorld(obj);
  float p[3];
  Phys_ObjGetPosition(world, obj->physics->partBodies[0], p);
  // Bones are relative to the scene origin and bodies are not: a bone at x 0 must have its body at
  // x 1000.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i], skel_.mats[0].trans[i] + sceneOrigin[i], 1e-3f) << i;
  // The dangling bone, written back from its body, is measured from the scene origin again.
  float written[3];
  // Copied out first, because the recomputation below overwrites the bone.
  for (int i = 0; i < 3; i++) written[i] = skel_.mats[2].trans[i];
  skel_.Attach(obj, ++stamp_);
  uint32_t all[8];
  AllBones(all, obj->numBones);
  // Leaving out DObjPhysics_Update gives the plain animated pose to compare with. Had the
  // write-back kept the origin in, x alone would be off by about 1000.
  DObj_CalcBaseSkel(obj, all);
  // One short step of gravity moves it a little, not by the offset.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(written[i], skel_.mats[2].trans[i], 1.0f) << i;
}

}  // namespace
