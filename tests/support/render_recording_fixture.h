#pragma once
// The recording device with the renderer's settings registered and the device mutex made.

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"

namespace q7test {

// The main thread and the renderer's settings, registered afresh.
inline void PrepareRendererSettings() {
  static const bool mainReady = (Sys_InitMainThread(), true);
  (void)mainReady;
  Dvar_Shutdown();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
  R_RegisterDvars();
}

// The main thread, the renderer's settings and the device mutex, as a device needs them.
inline void PrepareRendererForDevice() {
  PrepareRendererSettings();
  R_CreateDeviceMutex();
}

}  // namespace q7test

class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    Gpu_ClearRecords();
  }
  void TearDown() override {
    Gpu_DestroyDevice();
    R_ForgetAllBuffers();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }
};
