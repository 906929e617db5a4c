// The physics parts of client model instances as the client game's life gives them: start-up
// opens the pool, each client frame moves the parts' clock, a map restart gives the instances
// that exist fresh records, and shutdown takes them all back before the worlds go.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/skel_test_support.h"
#include "anim/xanim.h"
#include "cgame/cg_killcam.h"
#include "cgame/cg_main.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "net/net_const_strings.h"
#include "physics/phys_dobj.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
#include "support/anim_test_assets.h"
#include "support/level_effect_tables.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"

namespace {

constexpr int kEntity = 12;

class ModelPhysicsStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    static const bool physics = (Phys_Startup(), true);
    (void)physics;
    Phys_Init();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", true);
    db_.Start();
    q7test::RegisterLevelEffectTables(&tables_);
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    preset_.mass = 2.0f;
    preset_.pushStrength = 1.0f;
  }
  void TearDown() override {
    Com_ClientDObjFree(kEntity);
    DObjPhysics_ShutdownAll();
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    db_.Stop();
  }

  // A chain of three bones: the root follows the animation, the last bone's part dangles.
  DObj* Instance() {
    static std::vector<XModelPhysicsPart> parts;
    XModel* model = BuildChainModel({"parts", "m" + std::to_string(models_++) + "_", 3});
    parts = {{nullptr, nullptr, nullptr, 1.0f, 0, 255, {}}, {&preset_, nullptr, nullptr, 0.0f, 2, 255, {}}};
    model->physicsParts = parts.data();
    model->physicsPartCount = static_cast<uint8_t>(parts.size());
    model->physPreset = &preset_;
    DObjModelEntry entry = {};
    entry.model = model;
    DObj* obj = Com_ClientDObjCreate(&entry, 1, nullptr, kEntity);
    skel_.Attach(obj, ++stamp_);
    return obj;
  }
  // The skeleton as a frame computes it: the bind pose, then the parts' step.
  void Pose(DObj* obj) {
    skel_.Attach(obj, ++stamp_);
    uint32_t all[8];
    AllBones(all, obj->numBones);
    DObj_CalcBaseSkel(obj, all);
    DObjPhysics_Update(obj);
  }

  q7test::ClientFeed feed_;
  q7test::LevelEffectTables tables_;
  TestAssetDatabase db_;
  PhysPreset preset_{};
  SkelBuffer skel_;
  int models_ = 0;
  uint32_t stamp_ = 0;
};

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
    Com_ClientDObjFree(kEntity);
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
  Com_ClientDObjFree(kEntity);
  EXPECT_FALSE(DObj_HasPhysicsRecord(Instance())) << "no record until the next start-up";
}

}  // namespace
