#pragma once
// Client start-up with a model instance whose skeleton has physics parts: a chain of three
// bones, the root following the animation and the last one dangling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/skel_test_support.h"
#include "anim/xanim.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/killcam/cg_killcam.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "net/net_const_strings.h"
#include "physics/phys_dobj.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
#include "support/anim_test_assets.h"
#include "support/level_effect_tables.h"

namespace q7test {

constexpr int kPartsEntity = 12;

class ModelPhysicsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    q7test::CgFreshPhysics();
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
    // The skeleton's points are the world's: no scene origin an earlier frame or test set.
    const float worldOrigin[3] = {};
    CG_SetSceneOrigin(worldOrigin);
  }
  void TearDown() override {
    Com_ClientDObjFree(kPartsEntity);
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
    DObj* obj = Com_ClientDObjCreate(&entry, 1, nullptr, kPartsEntity);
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

}  // namespace q7test
