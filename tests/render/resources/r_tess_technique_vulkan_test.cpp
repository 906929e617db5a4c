// A material's 2-D technique drawn by the Vulkan device (lavapipe without a GPU): the batch goes
// through the technique's pass, its shaders, input layout, arguments and sampler, with the
// validation layers watching; the pixels are compared with the texels the sampler must read.
// The shaders are made from their byte code as a zone load makes them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "database/db_zonelist.h"
#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_sampler_states.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_state_objects.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_zone.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_shaders.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/material_args.h"
#include "support/render_recording_fixture.h"

namespace {

constexpr uint32_t kWidth = 32, kHeight = 16;
constexpr uint16_t kSet = 1;
constexpr uint32_t kTextureHash = 0xA1;
constexpr uint8_t kPointClamped = 0xE1;   // filter level 1, clamped on every axis
constexpr uint8_t kLinearClamped = 0xE2;  // filter level 2

using q7test::ReadSpirv;

constexpr auto Arg = q7test::ShaderArg;

class Tess2DTechniqueVulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_TRUE(target_.Make(kWidth, kHeight, blue));

    // A 2 x 1 image, black then white.
    const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    GpuTextureDesc imageDesc = {2, 1, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
    texture_ = Gpu_CreateTexture(&imageDesc, texels);
    ASSERT_NE(texture_, nullptr);
    imageView_ = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, texture_, GPU_FORMAT_UNKNOWN);
    image_ = {};
    memcpy(image_.bytes0, &texture_, sizeof(texture_));
    memcpy(image_.bytes0 + 8, &imageView_, sizeof(imageView_));
    image_.mapType = R_IMAGE_MAP_2D;
    image_.width = 2;
    image_.height = 1;

    R_InitRasterizerStates();
    R_InitConstantBuffers();
    const uint32_t bytes = 80 * 16;
    for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) R_CreateConstantBufferSet(kind, kSet, &buffers_[kind], &bytes, 1);
    R_SetTextureFilterSettings();
    R_InitDynamicBuffers();

    const std::vector<uint32_t> vs = ReadSpirv("code_quad.vert.spv");
    const std::vector<uint32_t> ps = ReadSpirv("tess2d.frag.spv");
    ASSERT_FALSE(vs.empty());
    ASSERT_FALSE(ps.empty());
    // Made as a zone's load makes them, from their byte code, and kept with the zone.
    const int zoneObjects = R_GetZoneGpuObjectCount();
    vs_.name = "code_quad";
    vs_.program.byteCode = reinterpret_cast<const uint8_t*>(vs.data());
    vs_.program.byteCodeSize = static_cast<uint32_t>(vs.size() * 4);
    R_CreateVertexShaderObject(&vs_.program.byteCode, &vs_);
    ps_.name = "tess2d";
    ps_.program.byteCode = reinterpret_cast<const uint8_t*>(ps.data());
    ps_.program.byteCodeSize = static_cast<uint32_t>(ps.size() * 4);
    R_CreatePixelShaderObject(&ps_.program.byteCode, &ps_);
    EXPECT_EQ(R_GetZoneGpuObjectCount(), zoneObjects + 2);
    ASSERT_NE(vs_.shader, nullptr);
    ASSERT_NE(ps_.shader, nullptr);
    const uint8_t routing[] = {0, 0, 0, 1, 2, 0, 2, 6, 0};  // position, colour, texcoord 0
    memcpy(decl_.layouts, routing, sizeof(routing));
    R_CreateVertexDeclLayouts(decl_.layouts, 3, &vs_);

    args_ = {Arg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_VIEW_PROJECTION_MATRIX | 4u << 24),
             Arg(R_ARG_MATERIAL_TEXTURE, MATERIAL_ARG_STAGE_PIXEL, 0, kTextureHash),
             Arg(R_ARG_MATERIAL_SAMPLER, MATERIAL_ARG_STAGE_PIXEL, 0, kTextureHash)};
    MaterialTechnique* technique =
        q7test::OnePassTechnique(&storage_, "code_quad", &vs_, &decl_, &ps_, kSet, {1, 0, 2}, args_.data());
    techSet_ = {};
    techSet_.name = "code_quad";
    techSet_.techniques[TESS2D_TECHNIQUE_TYPE] = technique;

    q7test::Prepare2DBackEnd(kWidth, kHeight);
  }
  void TearDown() override {
    R_ForgetTess2DMaterial();
    R_ReleaseTess2DResources();
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      R_ShutdownDynamicBuffers();
      R_ReleaseSamplerStates();
      R_ReleaseMaterialStateSet(kSet);
      R_ShutdownConstantBuffers();
      R_ShutdownStateObjects();
      R_ReleaseZoneResources(DB_GetCurrentZoneIndex());  // the shaders and the declaration's layouts
      if (imageView_) Gpu_ReleaseView(imageView_);
      if (texture_) Gpu_ReleaseTexture(texture_);
      target_.Release();
    }
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }

  // A material of the technique whose one texture is read through that sampler byte.
  Material MaterialWithSampler(MaterialTextureDef* texture, uint8_t sampler) {
    *texture = {};
    texture->nameHash = kTextureHash;
    texture->samplerState = sampler;
    texture->image = &image_;
    Material m;
    memset(&m, 0, sizeof(m));
    m.info.name = "code_quad";
    m.techniqueSet = &techSet_;
    m.textureTable = texture;
    m.textureCount = 1;
    m.stateTable = states_;
    m.stateCount = 1;
    memset(m.constantBufferIndex, 0xFF, sizeof(m.constantBufferIndex));
    return m;
  }

  q7test::OffscreenTarget target_;
  GpuTexture* texture_ = nullptr;
  GpuView* imageView_ = nullptr;
  GfxImage image_ = {};
  GpuBuffer* buffers_[3] = {};
  VertexShader vs_ = {};
  PixelShader ps_ = {};
  VertexDecl decl_ = {};
  MaterialStateEntry states_[1] = {};
  GpuState* blends_[1] = {};  // the state set's, released with it
  std::vector<MaterialShaderArgument> args_;
  std::vector<uint8_t> storage_;
  TechSet techSet_ = {};
};

