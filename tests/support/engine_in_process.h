#pragma once
// The engine's own start and frames run in the test's process (the test program sits beside the
// engine): a folder of its own that links to the game folder, no display.

#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "support/private_game_folder.h"
#include "support/window_config.h"

namespace q7test {

// The scenario's watchdog. A wait's bound is checked between frames only, and a death test's
// parent shows the child's standard error only once the child has ended: a frame that never
// returns, or waits whose bounds add up past CTest's, would be killed with nothing shown. So a
// thread of the scenario's process ends it, with the wait it stood in and every thread's stack,
// when one frame outlives its wait's bound by kFrameReturnSlackMs or the whole scenario
// outlives kScenarioPatienceMs.
constexpr int kScenarioPatienceMs = 270000;  // inside CTest's 300 s
constexpr int kFrameReturnSlackMs = 60000;   // a map load in one frame, loaded and under the sanitizers
constexpr int kNoFrameBound = -1;            // a stage only the scenario's bound holds (the engine's start)

struct ScenarioWatch {
  std::atomic<const char*> file{nullptr};  // the wait (or start) the scenario stands in or passed last
  std::atomic<unsigned> line{0};
  std::atomic<bool> waiting{false};
  std::atomic<int64_t> waitStartMs{0};
  std::atomic<int> waitPatienceMs{0};
  int64_t scenarioStartMs = 0;
  // Engine frames the scenario's waits have run, and the file each wait's time and frames are
  // appended to as it ends (Q7_SCENARIO_TIMELINE names it: where a scenario's time goes).
  int frames = 0;
  FILE* timeline = nullptr;
};

inline ScenarioWatch& TheScenarioWatch() {
  static ScenarioWatch watch;
  return watch;
}

inline int64_t ScenarioClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Where a wait stands in the test's source. The compilers' own builtins, not std::source_location:
// clang's library support for that lags, and the fuzz targets build with clang.
struct WaitSite {
  const char* file;
  int line;
};

// Marks the wait at `where` as begun, with its bound (or kNoFrameBound), until the record goes.
class ScenarioWait {
 public:
  ScenarioWait(int patienceMs, const WaitSite& where) : where_(where) {
    ScenarioWatch& w = TheScenarioWatch();
    framesBefore_ = w.frames;
    w.waitPatienceMs.store(patienceMs);
    w.waitStartMs.store(ScenarioClockMs());
    w.file.store(where.file);
    w.line.store(where.line);
    w.waiting.store(true);
  }
  ~ScenarioWait() {
    ScenarioWatch& w = TheScenarioWatch();
    w.waiting.store(false);
    if (!w.timeline) return;
    const int64_t now = ScenarioClockMs();
    const char* slash = std::strrchr(where_.file, '/');
    std::fprintf(w.timeline, "%d %7.2f s %s:%d %6.2f s, %d frames\n", static_cast<int>(getpid()),
                 (now - w.scenarioStartMs) / 1000.0, slash ? slash + 1 : where_.file, where_.line,
                 (now - w.waitStartMs.load()) / 1000.0, w.frames - framesBefore_);
    std::fflush(w.timeline);
  }
  ScenarioWait(const ScenarioWait&) = delete;
  ScenarioWait& operator=(const ScenarioWait&) = delete;

 private:
  WaitSite where_;
  int framesBefore_ = 0;
};

// Every thread of this process where it stands, read by a debugger the process lets in.
inline void PrintOwnThreads() {
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string command =
      "command -v gdb >/dev/null 2>&1 && timeout 60 gdb -batch -nx -p " + std::to_string(getpid()) +
      " -ex 'set print frame-arguments none' -ex 'thread apply all bt 30' 2>&1 | grep -E '^Thread|^#.*(src|tests)/'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return;
  char text[512];
  for (int lines = 0; lines < 2000 && std::fgets(text, sizeof(text), pipe); lines++) std::fputs(text, stderr);
  pclose(pipe);
}

[[noreturn]] inline void EndOverdueScenario(const std::string& what) {
  const ScenarioWatch& w = TheScenarioWatch();
  const char* file = w.file.load();
  std::string where = "before its first wait";
  if (file) {
    const char* stage = !w.waiting.load()                          ? "after the wait at "
                        : w.waitPatienceMs.load() == kNoFrameBound ? "in the engine's start at "
                                                                   : "in the wait at ";
    where = stage + std::string(file) + ":" + std::to_string(w.line.load());
  }
  std::fprintf(stderr, "scenario ended by its watchdog: %s, %s; the threads:\n", what.c_str(), where.c_str());
  std::fflush(stderr);
  PrintOwnThreads();
  std::fflush(stderr);
  _exit(3);
}

inline void StartScenarioWatchdog() {
  TheScenarioWatch().scenarioStartMs = ScenarioClockMs();
  if (const char* path = std::getenv("Q7_SCENARIO_TIMELINE")) TheScenarioWatch().timeline = std::fopen(path, "a");
  std::thread([]() {
    const ScenarioWatch& w = TheScenarioWatch();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int64_t now = ScenarioClockMs();
      if (now - w.scenarioStartMs > kScenarioPatienceMs) {
        EndOverdueScenario("still running after " + std::to_string(kScenarioPatienceMs) + " ms");
      }
      // The flag first: a wait stores its start and bound before it sets the flag.
      if (!w.waiting.load()) continue;
      const int64_t waited = now - w.waitStartMs.load();
      if (w.waitPatienceMs.load() != kNoFrameBound && waited > w.waitPatienceMs.load() + kFrameReturnSlackMs) {
        EndOverdueScenario("an engine frame has not returned " + std::to_string(waited) +
                           " ms into a wait bounded at " + std::to_string(w.waitPatienceMs.load()) + " ms");
      }
    }
  }).detach();
}

