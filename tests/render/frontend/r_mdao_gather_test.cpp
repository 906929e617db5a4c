// The front end's ambient-shadow occluders: the world's static models and the frame's scene
// models placed as boxes for the view that has ambient shadows, once a frame each.

#include "render/frontend/r_mdao_gather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "anim/dobj.h"
#include "anim/skel_test_support.h"
#include "anim/xmodel_types.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/view/cg_view.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_smodel_select.h"
#include "render/resources/post/r_post_view.h"
#include "support/vid_config.h"

namespace {

// A volume record as the model asset stores it: bounds, the texture's size, no bone.
XModelImageRecord VolumeRecord(const float (&bounds)[6]) {
  GfxMdaoVolume v = {};
  std::memcpy(v.bounds, bounds, sizeof(v.bounds));
  v.dims[0] = v.dims[1] = v.dims[2] = 8;
  v.bone = -1;
  XModelImageRecord r;
  std::memcpy(&r, &v, sizeof(r));
  return r;
}

class MdaoGatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    // A long box: its x axis is twice its y, so a turned placement shows in the rows.
    records[0] = VolumeRecord({-32, -16, 0, 32, 16, 8});
    records[1] = VolumeRecord({-4, -4, 0, 4, 4, 4});
    withVolumes.imageRecords = records;
    withVolumes.imageRecordCount = 2;
    frame = std::make_unique<GfxBackEndData>();
    frame->occluders = R_GetOccluderData(0);
    scene = {2, 1000.0f, 900.0f, 1.0f, 0.5f};
    parms = {};
    parms.origin[0] = 8.0f;
    parms.axis[0][0] = parms.axis[1][1] = parms.axis[2][2] = 1.0f;  // looking along +x
    parms.tanHalfFovX = 1.0f;
    parms.tanHalfFovY = 0.75f;
  }
  void TearDown() override {
    R_EndMdaoView();
    R_LoadMdaoStaticModels(nullptr, 0);
    R_BeginMdaoSceneModels();
    Dvar_Shutdown();
  }
  GfxStaticModelInst Inst(float x, float y, const XModel* model, bool turned) {
    GfxStaticModelInst inst = {};
    inst.origin[0] = x;
    inst.origin[1] = y;
    inst.scale = 1.0f;
    inst.model = model;
    // Turned a quarter about z: x becomes y.
    const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float quarter[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    std::memcpy(inst.axis, turned ? quarter : axis, sizeof(inst.axis));
    return inst;
  }
  uint32_t Boxes() const { return frame->occluders->boxCount.load(); }

  XModelImageRecord records[2];
  XModel withVolumes = {};
  XModel withoutVolumes = {};
  std::unique_ptr<GfxBackEndData> frame;
  GfxSceneAmbientShadows scene;
  GfxViewParms parms;
};

// Which static models the view's bits name, where they stand and whether the scene has ambient
// shadows decide what is listed; a second gather of the same bits adds nothing.
TEST_F(MdaoGatherTest, TheCellBitsListTheVolumesOfTheMarkedStaticModelsOnce) {
  const GfxStaticModelInst insts[] = {
      Inst(100, 0, &withVolumes, false),     // 0: near, two volumes
      Inst(200, 0, &withoutVolumes, false),  // 1: no volumes
      Inst(5000, 0, &withVolumes, false),    // 2: past the occluders' reach
      Inst(300, 0, &withVolumes, true),      // 3: near, turned
  };
  R_LoadMdaoStaticModels(insts, 4);
  struct Case {
    const char* what;
    uint8_t level;
    uint32_t bits;  // most significant bit: model 0
    uint32_t boxes;
    uint32_t again;  // after a second gather of the same bits
  } const cases[] = {
      {"no model marked", 2, 0, 0, 0},
      {"the near model", 2, 0x80000000u, 2, 2},
      {"a model without volumes", 2, 0x40000000u, 0, 0},
      {"the near and the turned model", 2, 0x90000000u, 4, 4},
      // The far model's mark is taken before its distance test: a later walk passes it.
      {"the far model ends the walk before the turned one", 2, 0xB0000000u, 2, 4},
      {"no ambient shadows", 0, 0x90000000u, 0, 0},
  };
  for (const Case& c : cases) {
    scene.level = c.level;
    R_ResetCountB(frame->occluders);
    EXPECT_EQ(R_SetupMdaoView(0, &scene, &parms, frame.get()), c.level != 0) << c.what;
    EXPECT_EQ(R_GetCurrentMdaoView() != nullptr, c.level != 0) << c.what;
    R_GatherMdaoCellModels(&c.bits, 1);
    EXPECT_EQ(Boxes(), c.boxes) << c.what;
    R_GatherMdaoCellModels(&c.bits, 1);
    EXPECT_EQ(Boxes(), c.again) << c.what << ": the second gather";
    R_EndMdaoView();
    R_GatherMdaoCellModels(&c.bits, 1);
    EXPECT_EQ(Boxes(), c.again) << c.what << ": nothing after the view's jobs";
  }
}

