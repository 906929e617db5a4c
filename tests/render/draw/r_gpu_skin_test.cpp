// GPU skinning: the commands the front end's records become (bone reservations, masks, weight
// copies, a full block), what the executor asks of the device (uploads, blend-shape passes,
// tension passes), and on lavapipe the skinned vertices read back against the processor's
// kernels for the same model and pose.

#include "render/draw/r_gpu_skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "database/zone/zone_container_writer.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_skin.h"
#include "render/draw/r_subdiv.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"
#include "support/gpu_record_lines.h"
#include "support/render_recording_fixture.h"
#include "support/shader_files.h"
#include "code_compute_vulkan_fixture.h"
#include "skin_zone_read.h"
#include "subdiv_level_tables.h"
#include "zonetool_subdiv.h"

namespace {

using q7test::CountRecordsStartingWith;
using q7test::ReadShader;

constexpr int kWarnOverflow = 108;
constexpr int kBones = 10;
constexpr uint8_t kTensionFlag = 0x40;

// A pose of unit quaternion q about a translation, with the stored scale 2 / |q|^2.
template <typename T>
T Pose(float x, float y, float z, float w, float tx, float ty, float tz) {
  const float len = std::sqrt(x * x + y * y + z * z + w * w);
  T pose = {{x / len, y / len, z / len, w / len}, {tx, ty, tz}, 2.0f};
  return pose;
}

// A skeleton whose bones 1 and 2 are turned 170 and -80 degrees about z, so that their
// quaternions lie in opposite hemispheres, and a base pose that is not the identity.
struct Skeleton {
  DObjAnimMat poses[kBones + 8];  // the blend-shape weights follow the poses
  XModelBaseMat base[kBones];
  Skeleton() {
    const float kDegree = 3.14159265f / 180.0f;
    const float s = std::sin(85.0f * kDegree), c = std::cos(85.0f * kDegree);
    const float s2 = std::sin(40.0f * kDegree), c2 = std::cos(40.0f * kDegree);
    for (int b = 0; b < kBones; b++) {
      base[b] = Pose<XModelBaseMat>(0.1f * b, 0.2f, -0.05f * b, 1.0f, 1.0f * b, -0.5f, 2.0f);
      poses[b] = Pose<DObjAnimMat>(0.3f - 0.07f * b, 0.1f * b, 0.4f, 0.9f, 3.0f - b, 0.25f * b, 1.5f);
    }
    poses[1] = Pose<DObjAnimMat>(0.0f, 0.0f, s, c, 1.0f, 2.0f, 3.0f);
    poses[2] = Pose<DObjAnimMat>(0.0f, 0.0f, -s2, c2, -1.0f, 0.5f, 2.0f);
  }
  const float* Weights() const { return reinterpret_cast<const float*>(poses + kBones); }
  float* Weights() { return reinterpret_cast<float*>(poses + kBones); }
};

struct Delta {
  float position[3];
  uint32_t vertex;
  uint32_t normal, tangent;
  float scale;
  uint32_t unused;
};
static_assert(sizeof(Delta) == 32);

uint32_t Packed(float x, float y, float z) {
  const float len = std::sqrt(x * x + y * y + z * z);
  const float v[3] = {x / len, y / len, z / len};
  return Com_PackUnitVec3(v);
}

// A weighted surface: three vertices of each influence count 1 to 8, every bone of the
// skeleton used, weights that do not sum to one before the first bone's share; optionally two
// blend shapes and the tension flag.
struct SkinSurface {
  XModelSurface surface = {};
  std::vector<uint8_t> verts;
  std::vector<uint16_t> influences;
  std::vector<uint8_t> records;  // the GPU's bone-influence records
  std::vector<Delta> deltas[3];
  XSurfaceBlendShape shapes[3] = {};

  explicit SkinSurface(int shapeCount, uint8_t flags = XSURFACE_FLAG_WEIGHTED) {
    const int perCount = 3;
    surface.flags = flags;
    surface.vertCount = static_cast<uint16_t>(perCount * XSURFACE_BLEND_COUNTS);
    verts.assign(size_t{surface.vertCount} * XSURFACE_VERTEX_SIZE, 0);
    int v = 0;
    for (int n = 1; n <= XSURFACE_BLEND_COUNTS; n++) {
      surface.blendVertCounts[n - 1] = perCount;
      for (int i = 0; i < perCount; i++, v++) {
        const float p[3] = {0.5f * v - 3.0f, 1.25f * (v % 5), -0.75f * (v % 7) + 2.0f};
        const float scale = v % 2 ? 1.0f : -1.0f;
        const uint32_t words[4] = {0x11110000u + v, 0x22220000u + v, Packed(0.2f, 0.3f + v, 1.0f),
                                   Packed(1.0f, -0.5f, 0.1f * v)};
        uint8_t* at = verts.data() + v * XSURFACE_VERTEX_SIZE;
        memcpy(at, p, 12);
        memcpy(at + 12, &scale, 4);
        memcpy(at + 16, words, 16);
        influences.push_back(static_cast<uint16_t>(64 * ((v + 1) % kBones)));
        for (int k = 1; k < n; k++) {
          influences.push_back(static_cast<uint16_t>(64 * ((v + 2 * k) % kBones)));
          influences.push_back(static_cast<uint16_t>(65536 / (n + 1) - 97 * k));
        }
      }
    }
    // Vertex 3, the first of two influences, blends bones 1 and 2 equally: the hemisphere case.
    influences[3] = 64;
    influences[4] = 128;
    influences[5] = 32768;
    surface.verts = verts.data();
    surface.blendVerts = influences.data();
    records.assign(size_t{surface.vertCount} * R_SKIN_INFLUENCE_RECORD_BYTES, 0);
    R_BuildSkinInfluenceRecords(&surface, records.data());
    surface.blendVertData = records.data();
    for (int s = 0; s < shapeCount; s++) {
      for (int d = 0; d < 5; d++) {
        deltas[s].push_back({{0.5f * d - s, 0.25f, 1.0f + s}, static_cast<uint32_t>((7 * d + 3 * s) % surface.vertCount),
                             Packed(0.1f, 0.9f, -0.2f * d), Packed(-0.3f, 0.2f, 1.0f), 1.5f - 0.25f * s, 0});
      }
      shapes[s].vertexCount = static_cast<int32_t>(deltas[s].size());
      shapes[s].verts = reinterpret_cast<uint8_t*>(deltas[s].data());
    }
    surface.blendShapes = shapeCount ? shapes : nullptr;
    surface.blendShapeCount = static_cast<uint16_t>(shapeCount);
  }
};

// Records back to back as the front end writes them: skinned ones, 4-byte fillers and rigid
// ones with their per-list bone records.
struct RecordList {
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  void Skinned(const XModelSurface* surface, const XModelBaseMat* base, uint32_t offset, uint8_t firstBone,
               uint8_t boneCount, uint16_t weightIndex = 0) {
    GfxSkinnedSurfaceRecord rec = {};
    rec.word0 = offset;
    rec.basePose = base;
    rec.firstBone = firstBone;
    rec.boneCount = boneCount;
    rec.surface = surface;
    rec.firstCount = weightIndex;
    Append(&rec, sizeof(rec));
  }
  void Filler() {
    const int32_t word = -3;
    Append(&word, 4);
  }
  void Rigid(uint32_t lists) {
    GfxSkinnedSurfaceRecord rec = {};
    rec.word0 = static_cast<uint32_t>(-3 - static_cast<int32_t>(lists));
    Append(&rec, sizeof(rec));
    const std::vector<uint8_t> bones(lists * sizeof(GfxRigidBoneRecord), 0x5A);
    bytes.insert(bytes.end(), bones.begin(), bones.end());
  }
  void Append(const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    count++;
  }
};

void AllBones(uint32_t mask[8]) {
  memset(mask, 0, 32);
  for (int b = 0; b < kBones; b++) mask[b >> 5] |= 0x80000000u >> (b & 31);
}

std::vector<const SkinningComputeCmd*> Commands(ComputeCmdList* list) {
  std::vector<const SkinningComputeCmd*> out;
  for (const ComputeCmdNode* n = R_FirstComputeCmd(list, COMPUTE_CMD_SKIN_MODEL); n; n = R_NextComputeCmd(list, n)) {
    out.insert(out.begin(), static_cast<const SkinningComputeCmd*>(R_GetComputeCmdData(list, n)));
  }
  return out;  // in the order they were added
}

class GpuSkinCmdTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    block_.assign(R_COMPUTE_CMD_BLOCK_BYTES / 8, 0);
    R_InitComputeCmdList(&list_, reinterpret_cast<uint8_t*>(block_.data()), R_COMPUTE_CMD_BLOCK_BYTES);
    R_ResetComputeCmdList(&list_);
    R_InitSkinningBuffers();
    saved_ = R_SetComputeCmdHandler(COMPUTE_CMD_SKIN_MODEL, nullptr);
    R_BindSkinningCmdHandler();
    Gpu_ClearRecords();
  }
  void TearDown() override {
    R_SetComputeCmdHandler(COMPUTE_CMD_SKIN_MODEL, saved_);
    R_ShutdownSkinningBuffers();
    RecordingDeviceTest::TearDown();
  }
  void Execute() {
    ComputeContext ctx = {};
    R_BeginComputeContext(&ctx, nullptr);
    R_ExecuteSkinningComputeCmds(&ctx, &list_, R_FirstComputeCmd(&list_, COMPUTE_CMD_SKIN_MODEL));
    R_EndComputeContext(&ctx);
  }
  std::vector<uint64_t> block_;
  ComputeCmdList list_;
  Skeleton skeleton_;
  ComputeCmdHandler saved_ = nullptr;
};

