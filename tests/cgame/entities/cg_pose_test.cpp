// Entity skeletons: the turret and vehicle bone controllers, the root bones placed in the world
// around the scene origin, one computation per bone and frame, the frame's bone budget, and
// threads computing distinct and shared instances under their locks.

#include "cgame/entities/cg_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/skel_test_support.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_module.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/weapons/cg_view_model.h"
#include "client/cl_main.h"
#include "render/resources/r_material_types.h"
#include "support/expect_error.h"

namespace {

// Poses small chain models and checks the bone matrices that come out. An EntityPose carries the
// inputs, the turret and vehicle controllers turn them into bone matrices, and
// CG_CalcEntitySkeleton places the result around the scene origin in the frame's skeleton memory.
// Tests of a single controller attach buffer_ and call the controller directly; the others go
// through the whole computation. Scene origin and skeleton frame are shared state, so SetUp starts
// a new frame and puts the origin back at zero. The last part checks how a composite model's
// materials are gathered.
class EntityPoseTest : public AnimTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    AnimTest::SetUp();
    CL_SkeletonFrameBegin();
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    CG_SetSceneOrigin(zero);
  }
  // A chain c0 .. c(n-1), 10 units apart along x.
  DObj* Chain(int bones, int entnum = 7) { return ClientObj(nullptr, entnum, BuildChainModel({"chain", "c", bones})); }
  // Gives a turret for a chain of at least three bones: c1 takes the yaw and c2 the pitch, with
  // the aim stored in the pose itself.
  static EntityPose Turret(float pitch, float yaw) {
    EntityPose pose = {};
    pose.eType = ET_TURRET;
    pose.turret.aim[0] = pitch;
    pose.turret.aim[1] = yaw;
    pose.turret.yawBone = 1;
    pose.turret.pitchBone1 = 2;
    // Bones that are not used must be marked, because a zeroed field would name bone 0, the root.
    pose.turret.pitchBone2 = CG_POSE_NO_BONE;
    pose.turret.pitchBone3 = CG_POSE_NO_BONE;
    pose.turret.rollBone = CG_POSE_NO_BONE;
    return pose;
  }
  static void ExpectQuat(const DObjAnimMat& m, float pitch, float yaw, float roll, const char* what) {
    const float angles[3] = {pitch, yaw, roll};
    float q[4];
    DObj_AnglesToQuat(angles, q);
    // The components are compared with their signs, so a quaternion and its negative fail to match
    // although they are the same rotation.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(m.quat[i], q[i], 1e-5f) << what << " component " << i;
  }
  // Holds the matrices when a test calls a controller without CG_CalcEntitySkeleton, which takes
  // its memory from the frame.
  SkelBuffer buffer_;
};

TEST_F(EntityPoseTest, TurretAimTurnsItsBonesFromEachKindOfAim) {
  struct Case {
    const char* name;
    float poseYaw;
    uint8_t aimKind, worldAim;
    float aim[2];
    float pitch, yaw;
  };
  // The pointed pair gives 200 - 10 = 190, which wraps to -170. The world aim at yaw 90 on a
  // turret facing 90 leaves 0. Straight up is expected as 270 rather than -90, since the two can
  // give quaternions of opposite sign.
  const Case cases[] = {
      {"stored pair", 0.0f, 0, 0, {10.0f, 20.0f}, 10.0f, 20.0f},
      {"pointed pair less the pose, wrapped", 10.0f, 1, 0, {10.0f, 200.0f}, 10.0f, -170.0f},
      {"world aim along the turret's own facing", 90.0f, 0, 1, {0.0f, 90.0f}, 0.0f, 0.0f},
      {"world aim straight down", 0.0f, 0, 1, {90.0f, 0.0f}, 90.0f, 0.0f},
      {"world aim straight up", 0.0f, 0, 1, {-90.0f, 0.0f}, 270.0f, 0.0f},
  };
  for (const Case& c : cases) {
    DObj* obj = Chain(3);
    buffer_.Attach(obj, 1);
    EntityPose pose = Turret(0.0f, 0.0f);
    pose.scene.angles[1] = c.poseYaw;
    pose.turret.aimKind = c.aimKind;
    pose.turret.worldAim = c.worldAim;
    memcpy(pose.turret.aim, c.aim, sizeof(c.aim));
    // The pointer refers to the case's own array, which outlives the pose.
    pose.turret.aimPointer = c.aimKind == 1 ? c.aim : nullptr;
    uint32_t bones[8];
    AllBones(bones, 3);
    CG_ApplyTurretControllers(&pose, obj, bones);
    const DObjAnimMat* m = DObj_GetSkelMatrices(obj);
    ExpectQuat(m[1], 0.0f, c.yaw, 0.0f, c.name);
    // The pitch bone carries pitch alone; the yaw stays on bone 1.
    ExpectQuat(m[2], c.pitch, 0.0f, 0.0f, c.name);
    // The next case builds its chain under entity 7 again, so this one is freed and the fixture's
    // list emptied first.
    Com_ClientDObjFree(7);
    clientEnts_.clear();
  }
}