// Engine frames until the condition holds or the bound passes.
template <typename Condition>
bool RunEngineFramesUntil(Condition condition, int patienceMs, const char* file = __builtin_FILE(),
                          int fileLine = __builtin_LINE()) {
  const ScenarioWait wait(patienceMs, WaitSite{file, fileLine});
  const uint32_t until = Sys_GetTimeMs() + static_cast<uint32_t>(patienceMs);
  while (!condition()) {
    if (static_cast<int32_t>(Sys_GetTimeMs() - until) > 0) return false;
    Com_Frame();
    TheScenarioWatch().frames++;
  }
  return true;
}

// What the engine of the process draws: the offscreen desktop's whole 1920 x 1080 for a scenario
// that looks at its picture; otherwise a 640 x 360 window's picture, a ninth of the pixels in the
// same shape, so that the views' frustums and what they cull stay the full picture's. Nearly all of
// a scenario's frame is lavapipe drawing it.
enum class InProcessPicture { kFull, kSmall };

// The run folder of the process's engine: gone when its scenario passes, kept for a look when
// it fails.
inline std::string& InProcessRunFolder() {
  static std::string folder;
  return folder;
}

// The process start of the engine with the command line, in folder `name` of the temporary folder.
inline void StartEngineInProcess(const std::string& name, const std::string& commandLine,
                                 InProcessPicture picture = InProcessPicture::kFull,
                                 const char* file = __builtin_FILE(), int fileLine = __builtin_LINE()) {
  const ScenarioWait wait(kNoFrameBound, WaitSite{file, fileLine});
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  InProcessRunFolder() = dir.string();
  for (const auto& entry : fs::directory_iterator(Q7_GAME_DIR)) {
    if (entry.path().filename() == "players2") continue;  // a player's own files, not the build's
    // What the engine writes into main (its disk caches, screenshots) is the run's own.
    if (entry.path().filename() == "main") {
      LinkStagedMain(entry.path(), dir / "main");
      continue;
    }
    fs::create_directory_symlink(entry.path(), dir / entry.path().filename());
  }
  // The window's size from the player's settings: the renderer starts before the command line's
  // settings are set.
  if (picture == InProcessPicture::kSmall) {
    fs::create_directories(dir / "players2");
    std::ofstream(dir / kPlayerConfigFile, std::ios::binary) << WindowConfig(640, 360, 0, 0);
  }
  fs::current_path(dir);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // No test's engine plays on the machine's speakers (a test that names a driver keeps it).
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // No match HUD over the pictures: a test that wants it sets "ui_matchHud" on its command line,
  // after this.
  static char line[1024];
  snprintf(line, sizeof(line), "+set ui_matchHud 0 %s", commandLine.c_str());
  Sys_InitCriticalSections();
  Sys_InitMainThread();
  Com_SetCommandLine(line);
  Sys_LoadLanguageResource(nullptr);
  Dvar_Init();
  // The game socket on a port the system picks: the default port and its few neighbours would
  // soon be held by the engines of tests running side by side.
  Dvar_SetCommandByName("net_port", "0");
  Dvar_RegisterInt(SYS_DVAR_QUIT_HOSTING_WAIT, "", SYS_QUIT_HOSTING_WAIT_DEFAULT, 0, 0x7FFFFFFF, 0);
  Sys_InitTimers();
  Sys_DetectSystemInfo();
  Sys_GetTimeMs();
  Com_Init(line);
}

// A scenario's checks: each one that fails is printed and counted.
inline int& ScenarioFailures() {
  static int failures;
  return failures;
}
inline void Check(bool ok, const std::string& what) {
  if (ok) return;
  fprintf(stderr, "check failed: %s\n", what.c_str());
  ScenarioFailures()++;
}

// The engine's start cannot be undone in a process, so a scenario runs in a death test's child,
// which ends with it: exit code 0 only when no check failed.
[[noreturn]] inline void ExitWithScenario(int (*scenario)()) {
  StartScenarioWatchdog();
  const int failures = scenario();
  fflush(stderr);
  if (failures == 0 && !InProcessRunFolder().empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(InProcessRunFolder(), ignored);
  }
  _exit(failures == 0 ? 0 : 1);
}

}  // namespace q7test
