#pragma once
// The renderer benchmarks' start: the main thread, the renderer's settings and device mutex, and
// the Vulkan device (lavapipe without a GPU).

#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"

// False with the reason in skip when there is no Vulkan device.
inline bool Bench_StartVulkanRenderer(std::string* skip) {
  Sys_InitMainThread();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
  R_RegisterDvars();
  R_CreateDeviceMutex();
  if (Gpu_CreateDevice(GPU_BACKEND_VULKAN)) return true;
  *skip = std::string("no Vulkan device: ") + Gpu_GetLastError();
  return false;
}
