// Ambient shadows drawn by the Vulkan device over a wall facing the camera: an occluder in
// front of the wall darkens the wall around it and nowhere else, an occlusion volume darkens
// what lies inside it, and with nothing listed the occlusion target stays lit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/math/math_matrix.h"
#include "core/math/math_projection.h"
#include "render/backend/r_mdao.h"
#include "render/resources/post/r_ambient_shadows.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_passes.h"
#include "r_post_vulkan_fixture.h"

namespace {

constexpr float kWall = 40.0f;

class AmbientShadowVulkanTest : public PostVulkanTest {
 protected:
  static constexpr uint32_t kHalfW = kWidth / 2, kHalfH = kHeight / 2;
  void SetUp() override {
    PostVulkanTest::SetUp();
    if (IsSkipped()) return;
    // The dynamic buffers made the record's GPU buffers.
    record_ = R_GetOccluderData(0);
    record_->ellipsoidCount = 0;
    record_->boxCount = 0;
    // No distance fade, full strength.
    record_->fadeScale = 0.0f;
    record_->fadeBias = 1.0f;
    record_->fadeThird = 1.0f;
    frame_->occluders = record_;
    GfxViewInfo& v = View();
    v.flags = GFX_VIEW_MODEL_AO;
    v.post.occlusion.ambientShadows = 1;
    // At the world's origin looking along +x: view x is world -y, view y is world z.
    const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    memcpy(v.viewParms.axis, axis, sizeof(axis));
    Mat44 projection, view, viewProjection;
    Mat44_InfinitePerspective(1.0f, static_cast<float>(kHeight) / kWidth, 1.0f, projection);
    memcpy(v.viewParms.projectionMatrix.m, projection, sizeof(projection));
    Mat44_ViewFromAxis(v.viewParms.axis, view);
    memcpy(v.viewParms.viewMatrix.m, view, sizeof(view));
    Mat44_Multiply(view, projection, viewProjection);
    memcpy(v.viewParms.viewProjectionMatrix.m, viewProjection, sizeof(viewProjection));
    UploadDepth([](uint32_t, uint32_t) { return kWall; });
  }
  void TearDown() override {
    if (record_) {
      record_->ellipsoidCount = 0;
      record_->boxCount = 0;
    }
    PostVulkanTest::TearDown();
  }
  // A round occluder of radius s at a view-space point, reaching to its bounding radius.
  void AddSphere(const float* view, float s, float reach) {
    const uint32_t i = record_->ellipsoidCount++;
    const float world[3] = {view[2], -view[0], view[1]};
    const float values[16] = {world[0], world[1], world[2], reach, 1, 0, 0, s, 0, 1, 0, 1.0f, 0, 0, 1, 0.85f * reach};
    memcpy(record_->ellipsoids[i], values, sizeof(values));
    const float sphere[4] = {world[0], world[1], world[2], reach};
    memcpy(record_->ellipsoidBounds[i], sphere, sizeof(sphere));
  }
  // An occlusion volume of world axes and half extent h around a view-space point.
  // fade: the light left at its centre (0 near and at full strength).
  void AddVolume(const float* view, float h, float fade = 0.0f) {
    GfxMdaoBox& box = record_->boxes[record_->boxCount++];
    box = {};
    const float world[3] = {view[2], -view[0], view[1]};
    for (int r = 0; r < 3; r++) {
      box.transform[r][r] = h;
      box.transform[r][3] = world[r];
    }
    box.invMinDimension = 1.0f;
    box.fade = fade;
  }
  // The half-size pixel a view-space point on the wall lands on.
  static void PixelOf(const float* view, uint32_t* x, uint32_t* y) {
    const float ndcX = view[0] / view[2], ndcY = view[1] * (static_cast<float>(kWidth) / kHeight) / view[2];
    *x = static_cast<uint32_t>((ndcX + 1.0f) * 0.5f * kHalfW);
    *y = static_cast<uint32_t>((1.0f - ndcY) * 0.5f * kHalfH);
  }
  std::vector<float> Run() {
    R_UploadAmbientOccluders(frame_.get());
    R_RunPostPass(R_POST_MODEL_AO, &View(), frame_.get());
    return ReadUnorm8(Target(R_RENDERTARGET_MDAO)->image);
  }
  static float At(const std::vector<float>& mdao, uint32_t x, uint32_t y) { return mdao[size_t{y} * kHalfW + x]; }

