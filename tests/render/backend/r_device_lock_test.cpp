#include "render/backend/r_device_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/gpu_device.h"
#include "platform/thread.h"
#include "render/backend/r_device.h"

namespace {

class DeviceLockTest : public ::testing::Test {
 protected:
  void SetUp() override { R_CreateDeviceMutex(); }
  void TearDown() override {
    R_ReleaseDeviceMutexFully();
    R_ResetFrameCounters();
  }
};

TEST_F(DeviceLockTest, RecursiveHoldKeepsOwnerUntilLastRelease) {
  uint32_t me = Plat_CurrentThreadId();
  R_LockDevice();
  R_LockDeviceAnyThread();
  EXPECT_EQ(R_GetDeviceLockOwner(), me);
  EXPECT_EQ(R_GetDeviceLockCount(), 2u);
  R_UnlockDevice();
  EXPECT_EQ(R_GetDeviceLockOwner(), me);
  R_UnlockDevice();
  EXPECT_EQ(R_GetDeviceLockOwner(), R_DEVICE_LOCK_NO_OWNER);
  EXPECT_EQ(R_GetDeviceLockWaiters(), 0);
}

// Whether it pumps window events between its waits or not, a waiter counts as one until it
// holds the mutex, which it gets only after the holder's last release.
TEST_F(DeviceLockTest, OtherThreadWaitsUntilFullRelease) {
  for (void (*lock)() : {R_LockDevice, R_LockDeviceAnyThread}) {
    SCOPED_TRACE(lock == R_LockDevice ? "plain" : "any thread");
    R_LockDevice();
    R_LockDevice();
    std::atomic<bool> taken{false};
    std::atomic<uint32_t> ownerSeen{0};
    std::thread other([&] {
      lock();
      ownerSeen = R_GetDeviceLockOwner();
      taken = true;
      R_UnlockDevice();
    });
    while (R_GetDeviceLockWaiters() < 2) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // several of its 1 ms waits
    EXPECT_FALSE(taken.load());
    R_ReleaseDeviceMutexFully();
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_NE(ownerSeen.load(), R_DEVICE_LOCK_NO_OWNER);
    EXPECT_NE(ownerSeen.load(), Plat_CurrentThreadId());
    EXPECT_EQ(R_GetDeviceLockOwner(), R_DEVICE_LOCK_NO_OWNER);
    EXPECT_EQ(R_GetDeviceLockWaiters(), 0);
  }
}

TEST_F(DeviceLockTest, FullReleaseByANonOwnerIsHarmless) {
  R_LockDevice();
  std::thread other([] { R_ReleaseDeviceMutexFully(); });
  other.join();
  EXPECT_EQ(R_GetDeviceLockOwner(), Plat_CurrentThreadId());
  EXPECT_EQ(R_GetDeviceLockCount(), 1u);
  R_UnlockDevice();
}

TEST_F(DeviceLockTest, FrameSlotWaitsForAPresentAfterThreeInFlight) {
  uint32_t base = R_GetFramesIssued();
  EXPECT_EQ(R_WaitForFrameSlot(), base + 1);
  EXPECT_EQ(R_WaitForFrameSlot(), base + 2);
  EXPECT_EQ(R_WaitForFrameSlot(), base + 3);
  std::atomic<bool> fourth{false};
  std::thread mainThread([&] {
    R_WaitForFrameSlot();
    fourth = true;
  });
  // Nothing presented: the fourth frame waits however long this thread looks.
  for (int i = 0; i < 20; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(fourth.load());
  }
  R_CountPresentedFrame();
  mainThread.join();
  EXPECT_TRUE(fourth.load());
  EXPECT_EQ(R_GetFramesIssued(), base + 4);
  EXPECT_EQ(R_GetFramesCompleted(), base + 1);
}

TEST_F(DeviceLockTest, CompletedNeverPassesPresentedAndResetDrains) {
  uint32_t base = R_GetFramesIssued();
  R_WaitForFrameSlot();
  R_WaitForFrameSlot();
  R_CountPresentedFrame();
  R_UpdateCompletedFrames();
  R_UpdateCompletedFrames();
  EXPECT_EQ(R_GetFramesCompleted(), R_GetFramesPresented());
  EXPECT_EQ(R_GetFramesIssued() - R_GetFramesCompleted(), 1u);
  R_ResetFrameCounters();
  EXPECT_EQ(R_GetFramesPresented(), base + 2);
  EXPECT_EQ(R_GetFramesCompleted(), base + 2);
}

// The counters' waits: caught up below two frames in flight; a fence reset drops every frame
// in flight.
TEST_F(DeviceLockTest, CaughtUpAndFenceResetFollowTheCounters) {
  const uint32_t base = R_GetFramesIssued();
  EXPECT_TRUE(R_IsBackEndCaughtUp());
  R_WaitForFrameSlot();
  EXPECT_TRUE(R_IsBackEndCaughtUp()) << "one frame in flight";
  R_WaitForFrameSlot();
  EXPECT_FALSE(R_IsBackEndCaughtUp());
  R_CountPresentedFrame();
  EXPECT_TRUE(R_IsBackEndCaughtUp());
  EXPECT_EQ(R_GetFramesCompleted(), base + 1);
  R_WaitForFrameSlot();
  R_ResetFrameFences();
  EXPECT_EQ(R_GetFramesPresented(), base + 3);
  EXPECT_EQ(R_GetFramesCompleted(), base + 3);
  EXPECT_TRUE(R_IsBackEndCaughtUp());
}

// A callback that stops at once still leaves the main thread waiting, helping with worker
// commands, until the back end has caught up.
TEST_F(DeviceLockTest, WaitForBackEndOutlastsACallbackThatStops) {
  R_SetDeviceStateForTest(true, false);
  R_WaitForFrameSlot();
  R_WaitForFrameSlot();
  static std::atomic<int> calls;
  calls = 0;
  std::thread presenter([] {
    while (calls.load() == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    R_CountPresentedFrame();
  });
  R_WaitForBackEnd([](uint64_t) {
    calls++;
    return 0;
  });
  presenter.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(R_IsBackEndCaughtUp());
  R_SetDeviceStateForTest(false, false);
  // Without a device there is nothing to wait for.
  R_WaitForFrameSlot();
  R_WaitForFrameSlot();
  R_WaitForBackEnd([](uint64_t) {
    calls++;
    return 1;
  });
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
