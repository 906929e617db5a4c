#include "render/draw/r_world_tess.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_world_surfaces.h"
#include "render/resources/r_buffers.h"
#include "render/frontend/r_warnings.h"
#include "support/gpu_record_lines.h"
#include "support/render_recording_fixture.h"
#include "support/reference_picture.h"
#include "code_compute_vulkan_fixture.h"

namespace {

using q7test::RecordsStartingWith;

constexpr uint32_t kDvarMaxTess = 0x466B1C5F;

struct WordsCase {
  uint32_t S, triangles, words;
};

TEST(WorldTessFactorWords, HeaderThenRoundedTriangleData) {
  const WordsCase cases[] = {
      {1, 0, 80},     // an empty run still has its header
      {12, 10, 712},  // 80 + roundup4(10 x 63)
      {4, 1, 104},    // 23 rounded up to 24
      {9, 3, 224},    // 144
      {1, 1, 88},     // 8
  };
  for (const WordsCase& c : cases) EXPECT_EQ(R_TessFactorWords(c.S, c.triangles), c.words) << c.S << " " << c.triangles;
}

// Every entry of the mapping cuts the parent triangle into sub-triangles that cover it once:
// their areas in the two chosen coordinates add up to the parent's half, with one winding.
TEST(WorldTessSubdomainMapping, EveryEntryTilesTheTriangleWithOneWinding) {
  const float* mapping = R_GetSubdomainMappingData();
  for (uint32_t e = 0; e < R_SUBDOMAIN_MAPPING_ENTRIES; e++) {
    const float* entry = mapping + e * R_SUBDOMAIN_MAPPING_VECTORS * 4;
    double area = 0.0;
    int positive = 0, negative = 0, triangles = 0;
    for (int t = 0; t < 12; t++) {
      const float* v = entry + 8 * t;
      if (v[3] == 0.0f) {
        for (int k = 0; k < 8; k++) EXPECT_EQ(v[k], 0.0f) << e << " " << t;  // unused vectors stay zero
        continue;
      }
      triangles++;
      const double det = double{v[0]} * v[5] - double{v[1]} * v[4];
      area += std::fabs(det) / 2;
      (det > 0 ? positive : negative)++;
    }
    EXPECT_NEAR(area, 0.5, 1e-6) << "entry " << e;
    EXPECT_TRUE(positive == 0 || negative == 0) << "entry " << e;
    EXPECT_GE(triangles, 1) << e;
  }
  // Levels (0, 0, 0) are the triangle itself; (3, 3, 3) cut it into 12.
  const float whole[8] = {1, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(mapping + 1 * 96, whole, sizeof(whole)), 0);
  EXPECT_EQ(std::memcmp(mapping + 0 * 96, whole, sizeof(whole)), 0);
  int finest = 0;
  for (int t = 0; t < 12; t++) finest += mapping[127 * 96 + 8 * t + 3] == 1.0f;
  EXPECT_EQ(finest, 12);
}

class WorldTessTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    for (uint32_t i = 0; i < kSurfaces; i++) {
      surfaces_[i] = {};
      surfaces_[i].firstIndex = 30 * i;
      surfaces_[i].triCount = 10;
      surfaces_[i].tessSize = 1.0f;
      surfaces_[i].firstVertex = 1000 + i;
      boxes_[i] = {};
      boxes_[i].centre[0] = 1000.0f;  // far: level 0
    }
    world_ = {};
    world_.surfaces = surfaces_;
    world_.surfaceCount = kSurfaces;
    world_.surfaceBoxes = boxes_;
    R_SetDrawWorld(&world_);
    // Depth along x; vertical scale 1.
    GfxMatrix vp = {}, proj = {};
    vp.m[0][3] = 1.0f;
    proj.m[1][1] = 1.0f;
    const float origin[3] = {0, 0, 0};
    R_ClearTessViews();
    R_SetTessView(0, &vp, &proj, origin, 720.0f);
    R_SetMainViewTessScale(1.0f);
    raw_ = {};
    raw_.capacity = R_COMPUTE_RAW_BUFFER_BYTES;
    block_.assign(R_COMPUTE_CMD_BLOCK_BYTES / 8, 0);
    R_InitComputeCmdList(&list_, reinterpret_cast<uint8_t*>(block_.data()), R_COMPUTE_CMD_BLOCK_BYTES);
    R_ResetComputeCmdList(&list_);
  }
  void TearDown() override {
    R_ClearTessViews();
    R_SetDrawWorld(nullptr);
    RecordingDeviceTest::TearDown();
  }

  static constexpr uint32_t kSurfaces = 80;
  GfxWorldSurface surfaces_[kSurfaces];
  GfxCullBox boxes_[kSurfaces];
  GfxDrawWorld world_;
  GfxComputeRawBuffer raw_;
  std::vector<uint64_t> block_;
  ComputeCmdList list_;
};

