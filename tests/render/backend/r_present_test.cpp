#include "render/backend/r_present.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/platform/com_error.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"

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
    R_SetPresentFunctionForTest(ScriptedPresent);
    R_SetPresentSwapChainForTest(reinterpret_cast<GpuSwapChain*>(&fakeSwapChain));
    R_SetSwapInterval(1);
    R_SetPresentSkipCount(0);
    // Leaves no occluded mark from a test before.
    R_PresentFrame();
    g_calls.clear();
  }
  void TearDown() override {
    R_SetPresentFunctionForTest(nullptr);
    R_SetPresentSwapChainForTest(nullptr);
  }
  int fakeSwapChain = 0;
};

TEST_F(PresentTest, SyncIntervalIsClampedToTheDevicesRange) {
  const int cases[][2] = {{7, 4}, {4, 4}, {0, 0}, {-3, 0}, {2, 2}};
  for (const auto& c : cases) {
    g_calls.clear();
    R_SetSwapInterval(c[0]);
    R_PresentFrame();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].interval, static_cast<uint32_t>(c[1])) << c[0];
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

}  // namespace
