// Eight producers each append 10^4 commands of a 16-byte payload to the frame's 28 typed lists:
// lock-free into a compute command block (the payload and its node in one reservation, as the
// engine's single-list producers do, and in two, as the multi-list ones do), against the same
// records pushed onto one std::vector under a mutex. The vector's record holds the payload and the
// list type (24 bytes: what the block spends on a payload and its node), its storage reserved
// beforehand. The producer threads live across iterations and are released together by one
// barrier, so that only the appends are timed and all eight contend at once on both sides.
// Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <chrono>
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

struct VectorRecord {
  Payload payload;
  uint32_t type;
  uint32_t pad;
};
static_assert(sizeof(VectorRecord) == sizeof(Payload) + sizeof(ComputeCmdNode));

Payload MakePayload(int t, int i) {
  return {{static_cast<uint32_t>(i), static_cast<uint32_t>(t), static_cast<uint32_t>(t + i), 0}};
}

// Producer threads kept for the whole benchmark; each iteration releases them together and times
// from the release to the last one's end.
template <typename Produce>
void RunTimed(benchmark::State& state, Produce produce, void (*reset)()) {
  std::barrier<> start(kProducers + 1), done(kProducers + 1);
  std::atomic<bool> quit{false};
  std::thread threads[kProducers];
  for (int t = 0; t < kProducers; t++) {
    threads[t] = std::thread([&, t] {
      for (;;) {
        start.arrive_and_wait();
        if (quit.load()) return;
        produce(t);
        done.arrive_and_wait();
      }
    });
  }
  for (auto _ : state) {
    reset();
    const auto begin = std::chrono::steady_clock::now();
    start.arrive_and_wait();
    done.arrive_and_wait();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  quit.store(true);
  start.arrive_and_wait();
  for (std::thread& th : threads) th.join();
  state.SetItemsProcessed(state.iterations() * kProducers * kAppends);
}

// 8 x 10^4 x (16 + 8) bytes fit the block.
static_assert(uint64_t{kProducers} * kAppends * (sizeof(Payload) + sizeof(ComputeCmdNode)) + 112 <=
              R_COMPUTE_CMD_BLOCK_BYTES * 2);

struct BlockFixture {
  std::vector<uint8_t> block = std::vector<uint8_t>(R_COMPUTE_CMD_BLOCK_BYTES * 2);
  ComputeCmdList list;
};
BlockFixture* s_block;

void ResetBlock() { R_ResetComputeCmdList(&s_block->list); }

// The producers run on a fresh block twice the frame's size.
template <typename Produce>
void RunOnBlock(benchmark::State& state, Produce produce) {
  BlockFixture fixture;
  s_block = &fixture;
  R_InitComputeCmdList(&fixture.list, fixture.block.data(), static_cast<int32_t>(fixture.block.size()));
  RunTimed(state, produce, ResetBlock);
  benchmark::DoNotOptimize(fixture.list.used);
}

void BM_LockFreeOneReservation(benchmark::State& state) {
  RunOnBlock(state, [](int t) {
    for (int i = 0; i < kAppends; i++) {
      const Payload p = MakePayload(t, i);
      R_AddComputeCmdWithData(&s_block->list, (t + i) % COMPUTE_CMD_TYPE_COUNT, &p, sizeof(p));
    }
  });
}
BENCHMARK(BM_LockFreeOneReservation)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LockFreeTwoReservations(benchmark::State& state) {
  RunOnBlock(state, [](int t) {
    for (int i = 0; i < kAppends; i++) {
      auto* p = static_cast<Payload*>(R_AllocComputeCmdData(&s_block->list, sizeof(Payload)));
      *p = MakePayload(t, i);
      R_AddComputeCmd(&s_block->list, (t + i) % COMPUTE_CMD_TYPE_COUNT, p);
    }
  });
}
BENCHMARK(BM_LockFreeTwoReservations)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct VectorFixture {
  std::vector<VectorRecord> commands;
  std::mutex lock;
};
VectorFixture* s_vector;

void BM_MutexGuardedVector(benchmark::State& state) {
  VectorFixture fixture;
  fixture.commands.reserve(kProducers * kAppends);
  s_vector = &fixture;
  RunTimed(
      state,
      [](int t) {
        for (int i = 0; i < kAppends; i++) {
          const VectorRecord r = {MakePayload(t, i), static_cast<uint32_t>((t + i) % COMPUTE_CMD_TYPE_COUNT), 0};
          std::lock_guard<std::mutex> hold(s_vector->lock);
          s_vector->commands.push_back(r);
        }
      },
      [] { s_vector->commands.clear(); });
  benchmark::DoNotOptimize(fixture.commands.data());
}
BENCHMARK(BM_MutexGuardedVector)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
