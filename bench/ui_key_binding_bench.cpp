// The key texts of 200 commands (the bindable actions, cycled; every third one bound to a key)
// through the menus' key-binding text, against a direct scan of the binding table that copies the
// bound keys' names. Compare the two lines of one run; the goal is at most 2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_keys.h"
#include "client/cl_main.h"
#include "core/config/cmd_action.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "ui/menus/ui_bindings.h"

namespace {

constexpr int COMMANDS = 200;

struct Bindings {
  std::vector<std::string> commands;
  Bindings() {
    Sys_InitMainThread();
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    CL_RegisterBindCommands();
    CmdBuf_Init();
    const char* keys = "abcdefghijklmnopqrstuvwxyz";
    int bound = 0;
    for (int i = 0; static_cast<int>(commands.size()) < COMMANDS; i++) {
      const char* name = Cmd_GetActionName(1 + i % (CMD_ACTION_COUNT - 1));
      if (!name || !name[0]) continue;
      commands.emplace_back(name);
      if (i % 3 == 0 && i < CMD_ACTION_COUNT && bound < 26) {
        char line[64];
        snprintf(line, sizeof(line), "bind %c %s", keys[bound++], name);
        Cmd_ExecuteString(0, 0, line);
      }
    }
  }
};

Bindings& Shared() {
  static Bindings bindings;
  return bindings;
}

void BM_KeyBindingText(benchmark::State& state) {
  Bindings& b = Shared();
  char out[256];
  for (auto _ : state) {
    int bound = 0;
    for (const std::string& command : b.commands) bound += UI_GetKeyBindingText(0, command.c_str(), out, sizeof(out));
    benchmark::DoNotOptimize(bound);
  }
  state.SetItemsProcessed(state.iterations() * COMMANDS);
}
BENCHMARK(BM_KeyBindingText);

void BM_DirectBindingScan(benchmark::State& state) {
  Bindings& b = Shared();
  char out[256];
  for (auto _ : state) {
    int bound = 0;
    for (const std::string& command : b.commands) {
      const int binding = Cmd_FindActionCommand(command.c_str());
      out[0] = '\0';
      int count = 0;
      for (int key = 0; binding && key < CL_KEY_COUNT && count < 2; key++) {
        if (g_clKeys[0].keys[key].binding != binding) continue;
        if (count++) I_strncat(out, sizeof(out), " or ");
        I_strncat(out, sizeof(out), CL_KeyNumToName(key, 1, 0));
      }
      bound += count > 0;
    }
    benchmark::DoNotOptimize(bound);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * COMMANDS);
}
BENCHMARK(BM_DirectBindingScan);

}  // namespace

BENCHMARK_MAIN();
