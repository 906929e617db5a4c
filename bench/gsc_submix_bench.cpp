// 10^5 SubmixPlay commands with four volume-mod group pairs each: the builtin as a script calls
// it (the submix name, fade, volume and the array of pairs read by the calling convention, the
// submix and groups looked up, the text built and queued in a connected client's reliable
// ring), against snprintf of the same texts alone. Four texts take turns, so that the ring holds
// four pending commands that each new one replaces in turn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "game/script/gsc_client_commands.h"
#include "net/net_const_strings.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "sound/snd_buses.h"
#include "sound/snd_script.h"

namespace {

constexpr int kCommands = 100000;
constexpr int kTexts = 4;
constexpr int kClient = 0;
const float kVolumes[kTexts] = {0.25f, 0.5f, 0.75f, 1.0f};

const void* const kSubmixes[] = {"mix_menu", "mix_round_end", "mix_killcam", "mix_final"};
const NetConstStringList kSubmixList = {"ncs_sbx_bench", GSC_NCS_CATEGORY_SUBMIX, 0, 4, kSubmixes};
const char kGroups[] = "dialog,1\nmusic,1\nambience,1\nweapons,1\nvehicles,1\nfoley,1\n";

struct SubmixBench {
  uint32_t submix = 0;
  uint32_t pairs = 0;
  SubmixBench() {
    Sys_InitMainThread();
    Scratch_Init();
    SL_ResetForTest();
    Scr_ResetVmForTest();
    NetConstStrings_Reset();
    NetConstStrings_AddList(&kSubmixList);
    SND_ParseVolModGroups(kGroups, "groups.def");
    std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
    g_svs.clientCount = 1;
    g_svs.clients[kClient].state = CS_ACTIVE;
    submix = SL_GetString("mix_final", 0);
    // The pairs array, made once and kept: music 1, foley 0.5, set_all 0.2, weapons 0.8.
    Scr_MakeArray();
    const char* names[] = {"music", "foley", "set_all", "weapons"};
    const float values[] = {1.0f, 0.5f, 0.2f, 0.8f};
    for (int i = 0; i < 4; i++) {
      Scr_AddString(names[i]);
      Scr_AppendToArray();
      Scr_AddFloat(values[i]);
      Scr_AppendToArray();
    }
    // The stack's reference becomes the benchmark's own.
    pairs = g_scrVm.top->u.pointerValue;
    g_scrVm.top--;
  }
  static SubmixBench& Get() {
    static SubmixBench b;
    return b;
  }
};

void BM_SubmixPlayBuiltin(benchmark::State& state) {
  SubmixBench& b = SubmixBench::Get();
  ServerClient* client = &g_svs.clients[kClient];
  for (auto _ : state) {
    for (int i = 0; i < kCommands; i++) {
      Scr_AddObject(b.pairs);
      Scr_AddFloat(kVolumes[i % kTexts]);
      Scr_AddFloat(1.0f);
      Scr_AddConstString(b.submix);
      g_scrVm.outCount = 4;
      g_scrVm.inCount = 0;
      GScr_SubmixPlay(kClient);
      Scr_ClearOutParams();
    }
    // The client acknowledges what it got.
    client->reliableAcknowledge = client->reliableSent = client->reliableSequence;
  }
  benchmark::DoNotOptimize(client->reliableCommands[client->reliableSequence & (SV_MAX_RELIABLE_COMMANDS - 1)]);
  state.counters["commands"] = kCommands;
}

// The same four texts by snprintf, into a buffer of the same size.
void BM_SubmixTextSnprintfBaseline(benchmark::State& state) {
  char text[GSC_CLIENT_COMMAND_SIZE];
  for (auto _ : state) {
    for (int i = 0; i < kCommands; i++) {
      std::snprintf(text, sizeof(text), "%c %c %i %i %.2f %i %.2f %i %.2f %i %.2f %i %.2f", ';', 'c', 3, 1000,
                    kVolumes[i % kTexts], 1, 1.0f, 5, 0.5f, -2, 0.2f, 3, 0.8f);
      benchmark::DoNotOptimize(text);
    }
  }
  state.counters["commands"] = kCommands;
}

BENCHMARK(BM_SubmixPlayBuiltin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmixTextSnprintfBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
