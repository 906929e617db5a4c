#include "render/draw/r_rigid_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_rendertarget.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_ents.h"
#include "support/gpu_record_lines.h"
#include "support/render_recording_fixture.h"

namespace {

using q7test::CountRecordsStartingWith;
using q7test::RecordsStartingWith;

constexpr float kIdentity[4] = {0, 0, 0, 1};

TEST(PlacementMatrixTest, TranslationIsExactFarFromTheOrigin) {
  float m[4][4];
  const int32_t translation[3] = {100000 * 4096, -8192, 0};
  const float scale[4] = {2, 2, 2, 2};
  const float reference[4] = {100000.5f, 0, 0, -1};
  R_BuildPlacementMatrix(m, kIdentity, translation, scale, reference);
  EXPECT_EQ(m[3][0], -0.5f);
  EXPECT_EQ(m[3][1], -2.0f);
  EXPECT_EQ(m[3][3], 1.0f);
  const float expected[3][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(m[r][c], expected[r][c]) << r << c;

  // A quarter turn about z: the rotated x axis is y.
  const float half = std::sqrt(0.5f);
  const float quat[4] = {0, 0, half, half};
  const float one[4] = {1, 1, 1, 1};
  R_BuildPlacementMatrix(m, quat, translation, one, reference);
  EXPECT_NEAR(m[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(m[0][1], 1.0f, 1e-6f);
  EXPECT_NEAR(m[1][0], -1.0f, 1e-6f);
}

// Entries whose surface-info records sit in a scene surface buffer; one kind-9 surface of 12
// triangles with two vertex lists.
class RigidDrawTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    R_CreateFixedConstantBuffers();
    cache_.context = nullptr;
    R_ResetGpuStateCache(&cache_);
    R_InitCodeState(&state_, R_GetDefaultCodeStateTemplate(), false);
    indices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX, 1024, nullptr);
    vertices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 1024, nullptr);
    const uint16_t ranges[2][4] = {{0, 0, 0, 4}, {0, 0, 4, 8}};
    for (int i = 0; i < 2; i++) std::memcpy(lists_[i].bytes0, ranges[i], sizeof(ranges[i]));
    surface_ = {};
    surface_.triCount = 12;
    surface_.vertListCount = 2;
    surface_.vertLists = lists_;
    surface_.indexBuffer = indices_;
    surface_.vertexBuffer = vertices_;
    std::memset(buffer_, 0, sizeof(buffer_));
    for (int i = 0; i < 4; i++) {
      probes_[i] = {};
      probes_[i].shaderView = reinterpret_cast<GpuView*>(0x4000 + i);
      probeRecords_[i] = {nullptr, &probes_[i], 0};
    }
    for (GfxSceneSpecialModel& s : specials_) s = {};
    ctx_ = {};
    ctx_.cmd = {&state_, &cache_};
    ctx_.sceneSurfaces = buffer_;
    ctx_.sceneSurfaceBytes = sizeof(buffer_);
    ctx_.specialModels = specials_;
    ctx_.specialModelCount = 4;
    ctx_.probeImages = probeRecords_;
    ctx_.probeImageCount = 4;
    Gpu_ClearRecords();
  }
  void TearDown() override {
    Gpu_ReleaseBuffer(indices_);
    Gpu_ReleaseBuffer(vertices_);
    R_ReleaseFixedConstantBuffers();
    RecordingDeviceTest::TearDown();
  }

  // A record at byte offset `at` with bones carrying the given vertex lists; returns the key's
  // word-index bits.
  uint64_t Record(uint32_t at, std::vector<uint32_t> lists, uint16_t special = 0) {
    GfxSkinnedSurfaceRecord r = {};
    r.word0 = R_RIGID_NOT_DRAWN - static_cast<uint32_t>(lists.size());
    r.specialIndex = special;
    r.motionPair = R_RIGID_NO_MOTION;
    r.surface = &surface_;
    const float scale = 1.0f;
    std::memcpy(&r.subdivOffset, &scale, sizeof(scale));
    std::memcpy(buffer_ + at, &r, sizeof(r));
    for (size_t b = 0; b < lists.size(); b++) {
      GfxRigidBoneRecord bone = {{0, 0, 0, 1}, {int32_t(b) * 4096, 0, 0}, lists[b]};
      std::memcpy(buffer_ + at + sizeof(r) + b * sizeof(bone), &bone, sizeof(bone));
    }
    return uint64_t{at / 4} << 20;
  }

  GfxGpuStateCache cache_;
  GfxCodeState state_;
  GpuBuffer* indices_;
  GpuBuffer* vertices_;
  XModelVertexList lists_[2];
  XModelSurface surface_;
  alignas(8) uint8_t buffer_[4096];
  GfxImageResource probes_[4];
  GfxLightingTexture probeRecords_[4];
  GfxSceneSpecialModel specials_[4];
  GfxRigidDrawContext ctx_;
};

