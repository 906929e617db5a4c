// Static models drawn by the Vulkan device (lavapipe without a GPU) the way the engine draws the
// test map's crates: a list with one instanced static-model draw surface through the list
// executor, whose run set-up binds the static-model technique (the engine's own programs, the
// packed model vertex, the per-instance matrix rows and lighting texel coordinate, the
// model-lighting atlas), and the lit instanced walker writes each model's matrix and its block's
// coordinate into the instance streams and draws the batch with one call. The validation
// layers watch; the picture is compared with a stored reference, and the pixels that matter are
// checked where each model's placement must put them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "core/math/math_half.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_model_lighting.h"
#include "render/backend/r_rendertarget.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_smodel_draw.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_view_light_lists.h"
#include "render/frontend/r_smodel_select.h"
#include "support/reference_picture.h"
#include "vulkan_list_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSize = 128;
constexpr float kEye[3] = {40, 0, 500};
constexpr uint8_t kWood[3] = {200, 110, 40};  // the crates' vertex colour
constexpr int kModels = 5;
// The model-lighting atlas of the test: one row of blocks (1024 x 4 texels, 4 slices). Model i
// has the block of handle 2 + i, whose top slice (the light from above) holds kLight[i]; the
// slices below hold black, so a face lit by another direction would show it.
constexpr uint32_t kAtlasWidth = 1024, kAtlasHeight = 4, kAtlasDepth = 4;
constexpr float kLight[kModels][3] = {{1, 1, 1}, {1, 0.5f, 0.25f}, {0.25f, 1, 0.5f}, {0.5f, 0.25f, 1}, {0.75f, 0.75f, 0}};

class StaticModelDrawVulkanTest : public q7test::VulkanListDrawTest {
 protected:
  void SetUp() override {
    StartDevice(kSize);
    if (IsSkipped() || HasFatalFailure()) return;
    R_InitDynamicBuffers();
    // The content's static-model declaration: position, normal, colour, texcoord, the four
    // instance-matrix rows at semantics 10-13 and the instance data at 14.
    MakeShaders("smodel.vert.spv", "smodel_lit.frag.spv",
                {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0, 16, 10, 0, 17, 11, 0, 18, 12, 0, 19, 13, 0, 20, 14, 0});
    ASSERT_NE(R_GetVertexDeclLayout(&decl_, R_VERTEX_FORMAT_STATIC_MODEL), nullptr);
    // Per object: the camera-relative view-projection at registers 0-3, the eye at register 4,
    // the atlas (code texture 3) and its sampler at pixel slot 0; instanced with matrices and
    // lighting texel coordinates.
    MaterialPass* pass =
        MakeMaterial("crate", {0, 4, 0},
                     {q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_VIEW_PROJECTION_MATRIX | 4u << 24),
                      q7test::ShaderArg(R_ARG_CODE_CONST, 0, 4, CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET | 1u << 24),
                      q7test::ShaderArg(R_ARG_CODE_TEXTURE, 0x10, 0, TEXTURE_SRC_CODE_MODEL_LIGHTING),
                      q7test::ShaderArg(R_ARG_CODE_SAMPLER, 0x10, 0, TEXTURE_SRC_CODE_MODEL_LIGHTING)});
    pass->precompiledIndex = 1;
    MakeAtlas();
    // The view from above: 128 world units from the eye to the edge of the picture (half a pixel
    // a unit).
    SetView(kEye, 128);

