#pragma once
// The renderer's settings and device mutex over the recording device, as the renderer benchmarks
// that draw without a GPU start: once per process, before any draw.

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"

inline void Bench_StartRecordingRenderer() {
  Sys_InitMainThread();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
  R_RegisterDvars();
  R_CreateDeviceMutex();
  Gpu_CreateDevice(GPU_BACKEND_RECORDING);
}
