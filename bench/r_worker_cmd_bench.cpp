// A million empty commands from one thread through eight workers: the engine's typed queue, with
// eight waiting threads and with the engine's worker threads, against moodycamel's lock-free
// ConcurrentQueue carrying records of the same size. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "render/frontend/r_workers.h"

#if __has_include(<concurrentqueue/concurrentqueue.h>)
#include <concurrentqueue/concurrentqueue.h>
#define Q7_BENCH_MOODYCAMEL 1
#endif

namespace {

constexpr int kCommands = 1000000;
constexpr int kWorkers = 8;
constexpr int kType = WRKCMD_SKIN_MODEL;

std::atomic<int> g_done;
std::atomic<bool> g_producing;
// Commands the adder ran itself (a full queue runs them at once): the share tells a run where
// the workers kept up from one where the ring filled.
thread_local bool t_adder;
std::atomic<int> g_ranByAdder;

void Noop(const void*) {
  g_done.fetch_add(1, std::memory_order_relaxed);
  if (t_adder) g_ranByAdder.fetch_add(1, std::memory_order_relaxed);
}
bool AllDone() { return !g_producing.load(std::memory_order_acquire) && g_done.load() >= kCommands; }

// Adds the commands from this thread, the no-op handler bound; each run starts with `begin` and
// ends with `end`, which waits for the commands to finish.
template <typename Begin, typename End>
void AddCommands(benchmark::State& state, Begin begin, End end) {
  GfxWorkerCmdHandler saved = R_SetWorkerCmdHandler(kType, Noop);
  alignas(16) uint8_t record[WRKCMD_MAX_RECORD_SIZE] = {};
  t_adder = true;
  g_ranByAdder.store(0);
  for (auto _ : state) {
    g_done.store(0);
    begin();
    for (int i = 0; i < kCommands; i++) {
      std::memcpy(record, &i, sizeof(i));
      R_AddWorkerCmd(kType, record);
    }
    end();
  }
  R_SetWorkerCmdHandler(kType, saved);
  t_adder = false;
  state.SetItemsProcessed(state.iterations() * kCommands);
  state.counters["ran_by_adder"] = static_cast<double>(g_ranByAdder.load()) / (static_cast<double>(state.iterations()) * kCommands);
}

// Eight threads that wait for the run's end, as the main, render and server threads wait.
void BM_WorkerCmdQueue(benchmark::State& state) {
  R_InitWorkerCmdQueues();
  std::vector<std::thread> workers;
  AddCommands(
      state,
      [&] {
        g_producing.store(true);
        for (int w = 0; w < kWorkers; w++) workers.emplace_back([] { R_ProcessWorkerCmdsUntil(AllDone, 1); });
      },
      [&] {
        g_producing.store(false, std::memory_order_release);
        for (auto& t : workers) t.join();
        workers.clear();
      });
}
BENCHMARK(BM_WorkerCmdQueue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The engine's eight worker threads, which sleep on the worker event when idle; the adder then
// finishes the type as the frame's waits do.
void BM_WorkerCmdQueueOnWorkerThreads(benchmark::State& state) {
  R_InitWorkerCmdQueues();
  R_EnsureWorkerThreads(kWorkers);
  AddCommands(state, [] {}, [] { R_FinishWorkerCmdType(kType); });
}
BENCHMARK(BM_WorkerCmdQueueOnWorkerThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

#ifdef Q7_BENCH_MOODYCAMEL
// The "skin model" record: 56 bytes.
struct Record {
  uint8_t bytes[56];
};

void BM_MoodycamelQueue(benchmark::State& state) {
  R_InitWorkerCmdQueues();
  if (R_GetWorkerCmdQueue(kType)->recordSize != sizeof(Record)) {
    state.SkipWithError("the record sizes differ");
    return;
  }
  Record record = {};
  for (auto _ : state) {
    moodycamel::ConcurrentQueue<Record> queue;
    g_done.store(0);
    g_producing.store(true);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; w++) {
      workers.emplace_back([&queue] {
        Record r;
        while (!AllDone()) {
          if (queue.try_dequeue(r)) {
            Noop(&r);
          } else {
            std::this_thread::yield();
          }
        }
      });
    }
    for (int i = 0; i < kCommands; i++) {
      std::memcpy(record.bytes, &i, sizeof(i));
      queue.enqueue(record);
    }
    g_producing.store(false, std::memory_order_release);
    for (auto& t : workers) t.join();
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_MoodycamelQueue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif

}  // namespace

BENCHMARK_MAIN();