// Fillers and rigid records are stepped over; records of one bone range share one reservation
// and one upload, a new range reserves and uploads again.
TEST_F(GpuSkinCmdTest, RecordsOfOneBoneRangeShareOneReservationAndOneUpload) {
  SkinSurface a(0), b(0);
  RecordList records;
  records.Skinned(&a.surface, skeleton_.base, 0, 0, 6);
  records.Filler();
  records.Rigid(2);
  records.Skinned(&b.surface, skeleton_.base, 4096, 0, 6);
  records.Skinned(&a.surface, skeleton_.base + 6, 8192, 6, 4);
  uint32_t mask[8];
  AllBones(mask);
  ASSERT_TRUE(R_AddSkinningComputeCmds(&list_, records.bytes.data(), skeleton_.poses, mask, records.count,
                                       skeleton_.Weights(), 0));
  const std::vector<const SkinningComputeCmd*> cmds = Commands(&list_);
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0]->boneDualQuats, cmds[1]->boneDualQuats);
  EXPECT_NE(cmds[1]->boneDualQuats, cmds[2]->boneDualQuats);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(cmds[0]->boneDualQuats) % 16, 0u);
  EXPECT_EQ(cmds[1]->surface, &b.surface);
  EXPECT_EQ(cmds[1]->vertexOffset, 4096u);
  EXPECT_EQ(cmds[2]->boneCount, 4);
  // The bone range's dual quaternions are those of the absolute bones.
  GfxBoneMatrix m;
  BoneDualQuat expected;
  R_BoneSkinningTransform(&skeleton_.poses[7], &skeleton_.base[7], &m, &expected);
  EXPECT_EQ(memcmp(&cmds[2]->boneDualQuats[1], &expected, sizeof(expected)), 0);

  Execute();
  // Per command its vertex constants, per distinct range one bone upload: 3 + 2 maps.
  EXPECT_EQ(CountRecordsStartingWith("Map "), 5);
  EXPECT_EQ(CountRecordsStartingWith("Dispatch 1,1,1"), 3);  // 24 vertices: one group each
}

