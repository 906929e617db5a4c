// A world surface drawn by the Vulkan device (lavapipe without a GPU) the way the engine draws
// the world: a list with one world run through the list executor, whose run set-up binds the
// material's world technique (its shaders made from their byte code as a zone load makes them),
// and the stream drawer binds the world's vertex and index buffers. The validation layers watch;
// the pixels are compared with where the view's matrices must put the surface and the colour the
// technique's light must give it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/backend/r_rendertarget.h"
#include "render/draw/r_light_constants.h"
#include "render/draw/r_stream_draw.h"
#include "vulkan_list_fixture.h"

namespace {

constexpr uint32_t kSize = 32;
constexpr float kEye[3] = {100, 200, 300};

// The vertex of a quad corner at an offset from the eye, facing up.
GfxWorldVertex Corner(float dx, float dy) {
  static const float up[3] = {0, 0, 1};
  GfxWorldVertex v = {};
  v.xyz[0] = kEye[0] + dx;
  v.xyz[1] = kEye[1] + dy;
  v.xyz[2] = kEye[2];
  v.color[0] = 255;
  v.color[1] = 128;
  v.color[3] = 255;
  v.normal = R_PackWorldVertexNormal(up);
  return v;
}

class WorldDrawVulkanTest : public q7test::VulkanListDrawTest {
 protected:
  void SetUp() override {
    StartDevice(kSize);
    if (IsSkipped() || HasFatalFailure()) return;
    // Position, normal, colour, texture and lightmap coordinates.
    const std::vector<uint8_t> routing = {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0, 5, 7, 0};
    MakeShaders("world.vert.spv", "world.frag.spv", routing);
    // The lit pass's constants as the test map's world technique lays them out: the matrix, the
    // three shadow lookups, the eye offset, and the sun's direction and colour (light slot 0).
    MaterialPass* pass = MakeMaterial("world", {7, 0, 0},
                 {q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_WORLD_VIEW_PROJECTION_MATRIX0 | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 4, CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 8, (CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX + 4) | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 12, (CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX + 8) | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 16, CONST_SRC_CODE_EYEOFFSET | 1u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 17, CONST_SRC_CODE_LIGHT_POSITION | 1u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 18, CONST_SRC_CODE_LIGHT_DIFFUSE | 1u << 24)});
    pass->worldTextureFlags = 0x1;  // the lightmap in pixel slot 1
    // The view: 16 world units from the eye to the edge of the picture, the top at +y.
    SetView(kEye, 16);
  }
  void TearDown() override {
    R_SetDrawWorld(nullptr);
    R_SetDrawSurfWorldSurfaces(nullptr, 0);
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      if (lightmapView_) Gpu_ReleaseView(lightmapView_);
      if (lightmap_) Gpu_ReleaseTexture(lightmap_);
      if (vertices_) Gpu_ReleaseBuffer(vertices_);
      if (indices_) Gpu_ReleaseBuffer(indices_);
    }
    StopDevice();
  }

  // The world: one surface of two triangles over the four corners, lit by its lightmap 0 of one
  // texel.
  void MakeWorld(const GfxWorldVertex (&corners)[4], const uint8_t (&texel)[4]) {
    const GpuTextureDesc desc = {1, 1, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
    lightmap_ = Gpu_CreateTexture(&desc, texel);
    ASSERT_NE(lightmap_, nullptr);
    lightmapView_ = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, lightmap_, GPU_FORMAT_R8G8B8A8_UNORM);
    ASSERT_NE(lightmapView_, nullptr);
    lightmapImage_ = {};
    lightmapImage_.texture = lightmap_;
    lightmapImage_.shaderView = lightmapView_;
    lightmapRecord_ = {nullptr, &lightmapImage_, 0};
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    vertices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, sizeof(corners), corners);
    indices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_IMMUTABLE, sizeof(quad), quad);
    ASSERT_NE(vertices_, nullptr);
    ASSERT_NE(indices_, nullptr);
    surface_ = {};
    surface_.triCount = 2;
    world_ = {};
    world_.surfaces = &surface_;
    world_.surfaceCount = 1;
    world_.indexBuffer = indices_;
    world_.vertexBuffer = vertices_;
    world_.lightmaps = &lightmapRecord_;
    world_.lightmapCount = 1;
    R_SetDrawWorld(&world_);
    table_ = {0, 0};  // sorted material 0, object 0
    R_SetDrawSurfWorldSurfaces(&table_, 1);
  }

  // The list of one world run over surface 0, drawn as a draw job's callback draws it.
  void DrawWorldList() {
    static const uint32_t words[] = {GFX_WORLD_RUN_GROUP_START, 0, 0xFFFFFFFF};
    static const uint16_t sorts[] = {0, 0};
    GfxDrawSurfList list = {};
    list.worldA = {3, words, sorts};
    DrawList(&list);
  }

  GpuTexture* lightmap_ = nullptr;
  GpuView* lightmapView_ = nullptr;
  GfxImageResource lightmapImage_ = {};
  GfxLightingTexture lightmapRecord_ = {};
  GpuBuffer* vertices_ = nullptr;
  GpuBuffer* indices_ = nullptr;
  GfxWorldSurface surface_ = {};
  GfxDrawWorld world_ = {};
  GfxModelDrawSurf table_ = {};
};

// The quad spans 8 units left of the eye to 4 right, and 8 below it: with 16 units to the edge,
// pixels 8-19 across and rows 16-23 down (row 0 at the top). Its colour is the vertex colour
// (255, 128, 0) in its lightmap's light, the texel's rgb 4 times over (no sun in this frame);
// around it the clear colour.
TEST_F(WorldDrawVulkanTest, AWorldRunDrawsItsSurfaceWhereTheViewPutsIt) {
  const uint8_t texel[4] = {40, 40, 40, 255};
  MakeWorld({Corner(-8, -8), Corner(4, -8), Corner(4, 0), Corner(-8, 0)}, texel);
  DrawWorldList();
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
  const float light = 4.0f * 40.0f / 255.0f;
  const int red = static_cast<int>(std::lround(255 * light)), green = static_cast<int>(std::lround(128 * light));
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < kSize; y++) {
    for (uint32_t x = 0; x < kSize; x++) {
      const uint8_t* p = &pixels[(size_t{y} * kSize + x) * 4];
      const bool inside = x >= 8 && x < 20 && y >= 16 && y < 24;
      const int want[3] = {inside ? red : 0, inside ? green : 0, inside ? 0 : 255};
      bool off = false;
      for (int k = 0; k < 3; k++) off |= std::abs(p[k] - want[k]) > 2;
      if (off && wrong++ < 8) ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A material without a technique of the list's type is not set up: the run draws nothing.
TEST_F(WorldDrawVulkanTest, WithoutItsTechniqueTheRunIsSkipped) {
  const uint8_t texel[4] = {40, 40, 40, 255};
  MakeWorld({Corner(-8, -8), Corner(4, -8), Corner(4, 0), Corner(-8, 0)}, texel);
  techSet_.techniques[kLitTechnique] = nullptr;
  DrawWorldList();
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i + 2], 255) << "pixel " << i / 4;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
