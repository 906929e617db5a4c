// Entity models under a dynamic light, drawn by the Vulkan device (lavapipe without a GPU) the
// way a view with light lists draws them: the model's entry in the main list, lit by the rigid
// technique, and in the light's own list, drawn with the light's technique over it (colour
// factors one and one). A rigid model is placed by its bone's matrix away from the eye; a skinned
// one is drawn from the frame's skinned vertices, which are already relative to the eye. The
// validation layers watch; the pixels the light reaches are checked against its falloff.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/xmodel_types.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_model_surfaces.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_skinned_draw.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_view_light_lists.h"
#include "draw_list_fixtures.h"
#include "vulkan_list_fixture.h"

namespace {

constexpr uint32_t kSize = 128;
constexpr float kEye[3] = {0, 0, 500};
constexpr uint8_t kGrey[3] = {140, 140, 140};  // the model's vertex colour
// The model: a top 32 units square, 32 up, centred 40 units right of the eye (at pixel 84, 64:
// half a pixel a unit).
constexpr float kModelX = 40, kTop = 32;
constexpr uint32_t kModelColumn = 84, kModelRow = 64;
constexpr uint32_t kSpotTechnique = 16, kOmniTechnique = 19;
// A light 8 units above the top's middle, reaching 24.
constexpr float kHeight = 8, kReach = 24;

class ModelLightVulkanTest : public q7test::VulkanListDrawTest {
 protected:
  void SetUp() override {
    StartDevice(kSize);
    if (IsSkipped() || HasFatalFailure()) return;
    R_InitDynamicBuffers();
    // The content's rigid technique: the packed model vertex, per primitive the camera-relative
    // view-projection at registers 0-3 and the bone's matrix at 4-7, lit by a fixed sky light.
    MakeShaders("rigid.vert.spv", "smodel.frag.spv", {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0});
    ASSERT_NE(R_GetVertexDeclLayout(&decl_, R_VERTEX_FORMAT_STATIC_MODEL), nullptr);
    MakeMaterial("model", {2, 0, 0}, MatrixArgs());
    // The light's techniques: the same matrices, then light slot 0 at registers 8-11.
    for (const auto& [number, file] : {std::pair{kSpotTechnique, "rigid_spot.frag.spv"},
                                       std::pair{kOmniTechnique, "rigid_omni.frag.spv"}}) {
      std::vector<MaterialShaderArgument> args = MatrixArgs();
      for (const MaterialShaderArgument& a : LightSlotArgs(8)) args.push_back(a);
      ASSERT_NE(AddLightTechnique(number, file, {6, 0, 0}, std::move(args)), nullptr);
    }
    SetView(kEye, 128);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    indices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_IMMUTABLE, sizeof(quad), quad);
    ASSERT_NE(indices_, nullptr);
    frame_ = std::make_unique<GfxBackEndData>();
  }
  void TearDown() override {
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      for (GpuBuffer* b : {indices_, vertices_, skinned_}) {
        if (b) Gpu_ReleaseBuffer(b);
      }
      R_ShutdownDynamicBuffers();
    }
    StopDevice();
  }

  static std::vector<MaterialShaderArgument> MatrixArgs() {
    return {q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_VIEW_PROJECTION_MATRIX | 4u << 24),
            q7test::ShaderArg(R_ARG_CODE_CONST, 0, 4, CONST_SRC_CODE_WORLD_MATRIX0 | 4u << 24)};
  }

  // A rigid model entry (kind 9): the top in its own space about its origin, its one bone placed
  // kModelX along x.
  GfxModelDrawSurf RigidEntry() {
    q7test::PackedModelVertex v[4];
    q7test::ModelTop(0, 0, kTop, kGrey, v);
    vertices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, sizeof(v), v);
    EXPECT_NE(vertices_, nullptr);
    surface_ = {};
    surface_.triCount = 2;
    surface_.vertexBuffer = vertices_;
    surface_.indexBuffer = indices_;
    uint64_t key = 0;
    EXPECT_TRUE(AddTestSceneSurfaceRecord(&surface_, kModelX, frame_.get(), &key));
    return {key, uint64_t{9} << 25};
  }

  // A skinned model entry (kind 10): the top's vertices at offset 0 of the frame's
  // processor-skinned vertices, relative to the eye as skinning leaves them.
  GfxModelDrawSurf SkinnedEntry() {
    q7test::PackedModelVertex v[4];
    q7test::ModelTop(kModelX - kEye[0], -kEye[1], kTop - kEye[2], kGrey, v);
    skinned_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, sizeof(v), v);
    EXPECT_NE(skinned_, nullptr);
    stream_ = {};
    stream_.buffer = skinned_;
    frame_->dynamicVb = &stream_;
    R_SetComputeSkinning(false);
    surface_ = {};
    surface_.flags = XSURFACE_FLAG_SKINNED;
    surface_.vertCount = 4;
    surface_.triCount = 2;
    surface_.indexBuffer = indices_;
    R_BeginSceneSurfaceFrame();
    GfxSkinnedSurfaceRecord rec = {};
    rec.word0 = 0;
    rec.surface = &surface_;
    const uint64_t key = AddSurfaceRecord(rec);
    uint32_t bytes;
    frame_->frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
    return {key, uint64_t{10} << 25};
  }

  // The model in the main list, and with `lightCount` 1 in the light's list too, with the
  // light's technique and its sphere's rectangle, merged as the decal list's job draws them.
  std::vector<uint8_t> Draw(const GfxModelDrawSurf& entry, GfxLitView* lit, uint32_t lightCount) {
    GfxDrawSurfList main = {};
    main.models = {&entry, 1};
    main.pass.techniqueType = kLitTechnique;
    GfxDrawSurfList light = main;
    light.pass.lightIndex = 1;
    light.pass.view = lit;
    light.pass.techniqueType = R_SingleLightTechnique(lit, 1);
    const GfxLight& l = lit->lights[1];
    float sphere[5] = {l.origin[0], l.origin[1], l.origin[2], l.radius, 0};
    if (l.type == 2) R_SpotLightBoundingSphere(&l, sphere);
    int16_t rect[1][4];
    R_LightSphereScreenRect(&view_.viewParms, &view_.sceneViewport, sphere, sphere[3], rect[0]);
    GfxDrawSurfLitView lists = {{0, 0, static_cast<int16_t>(kSize), static_cast<int16_t>(kSize)}, &light, lightCount,
                                rect};
    GfxCodeState state;
    const GfxCmdBufContext context = BeginListDraw(&state);
    GfxDrawSurfContext surfContext = {context, &main.pass, kLitTechnique, nullptr, 0, frame_.get()};
    R_DrawSurfListWithLights(&lists, &surfContext, &main, 0);
    R_EndDrawPass(context.cache);
    return target_.Read();
  }

  GpuBuffer* indices_ = nullptr;
  GpuBuffer* vertices_ = nullptr;
  GpuBuffer* skinned_ = nullptr;
  GfxVertexStream stream_ = {};
  XModelSurface surface_ = {};
  std::unique_ptr<GfxBackEndData> frame_;
};

