// Ragdolls as the client game's life gives them: once it has started, a body the client game
// hands over falls as jointed bodies in the ragdoll world onto what lies below, and the
// skeleton the client game computes for drawing follows it; shutdown takes the answers back.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/skel_test_support.h"
#include "anim/xanim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/cg_model_physics_fixture.h"
#include "cgame/cg_scene_lists.h"
#include "cgame/cg_snapshot.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_pose.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"
#include "physics/phys_dobj.h"
#include "physics/phys_preset.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "physics/ragdoll.h"
#include "physics/ragdoll_local.h"
#include "render/frontend/r_scene_ents.h"
#include "support/anim_test_assets.h"
#include "support/humanoid_model.h"

namespace {

constexpr int kCorpse = CG_CORPSE_FIRST;
constexpr int kScriptBody = 300;
constexpr int kFrameMsec = 50;
constexpr float kPelvisHeight = 40.0f;  // the humanoid's pelvis, standing

// The client game's process as the model-instance physics tests start it, with the ragdolls'
// settings, commands and the project's definition file.
class RagdollServicesTest : public q7test::ModelPhysicsFixture {
 protected:
  void SetUp() override {
    ModelPhysicsFixture::SetUp();
    Dvar_RegisterInt(PHYS_DVAR_PAUSE, "", 0, 0, 2, 0);
    Cmd_ClearCommandLists();
    Cmd_InitBuiltins();
    Ragdoll_RegisterDvars();
    Ragdoll_RegisterCommands();
    std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/main/ragdoll_kestrel.cfg");
    for (std::string line; std::getline(in, line);) Cmd_ExecuteString(0, 0, line.c_str());
    Ragdoll_SetFrameTime(kFrameMsec);
  }
  void TearDown() override {
    CG_ShutdownClientGame(0);
    for (int e : {kCorpse, kScriptBody}) Com_ClientDObjFree(e);
    R_ClearScene();
    Cmd_ClearCommandLists();
    ModelPhysicsFixture::TearDown();
  }

