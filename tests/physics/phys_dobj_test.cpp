// Physics parts of client model instances: which instances get a record, the first step's snap
// to the animation, kinematic parts chasing their bones, dynamic bones written back, stretched
// joints, pushes and the clock.
#include "physics/phys_dobj.h"

#include <cmath>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/skel_test_support.h"
#include "anim/xanim.h"
#include "phys_game_test.h"
#include "physics/phys_step.h"

namespace {

// Runs the physics parts of client model instances through whole updates and compares their bodies
// with the skeleton. Each test builds chain models with a list of parts, makes an instance from
// them, and most then overwrite bone matrices in place of an animation or move the clock on before
// calling DObjPhysics_Update. The record finds a body by part index, while the skeleton is
// addressed by bone index, and the two often differ. The clock and the record pool are shared by
// the whole process, so SetUp starts the pool anew and TearDown frees the instances before
// shutting it down.
class DObjPhysicsTest : public PhysGameTest {
 protected:
  void SetUp() override {
    PhysGameTest::SetUp();
    Dvar_RegisterInt(PHYS_DVAR_PAUSE, "", 0, 0, 2, 0);
    Dvar_SetIntByHash(PHYS_DVAR_PAUSE, "", 0);
    db_.Start();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    Phys_CreateClientWorlds();
    // The pool starts after the client worlds because the records' bodies live in those worlds.
    DObjPhysics_Init(false);
    kinematic_ = Preset(0.0f);
    dynamic_ = Preset(2.0f);
    dynamic_.explosionPushScale = 1.0f;
    joint_.kind = PHYS_CONSTRAINT_SPHERICAL;
    joint_.spherical.strength = 0.0f;
  }
  void TearDown() override {
    // Numbers a test has already freed are still in the list, so the free is called a second time
    // for them.
    for (int e : ents_) Com_ClientDObjFree(e);
    DObjPhysics_ShutdownAll();
    db_.Stop();
    PhysGameTest::TearDown();
  }

  // A chain of bones 10 apart along x with the given parts.
  XModel* Model(int bones, const std::vector<XModelPhysicsPart>& parts) {
    // The models keep pointers into these lists, so the lists must outlive this call. Adding at
    // the end of a deque leaves its existing elements where they are, so the pointers of earlier
    // models stay good.
    static std::deque<std::vector<XModelPhysicsPart>> kept;
    XModel* model = BuildChainModel({"parts", "b" + std::to_string(models_++) + "_", bones});
    auto& list = kept.emplace_back(parts);
    model->physicsParts = list.empty() ? nullptr : list.data();
    model->physicsPartCount = static_cast<uint8_t>(list.size());
    return model;
  }
  // A dynamic part takes the address of the fixture's preset, so a model must not be used beyond
  // its test. The parent is an index into the part list, not a bone: Part(2, false, 0, &joint_)
  // hangs bone 2 on part 0, whichever bone that part sits on.
  XModelPhysicsPart Part(uint8_t bone, bool kinematic, uint8_t parent = 255, PhysConstraint* joint = nullptr) {
    return {kinematic ? nullptr : &dynamic_, joint, nullptr, kinematic ? 1.0f : 0.0f, bone, parent, {}};
  }
  // The record is decided while the instance is created. The base skeleton is computed after that,
  // once a matrix buffer is attached, so SetBone and the updates have matrices to work on.
  DObj* Obj(const std::vector<XModel*>& models, int entnum = 7) {
    std::vector<DObjModelEntry> entries(models.size());
    for (size_t i = 0; i < models.size(); i++) entries[i].model = models[i];
    ents_.push_back(entnum);
    DObj* obj = Com_ClientDObjCreate(entries.data(), static_cast<int>(entries.size()), nullptr, entnum);
    skel_.Attach(obj, 1);
    uint32_t all[8];
    AllBones(all, obj->numBones);
    DObj_CalcBaseSkel(obj, all);
    return obj;
  }
  static int BodyCount(int world) { return wqWorld_Get(Phys_GetLibraryWorld(world))->bodies.count; }
  // Moves the bone only; its rotation stays as the base skeleton left it.
  static void SetBone(DObj* obj, int bone, float x, float y, float z) {
    DObjAnimMat& m = DObj_GetSkelMatrices(obj)[bone];
    m.trans[0] = x;
    m.trans[1] = y;
    m.trans[2] = z;
  }
  static void Position(DObj* obj, int part, float* out) {
    Phys_ObjGetPosition(DObjPhysics_GetWorld(obj), obj->physics->partBodies[part], out);
  }
  static void Velocity(DObj* obj, int part, float* out) {
    Phys_ObjGetLinearVelocity(DObjPhysics_GetWorld(obj), obj->physics->partBodies[part], out);
  }

