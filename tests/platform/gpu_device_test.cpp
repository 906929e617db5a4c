#include "platform/gpu_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu_vulkan.h"
#include "platform/window_sdl.h"
#include "support/shader_files.h"
#include "support/xvfb_server.h"

namespace {

using q7test::ReadShader;

constexpr uint32_t kSize = 16;

struct Target {
  GpuTexture* texture;
  GpuView* view;
  GpuTexture* readBack;
};

Target MakeTarget() {
  GpuTextureDesc rt = {kSize, kSize, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_RENDER_TARGET | GPU_TEXTURE_SHADER_RESOURCE};
  GpuTextureDesc staging = {kSize, kSize, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
  Target t;
  t.texture = Gpu_CreateTexture(&rt, nullptr);
  t.view = Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, t.texture, GPU_FORMAT_UNKNOWN);
  t.readBack = Gpu_CreateTexture(&staging, nullptr);
  return t;
}

void FreeTarget(const Target& t) {
  Gpu_ReleaseTexture(t.readBack);
  Gpu_ReleaseView(t.view);
  Gpu_ReleaseTexture(t.texture);
}

// Every pixel of the read-back copy that the test's `ok`(x, y, RGBA bytes) accepts, or a
// description of the first it does not.
template <class Ok>
std::string CheckPixelsBy(GpuTexture* readBack, Ok ok) {
  GpuMapped mapped;
  if (!Gpu_MapTexture(readBack, 0, GPU_MAP_READ, &mapped)) return "map failed";
  std::string result;
  for (uint32_t y = 0; y < kSize && result.empty(); y++) {
    const uint8_t* row = static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch;
    for (uint32_t x = 0; x < kSize && result.empty(); x++) {
      const uint8_t* p = row + x * 4;
      if (!ok(x, y, p)) {
        char text[96];
        snprintf(text, sizeof(text), "pixel %u,%u is %u %u %u %u", x, y, p[0], p[1], p[2], p[3]);
        result = text;
      }
    }
  }
  Gpu_UnmapTexture(readBack, 0);
  return result;
}

std::string CheckPixels(GpuTexture* readBack, const uint8_t expected[4]) {
  return CheckPixelsBy(readBack, [&](uint32_t, uint32_t, const uint8_t* p) { return memcmp(p, expected, 4) == 0; });
}

// The same road on both devices: an immediate clear, a deferred clear executed later, each
// copied back and read.
void ClearAndReadBack() {
  Target t = MakeTarget();
  ASSERT_NE(t.texture, nullptr);
  ASSERT_NE(t.view, nullptr);
  ASSERT_NE(t.readBack, nullptr);
  const float orange[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  Gpu_ClearRenderTargetView(nullptr, t.view, orange);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  const uint8_t orangeBytes[4] = {255, 128, 64, 255};  // round(c * 255)
  EXPECT_EQ(CheckPixels(t.readBack, orangeBytes), "");

  GpuCommandBuffer* deferred = Gpu_CreateCommandBuffer();
  ASSERT_NE(deferred, nullptr);
  const float teal[4] = {0.0f, 0.2f, 0.6f, 0.0f};
  Gpu_ClearRenderTargetView(deferred, t.view, teal);
  Gpu_CopyResource(deferred, t.readBack, t.texture);
  EXPECT_TRUE(Gpu_FinishCommandList(deferred));
  Gpu_ExecuteCommandList(deferred);
  const uint8_t tealBytes[4] = {0, 51, 153, 0};
  EXPECT_EQ(CheckPixels(t.readBack, tealBytes), "");
  Gpu_ReleaseCommandBuffer(deferred);

  GpuQuery* query = Gpu_CreateQuery(GPU_QUERY_EVENT);
  ASSERT_NE(query, nullptr);
  Gpu_EndQuery(nullptr, query);
  // A flush sends the query without waiting for it: polling with flushes, as the renderer does,
  // gets the answer (a flush with nothing to send waits for the next submission to run).
  uint64_t answer = 0;
  GpuResult answered = GPU_NOT_READY;
  for (int poll = 0; poll < 1000 && answered == GPU_NOT_READY; poll++) {
    Gpu_Flush();
    answered = Gpu_GetQueryData(query, &answer);
  }
  EXPECT_EQ(answered, GPU_OK);
  Gpu_ReleaseQuery(query);
  FreeTarget(t);
}

// A buffer the GPU owns, written at creation, by an update and by a fill, reaches a read-back
// buffer through region copies; a region past either buffer copies nothing, a fill past the
// buffer or off a word's boundary writes nothing.
void CopyBufferRegionsToReadBack() {
  uint8_t data[64];
  for (int i = 0; i < 64; i++) data[i] = static_cast<uint8_t>(i + 1);
  GpuBuffer* owned = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, 64, data);
  const uint8_t zeros[96] = {};
  GpuBuffer* readBack = Gpu_CreateBuffer(GPU_BUFFER_STAGING, 96, zeros);
  ASSERT_NE(owned, nullptr);
  ASSERT_NE(readBack, nullptr);
  const uint8_t patch[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB};
  GpuBox box = {16, 0, 0, 24, 1, 1};
  Gpu_UpdateSubresource(nullptr, owned, &box, patch, 8);
  Gpu_FillBuffer(nullptr, owned, 40, 8, 0xC0FFEE11u);
  Gpu_FillBuffer(nullptr, owned, 60, 8, 0);  // past the buffer
  Gpu_FillBuffer(nullptr, owned, 2, 4, 0);   // off a word
  Gpu_FillBuffer(nullptr, owned, 4, 6, 0);   // not whole words
  Gpu_CopyBufferRegion(nullptr, readBack, 0, owned, 0, 64);
  Gpu_CopyBufferRegion(nullptr, readBack, 70, owned, 12, 20);  // bytes 12..31 at 70..89
  Gpu_CopyBufferRegion(nullptr, readBack, 90, owned, 60, 8);   // past the source: nothing
  Gpu_CopyBufferRegion(nullptr, readBack, 92, owned, 0, 8);    // past the destination: nothing
  uint8_t expected[96] = {};
  memcpy(expected, data, 64);
  memcpy(expected + 16, patch, 8);
  const uint32_t fill[2] = {0xC0FFEE11u, 0xC0FFEE11u};
  memcpy(expected + 40, fill, 8);
  memcpy(expected + 70, expected + 12, 20);
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapBuffer(nullptr, readBack, GPU_MAP_READ, &mapped));
  for (int i = 0; i < 96; i++) EXPECT_EQ(static_cast<const uint8_t*>(mapped.data)[i], expected[i]) << "byte " << i;
  Gpu_UnmapBuffer(nullptr, readBack);
  Gpu_ReleaseBuffer(readBack);
  Gpu_ReleaseBuffer(owned);
}

class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    Gpu_ClearRecords();
  }
  void TearDown() override { Gpu_DestroyDevice(); }
};

TEST_F(RecordingDeviceTest, ClearsCopiesAndReadsBack) { ClearAndReadBack(); }

TEST_F(RecordingDeviceTest, LogsEveryCallInOrder) {
  GpuBuffer* vb = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 96, nullptr);
  GpuStateDesc blend = {GPU_STATE_BLEND, {}};
  GpuState* state = Gpu_CreateState(&blend);
  Gpu_SetBlendState(nullptr, state, nullptr, 0xFFFFFFFF);
  Gpu_Draw(nullptr, 3, 0);
  Gpu_ReleaseState(state);
  Gpu_ReleaseBuffer(vb);
  const char* expected[] = {"CreateBuffer kind=0x101 size=96", "CreateBlendState", "OMSetBlendState mask=0xffffffff",
                            "Draw count=3 first=0", "ReleaseState"};
  ASSERT_GE(Gpu_GetRecordCount(), 6);
  for (int i = 0; i < 5; i++) EXPECT_STREQ(Gpu_GetRecord(i), expected[i]);
  EXPECT_EQ(std::string(Gpu_GetRecord(5)).rfind("ReleaseBuffer", 0), 0u);
  EXPECT_EQ(Gpu_CountRecords("Draw"), 1) << "a whole operation name, not a prefix";
}

// A compute binding the layout has no slot for is named in the last error; empty slots past the
// layout, as an unbind of a wider range passes, and bindings within it leave no error.
TEST_F(RecordingDeviceTest, AComputeBindingPastTheSlotsIsReported) {
  GpuView* const nulls[9] = {};
  struct Case {
    const char* name;
    void (*bind)(GpuView* const* views, GpuBuffer* const* buffers, GpuView* const* nulls);
    const char* error;  // "" for none
  };
  const Case cases[] = {
      {"resources within", [](GpuView* const* v, GpuBuffer* const*, GpuView* const*) {
         Gpu_SetShaderResources(nullptr, GPU_STAGE_COMPUTE, GPU_VK_COMPUTE_RESOURCES - 2, 2, v); }, ""},
      {"empty resources past", [](GpuView* const*, GpuBuffer* const*, GpuView* const* n) {
         Gpu_SetShaderResources(nullptr, GPU_STAGE_COMPUTE, 0, 9, n); }, ""},
      {"a resource past", [](GpuView* const* v, GpuBuffer* const*, GpuView* const*) {
         Gpu_SetShaderResources(nullptr, GPU_STAGE_COMPUTE, GPU_VK_COMPUTE_RESOURCES - 1, 2, v); },
       "compute resource slot 8 is past the device's 8"},
      {"an unordered-access view past", [](GpuView* const* v, GpuBuffer* const*, GpuView* const*) {
         Gpu_SetUnorderedAccessViews(nullptr, GPU_VK_COMPUTE_UAVS - 1, 2, v); },
       "compute unordered-access slot 6 is past the device's 6"},
      {"a constant buffer past", [](GpuView* const*, GpuBuffer* const* b, GpuView* const*) {
         Gpu_SetConstantBuffers(nullptr, GPU_STAGE_COMPUTE, GPU_VK_COMPUTE_CONSTANTS - 1, 2, b); },
       "compute constant slot 4 is past the device's 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gpu_DestroyDevice();  // a fresh device has no last error
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    GpuBuffer* buffer = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, 16, nullptr);
    GpuBuffer* raw = Gpu_CreateBuffer(GPU_BUFFER_RAW, 64, nullptr);
    GpuView* view = Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, raw, 0, 16);
    GpuView* const views[2] = {nullptr, view};
    GpuBuffer* const buffers[2] = {nullptr, buffer};
    c.bind(views, buffers, nulls);
    EXPECT_STREQ(Gpu_GetLastError(), c.error);
    Gpu_ClearState(nullptr);
    Gpu_ReleaseView(view);
    Gpu_ReleaseBuffer(raw);
    Gpu_ReleaseBuffer(buffer);
  }
}

TEST_F(RecordingDeviceTest, BuffersKeepWhatIsWrittenAndMapped) {
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  GpuBuffer* buffer = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT, 8, data);
  GpuBox box = {2, 0, 0, 6, 1, 1};
  const uint8_t patch[4] = {9, 9, 9, 9};
  Gpu_UpdateSubresource(nullptr, buffer, &box, patch, 4);
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapBuffer(nullptr, buffer, GPU_MAP_READ, &mapped));
  const uint8_t expected[8] = {1, 2, 9, 9, 9, 9, 7, 8};
  EXPECT_EQ(memcmp(mapped.data, expected, 8), 0);
  Gpu_UnmapBuffer(nullptr, buffer);
  GpuBox outside = {6, 0, 0, 12, 1, 1};
  Gpu_UpdateSubresource(nullptr, buffer, &outside, patch, 6);  // past the end: ignored
  EXPECT_EQ(memcmp(mapped.data, expected, 8), 0);
  Gpu_ReleaseBuffer(buffer);
}

TEST_F(RecordingDeviceTest, CopiesBufferRegions) { CopyBufferRegionsToReadBack(); }