  // A standing humanoid body of the given type at the origin, on the trajectory given.
  static ClientEntity* Body(int number, uint8_t type, uint32_t trType) {
    ClientEntity* ce = CG_GetClientEntity(0, number);
    ce->flags |= CG_CENT_VALID;
    ce->currentState.number = static_cast<uint16_t>(number);
    ce->currentState.eType = type;
    ce->currentState.clientNum = 5;  // a player who has no instance of its own
    ce->currentState.pos.trType = static_cast<TrajectoryType>(trType);
    ce->prevState.pos.trType = static_cast<TrajectoryType>(trType);
    DObjModelEntry entry = {};
    entry.model = BuildHumanoid();
    Com_ClientDObjCreate(&entry, 1, nullptr, number);
    return ce;
  }
  // A floor in the ragdoll world with its top at height 0.
  static void Floor() {
    PhysPreset preset = {};
    preset.name = "floor";
    preset.impactSoundClass = PHYS_NO_IMPACT_SOUND;
    preset.mass = 1.0f;
    const float at[3] = {0, 0, -8}, rotation[4] = {0, 0, 0, 1}, still[3] = {0, 0, 0};
    const wqBodyHandle floor = Phys_ObjCreate(PHYS_WORLD_RAGDOLL, at, rotation, still, &preset, 0);
    const PhysBox box = {{0, 0, 0}, {500, 500, 8}};
    Phys_ObjAddBoxAxisAligned(PHYS_WORLD_RAGDOLL, floor, &box, false);
    Phys_ObjSetContents(PHYS_WORLD_RAGDOLL, floor, 0xFFFFFFFFu, 0xFFFFFFFFu, false);
    Phys_ObjMakeKinematic(PHYS_WORLD_RAGDOLL, floor);
  }
  // One client frame as the engine runs it for the body: the entity pass (its place, its pose,
  // its handler), the scene's ragdoll update and world step, then the skeleton for drawing.
  static const DObjAnimMat* Frame(int number) {
    cgameGlob[0].time += kFrameMsec;
    CL_SkeletonFrameBegin();
    q7test::BeginEmptyScene();
    CG_UpdateEntity(0, number);
    Ragdoll_UpdateLocalClient(0);
    Phys_FlushWorkerJobs();
    DObj* obj = Com_GetClientDObj(number);
    uint32_t all[8];
    AllBones(all, obj->numBones);
    DObj_Lock(obj);
    const DObjAnimMat* mats = CG_DObjCalcPose(number, obj, all);
    DObj_Unlock(obj);
    return mats;
  }
  // The humanoid's bones keep their stored order in its one-model instance.
  static int BoneIndex(const char* name) {
    const auto& bones = HumanoidBones();
    for (size_t i = 0; i < bones.size(); i++) {
      if (std::string(bones[i].name) == name) return static_cast<int>(i);
    }
    return -1;
  }

};

TEST_F(RagdollServicesTest, ABodyHandedOverAfterStartUpFallsOntoTheFloorAndTheSkeletonFollows) {
  struct Case {
    const char* what;
    int number;
    uint8_t type;
    uint32_t trType;
  };
  const Case cases[] = {
      {"a player's corpse", kCorpse, ET_CORPSE, TR_INTERPOLATE},
      {"a body the game's script drives", kScriptBody, ET_GENERAL, TR_STATIONARY_14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_InitClientGame(0, 1, 0, 0);
    Floor();
    ClientEntity* ce = Body(c.number, c.type, c.trType);
    const int pelvis = BoneIndex("j_mainroot");
    const int head = BoneIndex("j_head");
    const DObjAnimMat* mats = nullptr;
    for (int f = 0; f < 80; f++) mats = Frame(c.number);
    const int handle = CG_EntityRagdollHandle(ce);
    ASSERT_NE(handle, 0) << "the client game started a ragdoll";
    const RagdollInstance* r = Ragdoll_GetInstance(handle);
    EXPECT_GE(r->state, RAGDOLL_STATE_SIMULATE) << "it reached the bodies and stayed there";
    ASSERT_NE(mats, nullptr);
    // Measured from the scene origin, which is 0 here: the skeleton lies on the floor.
    const float pelvisZ = mats[pelvis].trans[2], headZ = mats[head].trans[2];
    EXPECT_LT(pelvisZ, kPelvisHeight - 20.0f) << "the pelvis fell";
    EXPECT_LT(headZ, 20.0f) << "the head is down";
    EXPECT_GT(pelvisZ, 0.0f) << "nothing sank through the floor";
    EXPECT_GT(headZ, 0.0f);
    float p[3];
    ASSERT_TRUE(Ragdoll_GetPosition(handle, p));
    EXPECT_NEAR(pelvisZ, p[2], 1e-3f) << "drawn where the ragdoll's pelvis is";
    Com_ClientDObjFree(c.number);
    CG_ShutdownClientGame(0);
    *ce = {};
  }
}

TEST_F(RagdollServicesTest, ABodyThatGoesTakesItsRagdollAlongAndTheNextBodyGetsItsOwn) {
  CG_InitClientGame(0, 1, 0, 0);
  Floor();
  ClientEntity* ce = Body(kCorpse, ET_CORPSE, TR_INTERPOLATE);
  for (int f = 0; f < 10; f++) Frame(kCorpse);
  const int first = CG_EntityRagdollHandle(ce);
  ASSERT_NE(first, 0);
  ASSERT_GE(Ragdoll_GetInstance(first)->state, RAGDOLL_STATE_START);
  const int bodies = wqWorld_Get(Phys_GetLibraryWorld(PHYS_WORLD_RAGDOLL))->bodies.count;
  CG_RemoveClientEntity(0, ce);
  EXPECT_EQ(CG_EntityRagdollHandle(ce), 0);
  EXPECT_EQ(Ragdoll_GetInstance(first)->refCount, 0) << "its slot is free";
  EXPECT_LT(wqWorld_Get(Phys_GetLibraryWorld(PHYS_WORLD_RAGDOLL))->bodies.count, bodies) << "its bodies are gone";
  // A new body on the same number starts standing, with a ragdoll of its own.
  const DObjAnimMat* mats = Frame(kCorpse);
  EXPECT_NE(CG_EntityRagdollHandle(ce), 0);
  EXPECT_NEAR(mats[BoneIndex("j_head")].trans[2], 70.0f, 0.5f) << "not in the last body's pose";
}

TEST_F(RagdollServicesTest, ShutdownTakesTheAnswersBack) {
  CG_InitClientGame(0, 1, 0, 0);
  EXPECT_NE(Ragdoll_ClientGame(), nullptr);
  CG_ShutdownClientGame(0);
  EXPECT_EQ(Ragdoll_ClientGame(), nullptr);
}

}  // namespace