TEST_F(EntityPoseTest, ATurretWithoutAYawBoneStillMovesItsPitchBones) {
  DObj* obj = Chain(4);
  buffer_.Attach(obj, 1);
  EntityPose pose = Turret(30.0f, 60.0f);
  pose.turret.yawBone = 255;
  pose.turret.pitchBone2 = 3;
  uint32_t bones[8];
  AllBones(bones, 4);
  CG_ApplyTurretControllers(&pose, obj, bones);
  // The aim's yaw of 60 has no bone to go to: it must not mark bone 1 as controlled, nor leak into
  // the pitch bones checked below.
  EXPECT_FALSE(DObj_TestBone(obj->skel.controlledBones, 1));
  for (int bone : {2, 3}) {
    EXPECT_TRUE(DObj_TestBone(obj->skel.controlledBones, bone)) << bone;
    ExpectQuat(DObj_GetSkelMatrices(obj)[bone], 30.0f, 0.0f, 0.0f, "pitch bone");
  }
}

TEST_F(EntityPoseTest, WheelsSitOnTheirSuspension) {
  struct Case {
    const char* name;
    uint16_t suspension;
    float base;
    float drop;
  };
  // The height is 40 - max(travel, 40 - base), with travel running from 0 to 50 as the value runs
  // from 0 to 65535. Full travel over a base of 10 gives 40 - max(50, 30) = -10.
  const Case cases[] = {
      {"no travel and no base: 40 - max(0, 40)", 0, 0.0f, 0.0f},
      {"full travel over a base of 10: 40 - max(50, 30)", 65535, 10.0f, -10.0f},
      {"no travel over a base of 10: 40 - max(0, 30)", 0, 10.0f, 10.0f},
  };
  for (const Case& c : cases) {
    DObj* obj = Chain(3);
    buffer_.Attach(obj, 1);
    EntityPose pose = {};
    pose.eType = ET_VEHICLE;
    // Zeroed bone lists would name bone 0 throughout, so all three are marked empty before the one
    // wheel is set.
    memset(pose.vehicle.wheelBones, CG_POSE_NO_BONE, sizeof(pose.vehicle.wheelBones));
    memset(pose.vehicle.spinBones, CG_POSE_NO_BONE, sizeof(pose.vehicle.spinBones));
    memset(pose.vehicle.bodyBones, CG_POSE_NO_BONE, sizeof(pose.vehicle.bodyBones));
    pose.vehicle.wheelBones[2] = 2;
    // wheelValues keeps the suspension values after a first run of CG_VEHICLE_WHEELS entries, so
    // wheel 2 finds its own at that offset plus 2.
    pose.vehicle.wheelValues[CG_VEHICLE_WHEELS + 2] = c.suspension;
    pose.vehicle.suspensionBase = c.base;
    uint32_t bones[8];
    AllBones(bones, 3);
    CG_ApplyVehicleControllers(&pose, obj, bones);
    const DObjAnimMat& wheel = DObj_GetSkelMatrices(obj)[2];
    // 20 is the distance of c2 from the start of the chain, two links of 10, not its offset from
    // its parent c1.
    EXPECT_FLOAT_EQ(wheel.trans[0], 20.0f) << c.name << ": from its rest position";
    EXPECT_FLOAT_EQ(wheel.trans[2], c.drop) << c.name;
    Com_ClientDObjFree(7);
    clientEnts_.clear();
  }
}

