// Ragdoll instances on the project's definition and a humanoid: the way from a request to
// simulation, failures, sharing, the caps, the hit's motion, freezing and riding, explosions
// and the skeleton written back.
#include <cmath>

#include "ragdoll_test_support.h"

namespace {

constexpr int kDef = 1;

class RagdollInstanceTest : public RagdollTest {
 protected:
  void SetUp() override {
    RagdollTest::SetUp();
    ExecRagdollConfig();
  }
  static RagdollInstance* Instance(int handle) { return Ragdoll_GetInstance(handle); }
  // Frames until the ragdoll reaches the state, at most limit frames.
  static bool RunUntil(int handle, int state, int limit = 20) {
    for (int i = 0; i < limit && Instance(handle)->state != state; i++) Frame();
    return Instance(handle)->state == state;
  }
  static float Speed(const RagdollInstance* r, int bone) {
    float v[3];
    Phys_ObjGetLinearVelocity(PHYS_WORLD_RAGDOLL, r->bones[bone].body, v);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
};

TEST_F(RagdollInstanceTest, ARequestGoesFromTheModelThroughTwoSamplesToSimulation) {
  Spawn(300);
  const int before = BodyCount(PHYS_WORLD_RAGDOLL);
  const int handle = Ragdoll_Create(0, 300, kDef, false, false, 0, nullptr);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Instance(handle)->state, RAGDOLL_STATE_WAIT_MODEL);
  float position[3];
  EXPECT_FALSE(Ragdoll_GetPosition(handle, position));
  Frame();  // the model's bones are found and the first sample taken
  EXPECT_EQ(Instance(handle)->state, RAGDOLL_STATE_SAMPLE);
  Frame();  // the second sample: bodies and joints
  EXPECT_GE(Instance(handle)->state, RAGDOLL_STATE_START);
  EXPECT_EQ(Instance(handle)->sampleInterval, 50u);
  EXPECT_EQ(BodyCount(PHYS_WORLD_RAGDOLL), before + 11);
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
  // The pelvis body starts at the pelvis of the standing figure and falls.
  ASSERT_TRUE(Ragdoll_GetPosition(handle, position));
  EXPECT_NEAR(position[0], 0.0f, 1.0f);
  EXPECT_LT(position[2], 40.5f);
  EXPECT_GT(position[2], 20.0f);
  Ragdoll_Release(handle);
  EXPECT_EQ(Instance(handle)->refCount, 0);
  EXPECT_EQ(BodyCount(PHYS_WORLD_RAGDOLL), before);
}

TEST_F(RagdollInstanceTest, RequestsThatCannotStartFail) {
  // A model without one of the bones: back to idle once it has waited more than 3 frames.
  Spawn(301, BuildHumanoid("j_knee_ri"));
  int handle = Ragdoll_Create(0, 301, kDef, false, false, 0, nullptr);
  ASSERT_NE(handle, 0);
  Frame(4);
  EXPECT_EQ(Instance(handle)->state, RAGDOLL_STATE_WAIT_MODEL);
  Frame();
  EXPECT_EQ(Instance(handle)->state, RAGDOLL_STATE_IDLE);
  // An empty definition cannot be resolved.
  EXPECT_EQ(Ragdoll_Create(0, 301, 0, false, false, 0, nullptr), 0);
  // A first body inside solid.
  Spawn(302);
  cg_.staticTrace = [](const float*, const float*, RagdollTrace* t) { t->startSolid = true; };
  const int before = BodyCount(PHYS_WORLD_RAGDOLL);
  handle = Ragdoll_Create(0, 302, kDef, false, false, 0, nullptr);
  Frame(2);
  EXPECT_EQ(Instance(handle)->state, RAGDOLL_STATE_IDLE);
  EXPECT_EQ(BodyCount(PHYS_WORLD_RAGDOLL), before);
}

TEST_F(RagdollInstanceTest, SharedRequestsCountReferences) {
  Spawn(303);
  const int a = Ragdoll_Create(0, 303, kDef, false, true, 0, nullptr);
  const int b = Ragdoll_Create(0, 303, kDef, false, true, 0, nullptr);
  const int c = Ragdoll_Create(0, 303, kDef, false, false, 0, nullptr);
  ASSERT_NE(a, 0);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(Instance(a)->refCount, 2);
  EXPECT_EQ(Instance(a)->shared, 1);
  Ragdoll_Release(a);
  EXPECT_EQ(Instance(a)->refCount, 1);
  Ragdoll_Release(a);
  EXPECT_EQ(Instance(a)->refCount, 0);
}

TEST_F(RagdollInstanceTest, TheCapsAndTheTableLimitRequests) {
  EXPECT_EQ(Dvar_GetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING), 32);
  EXPECT_EQ(Dvar_GetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING_2), 32);
  Dvar_SetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING_2, "", 2);
  const int h1 = Ragdoll_Create(0, (Spawn(310), 310), kDef, false, false, 0, nullptr);
  const int h2 = Ragdoll_Create(0, (Spawn(311), 311), kDef, false, false, 0, nullptr);
  Frame(3);
  ASSERT_EQ(Ragdoll_CountSimulating(), 2);
  EXPECT_EQ(Ragdoll_Create(0, (Spawn(312), 312), kDef, false, false, 0, nullptr), 0);
  Ragdoll_Release(h1);
  EXPECT_NE(Ragdoll_Create(0, 312, kDef, false, false, 0, nullptr), 0);
  Ragdoll_Release(h2);
  Dvar_SetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING_2, "", 32);
  // Ragdolls waiting for a model count against the 64 slots, not the caps.
  Ragdoll_ClearInstances();
  for (int i = 0; i < RAGDOLL_MAX_INSTANCES; i++) ASSERT_NE(Ragdoll_Create(0, 1000 + i, kDef, false, false, 0, nullptr), 0);
  EXPECT_EQ(Ragdoll_Create(0, 2000, kDef, false, false, 0, nullptr), 0);
}

