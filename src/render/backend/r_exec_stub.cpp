#include "render/backend/r_exec.h"

#include <mutex>

#include "core/platform/sys_thread.h"
#include "render/backend/r_frame_standin.h"
#include "render/backend/r_init.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_workers.h"

// Not built yet: nothing is drawn; every frame the back end runs and every present is recorded.
static std::mutex s_execMutex;
static RExecRecord s_execLog[R_EXEC_LOG_CAPACITY];
static int s_execCount;
static GfxBackEndData* s_execCurrent;
static void (*s_execHook)(GfxBackEndData* data);

void R_BeginBackEndFrame(GfxBackEndData* data) {
  if (s_execHook) s_execHook(data);
  std::lock_guard<std::mutex> lock(s_execMutex);
  s_execCurrent = data;
  if (s_execCount < R_EXEC_LOG_CAPACITY) s_execLog[s_execCount++] = {data, Sys_IsRenderThread(), false};
}

void R_DrawBackEndScene() {}

// The command list runs only once the main thread has finished it.
void R_ExecuteFrameCommands() { R_ProcessWorkerCmdsUntil(R_WaitFrameIssuedCondition, 1); }

GfxBackEndData* R_GetBackEndCurrentFrame() { return s_execCurrent; }

void R_EndBackEndFrame(uint32_t issueFlags) {
  if (issueFlags & 0x2) R_PresentFrame();
}

void R_PresentFrame() {
  {
    std::lock_guard<std::mutex> lock(s_execMutex);
    if (s_execCount > 0) s_execLog[s_execCount - 1].presented = true;
  }
  R_ClearFrameStandIn();
  R_PresentMainWindow(0);
}

void R_ClearBackEndFrame() { s_execCurrent = nullptr; }

int R_GetExecLog(const RExecRecord** records) {
  std::lock_guard<std::mutex> lock(s_execMutex);
  *records = s_execLog;
  return s_execCount;
}

void R_ClearExecLog() {
  std::lock_guard<std::mutex> lock(s_execMutex);
  s_execCount = 0;
}

void R_SetExecHookForTest(void (*hook)(GfxBackEndData* data)) { s_execHook = hook; }