TEST_F(WorldTessTest, RunLevelIsTheLargestOfItsSurfacesAsABudget) {
  EXPECT_EQ(R_BspTessLevel(0, 0, 2), 1u);  // both far
  boxes_[1].centre[0] = 1.0f;
  surfaces_[1].tessSize = 60.0f;  // 1 / 1 x 60 / 24 = 2.5: level 2
  EXPECT_EQ(R_BspTessLevel(0, 0, 2), 9u);
  EXPECT_EQ(R_BspTessLevel(0, 0, 1), 1u);
  boxes_[0].centre[0] = 0.0005f;  // reaching the near plane: the maximum level
  EXPECT_EQ(R_BspTessLevel(0, 0, 1), 12u);
  EXPECT_EQ(R_BspTessLevelForSurface(0, &boxes_[0], &surfaces_[0]), 12u);
  // Off: no count, no view slot, no view scale, or a maximum level of 0.
  EXPECT_EQ(R_BspTessLevel(0, 0, 0), 1u);
  EXPECT_EQ(R_BspTessLevel(5, 0, 2), 1u);
  R_SetMainViewTessScale(0.0f);
  EXPECT_EQ(R_BspTessLevel(0, 0, 2), 1u);
  R_SetMainViewTessScale(1.0f);
  Dvar_SetIntByHash(kDvarMaxTess, nullptr, 0);
  EXPECT_EQ(R_BspTessLevel(0, 0, 2), 1u);
  Dvar_SetIntByHash(kDvarMaxTess, nullptr, 2);
  EXPECT_EQ(R_BspTessLevel(0, 0, 1), 9u);  // the near box held to the setting
}

TEST_F(WorldTessTest, ReservationsFollowEachOtherInSixteenByteUnitsUntilTheLimit) {
  uint32_t offset = ~0u;
  ASSERT_TRUE(R_AllocTessFactorsIn(&raw_, 12, 0, 1, &offset));  // 10 triangles at S 12
  EXPECT_EQ(offset, 0u);
  surfaces_[1].triCount = 0;
  ASSERT_TRUE(R_AllocTessFactorsIn(&raw_, 1, 1, 1, &offset));
  EXPECT_EQ(offset, 712u / 4);
  EXPECT_EQ(raw_.used, 712u + 80u);
  raw_.used = R_MAX_TESS_FACTORS - 79;
  const int warned = R_GetWarningCount(R_WARN_MAX_TESS_FACTORS);
  EXPECT_FALSE(R_AllocTessFactorsIn(&raw_, 1, 1, 1, &offset));
  EXPECT_EQ(R_GetWarningCount(R_WARN_MAX_TESS_FACTORS), warned + 1);
  EXPECT_EQ(raw_.used, R_MAX_TESS_FACTORS + 1);  // the words stay counted
  EXPECT_FALSE(R_AllocTessFactorsIn(nullptr, 1, 0, 1, &offset));
}

TEST_F(WorldTessTest, ACommandCarriesItsRunAndAFullListRefusesIt) {
  GfxPlacement placement = {};
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 4, &placement, 9, 3, 2, 10, 1));
  const ComputeCmdNode* node = R_FirstComputeCmd(&list_, COMPUTE_CMD_BSP_TESS_FACTORS);
  ASSERT_NE(node, nullptr);
  const auto* cmd = static_cast<const GfxBspTessCmd*>(R_GetComputeCmdData(&list_, node));
  EXPECT_EQ(cmd->placement, &placement);
  EXPECT_EQ(cmd->viewIndex, 4u);
  EXPECT_EQ(cmd->firstSurface, 3u);
  EXPECT_EQ(cmd->surfaceCount, 2u);
  EXPECT_EQ(cmd->factorOffset, 40u);  // words
  EXPECT_EQ(cmd->S, 9u);
  EXPECT_EQ(cmd->triangleCount, 0u);
  EXPECT_EQ(cmd->kind3, 1u);
  EXPECT_FALSE(R_AddBspTessCmd(nullptr, 0, nullptr, 1, 0, 1, 0, 0));
  list_.used = list_.capacity;
  EXPECT_FALSE(R_AddBspTessCmd(&list_, 0, nullptr, 1, 0, 1, 0, 0));
}