// The box is placed about the view's origin with the model's turn: the long axis of the turned
// model runs along y.
TEST_F(MdaoGatherTest, ABoxFollowsItsModelsPlacementAboutTheViewOrigin) {
  const GfxStaticModelInst insts[] = {Inst(100, 20, &withVolumes, false), Inst(300, -20, &withVolumes, true)};
  R_LoadMdaoStaticModels(insts, 2);
  ASSERT_TRUE(R_SetupMdaoView(0, &scene, &parms, frame.get()));
  const uint32_t bits = 0xC0000000u;
  R_GatherMdaoCellModels(&bits, 1);
  ASSERT_EQ(Boxes(), 4u);
  struct Case {
    uint32_t box;
    float centre[3];
    float halfX[3];  // the first row: the model's x axis times its half extent
  } const cases[] = {
      {0, {92, 20, 4}, {32, 0, 0}},
      {1, {92, 20, 2}, {4, 0, 0}},
      {2, {292, -20, 4}, {0, 32, 0}},
  };
  for (const Case& c : cases) {
    const GfxMdaoBox& box = frame->occluders->boxes[c.box];
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(box.transform[k][3], c.centre[k], 1e-3f) << "box " << c.box << " centre " << k;
      EXPECT_NEAR(box.transform[0][k], c.halfX[k], 1e-3f) << "box " << c.box << " x row " << k;
    }
    EXPECT_FLOAT_EQ(box.fade, 0.5f) << "box " << c.box << ": within the fade start, the volume strength";
  }
}

// Scene models noted before the view is set up are listed by the frame's first view only, and
// each frame starts its list afresh.
TEST_F(MdaoGatherTest, TheFramesSceneModelsAreListedByItsFirstView) {
  R_LoadMdaoStaticModels(nullptr, 0);
  R_BeginMdaoSceneModels();
  XModel* parts[1] = {&withVolumes};
  DObj dobj = {};
  dobj.models = parts;
  dobj.numModels = 1;
  GfxEntityPose pose = {};
  pose.origin[0] = 200.0f;
  R_NoteMdaoSceneModel(&dobj, &pose, 5);
  // A model whose volume hangs on a bone the instance lacks is not placed by its origin.
  XModelImageRecord boned[1] = {VolumeRecord({-4, -4, 0, 4, 4, 4})};
  int16_t bone = 3;
  std::memcpy(boned[0].bytes0 + offsetof(GfxMdaoVolume, bone), &bone, sizeof(bone));
  XModel onBone = {};
  onBone.imageRecords = boned;
  onBone.imageRecordCount = 1;
  XModel* bonedParts[1] = {&onBone};
  DObj bonedDObj = {};
  bonedDObj.models = bonedParts;
  bonedDObj.numModels = 1;
  R_NoteMdaoSceneModel(&bonedDObj, &pose, 6);
  ASSERT_TRUE(R_SetupMdaoView(0, &scene, &parms, frame.get()));
  EXPECT_EQ(Boxes(), 2u);
  R_EndMdaoView();
  ASSERT_TRUE(R_SetupMdaoView(1, &scene, &parms, frame.get()));
  EXPECT_EQ(Boxes(), 2u) << "a second view adds nothing";
  EXPECT_EQ(R_GetCurrentMdaoView(), nullptr) << "nor do its jobs";
  R_EndMdaoView();
  R_BeginMdaoSceneModels();
  ASSERT_TRUE(R_SetupMdaoView(0, &scene, &parms, frame.get()));
  EXPECT_EQ(Boxes(), 0u) << "the next frame without the model";
}

// The view's side planes keep what the field of view shows and drop what lies beside it.
TEST_F(MdaoGatherTest, TheViewsSidePlanesBoundItsFieldOfView) {
  ASSERT_TRUE(R_SetupMdaoView(0, &scene, &parms, frame.get()));
  const GfxMdaoView* view = R_GetCurrentMdaoView();
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* what;
    float point[3];
    bool inside;
  } const cases[] = {
      {"ahead", {108, 0, 0}, true},
      {"ahead, near the left edge", {108, 95, 0}, true},
      {"past the left edge", {108, 105, 0}, false},
      {"past the right edge", {108, -105, 0}, false},
      {"near the top edge", {108, 0, 70}, true},
      {"past the top edge", {108, 0, 80}, false},
      {"past the bottom edge", {108, 0, -80}, false},
      {"behind", {-92, 0, 0}, false},
  };
  for (const Case& c : cases) {
    bool inside = true;
    for (const float* p : view->sidePlanes) {
      if (p[0] * c.point[0] + p[1] * c.point[1] + p[2] * c.point[2] + p[3] < 0.0f) inside = false;
    }
    EXPECT_EQ(inside, c.inside) << c.what;
  }
}