TEST_F(RagdollInstanceTest, AHitDrivesItsBoneAtJustUnderAFifthOfTheHitVelocity) {
  Spawn(320);
  const float hit[3] = {0, 500, 0};
  const int handle = Ragdoll_Create(0, 320, kDef, false, false, 4 /* torso_upper */, hit);
  RagdollInstance* r = Instance(handle);
  Ragdoll_Update(r, 50);  // to sampling
  Ragdoll_Update(r, 50);  // bodies made with the hit's motion; the world does not step here
  ASSERT_GE(r->state, RAGDOLL_STATE_START);
  EXPECT_FLOAT_EQ(Speed(r, 1), 500.0f * 0.19999999f);
  for (int b = 0; b < r->boneCount; b++) {
    if (b != 1) {
      EXPECT_FLOAT_EQ(Speed(r, b), 500.0f * 0.8f / 10.0f) << b;
    }
  }
}

TEST_F(RagdollInstanceTest, TheAnimationsMotionCarriesIntoTheBodies) {
  DObj* obj = Spawn(321);
  const int handle = Ragdoll_Create(0, 321, kDef, false, false, 0, nullptr);
  RagdollInstance* r = Instance(handle);
  Ragdoll_Update(r, 50);  // the first sample
  // The whole figure moves 10 units along x between the samples, 50 ms apart: 200 units/s.
  for (int b = 0; b < obj->numBones; b++) DObj_GetSkelMatrices(obj)[b].trans[0] += 10.0f;
  Ragdoll_Update(r, 50);
  ASSERT_GE(r->state, RAGDOLL_STATE_START);
  for (int b = 0; b < r->boneCount; b++) {
    float v[3];
    Phys_ObjGetLinearVelocity(PHYS_WORLD_RAGDOLL, r->bones[b].body, v);
    EXPECT_NEAR(v[0], 200.0f, 1e-2f) << b;
  }
}

