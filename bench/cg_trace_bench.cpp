// The client game's box trace through 256 linked entities on a 1000-brush map against the
// world-only trace (the price of the entity pass) and against a loop over every entity with
// the same clip (what the link tree saves); the box query of the link tree against a
// Boost.Geometry R-tree holding the same 256 boxes.

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../tests/collision/cm_builder.cpp"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_module.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_trace.h"
#include "collision/cm_capsule.h"
#include "collision/cm_trace.h"
#include "core/platform/sys_thread.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoostPoint = bg::model::point<float, 3, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;

constexpr int kBrushes = 1000;
constexpr int kEntities = 256;
constexpr int kSegments = 4096;
constexpr float kExtent = 4000.0f;
// x = 16, zd = 2, zu = 105: a player-sized box, 15 to each side and 72 tall.
constexpr uint32_t kPlayerBox = 105u << 16 | 2u << 8 | 16u;
// Centre and half size, so the traced shape is a cube 8 units wide.
const Bounds kShape = {{0, 0, 0}, {4, 4, 4}};

// The one instance is allocated on first use and never freed, so the builder whose address goes to
// CmInstall lives as long as the process.
struct Scene {
  CmMapBuilder builder;
  std::vector<float> segments;  // 6 per segment
  std::vector<Bounds> queries;
  // Each value pairs a box with its entity number; a node holds at most 16 of them.
  bgi::rtree<std::pair<BoostBox, int>, bgi::quadratic<16>> rtree;
};

Scene* GetScene() {
  static Scene* scene = [] {
    Sys_InitMainThread();
    auto* s = new Scene;
    // The fixed seed repeats the same scene on every run with the same standard library. All
    // positions and sizes come from this one generator, so adding or reordering a draw changes
    // everything generated after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-kExtent, kExtent), size(8, 64), height(0, 400);
    s->builder.SetLeafLimits(4, 30);
    for (int i = 0; i < kBrushes; ++i) {
      const float c[3] = {pos(rng), pos(rng), height(rng)};
      const float h[3] = {size(rng), size(rng), size(rng)};
      s->builder.AddBox(c[0] - h[0], c[1] - h[1], c[2] - h[2], c[0] + h[0], c[1] + h[1], c[2] + h[2]);
    }
    // The world's bounds reach over the whole area the entities stand in.
    s->builder.AddBox(-kExtent - 64, -kExtent - 64, -64, -kExtent - 32, -kExtent - 32, -32);
    // With its opposite corner box this stretches the map to at least -4064..4064 in x and y and
    // -64..464 in z, whatever the random brushes cover.
    s->builder.AddBox(kExtent + 32, kExtent + 32, 432, kExtent + 64, kExtent + 64, 464);
    CmInstall(&s->builder);
    // The tree has to be set up before the loop below links entities into it.
    CG_InitEntitySectorTree(0);
    for (int n = 0; n < kEntities; ++n) {
      ClientEntity* cent = &g_cgEntities[0][n];
      cent->currentState.number = static_cast<uint16_t>(n);
      cent->currentState.eType = ET_PLAYER;
      cent->currentState.esMember13 = static_cast<int32_t>(kPlayerBox);
      cent->lerpOrigin[0] = pos(rng);
      cent->lerpOrigin[1] = pos(rng);
      cent->lerpOrigin[2] = height(rng);
      CG_LinkEntity(0, n);
      // The R-tree takes the bounds the link itself recorded, so both structures index identical
      // boxes. They are turned from centre and half size into corners: centre 100 with half 15
      // becomes 85 to 115.
      const Bounds& link = *CG_GetEntityLinkBounds(0, n);
      const BoostPoint lo(link.centre[0] - link.half[0], link.centre[1] - link.half[1], link.centre[2] - link.half[2]);
      const BoostPoint hi(link.centre[0] + link.half[0], link.centre[1] + link.half[1], link.centre[2] + link.half[2]);
      s->rtree.insert({BoostBox(lo, hi), n});
    }
    std::uniform_real_distribution<float> len(-600, 600), querySize(32, 256);
    for (int i = 0; i < kSegments; ++i) {
      const float start[3] = {pos(rng), pos(rng), height(rng)};
      for (float v : start) s->segments.push_back(v);
      // The end is offset by up to 600 on each axis, so a segment is at most about 1039 long and
      // may leave the area the entities stand in.
      for (int a = 0; a < 3; ++a) s->segments.push_back(start[a] + len(rng));
      const float q = querySize(rng);
      s->queries.push_back({{pos(rng), pos(rng), height(rng)}, {q, q, q}});
    }
    return s;
  }();
  return scene;
}

