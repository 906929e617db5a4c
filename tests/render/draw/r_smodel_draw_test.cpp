/*
 * Walks hand-built static-model draw lists on a recording device and checks the commands, warnings
 * and buffer contents that result. Surface writes one draw surface into list_ and its record into
 * instance_, and returns a cursor over both; a walker decodes the instance words, looks the models
 * up in the world set by SetUp, draws, and moves the cursor past what it read. The pass in ctx_
 * and the view record steer the walker, so tests change them before the call. Records pile up
 * until cleared, so a test that walks twice clears them in between.
 */
#include "render/draw/r_smodel_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_rendertarget.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_warnings.h"
#include "support/gpu_record_lines.h"
#include "support/render_recording_fixture.h"

namespace {

using q7test::CountRecordsStartingWith;
using q7test::RecordsStartingWith;

// Eight static models with two lightmaps, and instance data whose record at word 1 holds a
// surface array of four surfaces and the models given.
class StaticModelDrawTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    cache_.context = nullptr;
    R_ResetGpuStateCache(&cache_);
    R_InitCodeState(&state_, R_GetDefaultCodeStateTemplate(), false);
    indices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX, 1024, nullptr);
    vertices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 1024, nullptr);
    matrices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 64 * 16, nullptr);
    data_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 16 * 16, nullptr);
    for (int i = 0; i < 4; i++) {
      surfaces_[i] = {};
      // Different triangle counts let a draw's index count tell which surface it came from:
      // position 1 has 11 triangles and draws 33 indices, position 2 draws 36.
      surfaces_[i].triCount = static_cast<uint16_t>(10 + i);
      surfaces_[i].indexBuffer = indices_;
      surfaces_[i].vertexBuffer = vertices_;
    }
    for (int m = 0; m < kModels; m++) {
      insts_[m] = {};
      insts_[m].scale = 1.0f;
      for (int k = 0; k < 3; k++) insts_[m].axis[k][k] = 1.0f;
      insts_[m].origin[0] = static_cast<float>(m);
      info_[m] = {};
      // Even models use lightmap 0 and odd ones lightmap 1, so a test chooses by its model list
      // whether neighbours share a lightmap.
      info_[m].lightmapIndex = static_cast<uint8_t>(m & 1);
      info_[m].lightingHandle = R_SMODEL_NO_LIGHTING_HANDLE;
      constants_[m] = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT, 80, nullptr);
    }
    for (int i = 0; i < 2; i++) {
      images_[i] = {};
      // Invented pointer values, different for the two lightmaps; nothing in this fixture reads
      // through them.
      images_[i].shaderView = reinterpret_cast<GpuView*>(0x2000 + i);
      lightmaps_[i] = {nullptr, &images_[i], 0};
    }
    world_ = {};
    world_.lightmaps = lightmaps_;
    world_.lightmapCount = 2;
    R_SetDrawWorld(&world_);
    // The capacity of 16 must agree with the two stream buffers above: 16 matrices of 64 bytes and
    // 16 data entries of 16 bytes.
    smodels_ = {insts_, info_, nullptr, constants_, constants_, nullptr, kModels, matrices_, data_, 16};
    R_SetStaticModelDrawWorld(&smodels_);
    ctx_ = {{&state_, &cache_}, {2, 0, 0, "mat", "tech", "shader"}, nullptr};
    R_UnbindVertexBuffers(&cache_);
    // Comes last so that the commands of the set-up stay out of the tests' counts.
    Gpu_ClearRecords();
  }
  // The two worlds are members of the fixture, so the renderer's pointers to them are cleared
  // before they go away. Buffers are released before the base class tears down.
  void TearDown() override {
    R_SetStaticModelDrawWorld(nullptr);
    R_SetDrawWorld(nullptr);
    for (GpuBuffer* b : constants_) Gpu_ReleaseBuffer(b);
    for (GpuBuffer* b : {indices_, vertices_, matrices_, data_}) Gpu_ReleaseBuffer(b);
    RecordingDeviceTest::TearDown();
  }

  // One draw surface of `words` instance words, each naming surface position `position` of the
  // record at word 1, which lists `models`.
  GfxStaticModelCursor Surface(uint32_t words, uint32_t position, const std::vector<uint16_t>& models) {
    // Both arrays are reused, so a new call overwrites what an earlier cursor points at. `words`
    // must be 1 to 16, the room list_ has after its key.
    std::memset(instance_, 0, sizeof(instance_));
    const XModelSurface* array = surfaces_;
    // Word 1 is byte 4. The record holds the 8-byte surface array pointer, the model count at byte
    // 12 and the 16-bit model numbers from byte 14. The pointer is not 8-byte aligned there, which
    // is why it is copied with memcpy.
    std::memcpy(instance_ + 4, &array, sizeof(array));
    const uint16_t n = static_cast<uint16_t>(models.size());
    std::memcpy(instance_ + 12, &n, sizeof(n));
    std::memcpy(instance_ + 14, models.data(), models.size() * 2);
    // The key stores the number of instance words less one from bit 39 up, so one word gives 0 and
    // sixteen give 15.
    const uint64_t key = uint64_t{words - 1} << 39;
    std::memcpy(list_, &key, sizeof(key));
    for (uint32_t w = 0; w < words; w++) {
      // The record's word index starts at bit 4 and the surface position fills the low four bits:
      // position 2 of the record at word 1 is 0x12.
      const uint32_t word = (1u << 4) | position;
      std::memcpy(list_ + 8 + 4 * w, &word, sizeof(word));
    }
    return {instance_, list_};
  }

  static constexpr int kModels = 8;
  GfxGpuStateCache cache_;
  GfxCodeState state_;
  GpuBuffer* indices_;
  GpuBuffer* vertices_;
  GpuBuffer* matrices_;
  GpuBuffer* data_;
  GpuBuffer* constants_[kModels];
  XModelSurface surfaces_[4];
  GfxStaticModelInst insts_[kModels];
  GfxStaticModelDrawInfo info_[kModels];
  GfxImageResource images_[2];
  GfxLightingTexture lightmaps_[2];
  GfxDrawWorld world_;
  GfxStaticModelDrawWorld smodels_;
  GfxStaticModelDrawContext ctx_;
  GfxStaticModelViewRecord view_ = {0, {0, 0, 0}};
  alignas(8) uint8_t instance_[256];
  alignas(8) uint8_t list_[8 + 16 * 4];
};