TEST_F(EntityPoseTest, RootBonesStandAtThePoseAroundTheSceneOrigin) {
  DObj* obj = Chain(2);
  EntityPose pose = {};
  pose.eType = ET_GENERAL;
  pose.scene.origin[0] = 100.0f;
  pose.scene.angles[1] = 90.0f;
  const float sceneOrigin[3] = {40.0f, 0.0f, 0.0f};
  CG_SetSceneOrigin(sceneOrigin);
  uint32_t bones[8];
  AllBones(bones, 2);
  const DObjAnimMat* m = CG_CalcEntitySkeleton(&pose, obj, bones);
  ASSERT_NE(m, nullptr);
  // The pose's x of 100 less the scene origin's 40 gives 60. The child's 10 units along x turn
  // into 10 along y under the yaw of 90, so its x is 60 too.
  EXPECT_NEAR(m[0].trans[0], 60.0f, 1e-4f);
  EXPECT_NEAR(m[1].trans[0], 60.0f, 1e-4f);
  EXPECT_NEAR(m[1].trans[1], 10.0f, 1e-4f) << "the child turns with the root's yaw";
}

// The frame's view, which the scene origin follows, is set after the entity pass has taken some
// skeletons: those are taken again around the new point, in the same buffer; setting the same
// point again takes nothing again.
TEST_F(EntityPoseTest, ASkeletonTakenBeforeTheSceneOriginMovesIsTakenAgainAroundTheNewOne) {
  DObj* obj = Chain(2);
  EntityPose pose = {};
  pose.eType = ET_GENERAL;
  pose.scene.origin[0] = 100.0f;
  uint32_t bones[8];
  AllBones(bones, 2);
  const DObjAnimMat* m = CG_CalcEntitySkeleton(&pose, obj, bones);
  ASSERT_NE(m, nullptr);
  // With the origin still at zero, the child stands at 100 + 10; after the move to 40 it must read
  // 70.
  ASSERT_NEAR(m[1].trans[0], 110.0f, 1e-4f);
  const float view[3] = {40.0f, 0.0f, 0.0f};
  CG_SetSceneOrigin(view);
  EXPECT_EQ(CG_CalcEntitySkeleton(&pose, obj, bones), m) << "the frame's buffer";
  EXPECT_NEAR(m[0].trans[0], 60.0f, 1e-4f);
  EXPECT_NEAR(m[1].trans[0], 70.0f, 1e-4f);
  // The pose is moved only as a marker: a skeleton taken again would put the root at 300 - 40 =
  // 260 instead of 60.
  pose.scene.origin[0] = 300.0f;
  CG_SetSceneOrigin(view);
  CG_CalcEntitySkeleton(&pose, obj, bones);
  EXPECT_NEAR(m[0].trans[0], 60.0f, 1e-4f) << "an unmoved origin keeps the frame's skeleton";
}

TEST_F(EntityPoseTest, AnEntitysTagIsFoundInTheWorldFromItsPose) {
  Chain(4);
  ClientEntity* cent = CG_GetClientEntity(0, 7);
  *cent = ClientEntity{};
  cent->flags = CG_CENT_VALID;
  cent->pose.scene.origin[0] = 100.0f;
  cent->pose.scene.angles[1] = 90.0f;
  float out[3];
  ASSERT_TRUE(CG_GetEntityTagPos(0, 7, TestString("c2"), out));
  // c2 lies two links from the root, and the yaw of 90 turns those 20 units from x to y, which
  // gives (100, 20).
  EXPECT_NEAR(out[0], 100.0f, 1e-4f);
  EXPECT_NEAR(out[1], 20.0f, 1e-4f);
  EXPECT_FALSE(CG_GetEntityTagPos(0, 7, TestString("no_such_tag"), out));
  cent->flags = 0;
  EXPECT_FALSE(CG_GetEntityTagPos(0, 7, TestString("c2"), out)) << "an entity not in the snapshot";
}