TEST_F(RecordingDeviceTest, SwapChainPresentsWithinTheSyncRange) {
  GpuSwapChainDesc desc = {640, 480, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
  GpuSwapChain* chain = Gpu_CreateSwapChain(&desc);
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(Gpu_GetSwapChainBuffer(chain, 0), nullptr);
  EXPECT_FALSE(Gpu_GetFullscreenState(chain));
  EXPECT_EQ(Gpu_SetFullscreenState(chain, true), GPU_OK);
  EXPECT_TRUE(Gpu_GetFullscreenState(chain));
  EXPECT_EQ(Gpu_ResizeBuffers(chain, 2, 800, 600, GPU_FORMAT_R8G8B8A8_UNORM), GPU_OK);
  for (uint32_t sync = 0; sync <= 4; sync++) EXPECT_EQ(Gpu_Present(chain, sync, false), GPU_OK);
  EXPECT_EQ(Gpu_Present(chain, 5, false), GPU_ERROR);
  Gpu_ReleaseSwapChain(chain);
}

// What its owners never released goes with the device; their late releases, on the next
// device, touch nothing of it (the sanitizer build sees any leak, double free or stale read).
TEST_F(RecordingDeviceTest, ObjectsLeftUnreleasedGoWithTheDevice) {
  const Target t = MakeTarget();
  const uint8_t code[16] = {0x11};
  GpuShader* shader = Gpu_CreateShader(GPU_STAGE_PIXEL, code, sizeof(code));
  GpuQuery* query = Gpu_CreateQuery(GPU_QUERY_EVENT);
  GpuBuffer* buffer = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 64, nullptr);
  GpuSwapChainDesc desc = {64, 64, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
  GpuSwapChain* chain = Gpu_CreateSwapChain(&desc);
  ASSERT_TRUE(t.texture && t.view && t.readBack && shader && query && buffer && chain);
  Gpu_DestroyDevice();
  ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
  Gpu_ReleaseSwapChain(chain);
  Gpu_ReleaseBuffer(buffer);
  Gpu_ReleaseQuery(query);
  Gpu_ReleaseShader(shader);
  FreeTarget(t);
  ClearAndReadBack();  // the new device works as if the old one had never been
}

TEST(GpuDevice, NoDeviceMakesNothing) {
  Gpu_DestroyDevice();
  EXPECT_EQ(Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 16, nullptr), nullptr);
  GpuTextureDesc desc = {4, 4, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, 0};
  EXPECT_EQ(Gpu_CreateTexture(&desc, nullptr), nullptr);
  EXPECT_FALSE(Gpu_CreateDevice(static_cast<GpuBackend>(7)));
  EXPECT_STRNE(Gpu_GetLastError(), "");
}

// With the validation layers on, the device goes and they have said nothing: at the end of a
// test that leaves nothing of the device to release.
void ExpectQuietValidationLayers() {
  if (!Gpu_IsValidationEnabled()) return;
  Gpu_DestroyDevice();
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The Vulkan device on whatever the machine has (lavapipe without a GPU), drawing offscreen.
class VulkanDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
  }
  void TearDown() override { Gpu_DestroyDevice(); }
};

TEST_F(VulkanDeviceTest, ClearsReadsBackAndSatisfiesTheValidationLayers) {
  GpuAdapterDesc adapter;
  ASSERT_TRUE(Gpu_GetDeviceAdapter(&adapter));
  EXPECT_STRNE(adapter.name, "");
  ClearAndReadBack();
  bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (!validated) GTEST_SKIP() << "the Vulkan validation layers are not installed";
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// Clears one after another leave the last colour (the second waits for the first, in the same
// layout), on targets of one level and of two, on the immediate context and a deferred one.
TEST_F(VulkanDeviceTest, ClearsOneAfterAnotherLeaveTheLastColour) {
  const float orange[4] = {1.0f, 0.5f, 0.25f, 1.0f}, teal[4] = {0.0f, 0.2f, 0.6f, 0.0f};
  const uint8_t tealBytes[4] = {0, 51, 153, 0};
  const GpuTextureDesc staging = {kSize, kSize, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
  for (const uint32_t levels : {1u, 2u}) {
    for (const bool deferred : {false, true}) {
      SCOPED_TRACE(std::to_string(levels) + (deferred ? " levels, deferred" : " levels, immediate"));
      const GpuTextureDesc desc = {kSize, kSize, 1, levels, 1, GPU_FORMAT_R8G8B8A8_UNORM,
                                   GPU_TEXTURE_RENDER_TARGET | GPU_TEXTURE_SHADER_RESOURCE};
      GpuTexture* texture = Gpu_CreateTexture(&desc, nullptr);
      GpuView* view = Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, texture, GPU_FORMAT_UNKNOWN);
      GpuTexture* readBack = Gpu_CreateTexture(&staging, nullptr);
      ASSERT_NE(view, nullptr);
      GpuCommandBuffer* cb = deferred ? Gpu_CreateCommandBuffer() : nullptr;
      Gpu_ClearRenderTargetView(cb, view, orange);
      Gpu_ClearRenderTargetView(cb, view, teal);
      Gpu_CopySubresourceRegion(cb, readBack, 0, 0, 0, 0, texture, 0, nullptr);
      if (cb) {
        ASSERT_TRUE(Gpu_FinishCommandList(cb));
        Gpu_ExecuteCommandList(cb);
        Gpu_ReleaseCommandBuffer(cb);
      }
      EXPECT_EQ(CheckPixels(readBack, tealBytes), "");
      Gpu_ReleaseTexture(readBack);
      Gpu_ReleaseView(view);
      Gpu_ReleaseTexture(texture);
    }
  }
  ExpectQuietValidationLayers();
}

// A deferred list is recorded apart from the immediate context and runs when it is executed:
// the layout its copy needs is brought about then, whatever the immediate context recorded in
// between; and the texture is left as the list left it for the immediate work after it.
TEST_F(VulkanDeviceTest, ADeferredListFindsTheLayoutsItWasRecordedFor) {
  if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
  Target t = MakeTarget();
  GpuTextureDesc staging = {kSize, kSize, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
  GpuTexture* second = Gpu_CreateTexture(&staging, nullptr);
  ASSERT_NE(t.texture, nullptr);
  ASSERT_NE(second, nullptr);
  const float orange[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  Gpu_ClearRenderTargetView(nullptr, t.view, orange);
  Gpu_Flush();
  GpuCommandBuffer* deferred = Gpu_CreateCommandBuffer();
  ASSERT_NE(deferred, nullptr);
  Gpu_CopyResource(deferred, t.readBack, t.texture);
  EXPECT_TRUE(Gpu_FinishCommandList(deferred));
  // Recorded after the list, run before it.
  Gpu_CopyResource(nullptr, second, t.texture);
  Gpu_ExecuteCommandList(deferred);
  const float teal[4] = {0.0f, 0.2f, 0.6f, 0.0f};
  Gpu_ClearRenderTargetView(nullptr, t.view, teal);
  Gpu_Flush();
  const uint8_t orangeBytes[4] = {255, 128, 64, 255};
  EXPECT_EQ(CheckPixels(t.readBack, orangeBytes), "");
  EXPECT_EQ(CheckPixels(second, orangeBytes), "");
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  Gpu_ReleaseCommandBuffer(deferred);
  Gpu_ReleaseTexture(second);
  FreeTarget(t);
}

// Static buffers are device memory: never mapped, filled through uploads and copies.
TEST_F(VulkanDeviceTest, StaticBuffersAreWrittenThroughUploadsAndCopies) {
  CopyBufferRegionsToReadBack();
  const uint32_t words[4] = {1, 2, 3, 4};
  GpuBuffer* owned = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, 16, words);
  GpuBuffer* dynamic = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 16, words);
  GpuMapped mapped;
  EXPECT_FALSE(Gpu_MapBuffer(nullptr, owned, GPU_MAP_WRITE_DISCARD, &mapped));
  ASSERT_TRUE(Gpu_MapBuffer(nullptr, dynamic, GPU_MAP_READ, &mapped));
  EXPECT_EQ(memcmp(mapped.data, words, 16), 0);
  Gpu_UnmapBuffer(nullptr, dynamic);
  Gpu_ReleaseBuffer(dynamic);
  Gpu_ReleaseBuffer(owned);
  bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (validated) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

// A host buffer written while recorded commands still read it: those commands read what it held,
// the writer finds those bytes too, and nothing waits for the queue. Work that writes the
// buffer, and a deferred list that reads it, are waited for instead, and still see the order.
TEST_F(VulkanDeviceTest, WritingABufferThatPendingCommandsReadLeavesThemItsOldBytes) {
  constexpr uint32_t kRounds = 300;  // past the memory the layer keeps retired at once
  const uint32_t start[4] = {7, 7, 7, 7};
  GpuBuffer* source = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 16, start);
  std::vector<uint32_t> zeros(kRounds * 4 + 4, 0);
  GpuBuffer* readBack = Gpu_CreateBuffer(GPU_BUFFER_STAGING, static_cast<uint32_t>(zeros.size() * 4), zeros.data());
  ASSERT_NE(source, nullptr);
  ASSERT_NE(readBack, nullptr);
  Gpu_Flush();
  const uint64_t before = Gpu_GetSubmissionCount();
  uint32_t seen = 7;
  bool kept = true;
  for (uint32_t i = 0; i < kRounds; i++) {
    Gpu_CopyBufferRegion(nullptr, readBack, i * 16, source, 0, 16);
    GpuMapped mapped;
    ASSERT_TRUE(Gpu_MapBuffer(nullptr, source, i % 2 ? GPU_MAP_WRITE : GPU_MAP_WRITE_DISCARD, &mapped));
    auto* words = static_cast<uint32_t*>(mapped.data);
    kept = kept && words[0] == seen && words[3] == 7;
    words[0] = i;  // only the first word: the rest must come along
    Gpu_UnmapBuffer(nullptr, source);
    seen = i;
  }
  EXPECT_TRUE(kept) << "a write saw other bytes than the buffer held";
  EXPECT_LE(Gpu_GetSubmissionCount() - before, 2u) << "the writes waited for the copies";

  // A copy into the buffer is waited for: the map shows what it wrote.
  const uint32_t copied[4] = {40, 41, 42, 43};
  GpuBuffer* other = Gpu_CreateBuffer(GPU_BUFFER_STAGING, 16, copied);
  Gpu_CopyBufferRegion(nullptr, source, 0, other, 0, 16);
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapBuffer(nullptr, source, GPU_MAP_WRITE_DISCARD, &mapped));
  EXPECT_EQ(memcmp(mapped.data, copied, 16), 0);
  Gpu_UnmapBuffer(nullptr, source);

  // A deferred list reads the buffer when it runs, after the write.
  GpuCommandBuffer* deferred = Gpu_CreateCommandBuffer();
  ASSERT_NE(deferred, nullptr);
  Gpu_CopyBufferRegion(deferred, readBack, kRounds * 16, source, 0, 16);
  EXPECT_TRUE(Gpu_FinishCommandList(deferred));
  const uint32_t late[4] = {90, 91, 92, 93};
  ASSERT_TRUE(Gpu_MapBuffer(nullptr, source, GPU_MAP_WRITE_DISCARD, &mapped));
  memcpy(mapped.data, late, 16);
  Gpu_UnmapBuffer(nullptr, source);
  Gpu_ExecuteCommandList(deferred);

  ASSERT_TRUE(Gpu_MapBuffer(nullptr, readBack, GPU_MAP_READ, &mapped));
  const auto* rows = static_cast<const uint32_t*>(mapped.data);
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < kRounds; i++) {
    const uint32_t first = i == 0 ? 7 : i - 1;
    if (rows[i * 4] != first || rows[i * 4 + 1] != 7 || rows[i * 4 + 3] != 7) wrong++;
  }
  EXPECT_EQ(wrong, 0u) << "copies that read the buffer's later bytes";
  EXPECT_EQ(memcmp(rows + kRounds * 4, late, 16), 0);
  Gpu_UnmapBuffer(nullptr, readBack);
  Gpu_ReleaseCommandBuffer(deferred);
  Gpu_ReleaseBuffer(other);
  Gpu_ReleaseBuffer(readBack);
  Gpu_ReleaseBuffer(source);
  bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (validated) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

TEST_F(VulkanDeviceTest, LoadsTheRenderersShaders) {
  std::string path = std::string(Q7_SHADER_DIR) + "/fill.comp.spv";
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  std::vector<uint32_t> code(65536);
  size_t bytes = fread(code.data(), 1, code.size() * 4, f);
  fclose(f);
  ASSERT_GT(bytes, 0u);
  EXPECT_EQ(code[0], 0x07230203u) << "SPIR-V magic";
  GpuShader* shader = Gpu_CreateShader(GPU_STAGE_COMPUTE, code.data(), bytes);
  EXPECT_NE(shader, nullptr);
  Gpu_ReleaseShader(shader);
  EXPECT_EQ(Gpu_CreateShader(GPU_STAGE_COMPUTE, code.data(), 6), nullptr) << "not whole words";
  bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (validated) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

// The 2-D quad's vertex program over vertex format 0 (position, colour, first texture
// coordinate) with the identity projection, and a pixel program: what the draw tests cover the
// target with.
struct QuadVertex {
  float position[4];
  uint32_t colour;
  float texCoord[2];
};
struct QuadProgram {
  GpuShader* vertex;
  GpuShader* pixel;
  GpuInputLayout* layout;
  GpuBuffer* constants;
};

QuadProgram MakeQuadProgram(const char* pixelShader) {
  const std::vector<uint32_t> vs = ReadShader("code_quad.vert.spv"), ps = ReadShader(pixelShader);
  QuadProgram p = {};
  if (vs.empty() || ps.empty()) return p;
  p.vertex = Gpu_CreateShader(GPU_STAGE_VERTEX, vs.data(), vs.size() * 4);
  p.pixel = Gpu_CreateShader(GPU_STAGE_PIXEL, ps.data(), ps.size() * 4);
  const GpuVertexElement elements[3] = {{0, GPU_FORMAT_R32G32B32A32_FLOAT, 0, 0, 0},
                                        {2, GPU_FORMAT_R8G8B8A8_UNORM, 0, 16, 0},
                                        {6, GPU_FORMAT_R32G32_FLOAT, 0, 20, 0}};
  p.layout = Gpu_CreateInputLayout(elements, 3, p.vertex);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  p.constants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, sizeof(identity), identity);
  return p;
}