TEST_F(GpuSkinCmdTest, ABoneOutsideTheMaskKeepsWhatTheBlockHeld) {
  memset(list_.base + list_.used, 0xCD, R_COMPUTE_CMD_BLOCK_BYTES - list_.used);
  SkinSurface a(0);
  RecordList records;
  records.Skinned(&a.surface, skeleton_.base, 0, 0, kBones);
  uint32_t mask[8];
  AllBones(mask);
  mask[0] &= ~(0x80000000u >> 3);
  ASSERT_TRUE(R_AddSkinningComputeCmds(&list_, records.bytes.data(), skeleton_.poses, mask, records.count,
                                       skeleton_.Weights(), 0));
  const std::vector<const SkinningComputeCmd*> cmds = Commands(&list_);
  ASSERT_EQ(cmds.size(), 1u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(cmds[0]->boneDualQuats);
  for (int b = 0; b < kBones; b++) {
    int untouched = 0;
    for (size_t i = 0; i < sizeof(BoneDualQuat); i++) untouched += bytes[b * sizeof(BoneDualQuat) + i] == 0xCD;
    EXPECT_EQ(untouched == static_cast<int>(sizeof(BoneDualQuat)), b == 3) << "bone " << b;
  }
}

TEST_F(GpuSkinCmdTest, AFullBlockWarnsAndStopsTheModel) {
  SkinSurface a(0);
  RecordList records;
  records.Skinned(&a.surface, skeleton_.base, 0, 0, 4);
  records.Skinned(&a.surface, skeleton_.base, 4096, 0, 4);
  uint32_t mask[8];
  AllBones(mask);
  // Room for the first record's bones (4 x 32 + the alignment slack) and nothing more.
  R_InitComputeCmdList(&list_, list_.base, R_COMPUTE_CMD_HEADS_BYTES + 4 * 32 + 16 + 8);
  R_ResetComputeCmdList(&list_);
  const int warned = R_GetWarningCount(kWarnOverflow);
  EXPECT_FALSE(R_AddSkinningComputeCmds(&list_, records.bytes.data(), skeleton_.poses, mask, records.count,
                                        skeleton_.Weights(), 0));
  EXPECT_EQ(R_GetWarningCount(kWarnOverflow), warned + 1);
  EXPECT_TRUE(Commands(&list_).empty());
}

// Shapes below 0.001 are not dispatched; the last shape's constants carry its weight and the
// weight over the sum of all weights, the sum clamped below at 1.
TEST_F(GpuSkinCmdTest, BlendShapeWeightsAreSkippedAndNormalised) {
  struct Case {
    float weights[3];
    int mainPasses;
    float lastWeight, lastNormalised;
  };
  const Case cases[] = {
      {{0.5f, 0.25f, 0.0005f}, 2, 0.25f, 0.25f},
      {{2.0f, 1.0f, 0.0f}, 2, 1.0f, 1.0f / 3.0f},
      {{0.0005f, 0.0f, 0.0f}, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weights[0]);
    R_ResetComputeCmdList(&list_);
    SkinSurface shaped(3);
    memcpy(skeleton_.Weights() + 2, c.weights, sizeof(c.weights));
    RecordList records;
    records.Skinned(&shaped.surface, skeleton_.base, 0, 0, kBones, 2);
    uint32_t mask[8];
    AllBones(mask);
    ASSERT_TRUE(R_AddSkinningComputeCmds(&list_, records.bytes.data(), skeleton_.poses, mask, records.count,
                                         skeleton_.Weights(), 0));
    GpuBuffer* shapeConstants = R_GetSkinningConstantBuffer(R_SKIN_CB_BLEND_SHAPE);
    GpuMapped mapped;
    ASSERT_TRUE(Gpu_MapBuffer(nullptr, shapeConstants, GPU_MAP_WRITE_DISCARD, &mapped));
    memset(mapped.data, 0, 16);
    Gpu_UnmapBuffer(nullptr, shapeConstants);
    Gpu_ClearRecords();
    Execute();
    // The copy, one pass per kept shape, the skinning.
    EXPECT_EQ(CountRecordsStartingWith("Dispatch "), 2 + c.mainPasses);
    ASSERT_TRUE(Gpu_MapBuffer(nullptr, shapeConstants, GPU_MAP_READ, &mapped));
    float values[2];
    memcpy(values, static_cast<const uint8_t*>(mapped.data) + 4, 8);
    EXPECT_FLOAT_EQ(values[0], c.lastWeight);
    EXPECT_FLOAT_EQ(values[1], c.lastNormalised);
    Gpu_UnmapBuffer(nullptr, shapeConstants);
  }
}

// Tension buffers 1 to 15 serve the frame's first fifteen tension surfaces; later ones, and
// surfaces whose command skips tension, are skinned alone. The next frame starts again.
TEST_F(GpuSkinCmdTest, OnlyFifteenTensionSurfacesAFrameGetTheTensionPasses) {
  SkinSurface tense(0, XSURFACE_FLAG_WEIGHTED | kTensionFlag);
  uint32_t mask[8];
  AllBones(mask);
  for (int frame = 0; frame < 2; frame++) {
    R_ResetComputeCmdList(&list_);
    RecordList records;
    for (int i = 0; i < 17; i++) records.Skinned(&tense.surface, skeleton_.base, 1024 * i, 0, kBones);
    ASSERT_TRUE(R_AddSkinningComputeCmds(&list_, records.bytes.data(), skeleton_.poses, mask, records.count,
                                         skeleton_.Weights(), 0));
    RecordList skipping;
    skipping.Skinned(&tense.surface, skeleton_.base, 0, 0, kBones);
    ASSERT_TRUE(R_AddSkinningComputeCmds(&list_, skipping.bytes.data(), skeleton_.poses, mask, skipping.count,
                                         skeleton_.Weights(), 1));
    Gpu_ClearRecords();
    ComputeContext ctx = {};
    R_BeginComputeContext(&ctx, nullptr);
    R_ExecuteComputeCmdLists(&ctx, &list_, reinterpret_cast<const uint32_t*>(list_.base + list_.headsOffset));
    R_EndComputeContext(&ctx);
    EXPECT_EQ(R_GetSkinningTensionCount(), 17u) << "frame " << frame;
    EXPECT_EQ(CountRecordsStartingWith("Dispatch "), 15 * 3 + 2 + 1) << "frame " << frame;
  }
}

TEST(GpuSkinInfluenceTest, RecordsHoldTheCountAndTheStreamValuesOfEachVertex) {
  SkinSurface a(0);
  const uint16_t* in = a.influences.data();
  int v = 0;
  for (int n = 1; n <= XSURFACE_BLEND_COUNTS; n++) {
    for (int i = 0; i < a.surface.blendVertCounts[n - 1]; i++, v++) {
      uint16_t record[16];
      memcpy(record, a.records.data() + v * R_SKIN_INFLUENCE_RECORD_BYTES, sizeof(record));
      EXPECT_EQ(record[0], n) << v;
      EXPECT_EQ(memcmp(record + 1, in, (2 * n - 1) * 2), 0) << v;
      for (int k = 2 * n; k < 16; k++) EXPECT_EQ(record[k], 0) << v << " value " << k;
      in += 2 * n - 1;
    }
  }
}

// ---- lavapipe ----

const q7test::CodeComputeProgram kSkinShaders[] = {
    {"cs_skinning/cs_skin_main_dqb", "skin_main_dqb.comp.spv"},
    {"cs_blendshapes/cs_blendshapes_copy_to_out", "blendshapes_copy_to_out.comp.spv"},
    {"cs_blendshapes/cs_blendshapes_main", "blendshapes_main.comp.spv"},
    {"cs_blendshapes/cs_blendshapes_skin", "blendshapes_skin.comp.spv"},
    // A skinned subdivision surface's passes, which read what skinning wrote.
    {"subdiv/cs_packed_to_subdiv_skinned", "subdiv_packed_to_subdiv_skinned.comp.spv"},
    {"subdiv/cs_packed_to_subdiv_skinned_color", "subdiv_packed_to_subdiv_skinned_color.comp.spv"},
    {"subdiv/cs_face_point", "subdiv_face_point.comp.spv"},
    {"subdiv/cs_edge_point", "subdiv_edge_point.comp.spv"},
    {"subdiv/cs_vertex_point", "subdiv_vertex_point.comp.spv"},
};

// The code zone's skinning programs compiled from the renderer's GLSL, on the Vulkan device
// with the validation layers on.
class GpuSkinVulkanTest : public q7test::CodeComputeVulkanTest {
 protected:
  void SetUp() override {
    StartDevice(kSkinShaders, sizeof(kSkinShaders) / sizeof(kSkinShaders[0]));
    if (IsSkipped() || HasFatalFailure()) return;
    R_InitSkinningBuffers();
    R_CreateSubdivConstantBuffers();
  }
  void TearDown() override {
    if (running_) {
      R_ReleaseAllZoneBuffers();  // what the loader's helpers made for a test's surfaces
      R_ShutdownSkinningBuffers();
      R_ReleaseSubdivConstantBuffers();
    }
    q7test::CodeComputeVulkanTest::TearDown();
  }
  // The surface's GPU copies, as the model loader makes them.
  void Upload(SkinSurface* s) {
    const uint32_t kind = GPU_BUFFER_VERTEX | GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE;
    s->surface.vertexBufferView = View(GPU_VIEW_SHADER_RESOURCE, Buffer(kind, s->verts.size(), s->verts.data()),
                                       s->verts.size());
    s->surface.blendVertsView = View(GPU_VIEW_SHADER_RESOURCE,
                                     Buffer(GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, s->records.size(), s->records.data()),
                                     s->records.size());
    for (int i = 0; i < s->surface.blendShapeCount; i++) {
      const size_t bytes = s->deltas[i].size() * sizeof(Delta);
      s->shapes[i].view = View(GPU_VIEW_SHADER_RESOURCE,
                               Buffer(GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, bytes, s->deltas[i].data()), bytes);
    }
  }
  // The frame's skinned-vertex buffer of that size, every byte 0xEE, and an empty compute block.
  void BeginFrame(size_t cacheBytes) {
    cacheBytes_ = cacheBytes;
    const std::vector<uint8_t> poison(cacheBytes, 0xEE);
    stream_.rawBuffer = Buffer(GPU_BUFFER_VERTEX | GPU_BUFFER_RAW, cacheBytes, poison.data());
    stream_.rawShaderView = View(GPU_VIEW_SHADER_RESOURCE, stream_.rawBuffer, cacheBytes);
    stream_.rawUnorderedView = View(GPU_VIEW_UNORDERED_ACCESS, stream_.rawBuffer, cacheBytes);
    data_ = std::make_unique<GfxBackEndData>();
    data_->dynamicVb = &stream_;
    block_.assign(R_COMPUTE_CMD_BLOCK_BYTES / 8, 0);
    R_InitComputeCmdList(&list_, reinterpret_cast<uint8_t*>(block_.data()), R_COMPUTE_CMD_BLOCK_BYTES);
    R_ResetComputeCmdList(&list_);
  }
  // The block's skinning commands run on the immediate context, then the buffer read back.
  std::vector<uint8_t> ExecuteAndReadBack() {
    ComputeContext ctx = {};
    R_BeginComputeContext(&ctx, nullptr);
    ctx.data = data_.get();
    R_ExecuteSkinningComputeCmds(&ctx, &list_, R_FirstComputeCmd(&list_, COMPUTE_CMD_SKIN_MODEL));
    R_EndComputeContext(&ctx);
    return ReadSkinnedVertices();
  }
  std::vector<uint8_t> ReadSkinnedVertices() {
    GpuBuffer* readBack = Buffer(GPU_BUFFER_STAGING, cacheBytes_, nullptr);
    Gpu_CopyBufferRegion(nullptr, readBack, 0, stream_.rawBuffer, 0, static_cast<uint32_t>(cacheBytes_));
    GpuMapped mapped;
    if (!Gpu_MapBuffer(nullptr, readBack, GPU_MAP_READ, &mapped)) return {};
    std::vector<uint8_t> out(cacheBytes_);
    memcpy(out.data(), mapped.data, cacheBytes_);
    Gpu_UnmapBuffer(nullptr, readBack);
    return out;
  }
  // The first byte outside the spans {offset, bytes} that is no longer 0xEE, or "".
  static std::string WrittenOutside(const std::vector<uint8_t>& gpu, const std::vector<std::pair<size_t, size_t>>& spans) {
    for (size_t i = 0; i < gpu.size(); i++) {
      bool inside = false;
      for (const auto& [offset, bytes] : spans) inside |= i >= offset && i < offset + bytes;
      if (!inside && gpu[i] != 0xEE) return "byte " + std::to_string(i);
    }
    return "";
  }
  size_t cacheBytes_ = 0;
  GfxVertexStream stream_ = {};
  std::unique_ptr<GfxBackEndData> data_;
  std::vector<uint64_t> block_;
  ComputeCmdList list_ = {};
};

// The processor's skinning of the same surface, blend shapes first.
std::vector<uint8_t> SkinOnTheProcessor(const SkinSurface& s, const Skeleton& skeleton, const float* weights) {
  GfxBoneMatrix matrices[kBones];
  BoneDualQuat dualQuats[kBones];
  for (int b = 0; b < kBones; b++) R_BoneSkinningTransform(&skeleton.poses[b], &skeleton.base[b], &matrices[b], &dualQuats[b]);
  std::vector<uint8_t> out(s.verts.size());
  const uint8_t* src = s.verts.data();
  if (s.surface.blendShapeCount) src = R_ApplyBlendShapesCPU(&s.surface, src, weights, out.data());
  R_SkinVertices(src, &s.surface, matrices, dualQuats, out.data());
  return out;
}

// The same skinning worked in double precision from the poses alone: per bone the rotation and
// translation of its inverse base pose followed by its pose, as a unit dual quaternion; per
// vertex the weighted blend of its bones' (nearest-hemisphere) dual quaternions, normalised.
struct DualQuatD {
  double r[4], d[4];
};

void RotationD(const float* q, double scale, double m[3][3]) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double rows[3][3] = {{1 - scale * (y * y + z * z), scale * (x * y + w * z), scale * (x * z - w * y)},
                             {scale * (x * y - w * z), 1 - scale * (x * x + z * z), scale * (y * z + w * x)},
                             {scale * (x * z + w * y), scale * (y * z - w * x), 1 - scale * (x * x + y * y)}};
  memcpy(m, rows, sizeof(rows));
}

