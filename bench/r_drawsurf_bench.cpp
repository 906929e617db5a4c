// The material sort of a full material set against std::sort of the same number of
// precomputed 64-bit keys, and the draw-surface merge of twelve sorted streams against a
// std::priority_queue k-way merge of the same streams (the same entries, the same sink).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "render/draw/r_drawsurf_list.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr uint32_t kMaterials = 8190;
constexpr int kStreams = 12;
constexpr uint32_t kEntries = 10000;

struct MaterialSet {
  std::vector<Material> mats = std::vector<Material>(kMaterials);
  std::vector<TechSet> sets = std::vector<TechSet>(64);
  std::vector<std::string> names;
  std::vector<uint64_t> keys;
  MaterialSet() {
    std::mt19937 rng(7);
    // Each material keeps a raw pointer to its name. Were the vector to grow and reallocate, the
    // strings would move and short names stored inside them would leave those pointers dangling.
    names.reserve(kMaterials);
    for (uint32_t i = 0; i < kMaterials; i++) {
      names.push_back("mtl_" + std::to_string(rng() % 100000) + "_" + std::to_string(i));
      Material& m = mats[i];
      m.info.name = names.back().c_str();
      // Group 60 past 7000 keeps every sorted index within 13 bits beside the override slots.
      m.info.bytes9[0] = static_cast<uint8_t>(i < 7000 ? rng() % 40 : 60);
      m.techniqueSet = &sets[rng() % sets.size()];
      // The group sits in the top byte, so it decides first. The generator yields 32 bits, so bits
      // 32 to 55 stay zero.
      keys.push_back(uint64_t{m.info.bytes9[0]} << 56 | (rng() & 0xFFFFFFFFFFFFull));
    }
  }
};
// SetAt takes only an index, so the set it serves has to be put here before the sort runs.
MaterialSet* g_set;
// Maps a pool index to a material: R_MATERIAL_OVERRIDE_COUNT gives mats[0]. The override slots
// below it and anything past the last material give null.
Material* SetAt(uint32_t i) {
  return i >= R_MATERIAL_OVERRIDE_COUNT && i < R_MATERIAL_OVERRIDE_COUNT + kMaterials ? &g_set->mats[i - R_MATERIAL_OVERRIDE_COUNT]
                                                                                       : nullptr;
}

void BM_SortMaterials(benchmark::State& state) {
  static MaterialSet set;
  g_set = &set;
  const GfxMaterialSortSource source = {SetAt, nullptr, nullptr, 0, false, 0};
  R_SetMaterialSortSource(&source);
  for (auto _ : state) {
    R_SortMaterials();
    benchmark::DoNotOptimize(R_GetSortedMaterialPoolIndex(0));
  }
  // Detached before source, a local, goes out of scope.
  R_SetMaterialSortSource(nullptr);
}
BENCHMARK(BM_SortMaterials)->Unit(benchmark::kMicrosecond);

void BM_StdSortKeys(benchmark::State& state) {
  static MaterialSet set;
  std::vector<uint64_t> keys;
  for (auto _ : state) {
    // The sort works in place, so each iteration needs a fresh unsorted copy; otherwise all but
    // the first would sort sorted keys. The copy is part of the measured time.
    keys = set.keys;
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(BM_StdSortKeys)->Unit(benchmark::kMicrosecond);

// Twelve streams of sorted keys, 10^4 entries in all.
struct Streams {
  std::vector<uint64_t> keys[kStreams];
  Streams() {
    std::mt19937 rng(11);
    // 10000 entries share 4096 possible keys, so equal keys are certain. The fixed seed gives both
    // merge benchmarks the same streams.
    for (uint32_t i = 0; i < kEntries; i++) keys[rng() % kStreams].push_back(rng() % 4096);
    for (auto& k : keys) std::sort(k.begin(), k.end());
  }
};
uint64_t g_sink;

template <int S>
uint64_t StreamKey(const GfxDrawSurfCursor* c) {
  uint64_t k;
  std::memcpy(&k, c->pos[S], 8);
  return k;
}
// Consumes one entry: adds its key to the sink, steps 8 bytes on and tells whether the stream has
// more. It reads before it checks, so it must not be called on an empty stream.
template <int S>
bool StreamDraw(GfxDrawSurfContext*, GfxDrawSurfCursor* c) {
  g_sink += StreamKey<S>(c);
  c->pos[S] += 8;
  return c->pos[S] < c->end[S];
}

// Expands once per stream in index order. Three keys give an end 24 bytes past pos. An empty
// stream gets no head, and headCount has to be zero on entry.
template <int... S>
void FillHeads(GfxDrawSurfMerge* merge, const Streams& streams, std::integer_sequence<int, S...>) {
  ((merge->cursors[0].pos[S] = reinterpret_cast<const uint8_t*>(streams.keys[S].data()),
    merge->cursors[0].end[S] = merge->cursors[0].pos[S] + 8 * streams.keys[S].size(),
    streams.keys[S].empty() ? void()
                            : void(merge->heads[merge->headCount++] = {0, uint32_t(S), streams.keys[S][0], StreamKey<S>,
                                                                       StreamDraw<S>, nullptr})),
   ...);
}

void BM_MergeDrawStreams(benchmark::State& state) {
  static Streams streams;
  GfxDrawSurfContext context = {};
  for (auto _ : state) {
    // Rebuilt every iteration because StreamDraw moves the cursors as it draws.
    GfxDrawSurfMerge merge;
    merge.firstHead = merge.headCount = 0;
    merge.listCount = 1;
    FillHeads(&merge, streams, std::make_integer_sequence<int, kStreams>());
    R_MergeDrawStreams(&context, &merge);
    benchmark::DoNotOptimize(g_sink);
  }
}
BENCHMARK(BM_MergeDrawStreams)->Unit(benchmark::kMicrosecond);

void BM_PriorityQueueMerge(benchmark::State& state) {
  static Streams streams;
  using Item = std::pair<uint64_t, uint32_t>;  // key, stream (ties by stream)
  for (auto _ : state) {
    size_t at[kStreams] = {};
    // std::greater turns the queue into a min-heap, so the smallest key comes out first.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (uint32_t s = 0; s < kStreams; s++) {
      if (!streams.keys[s].empty()) queue.push({streams.keys[s][0], s});
    }
    while (!queue.empty()) {
      const uint32_t s = queue.top().second;
      queue.pop();
      g_sink += streams.keys[s][at[s]];
      // The queue holds at most one entry per stream: the next key goes in only after the previous
      // one was taken, and an exhausted stream drops out.
      if (++at[s] < streams.keys[s].size()) queue.push({streams.keys[s][at[s]], s});
    }
    benchmark::DoNotOptimize(g_sink);
  }
}
BENCHMARK(BM_PriorityQueueMerge)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