void FreeQuadProgram(const QuadProgram& p) {
  Gpu_ReleaseBuffer(p.constants);
  Gpu_ReleaseInputLayout(p.layout);
  Gpu_ReleaseShader(p.pixel);
  Gpu_ReleaseShader(p.vertex);
}

// The program, its projection and the vertices bound to draw over the whole target, on a
// context (null: the immediate one).
void BindQuadProgram(const QuadProgram& p, GpuBuffer* vertices, GpuView* target, GpuCommandBuffer* cb = nullptr) {
  Gpu_SetShader(cb, GPU_STAGE_VERTEX, p.vertex);
  Gpu_SetShader(cb, GPU_STAGE_PIXEL, p.pixel);
  Gpu_SetInputLayout(cb, p.layout);
  const uint32_t stride = sizeof(QuadVertex), offset = 0;
  Gpu_SetVertexBuffers(cb, 0, 1, &vertices, &stride, &offset);
  GpuBuffer* constants = p.constants;
  Gpu_SetConstantBuffers(cb, GPU_STAGE_VERTEX, 0, 1, &constants);
  Gpu_SetRenderTargets(cb, 1, &target, nullptr);
  const GpuViewport viewport = {0, 0, kSize, kSize, 0, 1};
  Gpu_SetViewports(cb, 1, &viewport);
}

// Six vertices of one colour over the target's left half (through an identity projection).
GpuBuffer* MakeLeftHalfQuad(uint32_t colour) {
  const float corners[6][2] = {{-1, -1}, {0, -1}, {-1, 1}, {-1, 1}, {0, -1}, {0, 1}};
  QuadVertex v[6];
  for (int i = 0; i < 6; i++) v[i] = {{corners[i][0], corners[i][1], 0, 1}, colour, {0, 0}};
  return Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(v), v);
}

// One colour on the read-back's left half and another on its right.
std::string CheckHalves(GpuTexture* readBack, const uint8_t left[4], const uint8_t right[4]) {
  return CheckPixelsBy(readBack, [&](uint32_t x, uint32_t, const uint8_t* p) {
    return memcmp(p, x < kSize / 2 ? left : right, 4) == 0;
  });
}

// Draws into the same target one after another each record their own state, on either context,
// though the device joins them into one rendering: the second of two draws, after one change,
// lands on the right half beside the first's red left half.
TEST_F(VulkanDeviceTest, ConsecutiveDrawsIntoOneTargetEachTakeTheirOwnState) {
  const QuadProgram program = MakeQuadProgram("additive.frag.spv");
  ASSERT_NE(program.layout, nullptr);
  // A red quad over the left half, then a green one over the right half.
  const float corners[6][2] = {{-1, -1}, {0, -1}, {-1, 1}, {-1, 1}, {0, -1}, {0, 1}};
  QuadVertex halves[12];
  for (int i = 0; i < 6; i++) {
    halves[i] = {{corners[i][0], corners[i][1], 0, 1}, 0x000000FFu, {0, 0}};
    halves[6 + i] = {{corners[i][0] + 1, corners[i][1], 0, 1}, 0x0000FF00u, {0, 0}};
  }
  GpuBuffer* both = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(halves), halves);
  GpuBuffer* rightGreen = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(QuadVertex) * 6, halves + 6);
  const uint8_t red[4] = {255, 0, 0, 0}, green[4] = {0, 255, 0, 0};
  struct Case {
    const char* change;
    void (*apply)(GpuCommandBuffer* cb, GpuBuffer* both, GpuBuffer* rightGreen, GpuBuffer* constants);
    bool greenRight;  // else the red quad again
  };
  const Case cases[] = {
      {"another vertex buffer",
       [](GpuCommandBuffer* cb, GpuBuffer*, GpuBuffer* rightGreen, GpuBuffer*) {
         const uint32_t stride = sizeof(QuadVertex), offset = 0;
         Gpu_SetVertexBuffers(cb, 0, 1, &rightGreen, &stride, &offset);
       },
       true},
      {"the same vertex buffer at another offset",
       [](GpuCommandBuffer* cb, GpuBuffer* both, GpuBuffer*, GpuBuffer*) {
         const uint32_t stride = sizeof(QuadVertex), offset = 6 * sizeof(QuadVertex);
         Gpu_SetVertexBuffers(cb, 0, 1, &both, &stride, &offset);
       },
       true},
      {"the viewport",
       [](GpuCommandBuffer* cb, GpuBuffer*, GpuBuffer*, GpuBuffer*) {
         const GpuViewport viewport = {kSize / 2, 0, kSize, kSize, 0, 1};
         Gpu_SetViewports(cb, 1, &viewport);
       },
       false},
      {"the constants",
       [](GpuCommandBuffer* cb, GpuBuffer*, GpuBuffer*, GpuBuffer* constants) {
         // Rows as uploaded: the last row is the translation.
         const float right[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
         GpuMapped mapped;
         ASSERT_TRUE(Gpu_MapBuffer(cb, constants, GPU_MAP_WRITE_DISCARD, &mapped));
         memcpy(mapped.data, right, sizeof(right));
         Gpu_UnmapBuffer(cb, constants);
       },
       false},
  };
  Target t = MakeTarget();
  GpuCommandBuffer* deferred = Gpu_CreateCommandBuffer();
  ASSERT_NE(deferred, nullptr);
  for (const Case& c : cases) {
    for (GpuCommandBuffer* cb : {static_cast<GpuCommandBuffer*>(nullptr), deferred}) {
      SCOPED_TRACE(std::string(c.change) + (cb ? " on a deferred context" : " on the immediate context"));
      const float black[4] = {0, 0, 0, 0};
      const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      GpuMapped mapped;
      ASSERT_TRUE(Gpu_MapBuffer(nullptr, program.constants, GPU_MAP_WRITE_DISCARD, &mapped));
      memcpy(mapped.data, identity, sizeof(identity));
      Gpu_UnmapBuffer(nullptr, program.constants);
      Gpu_ClearRenderTargetView(nullptr, t.view, black);
      BindQuadProgram(program, both, t.view, cb);
      Gpu_Draw(cb, 6, 0);
      c.apply(cb, both, rightGreen, program.constants);
      Gpu_Draw(cb, 6, 0);
      if (cb) {
        ASSERT_TRUE(Gpu_FinishCommandList(cb));
        Gpu_ExecuteCommandList(cb);
      }
      Gpu_CopyResource(nullptr, t.readBack, t.texture);
      EXPECT_EQ(CheckHalves(t.readBack, red, c.greenRight ? green : red), "");
      Gpu_ClearState(cb);
    }
  }
  Gpu_ClearState(nullptr);
  Gpu_ReleaseCommandBuffer(deferred);
  FreeTarget(t);
  Gpu_ReleaseBuffer(rightGreen);
  Gpu_ReleaseBuffer(both);
  FreeQuadProgram(program);
  ExpectQuietValidationLayers();
}

// One module made with different specialisation constants is a program per set: each draws
// the values it was made with (the program writes them as its colour), a module made without
// any draws the module's defaults (zeros), and more constants than a shader takes make none.
TEST_F(VulkanDeviceTest, AShaderMadeWithSpecialisationConstantsDrawsTheFormTheyGive) {
  const std::vector<uint32_t> code = ReadShader("form_colour.frag.spv");
  ASSERT_FALSE(code.empty());
  QuadProgram program = MakeQuadProgram("form_colour.frag.spv");
  ASSERT_NE(program.layout, nullptr);
  const int32_t five[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Gpu_CreateSpecializedShader(GPU_STAGE_PIXEL, code.data(), code.size() * 4, five, 5), nullptr);
  const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {1, 1}};
  QuadVertex whole[6];
  for (int i = 0; i < 6; i++) whole[i] = {{corners[i][0], corners[i][1], 0, 1}, 0xFFFFFFFFu, {0, 0}};
  GpuBuffer* vertices = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(whole), whole);
  struct Case {
    int32_t constants[4];
    uint32_t count;
    uint8_t expected[4];
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0, {0, 0, 0, 0}},
      {{10, 20, 30, 40}, 4, {10, 20, 30, 40}},
      {{90, 60, 0, 0}, 2, {90, 60, 0, 0}},  // the rest keep their defaults
      {{200, 0, 7, 255}, 4, {200, 0, 7, 255}},
  };
  Target t = MakeTarget();
  GpuShader* plain = program.pixel;
  std::vector<GpuShader*> made;
  for (const Case& c : cases) {
    SCOPED_TRACE("constants " + std::to_string(c.constants[0]) + " " + std::to_string(c.constants[1]) + " " +
                 std::to_string(c.constants[2]) + " " + std::to_string(c.constants[3]) + " of " +
                 std::to_string(c.count));
    GpuShader* shader = Gpu_CreateSpecializedShader(GPU_STAGE_PIXEL, code.data(), code.size() * 4, c.constants, c.count);
    ASSERT_NE(shader, nullptr);
    made.push_back(shader);
    const float black[4] = {0, 0, 0, 0};
    Gpu_ClearRenderTargetView(nullptr, t.view, black);
    program.pixel = shader;
    BindQuadProgram(program, vertices, t.view);
    Gpu_Draw(nullptr, 6, 0);
    Gpu_CopyResource(nullptr, t.readBack, t.texture);
    EXPECT_EQ(CheckPixels(t.readBack, c.expected), "");
    Gpu_ClearState(nullptr);
  }
  // The module without constants, while the specialised ones live: its own pipeline, not theirs.
  program.pixel = plain;
  BindQuadProgram(program, vertices, t.view);
  Gpu_Draw(nullptr, 6, 0);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  const uint8_t zeros[4] = {0, 0, 0, 0};
  EXPECT_EQ(CheckPixels(t.readBack, zeros), "");
  Gpu_ClearState(nullptr);
  for (GpuShader* shader : made) Gpu_ReleaseShader(shader);
  FreeTarget(t);
  Gpu_ReleaseBuffer(vertices);
  FreeQuadProgram(program);
  ExpectQuietValidationLayers();
}

// A slot a draw leaves empty reads zeros, as an unbound slot does on Direct3D 11: the copy of an
// image never bound over an orange target writes transparent black, and the validation layers
// say nothing of a binding never written.
TEST_F(VulkanDeviceTest, AnEmptyImageSlotReadsZeros) {
  if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
  const QuadProgram program = MakeQuadProgram("feedbackreplace.frag.spv");
  ASSERT_NE(program.layout, nullptr);
  // One triangle over the whole target in each winding, whichever the rasterizer keeps.
  const QuadVertex vertices[6] = {{{-1, -1, 0, 1}, ~0u, {0, 0}}, {{3, -1, 0, 1}, ~0u, {2, 0}}, {{-1, 3, 0, 1}, ~0u, {0, 2}},
                              {{-1, -1, 0, 1}, ~0u, {0, 0}}, {{-1, 3, 0, 1}, ~0u, {0, 2}}, {{3, -1, 0, 1}, ~0u, {2, 0}}};
  GpuBuffer* buffer = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(vertices), vertices);
  Target t = MakeTarget();
  const float orange[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  Gpu_ClearRenderTargetView(nullptr, t.view, orange);
  BindQuadProgram(program, buffer, t.view);
  Gpu_Draw(nullptr, 6, 0);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  const uint8_t zeros[4] = {};
  EXPECT_EQ(CheckPixels(t.readBack, zeros), "");
  Gpu_ClearState(nullptr);
  FreeTarget(t);
  Gpu_ReleaseBuffer(buffer);
  FreeQuadProgram(program);
  Gpu_DestroyDevice();
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A view released while bound is bound nowhere after, on the immediate context and on a deferred
// one: the next draw reads the empty slot's zeros, not the view's released record. (The
// renderer's state caches keep an image's view bound after its last draw; a zone's images go with
// the zone.) A green image copied over the target first shows the slot was read.
TEST_F(VulkanDeviceTest, AReleasedViewIsBoundNowhereAndItsSlotReadsZeros) {
  const QuadProgram program = MakeQuadProgram("feedbackreplace.frag.spv");
  ASSERT_NE(program.layout, nullptr);
  const QuadVertex vertices[6] = {{{-1, -1, 0, 1}, ~0u, {0, 0}}, {{3, -1, 0, 1}, ~0u, {2, 0}}, {{-1, 3, 0, 1}, ~0u, {0, 2}},
                              {{-1, -1, 0, 1}, ~0u, {0, 0}}, {{-1, 3, 0, 1}, ~0u, {0, 2}}, {{3, -1, 0, 1}, ~0u, {2, 0}}};
  GpuBuffer* buffer = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(vertices), vertices);
  Target source = MakeTarget();
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f}, orange[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  Gpu_ClearRenderTargetView(nullptr, source.view, green);
  Target t = MakeTarget();
  GpuCommandBuffer* deferred = Gpu_CreateCommandBuffer();
  ASSERT_NE(deferred, nullptr);
  const uint8_t greenBytes[4] = {0, 255, 0, 255}, zeros[4] = {};
  for (GpuCommandBuffer* cb : {static_cast<GpuCommandBuffer*>(nullptr), deferred}) {
    SCOPED_TRACE(cb ? "deferred" : "immediate");
    GpuView* image = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, source.texture, GPU_FORMAT_UNKNOWN);
    auto draw = [&] {
      Gpu_ClearRenderTargetView(nullptr, t.view, orange);
      BindQuadProgram(program, buffer, t.view, cb);
      Gpu_Draw(cb, 6, 0);
      if (cb) {
        ASSERT_TRUE(Gpu_FinishCommandList(cb));
        Gpu_ExecuteCommandList(cb);
      }
      Gpu_CopyResource(nullptr, t.readBack, t.texture);
    };
    Gpu_SetShaderResources(cb, GPU_STAGE_PIXEL, 0, 1, &image);
    draw();
    EXPECT_EQ(CheckPixels(t.readBack, greenBytes), "") << "the bound image is copied";
    Gpu_SetShaderResources(cb, GPU_STAGE_PIXEL, 0, 1, &image);
    Gpu_ReleaseView(image);
    draw();
    EXPECT_EQ(CheckPixels(t.readBack, zeros), "") << "the released view's slot is empty";
  }
  Gpu_ClearState(nullptr);
  Gpu_ReleaseCommandBuffer(deferred);
  FreeTarget(t);
  FreeTarget(source);
  Gpu_ReleaseBuffer(buffer);
  FreeQuadProgram(program);
  ExpectQuietValidationLayers();
}

