// What a listen server with two engine clients costs the machine, the real executables on
// 127.0.0.1 through relays that read their snapshots: the server thread's and the whole
// server process's CPU time per server tick, how often its server and main threads wake, and
// the bytes of a snapshot datagram per client. Idle: both players stand in the world; busy:
// both walk and fire (killing each other, respawning). The baseline is the same server built
// from the sources before a change, an executable beside this build's own named by
// Q7_BENCH_BASELINE (for example build/release/q7mp_before; it reads this build's game folder);
// both run in each repetition, one after the other, and the ratios are this build's over it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bgame/bg_pmove.h"
#include "server/server.h"
#include "support/engine_relay.h"
#include "support/proc_threads.h"

namespace {

using q7test::EngineBuild;
using q7test::EngineProcess;
using q7test::EngineRelay;
using q7test::PlayingArmed;

constexpr int kSettleMs = 1500;  // after both play, before the window
constexpr int kWindowMs = 5000;

struct CpuSample {
  uint64_t serverThreadNs = 0;
  uint64_t processNs = 0;
  uint64_t serverWakes = 0;  // context switches of the thread, voluntary and not
  uint64_t mainWakes = 0;
};

// Every thread of the process, by its schedule statistics (nanoseconds on a processor).
CpuSample Sample(pid_t pid) {
  CpuSample s;
  for (const auto& [tid, c] : q7test::SampleThreads(pid)) {
    s.processNs += c.cpuNs;
    const uint64_t switches = c.voluntarySwitches + c.involuntarySwitches;
    if (c.name == "Server") {
      s.serverThreadNs = c.cpuNs;
      s.serverWakes = switches;
    }
    if (tid == pid) s.mainWakes = switches;
  }
  return s;
}

struct MatchCost {
  bool ok = false;
  double serverThreadUsPerTick = 0;
  double processUsPerTick = 0;
  double serverWakesPerSecond = 0;
  double mainWakesPerSecond = 0;
  double bytesPerSnapshot = 0;
};

MatchCost Measure(const EngineBuild& build, bool busy) {
  MatchCost cost;
  uint16_t port = 0;
  std::unique_ptr<EngineProcess> server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap", build);
  if (!server) return cost;
  std::unique_ptr<EngineRelay> relays[2];
  std::unique_ptr<EngineProcess> clients[2];
  for (int i = 0; i < 2; i++) {
    relays[i] = std::make_unique<EngineRelay>(port);
    clients[i] = std::make_unique<EngineProcess>(
        "cpu_client" + std::to_string(i),
        std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(relays[i]->port()), "+unattended"},
        q7test::EngineStdout::kNull, std::vector<std::string>{}, build);
  }
  const std::vector<EngineRelay*> all = {relays[0].get(), relays[1].get()};
  auto pumpFor = [&](int ms) { q7test::PumpUntil(all, []() { return false; }, ms); };
  if (!q7test::PumpUntil(all, [&]() { return PlayingArmed(*relays[0]) && PlayingArmed(*relays[1]); },
                         q7test::kEngineStartPatienceMs)) {
    return cost;
  }
  if (busy) {
    clients[0]->Send("+forward");
    clients[1]->Send("+moveleft");
    for (auto& c : clients) c->Send("+attack");
  }
  pumpFor(kSettleMs);

  const CpuSample before = Sample(server->pid());
  const int32_t timeBefore = relays[0]->reader.Latest()->serverTime;
  size_t bytesBefore[2], snapshotsBefore[2];
  for (int i = 0; i < 2; i++) {
    bytesBefore[i] = relays[i]->bytesToClient;
    snapshotsBefore[i] = relays[i]->reader.snapshotMessages.size();
  }
  const auto start = std::chrono::steady_clock::now();
  pumpFor(kWindowMs);
  const CpuSample after = Sample(server->pid());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double ticks = static_cast<double>(relays[0]->reader.Latest()->serverTime - timeBefore) / SV_TICK_MSEC;
  size_t bytes = 0, snapshots = 0;
  for (int i = 0; i < 2; i++) {
    bytes += relays[i]->bytesToClient - bytesBefore[i];
    snapshots += relays[i]->reader.snapshotMessages.size() - snapshotsBefore[i];
  }
  if (ticks > 0 && snapshots > 0) {
    cost.ok = true;
    cost.serverThreadUsPerTick = static_cast<double>(after.serverThreadNs - before.serverThreadNs) / 1000.0 / ticks;
    cost.processUsPerTick = static_cast<double>(after.processNs - before.processNs) / 1000.0 / ticks;
    cost.serverWakesPerSecond = static_cast<double>(after.serverWakes - before.serverWakes) / seconds;
    cost.mainWakesPerSecond = static_cast<double>(after.mainWakes - before.mainWakes) / seconds;
    cost.bytesPerSnapshot = static_cast<double>(bytes) / static_cast<double>(snapshots);
  }
  for (auto& c : clients) {
    c->Send("disconnect");
    c->Quit(q7test::kEngineQuitPatienceMs);
  }
  server->Quit(q7test::kEngineQuitPatienceMs);
  return cost;
}

void Report(benchmark::State* state, const std::string& prefix, const MatchCost& cost) {
  state->counters[prefix + "thread_us_tick"] = cost.serverThreadUsPerTick;
  state->counters[prefix + "process_us_tick"] = cost.processUsPerTick;
  state->counters[prefix + "server_wakes_s"] = cost.serverWakesPerSecond;
  state->counters[prefix + "main_wakes_s"] = cost.mainWakesPerSecond;
  state->counters[prefix + "bytes_snapshot"] = cost.bytesPerSnapshot;
}

void BM_ListenServerWithTwoClients(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  const char* baselineExe = std::getenv("Q7_BENCH_BASELINE");
  EngineBuild baseline;
  if (baselineExe) baseline.exe = baselineExe;
  for (auto _ : state) {
    const MatchCost own = Measure(EngineBuild{}, busy);
    if (!own.ok) {
      state.SkipWithError("the match did not start");
      return;
    }
    Report(&state, "", own);
    if (!baselineExe) continue;
    const MatchCost base = Measure(baseline, busy);
    if (!base.ok) {
      state.SkipWithError("the baseline's match did not start");
      return;
    }
    Report(&state, "base_", base);
    state.counters["thread_ratio"] = own.serverThreadUsPerTick / base.serverThreadUsPerTick;
    state.counters["process_ratio"] = own.processUsPerTick / base.processUsPerTick;
  }
}
BENCHMARK(BM_ListenServerWithTwoClients)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