class WorldTessPassTest : public WorldTessTest {
 protected:
  void SetUp() override {
    WorldTessTest::SetUp();
    R_CreateSubdomainMapping();
    R_CreateTessConstantBuffers();
    ctx_ = {};
    ctx_.constantsLow = R_COMPUTE_CB_SLOTS;
    ctx_.resourcesLow = R_COMPUTE_SRV_SLOTS;
    ctx_.uavsLow = R_COMPUTE_UAV_SLOTS;
  }
  void TearDown() override {
    R_ReleaseTessConstantBuffers();
    R_ReleaseSubdomainMapping();
    WorldTessTest::TearDown();
  }
  void Run() {
    Gpu_ClearRecords();
    R_BspTessFactorsCmd(&ctx_, &list_, R_FirstComputeCmd(&list_, COMPUTE_CMD_BSP_TESS_FACTORS), 0);
  }
  // The bytes last written into the constant buffer bound at a compute slot.
  const uint8_t* Constants(int slot) {
    GpuMapped mapped = {};
    if (!Gpu_MapBuffer(nullptr, ctx_.boundConstants[slot], GPU_MAP_READ, &mapped)) return nullptr;
    Gpu_UnmapBuffer(nullptr, ctx_.boundConstants[slot]);
    return static_cast<const uint8_t*>(mapped.data);
  }
  ComputeContext ctx_;
};

// Runs are walked newest first: small runs batch until the placement changes, the large run
// goes alone with one thread per triangle; singles are flushed before the last batch.
TEST_F(WorldTessPassTest, PlacementChangesSplitBatchesAndLargeRunsGoAlone) {
  GfxPlacement placed = {{0, 0, 0, 1}, {5, 6, 7}, 1.0f};
  surfaces_[20].triCount = 100;
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, nullptr, 1, 30, 1, 300, 0));   // D
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, nullptr, 4, 20, 1, 200, 0));   // C: 100 triangles
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, &placed, 1, 10, 1, 100, 0));   // B
  ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, nullptr, 1, 2, 3, 0, 0));      // A: surfaces 2-4
  Run();
  // Headers, batch A, batch B, single C (two groups of 64), batch D.
  EXPECT_EQ(RecordsStartingWith("Dispatch"),
            (std::vector<std::string>{"Dispatch 1,1,1", "Dispatch 1,1,1", "Dispatch 1,1,1", "Dispatch 2,1,1",
                                      "Dispatch 1,1,1"}));
  // The header pass filled each run's triangles in place.
  const ComputeCmdNode* a = R_FirstComputeCmd(&list_, COMPUTE_CMD_BSP_TESS_FACTORS);
  const auto* cmd = static_cast<const GfxBspTessCmd*>(R_GetComputeCmdData(&list_, a));
  EXPECT_EQ(cmd->firstTriangle, 20u);  // first index 60
  EXPECT_EQ(cmd->triangleCount, 30u);
  // The last batch (D) as the shader reads it: identity placement, one record, the count.
  const uint8_t* batch = Constants(2);
  ASSERT_NE(batch, nullptr);
  float m[16];
  std::memcpy(m, batch, sizeof(m));
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  GfxTessTriangleRecord record;
  std::memcpy(&record, batch + 64, sizeof(record));
  EXPECT_EQ(record.firstTriangle, 300u);
  EXPECT_EQ(record.triangleCount, 10u);
  EXPECT_EQ(record.factorOffset, 300u * 4);
  EXPECT_EQ(record.surfaceWord1, 1030u);  // the surface's first vertex word
  uint32_t count;
  std::memcpy(&count, batch + 2112, 4);
  EXPECT_EQ(count, 1u);
}

TEST_F(WorldTessPassTest, SixtyFourSmallRunsFillOneBatchSortedByTrianglesThenOffset) {
  for (uint32_t i = 0; i < 64; i++) {
    surfaces_[i].triCount = static_cast<uint16_t>(i % 4);
    ASSERT_TRUE(R_AddBspTessCmd(&list_, 0, nullptr, 1, i, 1, i, 0));
  }
  Run();
  EXPECT_EQ(RecordsStartingWith("Dispatch"), (std::vector<std::string>{"Dispatch 1,1,1", "Dispatch 1,1,1"}));
  const uint8_t* headers = Constants(3);
  ASSERT_NE(headers, nullptr);
  uint32_t headerCount;
  std::memcpy(&headerCount, headers + 1024, 4);
  EXPECT_EQ(headerCount, 64u);
  const uint8_t* batch = Constants(2);
  ASSERT_NE(batch, nullptr);
  uint32_t count;
  std::memcpy(&count, batch + 2112, 4);
  EXPECT_EQ(count, 64u);
  GfxTessTriangleRecord records[64];
  std::memcpy(records, batch + 64, sizeof(records));
  for (int i = 1; i < 64; i++) {
    const bool ordered = records[i - 1].triangleCount > records[i].triangleCount ||
                         (records[i - 1].triangleCount == records[i].triangleCount &&
                          records[i - 1].factorOffset > records[i].factorOffset);
    EXPECT_TRUE(ordered) << i;
  }
  EXPECT_EQ(records[0].triangleCount, 3u);
  EXPECT_EQ(records[0].factorOffset, 63u * 4);
}

