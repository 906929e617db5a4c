// Changing maps as the server's "map" does it, from the zones the build writes: the map start's
// zone list of either test map (the core zone, the bots' zone, the map and their English
// variants) loaded by the database thread over the engine's permanent zones, and the map's
// collision map looked up as the level start does. A change unloads the other map's zones and
// cleans up what they leave behind; the baseline is the first load of the same zones, with the
// unload before it untimed. Both alternate between the two maps.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_mapzones.h"
#include "database/db_registry.h"
#include "database/db_thread.h"
#include "database/db_zonelist.h"
#include "database/zone/db_zone_reader.h"
#include "support/folder_filesys.h"

namespace {

const char* const kMaps[] = {"mp_testmap", "mp_testmap2"};

void StartDatabase() {
  static const bool ready = [] {
    static zonefiles::GameFolderFileSys fileSys{Q7_ZONE_DIR};
    Sys_InitMainThread();
    Scratch_Init();
    VMem_Init();
    DB_InitThread();
    DB_ActiveFileSys = &fileSys;
    // The permanent zones of the engine's start: the default assets and the shared data.
    const ZoneLoadRequest requests[] = {{"code_pre_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0},
                                        {"code_post_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0},
                                        {"common_mp", DB_ZONE_FLAG_PERMANENT, 0}};
    DB_LoadZones(requests, 3, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
    return true;
  }();
  (void)ready;
}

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
