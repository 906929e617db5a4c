#include "platform/sys_main.h"

#include <cstdio>

#include "core/platform/sys_main.h"
#include "platform/gpu_device.h"
#include "platform/process.h"
#include "platform/terminal.h"

// The early returns of WinMain leave like an exit does: queued console lines get a short while.
constexpr int PLAT_MAIN_TERMINAL_PATIENCE_MS = 500;

bool Sys_JoinCommandLine(int argc, char** argv, char* out, int size) {
  int len = 0;
  bool complete = true;
  for (int i = 1; i < argc && complete; i++) {
    if (i > 1) {
      if (len >= size - 1) {
        complete = false;
        break;
      }
      out[len++] = ' ';
    }
    const char* arg = argv[i];
    for (; *arg && len < size - 1; ++arg) out[len++] = *arg;
    if (*arg) complete = false;
  }
  out[len] = 0;
  return complete;
}

int Sys_PlatformMain(int argc, char** argv) {
  Plat_InstallQuitSignals();
  Plat_TerminalStart();
  Plat_PrepareSessionBus();
  Gpu_PrepareProcess();
  static char s_commandLine[SYS_COMMAND_LINE_SIZE];
  if (!Sys_JoinCommandLine(argc, argv, s_commandLine, sizeof(s_commandLine))) {
    // Keep what fits, as the engine's own copy of a long command line does.
    Plat_ErrorPrintf("q7mp: the command line is longer than %d bytes; the rest is ignored\n",
                     SYS_COMMAND_LINE_SIZE - 1);
  }
  const int code = WinMain(nullptr, nullptr, s_commandLine, 0);
  Plat_TerminalDrain(PLAT_MAIN_TERMINAL_PATIENCE_MS);
  return code;
}