// Three entries of one masked key draw all their bones in one call; a fourth with another
// reflection-probe index stays in the run and rebinds only the probe image; the cursor stops on
// the first entry of another key.
TEST_F(RigidDrawTest, ARunDrawsEveryBoneOfEveryMatchingEntry) {
  const uint64_t probe1 = 1ull << 36, probe2 = 2ull << 36;
  const GfxDrawSurfEntry entries[] = {
      {Record(0, {65535, 0}) | probe1, 0},
      {Record(256, {1}) | probe1, 0},
      {Record(512, {0}) | probe1, 0},
      {Record(768, {65535}) | probe2, 0},
      {Record(1024, {0}) | probe2 | (1ull << 50), 0},
  };
  ctx_.precompiledIndex = 1;
  ctx_.passFlags = 0x1;
  GfxModelSurfCursor cursor = {entries, entries + 5};
  R_DrawRigidSurfTech13(&ctx_, &cursor);
  EXPECT_EQ(cursor.at, entries + 4);
  EXPECT_EQ(RecordsStartingWith("DrawIndexed"),
            (std::vector<std::string>{"DrawIndexed count=36 first=0 base=0", "DrawIndexed count=12 first=0 base=0",
                                      "DrawIndexed count=24 first=12 base=0", "DrawIndexed count=12 first=0 base=0",
                                      "DrawIndexed count=36 first=0 base=0"}));
  EXPECT_EQ(CountRecordsStartingWith("SetShaderResources stage=3 first=1"), 2);
  EXPECT_EQ(cache_.pixelImages[1], &probes_[2]);
}

// A first word of 0xFFFFFFFD draws nothing but belongs to the run.
TEST_F(RigidDrawTest, AnUndrawnSurfaceStaysInTheRun) {
  const GfxDrawSurfEntry entries[] = {{Record(0, {}), 0}, {Record(256, {65535}), 0}};
  GfxModelSurfCursor cursor = {entries, entries + 2};
  R_DrawRigidSurfPlain(&ctx_, &cursor);
  EXPECT_EQ(cursor.at, entries + 2);
  EXPECT_EQ(CountRecordsStartingWith("DrawIndexed"), 1);
}

// Entries with other special-model records share a run while the compared fields agree; a NaN in
// one of them always ends it.
TEST_F(RigidDrawTest, SpecialModelRecordsDecideTheRun) {
  specials_[1] = {0x2, 1.0f, 7, 0.5f, {0, 0, 0, 1}, {1, 2, 3, 4}, 0};
  specials_[2] = specials_[1];
  specials_[2].flags = 0x4;        // outside the compared flags
  specials_[2].extended[0] = 9;      // compared only with the extended block in use
  const uint64_t bit44 = R_DRAWSURF_SPECIAL_MODEL_BIT;
  const GfxDrawSurfEntry entries[] = {{Record(0, {65535}, 1) | bit44, 0}, {Record(256, {65535}, 2) | bit44, 0}};
  GfxModelSurfCursor cursor = {entries, entries + 2};
  R_DrawRigidSurfEntity(&ctx_, &cursor);
  EXPECT_EQ(cursor.at, entries + 2);

  specials_[2].fade = std::numeric_limits<float>::quiet_NaN();
  specials_[1].fade = specials_[2].fade;
  cursor = {entries, entries + 2};
  R_DrawRigidSurfEntity(&ctx_, &cursor);
  EXPECT_EQ(cursor.at, entries + 1);
}

// Routine 6 without a motion block: the previous matrix is the current bone placed against the
// previous reference origin.
TEST_F(RigidDrawTest, MotionObjectBufferWithoutAMotionBlockUsesThePreviousReference) {
  ctx_.precompiledIndex = 2;
  ctx_.referenceOrigin[0] = 1.0f;
  ctx_.prevReferenceOrigin[0] = 3.0f;
  const GfxDrawSurfEntry entries[] = {{Record(0, {65535}), 0}};
  GfxModelSurfCursor cursor = {entries, entries + 1};
  R_DrawRigidSurfEntity(&ctx_, &cursor);
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapBuffer(nullptr, R_GetFixedConstantBuffer(true), GPU_MAP_READ, &mapped));
  const float* m = static_cast<const float*>(mapped.data);
  // Transposed: the translation is the fourth column's first lane of each matrix.
  EXPECT_EQ(m[3], -1.0f);
  EXPECT_EQ(m[16 + 3], -3.0f);
  EXPECT_EQ(m[15], 1.0f);
  Gpu_UnmapBuffer(nullptr, R_GetFixedConstantBuffer(true));
}

TEST_F(RigidDrawTest, SkippingARunStopsAtTheNextMotionMaskedKey) {
  const GfxDrawSurfEntry entries[] = {{1, 0}, {1 | (1ull << 30), 0}, {1 | (1ull << 50), 0}};
  GfxModelSurfCursor cursor = {entries, entries + 3};
  R_SkipDrawSurfRun(&cursor);
  EXPECT_EQ(cursor.at, entries + 2);
  R_SkipDrawSurfRun(&cursor);
  EXPECT_EQ(cursor.at, entries + 3);
}

}  // namespace
