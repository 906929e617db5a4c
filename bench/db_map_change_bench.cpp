// Changing maps as the server's "map" does it, from the zones the build writes: the map start's
// zone list of either test map (the core zone, the bots' zone, the map and their English
// variants) loaded by the database thread over the engine's permanent zones, and the map's
// collision map looked up as the level start does. A change unloads the other map's zones and
// cleans up what they leave behind; the baseline is the first load of the same zones, with the
// unload before it untimed. Both alternate between the two maps.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_map_zones.h"
#include "database/zone/db_zone_reader.h"

namespace {

const char* const kMaps[] = {"mp_testmap", "mp_testmap2"};

void StartDatabase() { BenchStartDatabase(); }

// The map's zones, as the server's map start loads them, and its level's look-up.
void LoadMap(const char* map) {
  DB_LoadMapZones(map, 0);
  DB_WaitForZoneLoads();
  char path[64];
  std::snprintf(path, sizeof(path), "maps/mp/%s.d3dbsp", map);
  benchmark::DoNotOptimize(DB_FindXAssetHeader(ASSET_TYPE_COL_MAP_MP, path, 1));
}

void BM_FirstLoadOfTheMapZones(benchmark::State& state) {
  StartDatabase();
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DB_UnloadMapZonesUnlessLoaded(nullptr);
    state.ResumeTiming();
    LoadMap(kMaps[next]);
    next ^= 1;
  }
}

void BM_MapChange(benchmark::State& state) {
  StartDatabase();
  int next = 0;
  LoadMap(kMaps[next ^ 1]);
  for (auto _ : state) {
    LoadMap(kMaps[next]);
    next ^= 1;
  }
}

}  // namespace

BENCHMARK(BM_FirstLoadOfTheMapZones)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_MapChange)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_MAIN();