TEST_F(StaticModelDrawTest, InstanceWordsNameASurfaceOfARecord) {
  Surface(1, 0, {4, 5, 6});
  GfxStaticModelWord word = {};
  // 0x13 splits into record word 1 and surface position 3. The word is passed directly, so the one
  // that Surface put into the list plays no part.
  R_DecodeStaticModelWord(instance_, 0x00000013, false, &word);
  EXPECT_EQ(word.surface, &surfaces_[3]);
  ASSERT_EQ(word.modelCount, 3u);
  EXPECT_EQ(word.models[2], 6u);
  EXPECT_EQ(R_RemapTechValueTo5(1), 5u);
  EXPECT_EQ(R_RemapTechValueTo4(1), 4u);
  EXPECT_EQ(R_RemapTechValueTo4(3), 3u);
}

// Sixteen instance words are consumed whole; kind 4 draws each model of each word once with its
// own constant buffer in slot 0, and the extra buffer of a model that has one in slot 9.
TEST_F(StaticModelDrawTest, KindFourDrawsEveryModelOfEveryWord) {
  info_[1].extraBuffer = 1;
  GpuBuffer* extra[kModels] = {};
  // Borrows a buffer of a model the surface does not list. It stays owned by constants_, so
  // TearDown releases it once.
  extra[1] = constants_[7];
  smodels_.extraBuffers = extra;
  GfxStaticModelCursor cursor = Surface(16, 2, {0, 1});
  R_DrawStaticModelSurfsK4(&cursor, &ctx_, &view_);
  EXPECT_EQ(cursor.at, list_ + 8 + 16 * 4);
  // 16 words times 2 models make 32 draws of 12 triangles each. Only model 1 has an extra buffer,
  // hence 16 binds at slot 9.
  EXPECT_EQ(CountRecordsStartingWith("DrawIndexed count=36 first=0"), 32);
  EXPECT_EQ(CountRecordsStartingWith("SetConstantBuffers stage=0 first=0"), 32);
  EXPECT_EQ(CountRecordsStartingWith("SetConstantBuffers stage=0 first=9"), 16);
}

