#pragma once
// The engine's own start and frames run in the test's process (the test program sits beside the
// engine): a folder of its own that links to the game folder, no display.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"

namespace q7test {

// Engine frames until the condition holds or the bound passes.
template <typename Condition>
bool RunEngineFramesUntil(Condition condition, int patienceMs) {
  const uint32_t until = Sys_GetTimeMs() + static_cast<uint32_t>(patienceMs);
  while (!condition()) {
    if (static_cast<int32_t>(Sys_GetTimeMs() - until) > 0) return false;
    Com_Frame();
  }
  return true;
}

// The process start of the engine with the command line, in folder `name` of the temporary folder.
inline void StartEngineInProcess(const std::string& name, const std::string& commandLine) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(Q7_GAME_DIR)) {
    if (entry.path().filename() == "players2") continue;  // a player's own files, not the build's
    fs::create_directory_symlink(entry.path(), dir / entry.path().filename());
  }
  fs::current_path(dir);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  static char line[1024];
  snprintf(line, sizeof(line), "%s", commandLine.c_str());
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
  const int failures = scenario();
  fflush(stderr);
  _exit(failures == 0 ? 0 : 1);
}

}  // namespace q7test