    q7test::PackedModelVertex top[4];
    q7test::ModelTop(0, 0, 32, kWood, top);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    vertices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, sizeof(top), top);
    indices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_IMMUTABLE, sizeof(quad), quad);
    ASSERT_NE(vertices_, nullptr);
    ASSERT_NE(indices_, nullptr);
    surface_ = {};
    surface_.triCount = 2;
    surface_.vertexBuffer = vertices_;
    surface_.indexBuffer = indices_;
  }
  void TearDown() override {
    R_SetStaticModelDrawWorld(nullptr);
    R_GetCodeStateTemplate()->constants.textures[TEXTURE_SRC_CODE_MODEL_LIGHTING] = nullptr;
    R_SetLightingTextureHeight(0.0f);
    if (atlasView_) Gpu_ReleaseView(atlasView_);
    if (atlas_) Gpu_ReleaseTexture(atlas_);
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      if (vertices_) Gpu_ReleaseBuffer(vertices_);
      if (indices_) Gpu_ReleaseBuffer(indices_);
      R_ShutdownDynamicBuffers();
    }
    StopDevice();
  }

  // The atlas as the draws' code texture 3, its blocks as kLight gives them, written as the
  // renderer writes it: through a staging copy mapped for writing, then copied.
  void MakeAtlas() {
    GpuTextureDesc desc = {kAtlasWidth, kAtlasHeight, kAtlasDepth, 1, 1, GPU_FORMAT_R16G16B16A16_FLOAT,
                           GPU_TEXTURE_SHADER_RESOURCE};
    atlas_ = Gpu_CreateTexture(&desc, nullptr);
    ASSERT_NE(atlas_, nullptr);
    desc.bindFlags = GPU_TEXTURE_STAGING;
    GpuTexture* staging = Gpu_CreateTexture(&desc, nullptr);
    ASSERT_NE(staging, nullptr);
    GpuMapped mapped = {};
    ASSERT_TRUE(Gpu_MapTexture(staging, 0, GPU_MAP_WRITE, &mapped));
    for (uint32_t z = 0; z < kAtlasDepth; z++) {
      for (uint32_t y = 0; y < kAtlasHeight; y++) {
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(mapped.data) + size_t{z} * mapped.depthPitch +
                                                size_t{y} * mapped.rowPitch);
        memset(row, 0, kAtlasWidth * 8);
        for (int i = 0; i < kModels && z == kAtlasDepth - 1; i++) {
          for (uint32_t x = 4u * (1 + i); x < 4u * (2 + i); x++) {  // the block of handle 2 + i
            for (int c = 0; c < 3; c++) row[x * 4 + c] = Math_FloatToHalf(kLight[i][c]);
            row[x * 4 + 3] = Math_FloatToHalf(1.0f);
          }
        }
      }
    }
    Gpu_UnmapTexture(staging, 0);
    Gpu_CopyResource(nullptr, atlas_, staging);
    Gpu_ReleaseTexture(staging);
    atlasView_ = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, atlas_, GPU_FORMAT_UNKNOWN);
    ASSERT_NE(atlasView_, nullptr);
    atlasImage_ = {atlas_, atlasView_, kAtlasWidth, kAtlasHeight, kAtlasDepth, 0, "test atlas"};
    GfxCodeConstants& constants = R_GetCodeStateTemplate()->constants;
    constants.textures[TEXTURE_SRC_CODE_MODEL_LIGHTING] = &atlasImage_;
    constants.samplers[TEXTURE_SRC_CODE_MODEL_LIGHTING] = 0xE2;  // linear, clamped in u, v and w
    R_SetLightingTextureHeight(float(kAtlasHeight));
  }

  // A row of models along x, 48 units apart from 96 left of the eye: turned by their yaw,
  // scaled, and placed through the world's static-model records.
  void PlaceModels(const float (&yaw)[kModels], const float (&scale)[kModels]) {
    for (int i = 0; i < kModels; i++) {
      GfxStaticModelInst& inst = insts_[i];
      inst = {};
      const float a = yaw[i] * static_cast<float>(M_PI) / 180;
      const float axes[3][3] = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}};
      memcpy(inst.axis, axes, sizeof(axes));
      inst.origin[0] = kEye[0] - 96.0f + 48.0f * static_cast<float>(i);
      inst.origin[1] = 0;
      inst.origin[2] = 0;
      inst.scale = scale[i];
      info_[i] = {};
      info_[i].flags = R_SMODEL_DRAW_LIGHTING_COORD;
      info_[i].lightingHandle = static_cast<uint16_t>(2 + i);
    }
    const GfxInstanceBuffers* streams = R_GetInstanceBuffers();
    ASSERT_GT(streams->capacity, 0u);
    smodels_ = {};
    smodels_.insts = insts_;
    smodels_.info = info_;
    smodels_.count = kModels;
    smodels_.instanceMatrices = streams->matrices;
    smodels_.instanceData = streams->data;
    smodels_.instanceCapacity = streams->capacity;
    R_SetStaticModelDrawWorld(&smodels_);
  }

  // The list of one static-model draw surface of one instance word, naming the one surface of
  // the instance record that lists every model.
  GfxDrawSurfList StaticModelList() {
    memset(record_, 0, sizeof(record_));
    const XModelSurface* array = &surface_;
    memcpy(record_, &array, sizeof(array));
    const uint16_t n = kModels;
    memcpy(record_ + 8, &n, sizeof(n));
    for (uint16_t m = 0; m < kModels; m++) memcpy(record_ + 10 + 2 * m, &m, sizeof(m));
    const uint64_t key = 0;  // sorted material 0, one instance word
    const uint32_t word = 0;  // the record at word 0, surface 0
    memcpy(surfs_, &key, sizeof(key));
    memcpy(surfs_ + 8, &word, sizeof(word));
    GfxDrawSurfList list = {};
    list.staticModels[GFX_DS_STATIC_MODEL_2 - GFX_DS_STATIC_MODEL_1] = {sizeof(surfs_), surfs_, record_};
    return list;
  }
  // Drawn as a draw job's callback draws it.
  void DrawStaticModelList() {
    GfxDrawSurfList list = StaticModelList();
    DrawList(&list);
  }

  GpuBuffer* vertices_ = nullptr;
  GpuBuffer* indices_ = nullptr;
  XModelSurface surface_ = {};
  GfxStaticModelInst insts_[kModels] = {};
  GfxStaticModelDrawInfo info_[kModels] = {};
  GpuTexture* atlas_ = nullptr;
  GpuView* atlasView_ = nullptr;
  GfxImageResource atlasImage_ = {};
  GfxStaticModelDrawWorld smodels_ = {};
  alignas(8) uint8_t record_[64];
  uint8_t surfs_[12];
};

