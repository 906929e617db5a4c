/*
 * Exercises world-surface drawing against a recording device: the binding of vertex streams and
 * the walk that turns a command stream into indexed draws. Expectations are made on the text
 * records of device calls and on the cache's contents. A test's calls share one state and one
 * cache, so an earlier bind decides what a later call still has to send. In the word streams a
 * command is two words: flags with the number of further surfaces to merge, then the first
 * surface.
 */
#include "render/draw/r_stream_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/backend/r_code_state.h"
#include "render/backend/r_rendertarget.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"
#include "support/gpu_record_lines.h"
#include "support/render_recording_fixture.h"

namespace {

using q7test::CountRecordsStartingWith;
using q7test::RecordsStartingWith;

// Four world surfaces: 0 and 1 back to back, 2 sharing surface 0's first vertex, 3 elsewhere.
class StreamDrawTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    cache_.context = nullptr;
    R_ResetGpuStateCache(&cache_);
    R_InitCodeState(&state_, R_GetDefaultCodeStateTemplate(), false);
    state_.viewParms.tessScale = 1.0f;
    vertices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 4096, nullptr);
    second_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 4096, nullptr);
    // The second value is the first vertex, the fourth the triangle count, the sixth the first
    // index and the last the lighting word. Surface 0's 4 triangles use indices 100 to 111, so
    // surface 1, starting at 112, can be merged with it.
    surfaces_[0] = {0, 10, 1.0f, 4, 0, 100, 0, nullptr, 0x7F20};
    surfaces_[1] = {0, 20, 1.0f, 2, 0, 112, 0, nullptr, 0x17F20};
    surfaces_[2] = {64, 10, 1.0f, 1, 0, 200, 0, nullptr, 0x0120};
    surfaces_[3] = {0, 30, 1.0f, 5, 0, 300, 0, nullptr, 0x0120};
    for (int i = 0; i < 128; i++) {
      images_[i] = {};
      images_[i].shaderView = reinterpret_cast<GpuView*>(0x1000 + i);
      lightmaps_[i] = {nullptr, &images_[i], 0};
    }
    world_ = {};
    world_.surfaces = surfaces_;
    world_.surfaceCount = 4;
    world_.surfaceBoxes = boxes_;
    world_.vertexBuffer = vertices_;
    world_.secondVertexBuffer = second_;
    world_.lightmaps = lightmaps_;
    world_.lightmapCount = 128;
    R_SetDrawWorld(&world_);
    // Tests start from unbound streams; the records are cleared last so that set-up's own calls
    // don't count.
    R_UnbindVertexBuffers(&cache_);
    Gpu_ClearRecords();
  }
  void TearDown() override {
    // The world points at both buffers, so it is withdrawn before they are released.
    R_SetDrawWorld(nullptr);
    Gpu_ReleaseBuffer(vertices_);
    Gpu_ReleaseBuffer(second_);
    RecordingDeviceTest::TearDown();
  }
  GfxCmdBufContext Context() { return {&state_, &cache_}; }

  GfxGpuStateCache cache_;
  GfxCodeState state_;
  GpuBuffer* vertices_;
  GpuBuffer* second_;
  GfxWorldSurface surfaces_[4];
  GfxCullBox boxes_[4] = {};
  GfxImageResource images_[128];
  GfxLightingTexture lightmaps_[128];
  GfxDrawWorld world_;
};

// Only the streams that changed go out, in one call over their range.
TEST_F(StreamDrawTest, VertexStream0BindsOnlyWhatChanged) {
  R_SetVertexStream0(&cache_, vertices_, 0, 32);
  EXPECT_EQ(RecordsStartingWith("IASetVertexBuffers"), std::vector<std::string>{"IASetVertexBuffers first=0 count=1"});
  Gpu_ClearRecords();
  R_SetVertexStream0(&cache_, vertices_, 0, 32);
  EXPECT_EQ(CountRecordsStartingWith("IASetVertexBuffers"), 0);

  // Written straight into the cache to pose as a leftover binding: stream 0 already matches, so
  // only stream 2 is sent, to clear it.
  cache_.vertexBuffers[2] = second_;
  R_SetVertexStream0(&cache_, vertices_, 0, 32);
  EXPECT_EQ(RecordsStartingWith("IASetVertexBuffers"), std::vector<std::string>{"IASetVertexBuffers first=2 count=1"});
  Gpu_ClearRecords();
  cache_.vertexBuffers[2] = second_;
  // The new offset changes stream 0 while stream 2 must be cleared, so the single call spans 0 to
  // 2 and takes in the unchanged stream 1.
  R_SetVertexStream0(&cache_, vertices_, 64, 32);
  EXPECT_EQ(RecordsStartingWith("IASetVertexBuffers"), std::vector<std::string>{"IASetVertexBuffers first=0 count=3"});
  EXPECT_EQ(cache_.vertexBuffers[2], nullptr);
}

TEST_F(StreamDrawTest, SecondStreamStrideComesFromTheDeclaration) {
  const struct {
    int32_t decl;
    uint32_t stride;
  } cases[] = {{-1, 0}, {0, 0}, {14, 0}, {15, 8}, {28, 32}, {51, 48}, {52, 52}, {58, 60}, {63, 56}, {64, 0}};
  for (const auto& c : cases) EXPECT_EQ(R_GetExtraStreamStride(c.decl), c.stride) << c.decl;

  cache_.vertexFormat = 15;
  // Format 15 has an 8-byte second stream, so both streams go out together: stream 0 at 10 times
  // the vertex stride, stream 1 at the surface's own byte offset, 64.
  R_BindWorldSurfaceVertices(&cache_, &surfaces_[2]);
  EXPECT_EQ(RecordsStartingWith("IASetVertexBuffers"), std::vector<std::string>{"IASetVertexBuffers first=0 count=2"});
  EXPECT_EQ(cache_.offsets[0], 10 * R_WORLD_VERTEX_STRIDE);
  EXPECT_EQ(cache_.offsets[1], 64u);
  EXPECT_EQ(cache_.strides[1], 8u);
}

