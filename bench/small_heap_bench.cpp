// The small heap against malloc on one fixed pattern of allocations and frees with the sizes of
// its users (event records, glyph bitmaps, lobby messages); compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/memory/small_heap.h"

namespace {

constexpr int kLive = 64;
constexpr int kSteps = 4096;

struct Pattern {
  std::vector<uint32_t> sizes;
  std::vector<int> slots;
};

const Pattern& GetPattern() {
  static const Pattern pattern = [] {
    Pattern p;
    std::mt19937 rng(7);
    for (int i = 0; i < kSteps; i++) {
      // Mostly small records, now and then a glyph-sized block.
      p.sizes.push_back(rng() % 8 ? 16 + rng() % 240 : 256 + rng() % 3840);
      p.slots.push_back(static_cast<int>(rng() % kLive));
    }
    return p;
  }();
  return pattern;
}

void BM_SmallHeap(benchmark::State& state) {
  static uint8_t memory[0x80000];
  const Pattern& p = GetPattern();
  for (auto _ : state) {
    SmallHeapArena arena;
    SmallHeap heap;
    SmallHeap_InitArena(&arena, memory, sizeof(memory));
    SmallHeap_Attach(&heap, &arena, SMALL_HEAP_UP);
    void* live[kLive] = {};
    for (int i = 0; i < kSteps; i++) {
      void*& slot = live[p.slots[i]];
      if (slot) {
        SmallHeap_Free(&heap, slot);
      }
      slot = SmallHeap_Alloc(&heap, p.sizes[i], 16, 0);
      benchmark::DoNotOptimize(slot);
    }
    for (void* q : live) {
      if (q) {
        SmallHeap_Free(&heap, q);
      }
    }
    SmallHeap_Detach(&heap);
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_SmallHeap);

void BM_Malloc(benchmark::State& state) {
  const Pattern& p = GetPattern();
  for (auto _ : state) {
    void* live[kLive] = {};
    for (int i = 0; i < kSteps; i++) {
      void*& slot = live[p.slots[i]];
      std::free(slot);
      slot = std::aligned_alloc(16, (p.sizes[i] + 15) & ~15u);
      benchmark::DoNotOptimize(slot);
    }
    for (void* q : live) {
      std::free(q);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Malloc);

}  // namespace

BENCHMARK_MAIN();
