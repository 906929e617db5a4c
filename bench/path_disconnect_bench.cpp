// A door disconnecting paths on a 128 x 64 room grid (8192 nodes): one radius query about the
// door and a swept clearance box per link of the nodes it finds, then connecting again; beside
// the same swept-box test of every link of the graph. The counters give the links tested per
// pass. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include "bench_level.h"
#include "bench_path_grid.h"

#include "ai/path/path_disconnect.h"
#include "ai/path/path_nodes.h"
#include "collision/sv_world.h"
#include "collision/sv_world_trace.h"
#include "game/g_entity.h"

namespace {

constexpr int kWidth = 128, kHeight = 64;

benchpath::Grid& TheGrid() {
  static benchpath::Grid grid(kWidth, kHeight);
  return grid;
}

// A door of 48 x 8 x 96 across the link between two nodes in the middle of the room, on one
// level for both lines; the grid is taken into use again for each.
GameEntity* StartLevel() {
  benchpath::Grid& grid = TheGrid();
  static GameEntity* const door = [] {
    BenchStartLevel();
    GameEntity* ent = G_Spawn();
    const float origin[3] = {64.0f * 64 + 32.0f, 64.0f * 32, 0.0f};
    G_SetEntityOrigin(ent, origin);
    ent->box = {{0.0f, 0.0f, 48.0f}, {4.0f, 24.0f, 48.0f}};
    ent->contents = 1;
    ent->flags |= GEF_DISCONNECTS_PATHS;
    SV_LinkEntity(ent);
    return ent;
  }();
  Path_InitDisconnectPool();
  Path_UseData("mp_bench", &grid.data);
  for (uint32_t i = 0; i < grid.data.nodeCount; i++) Path_SpawnNode();
  return door;
}

void BM_DisconnectDoor(benchmark::State& state) {
  GameEntity* door = StartLevel();
  for (auto _ : state) {
    Path_DisconnectPaths(door);
    benchmark::DoNotOptimize(Path_DisconnectRecordsInUse());
    Path_ConnectPaths(door);
  }
  Path_DisconnectPaths(door);
  state.counters["links_cut"] = static_cast<double>(Path_DisconnectRecordsInUse());
  Path_ConnectPaths(door);
  Path_ShutdownNodes();
}
BENCHMARK(BM_DisconnectDoor);

void BM_TestEveryLink(benchmark::State& state) {
  GameEntity* door = StartLevel();
  const Bounds shape = {{g_pathShapeLinkClearance.centre[0], g_pathShapeLinkClearance.centre[1],
                         g_pathShapeLinkClearance.centre[2]},
                        {g_pathShapeLinkClearance.half[0], g_pathShapeLinkClearance.half[1],
                         g_pathShapeLinkClearance.half[2]}};
  PathNode* nodes = Path_GetData()->nodes;
  const uint32_t count = Path_NodesInUse();
  int hits = 0, tested = 0;
  for (auto _ : state) {
    hits = tested = 0;
    for (uint32_t i = 0; i < count; i++) {
      float from[3];
      Path_GetNodeOrigin(&nodes[i], from);
      for (int k = 0; k < nodes[i].totalLinkCount; k++) {
        float to[3];
        Path_GetNodeOrigin(&nodes[nodes[i].links[k].nodeNum], to);
        hits += SV_TraceHitsEntity(from, to, &shape, door->s.number, PATH_DISCONNECT_TRACE_MASK);
        tested++;
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["links_cut"] = hits;
  state.counters["links_tested"] = tested;
  Path_ShutdownNodes();
}
BENCHMARK(BM_TestEveryLink);

}  // namespace

BENCHMARK_MAIN();