// The renderer poses a view-model hand by the scene's number for it (2047 the right hand, 2046
// the left), not by the pseudo entity that owns the instance: the hand still stands where its
// record's pose places it, not at the scene origin.
TEST_F(EntityPoseTest, AViewModelHandPosedByItsSceneNumberStandsAtItsRecordsPose) {
  struct Case {
    int hand;
    int sceneNumber;
  };
  for (const Case c : {Case{0, 2047}, Case{1, 2046}}) {
    // Each hand gets a frame of its own, so nothing computed for the first can serve the second.
    CL_SkeletonFrameBegin();
    const int owner = CG_ViewModelEntityNumber(0, c.hand);
    DObj* obj = Chain(2, owner);
    ClientEntity* record = CG_GetEntity(0, owner);
    ASSERT_NE(record, nullptr);
    // The pose goes into the record of the owning entity, while the call below passes the scene
    // number; the result is right only if that number leads back to this record.
    record->pose = EntityPose{};
    record->pose.scene.origin[0] = 100.0f;
    record->pose.scene.angles[1] = 90.0f;
    uint32_t bones[8];
    AllBones(bones, 2);
    DObj_Lock(obj);
    const DObjAnimMat* m = CG_DObjCalcPose(c.sceneNumber, obj, bones);
    DObj_Unlock(obj);
    ASSERT_NE(m, nullptr) << c.sceneNumber;
    EXPECT_NEAR(m[0].trans[0], 100.0f, 1e-4f) << c.sceneNumber;
    EXPECT_NEAR(m[1].trans[1], 10.0f, 1e-4f) << c.sceneNumber << ": the child turns with the hand's yaw";
    // The record is shared client game state, so its pose is cleared before the instance is freed.
    record->pose = EntityPose{};
    Com_ClientDObjFree(owner);
    clientEnts_.clear();
  }
}

TEST_F(EntityPoseTest, ASecondRequestInTheFrameRunsNoControllerAgain) {
  DObj* obj = Chain(4);
  EntityPose pose = Turret(0.0f, 20.0f);
  uint32_t first[8] = {};
  DObj_SetBone(first, 1);
  const DObjAnimMat* m = CG_CalcEntitySkeleton(&pose, obj, first);
  ASSERT_NE(m, nullptr);
  // This is a copy, because m points at the live matrices and would compare equal to itself
  // whatever happened.
  const DObjAnimMat yawBone = m[1];
  // The yaw goes from 20 to 80 so that a second run of the controller would show in bone 1.
  pose.turret.aim[1] = 80.0f;
  EXPECT_EQ(CG_CalcEntitySkeleton(&pose, obj, first), m) << "the same matrices";
  EXPECT_EQ(memcmp(&m[1], &yawBone, sizeof(yawBone)), 0) << "the controller did not run again";
  // More bones: only the missing ones are computed.
  uint32_t more[8] = {};
  DObj_SetBone(more, 1);
  DObj_SetBone(more, 3);
  CG_CalcEntitySkeleton(&pose, obj, more);
  // Bone 1 is asked for again together with bone 3, yet keeps the matrix made from the yaw of 20.
  EXPECT_EQ(memcmp(&m[1], &yawBone, sizeof(yawBone)), 0);
  EXPECT_TRUE(DObj_IsBoneCalculated(obj, 3));
}

TEST_F(EntityPoseTest, AFramePastItsBoneBudgetStopsTheGame) {
  DObj* obj = Chain(2);
  EntityPose pose = {};
  uint32_t bones[8];
  AllBones(bones, 2);
  // SetUp has just begun a frame, so this one request can take everything, and even a chain of two
  // bones then finds no room.
  ASSERT_NE(CL_AllocSkeletonMemory(0x3FFF0), nullptr) << "the whole budget";
  Q7_EXPECT_COM_ERROR(CG_CalcEntitySkeleton(&pose, obj, bones), ERR_FATAL,
                      "TOO MANY ANIMATED BONES - check if the total game bone count can be reduced");
}

