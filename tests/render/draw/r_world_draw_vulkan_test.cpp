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

#include "database/db_zonelist.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_sampler_states.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_state_objects.h"
#include "render/backend/r_zone.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_stream_draw.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_shaders.h"
#include "support/draw2d_commands.h"
#include "support/material_args.h"
#include "support/render_recording_fixture.h"

namespace {

constexpr uint32_t kSize = 32;
constexpr uint16_t kSet = 1;
constexpr uint32_t kLitTechnique = 13;  // the opaque lists' technique type
constexpr float kEye[3] = {100, 200, 300};

using q7test::ReadSpirv;

Material* g_material;
Material* MaterialAt(uint32_t i) { return i == R_MATERIAL_OVERRIDE_COUNT ? g_material : nullptr; }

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

class WorldDrawVulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_TRUE(target_.Make(kSize, kSize, blue));
    R_InitRasterizerStates();
    R_InitConstantBuffers();
    const uint32_t bytes = 80 * 16;
    for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) R_CreateConstantBufferSet(kind, kSet, &buffers_[kind], &bytes, 1);
    R_SetTextureFilterSettings();

    const std::vector<uint32_t> vs = ReadSpirv("world.vert.spv");
    const std::vector<uint32_t> ps = ReadSpirv("world.frag.spv");
    ASSERT_FALSE(vs.empty());
    ASSERT_FALSE(ps.empty());
    vs_.name = "world";
    vs_.program.byteCode = reinterpret_cast<const uint8_t*>(vs.data());
    vs_.program.byteCodeSize = static_cast<uint32_t>(vs.size() * 4);
    R_CreateVertexShaderObject(&vs_.program.byteCode, &vs_);
    ps_.name = "world";
    ps_.program.byteCode = reinterpret_cast<const uint8_t*>(ps.data());
    ps_.program.byteCodeSize = static_cast<uint32_t>(ps.size() * 4);
    R_CreatePixelShaderObject(&ps_.program.byteCode, &ps_);
    ASSERT_NE(vs_.shader, nullptr);
    ASSERT_NE(ps_.shader, nullptr);
    const uint8_t routing[] = {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0};  // position, normal, colour, texcoord
    memcpy(decl_.layouts, routing, sizeof(routing));
    R_CreateVertexDeclLayouts(decl_.layouts, 4, &vs_);

    args_ = {q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_WORLD_VIEW_PROJECTION_MATRIX0 | 4u << 24)};
    MaterialTechnique* technique =
        q7test::OnePassTechnique(&storage_, "world", &vs_, &decl_, &ps_, kSet, {1, 0, 0}, args_.data());
    techSet_.name = "world";
    techSet_.techniques[kLitTechnique] = technique;
    memset(&material_, 0, sizeof(material_));
    material_.info.name = "floor";
    material_.techniqueSet = &techSet_;
    material_.stateTable = states_;
    material_.stateCount = 1;
    memset(material_.constantBufferIndex, 0xFF, sizeof(material_.constantBufferIndex));
    g_material = &material_;
    const GfxMaterialSortSource source = {MaterialAt, nullptr, nullptr, 0, false, 0};
    R_SetMaterialSortSource(&source);
    R_SortMaterials();
    ASSERT_EQ(R_GetSortedMaterial(0), &material_);

    // The view: 16 world units from the eye to the edge of the picture, the top at +y.
    view_ = {};
    GfxMatrix& m = view_.viewParms.viewProjectionMatrix;
    m.m[0][0] = 1.0f / 16;
    m.m[1][1] = 1.0f / 16;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1.0f;
    memcpy(view_.viewParms.origin, kEye, sizeof(kEye));
    view_.sceneViewport = {0, 0, kSize, kSize};
  }
  void TearDown() override {
    R_SetDrawWorld(nullptr);
    R_SetDrawSurfWorldSurfaces(nullptr, 0);
    R_SetMaterialSortSource(nullptr);
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      if (vertices_) Gpu_ReleaseBuffer(vertices_);
      if (indices_) Gpu_ReleaseBuffer(indices_);
      R_ReleaseSamplerStates();
      R_ReleaseMaterialStateSet(kSet);
      R_ShutdownConstantBuffers();
      R_ShutdownStateObjects();
      R_ReleaseZoneResources(DB_GetCurrentZoneIndex());
      target_.Release();
    }
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }

  // The world: one surface of two triangles over the four corners.
  void MakeWorld(const GfxWorldVertex (&corners)[4]) {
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
    list.pass.techniqueType = kLitTechnique;
    GfxCodeState state;
    R_InitDrawSourceState(&state, &view_, false);
    R_SetCodeStateTargetSize(&state, kSize, kSize, false);
    R_SetDrawViewport(&state, &view_.sceneViewport);
    R_SetViewMatrixConstants(&state);
    GfxGpuStateCache* cache = R_GetImmediateStateCache();
    R_ResetGpuStateCache(cache);
    const GfxCmdBufContext context = {&state, cache};
    R_SetDrawView(context, &view_.sceneViewport);
    GfxDrawSurfContext draw = {context, &list.pass, kLitTechnique, nullptr, 0, nullptr};
    R_DrawSurfList(&draw, &list);
    R_EndDrawPass(cache);
  }

  q7test::OffscreenTarget target_;
  GpuBuffer* buffers_[3] = {};
  GpuBuffer* vertices_ = nullptr;
  GpuBuffer* indices_ = nullptr;
  VertexShader vs_ = {};
  PixelShader ps_ = {};
  VertexDecl decl_ = {};
  MaterialStateEntry states_[1] = {};
  std::vector<MaterialShaderArgument> args_;
  std::vector<uint8_t> storage_;
  TechSet techSet_ = {};
  Material material_;
  GfxViewInfo view_;
  GfxWorldSurface surface_ = {};
  GfxDrawWorld world_ = {};
  GfxModelDrawSurf table_ = {};
};

// The quad spans 8 units left of the eye to 4 right, and 8 below it: with 16 units to the edge,
// pixels 8-19 across and rows 16-23 down (row 0 at the top). Its colour is the vertex colour
// (255, 128, 0) in the technique's sky light on an upward face; around it the clear colour.
TEST_F(WorldDrawVulkanTest, AWorldRunDrawsItsSurfaceWhereTheViewPutsIt) {
  MakeWorld({Corner(-8, -8), Corner(4, -8), Corner(4, 0), Corner(-8, 0)});
  DrawWorldList();
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
  const float sky[3] = {0.3f, 0.5f, 0.81f};
  const float light = 0.55f + 0.45f * sky[2] / std::sqrt(sky[0] * sky[0] + sky[1] * sky[1] + sky[2] * sky[2]);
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
  MakeWorld({Corner(-8, -8), Corner(4, -8), Corner(4, 0), Corner(-8, 0)});
  techSet_.techniques[kLitTechnique] = nullptr;
  DrawWorldList();
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i + 2], 255) << "pixel " << i / 4;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
