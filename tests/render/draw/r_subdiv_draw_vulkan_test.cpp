// A subdivided static model drawn by the Vulkan device (lavapipe without a GPU) the way the engine
// draws the test map's cube: a list with one subdivided face draw surface through the list
// executor, whose run set-up binds the subdivided technique (the engine's own programs, vertex
// format 6 over the surface's refinement cache), and the face walker draws the finest level's
// quads from the cache with the model's world matrix as a code constant. The cache holds the
// table tool's three levels of the 32-unit cube. Seen from above, the refined cube is a rounded
// square: its middle shows and the base cube's corners stay clear. The validation layers watch;
// the picture is compared with a stored reference.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_smodel_draw.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_smodel_select.h"
#include "support/reference_picture.h"
#include "code_compute_vulkan_fixture.h"
#include "subdiv_level_tables.h"
#include "vulkan_list_fixture.h"
#include "zonetool_subdiv.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSize = 128;
constexpr float kEye[3] = {0, 0, 500};
constexpr uint8_t kBlue[3] = {90, 160, 220};  // the cube's vertex colour
constexpr int kLevels = 3;
constexpr uint32_t kStride = 12;  // texture coordinates, normal, colour

uint32_t PackUnit(float x, float y, float z) {
  const auto q = [](float v) { return static_cast<uint32_t>(std::lround((v * 0.5f + 0.5f) * 1023.0f)); };
  return q(x) | q(y) << 10 | q(z) << 20 | 3u << 30;
}

// The code zone's refinement programs of a surface with colour and without a lightmap.
const q7test::CodeComputeProgram kRefineShaders[] = {
    {"subdiv/cs_packed_to_subdiv_color", "subdiv_packed_to_subdiv_color.comp.spv"},
    {"subdiv/cs_face_point", "subdiv_face_point.comp.spv"},
    {"subdiv/cs_edge_point", "subdiv_edge_point.comp.spv"},
    {"subdiv/cs_vertex_point", "subdiv_vertex_point.comp.spv"},
};