// For a rigid and a skinned model, under a red omni light and a red spot shining down: the
// top's middle gains the grey x (1 - height / reach), full facing; 13 units out along x the
// omni light's gain has fallen off with distance and facing, and the spot's is gone (past its
// 30 degree cone); green and blue, and every pixel off the top, stay as the model's own
// technique lit them. Were the light pass to read the model's own space rather than its placed
// point, the light would land 40 units to the left, off the rigid model.
TEST_F(ModelLightVulkanTest, ALightsListAddsItsFalloffToTheEntityModelsItReaches) {
  const float d = std::sqrt(13.0f * 13.0f + kHeight * kHeight);
  const struct {
    const char* name;
    bool skinned;
    int type;  // 3 omni, 2 spot
    float out;  // the gain 13 units out, as a share of the grey
  } cases[] = {
      {"rigid omni", false, 3, (1 - d / kReach) * kHeight / d},
      {"rigid spot", false, 2, 0},
      {"skinned omni", true, 3, (1 - d / kReach) * kHeight / d},
      {"skinned spot", true, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GfxLight lights[2] = {};
    GfxLight& l = lights[1];
    l.type = c.type;
    l.origin[0] = kModelX;
    l.origin[2] = kTop + kHeight;
    l.radius = kReach;
    l.color[0] = 1;
    l.spotShadowIndex = -1;
    if (c.type == 2) {
      l.dir[2] = 1;  // back up towards the light: it shines down
      l.up[0] = 1;
      l.cosOuter = std::cos(30.0f * 3.14159265f / 180.0f);
      l.cosInner = std::cos(15.0f * 3.14159265f / 180.0f);
      l.exponent = 1;
      l.length = kReach;
    }
    GfxLitView lit = {};
    lit.lights = lights;
    lit.lightCount = lit.lightSetCount = 2;
    lit.lightScales[0] = lit.lightScales[1] = 1;
    memcpy(lit.eye, kEye, sizeof(kEye));
    const GfxModelDrawSurf entry = c.skinned ? SkinnedEntry() : RigidEntry();
    const std::vector<uint8_t> unlit = Draw(entry, &lit, 0);
    const std::vector<uint8_t> rgba = Draw(entry, &lit, 1);
    ASSERT_EQ(unlit.size(), size_t{kSize} * kSize * 4);
    ASSERT_EQ(rgba.size(), unlit.size());
    const auto at = [&](const std::vector<uint8_t>& p, uint32_t x, uint32_t y, int k) {
      return int(p[(size_t{y} * kSize + x) * 4 + k]);
    };
    EXPECT_GT(at(unlit, kModelColumn, kModelRow, 1), 60) << "the model is drawn";
    EXPECT_LT(at(unlit, kModelColumn, kModelRow, 2), 250) << "the model is drawn";
    EXPECT_NEAR(at(rgba, kModelColumn, kModelRow, 0) - at(unlit, kModelColumn, kModelRow, 0),
                kGrey[0] * (1 - kHeight / kReach), 4);
    // Column 90's centre: 13 units right of the top's middle.
    EXPECT_NEAR(at(rgba, kModelColumn + 6, kModelRow, 0) - at(unlit, kModelColumn + 6, kModelRow, 0), kGrey[0] * c.out,
                4);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kSize; y++) {
      for (uint32_t x = 0; x < kSize; x++) {
        for (int k = 0; k < 3; k++) {
          if (k == 0 && x >= kModelColumn - 8 && x < kModelColumn + 8 && y >= kModelRow - 8 && y < kModelRow + 8) continue;
          if (std::abs(at(rgba, x, y, k) - at(unlit, x, y, k)) > 2 && wrong++ < 8) {
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << " is " << at(rgba, x, y, k) << ", not "
                          << at(unlit, x, y, k);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0u);
    for (GpuBuffer** b : {&vertices_, &skinned_}) {
      if (*b) Gpu_ReleaseBuffer(*b);
      *b = nullptr;
    }
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
