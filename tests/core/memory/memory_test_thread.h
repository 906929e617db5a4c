#pragma once
// The memory tests run on the engine's main thread with an error jump point, as the engine
// calls these modules.

#include <gtest/gtest.h>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"

class MainThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_EnterErrorJumpPoint();
  }
  void TearDown() override { Com_LeaveErrorJumpPoint(); }
};
