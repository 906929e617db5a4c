// Server traces per second against 2048 linked entities: through the area tree against the
// brute-force loop over every entity, for point and box traces. The world is a floor 8192 wide;
// 3 entities in 4 are player capsules, the others turned brush-model doors.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../tests/collision/cm_builder.cpp"
#include "../tests/collision/sv_world_reference.cpp"
#include "bgame/bg_entity_types.h"
#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "collision/sv_world_trace.h"
#include "game/g_records.h"
#include "server/server.h"

namespace {

constexpr int kEntities = MAX_GENTITIES;
constexpr int kSegments = 4096;
constexpr float kHalfWorld = 4096.0f;

GameEntity s_entities[MAX_GENTITIES];

struct BenchWorld {
  CmMapBuilder builder;
  std::vector<float> segments;  // 6 per segment
};

// Built on the first call and kept for the life of the process, so the four benchmarks trace
// through one world. The steps depend on each other: the door model is added before Build, the map
// is installed before the area tree is set up, and the tree exists before an entity is linked.
BenchWorld* World() {
  static BenchWorld* w = nullptr;
  if (w) return w;
  w = new BenchWorld;
  w->builder.AddBox(-kHalfWorld, -kHalfWorld, -16, kHalfWorld, kHalfWorld, 0);
  CmBrushDesc door{};
  door.mins[0] = -8;
  door.mins[1] = -32;
  door.maxs[0] = 8;
  door.maxs[1] = 32;
  door.maxs[2] = 96;
  const uint32_t doorModel = w->builder.AddInlineModel({door});
  CmInitOnce();
  CollisionMap* map = w->builder.Build();
  // Centre and half extents, so the world model spans -4096 to 4096 on each axis. Origins lie at
  // most 3996 from the middle in x and y, which keeps a turned door, reaching about 33 further,
  // inside.
  w->builder.inlineModels[0].bounds = {{0, 0, 0}, {kHalfWorld, kHalfWorld, 4096.0f}};
  uint32_t checksum = 0;
  CM_InstallMap(map, &checksum);
  g_sv.gentities = s_entities;
  g_sv.numEntities = kEntities;
  CM_InitAreaTree();
  // The fixed seed repeats the same layout from run to run. Entities and segments draw from this
  // one generator, so an extra draw anywhere shifts everything after it.
  std::mt19937 rng(2048);
  std::uniform_real_distribution<float> pos(-kHalfWorld + 100, kHalfWorld - 100), yaw(0, 360);
  for (int n = 0; n < kEntities; ++n) {
    GameEntity* e = &s_entities[n];
    e->s.number = static_cast<uint16_t>(n);
    e->currentOrigin[0] = pos(rng);
    e->currentOrigin[1] = pos(rng);
    // Entities 3, 7, 11 and so on become doors: 512 of the 2048.
    if (n % 4 == 3) {
      e->s.eType = ET_SCRIPTMOVER;
      e->shapeKind = SV_SHAPE_BRUSH_MODEL;
      e->modelIndex = static_cast<uint16_t>(doorModel);
      CM_GetInlineModelBounds(doorModel, &e->box);
      e->contents = CM_GetInlineModelContents(doorModel);
      e->currentAngles[1] = std::round(yaw(rng));
    } else {
      e->s.eType = ET_PLAYER;
      // A centre of 35 with a half height of 35 puts the base at the entity's origin and the top
      // 70 above it.
      e->box = {{0, 0, 35}, {15, 15, 35}};
      e->contents = 0x2000000;
    }
    SV_LinkEntity(e);
  }
  std::uniform_real_distribution<float> step(-500, 500), z(5, 90);
  for (int i = 0; i < kSegments; ++i) {
    const float s[3] = {pos(rng), pos(rng), z(rng)};
    // A braced list evaluates left to right, which fixes the order of the three draws; as plain
    // function arguments their order would be unspecified.
    w->segments.insert(w->segments.end(), {s[0], s[1], s[2], s[0] + step(rng), s[1] + step(rng), z(rng)});
  }
  return w;
}

void Run(benchmark::State& state, bool box, bool reference) {
  BenchWorld* w = World();
  const Bounds point{};
  const Bounds player = {{0, 0, 0}, {15, 15, 35}};
  const Bounds& shape = box ? player : point;
  int i = 0;
  float sink = 0;
  for (auto _ : state) {
    // Start and end lie side by side, three floats each, hence s and s + 3. After segment 4095 the
    // index wraps to 0.
    const float* s = &w->segments[(i % kSegments) * 6];
    ++i;
    TraceResult r;
    if (reference) {
      SvReferenceTrace(&r, s, s + 3, &shape, 0xFFFFFFFFu, kEntities);
    } else {
      SV_TraceWorldAndEntities(&r, s, s + 3, &shape, nullptr, 0xFFFFFFFFu, false, nullptr, false,
                               nullptr);
    }
    sink += r.fraction;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
}

void BM_PointAreaTree(benchmark::State& s) { Run(s, false, false); }
void BM_PointEveryEntity(benchmark::State& s) { Run(s, false, true); }
void BM_BoxAreaTree(benchmark::State& s) { Run(s, true, false); }
void BM_BoxEveryEntity(benchmark::State& s) { Run(s, true, true); }

BENCHMARK(BM_PointAreaTree);
BENCHMARK(BM_PointEveryEntity);
BENCHMARK(BM_BoxAreaTree);
BENCHMARK(BM_BoxEveryEntity);

}  // namespace

BENCHMARK_MAIN();
