// What an idle engine costs the machine, against an OpenArena dedicated server with one client
// in the same repetition: each process's time on a processor (every thread's) and its wake-ups
// (every thread's voluntary context switches) per second, over a window after it settled.
// Cases: a listen server on the test map with one engine client standing in the world (the
// server's process is measured; the client joins through a relay that shows it playing), and an
// engine at the main menu. The OpenArena server runs a map with one bot, paused once it has
// joined, so that its one client stands as the engine's does. Goal: at most 150 wake-ups a
// second and at most 1.5 times the OpenArena server's processor time.
// The baseline is Debian's package openarena-server (/usr/games/openarena-server), which the
// project's set-up does not install: without it every case stops with an error saying so.
// Q7_BENCH_BASELINE may name an engine built from the sources before a change (it reads this
// build's game folder): it then runs each case too, and its figures come out beside them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_relay.h"
#include "support/proc_threads.h"

namespace {

using q7test::EngineBuild;
using q7test::EngineProcess;
using q7test::EngineRelay;
using q7test::ThreadCost;

constexpr const char* kOpenArenaServer = "/usr/games/openarena-server";
constexpr int kSettleMs = 5000;
constexpr int kWindowMs = 5000;
constexpr double kWakesGoal = 150.0;
constexpr double kCpuRatioGoal = 1.5;

// A process's cost over the window, and where its wake-ups came from.
struct IdleCost {
  bool ok = false;
  double cpuPercent = 0;  // of one processor
  double wakesPerSecond = 0;
  std::map<std::string, double> wakesByGroup;
};

// Threads by what they serve: the renderer's workers and back end, the software GPU's threads
// (lavapipe's rasterisers), the sound device and mixer, the database, movie and server threads,
// the main thread, and all others.
std::string ThreadGroup(const std::string& name) {
  if (name.rfind("Worker", 0) == 0) return "workers";
  if (name == "Backend") return "backend";
  if (name.rfind("llvmpipe", 0) == 0) return "gpu";
  if (name.rfind("Sound", 0) == 0 || name.rfind("SDLAudio", 0) == 0 || name == "Stream") return "sound";
  if (name == "Database") return "database";
  if (name == "Cinematic") return "movie";
  if (name == "Server") return "server";
  if (name == "q7mp") return "main";
  return "other";
}

IdleCost Measure(pid_t pid, const std::function<void(int)>& waitMs) {
  IdleCost cost;
  const auto before = q7test::SampleThreads(pid);
  const auto start = std::chrono::steady_clock::now();
  waitMs(kWindowMs);
  const auto after = q7test::SampleThreads(pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (before.empty() || after.empty()) return cost;
  double cpuNs = 0;
  double wakes = 0;
  for (const auto& [tid, spent] : q7test::ThreadCostBetween(before, after)) {
    cpuNs += static_cast<double>(spent.cpuNs);
    wakes += static_cast<double>(spent.voluntarySwitches);
    cost.wakesByGroup[ThreadGroup(spent.name)] += static_cast<double>(spent.voluntarySwitches) / seconds;
  }
  cost.ok = true;
  cost.cpuPercent = cpuNs / 1e9 / seconds * 100.0;
  cost.wakesPerSecond = wakes / seconds;
  return cost;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The OpenArena server with its paused bot (its console is its standard error while its input
// is no terminal); *output holds the end of what it printed.
IdleCost MeasureOpenArena(std::string* output) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("q7oa_home_" + std::to_string(getpid()));
  fs::create_directories(home);
  EngineBuild build;
  build.exe = kOpenArenaServer;
  build.environment = {{"HOME", home.string()}};
  const std::string port = std::to_string(q7test::FreeUdpPort());
  // No master server: nothing leaves the machine.
  EngineProcess server("openarena", {"+set", "dedicated", "1", "+set", "sv_master1", "", "+set", "sv_master2", "",
                                     "+set", "sv_master3", "", "+set", "net_port", port, "+devmap", "oa_dm1",
                                     "+addbot", "sarge"},
                       q7test::EngineStdout::kNull, {}, build);
  IdleCost cost;
  if (q7test::WaitUntil([&]() { return server.Stderr().find("ClientBegin: 0") != std::string::npos; },
                        q7test::kEngineStartPatienceMs)) {
    server.Send("bot_pause 1");
    Sleep(kSettleMs);
    cost = Measure(server.pid(), Sleep);
  }
  const std::string out = server.Stderr();
  *output = out.substr(out.size() > 400 ? out.size() - 400 : 0);
  server.Quit(q7test::kEngineQuitPatienceMs);
  fs::remove_all(home);
  return cost;
}

IdleCost MeasureListenServer(const EngineBuild& build) {
  uint16_t port = 0;
  std::unique_ptr<EngineProcess> server =
      q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap", build);
  if (!server) return {};
  EngineRelay relay(port);
  EngineProcess client("idle_client", {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"},
                       q7test::EngineStdout::kNull, {}, build);
  auto pumpFor = [&](int ms) { q7test::PumpUntil({&relay}, []() { return false; }, ms); };
  IdleCost cost;
  if (q7test::PumpUntil({&relay}, [&]() { return q7test::PlayingArmed(relay); }, q7test::kEngineStartPatienceMs)) {
    pumpFor(kSettleMs);
    cost = Measure(server->pid(), pumpFor);
  }
  client.Send("disconnect");
  client.Quit(q7test::kEngineQuitPatienceMs);
  server->Quit(q7test::kEngineQuitPatienceMs);
  return cost;
}

IdleCost MeasureMainMenu(const EngineBuild& build) {
  EngineProcess engine("idle_menu", {"+unattended"}, q7test::EngineStdout::kNull, {}, build);
  IdleCost cost;
  // Its start-up (zones, programs) is over well within twice the settle time.
  Sleep(2 * kSettleMs);
  if (engine.Running()) cost = Measure(engine.pid(), Sleep);
  engine.Quit(q7test::kEngineQuitPatienceMs);
  return cost;
}

void BM_IdleAgainstOpenArena(benchmark::State& state) {
  if (access(kOpenArenaServer, X_OK) != 0) {
    state.SkipWithError("the OpenArena baseline is missing: install Debian's openarena-server by hand "
                        "(apt-get install openarena-server)");
    return;
  }
  const bool menu = state.range(0) != 0;
  const char* before = std::getenv("Q7_BENCH_BASELINE");
  EngineBuild beforeBuild;
  if (before) beforeBuild.exe = before;
  for (auto _ : state) {
    std::string output;
    const IdleCost base = MeasureOpenArena(&output);
    if (!base.ok) {
      state.SkipWithError(("the OpenArena server did not start with its bot; it printed: " + output).c_str());
      return;
    }
    auto measure = [&](const EngineBuild& build) { return menu ? MeasureMainMenu(build) : MeasureListenServer(build); };
    const IdleCost own = measure(EngineBuild{});
    if (!own.ok) {
      state.SkipWithError(menu ? "the engine did not reach its main menu" : "the match did not start");
      return;
    }
    if (before) {
      const IdleCost old = measure(beforeBuild);
      if (!old.ok) {
        state.SkipWithError("the engine built before did not run the case");
        return;
      }
      state.counters["before_cpu_pct"] = old.cpuPercent;
      state.counters["before_wakes_s"] = old.wakesPerSecond;
      for (const auto& [group, wakes] : old.wakesByGroup) state.counters["before_" + group + "_wakes_s"] = wakes;
    }
    state.counters["cpu_pct"] = own.cpuPercent;
    state.counters["wakes_s"] = own.wakesPerSecond;
    state.counters["oa_cpu_pct"] = base.cpuPercent;
    state.counters["oa_wakes_s"] = base.wakesPerSecond;
    state.counters["cpu_ratio"] = own.cpuPercent / base.cpuPercent;
    state.counters["wakes_goal_met"] = own.wakesPerSecond <= kWakesGoal ? 1 : 0;
    state.counters["cpu_goal_met"] = own.cpuPercent <= kCpuRatioGoal * base.cpuPercent ? 1 : 0;
    for (const auto& [group, wakes] : own.wakesByGroup) state.counters[group + "_wakes_s"] = wakes;
  }
}
BENCHMARK(BM_IdleAgainstOpenArena)
    ->ArgName("menu")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
