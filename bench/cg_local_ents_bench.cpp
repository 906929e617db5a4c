// Local-entity churn: frames that spawn a few tracers each and free the expired ones in the
// draw walk, through the client game's fixed pool against std::list with the default
// allocator doing the same work (the same records, the same eviction of the oldest at 128).

#include <benchmark/benchmark.h>

#include <cstring>
#include <list>
#include <random>
#include <vector>

#include "cgame/cg_globals.h"
#include "cgame/entities/cg_local_ents.h"

namespace {

constexpr int kFrames = 1000;

struct Frame {
  // 0 to 8, so the eight lifetimes cover the largest count; a frame with fewer spawns leaves the
  // rest unread.
  int spawns;
  int32_t lifetimes[8];
};

const std::vector<Frame>& Frames() {
  static const std::vector<Frame> frames = [] {
    // The seed is fixed and the frames are built once, so both benchmarks replay the same spawns
    // and lifetimes.
    std::mt19937 rng(163);
    std::vector<Frame> out(kFrames);
    for (Frame& f : out) {
      f.spawns = static_cast<int>(rng() % 9);
      // 50 to 299. With the clock moving 16 a frame, a tracer of 50 is freed 4 frames after its
      // spawn (64 >= 50) and one of 299 after 19 (304 >= 299).
      for (int32_t& life : f.lifetimes) life = 50 + static_cast<int32_t>(rng() % 250);
    }
    return out;
  }();
  return frames;
}

void FillTracer(LocalEntity* le, int32_t now, int32_t life) {
  le->type = CG_LE_TRACER;
  le->pos.trTime = now;
  le->endTime = now + life;
  le->tracer.totalDistance = 1000.0f;
  le->tracer.streakLength = 100.0f;
}

void BM_PoolChurn(benchmark::State& state) {
  const std::vector<Frame>& frames = Frames();
  CG_InitLocalEntities(0);
  // The clock runs on across iterations, so tracers left over from one pass over the frames expire
  // in the next.
  int32_t now = 0;
  for (auto _ : state) {
    for (const Frame& f : frames) {
      now += 16;
      for (int i = 0; i < f.spawns; i++) FillTracer(CG_AllocLocalEntity(0), now, f.lifetimes[i]);
      const LocalEntity* head = CG_LocalEntityHead(0);
      // The list is circular and the head is its end mark, not a record, so an empty list ends the
      // walk at once.
      for (LocalEntity* le = head->next; le != head;) {
        // Read before the free, which may relink or reuse the record.
        LocalEntity* next = le->next;
        if (now >= le->endTime) CG_FreeLocalEntity(0, le);
        le = next;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_StdListChurn(benchmark::State& state) {
  const std::vector<Frame>& frames = Frames();
  std::list<LocalEntity> list;
  int32_t now = 0;
  for (auto _ : state) {
    for (const Frame& f : frames) {
      now += 16;
      for (int i = 0; i < f.spawns; i++) {
        // New records go to the back, so the front is the oldest; dropping it first keeps the list
        // within the limit.
        if (list.size() == CG_LOCAL_ENTITY_LIMIT) list.pop_front();
        LocalEntity& le = list.emplace_back();
        std::memset(static_cast<void*>(&le), 0, sizeof(le));
        FillTracer(&le, now, f.lifetimes[i]);
      }
      for (auto it = list.begin(); it != list.end();) {
        it = now >= it->endTime ? list.erase(it) : std::next(it);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_PoolChurn);
BENCHMARK(BM_StdListChurn);

}  // namespace

BENCHMARK_MAIN();
