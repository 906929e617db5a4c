// The post-opaque pass and the occlusion chain on the recording device: which material the
// view's occlusion and fog pick, the chain's draws for each resolution and blur mode, the
// constants it leaves, and the view's block from the settings.

#include "render/resources/post/r_occlusion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_frame.h"
#include "support/vid_config.h"
#include "r_post_recording_fixture.h"

namespace {

class OcclusionPassTest : public PostPassTest {
 protected:
  void SetUp() override {
    PostPassTest::SetUp();
    GfxViewOcclusion& o = View().post.occlusion;
    o.intensity = 1.0f;
    o.luminanceScale = 0.5f;
    o.radius = 12.0f;
    o.a = o.b = o.c = o.d = o.e = o.f = o.g = 1.0f;
    o.sampleCount = R_AO_SAMPLES_AUTO;
    o.variant = 1;
    View().post.fog.vector[1] = 1.0f;  // the second model's "no fog"
    View().post.fog.startDistance = 10000.0f;
  }
  static const GfxImageResource* Occlusion(const Draw& d) { return d.textures[TEXTURE_SRC_CODE_SSAO]; }
  static const GfxImageResource* Depth(const Draw& d) { return d.textures[TEXTURE_SRC_CODE_FLOATZ]; }
  static const GfxImageResource* Scene(const Draw& d) { return d.textures[TEXTURE_SRC_CODE_RESOLVED_SCENE]; }
};

// The index's bits and the material they name, from the view's technique, ambient shadows and
// fog; an index of no occlusion and no fog is 0, which names nothing.
TEST_F(OcclusionPassTest, TheViewsOcclusionAndFogPickTheMaterial) {
  struct Case {
    const char* name;
    uint32_t technique;
    uint8_t shadows;
    uint8_t fogModel;
    float density;
    float vector[4];
    float heightDensity;
    float start;
    const char* material;  // null: the pass does not run
    bool shadowsOff = false;  // the view's ambient-shadow flag clear
  };
  const Case cases[] = {
      {"nothing", 0, 0, 0, 0.0f, {0, 1, 0, 0}, 0.0f, 10000.0f, nullptr},
      {"low", 1, 0, 0, 0.0f, {0, 1, 0, 0}, 0.0f, 10000.0f, "postopaquefx_ssaolq"},
      {"high", 2, 0, 0, 0.0f, {0, 1, 0, 0}, 0.0f, 10000.0f, "postopaquefx_ssaohq"},
      {"the vendor technique draws the high materials", 3, 0, 0, 0.0f, {0, 1, 0, 0}, 0.0f, 10000.0f,
       "postopaquefx_ssaohq"},
      {"ambient shadows alone give their level", 0, 1, 0, 0.0f, {0, 1, 0, 0}, 0.0f, 10000.0f, "postopaquefx_ssaolq"},
      {"a level without the view's ambient-shadow flag is none", 0, 1, 0, 0.0f, {0, 1, 0, 0}, 0.0f, 10000.0f, nullptr,
       true},
      {"standard fog", 0, 0, 0, 0.01f, {0, 1, 0, 0}, 0.0f, 10000.0f, "postopaquefx_fog"},
      {"fog with a start", 2, 0, 0, 0.01f, {0, 1, 0, 0}, 0.0f, 8909.0f, "postopaquefx_ssaohq_fog_fsf"},
      {"fog with height", 1, 0, 0, 0.01f, {0, 1, 0, 0}, 0.5f, 10000.0f, "postopaquefx_ssaolq_fog_hf"},
      {"a height too thin to count", 1, 0, 0, 0.01f, {0, 1, 0, 0}, 0.000007f, 10000.0f, "postopaquefx_ssaolq_fog"},
      {"both", 0, 0, 0, 0.01f, {0, 1, 0, 0}, 0.5f, 100.0f, "postopaquefx_fog_hf_fsf"},
      {"second model", 2, 0, 1, 0.0f, {0.5f, 0.5f, 0, 0}, 0.0f, 100.0f, "postopaquefx_ssaohq_dfog"},
      {"second model with height", 0, 0, 1, 0.0f, {0.5f, 0.5f, 0, 0}, 0.5f, 0.0f, "postopaquefx_dfog_hf"},
      {"second model's (0, 1, 0, 0) is no fog", 0, 0, 1, 1.0f, {0, 1, 0, 0}, 0.5f, 0.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxViewInfo& v = View();
    v.ambientOcclusion = c.technique;
    v.post.occlusion.ambientShadows = c.shadows;
    v.flags = c.shadowsOff ? 0 : GFX_VIEW_MODEL_AO;
    v.post.fog.model = c.fogModel;
    v.post.fog.density = c.density;
    memcpy(v.post.fog.vector, c.vector, sizeof(c.vector));
    v.post.fog.heightDensity[0] = v.post.fog.heightDensity[1] = c.heightDensity;
    v.post.fog.startDistance = c.start;
    const uint32_t shadows = static_cast<uint32_t>(R_AmbientShadowsLevel(&v));
    const uint32_t index = R_PostOpaqueMaterialIndex(&v, c.technique ? c.technique : shadows, R_ViewNeedsFog(&v));
    const char* name = R_PostOpaqueMaterialName(index);
    EXPECT_EQ(R_PostOpaqueRuns(&v), c.material ? 1 : 0);
    EXPECT_EQ(R_PostOpaqueSceneTarget(&v), c.material ? R_RENDERTARGET_SCENE_PINGPONG : R_RENDERTARGET_SCENE);
    if (!c.material) {
      EXPECT_EQ(index, 0u);
      continue;
    }
    ASSERT_NE(name, nullptr) << index;
    EXPECT_STREQ(name, c.material);
    EXPECT_NE(R_GetCodeMaterial(name), nullptr) << "a code material of the renderer";
  }
}

// Technique 0, no ambient shadows and no fog: nothing is drawn and the scene does not flip.
TEST_F(OcclusionPassTest, WithNothingToApplyThePassDrawsNothing) {
  View().ambientOcclusion = 0;
  R_RunPostPass(R_POST_AO, &View(), frame_.get());
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(R_GetViewCurrentTarget(&View()), R_RENDERTARGET_SCENE);
  EXPECT_FALSE(R_PostOpaqueEffectsWanted(&View()));
}

// The chain's draws by resolution and blur mode, then the pass's own draw from the scene into
// its pair (drawn without depth), which becomes current; the occlusion texture the pass reads is
// the one the chain ends with.
TEST_F(OcclusionPassTest, TheChainDrawsByResolutionAndBlurMode) {
  struct Case {
    const char* name;
    uint32_t technique;
    uint8_t half, multi, blur;
    std::vector<std::string> materials;
    GfxRenderTargetId occlusion;
    uint8_t shadows = 0;  // the ambient-shadow level
    uint8_t flags = 0;
  };
  const std::vector<std::string> multiCalc = {
      "ssao_zdownsample", "ssao_zdownsample", "ssao_zdownsample", "ssao_zdownsample", "ssao_zdownsample",
      "ssao_calc_16",     "ssao_calc_16",     "ssao_calc_16",     "ssao_calc_16",     "ssao_calc_16"};
  auto with = [](std::vector<std::string> v, std::initializer_list<std::string> more) {
    v.insert(v.end(), more);
    return v;
  };
  std::vector<std::string> multiBlur = multiCalc;
  for (int i = 0; i < 10; i++) multiBlur.push_back("ssao_blur_lq");
  const Case cases[] = {
      {"full, calculated", 2, 0, 0, R_AO_BLUR_CALCULATED, {"ssao_calc_7", "postopaquefx_ssaohq"}, R_RENDERTARGET_SSAO},
      {"full, disabled: one blur", 1, 0, 0, R_AO_BLUR_DISABLED, {"ssao_calc_4", "ssao_blur_lq", "postopaquefx_ssaolq"},
       R_RENDERTARGET_SSAO_BLURRED},
      {"half, blurred", 2, 1, 0, R_AO_BLUR_BLURRED,
       {"ssao_zdownsample", "ssao_calc_16", "ssao_blur_lq", "ssao_blur_lq", "postopaquefx_ssaohq"}, R_RENDERTARGET_SSAO},
      {"the vendor technique runs as technique 2", 3, 1, 0, R_AO_BLUR_CALCULATED,
       {"ssao_zdownsample", "ssao_calc_16", "postopaquefx_ssaohq"}, R_RENDERTARGET_SSAO_MIP1},
      {"half with ambient shadows: their half-size depth, then the smaller occlusion", 2, 1, 0, R_AO_BLUR_CALCULATED,
       {"ssao_calc_16", "feedbackmin", "postopaquefx_ssaohq"}, R_RENDERTARGET_SSAO_MIP1, 1, GFX_VIEW_MODEL_AO},
      {"a level without the view's ambient-shadow flag is none", 2, 1, 0, R_AO_BLUR_CALCULATED,
       {"ssao_zdownsample", "ssao_calc_16", "postopaquefx_ssaohq"}, R_RENDERTARGET_SSAO_MIP1, 1, 0},
      {"multi, calculated", 2, 0, 1, R_AO_BLUR_CALCULATED, with(multiCalc, {"postopaquefx_ssaohq"}), R_RENDERTARGET_SSAO},
      {"multi, blurred", 2, 0, 1, R_AO_BLUR_BLURRED, with(multiBlur, {"postopaquefx_ssaohq"}), R_RENDERTARGET_SSAO},
      {"multi, disabled: the upsample", 2, 0, 1, R_AO_BLUR_DISABLED,
       with(multiBlur, {"ssao_bilateral_upsample_blend", "ssao_bilateral_upsample_blend", "ssao_bilateral_upsample_blend",
                        "ssao_bilateral_upsample_blend", "ssao_bilateral_upsample_replace", "postopaquefx_ssaohq"}),
       R_RENDERTARGET_SSAO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draws().clear();
    GfxViewInfo& v = View();
    v.pingPong.index = 0;
    v.ambientOcclusion = c.technique;
    v.post.occlusion.halfResolution = c.half;
    v.post.occlusion.multiResolution = c.multi;
    v.post.occlusion.blurMode = c.blur;
    v.post.occlusion.ambientShadows = c.shadows;
    v.flags = c.flags;
    R_RunPostPass(R_POST_AO, &v, frame_.get());
    EXPECT_EQ(Materials(), c.materials);

    ASSERT_FALSE(Draws().empty());
    const Draw& last = Draws().back();
    EXPECT_EQ(last.target, static_cast<uint32_t>(R_RENDERTARGET_SCENE_PINGPONG_NODEPTH));
    EXPECT_EQ(Scene(last), Image(R_RENDERTARGET_SCENE));
    EXPECT_EQ(Occlusion(last), Image(c.occlusion));
    EXPECT_EQ(Depth(last), Image(R_RENDERTARGET_FLOAT_Z));
    EXPECT_EQ(R_GetViewCurrentTarget(&v), R_RENDERTARGET_SCENE_PINGPONG);
    bool wroteFinal = false;
    for (size_t i = 0; i + 1 < Draws().size(); i++) wroteFinal |= Draws()[i].target == R_RENDERTARGET_SSAO;
    if (c.multi) {
      EXPECT_EQ(wroteFinal, c.blur == R_AO_BLUR_DISABLED) << "multi-resolution writes the final target only to upsample";
    }
  }
}

// The calculation material by variant, sample count, technique and resolution.
TEST_F(OcclusionPassTest, TheCalculationMaterialFollowsTheSamplesAndResolution) {
  struct Case {
    uint8_t variant, samples;
    uint32_t technique;
    uint8_t half, multi;
    const char* material;
  };
  const Case cases[] = {
      {1, R_AO_SAMPLES_8, 2, 0, 0, "ssao_calc_8"},       {1, R_AO_SAMPLES_AUTO, 1, 0, 0, "ssao_calc_4"},
      {1, R_AO_SAMPLES_AUTO, 2, 0, 0, "ssao_calc_7"},    {1, R_AO_SAMPLES_AUTO, 1, 1, 0, "ssao_calc_8"},
      {1, R_AO_SAMPLES_AUTO, 2, 1, 0, "ssao_calc_16"},   {1, R_AO_SAMPLES_AUTO, 2, 0, 1, "ssao_calc_16"},
      {0, R_AO_SAMPLES_16, 1, 0, 0, "ssao_calc_original_lq"}, {0, R_AO_SAMPLES_4, 2, 1, 0, "ssao_calc_original_hq"},
  };
  for (const Case& c : cases) {
    GfxViewOcclusion o = {};
    o.variant = c.variant;
    o.sampleCount = c.samples;
    o.halfResolution = c.half;
    o.multiResolution = c.multi;
    EXPECT_STREQ(R_SSAOCalcMaterial(&o, c.technique), c.material);
  }
}

// The calculation constants of a 640 x 360 target (the half-size level) for known parameters,
// and the sample radius: 12 pixels of a 720-line display at 720 lines, doubled for any
// technique above index 0, halved at half resolution, never below one.
TEST_F(OcclusionPassTest, TheConstantsAndRadiusFollowTheTargetAndParameters) {
  GfxViewOcclusion o = {};
  o.a = 2.0f;
  o.b = 3.0f;
  o.c = 4.0f;
  o.d = 5.0f;
  o.e = 0.5f;
  o.f = 100.0f;
  o.g = 2.0f;
  o.radius = 72.0f;  // r = 0.1
  R_SetSSAOConstants(&o, R_RENDERTARGET_SSAO_MIP1);
  auto near = [](int index, float x, float y, float z, float w) {
    const float* v = R_GetCodeConstant(State(), index);
    EXPECT_NEAR(v[0], x, 1e-5f) << index;
    EXPECT_NEAR(v[1], y, 1e-5f) << index;
    EXPECT_NEAR(v[2], z, 1e-5f) << index;
    EXPECT_NEAR(v[3], w, 1e-5f) << index;
  };
  near(CONST_SRC_CODE_SSAO_FALLOFF_DEPTH_SCALE, -0.25f, 25.0f, 2.0f, 6.0f);
  near(CONST_SRC_CODE_SSAO_UV_TO_ROT_SCALE_AND_FADE, 80.0f, 45.0f, 0.5f, 0.0f);
  near(CONST_SRC_CODE_SSAO_SAMPLE_MAT_SCALE, 36.0f / 640.0f, 36.0f / 640.0f, -0.1f, 0.1f);
  near(CONST_SRC_CODE_SSAO_DEPTH_OFFSET_REJECT, 1 / 640.0f, 1 / 360.0f, 0.0f, 1.0f / 9.0f);  // min(100, 36 x 0.5 / 2)

  struct Radius {
    uint32_t technique;
    float radius;
    uint8_t half;
    int pixels;
  };
  const Radius radii[] = {{1, 12.0f, 0, 24}, {2, 12.0f, 0, 24}, {2, 12.0f, 1, 12}, {1, 0.2f, 1, 1}, {0, 5.2f, 0, 5}};
  for (const Radius& r : radii) {
    View().post.occlusion.radius = r.radius;
    View().post.occlusion.halfResolution = r.half;
    EXPECT_EQ(R_OcclusionSampleRadius(&View(), r.technique), r.pixels) << r.technique << " " << r.radius;
  }
}

// The fog vectors: the model's direction turned into the view by its three rows, the up vector
// the third row; the standard model's fourth components its own and the scaled density.
TEST_F(OcclusionPassTest, TheFogConstantsTurnTheDirectionIntoTheView) {
  GfxViewFog& f = View().post.fog;
  const float rows[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};  // a quarter turn about z
  memcpy(f.rows, rows, sizeof(rows));
  const float standard[4] = {1, 0, 0, 0.25f}, second[4] = {0, 1, 0, 0.75f};
  memcpy(f.direction[0], standard, sizeof(standard));
  memcpy(f.direction[1], second, sizeof(second));
  f.density = 0.5f;
  f.densityScale = 3.0f;
  f.model = 0;
  R_SetFogConstants(&View());
  const float* a = R_GetCodeConstant(State(), CONST_SRC_CODE_ATMOS_FOG_PARMS_4);
  const float* up = R_GetCodeConstant(State(), CONST_SRC_CODE_ATMOS_FOG_PARMS_6);
  EXPECT_FLOAT_EQ(a[0], 0.0f);
  EXPECT_FLOAT_EQ(a[1], 1.0f);
  EXPECT_FLOAT_EQ(a[3], 0.25f);
  EXPECT_FLOAT_EQ(up[2], 1.0f);
  EXPECT_FLOAT_EQ(up[3], 1.5f);
  f.model = 1;
  R_SetFogConstants(&View());
  const float* sun = R_GetCodeConstant(State(), CONST_SRC_CODE_FOG_SUN_DIR);
  EXPECT_FLOAT_EQ(sun[0], -1.0f);
  EXPECT_FLOAT_EQ(sun[1], 0.0f);
  EXPECT_FLOAT_EQ(sun[3], 0.0f);
  EXPECT_FLOAT_EQ(R_GetCodeConstant(State(), CONST_SRC_CODE_ATMOS_FOG_PARMS_6)[3], 0.0f);
}

// The view's technique from the settings: the vendor technique falls back to 2 without its
// library, the highest allowed caps it, and no intensity turns occlusion off, as does a renderer
// that made no occlusion targets; the vendor technique never runs at half resolution.
TEST_F(OcclusionPassTest, TheViewsTechniqueComesFromTheSettings) {
  struct Case {
    int technique, highest;
    float intensity;
    uint32_t features;
    uint32_t expected;
    uint8_t half;
  };
  const Case cases[] = {
      {3, 3, 1.0f, 0, 2, 1}, {3, 1, 1.0f, 0, 1, 1}, {2, 2, 0.0f, 0, 0, 1}, {1, 3, 0.5f, 0, 1, 1}, {2, 2, 1.0f, 0x8, 0, 1},
  };
  for (const Case& c : cases) {
    q7test::PublishSceneConfig(640, 480, c.features);
    Dvar_SetInt(Dvar_FindByHash(R_DVAR_HASH_AO_TECHNIQUE), c.technique);
    Dvar_SetInt(Dvar_FindByHash(R_DVAR_HASH_AO_MAX_TECHNIQUE), c.highest);
    GfxViewOcclusion level = {};
    level.intensity = c.intensity;
    View().hemisphericalOcclusion = 1;
    R_SetupViewOcclusion(&View(), &level);
    EXPECT_EQ(View().ambientOcclusion, c.expected) << c.technique << " " << c.highest << " " << c.features;
    EXPECT_EQ(View().post.occlusion.halfResolution, c.half);
    EXPECT_EQ(View().hemisphericalOcclusion, 0u) << "the compute occlusion is not built";
  }
  q7test::PublishSceneConfig(640, 480);
}

// The override: with the occlusion lock on, a value whose own setting has been changed (even back
// to its default) comes from that setting; every untouched one keeps the level's value; with the
// lock off the level's values stand whatever the settings hold.
TEST_F(OcclusionPassTest, UnderTheOverrideAChangedSettingReplacesTheLevelsValue) {
  struct Field {
    uint32_t hash;
    float GfxViewOcclusion::*member;
    int hemiValue;  // -1: the member; 0 or 1: that HemiAO value
    float set;      // the setting's new value (the level's differs)
  };
  const Field fields[] = {
      {R_DVAR_HASH_AO_OVERRIDE_STRENGTH, &GfxViewOcclusion::intensity, -1, 5.0f},
      {0x6D6C50E7, &GfxViewOcclusion::p0, -1, 7.0f},
      {0xCF206A96, &GfxViewOcclusion::radius, -1, 36.0f},  // its default, after a change
      {0xA93416C6, &GfxViewOcclusion::c, -1, 4.0f},
      {0xB36FCF56, &GfxViewOcclusion::d, -1, 0.5f},
      {0x54580A2B, &GfxViewOcclusion::e, -1, 300.0f},
      {0xC5051EB2, &GfxViewOcclusion::f, -1, 400.0f},
      {0xC9C362CC, &GfxViewOcclusion::hemiIntensity, -1, 0.75f},
      {0xF241ECF6, nullptr, 0, 9.0f},
      {0x47ADF8F6, nullptr, 1, 6.0f},
  };
  GfxViewOcclusion level = {};
  level.intensity = 2.0f;
  level.p0 = 3.0f;
  level.radius = level.g = 20.0f;
  level.c = 0.125f;
  level.d = 0.0625f;
  level.e = 1000.0f;
  level.f = 900.0f;
  level.hemiIntensity = 0.25f;
  level.hemiValues[0] = 2.0f;
  level.hemiValues[1] = 0.375f;
  const auto value = [](const GfxViewOcclusion& o, const Field& f) {
    return f.member ? o.*f.member : o.hemiValues[f.hemiValue];
  };
  for (const bool lock : {false, true}) {
    for (const Field& changed : fields) {
      SCOPED_TRACE(std::to_string(changed.hash) + (lock ? " under the lock" : " without the lock"));
      q7test::PrepareRendererSettings();
      Dvar* setting = Dvar_FindByHash(changed.hash);
      ASSERT_NE(setting, nullptr);
      if (changed.hash == 0xCF206A96) Dvar_SetFloat(setting, 50.0f);
      Dvar_SetFloat(setting, changed.set);
      Dvar_SetBool(Dvar_FindByHash(R_DVAR_HASH_AO_OVERRIDE), lock);
      R_SetupViewOcclusion(&View(), &level);
      const GfxViewOcclusion& o = View().post.occlusion;
      for (const Field& f : fields) {
        EXPECT_FLOAT_EQ(value(o, f), lock && &f == &changed ? f.set : value(level, f)) << f.hash;
      }
      EXPECT_FLOAT_EQ(o.g, lock && changed.hash == 0xCF206A96 ? 36.0f : 20.0f) << "g follows the width in use";
    }
  }
}

// A strength of 0 set under the lock turns the view's occlusion off; the same setting without
// the lock leaves the level's strength and its technique.
TEST_F(OcclusionPassTest, AZeroStrengthUnderTheOverrideTurnsTheOcclusionOff) {
  Dvar_SetInt(Dvar_FindByHash(R_DVAR_HASH_AO_TECHNIQUE), 2);
  GfxViewOcclusion level = {};
  level.intensity = 3.0f;
  Dvar_SetFloat(Dvar_FindByHash(R_DVAR_HASH_AO_OVERRIDE_STRENGTH), 0.0f);
  R_SetupViewOcclusion(&View(), &level);
  EXPECT_EQ(View().ambientOcclusion, 2u);
  Dvar_SetBool(Dvar_FindByHash(R_DVAR_HASH_AO_OVERRIDE), true);
  R_SetupViewOcclusion(&View(), &level);
  EXPECT_EQ(View().ambientOcclusion, 0u);
}

}  // namespace