// A deferred list's draws read the constants each was recorded with, though the buffer is written
// again before the list runs: by the next draw of the list, and by the immediate context. Two
// draws of one left-half quad, the second moved right by its matrix, paint both halves.
TEST_F(VulkanDeviceTest, ADeferredListsDrawsKeepTheConstantsTheyWereRecordedWith) {
  const QuadProgram program = MakeQuadProgram("additive.frag.spv");
  ASSERT_NE(program.layout, nullptr);
  GpuBuffer* redVertices = MakeLeftHalfQuad(0x000000FFu);
  GpuBuffer* greenVertices = MakeLeftHalfQuad(0x0000FF00u);
  // Rows as uploaded: the shader reads them as columns, so the last row is the translation.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float right[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  const float away[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1};
  auto write = [&](GpuCommandBuffer* cb, const float* matrix) {
    GpuMapped mapped;
    ASSERT_TRUE(Gpu_MapBuffer(cb, program.constants, GPU_MAP_WRITE_DISCARD, &mapped));
    memcpy(mapped.data, matrix, sizeof(identity));
    Gpu_UnmapBuffer(cb, program.constants);
  };
  Target t = MakeTarget();
  const float black[4] = {0, 0, 0, 0};
  Gpu_ClearRenderTargetView(nullptr, t.view, black);
  GpuCommandBuffer* deferred = Gpu_CreateCommandBuffer();
  ASSERT_NE(deferred, nullptr);
  BindQuadProgram(program, redVertices, t.view, deferred);
  const uint32_t stride = sizeof(QuadVertex), offset = 0;
  write(deferred, identity);
  Gpu_Draw(deferred, 6, 0);
  write(deferred, right);
  Gpu_SetVertexBuffers(deferred, 0, 1, &greenVertices, &stride, &offset);
  Gpu_Draw(deferred, 6, 0);
  ASSERT_TRUE(Gpu_FinishCommandList(deferred));
  write(nullptr, away);
  Gpu_ExecuteCommandList(deferred);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  const uint8_t red[4] = {255, 0, 0, 0}, green[4] = {0, 255, 0, 0};
  EXPECT_EQ(CheckHalves(t.readBack, red, green), "") << "red on the left, green on the right";
  Gpu_ClearState(nullptr);
  Gpu_ReleaseCommandBuffer(deferred);
  FreeTarget(t);
  Gpu_ReleaseBuffer(greenVertices);
  Gpu_ReleaseBuffer(redVertices);
  FreeQuadProgram(program);
  ExpectQuietValidationLayers();
}

