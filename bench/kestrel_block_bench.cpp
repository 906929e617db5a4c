// The physics library's per-world block allocator against malloc and Box2D's b2BlockAllocator on
// one fixed pattern of allocations and frees with the sizes of its users (shape objects of 32 to
// 160 bytes, manifold blocks, island records of 384), warm: the allocators live across runs as
// a world's does. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "physics/kestrel/wq_block_allocator.h"

#ifdef Q7_BENCH_BOX2D
#include <box2d/b2_block_allocator.h>
#endif

namespace {

constexpr int kLive = 256;
constexpr int kSteps = 8192;

struct Pattern {
  std::vector<int32_t> sizes;
  std::vector<int> slots;
};

// Box2D's blocks stop at 640 bytes, so every size stays within all three allocators' own range.
const Pattern& GetPattern() {
  static const Pattern pattern = [] {
    Pattern p;
    std::mt19937 rng(11);
    const int32_t common[] = {32, 48, 48, 64, 96, 160, 208, 384};
    for (int i = 0; i < kSteps; i++) {
      p.sizes.push_back(rng() % 4 ? common[rng() % 8] : int32_t(16 + rng() % 625));
      p.slots.push_back(static_cast<int>(rng() % kLive));
    }
    return p;
  }();
  return pattern;
}

template <class Alloc, class Free>
void RunPattern(benchmark::State& state, Alloc&& alloc, Free&& release) {
  const Pattern& p = GetPattern();
  struct Slot {
    void* block;
    int32_t size;
  };
  std::vector<Slot> live(kLive, Slot{nullptr, 0});
  for (auto _ : state) {
    for (int i = 0; i < kSteps; i++) {
      Slot& slot = live[p.slots[i]];
      if (slot.block) release(slot.block, slot.size);
      slot = {alloc(p.sizes[i]), p.sizes[i]};
      benchmark::DoNotOptimize(slot.block);
    }
  }
  for (Slot& slot : live) {
    if (slot.block) release(slot.block, slot.size);
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_KestrelBlockAllocator(benchmark::State& state) {
  wqBlockAllocator allocator;
  wqBlockAllocator_Init(&allocator);
  RunPattern(
      state, [&](int32_t size) { return wqBlockAllocator_Alloc(&allocator, size, false); },
      [&](void* p, int32_t size) { wqBlockAllocator_Free(&allocator, p, size, false); });
  wqBlockAllocator_Destroy(&allocator);
}
BENCHMARK(BM_KestrelBlockAllocator);

void BM_Malloc(benchmark::State& state) {
  RunPattern(
      state, [](int32_t size) { return std::malloc(static_cast<size_t>(size)); },
      [](void* p, int32_t) { std::free(p); });
}
BENCHMARK(BM_Malloc);

#ifdef Q7_BENCH_BOX2D
void BM_Box2dBlockAllocator(benchmark::State& state) {
  b2BlockAllocator allocator;
  RunPattern(
      state, [&](int32_t size) { return allocator.Allocate(size); },
      [&](void* p, int32_t size) { allocator.Free(p, size); });
}
BENCHMARK(BM_Box2dBlockAllocator);
#endif

}  // namespace

BENCHMARK_MAIN();