TEST_F(RagdollInstanceTest, AMotionlessRagdollFreezesAfterTheFreezeTimeAndRidesWhatItLiesOn) {
  Spawn(330);
  cg_.entities[200] = {};
  cg_.boxTrace = [](const float*, const float*, RagdollTrace* t) {
    t->fraction = 0.5f;
    t->normal[2] = 1.0f;
    t->entity = 200;
  };
  // Drifting slowly without gravity, awake: below the motion threshold, so motionless.
  Dvar_SetFloatByHash(PHYS_DVAR_RAGDOLL_GRAVITY, "", 0.0f);
  const float drift[3] = {20, 0, 0};
  const int handle = Ragdoll_Create(0, 330, kDef, false, false, 4, drift);
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
  RagdollInstance* r = Instance(handle);
  for (int b = 0; b < r->boneCount; b++) Phys_ObjDisableSleep(PHYS_WORLD_RAGDOLL, r->bones[b].body);
  while (r->stateMsec <= 4500 && r->state == RAGDOLL_STATE_SIMULATE) Frame();
  EXPECT_EQ(r->state, RAGDOLL_STATE_SIMULATE);
  EXPECT_EQ(r->stateMsec, 4550u);
  const int bodies = BodyCount(PHYS_WORLD_RAGDOLL);
  Frame();
  ASSERT_EQ(r->state, RAGDOLL_STATE_FROZEN);
  EXPECT_EQ(BodyCount(PHYS_WORLD_RAGDOLL), bodies - 11);
  EXPECT_EQ(r->restingEntity, 200);
  // The entity moves: the frozen pose goes with it.
  float before[3], after[3];
  ASSERT_TRUE(Ragdoll_GetPosition(handle, before));
  cg_.entities[200].origin[0] = 30.0f;
  Frame();
  ASSERT_TRUE(Ragdoll_GetPosition(handle, after));
  EXPECT_NEAR(after[0] - before[0], 30.0f, 1e-3f);
  EXPECT_NEAR(after[2], before[2], 1e-3f);
  // Another entity, or the same number of another local client, going leaves it riding.
  Ragdoll_EntityRemoved(0, 201);
  Ragdoll_EntityRemoved(1, 200);
  EXPECT_EQ(r->restingEntity, 200);
  Ragdoll_EntityRemoved(0, 200);
  EXPECT_EQ(r->restingEntity, RAGDOLL_NO_ENTITY);
  // Woken near its pelvis it simulates again.
  Ragdoll_WakeNear(after, 10.0f);
  EXPECT_EQ(r->state, RAGDOLL_STATE_SIMULATE);
  EXPECT_EQ(BodyCount(PHYS_WORLD_RAGDOLL), bodies);
  Dvar_SetFloatByHash(PHYS_DVAR_RAGDOLL_GRAVITY, "", -800.0f);
}

TEST_F(RagdollInstanceTest, AMovingRagdollNeverFreezes) {
  Spawn(331);
  const int handle = Ragdoll_Create(0, 331, kDef, false, false, 0, nullptr);
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
  Frame(6000 / 50);  // falling with nothing below it
  EXPECT_EQ(Instance(handle)->state, RAGDOLL_STATE_SIMULATE);
  EXPECT_GT(Instance(handle)->stateMsec, 4500u);
}

TEST_F(RagdollInstanceTest, ExplosionsPushInReachAndWaitForRagdollsThatDoNotSimulateYet) {
  Spawn(340);
  const int handle = Ragdoll_Create(0, 340, kDef, false, false, 0, nullptr);
  Frame();
  ASSERT_EQ(Instance(handle)->state, RAGDOLL_STATE_SAMPLE);
  const float origin[3] = {-50, 0, 40};
  Ragdoll_Explosion(0, false, origin, 0, 0, nullptr, 1.0f, false);  // no radius: nothing
  EXPECT_EQ(Ragdoll_CountQueuedExplosions(0), 0);
  Ragdoll_Explosion(0, false, origin, 10, 200, nullptr, 1.0f, false);
  EXPECT_EQ(Ragdoll_CountQueuedExplosions(0), 1);
  Ragdoll_Frame(0);
  Ragdoll_FlushQueuedExplosions(0);
  Phys_FlushWorkerJobs();
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
  RagdollInstance* r = Instance(handle);
  // Applied once it simulates: the push comes from -x, so the pelvis moves along +x.
  EXPECT_EQ(Ragdoll_CountQueuedExplosions(0), 0);
  float v[3];
  Phys_ObjGetLinearVelocity(PHYS_WORLD_RAGDOLL, r->bones[0].body, v);
  EXPECT_GT(v[0], 10.0f);
  // A full queue loses further pushes.
  Ragdoll_Release(handle);
  Spawn(341);
  const int waiting = Ragdoll_Create(0, 341, kDef, false, false, 0, nullptr);
  for (int i = 0; i < RAGDOLL_EXPLOSION_QUEUE + 3; i++) Ragdoll_Explosion(0, false, origin, 10, 200, nullptr, 1, false);
  EXPECT_EQ(Ragdoll_CountQueuedExplosions(0), RAGDOLL_EXPLOSION_QUEUE);
  // Released before it simulates: the queued pushes are dropped.
  Ragdoll_Release(waiting);
  Ragdoll_FlushQueuedExplosions(0);
  EXPECT_EQ(Ragdoll_CountQueuedExplosions(0), 0);
}

