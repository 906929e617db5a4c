// Item lookups in a full inventory (2499 items, no statstable loaded): whether an item is held
// and its quantity, 10^6 lookups of held ids in a scattered order, against a plain loop that
// finds the same ids in an array of the ids. Goal: at most 1.5x the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "playerdata/inventory.h"

namespace {

constexpr int kLookupsPerRound = 1000;
constexpr int kRounds = 1000;

struct Held {
  std::vector<uint32_t> ids;     // in slot order
  std::vector<uint32_t> lookups;  // scattered over the table
};

const Held& Fill() {
  static Held held = [] {
    Held h;
    Inventory_ClearTables();
    Inventory_SetFetchResult(0, true, INVENTORY_RESULT_DONE);
    for (uint32_t i = 0; i < INVENTORY_ITEM_MAX; i++) {
      InventoryItemHead head = {0x1000000u + i * 7u, 1 + i % 5, INVENTORY_NO_EXPIRY, 0, INVENTORY_NO_DURATION, 0, 0, 1};
      Inventory_StoreItem(0, head, false, nullptr, 0);
      h.ids.push_back(head.itemId);
    }
    uint32_t seed = 0x9E3779B9;
    for (int i = 0; i < kLookupsPerRound; i++) {
      seed = seed * 1664525u + 1013904223u;
      h.lookups.push_back(h.ids[(seed >> 8) % h.ids.size()]);
    }
    return h;
  }();
  return held;
}

void BM_FindItem(benchmark::State& state) {
  const Held& h = Fill();
  for (auto _ : state) {
    for (uint32_t id : h.lookups) benchmark::DoNotOptimize(Inventory_FindItem(0, id, false));
  }
}

void BM_GetItemQuantity(benchmark::State& state) {
  const Held& h = Fill();
  for (auto _ : state) {
    for (uint32_t id : h.lookups) benchmark::DoNotOptimize(Inventory_GetItemQuantity(0, id, false));
  }
}

// The same scan the inventory makes, over a plain array.
__attribute__((noinline)) int PlainFind(const uint32_t* ids, int count, uint32_t id) {
  for (int i = 0; i < count; i++)
    if (ids[i] == id) return i;
  return -1;
}

void BM_PlainLoopBaseline(benchmark::State& state) {
  const Held& h = Fill();
  const int count = static_cast<int>(h.ids.size());
  for (auto _ : state) {
    for (uint32_t id : h.lookups) benchmark::DoNotOptimize(PlainFind(h.ids.data(), count, id));
  }
}

BENCHMARK(BM_PlainLoopBaseline)->Iterations(kRounds);
BENCHMARK(BM_FindItem)->Iterations(kRounds);
BENCHMARK(BM_GetItemQuantity)->Iterations(kRounds);

}  // namespace

BENCHMARK_MAIN();
