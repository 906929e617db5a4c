// A frame's 2-D commands (3000 pictures; 200 texts) against a memcpy of the same bytes, and the
// hand-off of a frame to the render thread against a condition-variable ping-pong between two
// threads; compare the lines of one run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_thread.h"
#include "render/resources/r_font.h"

constexpr int kPicsPerFrame = 3000;
constexpr int kTextsPerFrame = 200;
static const char* const kText = "Player 12 [CLAN] 1450";  // a scoreboard line
static const FontHandle s_font = {"fonts/bench", 24, nullptr};

static void BM_AddCmdDrawPic3000(benchmark::State& state) {
  R_InitCommandLists();
  const float color[4] = {1, 1, 1, 0.5f};
  for (auto _ : state) {
    R_ResetCommandList(R_GetCurrentCommandList());
    for (int i = 0; i < kPicsPerFrame; i++) {
      benchmark::DoNotOptimize(R_AddCmdDrawPic(static_cast<float>(i), 10, 32, 32, 0, 0, 1, 1, color, nullptr));
    }
  }
  state.SetBytesProcessed(state.iterations() * kPicsPerFrame * sizeof(GfxCmdDrawPic));
}
BENCHMARK(BM_AddCmdDrawPic3000);

static void BM_MemcpyPicBytes(benchmark::State& state) {
  std::vector<uint8_t> src(kPicsPerFrame * sizeof(GfxCmdDrawPic), 1), dst(src.size());
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * src.size());
}
BENCHMARK(BM_MemcpyPicBytes);

static void BM_AddCmdDrawText200(benchmark::State& state) {
  R_InitCommandLists();
  const float color[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    R_ResetCommandList(R_GetCurrentCommandList());
    for (int i = 0; i < kTextsPerFrame; i++) {
      benchmark::DoNotOptimize(R_AddCmdDrawText(kText, 0x7FFFFFFF, &s_font, 24, 10, static_cast<float>(i), 1, 1, 0, color, 0));
    }
  }
}
BENCHMARK(BM_AddCmdDrawText200);

static void BM_MemcpyTextBytes(benchmark::State& state) {
  size_t one = (GFX_CMD_TEXT_FIXED_SIZE + strlen(kText) + 1 + 3) & ~size_t{3};
  std::vector<uint8_t> src(kTextsPerFrame * one, 1), dst(src.size());
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyTextBytes);

static int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static std::atomic<int64_t> s_frameBegunAt;
static void NoteFrame(GfxBackEndData*) { s_frameBegunAt.store(NowNs()); }

// One way: from handing a frame over to the render thread beginning it. The render thread
// waits on its wake event (the worker switch is off), and the frame is marked issued before it
// is handed over, as a frame handed over at the end of the main thread's frame is.
static void StartRenderThreadOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  Sys_InitMainThread();
  Sys_InitCriticalSections();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, 0);
  R_RegisterDvars();
  Sys_CreateRenderWorkEvent();
  R_InitCommandLists();
  R_InitBackEndData();
  R_SetDeviceStateForTest(true, false);
  R_SetExecHookForTest(NoteFrame);
  R_StartRenderThread();
  R_MarkRendererThreaded();
}

static void BM_FrameHandOffLatency(benchmark::State& state) {
  StartRenderThreadOnce();
  for (auto _ : state) {
    R_BeginFrontEndFrame();
    GfxBackEndData* data = R_GetCurrentFrontEndFrame();
    R_EndCommandList();
    data->issued = 1;
    s_frameBegunAt.store(0);
    int64_t t0 = NowNs();
    Sys_IssueRenderWork(reinterpret_cast<uint64_t>(data));
    int64_t t1;
    while ((t1 = s_frameBegunAt.load()) == 0) std::this_thread::yield();
    state.SetIterationTime(static_cast<double>(t1 - t0) * 1e-9);
    R_ClearFrontEndFrame();
  }
  R_PauseRenderThread();
}
BENCHMARK(BM_FrameHandOffLatency)->UseManualTime()->Iterations(2000);

// One way: from the notify to the other thread running.
static void BM_ConditionVariableHandOff(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t sent = 0, answered = 0;
  bool stop = false;
  std::atomic<int64_t> wokeAt{0};
  std::thread other([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      cv.wait(lock, [&] { return stop || sent != answered; });
      if (stop) return;
      wokeAt.store(NowNs());
      answered = sent;
      cv.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mutex);
    int64_t t0 = NowNs();
    sent++;
    cv.notify_all();
    cv.wait(lock, [&] { return answered == sent; });
    state.SetIterationTime(static_cast<double>(wokeAt.load() - t0) * 1e-9);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  cv.notify_all();
  other.join();
}
BENCHMARK(BM_ConditionVariableHandOff)->UseManualTime()->Iterations(2000);

BENCHMARK_MAIN();
