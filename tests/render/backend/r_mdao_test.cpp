#include "render/backend/r_mdao.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/config/dvar.h"
#include "render/frontend/r_warnings.h"

namespace {

class MdaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterFloat(R_DVAR_HASH_MDAO_RADIUS_SCALE, "", 10.0f, 1.0f, 50.0f, 0);
    Dvar_RegisterFloat(R_DVAR_HASH_MDAO_MIN_VOLUME, "", 50.0f, 25.0f, 16384.0f, 0);
    view_ = {};
    view_.occlusionDistance = 1000.0f;
    view_.fadeStart = 900.0f;
    view_.strength = 0.75f;
    // Every side plane faces +x: the view looks down +x.
    for (auto& p : view_.sidePlanes) p[0] = 1.0f;
    record_ = std::make_unique<GfxMdaoOccluders>();
    R_ResetMdaoOccluders(record_.get(), &view_);
  }
  void TearDown() override {
    R_SetMdaoStaticModels(nullptr, 0);
    Dvar_Shutdown();
  }
  GfxMdaoView view_;
  std::unique_ptr<GfxMdaoOccluders> record_;
};

TEST_F(MdaoTest, FadeRunsFromStrengthToNone) {
  struct Case {
    float x;
    bool added;
    float fade;
  } cases[] = {{100, true, 0.25f}, {900, true, 0.25f}, {950, true, 0.625f}, {1000, true, 1.0f}, {1000.5f, false, 0}};
  for (const Case& c : cases) {
    const float pos[3] = {c.x, 0, 0};
    float fade = -1;
    EXPECT_EQ(R_MdaoDistanceFade(&view_, pos, &fade), c.added) << c.x;
    if (c.added) {
      EXPECT_NEAR(fade, c.fade, 1e-5f) << c.x;
    }
  }
}

