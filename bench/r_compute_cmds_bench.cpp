// Eight producer threads each append 10^4 commands of a 16-byte payload: into compute command
// lists in a block twice the frame's (one reservation for the payload, one node pushed by
// compare-and-swap), against the same payloads pushed onto one std::vector under a mutex, its
// storage reserved beforehand. Both sides start their threads the same way each iteration.
// Compare the two lines of one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "render/draw/r_compute_cmds.h"

namespace {

constexpr int kProducers = 8;
constexpr int kAppends = 10000;

struct Payload {
  uint32_t words[4];
};

template <typename Producer>
void RunProducers(Producer produce) {
  std::thread threads[kProducers];
  for (int t = 0; t < kProducers; t++) threads[t] = std::thread(produce, t);
  for (std::thread& th : threads) th.join();
}

void BM_LockFreeComputeLists(benchmark::State& state) {
  // 8 x 10^4 x (16 + 8) bytes fit the block.
  static_assert(uint64_t{kProducers} * kAppends * (sizeof(Payload) + sizeof(ComputeCmdNode)) + 112 <=
                R_COMPUTE_CMD_BLOCK_BYTES * 2);
  std::vector<uint8_t> block(R_COMPUTE_CMD_BLOCK_BYTES * 2);
  ComputeCmdList list;
  R_InitComputeCmdList(&list, block.data(), static_cast<int32_t>(block.size()));
  for (auto _ : state) {
    R_ResetComputeCmdList(&list);
    RunProducers([&list](int t) {
      for (int i = 0; i < kAppends; i++) {
        auto* p = static_cast<Payload*>(R_AllocComputeCmdData(&list, sizeof(Payload)));
        p->words[0] = static_cast<uint32_t>(i);
        p->words[1] = static_cast<uint32_t>(t);
        R_AddComputeCmd(&list, (t + i) % COMPUTE_CMD_TYPE_COUNT, p);
      }
    });
    benchmark::DoNotOptimize(list.used);
  }
  state.SetItemsProcessed(state.iterations() * kProducers * kAppends);
}
BENCHMARK(BM_LockFreeComputeLists)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MutexGuardedVector(benchmark::State& state) {
  std::vector<Payload> commands;
  commands.reserve(kProducers * kAppends);
  std::mutex lock;
  for (auto _ : state) {
    commands.clear();
    RunProducers([&commands, &lock](int t) {
      for (int i = 0; i < kAppends; i++) {
        Payload p = {{static_cast<uint32_t>(i), static_cast<uint32_t>(t), 0, 0}};
        std::lock_guard<std::mutex> hold(lock);
        commands.push_back(p);
      }
    });
    benchmark::DoNotOptimize(commands.data());
  }
  state.SetItemsProcessed(state.iterations() * kProducers * kAppends);
}
BENCHMARK(BM_MutexGuardedVector)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