TEST_F(EntityPoseTest, ThreadsComputeDistinctAndSharedInstancesUnderTheirLocks) {
  constexpr int kThreads = 8;
  std::vector<DObj*> own;
  // Both this vector and the result vectors get their full size before a thread starts, so the
  // pointers into them stay valid.
  std::vector<EntityPose> poses(kThreads);
  for (int t = 0; t < kThreads; t++) {
    own.push_back(Chain(6, 100 + t));
    poses[t] = Turret(5.0f * t, 10.0f * t);
    // The height tells the instances apart: thread 3 must find its root at z = 3.
    poses[t].scene.origin[2] = static_cast<float>(t);
  }
  DObj* shared = Chain(6, 200);
  const EntityPose sharedPose = Turret(15.0f, 25.0f);
  uint32_t bones[8];
  AllBones(bones, 6);
  std::vector<std::vector<DObjAnimMat>> seen(kThreads), seenShared(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      auto compute = [&](DObj* obj, const EntityPose* pose, std::vector<DObjAnimMat>* out) {
        DObj_Lock(obj);
        const DObjAnimMat* m = CG_CalcEntitySkeleton(pose, obj, bones);
        // The matrices are copied out before the unlock, while no other thread that takes the lock
        // can be working on the instance.
        out->assign(m, m + 6);
        DObj_Unlock(obj);
      };
      // All rounds fall in one frame, so after the first request for an instance the later ones
      // find its bones already computed.
      for (int round = 0; round < 50; round++) {
        compute(own[t], &poses[t], &seen[t]);
        compute(shared, &sharedPose, &seenShared[t]);
      }
    });
  }
  // The results are read only after every thread has ended, so the checks below need no lock.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; t++) {
    // An exact byte comparison holds because the threads copy the result of one computation
    // instead of each making their own.
    EXPECT_EQ(memcmp(seenShared[t].data(), seenShared[0].data(), 6 * sizeof(DObjAnimMat)), 0) << t;
    EXPECT_NEAR(seen[t][0].trans[2], static_cast<float>(t), 1e-5f) << "each instance at its own pose: " << t;
    ExpectQuat(seen[t][1], 0.0f, 10.0f * t, 0.0f, "own yaw bone");
  }
}

// Models whose first level holds the named materials, in order.
struct MaterialModel {
  // Sized once in the constructor and not grown after, because the pointers below refer to its
  // elements. A copy of the whole object would still point into the source.
  std::vector<Material> materials;
  std::vector<Material*> pointers;
  XModel model{};
  explicit MaterialModel(std::vector<const char*> names) : materials(names.size()) {
    // Only the pointer to the name is kept, so the characters must outlive the model; string
    // literals do.
    for (size_t i = 0; i < names.size(); i++) materials[i].info.name = names[i];
    for (Material& m : materials) pointers.push_back(&m);
    model.materials = pointers.data();
    // One surface per material, so the first level covers exactly the list given.
    model.lods[0].numsurfs = static_cast<uint16_t>(pointers.size());
  }
};

std::vector<std::string> Names(Material* const* list, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.emplace_back(list[i]->info.name);
  return out;
}

TEST(CompositeModelMaterialsTest, ACompositeGathersItsPartsCamoMaterialsOnceEachUpToTheLimit) {
  // The upper-case name shows that the match with "_camo" ignores case, while the result keeps the
  // material's own spelling.
  MaterialModel gun({"gun_camo", "gun_metal", "GRIP_CAMO"});
  // This "gun_camo" is a different Material object from the gun's, so listing it once means that
  // duplicates are told by name and not by pointer.
  MaterialModel scope({"scope_glass", "gun_camo", "scope_camo"});
  XModel* parts[] = {&gun.model, &scope.model};
  MaterialModel composite({});
  composite.model.flags = XMODEL_FLAG_COMPOSITE;
  composite.model.numParts = 2;
  composite.model.parts = parts;
  Material* out[5] = {};
  int n = CG_CollectCompositeModelMaterials(&composite.model, "_camo", out, 5);
  EXPECT_EQ(Names(out, n), (std::vector<std::string>{"gun_camo", "GRIP_CAMO", "scope_camo"}));
  // The limit of 2 ends the gathering after the first part's matches, so "scope_camo" is left out.
  n = CG_CollectCompositeModelMaterials(&composite.model, "_camo", out, 2);
  EXPECT_EQ(Names(out, n), (std::vector<std::string>{"gun_camo", "GRIP_CAMO"}));
  n = CG_CollectCompositeModelMaterials(&scope.model, "_camo", out, 5);
  EXPECT_EQ(Names(out, n), (std::vector<std::string>{"gun_camo", "scope_camo"})) << "a plain model: its own";
  EXPECT_EQ(CG_CollectCompositeModelMaterials(nullptr, "_camo", out, 5), 0);
}

}  // namespace