// Executed lists run in the order they were executed though none is waited for alone, and a
// context records its next list at once: that list's constants are not written over the copies
// the running one reads. One context draws red on the left, is recorded again at once to draw
// green on the right; a second context, recorded meanwhile and executed last, paints the right
// half blue over the green.
TEST_F(VulkanDeviceTest, ListsExecutedOneAfterAnotherRunInOrderAndTheirContextsRecordAgainAtOnce) {
  const QuadProgram program = MakeQuadProgram("additive.frag.spv");
  ASSERT_NE(program.layout, nullptr);
  GpuBuffer* redVertices = MakeLeftHalfQuad(0x000000FFu);
  GpuBuffer* greenVertices = MakeLeftHalfQuad(0x0000FF00u);
  GpuBuffer* blueVertices = MakeLeftHalfQuad(0x00FF0000u);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float right[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  Target t = MakeTarget();
  const float black[4] = {0, 0, 0, 0};
  Gpu_ClearRenderTargetView(nullptr, t.view, black);
  GpuCommandBuffer* first = Gpu_CreateCommandBuffer();
  GpuCommandBuffer* second = Gpu_CreateCommandBuffer();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  auto record = [&](GpuCommandBuffer* cb, GpuBuffer* vertices, const float* matrix) {
    BindQuadProgram(program, vertices, t.view, cb);
    GpuMapped mapped;
    ASSERT_TRUE(Gpu_MapBuffer(cb, program.constants, GPU_MAP_WRITE_DISCARD, &mapped));
    memcpy(mapped.data, matrix, sizeof(identity));
    Gpu_UnmapBuffer(cb, program.constants);
    for (int i = 0; i < 50; i++) Gpu_Draw(cb, 6, 0);
    ASSERT_TRUE(Gpu_FinishCommandList(cb));
  };
  record(second, blueVertices, right);
  record(first, redVertices, identity);
  Gpu_ExecuteCommandList(first);
  record(first, greenVertices, right);
  Gpu_ExecuteCommandList(first);
  Gpu_ExecuteCommandList(second);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  const uint8_t red[4] = {255, 0, 0, 0}, blue[4] = {0, 0, 255, 0};
  EXPECT_EQ(CheckHalves(t.readBack, red, blue), "") << "red on the left, the last list's blue on the right";
  Gpu_ClearState(nullptr);
  Gpu_ReleaseCommandBuffer(second);
  Gpu_ReleaseCommandBuffer(first);
  FreeTarget(t);
  Gpu_ReleaseBuffer(blueVertices);
  Gpu_ReleaseBuffer(greenVertices);
  Gpu_ReleaseBuffer(redVertices);
  FreeQuadProgram(program);
  ExpectQuietValidationLayers();
}

// Draw jobs record on many threads at once, each on its own context, without the device's lock:
// pipelines and samplers made on first use by several threads at the same moment are made once
// each, every thread's discarding writes of one constant buffer are its own, and the lists run in
// order (the last one's colour is what stays; a thread's matrix moves its quad right or away).
TEST_F(VulkanDeviceTest, DrawJobsOnManyThreadsAtOnceShareThePipelinesAndSamplersTheyMake) {
  constexpr int kThreads = 8;
  const QuadProgram program = MakeQuadProgram("additive.frag.spv");
  ASSERT_NE(program.layout, nullptr);
  Target t = MakeTarget();
  const float black[4] = {0, 0, 0, 0};
  Gpu_ClearRenderTargetView(nullptr, t.view, black);
  // A state shared by every thread and one of each thread's own, told apart by a byte the
  // pictures do not depend on: one pipeline and one sampler each, whoever makes it first.
  auto makeState = [](GpuStateKind kind, uint8_t mark) {
    GpuStateDesc desc = {kind, {}};
    if (kind == GPU_STATE_RASTERIZER) {
      desc.bytes[1] = 1;  // no culling
      desc.bytes[63] = mark;
    } else {
      desc.bytes[1] = desc.bytes[2] = desc.bytes[3] = 3;
      const float maxLod = 100.0f + mark;
      memcpy(desc.bytes + 36, &maxLod, 4);
    }
    return Gpu_CreateState(&desc);
  };
  GpuState* sharedRaster = makeState(GPU_STATE_RASTERIZER, 200);
  GpuState* sharedSampler = makeState(GPU_STATE_SAMPLER, 200);
  GpuState* raster[kThreads];
  GpuState* sampler[kThreads];
  GpuBuffer* vertices[kThreads];
  GpuCommandBuffer* contexts[kThreads];
  for (int k = 0; k < kThreads; k++) {
    raster[k] = makeState(GPU_STATE_RASTERIZER, static_cast<uint8_t>(k));
    sampler[k] = makeState(GPU_STATE_SAMPLER, static_cast<uint8_t>(k));
    vertices[k] = MakeLeftHalfQuad((40u + 20u * k) << (8 * (k % 3)));
    contexts[k] = Gpu_CreateCommandBuffer();
    ASSERT_NE(contexts[k], nullptr);
  }
  const int pipelinesBefore = GpuVk_GetPipelineCount(), samplersBefore = GpuVk_GetSamplerCount();
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; k++) {
    threads.emplace_back([&, k] {
      GpuCommandBuffer* cb = contexts[k];
      BindQuadProgram(program, vertices[k], t.view, cb);
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < 40; i++) {
        // The last draws of each thread stay on the left; the others are moved off the target.
        const float x = i >= 38 ? 0.0f : 5.0f;
        const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
        GpuMapped mapped;
        if (!Gpu_MapBuffer(cb, program.constants, GPU_MAP_WRITE_DISCARD, &mapped)) break;
        memcpy(mapped.data, matrix, sizeof(matrix));
        Gpu_UnmapBuffer(cb, program.constants);
        Gpu_SetRasterizerState(cb, i % 2 ? raster[k] : sharedRaster);
        GpuState* s = i % 2 ? sampler[k] : sharedSampler;
        Gpu_SetSamplers(cb, GPU_STAGE_PIXEL, 0, 1, &s);
        Gpu_Draw(cb, 6, 0);
      }
      Gpu_FinishCommandList(cb);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (GpuCommandBuffer* cb : contexts) Gpu_ExecuteCommandList(cb);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  EXPECT_EQ(GpuVk_GetPipelineCount() - pipelinesBefore, kThreads + 1);
  EXPECT_EQ(GpuVk_GetSamplerCount() - samplersBefore, kThreads + 1);
  constexpr int last = kThreads - 1;
  uint8_t lastColour[4] = {};
  lastColour[last % 3] = static_cast<uint8_t>(40 + 20 * last);
  const uint8_t none[4] = {};
  EXPECT_EQ(CheckHalves(t.readBack, lastColour, none), "") << "the last list's colour on the left";
  Gpu_ClearState(nullptr);
  for (int k = 0; k < kThreads; k++) {
    Gpu_ReleaseCommandBuffer(contexts[k]);
    Gpu_ReleaseBuffer(vertices[k]);
    Gpu_ReleaseState(raster[k]);
    Gpu_ReleaseState(sampler[k]);
  }
  Gpu_ReleaseState(sharedSampler);
  Gpu_ReleaseState(sharedRaster);
  FreeTarget(t);
  FreeQuadProgram(program);
  ExpectQuietValidationLayers();
}

// Instanced draws read their instance stream once per instance, and a deferred list's draws read
// the instances each was recorded with, though the stream is written again for the next batch,
// by another draw job's context between the map and the draw, and by the immediate context
// before the list runs: the engine's static-model program (the
// packed model vertex, the instance matrix's rows at semantics 10-13 from stream 1) draws a strip
// a quarter of the target wide, twice per draw, moved by each instance's matrix; the first draw's
// pair covers the left half and the second's the right.
TEST_F(VulkanDeviceTest, ADeferredListsInstancedDrawsKeepTheInstancesTheyWereRecordedWith) {
  const std::vector<uint32_t> vs = ReadShader("smodel.vert.spv"), ps = ReadShader("smodel.frag.spv");
  ASSERT_FALSE(vs.empty());
  ASSERT_FALSE(ps.empty());
  GpuShader* vertex = Gpu_CreateShader(GPU_STAGE_VERTEX, vs.data(), vs.size() * 4);
  GpuShader* pixel = Gpu_CreateShader(GPU_STAGE_PIXEL, ps.data(), ps.size() * 4);
  // The instance's lighting coordinate (14) reads its last row: this pixel shader ignores it.
  const GpuVertexElement elements[9] = {{0, GPU_FORMAT_R32G32B32A32_FLOAT, 0, 0, 0},
                                        {1, GPU_FORMAT_R10G10B10A2_UNORM, 0, 24, 0},
                                        {2, GPU_FORMAT_R8G8B8A8_UNORM, 0, 16, 0},
                                        {6, GPU_FORMAT_R16G16_FLOAT, 0, 20, 0},
                                        {10, GPU_FORMAT_R32G32B32A32_FLOAT, 1, 0, 1},
                                        {11, GPU_FORMAT_R32G32B32A32_FLOAT, 1, 16, 1},
                                        {12, GPU_FORMAT_R32G32B32A32_FLOAT, 1, 32, 1},
                                        {13, GPU_FORMAT_R32G32B32A32_FLOAT, 1, 48, 1},
                                        {14, GPU_FORMAT_R32G32B32A32_FLOAT, 1, 48, 1}};
  GpuInputLayout* layout = Gpu_CreateInputLayout(elements, 9, vertex);
  ASSERT_NE(layout, nullptr);
  // The strip x -1 .. -0.5 over the whole height, red, facing +z (10:10:10:2 with 0.5 as zero).
  struct PackedVertex {
    float xyzw[4];
    uint32_t colour;
    uint32_t texCoord;
    uint32_t normal, tangent;
  };
  const uint32_t up = 512u | 512u << 10 | 1023u << 20 | 3u << 30;
  const PackedVertex strip[4] = {{{-1, -1, 0, 1}, 0xFF0000FFu, 0, up, 0}, {{-0.5f, -1, 0, 1}, 0xFF0000FFu, 0, up, 0},
                                 {{-0.5f, 1, 0, 1}, 0xFF0000FFu, 0, up, 0}, {{-1, 1, 0, 1}, 0xFF0000FFu, 0, up, 0}};
  const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  GpuBuffer* vertices = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(strip), strip);
  GpuBuffer* indices = Gpu_CreateBuffer(GPU_BUFFER_INDEX, sizeof(quad), quad);
  GpuBuffer* instances = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 4 * 64, nullptr);
  // The camera: the identity view-projection and no eye offset.
  const float camera[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  GpuBuffer* constants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, sizeof(camera), camera);
  // Instance matrices as rows, moving x by dx each.
  auto place = [&](GpuCommandBuffer* cb, float dx0, float dx1) {
    GpuMapped mapped;
    ASSERT_TRUE(Gpu_MapBuffer(cb, instances, GPU_MAP_WRITE_DISCARD, &mapped));
    const float rows[2][16] = {{1, 0, 0, dx0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                               {1, 0, 0, dx1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    memcpy(mapped.data, rows, sizeof(rows));
    Gpu_UnmapBuffer(cb, instances);
  };
  Target t = MakeTarget();
  const float black[4] = {0, 0, 0, 0};
  Gpu_ClearRenderTargetView(nullptr, t.view, black);
  GpuCommandBuffer* deferred = Gpu_CreateCommandBuffer();
  ASSERT_NE(deferred, nullptr);
  Gpu_SetShader(deferred, GPU_STAGE_VERTEX, vertex);
  Gpu_SetShader(deferred, GPU_STAGE_PIXEL, pixel);
  Gpu_SetInputLayout(deferred, layout);
  Gpu_SetConstantBuffers(deferred, GPU_STAGE_VERTEX, 1, 1, &constants);
  Gpu_SetRenderTargets(deferred, 1, &t.view, nullptr);
  const GpuViewport viewport = {0, 0, kSize, kSize, 0, 1};
  Gpu_SetViewports(deferred, 1, &viewport);
  GpuBuffer* streams[2] = {vertices, instances};
  const uint32_t strides[2] = {sizeof(PackedVertex), 64}, offsets[2] = {0, 0};
  Gpu_SetVertexBuffers(deferred, 0, 2, streams, strides, offsets);
  Gpu_SetIndexBuffer(deferred, indices, GPU_FORMAT_R16_UINT, 0);
  // A second list, recorded on another worker at the same time, draws its instances off target.
  GpuCommandBuffer* other = Gpu_CreateCommandBuffer();
  ASSERT_NE(other, nullptr);
  Gpu_SetShader(other, GPU_STAGE_VERTEX, vertex);
  Gpu_SetShader(other, GPU_STAGE_PIXEL, pixel);
  Gpu_SetInputLayout(other, layout);
  Gpu_SetConstantBuffers(other, GPU_STAGE_VERTEX, 1, 1, &constants);
  Gpu_SetRenderTargets(other, 1, &t.view, nullptr);
  Gpu_SetViewports(other, 1, &viewport);
  Gpu_SetVertexBuffers(other, 0, 2, streams, strides, offsets);
  Gpu_SetIndexBuffer(other, indices, GPU_FORMAT_R16_UINT, 0);
  place(deferred, 0, 0.5f);
  place(other, 5, 5);
  Gpu_DrawIndexedInstanced(deferred, 6, 2, 0, 0, 0);
  Gpu_DrawIndexedInstanced(other, 6, 2, 0, 0, 0);
  place(deferred, 1, 1.5f);
  Gpu_DrawIndexedInstanced(deferred, 6, 2, 0, 0, 0);
  ASSERT_TRUE(Gpu_FinishCommandList(deferred));
  ASSERT_TRUE(Gpu_FinishCommandList(other));
  place(nullptr, 5, 5);
  Gpu_ExecuteCommandList(other);
  Gpu_ExecuteCommandList(deferred);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  const std::string wrong =
      CheckPixelsBy(t.readBack, [](uint32_t, uint32_t, const uint8_t* p) { return p[0] >= 200 && p[1] == 0; });
  EXPECT_EQ(wrong, "") << "four strips side by side cover the target";
  Gpu_ClearState(nullptr);
  Gpu_ReleaseCommandBuffer(other);
  Gpu_ReleaseCommandBuffer(deferred);
  FreeTarget(t);
  for (GpuBuffer* b : {vertices, indices, instances, constants}) Gpu_ReleaseBuffer(b);
  Gpu_ReleaseInputLayout(layout);
  Gpu_ReleaseShader(pixel);
  Gpu_ReleaseShader(vertex);
  ExpectQuietValidationLayers();
}

// A buffer released while bound is bound nowhere after: the immediate context's next draw finds
// no vertex stream and draws nothing, a constant slot reads the device's empty buffer, and a
// finished list that names the buffer is dropped when executed, not run on memory that is gone.
// The context's next list draws as usual.
TEST_F(VulkanDeviceTest, AReleasedBufferIsBoundNowhereAndAListNamingItIsDropped) {
  const QuadProgram program = MakeQuadProgram("additive.frag.spv");
  ASSERT_NE(program.layout, nullptr);
  Target t = MakeTarget();
  const float black[4] = {0, 0, 0, 0};
  Gpu_ClearRenderTargetView(nullptr, t.view, black);

  // The immediate context: its stream and a second constant slot go while bound.
  GpuBuffer* red = MakeLeftHalfQuad(0x000000FFu);
  BindQuadProgram(program, red, t.view);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GpuBuffer* extra = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT, sizeof(identity), identity);
  Gpu_SetConstantBuffers(nullptr, GPU_STAGE_PIXEL, 1, 1, &extra);
  Gpu_ReleaseBuffer(red);
  Gpu_ReleaseBuffer(extra);
  Gpu_Draw(nullptr, 6, 0);
  Gpu_Flush();

  // A deferred list recorded with a stream that goes before the list runs.
  GpuCommandBuffer* deferred = Gpu_CreateCommandBuffer();
  ASSERT_NE(deferred, nullptr);
  auto record = [&](GpuBuffer* vertices) {
    BindQuadProgram(program, vertices, t.view, deferred);
    Gpu_Draw(deferred, 6, 0);
    return Gpu_FinishCommandList(deferred);
  };
  GpuBuffer* green = MakeLeftHalfQuad(0x0000FF00u);
  ASSERT_TRUE(record(green));
  Gpu_ReleaseBuffer(green);
  Gpu_ExecuteCommandList(deferred);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  const uint8_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(CheckPixels(t.readBack, none), "") << "neither the released stream nor the dropped list drew";

  GpuBuffer* blue = MakeLeftHalfQuad(0x00FF0000u);
  ASSERT_TRUE(record(blue));
  Gpu_ExecuteCommandList(deferred);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  const uint8_t blueBytes[4] = {0, 0, 255, 0};
  EXPECT_EQ(CheckHalves(t.readBack, blueBytes, none), "") << "the next list draws its quad on the left";
  Gpu_ClearState(nullptr);
  Gpu_ReleaseCommandBuffer(deferred);
  Gpu_ReleaseBuffer(blue);
  FreeTarget(t);
  FreeQuadProgram(program);
  ExpectQuietValidationLayers();
}

TEST_F(VulkanDeviceTest, UploadsAndCopiesRegions) {
  GpuTextureDesc desc = {kSize, kSize, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
  std::vector<uint8_t> pixels(kSize * kSize * 4);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint8_t>(i * 7);
  GpuTexture* source = Gpu_CreateTexture(&desc, pixels.data());
  GpuTextureDesc staging = {kSize, kSize, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
  GpuTexture* readBack = Gpu_CreateTexture(&staging, nullptr);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(readBack, nullptr);
  GpuBox box = {4, 2, 0, 8, 6, 1};
  Gpu_CopySubresourceRegion(nullptr, readBack, 0, 1, 3, 0, source, 0, &box);
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapTexture(readBack, 0, GPU_MAP_READ, &mapped));
  const uint8_t* out = static_cast<const uint8_t*>(mapped.data);
  // Row 3 + r, column 1 + c of the copy holds row 2 + r, column 4 + c of the source.
  for (uint32_t r = 0; r < 4; r++) {
    for (uint32_t c = 0; c < 4; c++) {
      EXPECT_EQ(memcmp(out + (3 + r) * mapped.rowPitch + (1 + c) * 4, &pixels[((2 + r) * kSize + 4 + c) * 4], 4), 0)
          << r << "," << c;
    }
  }
  Gpu_UnmapTexture(readBack, 0);
  Gpu_ReleaseTexture(readBack);
  Gpu_ReleaseTexture(source);
  bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (validated) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

// A volume texture takes every slice of its initial texels, and an update box only its own
// slices: read back through a staging copy of the whole volume.
TEST_F(VulkanDeviceTest, AVolumeTextureTakesEverySliceOfItsTexels) {
  constexpr uint32_t kSide = 4, kSlices = 3;
  GpuTextureDesc desc = {kSide, kSide, kSlices, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
  std::vector<uint8_t> texels(kSide * kSide * kSlices * 4);
  for (size_t i = 0; i < texels.size(); i++) texels[i] = static_cast<uint8_t>(i / (kSide * kSide * 4) * 40 + i % 7 + 1);
  GpuTexture* volume = Gpu_CreateTexture(&desc, texels.data());
  ASSERT_NE(volume, nullptr);
  // Slice 1 written again, rows 1 to 2 of it.
  std::vector<uint8_t> patch(kSide * 2 * 4, 200);
  const GpuBox box = {0, 1, 1, kSide, 3, 2};
  Gpu_UpdateTexture(nullptr, volume, 0, &box, patch.data(), kSide * 4);
  for (uint32_t y = 1; y < 3; y++) std::fill_n(&texels[((1 * kSide + y) * kSide) * 4], kSide * 4, 200);
  desc.bindFlags = GPU_TEXTURE_STAGING;
  GpuTexture* readBack = Gpu_CreateTexture(&desc, nullptr);
  ASSERT_NE(readBack, nullptr);
  Gpu_CopyResource(nullptr, readBack, volume);
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapTexture(readBack, 0, GPU_MAP_READ, &mapped));
  for (uint32_t z = 0; z < kSlices; z++) {
    for (uint32_t y = 0; y < kSide; y++) {
      const auto* row = static_cast<const uint8_t*>(mapped.data) + z * mapped.depthPitch + y * mapped.rowPitch;
      EXPECT_EQ(memcmp(row, &texels[((z * kSide + y) * kSide) * 4], kSide * 4), 0) << "slice " << z << ", row " << y;
    }
  }
  Gpu_UnmapTexture(readBack, 0);
  Gpu_ReleaseTexture(readBack);
  Gpu_ReleaseTexture(volume);
  ExpectQuietValidationLayers();
}

// A sampled texture mapped for a discarding write holds what was written from the unmap on, in
// the immediate context's order: a copy recorded between two writes keeps the first one. Reads
// and writes that keep the texels are not mapped.
TEST_F(VulkanDeviceTest, ASampledTextureMappedForADiscardingWriteTakesTheTexels) {
  GpuTextureDesc desc = {kSize, kSize, 1, 1, 1, GPU_FORMAT_R8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
  GpuTexture* texture = Gpu_CreateTexture(&desc, nullptr);
  ASSERT_NE(texture, nullptr);
  GpuMapped mapped;
  EXPECT_FALSE(Gpu_MapTexture(texture, 0, GPU_MAP_READ, &mapped));
  EXPECT_FALSE(Gpu_MapTexture(texture, 0, GPU_MAP_WRITE, &mapped));
  GpuTextureDesc staging = {kSize, kSize, 1, 1, 1, GPU_FORMAT_R8_UNORM, GPU_TEXTURE_STAGING};
  GpuTexture* copies[2] = {Gpu_CreateTexture(&staging, nullptr), Gpu_CreateTexture(&staging, nullptr)};
  ASSERT_NE(copies[0], nullptr);
  ASSERT_NE(copies[1], nullptr);
  std::vector<uint8_t> written[2];
  for (int w = 0; w < 2; w++) {
    written[w].resize(kSize * kSize);
    for (size_t i = 0; i < written[w].size(); i++) written[w][i] = static_cast<uint8_t>(i * (w ? 5 : 3) + w);
    ASSERT_TRUE(Gpu_MapTexture(texture, 0, GPU_MAP_WRITE_DISCARD, &mapped));
    ASSERT_GE(mapped.rowPitch, kSize);
    for (uint32_t y = 0; y < kSize; y++) {
      memcpy(static_cast<uint8_t*>(mapped.data) + y * mapped.rowPitch, &written[w][y * kSize], kSize);
    }
    Gpu_UnmapTexture(texture, 0);
    Gpu_CopyResource(nullptr, copies[w], texture);
  }
  for (int w = 0; w < 2; w++) {
    SCOPED_TRACE(w);
    ASSERT_TRUE(Gpu_MapTexture(copies[w], 0, GPU_MAP_READ, &mapped));
    int wrong = 0;
    for (uint32_t y = 0; y < kSize; y++) {
      wrong += memcmp(static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch, &written[w][y * kSize], kSize) != 0;
    }
    Gpu_UnmapTexture(copies[w], 0);
    EXPECT_EQ(wrong, 0);
    Gpu_ReleaseTexture(copies[w]);
  }
  Gpu_ReleaseTexture(texture);
  const bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (validated) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

// The copy compute shader of the skinning passes: 8-word records from resource slot 0 to
// unordered-access slot 0 at the byte offset of constant slot 1, as many as its count says.
struct ComputeCopy {
  GpuShader* shader;
  GpuBuffer* source;
  GpuView* sourceView;
  GpuBuffer* constants;
};

ComputeCopy MakeComputeCopy(const std::vector<uint32_t>& words) {
  const std::vector<uint32_t> code = ReadShader("blendshapes_copy_to_out.comp.spv");
  ComputeCopy c = {};
  if (code.empty()) return c;
  c.shader = Gpu_CreateShader(GPU_STAGE_COMPUTE, code.data(), code.size() * 4);
  c.source = Gpu_CreateBuffer(GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, static_cast<uint32_t>(words.size() * 4), words.data());
  c.sourceView = Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, c.source, 0, static_cast<uint32_t>(words.size()));
  c.constants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, 16, nullptr);
  return c;
}

void FreeComputeCopy(const ComputeCopy& c) {
  Gpu_ReleaseBuffer(c.constants);
  Gpu_ReleaseView(c.sourceView);
  Gpu_ReleaseBuffer(c.source);
  Gpu_ReleaseShader(c.shader);
}

void DispatchCopy(GpuCommandBuffer* cb, const ComputeCopy& c, GpuView* out, uint32_t records, uint32_t byteOffset) {
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapBuffer(cb, c.constants, GPU_MAP_WRITE_DISCARD, &mapped));
  const uint32_t values[4] = {records, 0, byteOffset, 0};
  memcpy(mapped.data, values, sizeof(values));
  Gpu_UnmapBuffer(cb, c.constants);
  Gpu_SetShader(cb, GPU_STAGE_COMPUTE, c.shader);
  Gpu_SetConstantBuffers(cb, GPU_STAGE_COMPUTE, 1, 1, &c.constants);
  Gpu_SetShaderResources(cb, GPU_STAGE_COMPUTE, 0, 1, &c.sourceView);
  Gpu_SetUnorderedAccessViews(cb, 0, 1, &out);
  Gpu_Dispatch(cb, (records + 63) / 64, 1, 1);
}

std::vector<uint32_t> ReadBackWords(GpuBuffer* buffer, uint32_t words) {
  GpuBuffer* staging = Gpu_CreateBuffer(GPU_BUFFER_STAGING, words * 4, nullptr);
  Gpu_CopyBufferRegion(nullptr, staging, 0, buffer, 0, words * 4);
  std::vector<uint32_t> out(words, 0xDEADBEEFu);
  GpuMapped mapped;
  if (Gpu_MapBuffer(nullptr, staging, GPU_MAP_READ, &mapped)) {
    memcpy(out.data(), mapped.data, words * 4);
    Gpu_UnmapBuffer(nullptr, staging);
  }
  Gpu_ReleaseBuffer(staging);
  return out;
}

// A dispatch reads its resource, unordered-access and constant slots: the records land exactly
// at the offset, the threads past the count write nothing. Two dispatches with their own
// constants keep them on the immediate context and on a deferred one executed later, where the
// constants were rewritten before either ran; the validation layers say nothing.
TEST_F(VulkanDeviceTest, AComputeShaderWritesABufferThatReadsBackExactly) {
  constexpr uint32_t kRecords = 70, kOutWords = 8 * 80;
  std::vector<uint32_t> words(8 * kRecords);
  for (uint32_t i = 0; i < words.size(); i++) words[i] = 0x9E3779B9u * (i + 1);
  const ComputeCopy copy = MakeComputeCopy(words);
  ASSERT_NE(copy.shader, nullptr);
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "immediate");
    const std::vector<uint32_t> zeros(kOutWords, 0);
    GpuBuffer* out = Gpu_CreateBuffer(GPU_BUFFER_RAW | GPU_BUFFER_VERTEX, kOutWords * 4, zeros.data());
    GpuView* outView = Gpu_CreateBufferView(GPU_VIEW_UNORDERED_ACCESS, out, 0, kOutWords);
    GpuCommandBuffer* cb = deferred ? Gpu_CreateCommandBuffer() : nullptr;
    DispatchCopy(cb, copy, outView, kRecords, 64);
    DispatchCopy(cb, copy, outView, 5, 2400);
    if (cb) {
      ASSERT_TRUE(Gpu_FinishCommandList(cb));
      Gpu_ExecuteCommandList(cb);
      Gpu_ReleaseCommandBuffer(cb);
    }
    const std::vector<uint32_t> got = ReadBackWords(out, kOutWords);
    for (uint32_t i = 0; i < kOutWords; i++) {
      const uint32_t expected = i >= 600                        ? words[i - 600]
                                : i >= 16 && i < 16 + words.size() ? words[i - 16]
                                                                   : 0;
      ASSERT_EQ(got[i], expected) << "word " << i;
    }
    Gpu_ClearState(nullptr);
    Gpu_ReleaseView(outView);
    Gpu_ReleaseBuffer(out);
  }
  FreeComputeCopy(copy);
  const bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (validated) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

// Dispatches follow one another without a barrier unless the second reads what the first wrote,
// writes what it read or writes what it wrote: those chains read back as the copies run in order,
// with a barrier between the two; copies between buffers of their own get none. Three buffers,
// the first holding the records; the first dispatch copies buffer 0 into buffer 1.
TEST_F(VulkanDeviceTest, DispatchesWaitForEachOtherOnlyWhereOneUsesWhatAnotherTouched) {
  constexpr uint32_t kRecords = 8, kWords = 8 * kRecords;
  std::vector<uint32_t> words(kWords);
  for (uint32_t i = 0; i < kWords; i++) words[i] = 0x85EBCA6Bu * (i + 7);
  const ComputeCopy copy = MakeComputeCopy(words);
  ASSERT_NE(copy.shader, nullptr);
  struct Case {
    const char* name;
    int from, to;  // the second dispatch's buffers
    bool waits;
  };
  const Case cases[] = {
      {"reads what the first wrote", 1, 2, true},
      {"writes what the first read", 2, 0, true},
      {"writes what the first wrote", 2, 1, true},
      {"touches nothing the first wrote", 0, 2, false},
  };
  for (const bool deferred : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (deferred ? ", deferred" : ", immediate"));
      std::vector<uint32_t> expected[3] = {words, std::vector<uint32_t>(kWords, 0), std::vector<uint32_t>(kWords, 0)};
      GpuBuffer* buffers[3];
      GpuView *reads[3], *writes[3];
      for (int i = 0; i < 3; i++) {
        buffers[i] = Gpu_CreateBuffer(GPU_BUFFER_RAW, kWords * 4, expected[i].data());
        reads[i] = Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, buffers[i], 0, kWords);
        writes[i] = Gpu_CreateBufferView(GPU_VIEW_UNORDERED_ACCESS, buffers[i], 0, kWords);
      }
      GpuCommandBuffer* cb = deferred ? Gpu_CreateCommandBuffer() : nullptr;
      ComputeCopy step = copy;
      step.sourceView = reads[0];
      DispatchCopy(cb, step, writes[1], kRecords, 0);
      expected[1] = expected[0];
      const uint64_t before = Gpu_GetBarrierCount();
      step.sourceView = reads[c.from];
      DispatchCopy(cb, step, writes[c.to], kRecords, 0);
      expected[c.to] = expected[c.from];
      EXPECT_EQ(Gpu_GetBarrierCount() > before, c.waits);
      if (cb) {
        ASSERT_TRUE(Gpu_FinishCommandList(cb));
        Gpu_ExecuteCommandList(cb);
        Gpu_ReleaseCommandBuffer(cb);
      }
      for (int i = 0; i < 3; i++) EXPECT_EQ(ReadBackWords(buffers[i], kWords), expected[i]) << "buffer " << i;
      Gpu_ClearState(nullptr);
      for (int i = 0; i < 3; i++) {
        Gpu_ReleaseView(writes[i]);
        Gpu_ReleaseView(reads[i]);
        Gpu_ReleaseBuffer(buffers[i]);
      }
    }
  }
  FreeComputeCopy(copy);
  ExpectQuietValidationLayers();
}

