// The server world through the game-state archive, full: the 1543 bodies world 35 holds besides
// its static body (boxes, capsules and bodies of both), dropped onto a mesh sheet and onto each
// other and stepped for 2 s, so that they rest in contact. Saving writes both blocks; loading
// reads the world block, gives the bodies their shapes again and reads the contacts block, as
// the game's archive does. The baseline is the budget a host migration gives the hand-over of
// the world: budget_share is the time's share of 50 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "physics/phys_archive_scene.h"

namespace {

constexpr double kBudget = 0.05;

struct Populated {
  PhysArchiveScene scene{14};
  std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t{64} << 20);
  uint64_t written = 0;
  int bodies = 0;
  int contacts = 0;

  Populated() {
    static const bool ready = (Sys_InitMainThread(), Dvar_Init(), Phys_Startup(), true);
    (void)ready;
    scene.CreateWorld();
    scene.Drop(Phys_GetMaxBodies(PHYS_WORLD_SERVER) - 1, 34, 14.0f);
    PhysArchiveScene::Step(120);
    const wqWorld* lw = wqWorld_Get(Phys_GetLibraryWorld(PHYS_WORLD_SERVER));
    bodies = lw->bodies.count;
    contacts = lw->contacts.count;
  }
  void Save() { written = PhysArchiveScene::Save(buffer.data(), buffer.size()); }
  void Load() {
    MemFile file;
    scene.Load(&file, buffer.data(), written);
    MemFile_BeginSegmentRead(&file, -1);
  }
};

Populated& World() {
  static Populated world;
  return world;
}

void Report(benchmark::State& state, const Populated& w) {
  state.counters["bodies"] = w.bodies;
  state.counters["contacts"] = w.contacts;
  state.counters["archive_kib"] = static_cast<double>(w.written) / 1024.0;
  state.counters["budget_share"] =
      benchmark::Counter(kBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ServerWorldSave(benchmark::State& state) {
  Populated& w = World();
  for (auto _ : state) w.Save();
  Report(state, w);
}
BENCHMARK(BM_ServerWorldSave)->Unit(benchmark::kMillisecond);

void BM_ServerWorldLoad(benchmark::State& state) {
  Populated& w = World();
  w.Save();
  for (auto _ : state) w.Load();
  Report(state, w);
}
BENCHMARK(BM_ServerWorldLoad)->Unit(benchmark::kMillisecond);

// The whole hand-over: the old host's save and the new host's load.
void BM_ServerWorldSaveAndLoad(benchmark::State& state) {
  Populated& w = World();
  for (auto _ : state) {
    w.Save();
    w.Load();
  }
  Report(state, w);
}
BENCHMARK(BM_ServerWorldSaveAndLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