// The image stretched over 8 x 4 pixels: read point-sampled, the left half is its black texel
// and the right half its white one; read linearly, pixel 3 of 8 lies 3/8 of the way from black
// to white (its centre at u = 7/16 falls 0.375 texels past the first texel's centre), pixel 4
// 5/8. The clear colour stays around both quads.
TEST_F(Tess2DTechniqueVulkanTest, TheBatchDrawsThroughTheTechniqueWithItsSampler) {
  MaterialTextureDef pointTexture, linearTexture;
  const Material point = MaterialWithSampler(&pointTexture, kPointClamped);
  const Material linear = MaterialWithSampler(&linearTexture, kLinearClamped);
  R_TessQuad(&point, 4, 2, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF);
  R_TessQuad(&linear, 16, 8, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF);
  EXPECT_EQ(R_DrawTess2D(nullptr), 1) << "the technique's one pass";
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight * 4);
  auto red = [&](int x, int y) { return static_cast<int>(pixels[(size_t(y) * kWidth + x) * 4]); };
  auto blue = [&](int x, int y) { return static_cast<int>(pixels[(size_t(y) * kWidth + x) * 4 + 2]); };
  for (int y = 2; y < 6; y++) {
    for (int x = 0; x < 8; x++) EXPECT_EQ(red(4 + x, y), x < 4 ? 0 : 255) << "point at " << 4 + x << "," << y;
  }
  const int linearRed[8] = {0, 0, 32, 96, 159, 223, 255, 255};  // round(255 * clamp((x + 0.5) / 4 - 0.5))
  for (int y = 8; y < 12; y++) {
    for (int x = 0; x < 8; x++) EXPECT_NEAR(red(16 + x, y), linearRed[x], 1) << "linear at " << 16 + x << "," << y;
  }
  EXPECT_EQ(blue(3, 2), 255) << "the clear colour left of the first quad";
  EXPECT_EQ(blue(24, 8), 255) << "and right of the second";
  EXPECT_EQ(red(0, 0), 0);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A filter-setting change makes the samplers again while the last one drawn with is still bound:
// the next draw, a picture of a material without a technique that binds no sampler, reads the
// default sampler and never the released one (ASan would see the read).
TEST_F(Tess2DTechniqueVulkanTest, ASamplerReleasedWhileBoundIsNeverReadAgain) {
  MaterialTextureDef pointTexture;
  const Material point = MaterialWithSampler(&pointTexture, kPointClamped);
  R_TessQuad(&point, 4, 2, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF);
  R_FlushTess2D();
  R_SetTextureFilterSettings();
  Material plain;
  memset(&plain, 0, sizeof(plain));
  R_TessQuad(&plain, 16, 8, 4, 4, 0, 0, 1, 1, 0xFF0000FF);
  R_FlushTess2D();
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight * 4);
  EXPECT_EQ(pixels[(size_t{9} * kWidth + 17) * 4], 255) << "the picture's red";
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// Pictures drawn without a technique set a blend of their own past the state words. A technique
// that adds, drawn before and again after two of them with the same state words, still adds: the
// quad's black half leaves the clear colour as it was, its white half is white, on both quads.
TEST_F(Tess2DTechniqueVulkanTest, AnAddingTechniqueStillAddsAfterPicturesWithoutOne) {
  constexpr uint32_t kAddWords[3] = {0x0F000122, 0, 0};  // one plus one, every channel written
  R_CreateBlendStateSet(kSet, blends_, kAddWords, 1);
  memcpy(states_[0].bytes0 + 12, kAddWords, sizeof(kAddWords));
  states_[0].zoneIndex = kSet;
  states_[0].bytes26[R_STATE_ENTRY_BLEND - 26] = 0;
  MaterialTextureDef pointTexture;
  const Material adding = MaterialWithSampler(&pointTexture, kPointClamped);
  Material plain;
  memset(&plain, 0, sizeof(plain));
  R_TessQuad(&adding, 4, 2, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF);
  R_FlushTess2D();
  for (int i = 0; i < 2; i++) {
    R_TessQuad(&plain, 20 + 4 * i, 2, 4, 4, 0, 0, 1, 1, 0xFF0000FF);
    R_FlushTess2D();
  }
  R_TessQuad(&adding, 4, 8, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF);
  R_FlushTess2D();
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight * 4);
  auto rgb = [&](int x, int y) {
    const uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  for (int top : {2, 8}) {
    SCOPED_TRACE(top == 2 ? "the first quad" : "the quad after the pictures");
    for (int y = top; y < top + 4; y++) {
      for (int x = 0; x < 8; x++) EXPECT_EQ(rgb(4 + x, y), x < 4 ? "0,0,255" : "255,255,255") << 4 + x << "," << y;
    }
  }
  EXPECT_EQ(rgb(21, 3), "255,0,0") << "the pictures' red";
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