TEST_F(RagdollInstanceTest, AFlatExplosionReachesAcrossHeight) {
  Spawn(342);
  const int handle = Ragdoll_Create(0, 342, kDef, false, false, 0, nullptr);
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
  RagdollInstance* r = Instance(handle);
  float p[3];
  ASSERT_TRUE(Ragdoll_GetPosition(handle, p));
  // 90 units above the pelvis with an outer radius of 100: out of reach in 3-D...
  const float above[3] = {p[0], p[1], p[2] + 150.0f};
  r->stateMsec = 1234;
  Ragdoll_Explosion(0, false, above, 0, 100, nullptr, 1.0f, false);
  EXPECT_EQ(r->stateMsec, 1234u);
  // ... but in reach of a flat one, which then weighs each body in 3-D (all beyond 100: no push).
  float v0[3], v1[3];
  Phys_ObjGetLinearVelocity(PHYS_WORLD_RAGDOLL, r->bones[0].body, v0);
  Ragdoll_Explosion(0, true, above, 0, 100, nullptr, 1.0f, false);
  EXPECT_EQ(r->stateMsec, 0u);
  Phys_ObjGetLinearVelocity(PHYS_WORLD_RAGDOLL, r->bones[0].body, v1);
  for (int i = 0; i < 3; i++) EXPECT_EQ(v1[i], v0[i]);
}

TEST_F(RagdollInstanceTest, TheSimulatedPoseIsWrittenIntoTheSkeleton) {
  DObj* obj = Spawn(350);
  const int handle = Ragdoll_Create(0, 350, kDef, false, false, 0, nullptr);
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
  Frame(5);
  const int handles[2] = {handle, 0};
  DObjAnimMat* mats = DObj_GetSkelMatrices(obj);
  const RagdollInstance* r = Instance(handle);
  const DObjAnimMat untouched = mats[r->bones[0].modelBone];
  Ragdoll_WriteSkeleton(handles, obj, mats, nullptr);  // without the external-pose flag: nothing
  EXPECT_EQ(mats[r->bones[0].modelBone].trans[2], untouched.trans[2]);
  obj->externalPose = 1;
  Ragdoll_WriteSkeleton(handles, obj, mats, nullptr);
  float p[3];
  ASSERT_TRUE(Ragdoll_GetPosition(handle, p));
  const DObjAnimMat& pelvis = mats[r->bones[0].modelBone];
  for (int i = 0; i < 3; i++) EXPECT_EQ(pelvis.trans[i], p[i]);
  const float* q = pelvis.quat;
  EXPECT_NEAR(pelvis.transWeight * (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), 2.0f, 1e-4f);
  // A base-lerp hand hangs on its forearm: it stays the forearm's length from it.
  const DObjAnimMat& forearm = mats[r->bones[4].modelBone];
  const DObjAnimMat& hand = mats[r->baseLerpBones[0].modelBone];
  const float d[3] = {hand.trans[0] - forearm.trans[0], hand.trans[1] - forearm.trans[1], hand.trans[2] - forearm.trans[2]};
  EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 11.0f, 0.01f);
}