// A dispatch samples a texture in a resource slot and writes a texture in an unordered-access slot
// and a buffer: a chain of two copies, the second reading what the first wrote, leaves every
// texel exact in both, on the immediate context and on a deferred one, with no word from the
// validation layers. The odd size leaves threads past the edge that write nothing.
TEST_F(VulkanDeviceTest, AComputeShaderReadsAndWritesImages) {
  constexpr uint32_t kW = 13, kH = 9;
  const std::vector<uint32_t> code = ReadShader("fill.comp.spv");
  ASSERT_FALSE(code.empty());
  GpuShader* shader = Gpu_CreateShader(GPU_STAGE_COMPUTE, code.data(), code.size() * 4);
  ASSERT_NE(shader, nullptr);
  std::vector<uint32_t> texels(kW * kH);
  for (uint32_t i = 0; i < texels.size(); i++) texels[i] = 0x9E3779B9u * (i + 1);
  const GpuTextureDesc sourceDesc = {kW, kH, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
  const GpuTextureDesc imageDesc = {kW, kH, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM,
                                    GPU_TEXTURE_SHADER_RESOURCE | GPU_TEXTURE_UNORDERED_ACCESS};
  const GpuTextureDesc stagingDesc = {kW, kH, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
  GpuTexture* source = Gpu_CreateTexture(&sourceDesc, texels.data());
  GpuView* sourceView = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, source, GPU_FORMAT_UNKNOWN);
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "immediate");
    GpuTexture* images[2];
    GpuView *reads[2], *writes[2];
    for (int i = 0; i < 2; i++) {
      images[i] = Gpu_CreateTexture(&imageDesc, nullptr);
      reads[i] = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, images[i], GPU_FORMAT_UNKNOWN);
      writes[i] = Gpu_CreateTextureView(GPU_VIEW_UNORDERED_ACCESS, images[i], GPU_FORMAT_UNKNOWN);
      ASSERT_NE(writes[i], nullptr);
    }
    GpuBuffer* packed = Gpu_CreateBuffer(GPU_BUFFER_RAW, kW * kH * 4, nullptr);
    GpuView* packedView = Gpu_CreateBufferView(GPU_VIEW_UNORDERED_ACCESS, packed, 0, kW * kH);
    GpuTexture* staging = Gpu_CreateTexture(&stagingDesc, nullptr);
    GpuCommandBuffer* cb = deferred ? Gpu_CreateCommandBuffer() : nullptr;
    Gpu_SetShader(cb, GPU_STAGE_COMPUTE, shader);
    GpuView* const inputs[2] = {sourceView, reads[0]};
    for (int pass = 0; pass < 2; pass++) {
      GpuView* const outputs[2] = {packedView, writes[pass]};
      Gpu_SetShaderResources(cb, GPU_STAGE_COMPUTE, 0, 1, &inputs[pass]);
      Gpu_SetUnorderedAccessViews(cb, 0, 2, outputs);
      Gpu_Dispatch(cb, (kW + 7) / 8, (kH + 7) / 8, 1);
    }
    Gpu_CopyResource(cb, staging, images[1]);
    if (cb) {
      ASSERT_TRUE(Gpu_FinishCommandList(cb));
      Gpu_ExecuteCommandList(cb);
      Gpu_ReleaseCommandBuffer(cb);
    }
    const std::vector<uint32_t> words = ReadBackWords(packed, kW * kH);
    GpuMapped mapped;
    ASSERT_TRUE(Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped));
    for (uint32_t y = 0; y < kH; y++) {
      for (uint32_t x = 0; x < kW; x++) {
        uint32_t texel;
        memcpy(&texel, static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch + 4 * x, 4);
        ASSERT_EQ(words[y * kW + x], texels[y * kW + x]) << "buffer word " << x << "," << y;
        ASSERT_EQ(texel, texels[y * kW + x]) << "image texel " << x << "," << y;
      }
    }
    Gpu_UnmapTexture(staging, 0);
    Gpu_ClearState(nullptr);
    Gpu_ReleaseTexture(staging);
    Gpu_ReleaseView(packedView);
    Gpu_ReleaseBuffer(packed);
    for (int i = 0; i < 2; i++) {
      Gpu_ReleaseView(writes[i]);
      Gpu_ReleaseView(reads[i]);
      Gpu_ReleaseTexture(images[i]);
    }
  }
  Gpu_ReleaseView(sourceView);
  Gpu_ReleaseTexture(source);
  Gpu_ReleaseShader(shader);
  const bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (!validated) GTEST_SKIP() << "the Vulkan validation layers are not installed";
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// One dispatch samples every resource slot and writes every unordered-access slot as images:
// each of the 8 inputs holds its own value and each of the 6 outputs the values of three
// neighbouring inputs, so a dropped or swapped binding shows in the texels read back.
TEST_F(VulkanDeviceTest, ADispatchBindsEveryImageSlot) {
  static_assert(GPU_VK_COMPUTE_SAMPLED_IMAGES == 8 && GPU_VK_COMPUTE_STORAGE_IMAGES == 6, "the shader's bindings");
  constexpr uint32_t kW = 4, kH = 4;
  const std::vector<uint32_t> code = ReadShader("slots.comp.spv");
  ASSERT_FALSE(code.empty());
  GpuShader* shader = Gpu_CreateShader(GPU_STAGE_COMPUTE, code.data(), code.size() * 4);
  ASSERT_NE(shader, nullptr);
  const GpuTextureDesc inputDesc = {kW, kH, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
  const GpuTextureDesc outputDesc = {kW, kH, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM,
                                     GPU_TEXTURE_SHADER_RESOURCE | GPU_TEXTURE_UNORDERED_ACCESS};
  const GpuTextureDesc stagingDesc = {kW, kH, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
  GpuTexture* inputs[8];
  GpuView* inputViews[8];
  for (uint32_t i = 0; i < 8; i++) {
    const std::vector<uint32_t> texels(kW * kH, 0xFF000000u | (10 + 30 * i));
    inputs[i] = Gpu_CreateTexture(&inputDesc, texels.data());
    inputViews[i] = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, inputs[i], GPU_FORMAT_UNKNOWN);
  }
  GpuTexture* outputs[6];
  GpuView* outputViews[6];
  for (int j = 0; j < 6; j++) {
    outputs[j] = Gpu_CreateTexture(&outputDesc, nullptr);
    outputViews[j] = Gpu_CreateTextureView(GPU_VIEW_UNORDERED_ACCESS, outputs[j], GPU_FORMAT_UNKNOWN);
    ASSERT_NE(outputViews[j], nullptr);
  }
  Gpu_SetShader(nullptr, GPU_STAGE_COMPUTE, shader);
  Gpu_SetShaderResources(nullptr, GPU_STAGE_COMPUTE, 0, 8, inputViews);
  Gpu_SetUnorderedAccessViews(nullptr, 0, 6, outputViews);
  Gpu_Dispatch(nullptr, 1, 1, 1);
  GpuTexture* staging = Gpu_CreateTexture(&stagingDesc, nullptr);
  for (uint32_t j = 0; j < 6; j++) {
    SCOPED_TRACE(testing::Message() << "output " << j);
    Gpu_CopyResource(nullptr, staging, outputs[j]);
    GpuMapped mapped;
    ASSERT_TRUE(Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped));
    uint32_t texel;
    memcpy(&texel, static_cast<const uint8_t*>(mapped.data) + (kH - 1) * mapped.rowPitch + 4 * (kW - 1), 4);
    Gpu_UnmapTexture(staging, 0);
    const uint32_t expected = 0xFF000000u | (10 + 30 * j) | (10 + 30 * (j + 1)) << 8 | (10 + 30 * (j + 2)) << 16;
    EXPECT_EQ(texel, expected) << std::hex << texel;
  }
  Gpu_ClearState(nullptr);
  Gpu_ReleaseTexture(staging);
  for (int j = 0; j < 6; j++) {
    Gpu_ReleaseView(outputViews[j]);
    Gpu_ReleaseTexture(outputs[j]);
  }
  for (int i = 0; i < 8; i++) {
    Gpu_ReleaseView(inputViews[i]);
    Gpu_ReleaseTexture(inputs[i]);
  }
  Gpu_ReleaseShader(shader);
  const bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (validated) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

// An indirect draw takes its counts from a buffer a compute shader wrote: six indices cover the
// target, an index count of 0 leaves it as it was.
// What the indirect draws below share: the 2-D quad program over a white image, and an argument
// buffer of `words` written by a compute shader.
struct IndirectDrawKit {
  QuadProgram program;
  GpuTexture* image;
  GpuView* imageView;
  ComputeCopy copy;
  GpuBuffer* args;
  GpuView* argsView;
};

IndirectDrawKit MakeIndirectDrawKit(const std::vector<uint32_t>& words) {
  IndirectDrawKit k = {};
  k.program = MakeQuadProgram("tess2d.frag.spv");
  const uint8_t white[4] = {255, 255, 255, 255};
  const GpuTextureDesc whiteDesc = {1, 1, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
  k.image = Gpu_CreateTexture(&whiteDesc, white);
  k.imageView = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, k.image, GPU_FORMAT_UNKNOWN);
  k.copy = MakeComputeCopy(words);
  if (!k.copy.shader) return k;
  const uint32_t bytes = static_cast<uint32_t>(words.size() * 4);
  k.args = Gpu_CreateBuffer(GPU_BUFFER_RAW, bytes, nullptr);
  k.argsView = Gpu_CreateBufferView(GPU_VIEW_UNORDERED_ACCESS, k.args, 0, bytes / 4);
  DispatchCopy(nullptr, k.copy, k.argsView, bytes / 32, 0);  // 32-byte records
  return k;
}

// Draws the indexed vertices into a fresh target cleared orange by the kit's arguments at
// `offset`; the pixels read back judged by ok(x, y, RGBA bytes).
template <class Ok>
std::string DrawIndirect(const IndirectDrawKit& k, GpuBuffer* vb, GpuBuffer* ib, uint32_t offset, Ok ok,
                         GpuFormat indexFormat = GPU_FORMAT_R16_UINT) {
  Target t = MakeTarget();
  const float orange[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  Gpu_ClearRenderTargetView(nullptr, t.view, orange);
  BindQuadProgram(k.program, vb, t.view);
  Gpu_SetIndexBuffer(nullptr, ib, indexFormat, 0);
  Gpu_SetShaderResources(nullptr, GPU_STAGE_PIXEL, 0, 1, &k.imageView);
  Gpu_DrawIndexedInstancedIndirect(nullptr, k.args, offset);
  Gpu_CopyResource(nullptr, t.readBack, t.texture);
  std::string result = CheckPixelsBy(t.readBack, ok);
  Gpu_ClearState(nullptr);
  FreeTarget(t);
  return result;
}

// Frees the kit and the device; what the validation layers said is checked.
void EndIndirectDraws(const IndirectDrawKit& k) {
  Gpu_ReleaseView(k.argsView);
  Gpu_ReleaseBuffer(k.args);
  FreeComputeCopy(k.copy);
  Gpu_ReleaseView(k.imageView);
  Gpu_ReleaseTexture(k.image);
  FreeQuadProgram(k.program);
  const bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  if (validated) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

// The green triangle the patch draws cut, in clip space; the vertex program turns y over, so the
// first edge lies along the picture's bottom.
void MakePatchTriangle(GpuBuffer** vb, GpuBuffer** ib) {
  const uint32_t green = 0xFF00FF00u;
  const QuadVertex vertices[3] = {{{-0.8f, -0.8f, 0, 1}, green, {0, 0}}, {{0.8f, -0.8f, 0, 1}, green, {0, 0}},
                                  {{0.0f, 0.8f, 0, 1}, green, {0, 0}}};
  const uint16_t indices[3] = {0, 1, 2};
  *vb = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(vertices), vertices);
  *ib = Gpu_CreateBuffer(GPU_BUFFER_INDEX, sizeof(indices), indices);
}

// The hull and domain programs `name`.tesc and `name`.tese; false when either file is missing,
// and both null when the device makes no tessellation shaders.
bool MakePatchShaders(const std::string& name, GpuShader** hull, GpuShader** domain) {
  const std::vector<uint32_t> tesc = ReadShader((name + ".tesc.spv").c_str());
  const std::vector<uint32_t> tese = ReadShader((name + ".tese.spv").c_str());
  if (tesc.empty() || tese.empty()) return false;
  *hull = Gpu_CreateShader(GPU_STAGE_HULL, tesc.data(), tesc.size() * 4);
  *domain = Gpu_CreateShader(GPU_STAGE_DOMAIN, tese.data(), tese.size() * 4);
  return true;
}

TEST_F(VulkanDeviceTest, AnIndirectDrawReadsTheArgumentsAComputeShaderWrote) {
  // Two argument records: indexed arguments (count, instances, first, base, first instance).
  const IndirectDrawKit kit = MakeIndirectDrawKit({6, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
  ASSERT_NE(kit.program.layout, nullptr);
  ASSERT_NE(kit.copy.shader, nullptr);
  const uint32_t green = 0xFF00FF00u;  // R8G8B8A8: (0, 255, 0, 255)
  const QuadVertex vertices[6] = {{{-1, -1, 0, 1}, green, {0, 0}}, {{3, -1, 0, 1}, green, {0, 0}}, {{-1, 3, 0, 1}, green, {0, 0}},
                              {{-1, -1, 0, 1}, green, {0, 0}}, {{-1, 3, 0, 1}, green, {0, 0}}, {{3, -1, 0, 1}, green, {0, 0}}};
  const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
  GpuBuffer* vb = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(vertices), vertices);
  GpuBuffer* ib = Gpu_CreateBuffer(GPU_BUFFER_INDEX, sizeof(indices), indices);
  struct Case {
    uint32_t offset;
    uint8_t expected[4];
  };
  const Case cases[] = {{0, {0, 255, 0, 255}}, {32, {255, 128, 64, 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(DrawIndirect(kit, vb, ib, c.offset,
                           [&](uint32_t, uint32_t, const uint8_t* p) { return memcmp(p, c.expected, 4) == 0; }),
              "");
  }
  Gpu_ReleaseBuffer(ib);
  Gpu_ReleaseBuffer(vb);
  EndIndirectDraws(kit);
}

// 32-bit indices name vertices past 65535: six of them draw the left half's quad from vertices
// 65536 on. Read as 16-bit, the same bytes name vertices 0 and 1 over and over, all at one
// point, and draw nothing. The same buffer drawn with each size in turn is bound again each time.
TEST_F(VulkanDeviceTest, A32BitIndexDrawDrawsTheTrianglesItsIndicesName) {
  const IndirectDrawKit kit = MakeIndirectDrawKit({6, 1, 0, 0, 0, 0, 0, 0});
  ASSERT_NE(kit.program.layout, nullptr);
  ASSERT_NE(kit.copy.shader, nullptr);
  constexpr uint32_t kFirst = 65536;
  const uint32_t green = 0xFF00FF00u;
  std::vector<QuadVertex> vertices(kFirst + 6, QuadVertex{{0.5f, 0.5f, 0, 1}, green, {0, 0}});
  const float corners[6][2] = {{-1, -1}, {0, -1}, {-1, 1}, {-1, 1}, {0, -1}, {0, 1}};
  for (uint32_t i = 0; i < 6; i++) vertices[kFirst + i] = {{corners[i][0], corners[i][1], 0, 1}, green, {0, 0}};
  GpuBuffer* vb = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, static_cast<uint32_t>(vertices.size() * sizeof(QuadVertex)),
                                   vertices.data());
  uint32_t indices[6];
  for (uint32_t i = 0; i < 6; i++) indices[i] = kFirst + i;
  GpuBuffer* ib = Gpu_CreateBuffer(GPU_BUFFER_INDEX, sizeof(indices), indices);
  const uint8_t greenBytes[4] = {0, 255, 0, 255}, orangeBytes[4] = {255, 128, 64, 255};
  struct Case {
    GpuFormat format;
    const uint8_t* left;
  };
  const Case cases[] = {{GPU_FORMAT_R32_UINT, greenBytes}, {GPU_FORMAT_R16_UINT, orangeBytes},
                        {GPU_FORMAT_R32_UINT, greenBytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(DrawIndirect(
                  kit, vb, ib, 0,
                  [&](uint32_t x, uint32_t, const uint8_t* p) { return memcmp(p, x < kSize / 2 ? c.left : orangeBytes, 4) == 0; },
                  c.format),
              "");
  }
  Gpu_ReleaseBuffer(ib);
  Gpu_ReleaseBuffer(vb);
  EndIndirectDraws(kit);
}

// A patch draw: hull and domain shaders join the pipeline and the draw's primitives become
// patches of the hull shader's three control points, cut into 16 segments an edge; the domain
// shader bows each edge out by 0.3 of its middle's distance from the patch's middle, which only
// a cut edge can show. The arguments come from a compute shader, as the tessellated world
// surfaces' do. Drawn without the two shaders the same triangle keeps its straight edge.
TEST_F(VulkanDeviceTest, APatchDrawCutsItsEdgesWithTheArgumentsAComputeShaderWrote) {
  const IndirectDrawKit kit = MakeIndirectDrawKit({3, 1, 0, 0, 0, 0, 0, 0});
  ASSERT_NE(kit.program.layout, nullptr);
  ASSERT_NE(kit.copy.shader, nullptr);
  GpuShader *hull = nullptr, *domain = nullptr;
  ASSERT_TRUE(MakePatchShaders("patch_bulge", &hull, &domain));
  if (!hull || !domain) {
    EndIndirectDraws(kit);
    GTEST_SKIP() << "the device has no tessellation shaders";
  }
  // A program that declares no patch is no hull shader.
  const std::vector<uint32_t> vert = ReadShader("code_quad.vert.spv");
  EXPECT_EQ(Gpu_CreateShader(GPU_STAGE_HULL, vert.data(), vert.size() * 4), nullptr);
  GpuBuffer *vb = nullptr, *ib = nullptr;
  MakePatchTriangle(&vb, &ib);
  const uint8_t greenBytes[4] = {0, 255, 0, 255}, orangeBytes[4] = {255, 128, 64, 255};
  struct Case {
    bool patches;
    const uint8_t* belowTheEdge;  // pixels 7 and 8 of row 14, just past the straight edge's middle
  };
  const Case cases[] = {{true, greenBytes}, {false, orangeBytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patches);
    Gpu_SetShader(nullptr, GPU_STAGE_HULL, c.patches ? hull : nullptr);
    Gpu_SetShader(nullptr, GPU_STAGE_DOMAIN, c.patches ? domain : nullptr);
    EXPECT_EQ(DrawIndirect(kit, vb, ib, 0,
                           [&](uint32_t x, uint32_t y, const uint8_t* p) {
                             if (y == 14 && (x == 7 || x == 8)) return memcmp(p, c.belowTheEdge, 4) == 0;
                             if (y == 8 && x == 8) return memcmp(p, greenBytes, 4) == 0;  // inside either way
                             if (x == 0 || x == 15 || y == 0) return memcmp(p, orangeBytes, 4) == 0;
                             return true;
                           }),
              "");
  }
  Gpu_ReleaseBuffer(ib);
  Gpu_ReleaseBuffer(vb);
  Gpu_ReleaseShader(domain);
  Gpu_ReleaseShader(hull);
  EndIndirectDraws(kit);
}

// A patch draw reads the tessellation stages' own bindings: hull constant slots 5 and 8 and
// hull resource slot 0 give the cut level together (slot 8 unbound reads 0: the patch is not
// drawn), and domain constant slot 0 picks the float of domain resource slot 0 that moves the
// patch right (that resource unbound reads 0: no move). The validation layers say nothing.
TEST_F(VulkanDeviceTest, APatchDrawReadsItsHullAndDomainConstantsAndBuffers) {
  const IndirectDrawKit kit = MakeIndirectDrawKit({3, 1, 0, 0, 0, 0, 0, 0});
  ASSERT_NE(kit.program.layout, nullptr);
  ASSERT_NE(kit.copy.shader, nullptr);
  GpuShader *hull = nullptr, *domain = nullptr;
  ASSERT_TRUE(MakePatchShaders("patch_slots", &hull, &domain));
  if (!hull || !domain) {
    EndIndirectDraws(kit);
    GTEST_SKIP() << "the device has no tessellation shaders";
  }
  const float scale[4] = {16.0f, 0, 0, 0};
  const uint32_t level[4] = {1, 0, 0, 0};
  const float hullFactor[4] = {1.0f, 0, 0, 0};
  const float shifts[4] = {0.0f, 1.0f, 0, 0};  // clip units: 1.0 is half the target, 8 pixels
  GpuBuffer* slot5 = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_IMMUTABLE, sizeof(scale), scale);
  GpuBuffer* slot8 = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_IMMUTABLE, sizeof(level), level);
  GpuBuffer* hullRaw = Gpu_CreateBuffer(GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, sizeof(hullFactor), hullFactor);
  GpuBuffer* domainRaw = Gpu_CreateBuffer(GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, sizeof(shifts), shifts);
  GpuView* hullView = Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, hullRaw, 0, 4);
  GpuView* domainView = Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, domainRaw, 0, 4);
  GpuBuffer* picks[2];
  for (uint32_t i = 0; i < 2; i++) {
    const uint32_t pick[4] = {i, 0, 0, 0};
    picks[i] = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_IMMUTABLE, sizeof(pick), pick);
  }
  GpuBuffer *vb = nullptr, *ib = nullptr;
  MakePatchTriangle(&vb, &ib);
  const uint8_t greenBytes[4] = {0, 255, 0, 255}, orangeBytes[4] = {255, 128, 64, 255};
  struct Case {
    const char* name;
    bool slot8Bound;
    uint32_t pick;
    bool domainResourceBound;
    const uint8_t* middle;  // pixel 8, 8: inside the patch where it stands
    const uint8_t* right;   // pixel 14, 8: inside it once moved right
  };
  const Case cases[] = {{"every binding", true, 0, true, greenBytes, orangeBytes},
                        {"moved", true, 1, true, orangeBytes, greenBytes},
                        {"no hull slot 8", false, 0, true, orangeBytes, orangeBytes},
                        {"no domain resource", true, 1, false, greenBytes, orangeBytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gpu_SetShader(nullptr, GPU_STAGE_HULL, hull);
    Gpu_SetShader(nullptr, GPU_STAGE_DOMAIN, domain);
    Gpu_SetConstantBuffers(nullptr, GPU_STAGE_HULL, 5, 1, &slot5);
    GpuBuffer* eighth = c.slot8Bound ? slot8 : nullptr;
    Gpu_SetConstantBuffers(nullptr, GPU_STAGE_HULL, 8, 1, &eighth);
    Gpu_SetShaderResources(nullptr, GPU_STAGE_HULL, 0, 1, &hullView);
    Gpu_SetConstantBuffers(nullptr, GPU_STAGE_DOMAIN, 0, 1, &picks[c.pick]);
    GpuView* shift = c.domainResourceBound ? domainView : nullptr;
    Gpu_SetShaderResources(nullptr, GPU_STAGE_DOMAIN, 0, 1, &shift);
    EXPECT_EQ(DrawIndirect(kit, vb, ib, 0,
                           [&](uint32_t x, uint32_t y, const uint8_t* p) {
                             if (y == 8 && x == 8) return memcmp(p, c.middle, 4) == 0;
                             if (y == 8 && x == 14) return memcmp(p, c.right, 4) == 0;
                             if (x == 0 || y == 0) return memcmp(p, orangeBytes, 4) == 0;
                             return true;
                           }),
              "");
  }
  for (GpuBuffer* b : {ib, vb, picks[1], picks[0]}) Gpu_ReleaseBuffer(b);
  Gpu_ReleaseView(domainView);
  Gpu_ReleaseView(hullView);
  for (GpuBuffer* b : {domainRaw, hullRaw, slot8, slot5}) Gpu_ReleaseBuffer(b);
  Gpu_ReleaseShader(domain);
  Gpu_ReleaseShader(hull);
  EndIndirectDraws(kit);
}

// A window's presents wait for the vertical blank when the swap interval asks for it (FIFO) and
// show the frame at once for an interval of 0 (immediate, or mailbox where only that is
// offered); a change of interval makes the swap chain again in the other mode.
// The per-pass GPU times: passes marked on the immediate context, frames ended by presents; the
// report, written again as frames are read and once more when the device goes, lists each label
// once however often it was marked, and the passes add up to the frame.
TEST(VulkanPassTimesTest, MarkedPassesAreTimedByLabelAndAddUpToTheFrame) {
  const std::string path = ::testing::TempDir() + "gpu_pass_times.txt";
  remove(path.c_str());
  setenv("Q7_GPU_PASS_TIMES", path.c_str(), 1);
  const bool made = Gpu_CreateDevice(GPU_BACKEND_VULKAN);
  unsetenv("Q7_GPU_PASS_TIMES");
  if (!made) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
  Target t = MakeTarget();
  GpuSwapChainDesc desc = {64, 64, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
  GpuSwapChain* chain = Gpu_CreateSwapChain(&desc);
  ASSERT_NE(chain, nullptr);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const int presents = 70;
  for (int frame = 0; frame < presents; frame++) {
    char label[32];
    snprintf(label, sizeof(label), "clears");  // a label that does not outlive the call
    Gpu_MarkPass(label);
    for (int i = 0; i < 4; i++) Gpu_ClearRenderTargetView(nullptr, t.view, grey);
    memset(label, 0, sizeof(label));
    Gpu_MarkPass("copy");
    Gpu_CopyResource(nullptr, t.readBack, t.texture);
    Gpu_MarkPass("clears");
    Gpu_ClearRenderTargetView(nullptr, t.view, grey);
    ASSERT_EQ(Gpu_Present(chain, 0, false), GPU_OK);
  }
  Gpu_ReleaseSwapChain(chain);
  FreeTarget(t);
  ExpectQuietValidationLayers();
  Gpu_DestroyDevice();

  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr) << "no report at " << path;
  unsigned long long frames = 0;
  double frameMs = -1;
  ASSERT_EQ(fscanf(f, "frames %llu, GPU ms a frame %lf\n", &frames, &frameMs), 2);
  std::vector<std::string> labels;
  double sum = 0, ms = 0, share = 0;
  char name[64];
  while (fscanf(f, " %lf ms %lf %% %63[^\n]", &ms, &share, name) == 3) {
    EXPECT_GE(ms, 0.0) << name;
    sum += ms;
    labels.push_back(name);
  }
  fclose(f);
  EXPECT_GT(frames, 0u);
  EXPECT_LE(frames, static_cast<unsigned long long>(presents));
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"clears", "copy"}));
  EXPECT_GT(frameMs, 0.0);
  EXPECT_NEAR(sum, frameMs, 0.002 + frameMs * 1e-3);
}

