#pragma once
// A draw list drawn by the Vulkan device (lavapipe without a GPU, validation layers on) the way a
// draw job draws it: an offscreen target cleared to blue, the state objects and constant sets of
// one zone, a one-pass technique of the engine's own programs (made from their byte code as a
// zone load makes them) in the lit slot of one material that sorts first, a view from above
// the eye, and the list through the executor on the immediate context.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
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
#include "render/draw/r_light_constants.h"
#include "render/draw/r_sun_shadow_draw.h"
#include "render/backend/r_zone.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_shaders.h"
#include "support/draw2d_commands.h"
#include "support/material_args.h"
#include "support/render_recording_fixture.h"

namespace q7test {

// The packed model vertex (vertex format 1): position and w, colour, half-float texture
// coordinates, normal and tangent (unsigned 10:10:10:2, 0.5 is zero).
struct PackedModelVertex {
  float xyzw[4];
  uint8_t color[4];
  uint16_t texCoord[2];
  uint32_t normal;
  uint32_t tangent;
};
static_assert(sizeof(PackedModelVertex) == 32);

inline uint32_t PackUnit(float x, float y, float z) {
  const auto q = [](float v) { return static_cast<uint32_t>(std::lround((v * 0.5f + 0.5f) * 1023.0f)); };
  return q(x) | q(y) << 10 | q(z) << 20 | 3u << 30;
}

// A box's top 32 units square around (x, y) at height z, facing up, in the colour.
inline void ModelTop(float x, float y, float z, const uint8_t (&colour)[3], PackedModelVertex (&v)[4]) {
  const float corners[4][2] = {{-16, -16}, {16, -16}, {16, 16}, {-16, 16}};
  for (int i = 0; i < 4; i++) {
    v[i] = {};
    v[i].xyzw[0] = x + corners[i][0];
    v[i].xyzw[1] = y + corners[i][1];
    v[i].xyzw[2] = z;
    v[i].xyzw[3] = 1;
    memcpy(v[i].color, colour, 3);
    v[i].color[3] = 255;
    v[i].normal = PackUnit(0, 0, 1);
    v[i].tangent = PackUnit(1, 0, 0);
  }
}

// On a base that may bring its own device start (the code zone's compute programs): then the
// test calls the base's start, PrepareDraw, and ReleaseDraw before the base's end.
template <class Base>
class VulkanListDrawTestOn : public Base {
 protected:
  static constexpr uint16_t kSet = 1;
  static constexpr uint32_t kLitTechnique = 13;  // the opaque lists' technique type

  // The device and a size x size target; the test is skipped without Vulkan or its layers.
  void StartDevice(uint32_t size) {
    PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    PrepareDraw(size);
  }
  // On the started device: the target cleared to blue, the state objects and constant sets.
  void PrepareDraw(uint32_t size) {
    size_ = size;
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_TRUE(target_.Make(size, size, blue));
    R_InitRasterizerStates();
    R_InitConstantBuffers();
    const uint32_t bytes = 80 * 16;
    for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) R_CreateConstantBufferSet(kind, kSet, &buffers_[kind], &bytes, 1);
    R_SetTextureFilterSettings();
  }

  // The programs of the shader folder's files and the declaration of the routing entries.
  void MakeShaders(const char* vertexFile, const char* pixelFile, const std::vector<uint8_t>& routing) {
    vsCode_ = ReadSpirv(vertexFile);
    psCode_ = ReadSpirv(pixelFile);
    ASSERT_FALSE(vsCode_.empty()) << vertexFile;
    ASSERT_FALSE(psCode_.empty()) << pixelFile;
    vs_.name = vertexFile;
    vs_.program.byteCode = reinterpret_cast<const uint8_t*>(vsCode_.data());
    vs_.program.byteCodeSize = static_cast<uint32_t>(vsCode_.size() * 4);
    R_CreateVertexShaderObject(&vs_.program.byteCode, &vs_);
    ps_.name = pixelFile;
    ps_.program.byteCode = reinterpret_cast<const uint8_t*>(psCode_.data());
    ps_.program.byteCodeSize = static_cast<uint32_t>(psCode_.size() * 4);
    R_CreatePixelShaderObject(&ps_.program.byteCode, &ps_);
    ASSERT_NE(vs_.shader, nullptr);
    ASSERT_NE(ps_.shader, nullptr);
    memcpy(decl_.layouts, routing.data(), routing.size());
    R_CreateVertexDeclLayouts(decl_.layouts, static_cast<uint8_t>(routing.size() / 3), &vs_);
  }