class SubdivDrawVulkanTest : public q7test::VulkanListDrawTestOn<q7test::CodeComputeVulkanTest> {
 protected:
  void SetUp() override {
    q7test::CodeComputeVulkanTest::StartDevice(kRefineShaders, sizeof(kRefineShaders) / sizeof(kRefineShaders[0]));
    if (IsSkipped() || HasFatalFailure()) return;
    PrepareDraw(kSize);
    R_InitDynamicBuffers();
    R_CreateSubdivConstantBuffers();
    // The content's subdivided declaration: position, normal, colour, texcoord.
    MakeShaders("smodel_subdiv.vert.spv", "smodel.frag.spv", {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0});
    ASSERT_NE(R_GetVertexDeclLayout(&decl_, R_VERTEX_FORMAT_SUBDIV), nullptr);
    // Per primitive the world matrix; per object the camera-relative view-projection and the
    // eye; no precompiled index: the code-constant routine.
    MakeMaterial("subdiv", {1, 2, 0},
                 {q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_WORLD_MATRIX0 | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_VIEW_PROJECTION_MATRIX | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 4, CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET | 1u << 24)});
    // From above: 32 world units from the eye to the edge of the picture (two pixels a unit).
    SetView(kEye, 32);
    BuildCube();
  }
  void TearDown() override {
    R_SetStaticModelDrawWorld(nullptr);
    if (running_) {
      for (GpuBuffer* b : indexBuffers_) Gpu_ReleaseBuffer(b);
      if (cache_) Gpu_ReleaseBuffer(cache_);
      if (refinedOnTheGpu_) {
        R_ReleaseSubdivSurfaceBuffers(&surface_);
        R_ReleaseSubdivCache(&data_.cache);
      }
      R_ReleaseSubdivConstantBuffers();
      R_ShutdownDynamicBuffers();
      ReleaseDraw();
    }
    q7test::CodeComputeVulkanTest::TearDown();
  }

  // The 32-unit cube standing on its origin, its tables from the tool and its cache filled as the
  // refinement fills it: every block's positions, then their attribute records.
  void BuildCube() {
    ZoneSubdivMesh mesh;
    for (int i = 0; i < 8; i++) {
      mesh.positions.push_back({i & 1 ? 16.0f : -16.0f, i & 2 ? 16.0f : -16.0f, i & 4 ? 32.0f : 0.0f});
    }
    mesh.quads = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::string error;
    ASSERT_TRUE(ZoneSubdiv_BuildLevels(mesh, kLevels, &tables_, &error)) << error;
    std::vector<std::vector<std::array<float, 3>>> blocks = {mesh.positions};
    for (const ZoneSubdivLevel& lv : tables_) blocks.push_back(ZoneSubdiv_EvaluateLevel(lv, blocks.back()));
    uint32_t vertices = 0;
    for (const auto& b : blocks) vertices += static_cast<uint32_t>(b.size());
    std::vector<uint8_t> cache(size_t{vertices} * (16 + kStride));
    uint32_t start = 0;
    for (const auto& b : blocks) {
      uint8_t* at = cache.data() + size_t{start} * (16 + kStride);
      for (size_t v = 0; v < b.size(); v++) {
        const float p[4] = {b[v][0], b[v][1], b[v][2], 1.0f};
        memcpy(at + 16 * v, p, sizeof(p));
        // Each point's normal points away from the cube's middle, so that the shading rounds.
        const float d[3] = {b[v][0], b[v][1], b[v][2] - 16.0f};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const uint32_t attr[3] = {0, PackUnit(d[0] / len, d[1] / len, d[2] / len),
                                  uint32_t{kBlue[0]} | uint32_t{kBlue[1]} << 8 | uint32_t{kBlue[2]} << 16 | 255u << 24};
        memcpy(at + 16 * b.size() + kStride * v, attr, sizeof(attr));
      }
      start += static_cast<uint32_t>(b.size());
    }
    cache_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, static_cast<uint32_t>(cache.size()), cache.data());
    ASSERT_NE(cache_, nullptr);
    for (int L = 0; L < kLevels; L++) {
      const ZoneSubdivLevel& t = tables_[L];
      GfxSubdivLevel& lv = levels_[L];
      lv = {};
      lv.outputStart = t.outputStart;
      lv.outputVertexCount = t.OutputCount();
      lv.faceCount = static_cast<uint32_t>(t.faceIndices.size() / 6);
      indexBuffers_.push_back(Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_IMMUTABLE,
                                               static_cast<uint32_t>(t.faceIndices.size() * 2), t.faceIndices.data()));
      lv.faceIndexBuffer = indexBuffers_.back();
      ASSERT_NE(lv.faceIndexBuffer, nullptr);
    }
    data_ = {};
    data_.levels = levels_;
    data_.cache.size = static_cast<uint32_t>(cache.size());
    data_.cache.buffer = cache_;
    surface_ = {};
    surface_.vertCount = 8;
    surface_.subdivCount = kLevels;
    surface_.subdiv = reinterpret_cast<XModelSubdivData*>(&data_);
    inst_ = {};
    for (int k = 0; k < 3; k++) inst_.axis[k][k] = 1.0f;
    inst_.scale = 1.0f;
    smodels_ = {};
    smodels_.insts = &inst_;
    smodels_.info = &info_;
    smodels_.count = 1;
    R_SetStaticModelDrawWorld(&smodels_);
  }

  // In place of the cube, a torus about the z axis (16 quads round, 8 round its tube; radii 20
  // and 8, standing on z = 0) whose vertices carry the tube's outward normals, with two levels of
  // tables from the tool: the surface's buffers and cache made as a zone load makes them and its
  // levels refined on the device by the surface's command through the compute lists.
  void BuildTorus() {
    constexpr int kRound = 16, kTube = 8;
    constexpr float kMajor = 20.0f, kMinor = 8.0f;
    ZoneSubdivMesh mesh;
    std::vector<q7test::PackedModelVertex> packed;
    for (int i = 0; i < kRound; i++) {
      for (int j = 0; j < kTube; j++) {
        const double u = 2 * M_PI * i / kRound, v = 2 * M_PI * j / kTube;
        const float n[3] = {static_cast<float>(std::cos(v) * std::cos(u)), static_cast<float>(std::cos(v) * std::sin(u)),
                            static_cast<float>(std::sin(v))};
        const float p[3] = {static_cast<float>((kMajor + kMinor * std::cos(v)) * std::cos(u)),
                            static_cast<float>((kMajor + kMinor * std::cos(v)) * std::sin(u)), kMinor + kMinor * n[2]};
        mesh.positions.push_back({p[0], p[1], p[2]});
        q7test::PackedModelVertex& pv = packed.emplace_back();
        pv = {};
        memcpy(pv.xyzw, p, sizeof(p));
        pv.xyzw[3] = 1.0f;
        memcpy(pv.color, kOrange, 3);
        pv.color[3] = 255;
        pv.normal = PackUnit(n[0], n[1], n[2]);
        pv.tangent = PackUnit(static_cast<float>(-std::sin(u)), static_cast<float>(std::cos(u)), 0.0f);
      }
    }
    auto at = [](int i, int j) { return static_cast<uint32_t>((i % kRound) * kTube + j % kTube); };
    for (int i = 0; i < kRound; i++) {
      for (int j = 0; j < kTube; j++) mesh.quads.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    }
    base_ = mesh.positions;
    std::string error;
    tables_.clear();
    ASSERT_TRUE(ZoneSubdiv_BuildLevels(mesh, kTorusLevels, &tables_, &error)) << error;
    for (int L = 0; L < kTorusLevels; L++) levels_[L] = q7test::SubdivLevelOf(tables_[L]);
    const ZoneSubdivLevel& last = tables_.back();
    cacheBytes_ = (last.outputStart + last.OutputCount()) * (16 + kStride);
    data_ = {};
    data_.levels = levels_;
    data_.cache.size = cacheBytes_;
    surface_ = {};
    surface_.vertCount = static_cast<uint16_t>(packed.size());
    surface_.subdivCount = kTorusLevels;
    surface_.subdiv = reinterpret_cast<XModelSubdivData*>(&data_);
    const size_t bytes = packed.size() * sizeof(packed[0]);
    surface_.vertexBufferView = View(GPU_VIEW_SHADER_RESOURCE,
                                     Buffer(GPU_BUFFER_VERTEX | GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, bytes, packed.data()),
                                     bytes);
    Dvar_SetBoolByHash(R_DVAR_HASH_SUBDIV_BUFFERS, nullptr, true);
    R_CreateSubdivSurfaceBuffers(&surface_);
    R_CreateSubdivCache(&data_.cache);
    refinedOnTheGpu_ = true;
    ASSERT_NE(data_.cache.view, nullptr);
    ASSERT_NE(levels_[kTorusLevels - 1].faceIndexBuffer, nullptr);

    std::vector<uint64_t> block(R_COMPUTE_CMD_BLOCK_BYTES / 8, 0);
    ComputeCmdList list = {};
    R_InitComputeCmdList(&list, reinterpret_cast<uint8_t*>(block.data()), R_COMPUTE_CMD_BLOCK_BYTES);
    R_ResetComputeCmdList(&list);
    ASSERT_TRUE(R_AddSubdivSurfaceCmd(&list, &surface_, &inst_, &info_));
    ComputeCmdHandler saved[COMPUTE_CMD_TYPE_COUNT];
    for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) saved[t] = R_SetComputeCmdHandler(t, nullptr);
    R_BindSubdivCmdHandlers();
    ComputeContext ctx = {};
    R_BeginComputeContext(&ctx, nullptr);
    R_ExecuteComputeCmdLists(&ctx, &list, reinterpret_cast<const uint32_t*>(list.base + list.headsOffset));
    R_EndComputeContext(&ctx);
    for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) R_SetComputeCmdHandler(t, saved[t]);
  }
  // The surface's cache as the device holds it.
  std::vector<uint8_t> ReadCache() {
    GpuBuffer* staging = Buffer(GPU_BUFFER_STAGING, cacheBytes_, nullptr);
    Gpu_CopyBufferRegion(nullptr, staging, 0, data_.cache.buffer, 0, cacheBytes_);
    std::vector<uint8_t> out(cacheBytes_);
    GpuMapped mapped;
    if (!Gpu_MapBuffer(nullptr, staging, GPU_MAP_READ, &mapped)) return {};
    memcpy(out.data(), mapped.data, cacheBytes_);
    Gpu_UnmapBuffer(nullptr, staging);
    return out;
  }

  // Whether the pixel is still the target's clear colour.
  static bool IsClear(const q7test::RgbPicture& picture, int x, int y) {
    const uint8_t* p = picture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return p[0] < 3 && p[1] < 3 && p[2] > 250;
  }

  // One subdivided face draw surface of one instance word: the record of the one model, its
  // level byte (drawn to level byte + 1 levels) and its surface's factor offset.
  GfxDrawSurfList CubeList(uint8_t levelByte) {
    memset(record_, 0, sizeof(record_));
    const XModelSurface* array = &surface_;
    memcpy(record_, &array, sizeof(array));
    const uint16_t n = 1, model = 0;
    memcpy(record_ + 8, &n, sizeof(n));
    memcpy(record_ + 10, &model, sizeof(model));
    record_[12] = levelByte;
    memset(surfs_, 0, sizeof(surfs_));
    GfxDrawSurfList list = {};
    list.staticModels[GFX_DS_STATIC_MODEL_3 - GFX_DS_STATIC_MODEL_1] = {sizeof(surfs_), surfs_, record_};
    return list;
  }
  void DrawCube(uint8_t levelByte) {
    GfxDrawSurfList list = CubeList(levelByte);
    DrawList(&list);
  }

  static constexpr int kTorusLevels = 2;
  static constexpr uint8_t kOrange[3] = {230, 140, 50};  // the torus's vertex colour
  std::vector<ZoneSubdivLevel> tables_;
  std::vector<std::array<float, 3>> base_;
  uint32_t cacheBytes_ = 0;
  bool refinedOnTheGpu_ = false;
  GfxSubdivLevel levels_[kLevels] = {};
  GfxSubdivData data_ = {};
  std::vector<GpuBuffer*> indexBuffers_;
  GpuBuffer* cache_ = nullptr;
  XModelSurface surface_ = {};
  GfxStaticModelInst inst_ = {};
  GfxStaticModelDrawInfo info_ = {};
  GfxStaticModelDrawWorld smodels_ = {};
  alignas(8) uint8_t record_[32];
  uint8_t surfs_[12] = {};  // one draw surface of one instance word
};