// ---- lavapipe ----

const q7test::CodeComputeProgram kTessShaders[] = {
    {"cs_bsp_tessfactors/cs_bsp_tessfactors_headers", "bsp_tessfactors_headers.comp.spv"},
    {"cs_bsp_tessfactors/cs_bsp_tessfactors", "bsp_tessfactors.comp.spv"},
    {"cs_bsp_tessfactors/cs_bsp_tessfactors_single", "bsp_tessfactors_single.comp.spv"},
};
constexpr uint32_t kTarget = 32;

// The code zone's tessellation-factor programs on the Vulkan device (validation layers on), a
// world of one triangle whose corner normals lean out from its middle, and the frame's compute
// buffer; the triangle drawn plain (world.vert) or through the tessellated world programs.
class WorldTessVulkanTest : public q7test::CodeComputeVulkanTest {
 protected:
  void SetUp() override {
    StartDevice(kTessShaders, sizeof(kTessShaders) / sizeof(kTessShaders[0]));
    if (IsSkipped() || HasFatalFailure()) return;
    R_CreateSubdomainMapping();
    R_CreateTessConstantBuffers();
    MakeWorld();
    MakeComputeBuffer();
    MakePrograms();
  }
  void TearDown() override {
    if (running_) {
      R_GetBackEndState()->frame = nullptr;
      *R_GetComputeRawBuffer(0) = {};
      R_SetDrawWorld(nullptr);
      R_ClearTessViews();
      R_ReleaseTessConstantBuffers();
      R_ReleaseSubdomainMapping();
      if (layout_) Gpu_ReleaseInputLayout(layout_);
    }
    q7test::CodeComputeVulkanTest::TearDown();
  }
  // Clip space through an identity view (depth 1 everywhere), the picture's bottom edge first.
  void MakeWorld() {
    const float corners[3][3] = {{-0.8f, -0.7f, 0.5f}, {0.8f, -0.7f, 0.5f}, {0.0f, 0.8f, 0.5f}};
    GfxWorldVertex vertices[3] = {};
    for (int i = 0; i < 3; i++) {
      memcpy(vertices[i].xyz, corners[i], sizeof(corners[i]));
      const float lean[3] = {corners[i][0] - 0.0f, corners[i][1] + 0.2f, 1.0f};
      const float length = std::sqrt(lean[0] * lean[0] + lean[1] * lean[1] + lean[2] * lean[2]);
      const float n[3] = {lean[0] / length, lean[1] / length, lean[2] / length};
      vertices[i].normal = R_PackWorldVertexNormal(n);
      const uint8_t green[4] = {0, 255, 0, 255};
      memcpy(vertices[i].color, green, 4);
    }
    const uint16_t indices[4] = {0, 1, 2, 0};
    world_ = {};
    SetSurface(vertices, sizeof(vertices), indices, sizeof(indices), 1);
  }
  // The world's one surface over the vertices and indices, and view slot 0 an identity view seen
  // at the picture's height.
  void SetSurface(const GfxWorldVertex* vertices, size_t vertexBytes, const uint16_t* indices, size_t indexBytes,
                  uint16_t triangles) {
    const uint32_t geometry = GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE;
    GpuBuffer* vb = Buffer(GPU_BUFFER_VERTEX | geometry, vertexBytes, vertices);
    GpuBuffer* ib = Buffer(GPU_BUFFER_INDEX | geometry, indexBytes, indices);
    surface_ = {};
    surface_.triCount = triangles;
    surface_.tessSize = 1.0f;
    world_.surfaces = &surface_;
    world_.surfaceCount = 1;
    world_.indexBuffer = ib;
    world_.vertexBuffer = vb;
    world_.geometryViews[0] = View(GPU_VIEW_SHADER_RESOURCE, ib, indexBytes);
    world_.geometryViews[1] = View(GPU_VIEW_SHADER_RESOURCE, vb, vertexBytes);
    R_SetDrawWorld(&world_);
    GfxMatrix identity = {};
    for (int i = 0; i < 4; i++) identity.m[i][i] = 1.0f;
    const float origin[3] = {0, 0, 0};
    R_ClearTessViews();
    R_SetTessView(0, &identity, &identity, origin, static_cast<float>(size_));
  }
  // In place of the triangle, a square patch of two triangles across the middle of a picture of
  // 64 pixels, every corner's normal leaning out from the middle as a dome's would; the corners
  // green with blue rising from 0 to 255, so that the shading follows the refined patch.
  void MakePatch() {
    const float corners[4][2] = {{-0.55f, -0.55f}, {0.55f, -0.55f}, {0.55f, 0.55f}, {-0.55f, 0.55f}};
    GfxWorldVertex vertices[4] = {};
    for (int i = 0; i < 4; i++) {
      const float xyz[3] = {corners[i][0], corners[i][1], 0.5f};
      memcpy(vertices[i].xyz, xyz, sizeof(xyz));
      const float lean[3] = {corners[i][0], corners[i][1], 0.6f};
      const float length = std::sqrt(lean[0] * lean[0] + lean[1] * lean[1] + lean[2] * lean[2]);
      const float n[3] = {lean[0] / length, lean[1] / length, lean[2] / length};
      vertices[i].normal = R_PackWorldVertexNormal(n);
      const uint8_t colour[4] = {0, 255, static_cast<uint8_t>(85 * i), 255};
      memcpy(vertices[i].color, colour, 4);
    }
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    size_ = 2 * kTarget;
    SetSurface(vertices, sizeof(vertices), indices, sizeof(indices), 2);
    box_ = {};
    box_.centre[2] = 0.5f;
    box_.halfSize[0] = box_.halfSize[1] = 0.55f;
    world_.surfaceBoxes = &box_;
  }
  // The frame's compute buffer, poisoned, and the back end's frame that names it.
  void MakeComputeBuffer() {
    const std::vector<uint32_t> poison(kComputeWords, 0xEEEEEEEEu);
    GfxComputeRawBuffer* raw = R_GetComputeRawBuffer(0);
    *raw = {};
    raw->capacity = kComputeWords * 4;
    raw->buffer = Buffer(GPU_BUFFER_INDEX | GPU_BUFFER_RAW, kComputeWords * 4, poison.data());
    raw->shaderView = View(GPU_VIEW_SHADER_RESOURCE, raw->buffer, kComputeWords * 4);
    raw->unorderedView = View(GPU_VIEW_UNORDERED_ACCESS, raw->buffer, kComputeWords * 4);
    data_ = std::make_unique<GfxBackEndData>();
    data_->frameIndex = 0;
    R_GetBackEndState()->frame = data_.get();
    block_.assign(R_COMPUTE_CMD_BLOCK_BYTES / 8, 0);
    R_InitComputeCmdList(&list_, reinterpret_cast<uint8_t*>(block_.data()), R_COMPUTE_CMD_BLOCK_BYTES);
  }
  void MakePrograms() {
    plainVs_ = Shader(GPU_STAGE_VERTEX, "world.vert.spv");
    tessVs_ = Shader(GPU_STAGE_VERTEX, "world_tess.vert.spv");
    ps_ = Shader(GPU_STAGE_PIXEL, "vertex_colour.frag.spv");
    hull_ = Shader(GPU_STAGE_HULL, "world_tess.tesc.spv");
    domain_ = Shader(GPU_STAGE_DOMAIN, "world_tess.tese.spv");
    const GpuVertexElement elements[5] = {{0, GPU_FORMAT_R32G32B32_FLOAT, 0, 0, 0},
                                          {2, GPU_FORMAT_R8G8B8A8_UNORM, 0, 12, 0},
                                          {6, GPU_FORMAT_R32G32_FLOAT, 0, 16, 0},
                                          {7, GPU_FORMAT_R32G32_FLOAT, 0, 24, 0},
                                          {1, GPU_FORMAT_R10G10B10A2_UNORM, 0, 32, 0}};
    layout_ = plainVs_ ? Gpu_CreateInputLayout(elements, 5, plainVs_) : nullptr;
    // The per-primitive block: the identity placement, no shadow lookups, no eye offset.
    float perPrimitive[52] = {};
    for (int i = 0; i < 4; i++) perPrimitive[5 * i] = 1.0f;
    perPrimitiveBuffer_ = Buffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_IMMUTABLE, sizeof(perPrimitive), perPrimitive);
  }
  // The run of surface 0 at budget S queued, its factors computed on the GPU at a factor offset
  // past the buffer's start; the compute buffer's words read back.
  uint32_t ComputeFactors(uint32_t S) {
    R_ResetComputeCmdList(&list_);
    GfxComputeRawBuffer* raw = R_GetComputeRawBuffer(0);
    raw->used = 40;
    uint32_t offset16 = 0;
    EXPECT_TRUE(R_AllocTessFactorsIn(raw, S, 0, 1, &offset16));
    EXPECT_TRUE(R_AddBspTessCmd(&list_, 0, nullptr, S, 0, 1, offset16, 0));
    ComputeContext ctx = {};
    R_BeginComputeContext(&ctx, nullptr);
    ctx.data = data_.get();
    R_BspTessFactorsCmd(&ctx, &list_, R_FirstComputeCmd(&list_, COMPUTE_CMD_BSP_TESS_FACTORS), 0);
    R_EndComputeContext(&ctx);
    GpuBuffer* staging = Gpu_CreateBuffer(GPU_BUFFER_STAGING, kComputeWords * 4, nullptr);
    Gpu_CopyBufferRegion(nullptr, staging, 0, raw->buffer, 0, kComputeWords * 4);
    words_.assign(kComputeWords, 0);
    GpuMapped mapped;
    if (Gpu_MapBuffer(nullptr, staging, GPU_MAP_READ, &mapped)) {
      memcpy(words_.data(), mapped.data, kComputeWords * 4);
      Gpu_UnmapBuffer(nullptr, staging);
    }
    Gpu_ReleaseBuffer(staging);
    return offset16;
  }
  // Surface 0 drawn green over orange; the picture's pixels, 1 where green.
  std::vector<uint8_t> Draw(bool tessellated, uint32_t offset16) {
    const uint32_t size = size_;
    const GpuTextureDesc rt = {size, size, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_RENDER_TARGET};
    const GpuTextureDesc staging = {size, size, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
    GpuTexture* target = Gpu_CreateTexture(&rt, nullptr);
    GpuTexture* readBack = Gpu_CreateTexture(&staging, nullptr);
    GpuView* targetView = Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, target, GPU_FORMAT_UNKNOWN);
    const float orange[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    Gpu_ClearRenderTargetView(nullptr, targetView, orange);
    Gpu_SetRenderTargets(nullptr, 1, &targetView, nullptr);
    Gpu_SetInputLayout(nullptr, layout_);
    const uint32_t stride = R_WORLD_VERTEX_STRIDE, offset = 0;
    Gpu_SetVertexBuffers(nullptr, 0, 1, &world_.vertexBuffer, &stride, &offset);
    Gpu_SetShader(nullptr, GPU_STAGE_PIXEL, ps_);
    GfxGpuStateCache cache = {};
    if (tessellated) {
      Gpu_SetShader(nullptr, GPU_STAGE_VERTEX, tessVs_);
      Gpu_SetShader(nullptr, GPU_STAGE_HULL, hull_);
      Gpu_SetShader(nullptr, GPU_STAGE_DOMAIN, domain_);
      Gpu_SetConstantBuffers(nullptr, GPU_STAGE_DOMAIN, 0, 1, &perPrimitiveBuffer_);
      R_SetSubdomainMappingHS(&cache);
      R_SetTessPatchConstants(&cache, offset16);
      R_SetTessIndexBuffer(&cache);
      R_DrawTessIndirect(&cache, 1, offset16);
    } else {
      Gpu_SetShader(nullptr, GPU_STAGE_VERTEX, plainVs_);
      Gpu_SetConstantBuffers(nullptr, GPU_STAGE_VERTEX, 0, 1, &perPrimitiveBuffer_);
      R_SetIndexBuffer(&cache, world_.indexBuffer);
      Gpu_DrawIndexed(nullptr, 3, 0, 0);
    }
    Gpu_CopyResource(nullptr, readBack, target);
    std::vector<uint8_t> green(size * size, 0);
    rgba_.assign(size_t{size} * size * 4, 0);
    GpuMapped mapped;
    if (Gpu_MapTexture(readBack, 0, GPU_MAP_READ, &mapped)) {
      for (uint32_t y = 0; y < size; y++) {
        const uint8_t* row = static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch;
        memcpy(&rgba_[size_t{y} * size * 4], row, size_t{size} * 4);
        for (uint32_t x = 0; x < size; x++) green[y * size + x] = row[4 * x] == 0 && row[4 * x + 1] == 255;
      }
      Gpu_UnmapTexture(readBack, 0);
    }
    Gpu_ClearState(nullptr);
    Gpu_ReleaseView(targetView);
    Gpu_ReleaseTexture(readBack);
    Gpu_ReleaseTexture(target);
    return green;
  }

  static constexpr uint32_t kComputeWords = 4096;
  uint32_t size_ = kTarget;   // the picture's width and height
  std::vector<uint8_t> rgba_;  // the last draw's picture
  GpuInputLayout* layout_ = nullptr;
  GpuShader *plainVs_ = nullptr, *tessVs_ = nullptr, *ps_ = nullptr, *hull_ = nullptr, *domain_ = nullptr;
  GpuBuffer* perPrimitiveBuffer_ = nullptr;
  GfxWorldSurface surface_ = {};
  GfxCullBox box_ = {};
  GfxDrawWorld world_ = {};
  std::unique_ptr<GfxBackEndData> data_;
  std::vector<uint64_t> block_;
  ComputeCmdList list_ = {};
  std::vector<uint32_t> words_;
};

