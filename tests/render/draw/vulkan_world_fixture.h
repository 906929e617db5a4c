#pragma once
// The Vulkan list fixture with the test map's world technique (its programs and the constants
// its lit pass reads, light slot 0 among them) and one world surface of four vertices lit by a
// lightmap of one texel, drawn by a list's world run.

#include <vector>

#include "render/draw/r_light_constants.h"
#include "render/draw/r_stream_draw.h"
#include "vulkan_list_fixture.h"

namespace q7test {

class VulkanWorldDrawTest : public VulkanListDrawTest {
 protected:
  // The device, the world technique and a view `reach` world units from the eye to the edge of
  // the picture, the top at +y.
  void StartWorld(uint32_t size, const float (&eye)[3], float reach) {
    StartDevice(size);
    if (IsSkipped() || HasFatalFailure()) return;
    // Position, normal, colour, texture and lightmap coordinates.
    const std::vector<uint8_t> routing = {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0, 5, 7, 0};
    MakeShaders("world.vert.spv", "world.frag.spv", routing);
    // The matrix, the three shadow lookups, the eye offset, and light slot 0's position (the
    // sun's direction) and colour.
    MaterialPass* pass = MakeMaterial("world", {7, 0, 0},
                 {ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_WORLD_VIEW_PROJECTION_MATRIX0 | 4u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 4, CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX | 4u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 8, (CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX + 4) | 4u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 12, (CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX + 8) | 4u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 16, CONST_SRC_CODE_EYEOFFSET | 1u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 17, CONST_SRC_CODE_LIGHT_POSITION | 1u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 18, CONST_SRC_CODE_LIGHT_DIFFUSE | 1u << 24)});
    pass->worldTextureFlags = 0x1;  // the lightmap in pixel slot 1
    SetView(eye, reach);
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

  // A list of one world run over surface 0.
  static GfxDrawSurfList WorldRunList() {
    static const uint32_t words[] = {GFX_WORLD_RUN_GROUP_START, 0, 0xFFFFFFFF};
    static const uint16_t sorts[] = {0, 0};
    GfxDrawSurfList list = {};
    list.worldA = {3, words, sorts};
    return list;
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

}  // namespace q7test