// A rotation matrix of row vectors (p' = p M) as a unit quaternion, q and -q alike.
void QuatFromRowsD(const double m[3][3], double q[4]) {
  // p M rotates by the conjugate of the column-vector form's quaternion: work on the transpose.
  const double a[3][3] = {{m[0][0], m[1][0], m[2][0]}, {m[0][1], m[1][1], m[2][1]}, {m[0][2], m[1][2], m[2][2]}};
  const double trace = a[0][0] + a[1][1] + a[2][2];
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    q[3] = s / 4;
    q[0] = (a[2][1] - a[1][2]) / s;
    q[1] = (a[0][2] - a[2][0]) / s;
    q[2] = (a[1][0] - a[0][1]) / s;
  } else {
    int i = a[1][1] > a[0][0] ? 1 : 0;
    if (a[2][2] > a[i][i]) i = 2;
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const double s = 2 * std::sqrt(1 + a[i][i] - a[j][j] - a[k][k]);
    q[i] = s / 4;
    q[j] = (a[j][i] + a[i][j]) / s;
    q[k] = (a[k][i] + a[i][k]) / s;
    q[3] = (a[k][j] - a[j][k]) / s;
  }
}

DualQuatD BoneDualQuatD(const DObjAnimMat& pose, const XModelBaseMat& base) {
  double rb[3][3], rc[3][3], s[3][3], t[3];
  RotationD(base.quat, base.scale, rb);
  RotationD(pose.quat, pose.transWeight, rc);
  // Inverse base: rotation rb^T, translation -(t . row k of rb); then the pose.
  double inverseT[3];
  for (int k = 0; k < 3; k++) inverseT[k] = -(base.trans[0] * rb[k][0] + base.trans[1] * rb[k][1] + base.trans[2] * rb[k][2]);
  for (int i = 0; i < 3; i++) {
    for (int k = 0; k < 3; k++) s[i][k] = rb[0][i] * rc[0][k] + rb[1][i] * rc[1][k] + rb[2][i] * rc[2][k];
  }
  for (int k = 0; k < 3; k++) t[k] = inverseT[0] * rc[0][k] + inverseT[1] * rc[1][k] + inverseT[2] * rc[2][k] + pose.trans[k];
  DualQuatD dq;
  QuatFromRowsD(s, dq.r);
  const double* r = dq.r;
  dq.d[0] = 0.5 * (r[3] * t[0] + t[1] * r[2] - t[2] * r[1]);
  dq.d[1] = 0.5 * (r[3] * t[1] + t[2] * r[0] - t[0] * r[2]);
  dq.d[2] = 0.5 * (r[3] * t[2] + t[0] * r[1] - t[1] * r[0]);
  dq.d[3] = -0.5 * (t[0] * r[0] + t[1] * r[1] + t[2] * r[2]);
  return dq;
}