// The light set's "mdao" reaches the scene as the ambient-shadow level with its distances and
// strengths.
TEST(MdaoHandOverTest, TheLightSetsAmbientShadowsReachTheScene) {
  struct Case {
    int32_t mdao;
    uint8_t level;
  } const cases[] = {{0, 0}, {2, 2}, {7, 2}, {-1, 0}};
  for (const Case& c : cases) {
    CgSceneLightSet ls = {};
    ls.mdao = c.mdao;
    ls.mdaoOccluderCullDistance = 1200.0f;
    ls.mdaoOccluderFadeOutStartDistance = 800.0f;
    ls.mdaoCapsuleStrength = 0.25f;
    ls.mdaoVolumeStrength = 0.75f;
    auto def = std::make_unique<GfxSceneDef>();
    CG_HandLightSetToScene(&ls, def.get());
    EXPECT_EQ(def->ambientShadows.level, c.level) << c.mdao;
    EXPECT_EQ(def->ambientShadows.cullDistance, 1200.0f);
    EXPECT_EQ(def->ambientShadows.fadeStartDistance, 800.0f);
    EXPECT_EQ(def->ambientShadows.capsuleStrength, 0.25f);
    EXPECT_EQ(def->ambientShadows.volumeStrength, 0.75f);
  }
}

// The light set's occlusion values reach the view's level block through the scene whether its
// ambient shadows are on or not; the ambient-shadow level only while their targets are made.
TEST(MdaoHandOverTest, TheLevelsOcclusionValuesComeWithOrWithoutItsAmbientShadows) {
  struct Case {
    int32_t mdao;
    uint32_t features;
    uint8_t level;
  } const cases[] = {{0, 0, 0}, {2, 0, 2}, {2, 0x10, 0}};
  for (const Case& c : cases) {
    q7test::PublishSceneConfig(640, 480, c.features);
    CgSceneLightSet ls = {};
    ls.mdao = c.mdao;
    ls.aoDiminish = 0.5f;
    ls.ssaoStrength = 3.0f;
    ls.ssaoPower = 2.0f;
    ls.ssaoMinStrengthDepth = 10.0f;
    ls.ssaoInverseDepthRange = 0.05f;
    ls.ssaoWidth = 36.0f / 720.0f;
    ls.ssaoGapFalloff = 0.25f;
    ls.ssaoGradientFalloff = 0.05f;
    ls.ssaoFadeDepth = 2500.0f;
    ls.ssaoRejectDepth = 2000.0f;
    ls.hemiAoStrength = 0.5f;
    ls.hemiAoPower = 1.5f;
    ls.hemiAoRejectionFalloff = 0.25f;
    auto def = std::make_unique<GfxSceneDef>();
    CG_HandLightSetToScene(&ls, def.get());
    GfxViewOcclusion level;
    std::memset(&level, 0xCD, sizeof(level));
    R_LevelOcclusionOfScene(def.get(), &level);
    const std::string what = std::to_string(c.mdao) + " " + std::to_string(c.features);
    EXPECT_EQ(level.ambientShadows, c.level) << what;
    EXPECT_EQ(level.intensity, 3.0f) << what;
    EXPECT_EQ(level.luminanceScale, 0.5f) << what;
    EXPECT_EQ(level.p0, 2.0f) << what;
    EXPECT_FLOAT_EQ(level.radius, 36.0f) << what;
    EXPECT_EQ(level.a, 0.05f) << what << ": the strength ramp's scale";
    EXPECT_EQ(level.b, 10.0f) << what << ": where the ramp starts";
    EXPECT_FLOAT_EQ(level.g, 36.0f) << what << ": the rejection's pixel scale";
    EXPECT_EQ(level.c, 0.25f) << what;
    EXPECT_EQ(level.d, 0.05f) << what;
    EXPECT_EQ(level.e, 2500.0f) << what;
    EXPECT_EQ(level.f, 2000.0f) << what;
    EXPECT_EQ(level.hemiIntensity, 0.5f) << what;
    EXPECT_EQ(level.hemiValues[0], 1.5f) << what;
    EXPECT_EQ(level.hemiValues[1], 0.25f) << what;
    EXPECT_EQ(level.hemi, 0) << what << ": the compute occlusion's switch is no light-set value";
  }
  q7test::PublishSceneConfig(640, 480);
}