// The baseline: the world, then every entity's box clipped the same way, nearest first kept.
void TraceEveryEntity(TraceResult* r, const float* s, const float* e) {
  CM_TraceWorld(r, s, e, &kShape, CG_CONTENTS_CHARACTER | 1, nullptr, nullptr);
  // A trace that is blocked at its start cannot be shortened further, so the entity loop would
  // change nothing.
  if (r->fraction == 0.0f) return;
  static const float kNoAngles[3] = {};
  for (int n = 0; n < kEntities; ++n) {
    const ClientEntity* cent = &g_cgEntities[0][n];
    Bounds box;
    CG_GetEntityShape(0, n, &box);
    const float before = r->fraction;
    CM_ClipCapsule(r, s, e, &kShape, &box, CG_CONTENTS_CHARACTER, cent->lerpOrigin, kNoAngles);
    // The hit is credited only when this clip shortened the trace. If the world leaves 0.8, entity
    // 5 cuts it to 0.5 and entity 9 also touches at 0.5, the id stays 5.
    if (r->fraction < before) r->hitId = static_cast<uint16_t>(n);
  }
}

// Segments whose linked trace and every-entity loop disagree: 0 when the two do the same work.
int CountMismatches(Scene* s) {
  // Only the fractions are compared, and exactly, without a tolerance. Two entities hit at the
  // same distance therefore count as agreement even if the ids differ.
  int mismatches = 0;
  for (int i = 0; i < kSegments; ++i) {
    const float* a = &s->segments[i * 6];
    TraceResult linked, every;
    CG_TraceBox(&linked, a, a + 3, &kShape, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER | 1, 0);
    TraceEveryEntity(&every, a, a + 3);
    mismatches += linked.fraction != every.fraction;
  }
  return mismatches;
}

// One trace a segment, round the scene's segments.
template <typename Trace>
void RunTraces(benchmark::State& state, Scene* s, Trace trace) {
  // The index wraps after 4096 segments, so long runs repeat the same set. Summing the fractions
  // into a value handed to DoNotOptimize keeps the compiler from dropping the traces.
  int i = 0;
  float sink = 0;
  for (auto _ : state) {
    const float* a = &s->segments[(i++ % kSegments) * 6];
    TraceResult r;
    trace(&r, a, a + 3);
    sink += r.fraction;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
}

void BM_TraceBoxLinked(benchmark::State& state) {
  Scene* s = GetScene();
  // The library may call this function several times while it settles on an iteration count; the
  // static makes the costly check, 4096 segments through both methods, run once and before the
  // timed loop.
  static const int mismatches = CountMismatches(s);
  state.counters["mismatches"] = mismatches;
  RunTraces(state, s, [](TraceResult* r, const float* a, const float* b) {
    CG_TraceBox(r, a, b, &kShape, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER | 1, 0);
  });
}

void BM_TraceBoxWorldOnly(benchmark::State& state) {
  // Segments, shape and contents mask match the linked run, so the difference in time is the
  // entity pass.
  RunTraces(state, GetScene(), [](TraceResult* r, const float* a, const float* b) {
    CM_TraceWorld(r, a, b, &kShape, CG_CONTENTS_CHARACTER | 1, nullptr, nullptr);
  });
}

void BM_TraceBoxEveryEntity(benchmark::State& state) { RunTraces(state, GetScene(), TraceEveryEntity); }

void BM_EntitiesInBoxLinkTree(benchmark::State& state) {
  Scene* s = GetScene();
  int i = 0;
  int64_t found = 0;
  // There is room for every entity, so even a query box that touched all 256 would fit.
  uint16_t list[kEntities];
  for (auto _ : state) {
    found += CG_EntitiesInBox(&s->queries[i++ % kSegments], list, kEntities, 0xFFFFFFFFu);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}

void BM_EntitiesInBoxBoostRtree(benchmark::State& state) {
  Scene* s = GetScene();
  int i = 0;
  int64_t found = 0;
  std::vector<std::pair<BoostBox, int>> hits;
  // Reserving for all entities up front, and clearing without giving up capacity, keeps allocation
  // of the hit list out of the timed loop.
  hits.reserve(kEntities);
  for (auto _ : state) {
    const Bounds& q = s->queries[i++ % kSegments];
    // This conversion to corners is inside the timed loop and counts towards the R-tree's figure.
    const BoostBox box(BoostPoint(q.centre[0] - q.half[0], q.centre[1] - q.half[1], q.centre[2] - q.half[2]),
                       BoostPoint(q.centre[0] + q.half[0], q.centre[1] + q.half[1], q.centre[2] + q.half[2]));
    hits.clear();
    s->rtree.query(bgi::intersects(box), std::back_inserter(hits));
    found += static_cast<int64_t>(hits.size());
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}

// Whichever of these runs first builds the shared scene, before its own timed loop; the others
// reuse it.
BENCHMARK(BM_TraceBoxLinked);
BENCHMARK(BM_TraceBoxWorldOnly);
BENCHMARK(BM_TraceBoxEveryEntity);
BENCHMARK(BM_EntitiesInBoxLinkTree);
BENCHMARK(BM_EntitiesInBoxBoostRtree);

}  // namespace

// This expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