// Positions of the surface's vertices, the blend shapes' position deltas added first.
std::vector<double> SkinPositionsD(const SkinSurface& s, const Skeleton& skeleton, const float* weights) {
  DualQuatD bones[kBones];
  for (int b = 0; b < kBones; b++) bones[b] = BoneDualQuatD(skeleton.poses[b], skeleton.base[b]);
  std::vector<double> p(3 * s.surface.vertCount);
  for (int v = 0; v < s.surface.vertCount; v++) {
    float f[3];
    memcpy(f, s.verts.data() + 32 * v, 12);
    for (int k = 0; k < 3; k++) p[3 * v + k] = f[k];
  }
  for (int i = 0; weights && i < s.surface.blendShapeCount; i++) {
    for (const Delta& d : s.deltas[i]) {
      for (int k = 0; k < 3; k++) p[3 * d.vertex + k] += double{weights[i]} * d.position[k];
    }
  }
  const uint16_t* in = s.influences.data();
  int v = 0;
  for (int n = 1; n <= XSURFACE_BLEND_COUNTS; n++) {
    for (int i = 0; i < s.surface.blendVertCounts[n - 1]; i++, v++, in += 2 * n - 1) {
      const DualQuatD& q0 = bones[in[0] / 64];
      double w0 = 1, b[4] = {}, e[4] = {};
      for (int k = 1; k < n; k++) w0 -= in[2 * k] / 65536.0;
      for (int c = 0; c < 4; c++) {
        b[c] = w0 * q0.r[c];
        e[c] = w0 * q0.d[c];
      }
      for (int k = 1; k < n; k++) {
        const DualQuatD& q = bones[in[2 * k - 1] / 64];
        double w = in[2 * k] / 65536.0;
        if (q.r[0] * q0.r[0] + q.r[1] * q0.r[1] + q.r[2] * q0.r[2] + q.r[3] * q0.r[3] < 0) w = -w;
        for (int c = 0; c < 4; c++) {
          b[c] += w * q.r[c];
          e[c] += w * q.d[c];
        }
      }
      const double len = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3]);
      for (int c = 0; c < 4; c++) {
        b[c] /= len;
        e[c] /= len;
      }
      // p' = p + 2 r x (r x p + w p) + 2 (w e - e.w r + r x e)
      const double* x = &p[3 * v];
      const double rxp[3] = {b[1] * x[2] - b[2] * x[1], b[2] * x[0] - b[0] * x[2], b[0] * x[1] - b[1] * x[0]};
      const double t[3] = {rxp[0] + b[3] * x[0], rxp[1] + b[3] * x[1], rxp[2] + b[3] * x[2]};
      const double rxt[3] = {b[1] * t[2] - b[2] * t[1], b[2] * t[0] - b[0] * t[2], b[0] * t[1] - b[1] * t[0]};
      const double rxe[3] = {b[1] * e[2] - b[2] * e[1], b[2] * e[0] - b[0] * e[2], b[0] * e[1] - b[1] * e[0]};
      double out[3];
      for (int k = 0; k < 3; k++) out[k] = x[k] + 2 * rxt[k] + 2 * (b[3] * e[k] - e[3] * b[k] + rxe[k]);
      for (int k = 0; k < 3; k++) p[3 * v + k] = out[k];
    }
  }
  return p;
}

std::string CompareVertex(const uint8_t* gpu, const uint8_t* cpu) {
  float g[4], c[4];
  memcpy(g, gpu, 16);
  memcpy(c, cpu, 16);
  for (int k = 0; k < 4; k++) {
    if (std::fabs(g[k] - c[k]) > 1e-5f * std::max(1.0f, std::fabs(c[k]))) {
      return "float " + std::to_string(k) + ": " + std::to_string(g[k]) + " vs " + std::to_string(c[k]);
    }
  }
  uint32_t gw[4], cw[4];
  memcpy(gw, gpu + 16, 16);
  memcpy(cw, cpu + 16, 16);
  if (gw[0] != cw[0] || gw[1] != cw[1]) return "copied words differ";
  for (int i = 2; i < 4; i++) {
    if ((gw[i] >> 30) != 3) return "packed vector without its top bits";
    for (int f = 0; f < 3; f++) {
      const int a = (gw[i] >> (10 * f)) & 1023, b = (cw[i] >> (10 * f)) & 1023;
      if (std::abs(a - b) > 1) return "packed field " + std::to_string(f) + " of word " + std::to_string(4 + i);
    }
  }
  return "";
}

// Two surfaces of one model, one with blend shapes, skinned by the compute shaders into the
// frame's skinned-vertex buffer at their offsets, equal the processor's kernels within 1e-5,
// and both equal a double-precision blend of the same poses; the bytes between them stay as
// they were.
TEST_F(GpuSkinVulkanTest, SkinnedVerticesReadBackEqualTheProcessorPathAndADoubleBlend) {
  SkinSurface plain(0), shaped(3);
  Upload(&plain);
  Upload(&shaped);
  Skeleton skeleton;
  const float weights[3] = {0.5f, 0.25f, 0.0f};
  memcpy(skeleton.Weights() + 4, weights, sizeof(weights));
  const uint32_t plainAt = 64, shapedAt = plainAt + static_cast<uint32_t>(plain.verts.size()) + 96;
  BeginFrame(shapedAt + shaped.verts.size() + 64);
  RecordList records;
  records.Skinned(&plain.surface, skeleton.base, plainAt, 0, kBones);
  records.Skinned(&shaped.surface, skeleton.base, shapedAt, 0, kBones, 4);
  uint32_t mask[8];
  AllBones(mask);
  ASSERT_TRUE(R_AddSkinningComputeCmds(&list_, records.bytes.data(), skeleton.poses, mask, records.count,
                                       skeleton.Weights(), 0));
  GfxBoneMatrix m;
  BoneDualQuat one, two;
  R_BoneSkinningTransform(&skeleton.poses[1], &skeleton.base[1], &m, &one);
  R_BoneSkinningTransform(&skeleton.poses[2], &skeleton.base[2], &m, &two);
  float dot = 0.0f;
  for (int c = 0; c < 4; c++) dot += one.real[c] * two.real[c];
  ASSERT_LT(dot, 0.0f) << "the fixture's bones 1 and 2 lie in opposite hemispheres";
  const std::vector<uint8_t> gpu = ExecuteAndReadBack();
  ASSERT_FALSE(gpu.empty());

  const std::vector<uint8_t> plainCpu = SkinOnTheProcessor(plain, skeleton, nullptr);
  const std::vector<uint8_t> shapedCpu = SkinOnTheProcessor(shaped, skeleton, weights);
  for (int v = 0; v < plain.surface.vertCount; v++) {
    EXPECT_EQ(CompareVertex(&gpu[plainAt + 32 * v], &plainCpu[32 * v]), "") << "plain vertex " << v;
    EXPECT_EQ(CompareVertex(&gpu[shapedAt + 32 * v], &shapedCpu[32 * v]), "") << "shaped vertex " << v;
  }
  // Both equal the double-precision blend of the same poses.
  const std::vector<double> plainD = SkinPositionsD(plain, skeleton, nullptr);
  const std::vector<double> shapedD = SkinPositionsD(shaped, skeleton, weights);
  for (int v = 0; v < plain.surface.vertCount; v++) {
    for (int k = 0; k < 3; k++) {
      float g, c, gs, cs;
      memcpy(&g, &gpu[plainAt + 32 * v + 4 * k], 4);
      memcpy(&c, &plainCpu[32 * v + 4 * k], 4);
      memcpy(&gs, &gpu[shapedAt + 32 * v + 4 * k], 4);
      memcpy(&cs, &shapedCpu[32 * v + 4 * k], 4);
      const double tolerance = 1e-5 * std::max(1.0, std::fabs(plainD[3 * v + k]));
      const double toleranceShaped = 1e-5 * std::max(1.0, std::fabs(shapedD[3 * v + k]));
      EXPECT_NEAR(g, plainD[3 * v + k], tolerance) << "plain vertex " << v << " axis " << k;
      EXPECT_NEAR(c, plainD[3 * v + k], tolerance) << "plain vertex " << v << " axis " << k;
      EXPECT_NEAR(gs, shapedD[3 * v + k], toleranceShaped) << "shaped vertex " << v << " axis " << k;
      EXPECT_NEAR(cs, shapedD[3 * v + k], toleranceShaped) << "shaped vertex " << v << " axis " << k;
    }
  }
  // The shapes moved the vertices they name: the shaped surface is not the plain one.
  EXPECT_NE(memcmp(&gpu[plainAt], &gpu[shapedAt], plain.verts.size()), 0);
  EXPECT_EQ(WrittenOutside(gpu, {{plainAt, plain.verts.size()}, {shapedAt, shaped.verts.size()}}), "");
}

