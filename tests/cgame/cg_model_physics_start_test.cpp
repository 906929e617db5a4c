// The physics parts of client model instances as the client game's life gives them: start-up
// opens the pool, each client frame moves the parts' clock, a map restart gives the instances
// that exist fresh records, and shutdown takes them all back before the worlds go.

#include <gtest/gtest.h>

#include "anim/dobj.h"
#include "cgame/cg_main.h"
#include "client/cl_main.h"
#include "physics/phys_dobj.h"
#include "cg_model_physics_fixture.h"

namespace {

class ModelPhysicsStartTest : public q7test::ModelPhysicsFixture {};

TEST_F(ModelPhysicsStartTest, APartPushedAfterStartUpSwingsItsBoneOnTheNextFrame) {
  struct Case {
    const char* what;
    int msec;
    bool swings;
  };
  const Case cases[] = {
      {"a frame's time steps the part and the bone follows it", 50, true},
      {"no time passed: nothing steps", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_InitClientGame(0, 1, 0, 0);
    DObj* obj = Instance();
    ASSERT_TRUE(DObj_HasPhysicsRecord(obj)) << "start-up opens the pool";
    Pose(obj);
    const float bind = skel_.mats[2].trans[1];
    float point[3];
    for (int i = 0; i < 3; i++) point[i] = skel_.mats[2].trans[i];
    const float sideways[3] = {0, 1, 0};
    DObjPhysics_PushPart(obj, 0, 2, point, sideways, 200.0f);
    CL_RunClientFrame(c.msec, c.msec * 0.001f);
    Pose(obj);
    // At most 200 units a second for 50 ms.
    const float moved = skel_.mats[2].trans[1] - bind;
    if (c.swings) {
      EXPECT_GT(moved, 1.0f);
      EXPECT_LE(moved, 10.0f);
    } else {
      EXPECT_EQ(moved, 0.0f);
    }
    Com_ClientDObjFree(q7test::kPartsEntity);
    CG_ShutdownClientGame(0);
  }
}

TEST_F(ModelPhysicsStartTest, MapRestartRenewsTheRecordsAndShutdownTakesThemBack) {
  CG_InitClientGame(0, 1, 0, 0);
  DObj* obj = Instance();
  ASSERT_TRUE(DObj_HasPhysicsRecord(obj));
  Pose(obj);
  const int world = DObjPhysics_GetWorld(obj);
  CG_ResetForMapRestart(0, 1);
  ASSERT_TRUE(DObj_HasPhysicsRecord(obj)) << "the restart rebuilds the instance's record";
  EXPECT_EQ(obj->physics->lastStepTime, -1) << "a fresh record: its first step snaps to the animation";
  EXPECT_EQ(DObjPhysics_GetWorld(obj), world);
  CG_ShutdownClientGame(0);
  EXPECT_FALSE(DObj_HasPhysicsRecord(obj)) << "no record outlives the worlds its bodies live in";
  Com_ClientDObjFree(q7test::kPartsEntity);
  EXPECT_FALSE(DObj_HasPhysicsRecord(Instance())) << "no record until the next start-up";
}

}  // namespace