  TestAssetDatabase db_;
  PhysPreset kinematic_, dynamic_;
  PhysConstraint joint_ = {};
  SkelBuffer skel_;
  std::vector<int> ents_;
  int models_ = 0;
};

TEST_F(DObjPhysicsTest, OnlyInstancesWhosePartsFitTheRecordGetOne) {
  struct Case {
    const char* name;
    std::vector<int> partsPerModel;
    bool record;
  };
  const Case cases[] = {
      {"no parts", {0}, false},
      {"one part", {1}, true},
      {"16 parts over two models", {10, 6}, true},
      {"17 parts over two models", {10, 7}, false},
      {"a part on a bone the model lacks", {-1}, false},
  };
  int entnum = 20;
  for (const Case& c : cases) {
    std::vector<XModel*> models;
    for (int n : c.partsPerModel) {
      std::vector<XModelPhysicsPart> parts;
      for (int i = 0; i < n; i++) parts.push_back(Part(static_cast<uint8_t>(i), false));
      // The -1 case adds nothing in the loop above, so this is its one part: bone 5 on a model
      // that max(-1, 2) gives 2 bones.
      if (n < 0) parts.push_back(Part(5, false));  // a model of 2 bones
      models.push_back(Model(std::max(n, 2), parts));
    }
    const int before = BodyCount(PHYS_WORLD_FIRST_MODEL);
    DObj* obj = Obj(models, entnum++);
    EXPECT_EQ(DObj_HasPhysicsRecord(obj), c.record) << c.name;
    if (c.record) {
      int n = 0;
      for (int p : c.partsPerModel) n += p;
      EXPECT_EQ(obj->physics->partCount, n) << c.name;
    } else {
      // A refused instance must not leave bodies behind from the parts that did fit.
      EXPECT_EQ(BodyCount(PHYS_WORLD_FIRST_MODEL), before) << c.name;
    }
    Com_ClientDObjFree(entnum - 1);
    EXPECT_EQ(BodyCount(PHYS_WORLD_FIRST_MODEL), before) << c.name;
  }
}

// A map restart starts the pool again over instances that hold records: their bodies go, and
// the rebuild gives each its parts afresh.
TEST_F(DObjPhysicsTest, StartingThePoolAgainLetsGoOfItsRecordsAndTheRebuildMakesThemAnew) {
  const int empty = BodyCount(PHYS_WORLD_FIRST_MODEL);
  DObj* obj = Obj({Model(3, {Part(0, false), Part(1, false)})});
  ASSERT_TRUE(DObj_HasPhysicsRecord(obj));
  const int held = BodyCount(PHYS_WORLD_FIRST_MODEL);
  ASSERT_EQ(held, empty + 2);
  // The rebuilding pass comes first so that the second pass, too, starts over an instance that
  // holds a record. With two parts the count stays at empty + 2 after the first and drops to empty
  // after the second.
  for (bool rebuild : {true, false}) {
    DObjPhysics_Init(rebuild);
    EXPECT_EQ(DObj_HasPhysicsRecord(obj), rebuild) << rebuild;
    EXPECT_EQ(BodyCount(PHYS_WORLD_FIRST_MODEL), rebuild ? held : empty) << rebuild;
    if (rebuild) {
      EXPECT_EQ(obj->physics->partCount, 2);
    }
  }
  DObjPhysics_ShutdownAll();
  EXPECT_FALSE(DObjPhysics_IsActive());
  DObjPhysics_Init(false);
}

TEST_F(DObjPhysicsTest, TheFirstUpdateSnapsEveryPartToTheAnimationAndSteps17Msec) {
  DObj* obj = Obj({Model(3, {Part(1, true), Part(2, false, 0, &joint_)})});
  ASSERT_TRUE(DObj_HasPhysicsRecord(obj));
  const int world = DObjPhysics_GetWorld(obj);
  // The second part hangs below the first: bone 2 has no part of its own beyond it.
  EXPECT_TRUE(DObj_TestBone(obj->physics->kinematicBones, 1));
  EXPECT_TRUE(DObj_TestBone(obj->physics->dynamicBones, 2));
  DObjPhysics_AdvanceClock(100);
  // The bones move after creation, from height 0 to 50, so the parts can only get there by taking
  // the pose found at the first update.
  SetBone(obj, 1, 10, 0, 50);
  SetBone(obj, 2, 20, 0, 50);
  DObjPhysics_Update(obj);
  EXPECT_EQ(obj->physics->lastStepTime, 100);
  // The world's clock is set back from the instance's: 100 - 17 = 83, so the first step is short
  // however far the clock has run.
  EXPECT_EQ(Phys_GetWorld(world)->previousTime, 100 - DOBJ_PHYSICS_FIRST_STEP_MSEC);
  EXPECT_EQ(Phys_GetWorld(world)->currentTime, 100);
  float p[3], v[3];
  Position(obj, 0, p);
  Velocity(obj, 0, v);
  EXPECT_NEAR(p[0], 10, 1e-3f);
  EXPECT_NEAR(p[2], 50, 1e-3f);
  // No speed tells a snap from a chase: covering the 50 units in 17 ms would show about 2900
  // units/s.
  EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.0f, 1e-6f);
  // The dynamic part started at its animated bone, and its bone follows it.
  Position(obj, 1, p);
  // The tolerance is wider than for the kinematic part because this one is simulated for the step.
  // Falling freely at 800 units/s² for 17 ms, it would drop at most about 0.23.
  EXPECT_NEAR(p[0], 20, 0.5f);
  EXPECT_NEAR(p[2], 50, 0.5f);
  const DObjAnimMat& written = DObj_GetSkelMatrices(obj)[2];
  EXPECT_NEAR(written.trans[2], 50, 0.5f);
}