// A second model's skeleton: other poses and base poses than the first's.
Skeleton SecondSkeleton() {
  Skeleton s;
  for (int b = 0; b < kBones; b++) {
    s.base[b] = Pose<XModelBaseMat>(-0.2f, 0.05f * b, 0.3f, 1.0f, 4.0f - b, 1.5f, -0.25f * b);
    s.poses[b] = Pose<DObjAnimMat>(0.05f * b, -0.6f, 0.2f, 0.7f - 0.03f * b, -2.0f + 0.5f * b, 6.0f, -1.0f * b);
  }
  return s;
}

// An instance of two models, the second's bones after the first's, each with a plain surface
// and one with blend shapes; between them a filler and a rigid record as the front end writes
// them. The surfaces hold the GPU objects the zone loader makes for them, and the commands run
// through the frame's compute-list executor with the handler the back end installs. Every
// surface read back equals the "skin model" job's processor skinning of the same records into
// its cache, and both equal a double-precision blend of its own model's poses, so a bone range
// that does not start at bone 0 is uploaded and indexed the same way on both paths.
TEST_F(GpuSkinVulkanTest, AnInstanceOfTwoModelsThroughTheComputeListsEqualsTheSkinModelJob) {
  struct Part {
    SkinSurface* surface;
    const Skeleton* skeleton;
    uint8_t firstBone;
    uint16_t weightIndex;
    uint32_t offset;
  };
  const Skeleton first, second = SecondSkeleton();
  std::deque<SkinSurface> surfaces;
  for (int shapes : {0, 2, 0, 3}) surfaces.emplace_back(shapes);
  std::vector<Part> parts = {{&surfaces[0], &first, 0, 0, 0},
                             {&surfaces[1], &first, 0, 0, 0},
                             {&surfaces[2], &second, kBones, 0, 0},
                             {&surfaces[3], &second, kBones, 2, 0}};
  // The instance's bone buffer: both models' poses, then its blend-shape weights.
  constexpr int kInstanceBones = 2 * kBones;
  std::vector<DObjAnimMat> instance(kInstanceBones + 4);
  for (int b = 0; b < kBones; b++) {
    instance[b] = first.poses[b];
    instance[kBones + b] = second.poses[b];
  }
  const float weights[5] = {0.75f, 0.5f, 0.25f, 0.125f, 1.5f};
  memcpy(instance.data() + kInstanceBones, weights, sizeof(weights));

  uint32_t at = 128;
  RecordList records;
  records.Filler();
  for (Part& p : parts) {
    XModelSurface& s = p.surface->surface;
    const uint32_t bytes = static_cast<uint32_t>(p.surface->verts.size());
    R_CreateVertexBuffer(&s.vertexBuffer, s.verts, bytes);
    R_CreateBufferView(&s.vertexBufferView, s.vertexBuffer, bytes, "vb0View");
    R_CreateDataBuffer(&s.blendVertsBuffer, s.blendVertData, s.vertCount * R_SKIN_INFLUENCE_RECORD_BYTES, "blendVerts");
    R_CreateDataBufferView(&s.blendVertsView, s.blendVertsBuffer, s.blendVertData,
                           s.vertCount * R_SKIN_INFLUENCE_RECORD_BYTES, "blendVertsView");
    for (int i = 0; i < s.blendShapeCount; i++) {
      XSurfaceBlendShape& shape = p.surface->shapes[i];
      R_CreateStructuredBufferField(&shape.buffer, shape.verts, static_cast<uint32_t>(shape.vertexCount), "blendShapeVerts");
      R_CreateStructuredBufferView(&shape.view, &shape.buffer, "blendShapeVertsView");
    }
    ASSERT_NE(s.vertexBufferView, nullptr);
    ASSERT_NE(s.blendVertsView, nullptr);
    p.offset = at;
    at += bytes + 64;
    records.Skinned(&s, p.skeleton->base, p.offset, p.firstBone, kBones, p.weightIndex);
    if (&p == &parts[1]) records.Rigid(1);
  }
  BeginFrame(at);
  uint32_t mask[8] = {};
  for (int b = 0; b < kInstanceBones; b++) DObj_SetBone(mask, b);
  const auto* instanceWeights = reinterpret_cast<const float*>(instance.data() + kInstanceBones);
  ASSERT_TRUE(R_AddSkinningComputeCmds(&list_, records.bytes.data(), instance.data(), mask, records.count,
                                       instanceWeights, 0));
  const ComputeCmdHandler saved = R_SetComputeCmdHandler(COMPUTE_CMD_SKIN_MODEL, nullptr);
  R_BindSkinningCmdHandler();
  ComputeContext ctx = {};
  R_BeginComputeContext(&ctx, nullptr);
  ctx.data = data_.get();
  R_ExecuteComputeCmdLists(&ctx, &list_, reinterpret_cast<const uint32_t*>(list_.base + list_.headsOffset));
  R_EndComputeContext(&ctx);
  R_SetComputeCmdHandler(COMPUTE_CMD_SKIN_MODEL, saved);
  const std::vector<uint8_t> gpu = ReadSkinnedVertices();
  ASSERT_FALSE(gpu.empty());

  const GfxSkinModelCmd job = {records.bytes.data(), instance.data(), records.count, kInstanceBones, 0, {}};
  R_SkinModelJob(&job);
  const uint8_t* cpu = R_GetSkinnedVertexCache();

  for (size_t i = 0; i < parts.size(); i++) {
    const Part& p = parts[i];
    const XModelSurface& s = p.surface->surface;
    const std::vector<double> exact = SkinPositionsD(*p.surface, *p.skeleton, instanceWeights + p.weightIndex);
    for (int v = 0; v < s.vertCount; v++) {
      const uint32_t o = p.offset + 32 * v;
      EXPECT_EQ(CompareVertex(&gpu[o], &cpu[o]), "") << "surface " << i << " vertex " << v;
      for (int k = 0; k < 3; k++) {
        float g, c;
        memcpy(&g, &gpu[o + 4 * k], 4);
        memcpy(&c, &cpu[o + 4 * k], 4);
        const double tolerance = 1e-5 * std::max(1.0, std::fabs(exact[3 * v + k]));
        EXPECT_NEAR(g, exact[3 * v + k], tolerance) << "surface " << i << " vertex " << v << " axis " << k;
        EXPECT_NEAR(c, exact[3 * v + k], tolerance) << "surface " << i << " vertex " << v << " axis " << k;
      }
    }
  }
  // The two models' surfaces of one layout are posed apart, and nothing else was written.
  EXPECT_NE(memcmp(&gpu[parts[0].offset], &gpu[parts[2].offset], parts[0].surface->verts.size()), 0);
  std::vector<std::pair<size_t, size_t>> spans;
  for (const Part& p : parts) spans.emplace_back(p.offset, p.surface->verts.size());
  EXPECT_EQ(WrittenOutside(gpu, spans), "");
}