// Five crate tops in a row, every other one turned 30 degrees and the last at half size: in the
// picture each top's middle lies at x = 16 + 24 i on row 64, in the wood colour under the light
// from above of the model's own block of the atlas, with the clear colour above the row. Along the column left of its
// middle (a unit to the left at the pixels' centres) a straight top reaches 8 pixels up, a turned
// one (16 - sin 30) / cos 30 = 17.9 units (8.9 pixels) and the half-sized one 4 pixels.
TEST_F(StaticModelDrawVulkanTest, OneInstancedDrawPlacesEveryModelByItsMatrix) {
  PlaceModels({0, 30, 0, 30, 0}, {1, 1, 1, 1, 0.5f});
  DrawStaticModelList();
  const std::vector<uint8_t> rgba = target_.Read();
  ASSERT_EQ(rgba.size(), size_t{kSize} * kSize * 4);
  const q7test::RgbPicture picture = q7test::RgbFromRgba(rgba, kSize, kSize);
  const int clear[3] = {0, 0, 255};
  const auto is = [&](uint32_t x, uint32_t y, const int (&want)[3]) {
    const uint8_t* p = picture.At(x, y);
    for (int k = 0; k < 3; k++) {
      if (std::abs(p[k] - want[k]) > 2) return false;
    }
    return true;
  };
  // Per model: the last row up its middle column in the wood colour, and the first above it.
  const uint32_t reach[kModels][2] = {{56, 55}, {55, 54}, {56, 55}, {55, 54}, {60, 59}};
  for (uint32_t i = 0; i < kModels; i++) {
    int wood[3];
    for (int c = 0; c < 3; c++) wood[c] = static_cast<int>(std::lround(kWood[c] * kLight[i][c]));
    const uint32_t x = 15 + 24 * i;
    EXPECT_TRUE(is(x, 64, wood)) << "model " << i << " at " << x << ",64";
    EXPECT_TRUE(is(x, reach[i][0], wood)) << "model " << i << " reaches row " << reach[i][0];
    EXPECT_TRUE(is(x, reach[i][1], clear)) << "model " << i << " ends below row " << reach[i][1];
    EXPECT_TRUE(is(x, 40, clear)) << "above model " << i;
  }
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/render/reference/smodel_row.ppm", "smodel_row", picture);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The same row under an omni light just above the middle crate's top: the crates' list, and the
// light's own list of the models it reaches drawn with the light's technique, merged as the decal
// list's job draws a view with light lists. The middle top gains the light's red, most under the
// light and less towards its edge; its green and blue, and the other crates, which the light does
// not reach, stay as the grid lit them.
TEST_F(StaticModelDrawVulkanTest, AnOmniLightsListAddsItsFalloffToTheModelItReaches) {
  constexpr uint32_t kOmniTechnique = 19;
  std::vector<MaterialShaderArgument> args = {
      q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_VIEW_PROJECTION_MATRIX | 4u << 24),
      q7test::ShaderArg(R_ARG_CODE_CONST, 0, 4, CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET | 1u << 24)};
  for (const MaterialShaderArgument& a : LightSlotArgs(5)) args.push_back(a);
  MaterialPass* pass = AddLightTechnique(kOmniTechnique, "smodel_omni.frag.spv", {0, 6, 0}, std::move(args));
  ASSERT_NE(pass, nullptr);
  pass->precompiledIndex = 1;
  PlaceModels({0, 0, 0, 0, 0}, {1, 1, 1, 1, 1});
  // 8 units above the middle top (model 2, under the eye), reaching 24.
  constexpr float kHeight = 8, kRadius = 24;
  GfxLight lights[2] = {};
  GfxLight& omni = lights[1];
  omni.type = 3;
  omni.origin[0] = kEye[0];
  omni.origin[2] = 32 + kHeight;
  omni.radius = kRadius;
  omni.color[0] = 1;
  omni.spotShadowIndex = -1;
  GfxLitView lit = {};
  lit.lights = lights;
  lit.lightCount = lit.lightSetCount = 2;
  lit.lightScales[0] = lit.lightScales[1] = 1;
  memcpy(lit.eye, kEye, sizeof(kEye));

  const auto draw = [&](uint32_t lightCount) {
    GfxDrawSurfList main = StaticModelList();
    main.pass.techniqueType = kLitTechnique;
    GfxDrawSurfList light = main;
    light.pass.lightIndex = 1;
    light.pass.view = &lit;
    light.pass.techniqueType = R_SingleLightTechnique(&lit, 1);
    int16_t rect[1][4];
    R_LightSphereScreenRect(&view_.viewParms, &view_.sceneViewport, omni.origin, omni.radius, rect[0]);
    GfxDrawSurfLitView lists = {{0, 0, static_cast<int16_t>(kSize), static_cast<int16_t>(kSize)}, &light, lightCount,
                                rect};
    GfxCodeState state;
    const GfxCmdBufContext context = BeginListDraw(&state);
    GfxDrawSurfContext surfContext = {context, &main.pass, kLitTechnique, nullptr, 0, nullptr};
    R_DrawSurfListWithLights(&lists, &surfContext, &main, 0);
    R_EndDrawPass(context.cache);
    return target_.Read();
  };
  const std::vector<uint8_t> unlit = draw(0);
  const std::vector<uint8_t> rgba = draw(1);
  ASSERT_EQ(rgba.size(), size_t{kSize} * kSize * 4);
  ASSERT_EQ(unlit.size(), rgba.size());
  const auto at = [&](const std::vector<uint8_t>& p, uint32_t x, uint32_t y, int k) {
    return int(p[(size_t{y} * kSize + x) * 4 + k]);
  };
  // Half a pixel a unit: the middle top spans columns 56-71, its middle at 64.
  const int under = at(rgba, 64, 64, 0) - at(unlit, 64, 64, 0);
  EXPECT_NEAR(under, kWood[0] * (1 - kHeight / kRadius), 4);
  // Column 70's centre, 13 units out: the falloff at 15.3 units, turned away by 8 / 15.3.
  const float d = std::sqrt(13.0f * 13.0f + kHeight * kHeight);
  EXPECT_NEAR(at(rgba, 70, 64, 0) - at(unlit, 70, 64, 0), kWood[0] * (1 - d / kRadius) * kHeight / d, 4);
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < kSize; y++) {
    for (uint32_t x = 0; x < kSize; x++) {
      for (int k = 0; k < 3; k++) {
        if (k == 0 && x >= 56 && x < 72 && y >= 56 && y < 72) continue;
        if (std::abs(at(rgba, x, y, k) - at(unlit, x, y, k)) > 2 && wrong++ < 8) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << " is " << at(rgba, x, y, k) << ", not "
                        << at(unlit, x, y, k);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