TEST_F(DObjPhysicsTest, AKinematicPartFarFromItsTargetJumpsThenMovesTheLast100Units) {
  DObj* obj = Obj({Model(3, {Part(1, true), Part(2, false, 0, &joint_)})});
  DObjPhysics_AdvanceClock(100);
  DObjPhysics_Update(obj);
  float child0[3];
  Position(obj, 1, child0);
  // 150 units away: 50 at once, then 100 in the 50 ms step (2000 units/s).
  SetBone(obj, 1, 160, 0, 0);
  DObjPhysics_AdvanceClock(50);
  DObjPhysics_Update(obj);
  float p[3], v[3], child[3];
  Position(obj, 0, p);
  Velocity(obj, 0, v);
  EXPECT_NEAR(v[0], 2000.0f, 1.0f);
  EXPECT_NEAR(p[0], 160.0f, 0.01f);
  // The part hanging on it jumped the same 50 units with it.
  Position(obj, 1, child);
  // Bone 2 was not moved, so a snap to the animation would have left this part near 20. The shift
  // can only come from the jump and the joint.
  EXPECT_GT(child[0] - child0[0], 50.0f);
}

TEST_F(DObjPhysicsTest, AnUpdateAtTheSameClockStepsNothingButStillWritesTheDynamicBones) {
  DObj* obj = Obj({Model(3, {Part(1, true), Part(2, false, 0, &joint_)})});
  DObjPhysics_AdvanceClock(100);
  DObjPhysics_Update(obj);
  float before[3];
  Position(obj, 1, before);
  // A place no simulation would reach, so finding the part's position there afterwards proves that
  // the update wrote the bone.
  SetBone(obj, 2, 999, 999, 999);
  DObjPhysics_Update(obj);
  float after[3];
  Position(obj, 1, after);
  // Exact comparison is right here: without a step the body is not touched at all.
  for (int i = 0; i < 3; i++) EXPECT_EQ(after[i], before[i]);
  const DObjAnimMat& written = DObj_GetSkelMatrices(obj)[2];
  EXPECT_NEAR(written.trans[0], before[0], 0.5f);
  EXPECT_NEAR(written.trans[2], before[2], 0.5f);
}