TEST_F(MdaoTest, TheHundredAndTwentyNinthBoxIsDropped) {
  const float origin[3] = {100, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  const float bounds[6] = {-2, -4, -6, 2, 4, 10};
  const uint16_t dims[3] = {8, 4, 16};
  for (uint32_t i = 0; i <= R_MDAO_MAX_BOXES; i++) R_AddMdaoBox(record_.get(), &view_, origin, x, y, z, bounds, dims, 0.5f, nullptr);
  EXPECT_EQ(record_->boxCount.load(), R_MDAO_MAX_BOXES);
  const GfxMdaoBox& box = record_->boxes[0];
  EXPECT_EQ(box.transform[0][0], 2.0f);  // half extents
  EXPECT_EQ(box.transform[2][2], 8.0f);
  EXPECT_EQ(box.transform[0][3], 100.0f);  // bounds centre (0, 0, 2) placed
  EXPECT_EQ(box.transform[2][3], 2.0f);
  EXPECT_EQ(box.invMinDimension, 0.25f);
}

TEST_F(MdaoTest, EllipsoidsNeedVolumeAndRoom) {
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float centre[3] = {200, 0, 0};
  const float small[3] = {1, 1, 3}, none[3] = {0, 0, 0}, bone[3] = {2, 5, 3};
  EXPECT_FALSE(R_AddMdaoEllipsoid(record_.get(), &view_, centre, axes, small));  // volume 24 < 50
  EXPECT_FALSE(R_AddMdaoEllipsoid(record_.get(), &view_, centre, axes, none));
  const float behind[3] = {-500, 0, 0};
  EXPECT_FALSE(R_AddMdaoEllipsoid(record_.get(), &view_, behind, axes, bone));
  ASSERT_TRUE(R_AddMdaoEllipsoid(record_.get(), &view_, centre, axes, bone));
  const float* e = record_->ellipsoids[0];
  const float s = 0.9f * 2.0f, r = s * 10.0f + 5.0f;
  EXPECT_FLOAT_EQ(e[3], r);
  EXPECT_EQ(e[5], 1.0f);  // the y axis, largest, first
  EXPECT_FLOAT_EQ(e[7], s);
  EXPECT_EQ(e[10], 1.0f);  // then z
  EXPECT_FLOAT_EQ(e[11], s / 5.0f);
  EXPECT_EQ(e[12], 1.0f);  // then x
  EXPECT_FLOAT_EQ(e[15], 0.85f * r);

  const int before = R_GetWarningCount(R_WARN_MDAO_OCCLUDER_LIMIT);
  for (uint32_t i = 1; i < R_MDAO_MAX_ELLIPSOIDS; i++) ASSERT_TRUE(R_AddMdaoEllipsoid(record_.get(), &view_, centre, axes, bone));
  EXPECT_FALSE(R_AddMdaoEllipsoid(record_.get(), &view_, centre, axes, bone));
  EXPECT_EQ(R_GetWarningCount(R_WARN_MDAO_OCCLUDER_LIMIT), before + 1);
  EXPECT_EQ(record_->ellipsoidCount.load(), R_MDAO_MAX_ELLIPSOIDS);
  EXPECT_STREQ(R_GetWarningFormat(R_WARN_MDAO_OCCLUDER_LIMIT), "MDAO Occluder limit exceeded - not adding ellipsoid.\n");
}

// Static models of the visibility bits add each volume once a frame; the walk ends at the first
// model beyond the occlusion distance; entities and single volumes add once too.
TEST_F(MdaoTest, PlacedModelsAddTheirVolumesOncePerFrame) {
  const GfxMdaoVolume volumes[2] = {{{-1, -1, -1, 1, 1, 1}, {4, 4, 4}, -1, nullptr},
                                    {{0, 0, 0, 2, 4, 6}, {8, 8, 2}, -1, nullptr}};
  GfxMdaoPlacement models[40];
  for (GfxMdaoPlacement& m : models) {
    m.quat[0] = m.quat[1] = m.quat[2] = 0.0f;
    m.quat[3] = 1.0f;
    m.origin[0] = 100.0f, m.origin[1] = m.origin[2] = 0.0f;
    m.scale = 1.0f;
    m.added = 0;
    m.volumes = volumes;
    m.volumeCount = 2;
  }
  models[35].scale = 2.0f;
  models[3].origin[0] = 5000.0f;  // beyond the occlusion distance
  R_SetMdaoStaticModels(models, 40);
  R_ResetMdaoOccluders(record_.get(), &view_);
  // Models 0 and 35 (bit 31 - 3 of word 1).
  const uint32_t bits[2] = {0x80000000u, 0x10000000u};
  R_AddMdaoCellModels(record_.get(), &view_, bits, 2);
  EXPECT_EQ(record_->boxCount.load(), 4u);
  EXPECT_EQ(record_->boxes[3].transform[2][2], 6.0f) << "model 35's second volume: half height 3, scale 2";
  R_AddMdaoCellModels(record_.get(), &view_, bits, 2);
  EXPECT_EQ(record_->boxCount.load(), 4u) << "already added this frame";

  R_ResetMdaoOccluders(record_.get(), &view_);
  const uint32_t farFirst[2] = {0x10000000u | 0x80000000u, 0x10000000u};  // models 0, 3 and 35
  R_AddMdaoCellModels(record_.get(), &view_, farFirst, 2);
  EXPECT_EQ(record_->boxCount.load(), 2u) << "model 3 is too far: model 35 is not reached";

  R_ResetMdaoOccluders(record_.get(), &view_);
  R_AddMdaoEntity(record_.get(), &view_, &models[10]);
  R_AddMdaoEntity(record_.get(), &view_, &models[10]);
  R_AddMdaoStaticModel(record_.get(), &view_, &models[11], &volumes[1]);
  R_AddMdaoStaticModel(record_.get(), &view_, &models[11], &volumes[1]);
  R_AddMdaoEntity(record_.get(), &view_, &models[3]);
  EXPECT_EQ(record_->boxCount.load(), 3u);
}

// A volume on a bone moves with the bone from its base pose; one without follows the model;
// a bone the model does not have and a sphere behind the view add nothing.
TEST_F(MdaoTest, BonedVolumesFollowTheirBones) {
  const Mat43 model = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {100, 0, 0}};
  // Bone 1 sits 10 up in its base pose and 50 up now.
  const Mat43 bases[2] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {100, 0, 10}}};
  const Mat43 bones[2] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {100, 0, 50}}};
  const GfxMdaoVolume volumes[4] = {
      {{-1, -1, 9, 1, 1, 11}, {4, 4, 4}, 1, nullptr},          // on bone 1
      {{-1, -1, -1, 1, 1, 1}, {4, 4, 4}, -1, nullptr},         // on the model
      {{-1, -1, -1, 1, 1, 1}, {4, 4, 4}, 7, nullptr},          // no such bone
      {{-301, -1, -1, -299, 1, 1}, {4, 4, 4}, -1, nullptr},    // behind the view
  };
  R_AddMdaoBonedVolumes(record_.get(), &view_, volumes, 4, model, bones, bases, 2, 0.5f);
  ASSERT_EQ(record_->boxCount.load(), 2u);
  // The bone's box: the model-space box at z 10 moved by the bone's 40 (placed at z 0 + 40 + 10).
  EXPECT_EQ(record_->boxes[0].transform[0][3], 0.0f);
  EXPECT_EQ(record_->boxes[0].transform[2][3], 50.0f);
  EXPECT_EQ(record_->boxes[1].transform[0][3], 100.0f);
  EXPECT_EQ(record_->boxes[1].transform[2][3], 0.0f);
}