TEST(VulkanPassTimesTest, WithoutTheSettingMarksWriteNothing) {
  const std::string path = ::testing::TempDir() + "gpu_pass_times_unset.txt";
  remove(path.c_str());
  unsetenv("Q7_GPU_PASS_TIMES");
  if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
  GpuSwapChainDesc desc = {64, 64, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
  GpuSwapChain* chain = Gpu_CreateSwapChain(&desc);
  ASSERT_NE(chain, nullptr);
  for (int frame = 0; frame < 8; frame++) {
    Gpu_MarkPass("clears");
    EXPECT_EQ(Gpu_Present(chain, 0, false), GPU_OK);
  }
  Gpu_ReleaseSwapChain(chain);
  ExpectQuietValidationLayers();
  Gpu_DestroyDevice();
  EXPECT_EQ(fopen(path.c_str(), "r"), nullptr);
}

TEST(VulkanSwapChainXvfbTest, TheSwapIntervalChoosesWhetherPresentsWaitForTheVerticalBlank) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  q7test::XvfbServer server(320, 240);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.Display().c_str(), 1);
  if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
  void* window = Plat_WindowCreate("q7 interval", 0, 0, 64, 48);
  ASSERT_NE(window, nullptr);
  GpuSwapChainDesc desc = {64, 48, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, window};
  GpuSwapChain* chain = Gpu_CreateSwapChain(&desc);
  ASSERT_NE(chain, nullptr);
  const auto waitsForBlank = [&](uint32_t interval) {
    EXPECT_EQ(Gpu_Present(chain, interval, false), GPU_OK);
    return GpuVk_GetPresentMode(chain) == VK_PRESENT_MODE_FIFO_KHR;
  };
  struct Case {
    uint32_t interval;
    bool waits;
  } const cases[] = {{1, true}, {0, false}, {4, true}, {2, true}, {0, false}};
  for (const Case& c : cases) EXPECT_EQ(waitsForBlank(c.interval), c.waits) << "interval " << c.interval;
  Gpu_ReleaseSwapChain(chain);
  Plat_WindowDestroy(window);
  ExpectQuietValidationLayers();
  unsetenv("DISPLAY");
}

}  // namespace