// A skinned subdivision surface: the weighted surface's 24 vertices as a 4 x 6 grid of quads,
// two levels of tables from the table tool. Skinning writes the posed vertices into the frame's
// vertex cache; the surface's commands then turn them into the base block and refine it there,
// level by level. Every refined point equals the tool's refinement of the processor's skinned
// positions, and each carries the skinned attributes of the vertex its record was copied from.
TEST_F(GpuSkinVulkanTest, ASkinnedSubdivisionSurfaceRefinesInTheVertexCacheAsOnTheProcessor) {
  constexpr int kLevels = 2, kColumns = 4, kRows = 6;
  struct Case {
    uint8_t flags;
    uint32_t stride;  // attribute bytes a vertex
  };
  const Case cases[] = {{XSURFACE_FLAG_WEIGHTED, 12}, {XSURFACE_FLAG_WEIGHTED | R_SUBDIV_SURF_NO_COLOR, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stride);
    SkinSurface skinned(0, c.flags);
    ASSERT_EQ(skinned.surface.vertCount, kColumns * kRows);
    Upload(&skinned);
    ZoneSubdivMesh mesh;
    mesh.positions.resize(skinned.surface.vertCount);
    for (uint32_t r = 0; r + 1 < kRows; r++) {
      for (uint32_t q = 0; q + 1 < kColumns; q++) {
        const uint32_t a = r * kColumns + q;
        mesh.quads.push_back({a, a + 1, a + 1 + kColumns, a + kColumns});
      }
    }
    std::vector<ZoneSubdivLevel> tables;
    std::string error;
    ASSERT_TRUE(ZoneSubdiv_BuildLevels(mesh, kLevels, &tables, &error)) << error;
    GfxSubdivLevel levels[kLevels] = {};
    for (int L = 0; L < kLevels; L++) levels[L] = q7test::SubdivLevelOf(tables[L]);
    GfxSubdivData data = {};
    data.levels = levels;
    skinned.surface.subdiv = reinterpret_cast<XModelSubdivData*>(&data);
    skinned.surface.subdivCount = kLevels;
    Dvar_SetBoolByHash(R_DVAR_HASH_SUBDIV_BUFFERS, nullptr, true);
    R_CreateSubdivSurfaceBuffers(&skinned.surface);
    ASSERT_NE(levels[0].vertexPointsView, nullptr);

    const uint32_t vertexBytes = 16 + c.stride;
    const uint32_t cacheVertices = tables.back().outputStart + tables.back().OutputCount();
    const uint32_t inputAt = 64, cacheAt = inputAt + static_cast<uint32_t>(skinned.verts.size()) + 64;
    BeginFrame(cacheAt + size_t{cacheVertices} * vertexBytes + 64);
    Skeleton skeleton;
    RecordList records;
    records.Skinned(&skinned.surface, skeleton.base, inputAt, 0, kBones);
    uint32_t mask[8];
    AllBones(mask);
    ASSERT_TRUE(R_AddSkinningComputeCmds(&list_, records.bytes.data(), skeleton.poses, mask, records.count,
                                         skeleton.Weights(), 0));
    ASSERT_TRUE(R_AddSubdivSkinnedCmds(&list_, &skinned.surface, inputAt, kLevels - 1, cacheAt));
    ComputeCmdHandler saved[COMPUTE_CMD_TYPE_COUNT];
    for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) saved[t] = R_SetComputeCmdHandler(t, nullptr);
    R_BindSkinningCmdHandler();
    R_BindSubdivCmdHandlers();
    ComputeContext ctx = {};
    R_BeginComputeContext(&ctx, nullptr);
    ctx.data = data_.get();
    R_ExecuteComputeCmdLists(&ctx, &list_, reinterpret_cast<const uint32_t*>(list_.base + list_.headsOffset));
    R_EndComputeContext(&ctx);
    for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) R_SetComputeCmdHandler(t, saved[t]);
    const std::vector<uint8_t> gpu = ReadSkinnedVertices();
    ASSERT_FALSE(gpu.empty());

    // The processor's path: its skinning, then the tool's refinement of each level.
    const std::vector<uint8_t> cpu = SkinOnTheProcessor(skinned, skeleton, nullptr);
    std::vector<std::vector<std::array<float, 3>>> blocks(1);
    std::vector<std::vector<uint32_t>> sources(1);  // the base vertex whose attributes a point carries
    for (int v = 0; v < skinned.surface.vertCount; v++) {
      std::array<float, 3> p;
      memcpy(p.data(), &cpu[32 * v], 12);
      blocks[0].push_back(p);
      sources[0].push_back(static_cast<uint32_t>(v));
    }
    for (const ZoneSubdivLevel& t : tables) {
      blocks.push_back(ZoneSubdiv_EvaluateLevel(t, blocks.back()));
      // Face points copy their first corner's record, edge points their first end's, vertex
      // points their own vertex's.
      std::vector<uint32_t> from;
      const std::vector<uint32_t>& in = sources.back();
      for (uint32_t f = 0; f < t.facePointCount; f++) from.push_back(in[t.facePoints[4 * f]]);
      for (uint32_t e = 0; e < t.edgePointCount; e++) from.push_back(in[t.edgePoints[4 * e]]);
      for (uint32_t v = 0; v < t.vertexPointCount; v++) {
        uint32_t at;
        memcpy(&at, t.vertexPoints.data() + 4 * v, 4);
        uint16_t vertex;
        memcpy(&vertex, t.vertexPoints.data() + at, 2);
        from.push_back(in[vertex]);
      }
      sources.push_back(from);
    }
    const uint32_t attrWords[3] = {5, 6, 4};  // texture coordinate, normal, colour
    uint32_t start = 0;
    for (size_t b = 0; b < blocks.size(); b++) {
      const uint32_t count = static_cast<uint32_t>(blocks[b].size());
      const uint8_t* block = &gpu[cacheAt + size_t{start} * vertexBytes];
      for (uint32_t v = 0; v < count; v++) {
        float p[4];
        memcpy(p, block + 16 * v, sizeof(p));
        for (int k = 0; k < 3; k++) {
          EXPECT_NEAR(p[k], blocks[b][v][k], 1e-4 * std::max(1.0f, std::fabs(blocks[b][v][k])))
              << "block " << b << " point " << v << " axis " << k;
        }
        EXPECT_EQ(p[3], 1.0f) << "block " << b << " point " << v;
        for (uint32_t k = 0; k < c.stride / 4; k++) {
          uint32_t got, want;
          memcpy(&got, block + 16 * count + c.stride * v + 4 * k, 4);
          memcpy(&want, &gpu[inputAt + 32 * sources[b][v] + 4 * attrWords[k]], 4);
          EXPECT_EQ(got, want) << "block " << b << " point " << v << " word " << k;
        }
      }
      start = b + 1 < blocks.size() ? tables[b].outputStart : start;
    }
    std::vector<std::pair<size_t, size_t>> spans = {{inputAt, skinned.verts.size()},
                                                    {cacheAt, size_t{cacheVertices} * vertexBytes}};
    EXPECT_EQ(WrittenOutside(gpu, spans), "");
    R_ReleaseSubdivSurfaceBuffers(&skinned.surface);
  }
}

// ---- a skinned model as its author writes it ----