  GfxMdaoOccluders* record_ = nullptr;
};

// With nothing listed every pixel stays lit.
TEST_F(AmbientShadowVulkanTest, NothingListedLeavesTheTargetLit) {
  const std::vector<float> mdao = Run();
  ASSERT_EQ(mdao.size(), size_t{kHalfW} * kHalfH);
  EXPECT_EQ(*std::min_element(mdao.begin(), mdao.end()), 1.0f);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// An occluder 2 units in front of the wall, up and to the left: the wall under it is dark, the
// darkening fades with the distance and is gone past the occluder's reach; the mirrored places
// on the right and below (a flipped axis would darken them) stay lit.
TEST_F(AmbientShadowVulkanTest, AnOccluderDarkensTheWallAroundItOnly) {
  const float centre[3] = {-10, 5, kWall - 2};
  AddSphere(centre, 4.0f, 8.0f);
  const std::vector<float> mdao = Run();
  ASSERT_EQ(mdao.size(), size_t{kHalfW} * kHalfH);
  const float under[3] = {-10, 5, kWall};
  uint32_t x, y;
  PixelOf(under, &x, &y);
  // Straight under it, inside the shape's square law: darkened by what is left of the reach of
  // 8 after 2, so a quarter stays lit.
  EXPECT_NEAR(At(mdao, x, y), 0.25f, 0.03f);
  // Farther along the row it grows lighter, and past the reach it is untouched.
  EXPECT_LT(At(mdao, x, y), At(mdao, x + 4, y));
  EXPECT_LT(At(mdao, x + 4, y), At(mdao, x + 8, y));
  EXPECT_EQ(At(mdao, x + 30, y), 1.0f);
  EXPECT_EQ(At(mdao, kHalfW - 1 - x, y), 1.0f) << "mirrored left to right";
  EXPECT_EQ(At(mdao, x, kHalfH - 1 - y), 1.0f) << "mirrored top to bottom";
  ExpectLikePassPicture("ambient_shadows_occluder", mdao, kHalfW, kHalfH);
  EXPECT_EQ(record_->ellipsoidCount.load(), 0u);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// An occlusion volume around a point of the wall, down and to the right: dark at its centre,
// lit outside it and at its mirrored place.
TEST_F(AmbientShadowVulkanTest, AVolumeDarkensWhatLiesInsideIt) {
  const float centre[3] = {12, -6, kWall};
  AddVolume(centre, 4.0f);
  const std::vector<float> mdao = Run();
  ASSERT_EQ(mdao.size(), size_t{kHalfW} * kHalfH);
  uint32_t x, y;
  PixelOf(centre, &x, &y);
  EXPECT_LT(At(mdao, x, y), 0.05f);
  EXPECT_EQ(At(mdao, kHalfW - 1 - x, y), 1.0f) << "mirrored left to right";
  EXPECT_EQ(At(mdao, x, kHalfH - 1 - y), 1.0f) << "mirrored top to bottom";
  EXPECT_EQ(At(mdao, 2, 2), 1.0f);
  EXPECT_EQ(record_->boxCount.load(), 0u);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A volume is drawn as its box's cube in the view: a view away from the world's origin darkens
// the same place (the box is given relative to the eye), and a volume around the eye, whose
// near faces lie behind it, still darkens the whole wall through its far faces.
TEST_F(AmbientShadowVulkanTest, AVolumesCubeCoversItWhereverTheEyeIs) {
  View().viewParms.origin[0] = 300.0f;
  View().viewParms.origin[1] = -200.0f;
  View().viewParms.origin[2] = 50.0f;
  const float centre[3] = {12, -6, kWall};
  AddVolume(centre, 4.0f);
  std::vector<float> mdao = Run();
  ASSERT_EQ(mdao.size(), size_t{kHalfW} * kHalfH);
  uint32_t x, y;
  PixelOf(centre, &x, &y);
  EXPECT_LT(At(mdao, x, y), 0.05f) << "away from the world's origin";
  EXPECT_EQ(At(mdao, 2, 2), 1.0f);
  const float eye[3] = {0, 0, 0};
  AddVolume(eye, 2.0f * kWall);
  mdao = Run();
  ASSERT_EQ(mdao.size(), size_t{kHalfW} * kHalfH);
  EXPECT_LT(*std::max_element(mdao.begin(), mdao.end()), 1.0f) << "around the eye every pixel darkens";
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A volume far off or of less strength leaves its fade at its centre: the light it keeps, not the
// light it takes.
TEST_F(AmbientShadowVulkanTest, AVolumesFadeIsTheLightLeftAtItsCentre) {
  for (const float fade : {0.25f, 0.75f, 1.0f}) {
    const float centre[3] = {12, -6, kWall};
    AddVolume(centre, 4.0f, fade);
    const std::vector<float> mdao = Run();
    ASSERT_EQ(mdao.size(), size_t{kHalfW} * kHalfH);
    uint32_t x, y;
    PixelOf(centre, &x, &y);
    EXPECT_NEAR(At(mdao, x, y), fade, 0.05f) << "fade " << fade;
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