// The pass writes each run's header and its triangles' levels and patches, and the draw reads
// them: a run of budget 1 draws the triangle exactly as the plain draw does; a run of budget 12
// seen at 32 pixels cuts every edge into 4 and bends them out along the corners' normals, so the
// picture holds the plain triangle and more (a hole in the cut would show as a missing pixel).
TEST_F(WorldTessVulkanTest, ARunCutAboveLevelZeroBendsOutAndLevelZeroDrawsThePlainTriangle) {
  ASSERT_NE(layout_, nullptr);
  ASSERT_NE(hull_, nullptr);
  const std::vector<uint8_t> plain = Draw(false, 0);
  ASSERT_EQ(plain[16 * kTarget + 16], 1) << "the plain triangle covers the picture's middle";
  struct Case {
    uint32_t S;
    uint32_t edgeLevel;  // each edge's
    uint32_t patchesUsed;
    bool bent;
  };
  const Case cases[] = {{1, 0, 1, false}, {12, 3, 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.S);
    const uint32_t offset16 = ComputeFactors(c.S);
    const uint32_t O = offset16 * 4, D = O + R_TESS_HEADER_WORDS;
    EXPECT_EQ(O, 40u);
    const uint32_t args[5] = {3 * c.S, 1, D + 2 * c.S, 0, 0};
    // Asserted: a draw from arguments never written would read billions of indices.
    for (uint32_t w = 0; w < 5; w++) {
      ASSERT_EQ(words_[O + w], args[w]) << "argument " << w;
      ASSERT_EQ(words_[O + 40 + w], args[w]) << "second argument " << w;
    }
    uint32_t used = 0;
    for (uint32_t k = 0; k < c.S; k++) {
      const uint32_t entry = ((c.edgeLevel * 4 + c.edgeLevel) * 4 + c.edgeLevel) * 2 + 1;
      EXPECT_EQ(words_[D + 2 * k], entry | k << 8) << k;
      float factor;
      memcpy(&factor, &words_[D + 2 * k + 1], 4);
      used += factor == 1.0f;
      for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(words_[D + 2 * c.S + 3 * k + j], j) << k;
    }
    EXPECT_EQ(used, c.patchesUsed);
    for (uint32_t e = 0; e < 3; e++) EXPECT_EQ(words_[D + 5 * c.S + e], c.edgeLevel) << "edge " << e;
    EXPECT_EQ(words_[D + 5 * c.S + 3], 0xEEEEEEEEu) << "nothing past the run's words";
    const std::vector<uint8_t> drawn = Draw(true, offset16);
    int extra = 0, missing = 0;
    for (uint32_t i = 0; i < kTarget * kTarget; i++) {
      extra += drawn[i] && !plain[i];
      missing += plain[i] && !drawn[i];
    }
    EXPECT_EQ(missing, 0);
    if (c.bent) {
      EXPECT_GT(extra, 0);
      // Just past the bottom edge's middle, which the bend moves two pixels down.
      EXPECT_EQ(drawn[28 * kTarget + 16], 1);
    } else {
      EXPECT_EQ(extra, 0);
    }
  }
}