TEST_F(RagdollInstanceTest, EditingTheDefinitionRestartsRunningRagdolls) {
  Spawn(360);
  const int handle = Ragdoll_Create(0, 360, kDef, false, false, 0, nullptr);
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
  const int bodies = BodyCount(PHYS_WORLD_RAGDOLL);
  Cmd_ExecuteString(0, 0, "ragdoll_clear 2");
  EXPECT_EQ(Instance(handle)->state, RAGDOLL_STATE_WAIT_MODEL);
  EXPECT_EQ(BodyCount(PHYS_WORLD_RAGDOLL), bodies - 11);
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
}

TEST_F(RagdollInstanceTest, TheGameModeSwitchThrowsCorpsesWith60000) {
  Dvar_RegisterBool(RAGDOLL_DVAR_GAME_MODE, "", false, 0x480);
  Spawn(380);
  const int handle = Ragdoll_Create(0, 380, kDef, false, false, 0, nullptr);
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
  const RagdollInstance* r = Instance(handle);
  float p[3];
  ASSERT_TRUE(Ragdoll_GetPosition(handle, p));
  // Everything inside the inner radius, pushed along +y: each body gets strength / 11 of impulse.
  const float direction[3] = {0, 1, 0};
  auto push = [&](bool mode) {
    Dvar_SetBoolByHash(RAGDOLL_DVAR_GAME_MODE, "", mode);
    float v0[3], v1[3];
    Phys_ObjGetLinearVelocity(PHYS_WORLD_RAGDOLL, r->bones[0].body, v0);
    Ragdoll_Explosion(0, false, p, 500, 600, direction, 1.0f, false);
    Phys_ObjGetLinearVelocity(PHYS_WORLD_RAGDOLL, r->bones[0].body, v1);
    return v1[1] - v0[1];
  };
  const float normal = push(false);
  const float mode = push(true);
  Dvar_SetBoolByHash(RAGDOLL_DVAR_GAME_MODE, "", false);
  // The pelvis weighs 14 and the upward bias of 0.8 tilts the push: y is 1 / sqrt(1.64) of it.
  const float tilt = 1.0f / std::sqrt(1.64f);
  EXPECT_NEAR(normal, 18000.0f / 11.0f / 14.0f * tilt, 0.5f);
  EXPECT_NEAR(mode, 60000.0f / 11.0f / 14.0f * tilt, 0.5f);
  EXPECT_EQ(Dvar_GetFloatByHash(RAGDOLL_DVAR_EXPLODE_STRENGTH), 18000.0f);
}

TEST_F(RagdollInstanceTest, AJointWithoutLimitsGetsAQuarterTurnEachWayAndShapeNGetsNoFixture) {
  Cmd_ExecuteString(0, 0, "ragdoll_bone 0 j_mainroot j_spineupper 7 0.5 14 0.6 -1 0 cap 0");
  Cmd_ExecuteString(0, 0, "ragdoll_bone 0 j_spineupper none 8 0.5 12 0.6 0 0 none");
  Cmd_ExecuteString(0, 0, "ragdoll_joint 0 1 hinge");
  Spawn(370);
  const int handle = Ragdoll_Create(0, 370, 0, false, false, 0, nullptr);
  ASSERT_TRUE(RunUntil(handle, RAGDOLL_STATE_SIMULATE));
  const RagdollJointDef& joint = Ragdoll_GetDef(0)->joints[0];
  ASSERT_EQ(joint.limitCount, 1u);
  EXPECT_EQ(joint.limits[0].axis[2], 1.0f);
  EXPECT_FLOAT_EQ(joint.limits[0].minAngle, -1.5707964f);
  EXPECT_FLOAT_EQ(joint.limits[0].maxAngle, 1.5707964f);
  const RagdollInstance* r = Instance(handle);
  EXPECT_EQ(FixtureCount(Phys_ToLibraryBody(r->bones[0].body)), 1);
  EXPECT_EQ(FixtureCount(Phys_ToLibraryBody(r->bones[1].body)), 0);
  EXPECT_FALSE(wqHandle_Equal(r->joints[0], wqJointHandle{}));
}

}  // namespace
