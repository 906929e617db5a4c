// The compute occlusion on the recording device: which shaders the depth step and the pass
// dispatch, over how many groups, for the view's level counts, its bytes, its ambient shadows
// and its fog; and the level constants' thickness weights.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_hemiao.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_passes.h"
#include "r_post_recording_fixture.h"

namespace {

class HemiAOPassTest : public PostPassTest {
 protected:
  void SetUp() override {
    PostPassTest::SetUp();
    GfxViewInfo& v = View();
    v.ambientOcclusion = 2;
    v.hemisphericalOcclusion = 1;
    GfxViewOcclusion& o = v.post.occlusion;
    o.intensity = o.hemiIntensity = 1.0f;
    o.hemi = 1;
    o.hemiScale = 1.0f;
    o.hemiFalloff = 1.0f;
    v.post.fog.startDistance = 10000.0f;
    v.viewParms.projectionMatrix.m[0][0] = 1.0f;
    v.viewParms.projectionMatrix.m[1][1] = 16.0f / 9.0f;
  }
  // Each dispatched shader's name beside the dispatch's group counts.
  static std::vector<std::string> Run(GfxViewInfo* view, const GfxBackEndData* frame) {
    Gpu_ClearRecords();
    R_RunPostPass(R_POST_HEMI_AO_FLOAT_Z, view, frame);
    R_RunPostPass(R_POST_AO, view, frame);
    const char* const* names = nullptr;
    std::vector<std::string> lines;
    for (int i = 0; i < R_GetHemiAOLog(&names); i++) lines.push_back(names[i]);
    int d = 0;
    for (int i = 0; i < Gpu_GetRecordCount(); i++) {
      if (strncmp(Gpu_GetRecord(i), "Dispatch ", 9) != 0) continue;
      if (d < static_cast<int>(lines.size())) lines[d] += std::string(" ") + (Gpu_GetRecord(i) + 9);
      d++;
    }
    EXPECT_EQ(d, static_cast<int>(lines.size())) << "a dispatch of no logged shader, or one not dispatched";
    return lines;
  }
};

// At 1280 x 720: Down-Sized 640 x 360 .. 80 x 45, De-Interleaved 160 x 90 .. 20 x 12 of 16
// slices; the last step covers the float depth's 1280 x 720 in (w + 17) / 16 groups.
TEST_F(HemiAOPassTest, TheLevelCountsPickTheDispatchesAndTheirShaders) {
  struct Case {
    const char* name;
    uint8_t levels, quality, maxDepth, pre, mul;
    bool shadows;
    int fog;  // 0 none, 1 standard, 2 the second model
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"one level runs level 1 and the final step, onto Re-Interleaved 1",
       1,
       0,
       0,
       0,
       0,
       false,
       0,
       {"cs_hemi_ao_prepare_depth_buffers1/main 80,45,1", "cs_hemi_ao_render1/main 20,12,16",
        "cs_hemi_ao_blur_upsample_ssao/main 81,46,1"}},
      {"two levels, none of high quality: the plain blend and no lower form",
       2,
       0,
       0,
       1,
       1,
       false,
       0,
       {"cs_hemi_ao_prepare_depth_buffers1/main 80,45,1", "cs_hemi_ao_render1/main 10,6,16",
        "cs_hemi_ao_render1/main 20,12,16", "cs_hemi_ao_blur_upsample_blend_out/main 41,23,1",
        "cs_hemi_ao_blur_upsample_ssao/main 81,46,1"}},
      {"three levels, two of high quality, post min: the second-model fog",
       3,
       2,
       0,
       0,
       0,
       false,
       2,
       {"cs_hemi_ao_prepare_depth_buffers1/main 80,45,1", "cs_hemi_ao_prepare_depth_buffers2/main 20,12,1",
        "cs_hemi_ao_render1/main 5,3,16", "cs_hemi_ao_render2/main 10,6,1", "cs_hemi_ao_render1/main 10,6,16",
        "cs_hemi_ao_render1/main 20,12,16", "cs_hemi_ao_blur_upsample_post_min_blend_out/main 21,12,1",
        "cs_hemi_ao_blur_upsample_blend_out/main 41,23,1", "cs_hemi_ao_blur_upsample_ssao_dfog/main 81,46,1"}},
      {"every level of high quality, pre and mul, max depth, ambient shadows and the standard fog",
       4,
       4,
       1,
       1,
       1,
       true,
       1,
       {"cs_hemi_ao_prepare_depth_buffers1_max_depth/main 80,45,1",
        "cs_hemi_ao_prepare_depth_buffers2_max_depth/main 20,12,1", "cs_hemi_ao_render1/main 3,2,16",
        "cs_hemi_ao_render2/main 5,3,1", "cs_hemi_ao_render1/main 5,3,16", "cs_hemi_ao_render2/main 10,6,1",
        "cs_hemi_ao_render1/main 10,6,16", "cs_hemi_ao_render2/main 20,12,1", "cs_hemi_ao_render1/main 20,12,16",
        "cs_hemi_ao_render2/main 40,23,1", "cs_hemi_ao_blur_upsample_pre_mul_blend_out/main 11,6,1",
        "cs_hemi_ao_blur_upsample_pre_mul_blend_out/main 21,12,1",
        "cs_hemi_ao_blur_upsample_pre_mul_blend_out/main 41,23,1",
        "cs_hemi_ao_blur_upsample_lower_pre_mul_ssao_mdao_fog/main 81,46,1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxViewInfo& v = View();
    v.pingPong.index = 0;
    GfxViewOcclusion& o = v.post.occlusion;
    o.hemiLevels = c.levels;
    o.hemiQualityLevels = c.quality;
    o.hemiMaxDepth = c.maxDepth;
    o.hemiPre = c.pre;
    o.hemiMul = c.mul;
    o.ambientShadows = c.shadows ? 1 : 0;
    v.flags = c.shadows ? GFX_VIEW_MODEL_AO : 0;
    v.post.fog.model = c.fog == 2 ? 1 : 0;
    v.post.fog.density = c.fog == 1 ? 0.01f : 0.0f;
    const float noSecondFog[4] = {0, 1, 0, 0}, secondFog[4] = {0.02f, 0.5f, 0, 0};
    memcpy(v.post.fog.vector, c.fog == 2 ? secondFog : noSecondFog, sizeof(secondFog));
    Draws().clear();
    EXPECT_EQ(Run(&v, frame_.get()), c.expected);
    // The compute step replaces the pass's draw, and the scene still flips once.
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(R_GetViewCurrentTarget(&v), R_RENDERTARGET_SCENE_PINGPONG);
  }
}

// The weights of the samples used (their thickness times 4 or 8 copies) make 1, the others are
// 0, and the reciprocal thickness doubles for the plain depth of the high-quality form.
TEST_F(HemiAOPassTest, TheLevelConstantsWeighTheSamplesByTheirThickness) {
  float sliced[32] = {}, plain[32] = {};
  R_HemiAOLevelConstants(0.5f, 160, 90, 16, 2.0f, 0.75f, sliced);
  R_HemiAOLevelConstants(0.5f, 160, 90, 1, 2.0f, 0.75f, plain);
  const float* t = R_HemiAOThickness();
  EXPECT_FLOAT_EQ(t[0], std::sqrt(0.96f));
  EXPECT_FLOAT_EQ(t[11], std::sqrt(0.28f));
  float sum = 0.0f;
  for (int i = 0; i < 12; i++) sum += sliced[12 + i];
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  for (int i : {0, 2, 5, 7, 9}) EXPECT_EQ(sliced[12 + i], 0.0f) << i;
  // The general samples count 8 copies, the ones on an axis or the diagonal 4.
  EXPECT_NEAR(sliced[12 + 6] / sliced[12 + 1], 2.0f * std::sqrt(0.60f) / std::sqrt(0.84f), 1e-5f);
  // m = 2 x 0.5 x 10 / 160 = 1 / 16, so r / t0 = 16 / sqrt(0.96).
  EXPECT_NEAR(sliced[0], 16.0f / std::sqrt(0.96f), 1e-4f);
  EXPECT_NEAR(plain[0], 8.0f / std::sqrt(0.96f), 1e-4f);
  EXPECT_FLOAT_EQ(sliced[24], 1.0f / 160.0f);
  EXPECT_FLOAT_EQ(sliced[25], 1.0f / 90.0f);
  EXPECT_FLOAT_EQ(sliced[26], 0.5f);
  EXPECT_FLOAT_EQ(sliced[27], 0.75f);
}

// The view's byte follows its switch for techniques 1 and 2 only.
TEST_F(HemiAOPassTest, OnlyTheOwnTechniquesSelectTheComputeOcclusion) {
  GfxViewOcclusion level = {};
  level.intensity = level.hemiIntensity = 1.0f;
  level.hemi = 1;
  for (int technique : {0, 1, 2, 3}) {
    SCOPED_TRACE(technique);
    Dvar_SetInt(Dvar_FindByHash(R_DVAR_HASH_AO_MAX_TECHNIQUE), 3);
    Dvar_SetInt(Dvar_FindByHash(R_DVAR_HASH_AO_TECHNIQUE), technique);
    R_SetupViewOcclusion(&View(), &level);
    // Technique 3 has no library context and runs as 2.
    EXPECT_EQ(View().hemisphericalOcclusion, technique == 0 ? 0u : 1u);
  }
  level.hemi = 0;
  R_SetupViewOcclusion(&View(), &level);
  EXPECT_EQ(View().hemisphericalOcclusion, 0u);
  // With the switch on, the compute occlusion's own intensity decides whether any runs.
  level.hemi = 1;
  level.hemiIntensity = 0.0f;
  R_SetupViewOcclusion(&View(), &level);
  EXPECT_EQ(View().ambientOcclusion, 0u);
  EXPECT_EQ(View().hemisphericalOcclusion, 0u);
}

// Each of the two compute steps leaves none of the compute stage's 9 resource and 8
// unordered-access slots bound behind its last dispatch (the scene it wrote is read next by
// other passes) and gives back every hold of the device it took.
TEST_F(HemiAOPassTest, EachComputeStepLeavesNoComputeViewBoundAndTheDeviceAsItWas) {
  View().post.occlusion.hemiLevels = 4;
  View().post.occlusion.hemiQualityLevels = 4;
  for (GfxPostPass pass : {R_POST_HEMI_AO_FLOAT_Z, R_POST_AO}) {
    SCOPED_TRACE(static_cast<int>(pass));
    const uint32_t holds = R_GetDeviceLockCount();
    Gpu_ClearRecords();
    R_RunPostPass(pass, &View(), frame_.get());
    EXPECT_EQ(R_GetDeviceLockCount(), holds);
    int last = -1;
    for (int i = 0; i < Gpu_GetRecordCount(); i++) {
      if (strncmp(Gpu_GetRecord(i), "Dispatch ", 9) == 0) last = i;
    }
    ASSERT_GE(last, 0);
    bool resources = false, unordered = false;
    for (int i = last + 1; i < Gpu_GetRecordCount(); i++) {
      resources |= strcmp(Gpu_GetRecord(i), "SetShaderResources stage=4 first=0 count=9") == 0;
      unordered |= strcmp(Gpu_GetRecord(i), "SetUnorderedAccessViews first=0 count=8") == 0;
    }
    EXPECT_TRUE(resources);
    EXPECT_TRUE(unordered);
  }
}

}  // namespace
