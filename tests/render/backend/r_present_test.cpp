#include "render/backend/r_present.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_capture.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_fence.h"
#include "render/backend/r_init.h"
#include "render/backend/r_screen_tiling.h"
#include "support/render_recording_fixture.h"

namespace {

struct PresentCall {
  uint32_t interval;
  bool testOnly;
};
std::vector<PresentCall> g_calls;
std::vector<GpuResult> g_results;  // answered in order, then GPU_OK

GpuResult ScriptedPresent(GpuSwapChain*, uint32_t interval, bool testOnly) {
  g_calls.push_back({interval, testOnly});
  if (g_calls.size() <= g_results.size()) return g_results[g_calls.size() - 1];
  return GPU_OK;
}

class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_results.clear();
    q7test::PrepareRendererSettings();
    R_SetPresentFunctionForTest(ScriptedPresent);
    R_SetPresentSwapChainForTest(reinterpret_cast<GpuSwapChain*>(&fakeSwapChain));
    R_SetPresentSkipCount(0);
    // Leaves no occluded mark from a test before.
    R_PresentFrame();
    g_calls.clear();
  }
  void TearDown() override {
    R_SetPresentFunctionForTest(nullptr);
    R_SetPresentSwapChainForTest(nullptr);
    Dvar_Shutdown();
  }
  int fakeSwapChain = 0;
};

// A player's frames wait for the vertical blank unless the setting says otherwise; a change
// shows at the next present, clamped to the intervals a device offers.
TEST_F(PresentTest, TheSwapIntervalSettingIsPresentedClampedToTheDevicesRange) {
  R_PresentFrame();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].interval, 1u) << "the default";
  const struct {
    const char* value;
    uint32_t presented;
  } cases[] = {{"7", 4}, {"4", 4}, {"0", 0}, {"-3", 0}, {"2", 2}};
  for (const auto& c : cases) {
    g_calls.clear();
    Dvar_SetCommandByName("r_swapInterval", c.value);
    EXPECT_EQ(Dvar_GetIntByHash(Dvar_HashName("r_swapInterval")), atoi(c.value)) << "kept as set";
    R_PresentFrame();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].interval, c.presented) << c.value;
  }
}

TEST_F(PresentTest, AnOccludedWindowIsOnlyTestedUntilItShowsAgain) {
  g_results = {GPU_OCCLUDED, GPU_OCCLUDED, GPU_OCCLUDED, GPU_OK, GPU_OK};
  for (int i = 0; i < 5; i++) R_PresentFrame();
  ASSERT_EQ(g_calls.size(), 5u);
  const bool testOnly[5] = {false, true, true, true, false};
  for (int i = 0; i < 5; i++) EXPECT_EQ(g_calls[i].testOnly, testOnly[i]) << i;
  EXPECT_FALSE(R_WasPresentOccluded());
}

TEST_F(PresentTest, ReCreatedResourcesSkipAPresentAndNoSwapChainPresentsNothing) {
  uint32_t before = R_GetPresentCount();
  R_SetPresentSkipCount(1);
  R_PresentFrame();
  R_PresentFrame();
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(R_GetPresentCount(), before + 1);
  R_SetPresentSwapChainForTest(nullptr);
  R_PresentFrame();
  EXPECT_EQ(g_calls.size(), 1u);
}

// The transient index stream starts again after every present, a skipped one too.
TEST_F(PresentTest, EveryPresentStartsTheTransientIndicesAgain) {
  GfxIndexStream* indices = R_GetTransientIndexStream();
  const uint32_t skips[] = {0, 1};
  for (uint32_t skip : skips) {
    indices->used = 300;
    R_SetPresentSkipCount(skip);
    R_PresentFrame();
    EXPECT_EQ(indices->used, 0u) << "skip count " << skip;
  }
}