// An animated model asks for the bones its visible parts need (a part's bones numbered from its
// first), then adds their volumes and ellipsoids; a hidden part, a skipped part and a second call
// in the frame add nothing.
TEST_F(MdaoTest, AnimatedModelsComputeTheBonesTheyNeed) {
  view_.occlusionOn = true;
  Mat43 bones[3], bases[3];
  for (int b = 0; b < 3; b++) {
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 3; c++) bones[b][r][c] = bases[b][r][c] = (r == c) ? 1.0f : 0.0f;
    bones[b][3][0] = 100.0f;
  }
  const GfxMdaoVolume onBone2 = {{-1, -1, -1, 1, 1, 1}, {4, 4, 4}, 2, nullptr};
  const GfxMdaoVolume onBone1 = {{-1, -1, -1, 1, 1, 1}, {4, 4, 4}, 1, nullptr};
  const uint8_t ellipsoidBone[1] = {0};
  const float extents[1][3] = {{2, 2, 4}};  // volume 128, above the minimum of 50
  const GfxMdaoAnimatedPart parts[4] = {
      {&onBone2, 1, 0, false, ellipsoidBone, extents, 1, 0},
      {&onBone1, 1, 0, true, nullptr, nullptr, 0, 0},
      {&onBone1, 1, R_MDAO_SKIPPED_MODEL_FLAG, false, nullptr, nullptr, 0, 0},
      {&onBone1, 1, 0, false, nullptr, nullptr, 0, 1},  // a second model from bone 1: its bone 1 is bone 2
  };
  GfxMdaoPlacement entity;
  entity.origin[0] = 100.0f, entity.origin[1] = entity.origin[2] = 0.0f;
  entity.added = 0;
  struct Asked {
    uint32_t wanted[8];
    int calls;
  } asked = {};
  GfxMdaoAnimatedModel model = {&entity, {}, parts, 4, bones, bases, 3,
                                [](const uint32_t* wanted, void* arg) {
                                  auto* a = static_cast<Asked*>(arg);
                                  std::memcpy(a->wanted, wanted, sizeof(a->wanted));
                                  a->calls++;
                                },
                                &asked};
  R_AddMdaoAnimatedModel(record_.get(), &view_, &model);
  R_AddMdaoAnimatedModel(record_.get(), &view_, &model);
  EXPECT_EQ(asked.calls, 1);
  EXPECT_EQ(asked.wanted[0], 0x80000000u | 0x20000000u) << "bones 0 and 2, not the hidden part's bone 1";
  EXPECT_EQ(record_->boxCount.load(), 2u);
  EXPECT_EQ(record_->ellipsoidCount.load(), 1u);

  view_.occlusionOn = false;
  entity.added = 0;
  R_AddMdaoAnimatedModel(record_.get(), &view_, &model);
  EXPECT_EQ(asked.calls, 1) << "the view's occlusion is off";
}

}  // namespace