std::string Hex(const void* data, size_t bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes; i++) {
    const uint8_t b = static_cast<const uint8_t*>(data)[i];
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return "{\"hex\": \"" + out + "\"}";
}

template <typename T>
std::string List(const char* type, const T* values, size_t count) {
  std::string out = std::string("{\"") + type + "\": [";
  for (size_t i = 0; i < count; i++) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]}";
}

// The surface's stored record: counts, vertices, the processor's influence stream, the GPU's
// per-vertex copy and the blend shapes with their deltas.
std::string SurfaceSource(const SkinSurface& s) {
  const XModelSurface& x = s.surface;
  std::string json = "{\"0\": {\"u8\": " + std::to_string(x.flags) + "}, \"2\": {\"u16\": " + std::to_string(x.vertCount) +
                     "}, \"8\": " + List("i16", x.blendVertCounts, XSURFACE_BLEND_COUNTS) +
                     ", \"24\": " + Hex(s.verts.data(), s.verts.size()) +
                     ", \"88\": " + List("u16", s.influences.data(), s.influences.size()) +
                     ", \"96\": " + Hex(s.records.data(), s.records.size());
  if (x.blendShapeCount) {
    json += ", \"216\": {\"u16\": " + std::to_string(x.blendShapeCount) + "}, \"208\": [";
    for (int i = 0; i < x.blendShapeCount; i++) {
      json += std::string(i ? ", " : "") + "{\"0\": {\"i32\": " + std::to_string(s.deltas[i].size()) +
              "}, \"8\": " + Hex(s.deltas[i].data(), s.deltas[i].size() * sizeof(Delta)) + "}";
    }
    json += "]";
  }
  return json + "}";
}

// A model of the skeleton's bones (one root, the others hanging on it) and of shape weights,
// with one level of the surfaces.
std::string ModelSource(const Skeleton& skeleton, int shapeWeights, const char* surfs) {
  std::string names = "[";
  for (int b = 0; b < kBones; b++) names += (b ? ", \"j" : "\"j") + std::to_string(b) + "\"";
  std::vector<uint8_t> parents(kBones - 1, 1);
  std::vector<int16_t> quats(4 * (kBones - 1), 0);
  for (int b = 0; b + 1 < kBones; b++) quats[4 * b + 3] = 32767;
  std::vector<float> trans(3 * (kBones - 1), 0.0f), base;
  for (const XModelBaseMat& m : skeleton.base) {
    base.insert(base.end(), m.quat, m.quat + 4);
    base.insert(base.end(), m.trans, m.trans + 3);
    base.push_back(m.scale);
  }
  return "{\"8\": {\"u8\": " + std::to_string(kBones) + "}, \"9\": {\"u8\": 1}, \"16\": {\"f32\": 1}, \"56\": " + names +
         "], \"64\": " + List("u8", parents.data(), parents.size()) + ", \"72\": " + List("i16", quats.data(), quats.size()) +
         ", \"80\": " + List("f32", trans.data(), trans.size()) + ", \"88\": {\"zero\": " + std::to_string(kBones) +
         "}, \"96\": " + List("f32", base.data(), base.size()) + ", \"590\": {\"u16\": " +
         std::to_string(shapeWeights) + "}, \"128\": [{\"8\": \"" + surfs +
         "\"}], \"512\": {\"u8\": 1}}";
}

// A model of a plain surface and one with blend shapes, written as JSON, made into a zone by
// zonetool and loaded by the engine's reader with the Vulkan device up, so that its vertices,
// influence copies and blend-shape deltas reach the shaders in the buffers the loader makes of
// the stored records. Skinned by the compute shaders it reads back equal to the processor's
// skinning of the same loaded surfaces, within 1e-5.
TEST_F(GpuSkinVulkanTest, AModelLoadedFromItsZoneSkinsOnTheGpuAsOnTheProcessor) {
  const Skeleton skeleton;
  const SkinSurface plain(0), shaped(2);
  zonefiles::ZoneFolder folder;
  folder.Write("src/surfs.json", "{\"8\": [" + SurfaceSource(plain) + ", " + SurfaceSource(shaped) + "]}");
  folder.Write("src/model.json", ModelSource(skeleton, 2, "skin_surfs"));
  folder.Write("zone.txt", "xmodelsurfs skin_surfs src/surfs.json\nxmodel skin_model src/model.json\n");
  std::vector<uint8_t> file;
  const std::string refused = q7test::BuildAndReadZone(folder, &g_dbLoad.zones[BeginZone(2, "skin_model", 0)], &file);
  ASSERT_EQ(refused, "");
  const auto* model = static_cast<const XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, "skin_model", 0));
  ASSERT_NE(model, nullptr);
  int count = 0;
  const XModelSurface* surfaces = XModel_GetSurfaces(model, &count, 0);
  ASSERT_EQ(count, 2);
  // Loaded records lie at 4-byte boundaries: their pointers are read by value.
  for (int i = 0; i < count; i++) {
    const void* vertices = surfaces[i].vertexBufferView;
    const void* influences = surfaces[i].blendVertsView;
    ASSERT_TRUE(vertices && influences) << i;
  }
  const uint16_t shapeCount = surfaces[1].blendShapeCount;
  ASSERT_EQ(shapeCount, 2);
  const XSurfaceBlendShape* shapes = surfaces[1].blendShapes;
  const void* deltas = shapes[1].view;
  ASSERT_NE(deltas, nullptr);

  Skeleton posed;
  const float weights[2] = {0.75f, 0.5f};
  memcpy(posed.Weights(), weights, sizeof(weights));
  const uint32_t bytes = surfaces[0].vertCount * 32u;
  BeginFrame(32 + 2 * (bytes + 32));
  RecordList records;
  records.Skinned(&surfaces[0], XModel_GetBaseMats(model), 32, 0, kBones);
  records.Skinned(&surfaces[1], XModel_GetBaseMats(model), 64 + bytes, 0, kBones);
  uint32_t mask[8];
  AllBones(mask);
  ASSERT_TRUE(R_AddSkinningComputeCmds(&list_, records.bytes.data(), posed.poses, mask, records.count, posed.Weights(), 0));
  const std::vector<uint8_t> gpu = ExecuteAndReadBack();
  ASSERT_FALSE(gpu.empty());

  const GfxSkinModelCmd job = {records.bytes.data(), posed.poses, records.count, kBones, 0, {}};
  R_SkinModelJob(&job);
  const uint8_t* cpu = R_GetSkinnedVertexCache();
  for (uint32_t at : {32u, 64u + bytes}) {
    for (int v = 0; v < surfaces[0].vertCount; v++) {
      EXPECT_EQ(CompareVertex(&gpu[at + 32 * v], &cpu[at + 32 * v]), "") << "at " << at << " vertex " << v;
    }
  }
  // Both equal the blend of the same poses worked from the author's data.
  const std::vector<double> exact = SkinPositionsD(shaped, posed, weights);
  for (int v = 0; v < shaped.surface.vertCount; v++) {
    for (int k = 0; k < 3; k++) {
      float g;
      memcpy(&g, &gpu[64 + bytes + 32 * v + 4 * k], 4);
      EXPECT_NEAR(g, exact[3 * v + k], 1e-5 * std::max(1.0, std::fabs(exact[3 * v + k]))) << v << " axis " << k;
    }
  }
  EXPECT_EQ(WrittenOutside(gpu, {{32, bytes}, {64 + bytes, bytes}}), "");
}

}  // namespace