// A pass without a precompiled index prints warning 71 except where the walker stays silent;
// kinds 4 and 5 then draw nothing.
TEST_F(StaticModelDrawTest, AMissingPrecompiledIndexWarnsAndDrawsNothingForKindsFourAndFive) {
  using Walker = void (*)(GfxStaticModelCursor*, GfxStaticModelDrawContext*, const GfxStaticModelViewRecord*);
  // The kinds differ in what silences them: the technique type does it for kinds 4 and 5, the view
  // word for kind 6, while kind 7 warns despite that same view word.
  const struct {
    Walker walker;
    int techType;
    uint32_t viewWord;
    bool warns;
  } cases[] = {
      {R_DrawStaticModelSurfsK4, 0, 0, true},
      {R_DrawStaticModelSurfsK4, R_TECH_TYPE_NO_SMODEL_WARNING, 0, false},
      {R_DrawStaticModelSurfsK5Sampled, R_TECH_TYPE_NO_SMODEL_WARNING, 0, false},
      {R_DrawStaticModelSurfsK6, 0, R_VIEW_RECORD_NO_SMODEL_WARNING, false},
      {R_DrawStaticModelSurfsK6, 0, 0, true},
      {R_DrawStaticModelSurfsK7Sampled, 0, R_VIEW_RECORD_NO_SMODEL_WARNING, true},
  };
  // Index 0 means that the pass has no precompiled index; the drawing tests use 1 or 2.
  ctx_.pass.precompiledIndex = 0;
  for (const auto& c : cases) {
    ctx_.pass.techType = c.techType;
    view_.word0 = c.viewWord;
    GfxStaticModelCursor cursor = Surface(2, 0, {0, 1});
    const int before = R_GetWarningCount(R_WARN_SMODEL_NO_PRECOMPILED_INDEX);
    Gpu_ClearRecords();
    c.walker(&cursor, &ctx_, &view_);
    // The count is compared with the one taken before the walk, so warnings from earlier cases do
    // not matter. Two words of two models still give a single warning.
    EXPECT_EQ(R_GetWarningCount(R_WARN_SMODEL_NO_PRECOMPILED_INDEX) - before, c.warns ? 1 : 0);
    // The cursor must pass the 8-byte key and both words even when nothing is drawn; otherwise the
    // next read would take an instance word for a key.
    EXPECT_EQ(cursor.at, list_ + 16);
    // Kinds 6 and 7 draw through their code-constant routines instead.
    if (c.walker == R_DrawStaticModelSurfsK4 || c.walker == R_DrawStaticModelSurfsK5Sampled) {
      EXPECT_EQ(CountRecordsStartingWith("DrawIndexed"), 0);
    }
  }
}

// Kind 5 in a lit pass: models alternating between two lightmaps draw one batch each; models
// sharing one lightmap draw one batch.
TEST_F(StaticModelDrawTest, InstancedBatchesEndWhereTheLightmapChanges) {
  ctx_.pass.precompiledIndex = 1;
  ctx_.pass.passFlags = 0x1;
  // The lightmaps run 0, 1, 0, 1, so every model ends the batch before it, and each batch binds
  // its lightmap anew at slot 1.
  GfxStaticModelCursor cursor = Surface(1, 1, {0, 1, 2, 3});
  R_DrawStaticModelSurfsK5(&cursor, &ctx_, &view_);
  EXPECT_EQ(CountRecordsStartingWith("DrawIndexedInstanced count=33 instances=1"), 4);
  EXPECT_EQ(CountRecordsStartingWith("SetShaderResources stage=3 first=1"), 4);

  Gpu_ClearRecords();
  // The first walk used up the cursor, so the surface is built again. These models all use
  // lightmap 0 and fit one batch, whose instances start at 0 again.
  cursor = Surface(1, 1, {0, 2, 4, 6});
  R_DrawStaticModelSurfsK5(&cursor, &ctx_, &view_);
  EXPECT_EQ(RecordsStartingWith("DrawIndexedInstanced"),
            std::vector<std::string>{"DrawIndexedInstanced count=33 instances=4 first=0 base=0 firstInstance=0"});
}

// The kind-5 sampled walker leaves the slot-1 resource as it found it, on the device too.
TEST_F(StaticModelDrawTest, TheSampledKindFiveWalkerGivesSlotOneBack) {
  GfxImageResource found = {};
  found.shaderView = reinterpret_cast<GpuView*>(0x3000);
  cache_.pixelImages[1] = &found;
  ctx_.pass.precompiledIndex = 1;
  ctx_.pass.passFlags = 0x1;
  GfxStaticModelCursor cursor = Surface(1, 0, {1});
  R_DrawStaticModelSurfsK5Sampled(&cursor, &ctx_, &view_);
  EXPECT_EQ(cache_.pixelImages[1], &found);
  // One bind is for model 1's lightmap and the other puts the found image back. Restoring only the
  // cache entry would leave the device with the lightmap.
  EXPECT_EQ(CountRecordsStartingWith("SetShaderResources stage=3 first=1"), 2);
}

// The instance matrix places the model: axes scaled in the rows' first three lanes, origin last.
TEST_F(StaticModelDrawTest, InstanceMatricesHoldTheScaledAxesAndOrigin) {
  // SetUp gave model 3 unit axes and an origin at x = 3; scale and y are changed here so that each
  // shows in the matrix.
  insts_[3].scale = 2.0f;
  insts_[3].origin[1] = 7.0f;
  ctx_.pass.precompiledIndex = 2;
  GfxStaticModelCursor cursor = Surface(1, 0, {3});
  R_DrawStaticModelSurfsK5(&cursor, &ctx_, &view_);
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapBuffer(nullptr, matrices_, GPU_MAP_READ, &mapped));
  const float* m = static_cast<const float*>(mapped.data);
  // The scale reaches the axes but not the origin, which stays 3 and 7 rather than 6 and 14. As
  // the only instance drawn, the model has the first 16 floats of the buffer.
  const float expected[16] = {2, 0, 0, 3, 0, 2, 0, 7, 0, 0, 2, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], expected[i]) << i;
  Gpu_UnmapBuffer(nullptr, matrices_);
}

}  // namespace