// The curved patch at the level its view scale gives: scale 60 over a depth of 1 and a
// tessellation size of 1 is level 2 (budget 9). The pass cuts the square's edges and the draw
// bends them out along the corners' normals, so the tessellated patch covers the plain square
// and more on every side; the picture is compared with a stored reference.
TEST_F(WorldTessVulkanTest, ACurvedPatchAtItsViewsScaleBulgesPastItsPlainSquare) {
  ASSERT_NE(layout_, nullptr);
  ASSERT_NE(hull_, nullptr);
  if (!Dvar_FindByHash(kDvarMaxTess)) Dvar_RegisterInt(kDvarMaxTess, "", 3, 0, 3, 0);
  Dvar_SetIntByHash(kDvarMaxTess, nullptr, 3);
  MakePatch();
  const std::vector<uint8_t> plain = Draw(false, 0);
  ASSERT_EQ(plain[32 * size_ + 32], 1) << "the plain square covers the picture's middle";
  R_SetMainViewTessScale(0.0f);
  EXPECT_EQ(R_BspTessLevel(0, 0, 1), 1u) << "no scale: level 0";
  R_SetMainViewTessScale(60.0f);
  const uint32_t S = R_BspTessLevel(0, 0, 1);
  ASSERT_EQ(S, 9u);
  const uint32_t offset16 = ComputeFactors(S);
  const std::vector<uint8_t> drawn = Draw(true, offset16);
  int missing = 0;
  for (size_t i = 0; i < plain.size(); i++) missing += plain[i] && !drawn[i];
  EXPECT_EQ(missing, 0);
  // Just outside each edge's middle (the plain square spans pixels 14 to 49).
  for (const std::array<int, 2>& at : {std::array{32, 12}, {32, 51}, {12, 32}, {51, 32}}) {
    EXPECT_FALSE(plain[at[1] * size_ + at[0]]) << at[0] << "," << at[1];
    EXPECT_TRUE(drawn[at[1] * size_ + at[0]]) << at[0] << "," << at[1];
  }
  q7test::ExpectLikeReference(std::filesystem::path(Q7_SOURCE_DIR) / "tests/render/reference/world_tess_patch.ppm",
                              "world_tess_patch", q7test::RgbFromRgba(rgba_, size_, size_));
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A world as its map loads: the loader's buffers and views in the draw data, the surface at its
// first vertex 1 with its indices turned round. The pass must read this world's own indices and
// positions: its edges, 1.05, 0.95 and 0.45 long across a view of height 2 seen at 32 pixels,
// take levels 2, 1 and 0.
TEST_F(WorldTessVulkanTest, TheLoadedWorldsRunReadsItsOwnIndicesAndPositions) {
  constexpr uint32_t kMapLighting = 1864, kDraw = 176;
  std::vector<uint8_t> map(kMapLighting + 728, 0);
  auto put = [&map](uint32_t at, auto value) { memcpy(map.data() + at, &value, sizeof(value)); };
  GfxWorldVertex vertices[4] = {};
  const float corners[4][3] = {{5, 5, 0.5f}, {0, 0, 0.5f}, {0.45f, 0, 0.5f}, {0, 0.95f, 0.5f}};
  for (int i = 0; i < 4; i++) memcpy(vertices[i].xyz, corners[i], sizeof(corners[i]));
  const uint16_t indices[3] = {1, 2, 0};  // corners 2, 3, 1
  GfxWorldSurface surface = {};
  surface.firstVertex = 1;
  surface.triCount = 1;
  GfxCullBox box = {};
  std::vector<uint64_t> table(2, 0);
  put(28, uint32_t{1});
  put(kMapLighting + 664, &surface);
  put(kMapLighting + 672, &box);
  put(kMapLighting + 720, table.data());
  put(kDraw + 128, uint32_t{4});
  put(kDraw + 192, uint32_t{3});
  put(kDraw + 200, indices);
  uint8_t* draw = map.data() + kDraw;
  R_CreateVertexBuffer(draw + 144, vertices, sizeof(vertices));
  R_CreateBufferView(draw + 152, *reinterpret_cast<void**>(draw + 144), sizeof(vertices), "worldView");
  R_CreateIndexBuffer(draw + 208, indices, 3);
  R_CreateBufferView(draw + 216, *reinterpret_cast<void**>(draw + 208), 2 * 4, "indexBufferView");
  R_LoadWorldSurfaces(map.data(), "mp_loaded", 0, nullptr);
  ASSERT_NE(R_GetDrawWorld(), &world_);

  const uint32_t S = 12;
  const uint32_t D = ComputeFactors(S) * 4 + R_TESS_HEADER_WORDS;
  const uint32_t levels[3] = {2, 1, 0};  // edges from corner 2 to 3, 3 to 1, 1 to 2
  const uint32_t entry = ((levels[0] * 4 + levels[1]) * 4 + levels[2]) * 2 + 1;
  EXPECT_EQ(words_[D], entry);
  for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(words_[D + 2 * S + j], indices[j]) << "index " << j;
  for (uint32_t e = 0; e < 3; e++) EXPECT_EQ(words_[D + 5 * S + e], levels[e]) << "edge " << e;

  R_UnloadWorldSurfaces();
  R_ReleaseZoneBuffers(1);
}

// A run whose programs write nothing (the code zone's empty program in their place) leaves its
// header as the pass cleared it: both argument sets draw no index, and the draw from them returns
// with nothing drawn instead of reading the frame's leftovers as counts.
TEST_F(WorldTessVulkanTest, AHeaderTheProgramsNeverWriteDrawsNothing) {
  ASSERT_NE(layout_, nullptr);
  GpuShader* nop = Shader(GPU_STAGE_COMPUTE, "nop.comp.spv");
  ASSERT_NE(nop, nullptr);
  for (const q7test::CodeComputeProgram& program : kTessShaders) {
    const_cast<ComputeShader*>(R_FindCodeComputeShader(program.name))->shader = nop;
  }
  const uint32_t offset16 = ComputeFactors(12);
  const uint32_t O = offset16 * 4;
  // Asserted: the old frame's words would be drawn as counts.
  for (uint32_t w = 0; w < R_TESS_HEADER_WORDS; w++) ASSERT_EQ(words_[O + w], 0u) << "header word " << w;
  EXPECT_EQ(words_[O - 1], 0xEEEEEEEEu) << "nothing before the run's header";
  EXPECT_EQ(words_[O + R_TESS_HEADER_WORDS], 0xEEEEEEEEu) << "nothing past it";
  const std::vector<uint8_t> drawn = Draw(true, offset16);
  for (uint32_t i = 0; i < kTarget * kTarget; i++) ASSERT_EQ(drawn[i], 0) << "pixel " << i;
}

}  // namespace