// A light set with no occlusion width still leaves the rejection a pixel scale to divide by.
TEST(MdaoHandOverTest, NoOcclusionWidthLeavesTheRejectionsPixelScaleAboveZero) {
  CgSceneLightSet ls = {};
  ls.ssaoWidth = 0.0f;
  auto def = std::make_unique<GfxSceneDef>();
  CG_HandLightSetToScene(&ls, def.get());
  GfxViewOcclusion level;
  R_LevelOcclusionOfScene(def.get(), &level);
  EXPECT_GT(level.g, 0.0f);
}

// An animated instance of a chain of three bones (x = 0, 10, 20 in the bind pose) whose first
// bone turns a quarter left: a volume hung on the last bone follows the posed bone, not the
// bind pose nor the entity's placement; one without a bone follows the entity; a hidden model
// darkens nothing.
class MdaoAnimatedGatherTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    GfxMdaoVolume onBone = {{18, -1, -1, 22, 1, 1}, {8, 8, 8}, 2, nullptr};  // long along x
    GfxMdaoVolume onModel = {{-1, -1, 0, 1, 1, 4}, {8, 8, 8}, -1, nullptr};
    std::memcpy(&records_[0], &onBone, sizeof(onBone));
    std::memcpy(&records_[1], &onModel, sizeof(onModel));
    model_ = BuildChainModel({"mdao_chain", "m", 3});
    model_->imageRecords = records_;
    model_->imageRecordCount = 2;
    obj_ = ClientObj(nullptr, 5, model_);
    buffer_.Attach(obj_, CL_GetSkeletonFrameStamp());
    uint32_t bones[8] = {};
    AllBones(bones, 3);
    const float yaw90[3] = {0, 90, 0};
    DObj_SetControlRotation(obj_, bones, 1, yaw90);
    // The skeleton lies about the scene origin, the entity stands on it.
    const float origin[3] = {100, 0, 0};
    R_SetSkinningOrigins(origin, origin);
    pose_.origin[0] = 100.0f;
    frame_ = std::make_unique<GfxBackEndData>();
    frame_->occluders = R_GetOccluderData(0);
    scene_ = {2, 1000.0f, 900.0f, 1.0f, 0.5f};
    parms_ = {};
    parms_.origin[0] = 8.0f;
    parms_.axis[0][0] = parms_.axis[1][1] = parms_.axis[2][2] = 1.0f;
    parms_.tanHalfFovX = 1.0f;
    parms_.tanHalfFovY = 0.75f;
    R_LoadMdaoStaticModels(nullptr, 0);
    R_BeginMdaoSceneModels();
  }
  void TearDown() override {
    R_EndMdaoView();
    R_BeginMdaoSceneModels();
    AnimTest::TearDown();
  }

  XModelImageRecord records_[2];
  XModel* model_ = nullptr;
  DObj* obj_ = nullptr;
  SkelBuffer buffer_;
  GfxEntityPose pose_ = {};
  std::unique_ptr<GfxBackEndData> frame_;
  GfxSceneAmbientShadows scene_;
  GfxViewParms parms_;
};

TEST_F(MdaoAnimatedGatherTest, AVolumeOnABoneFollowsThePosedBone) {
  struct Case {
    const char* what;
    bool hidden;
    uint32_t boxes;
  } const cases[] = {{"posed", false, 2}, {"its model hidden", true, 0}};
  for (const Case& c : cases) {
    uint32_t hide[8] = {};
    if (c.hidden) DObj_SetBone(hide, 0);
    DObj_SetHidePartBits(obj_, hide);
    R_BeginMdaoSceneModels();
    R_NoteMdaoSceneModel(obj_, &pose_, 5);
    ASSERT_TRUE(R_SetupMdaoView(0, &scene_, &parms_, frame_.get())) << c.what;
    R_EndMdaoView();
    ASSERT_EQ(frame_->occluders->boxCount.load(), c.boxes) << c.what;
    if (!c.boxes) continue;
    // Bone 2 stands 10 left of bone 1 (x 10), turned with it: the box's long x row runs along
    // y; the box about the view's origin (8, 0, 0).
    const GfxMdaoBox& bone = frame_->occluders->boxes[0];
    const float centre[3] = {102, 10, 0}, longRow[3] = {0, 2, 0};
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(bone.transform[k][3], centre[k], 1e-3f) << "centre " << k;
      EXPECT_NEAR(bone.transform[0][k], longRow[k], 1e-3f) << "x row " << k;
    }
    const GfxMdaoBox& model = frame_->occluders->boxes[1];
    const float modelCentre[3] = {92, 0, 2};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(model.transform[k][3], modelCentre[k], 1e-3f) << "model centre " << k;
  }
}

}  // namespace