// The cube at its third level from above (two pixels a unit, its middle at pixel 64, 64): blue
// about its middle and out to 11 units along the axes, clear at 0.9 of the way to each corner of
// the base cube, where the rounded outline has pulled in.
TEST_F(SubdivDrawVulkanTest, TheFinestLevelIsDrawnFromTheCacheAsARoundedSquare) {
  // Mode "Enabled if tagged" and an untagged surface: level byte 2 draws the third level.
  DrawCube(2);
  const std::vector<uint8_t> rgba = target_.Read();
  ASSERT_EQ(rgba.size(), size_t{kSize} * kSize * 4);
  const q7test::RgbPicture picture = q7test::RgbFromRgba(rgba, kSize, kSize);
  const auto blue = [&](int x, int y) {
    const uint8_t* p = picture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return p[0] > 20 && p[1] > p[0] + 20 && p[2] > p[1];  // lit blue, not the clear colour
  };
  const auto clear = [&](int x, int y) { return IsClear(picture, x, y); };
  EXPECT_TRUE(blue(64, 64));
  for (const std::array<int, 2>& d : {std::array{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    EXPECT_TRUE(blue(64 + 22 * d[0], 64 + 22 * d[1])) << "11 units along " << d[0] << "," << d[1];
  }
  for (const std::array<int, 2>& c : {std::array{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) {
    EXPECT_TRUE(clear(64 + 29 * c[0], 64 + 29 * c[1])) << "by the corner " << c[0] << "," << c[1];
  }
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/render/reference/subdiv_cube.ppm", "subdiv_cube",
                              picture);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The torus refined on the device to its second level and drawn from its cache, from above (two
// pixels a unit, its axis at pixel 64, 64). Every point of the second level's block is the tool's
// refinement of the base positions; the picture is a ring: orange across the tube's top (20
// units out), clear in the hole (under 10 units) and outside the tube (past 28).
TEST_F(SubdivDrawVulkanTest, TheTorusRefinedOnTheDeviceToItsSecondLevelIsDrawnAsARing) {
  BuildTorus();
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> cache = ReadCache();
  ASSERT_EQ(cache.size(), cacheBytes_);
  std::vector<std::array<float, 3>> want = base_;
  for (const ZoneSubdivLevel& t : tables_) want = ZoneSubdiv_EvaluateLevel(t, want);
  const uint8_t* block = cache.data() + size_t{tables_.back().outputStart} * (16 + kStride);
  for (size_t v = 0; v < want.size(); v++) {
    float p[4];
    memcpy(p, block + 16 * v, sizeof(p));
    for (int k = 0; k < 3; k++) ASSERT_NEAR(p[k], want[v][k], 1e-3f) << "point " << v << " axis " << k;
  }

  DrawCube(kTorusLevels - 1);
  const std::vector<uint8_t> rgba = target_.Read();
  ASSERT_EQ(rgba.size(), size_t{kSize} * kSize * 4);
  const q7test::RgbPicture picture = q7test::RgbFromRgba(rgba, kSize, kSize);
  const auto orange = [&](int x, int y) {
    const uint8_t* p = picture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return p[0] > p[1] && p[1] > p[2];
  };
  const auto clear = [&](int x, int y) { return IsClear(picture, x, y); };
  EXPECT_TRUE(clear(64, 64));
  for (const std::array<int, 2>& d : {std::array{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    EXPECT_TRUE(orange(64 + 40 * d[0], 64 + 40 * d[1])) << "20 units along " << d[0] << "," << d[1];
    EXPECT_TRUE(clear(64 + 18 * d[0], 64 + 18 * d[1])) << "in the hole along " << d[0] << "," << d[1];
    EXPECT_TRUE(clear(64 + 60 * d[0], 64 + 60 * d[1])) << "outside along " << d[0] << "," << d[1];
  }
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/render/reference/subdiv_torus.ppm", "subdiv_torus",
                              picture);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The cube's shadow-map draw: the caster technique (technique 0: the subdivided vertex program
// and no pixel program, writing depth as the content's caster state does, greater-or-equal
// against a map cleared to 0) draws the refined faces into a depth-only target. The depth it
// leaves is the refined outline: written about the middle and 11 units along the axes, untouched
// at 0.9 of the way to each corner of the base cube.
TEST_F(SubdivDrawVulkanTest, TheCasterTechniqueWritesTheRefinedOutlineIntoADepthOnlyMap) {
  constexpr uint16_t kWrite = 1;  // the depth-stencil object of the content's caster state
  const uint32_t pairs[2][2] = {{12, 0}, {7, 0}};
  GpuState* depthStates[2] = {};
  R_CreateDepthStencilStateSet(kSet, depthStates, pairs, 2);
  std::vector<uint8_t> storage;
  MaterialTechnique* caster = q7test::OnePassTechnique(&storage, "subdiv_caster", &vs_, &decl_, nullptr, kSet,
                                                       {1, 2, 0}, args_.data());
  techSet_.techniques[R_TECHNIQUE_SHADOW_CASTER] = caster;
  material_.stateBitsEntry[R_TECHNIQUE_SHADOW_CASTER] = 0;
  const uint32_t words[6] = {0, 7, 0, 0, 0, 0};
  memcpy(states_[0].bytes0, words, sizeof(words));
  states_[0].zoneIndex = kSet;
  memset(reinterpret_cast<uint8_t*>(&states_[0]) + R_STATE_ENTRY_DEPTH_STENCIL, kWrite, 9);
  ASSERT_TRUE(R_MaterialCastsShadow(&material_));

  const GpuTextureDesc desc = {kSize, kSize, 1, 1, 1, GPU_FORMAT_D32_FLOAT, GPU_TEXTURE_DEPTH_STENCIL};
  GpuTexture* map = Gpu_CreateTexture(&desc, nullptr);
  ASSERT_NE(map, nullptr);
  GpuView* mapView = Gpu_CreateTextureView(GPU_VIEW_DEPTH_STENCIL, map, GPU_FORMAT_UNKNOWN);
  ASSERT_NE(mapView, nullptr);
  Gpu_ClearDepthStencilView(nullptr, mapView, 1, 0.0f, 0);
  Gpu_SetRenderTargets(nullptr, 0, nullptr, mapView);

  GfxDrawSurfList list = CubeList(2);  // the third level
  list.pass.techniqueType = R_TECHNIQUE_SHADOW_CASTER;
  GfxCodeState state;
  const GfxCmdBufContext context = BeginListDraw(&state);
  GfxDrawSurfContext draw = {context, &list.pass, R_TECHNIQUE_SHADOW_CASTER, nullptr, 0, nullptr};
  R_DrawSurfList(&draw, &list);
  R_EndDrawPass(context.cache);

  const GpuTextureDesc stagingDesc = {kSize, kSize, 1, 1, 1, GPU_FORMAT_D32_FLOAT, GPU_TEXTURE_STAGING};
  GpuTexture* staging = Gpu_CreateTexture(&stagingDesc, nullptr);
  ASSERT_NE(staging, nullptr);
  Gpu_CopyResource(nullptr, staging, map);
  std::vector<float> depth(size_t{kSize} * kSize, -1.0f);
  GpuMapped mapped;
  if (Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped)) {
    for (uint32_t y = 0; y < kSize; y++) {
      memcpy(&depth[size_t{y} * kSize], static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch, kSize * 4);
    }
    Gpu_UnmapTexture(staging, 0);
  }
  Gpu_ReleaseTexture(staging);
  Gpu_SetRenderTargets(nullptr, 1, &target_.view, nullptr);
  Gpu_ReleaseView(mapView);
  Gpu_ReleaseTexture(map);

  const auto written = [&](int x, int y) { return depth[size_t(y) * kSize + size_t(x)] > 0.25f; };
  EXPECT_TRUE(written(64, 64));
  for (const std::array<int, 2>& d : {std::array{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    EXPECT_TRUE(written(64 + 22 * d[0], 64 + 22 * d[1])) << "11 units along " << d[0] << "," << d[1];
  }
  for (const std::array<int, 2>& c : {std::array{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) {
    EXPECT_FALSE(written(64 + 29 * c[0], 64 + 29 * c[1])) << "by the corner " << c[0] << "," << c[1];
  }
  // Nothing outside the base cube's square (16 units, 32 pixels from the middle).
  int outside = 0;
  for (int y = 0; y < int(kSize); y++) {
    for (int x = 0; x < int(kSize); x++) outside += (std::abs(x - 64) > 33 || std::abs(y - 64) > 33) && written(x, y);
  }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