TEST_F(DObjPhysicsTest, AStretchedJointSnapsThePartsBackToTheAnimation) {
  DObj* obj = Obj({Model(3, {Part(1, true), Part(2, false, 0, &joint_)})});
  const int world = DObjPhysics_GetWorld(obj);
  DObjPhysics_AdvanceClock(100);
  DObjPhysics_Update(obj);
  // The part belongs at 20, 0, 0, so this pulls the joint 40 units apart.
  const float far[3] = {20, 0, -40};
  Phys_ObjSetPosition(world, obj->physics->partBodies[1], far);
  // The clock has to move, since an update at an unchanged clock steps nothing.
  DObjPhysics_AdvanceClock(20);
  DObjPhysics_Update(obj);
  float p[3];
  Position(obj, 1, p);
  EXPECT_NEAR(p[0], 20, 0.5f);
  EXPECT_NEAR(p[2], 0, 0.5f);
}

TEST_F(DObjPhysicsTest, ARadiusPushFallsOffBetweenTheRadii) {
  struct Case {
    float distance;
    float share;
  };
  // Outer 100, inner 50: full strength inside 50, half at 75, nothing beyond 100.
  const Case cases[] = {{30, 1.0f}, {75, 0.5f}, {120, 0.0f}};
  int entnum = 30;
  for (const Case& c : cases) {
    DObj* obj = Obj({Model(2, {Part(1, false)})}, entnum++);
    const int world = DObjPhysics_GetWorld(obj);
    DObjPhysics_AdvanceClock(10);
    DObjPhysics_Update(obj);
    float p[3], v0[3], v1[3];
    Position(obj, 0, p);
    Velocity(obj, 0, v0);
    // Measured from the body rather than from the bone, because the part has already fallen a
    // little in the first step. At 75 the share is (100 - 75) / (100 - 50) = 0.5.
    const float centre[3] = {p[0] - c.distance, p[1], p[2]};
    const float direction[3] = {1, 0, 0};
    DObjPhysics_RadiusPush(obj, false, centre, 50, 100, direction, 3.0f, 4.0f, 0.0f, 0.0f, 0.0f);
    // The push changes the velocity at once, so no update is needed before reading it. Taking the
    // difference from v0 leaves out what the first step added.
    Phys_ObjGetLinearVelocity(world, obj->physics->partBodies[0], v1);
    // The impulse is share x 3 x 4 x (push scale 1) x mass: 12 x share of speed.
    EXPECT_NEAR(v1[0] - v0[0], 12.0f * c.share, 1e-3f) << c.distance;
    Com_ClientDObjFree(entnum - 1);
  }
}

TEST_F(DObjPhysicsTest, TheClockStopsWhilePausedAndAfterShutdown) {
  DObjPhysics_AdvanceClock(30);
  // Reading exactly 30 also shows that the clock began at 0, whatever earlier tests added to it.
  EXPECT_EQ(DObjPhysics_GetClock(), 30);
  Dvar_SetIntByHash(PHYS_DVAR_PAUSE, "", 1);
  DObjPhysics_AdvanceClock(30);
  EXPECT_EQ(DObjPhysics_GetClock(), 30);
  Dvar_SetIntByHash(PHYS_DVAR_PAUSE, "", 0);
  DObjPhysics_ShutdownAll();
  DObjPhysics_AdvanceClock(30);
  // Shutting down stops the clock but does not set it back.
  EXPECT_EQ(DObjPhysics_GetClock(), 30);
  // Inactive: a new instance gets no record.
  DObj* obj = Obj({Model(2, {Part(1, false)})});
  EXPECT_FALSE(DObj_HasPhysicsRecord(obj));
}

}  // namespace