TEST_F(PresentTest, AFailingPresentIsFatalAndGivesTheDeviceBack) {
  R_CreateDeviceMutex();
  g_results = {GPU_ERROR};
  bool failed = false;
  {
    ComErrorJumpPoint jumpPoint;
    try {
      R_PresentFrame();
    } catch (const ComErrorJump&) {
      failed = true;
      EXPECT_EQ(strncmp(Com_GetErrorText(), "IDXGISwapChain::Present failed: ", 32), 0) << Com_GetErrorText();
      Com_ResetErrorState();
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(R_GetDeviceLockCount(), 0u);
  EXPECT_EQ(R_GetDeviceLockOwner(), R_DEVICE_LOCK_NO_OWNER);
}

// Thirty-two fences in a ring on the Vulkan device: the thirty-third reuses the first query,
// which the GPU has not passed yet (nothing was submitted since it was ended), and returns only
// once it has: the commands pending before it went out, so the second query is passed too.
TEST(GpuFenceTest, TheThirtyThirdFenceWaitsForTheFirst) {
  if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
  GpuQuery* queries[R_EVENT_QUERY_COUNT];
  for (GpuQuery*& q : queries) q = Gpu_CreateQuery(GPU_QUERY_EVENT);
  R_SetFenceQueries(queries);
  GpuQuery* issued[R_EVENT_QUERY_COUNT + 1];
  for (GpuQuery*& q : issued) {
    if (&q == &issued[R_EVENT_QUERY_COUNT]) {
      uint64_t done = 0;
      EXPECT_EQ(Gpu_GetQueryData(queries[0], &done), GPU_NOT_READY);
      EXPECT_EQ(Gpu_GetQueryData(queries[1], &done), GPU_NOT_READY);
    }
    R_IssueGpuFence(&q);
  }
  for (int i = 0; i < R_EVENT_QUERY_COUNT; i++) EXPECT_EQ(issued[i], queries[i]) << i;
  EXPECT_EQ(issued[R_EVENT_QUERY_COUNT], queries[0]);
  uint64_t done = 0;
  EXPECT_EQ(Gpu_GetQueryData(queries[1], &done), GPU_OK);
  R_SetFenceQueries(nullptr);
  for (GpuQuery* q : queries) Gpu_ReleaseQuery(q);
  Gpu_DestroyDevice();
}

// While the screen is tiled for a screenshot the present hands its back buffer to the capture:
// the consumer reads the frame's texels on its own thread and nothing is shown; the first present
// after the tiling ends only releases the capture's staging texture; the next one shows again.
class PresentCaptureTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    g_calls.clear();
    g_results.clear();
    R_SetPresentFunctionForTest(ScriptedPresent);
    GfxWindowTarget* window = R_GetWindowTarget(0);
    window->bufferWidth = 4;
    window->bufferHeight = 2;
    GpuSwapChainDesc desc = {4, 2, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
    swapChain = Gpu_CreateSwapChain(&desc);
    ASSERT_NE(swapChain, nullptr);
    R_SetPresentSwapChainForTest(swapChain);
  }
  void TearDown() override {
    const GfxScreenTiling off = {false, 1, 1, 0, 0};
    R_SetScreenTilingForTest(&off);
    R_ReleaseCaptureStaging();
    R_SetPresentFunctionForTest(nullptr);
    R_SetPresentSwapChainForTest(nullptr);
    if (swapChain) Gpu_ReleaseSwapChain(swapChain);
    *R_GetWindowTarget(0) = {};
    RecordingDeviceTest::TearDown();
  }
  GpuSwapChain* swapChain = nullptr;
};

TEST_F(PresentCaptureTest, ATiledScreenshotTakesTheBackBufferInsteadOfThePresent) {
  GpuView* view =
      Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, Gpu_GetSwapChainBuffer(swapChain, 0), GPU_FORMAT_UNKNOWN);
  const float colour[4] = {1.0f, 0.0f, 0.2f, 1.0f};  // bytes 255, 0, 51, 255
  Gpu_ClearRenderTargetView(nullptr, view, colour);
  Gpu_ReleaseView(view);
  const GfxScreenTiling tiled = {true, 2, 2, 0, 0};
  R_SetScreenTilingForTest(&tiled);
  std::vector<uint8_t> seen;
  uint32_t width = 0, height = 0;
  std::thread consumer([&] {
    uint32_t pitch = 0;
    const uint8_t* texels = R_WaitForCapture(10000, &width, &height, &pitch);
    if (texels) {
      for (uint32_t y = 0; y < height; y++) seen.insert(seen.end(), texels + y * pitch, texels + y * pitch + width * 4);
    }
    R_FinishCapture();
  });
  const uint32_t presented = R_GetFramesPresented();
  R_PresentFrame();
  consumer.join();
  EXPECT_TRUE(g_calls.empty()) << "a captured frame is not shown";
  EXPECT_EQ(R_GetFramesPresented(), presented + 1) << "but it counts";
  ASSERT_EQ(width, 4u);
  ASSERT_EQ(height, 2u);
  ASSERT_EQ(seen.size(), 32u);
  for (size_t i = 0; i < seen.size(); i += 4) {
    EXPECT_EQ(seen[i], 255);
    EXPECT_EQ(seen[i + 1], 0);
    EXPECT_EQ(seen[i + 2], 51);
  }
  EXPECT_TRUE(R_HasCaptureStaging());

  const GfxScreenTiling off = {false, 1, 1, 0, 0};
  R_SetScreenTilingForTest(&off);
  R_PresentFrame();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FALSE(R_HasCaptureStaging());
  R_PresentFrame();
  EXPECT_EQ(g_calls.size(), 1u);
}

}  // namespace