  // The material "name" whose lit technique is one pass of the programs with the arguments (in
  // group order, counts per group), sorted first.
  MaterialPass* MakeMaterial(const char* name, const uint8_t (&counts)[3], std::vector<MaterialShaderArgument> args) {
    args_ = std::move(args);
    MaterialTechnique* technique = OnePassTechnique(&storage_, name, &vs_, &decl_, &ps_, kSet, counts, args_.data());
    techSet_.name = name;
    techSet_.techniques[kLitTechnique] = technique;
    memset(&material_, 0, sizeof(material_));
    material_.info.name = name;
    material_.techniqueSet = &techSet_;
    material_.stateTable = states_;
    material_.stateCount = 1;
    memset(material_.constantBufferIndex, 0xFF, sizeof(material_.constantBufferIndex));
    s_material = &material_;
    const GfxMaterialSortSource source = {MaterialAt, nullptr, nullptr, 0, false, 0};
    R_SetMaterialSortSource(&source);
    R_SortMaterials();
    EXPECT_EQ(R_GetSortedMaterial(0), &material_);
    return &technique->passes[0];
  }

  // The engine's particle-cloud program with the effect technique's round puff in the material
  // "cloud": view-projection, placement, eye offset, spread and colour constants.
  void MakeCloudMaterial() {
    MakeShaders("particle_cloud.vert.spv", "effect.frag.spv", {0, 0, 0, 2, 6, 0});
    ASSERT_NE(R_GetVertexDeclLayout(&decl_, R_VERTEX_FORMAT_PARTICLE_CLOUD), nullptr);
    MakeMaterial("cloud", {5, 0, 0},
                 {ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_VIEW_PROJECTION_MATRIX | 4u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 4, CONST_SRC_CODE_WORLD_MATRIX0 | 4u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 8, CONST_SRC_CODE_EYEOFFSET | 1u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 9, CONST_SRC_CODE_PARTICLE_CLOUD_MATRIX0 | 1u << 24),
                  ShaderArg(R_ARG_CODE_CONST, 0, 10, CONST_SRC_CODE_PARTICLE_CLOUD_COLOR | 1u << 24)});
  }

  // The frame's mark buffer: vertices of the mark stride, indices addressed from `base`.
  static constexpr uint32_t kMarkStride = 144;
  static void SetMarkBuffer(GfxBackEndData* frame, GpuBuffer* vertices, GpuBuffer* indices, uint16_t* base) {
    GfxMeshBuffer& mesh = frame->meshBuffers[6];
    mesh.vertexBuffer = vertices;
    mesh.vertexStride = kMarkStride;
    mesh.indexBuffer = indices;
    mesh.indices = base;
  }

  // The arguments of light slot 0's position, colour, direction and spot factors from register
  // `first` on, as the light passes read them.
  static std::vector<MaterialShaderArgument> LightSlotArgs(uint16_t first) {
    const uint32_t constants[4] = {CONST_SRC_CODE_LIGHT_POSITION, CONST_SRC_CODE_LIGHT_DIFFUSE,
                                   CONST_SRC_CODE_LIGHT_SPOTDIR, CONST_SRC_CODE_LIGHT_SPOTFACTORS};
    std::vector<MaterialShaderArgument> args;
    for (uint16_t k = 0; k < 4; k++) args.push_back(ShaderArg(R_ARG_CODE_CONST, 0, first + k, constants[k] | 1u << 24));
    return args;
  }

  // Technique `number` of the material (after MakeMaterial): one pass of the fixture's vertex
  // program and declaration with the pixel program of `pixelFile` and the arguments, added to the
  // target (colour factors one and one) through the material's state entry 1: a light's pass.
  MaterialPass* AddLightTechnique(uint32_t number, const char* pixelFile, const uint8_t (&counts)[3],
                                  std::vector<MaterialShaderArgument> args) {
    LightTechnique& t = lightTechniques_.emplace_back();
    t.code = ReadSpirv(pixelFile);
    EXPECT_FALSE(t.code.empty()) << pixelFile;
    if (t.code.empty()) return nullptr;
    t.ps.name = pixelFile;
    t.ps.program.byteCode = reinterpret_cast<const uint8_t*>(t.code.data());
    t.ps.program.byteCodeSize = static_cast<uint32_t>(t.code.size() * 4);
    R_CreatePixelShaderObject(&t.ps.program.byteCode, &t.ps);
    EXPECT_NE(t.ps.shader, nullptr) << pixelFile;
    t.args = std::move(args);
    MaterialTechnique* technique =
        OnePassTechnique(&t.storage, pixelFile, &vs_, &decl_, &t.ps, kSet, counts, t.args.data());
    techSet_.techniques[number] = technique;
    material_.stateBitsEntry[number] = 1;
    if (!blends_[0]) {
      const uint32_t additive[3] = {kAdditiveBlend, 0, 0};
      R_CreateBlendStateSet(kSet, blends_, additive, 1);
    }
    states_[1] = {};
    const uint32_t words[6] = {0, 0, 0, kAdditiveBlend, 0, 0};
    memcpy(states_[1].bytes0, words, sizeof(words));
    states_[1].zoneIndex = kSet;
    reinterpret_cast<uint8_t*>(&states_[1])[R_STATE_ENTRY_BLEND] = 0;
    material_.stateCount = 2;
    return &technique->passes[0];
  }

  // Looking down from the eye: `reach` world units from the eye to the picture's edge, +y at the
  // top.
  void SetView(const float (&eye)[3], float reach) {
    view_ = {};
    GfxMatrix& m = view_.viewParms.viewProjectionMatrix;
    m.m[0][0] = 1.0f / reach;
    m.m[1][1] = 1.0f / reach;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1.0f;
    memcpy(view_.viewParms.origin, eye, sizeof(eye));
    view_.sceneViewport = {0, 0, static_cast<int16_t>(size_), static_cast<int16_t>(size_)};
  }

  // The immediate context with the view's state, as a draw job's callback sets it up.
  GfxCmdBufContext BeginListDraw(GfxCodeState* state) {
    R_InitDrawSourceState(state, &view_, false);
    R_SetCodeStateTargetSize(state, size_, size_, false);
    R_SetDrawViewport(state, &view_.sceneViewport);
    R_SetViewMatrixConstants(state);
    // No frame: no sun, no sun shadow.
    R_SetViewSunCodeState(state, nullptr);
    GfxGpuStateCache* cache = R_GetImmediateStateCache();
    R_ResetGpuStateCache(cache);
    const GfxCmdBufContext context = {state, cache};
    R_SetDrawView(context, &view_.sceneViewport);
    return context;
  }

  // The list of the lit technique type, drawn as a draw job's callback draws it (from the frame's
  // buffers and records when one is given).
  void DrawList(GfxDrawSurfList* list, GfxBackEndData* frame = nullptr) {
    list->pass.techniqueType = kLitTechnique;
    GfxCodeState state;
    const GfxCmdBufContext context = BeginListDraw(&state);
    GfxDrawSurfContext draw = {context, &list->pass, kLitTechnique, nullptr, 0, frame};
    R_DrawSurfList(&draw, list);
    R_EndDrawPass(context.cache);
  }

  // The device's objects, after the test's own.
  void StopDevice() {
    ReleaseDraw();
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }

  void ReleaseDraw() {
    R_SetMaterialSortSource(nullptr);
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      R_ReleaseSamplerStates();
      R_ReleaseMaterialStateSet(kSet);
      R_ShutdownConstantBuffers();
      R_ShutdownStateObjects();
      R_ReleaseZoneResources(DB_GetCurrentZoneIndex());
      target_.Release();
    }
  }

  uint32_t size_ = 0;
  OffscreenTarget target_;
  GpuBuffer* buffers_[3] = {};
  std::vector<uint32_t> vsCode_, psCode_;
  VertexShader vs_ = {};
  PixelShader ps_ = {};
  VertexDecl decl_ = {};
  MaterialStateEntry states_[2] = {};
  // Blend word: colour factors one and one, added, all four channels written.
  static constexpr uint32_t kAdditiveBlend = 0x0F000122u;
  struct LightTechnique {
    std::vector<uint32_t> code;
    PixelShader ps = {};
    std::vector<MaterialShaderArgument> args;
    std::vector<uint8_t> storage;
  };
  std::deque<LightTechnique> lightTechniques_;
  GpuState* blends_[1] = {};
  std::vector<MaterialShaderArgument> args_;
  std::vector<uint8_t> storage_;
  TechSet techSet_ = {};
  Material material_;
  GfxViewInfo view_;

 private:
  static inline Material* s_material;
  static Material* MaterialAt(uint32_t i) { return i == R_MATERIAL_OVERRIDE_COUNT ? s_material : nullptr; }
};
using VulkanListDrawTest = VulkanListDrawTestOn<::testing::Test>;

}  // namespace q7test