// A merged command draws from its first surface's first index to its last surface's end; the
// walk stops before the next group and binds the vertices once for a shared first vertex.
TEST_F(StreamDrawTest, AGroupDrawsEachCommandsMergedRun) {
  // Reads as merge 1 from surface 0, merge 0 from surface 2, then a new group with surface 3. The
  // first draw's count is 112 + 2 * 3 - 100 = 18.
  const uint32_t words[] = {GFX_BSP_CMD_NEW_GROUP | 1, 0, 0, 2, GFX_BSP_CMD_NEW_GROUP, 3, GFX_BSP_STREAM_END};
  GfxBspStreamCursor cursor = {words, words + 7, 0};
  R_DrawBspStream(&cursor, Context());
  EXPECT_EQ(RecordsStartingWith("DrawIndexed"),
            (std::vector<std::string>{"DrawIndexed count=18 first=100 base=0", "DrawIndexed count=3 first=200 base=0"}));
  EXPECT_EQ(CountRecordsStartingWith("IASetVertexBuffers"), 1);
  EXPECT_EQ(cursor.words, words + 4);
  EXPECT_EQ(cursor.wordCount, 4u);

  Gpu_ClearRecords();
  R_DrawBspStream(&cursor, Context());
  EXPECT_EQ(RecordsStartingWith("DrawIndexed"), std::vector<std::string>{"DrawIndexed count=15 first=300 base=0"});
  // The cursor rests on the end word, not past it.
  EXPECT_EQ(cursor.words, words + 6);
}

// The lightmap is rebound only when the low 16 bits of the lighting word change, starting from
// 0x7F20; a pass that samples no lightmap binds none.
TEST_F(StreamDrawTest, LitDrawersRebindLightmapsOnlyOnChange) {
  // Draws surfaces 0, 1 and 2 in turn. 0x7F20 equals the starting value and 0x17F20 has the same
  // low 16 bits, so only surface 2's 0x0120 causes a bind.
  const uint32_t words[] = {GFX_BSP_CMD_NEW_GROUP, 0, 0, 1, 0, 2, GFX_BSP_STREAM_END};
  cache_.passWorldTextureFlags = 0x1;
  GfxBspStreamCursor cursor = {words, words + 7, 0};
  R_DrawBspStreamLit(&cursor, Context());
  EXPECT_EQ(RecordsStartingWith("SetShaderResources stage=3 first=1"),
            std::vector<std::string>{"SetShaderResources stage=3 first=1 count=1"});
  EXPECT_EQ(cache_.pixelImages[1], &images_[1]);
  EXPECT_EQ(CountRecordsStartingWith("DrawIndexed"), 3);

  Gpu_ClearRecords();
  cache_.passWorldTextureFlags = 0;
  cursor = {words, words + 7, 0};
  R_DrawBspStreamLit(&cursor, Context());
  EXPECT_EQ(CountRecordsStartingWith("SetShaderResources stage=3 first=1"), 0);
}

// With a hull shader bound the run is drawn instanced by its tessellation level; without a view
// tessellation scale it is drawn once.
TEST_F(StreamDrawTest, TessellatedPassesDrawRunsInstancedByLevel) {
  const uint32_t words[] = {GFX_BSP_CMD_NEW_GROUP, 3, GFX_BSP_STREAM_END};
  cache_.shaders[GPU_STAGE_HULL] = reinterpret_cast<GpuShader*>(0x10);
  GfxBspStreamCursor cursor = {words, words + 3, 0};
  R_DrawBspStream(&cursor, Context());
  EXPECT_EQ(RecordsStartingWith("DrawIndexedInstanced"),
            std::vector<std::string>{"DrawIndexedInstanced count=15 instances=12 first=300 base=0 firstInstance=0"});

  Gpu_ClearRecords();
  state_.viewParms.tessScale = 0.0f;
  cursor = {words, words + 3, 0};
  R_DrawBspStream(&cursor, Context());
  EXPECT_EQ(CountRecordsStartingWith("DrawIndexedInstanced"), 0);
  // The text after DrawIndexed matters: the bare prefix would also match DrawIndexedInstanced
  // records.
  EXPECT_EQ(CountRecordsStartingWith("DrawIndexed count=15"), 1);
  cache_.shaders[GPU_STAGE_HULL] = nullptr;
}

// A command naming a surface past the world's draws nothing and the walk goes on.
TEST_F(StreamDrawTest, CommandsPastTheWorldsSurfacesDrawNothing) {
  // The first command covers surfaces 2 to 5, past the world's 4, and is dropped whole although 2
  // and 3 exist; the second names surface 9. Only the last, surface 3, draws.
  const uint32_t words[] = {GFX_BSP_CMD_NEW_GROUP | 3, 2, 0, 9, 0, 3, GFX_BSP_STREAM_END};
  GfxBspStreamCursor cursor = {words, words + 7, 0};
  R_DrawBspStream(&cursor, Context());
  EXPECT_EQ(RecordsStartingWith("DrawIndexed"), std::vector<std::string>{"DrawIndexed count=15 first=300 base=0"});
  EXPECT_EQ(cursor.words, words + 6);
}

}  // namespace
