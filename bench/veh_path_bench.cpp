// Vehicle paths on a loop of 4000 nodes 50 units apart. Linking: VEH_LinkPathNodes (names found
// through a table, then directions, speeds and angles) against only its first pass done by
// matching every node's names against every other node's. A path step: the speed eased with
// VEH_StepTowards and the position advanced with VEH_PathPosAdvance, against the same speed step
// and move with the position found by projecting it onto every segment of the chain. Compare the
// lines of one run.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <cmath>
#include <string>

#include "core/math/math_vector.h"
#include "vehicles/veh_path.h"

namespace {

constexpr int kNodes = VEH_MAX_PATH_NODES;
constexpr float kSpacing = 50.0f;

std::string LoopText() {
  std::string text = "{\nkey \"classname\" \"worldspawn\"\n}\n";
  const float radius = kNodes * kSpacing / (2.0f * 3.14159265f);
  for (int i = 0; i < kNodes; i++) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / kNodes;
    char block[256];
    std::snprintf(block, sizeof(block),
                  "{\nkey \"classname\" \"info_vehicle_node\"\nkey \"targetname\" \"n%d\"\nkey \"target\" \"n%d\"\n"
                  "key \"origin\" \"%f %f 0\"\nkey \"speed\" \"20\"\nkey \"lookahead\" \"0.5\"\n}\n",
                  i, (i + 1) % kNodes, radius * std::cos(a), radius * std::sin(a));
    text += block;
  }
  return text;
}

void StartLoop() {
  static const std::string text = LoopText();
  static const bool started = (BenchStartLevel(text.c_str()), true);
  (void)started;
}

void BM_LinkByNameTable(benchmark::State& state) {
  StartLoop();
  for (auto _ : state) {
    VEH_LinkPathNodes();
    benchmark::DoNotOptimize(VEH_GetPathNode(0)->nextIdx);
  }
}
BENCHMARK(BM_LinkByNameTable)->Unit(benchmark::kMicrosecond);

void BM_LinkByMatchingEveryPair(benchmark::State& state) {
  StartLoop();
  const int count = VEH_GetPathNodeCount();
  for (auto _ : state) {
    for (int i = 0; i < count; i++) {
      VehicleNode* node = VEH_GetPathNode(i);
      node->nextIdx = node->prevIdx = -1;
      for (int j = 0; j < count && node->target; j++) {
        if (VEH_GetPathNode(j)->targetname == node->target) {
          node->nextIdx = static_cast<int16_t>(j != i ? j : -1);
          break;
        }
      }
      for (int j = 0; j < count; j++) {
        if (j != i && VEH_GetPathNode(j)->target == node->targetname) {
          node->prevIdx = static_cast<int16_t>(j);
          break;
        }
      }
    }
    benchmark::DoNotOptimize(VEH_GetPathNode(0)->nextIdx);
  }
  VEH_LinkPathNodes();
}
BENCHMARK(BM_LinkByMatchingEveryPair)->Unit(benchmark::kMicrosecond);

void BM_PathStepAdvance(benchmark::State& state) {
  StartLoop();
  VehiclePathPos pos;
  VEH_PathPosInit(&pos);
  VEH_PathPosStartAtNode(&pos, 0);
  float speed = 0.0f;
  for (auto _ : state) {
    speed = VEH_StepTowards(speed, pos.speed, 200.0f, 0.05f);
    VEH_PathPosAdvance(&pos, false);
    benchmark::DoNotOptimize(pos.frac);
  }
}
BENCHMARK(BM_PathStepAdvance);

// The same move with the position found as the nearest point of any segment.
void BM_PathStepProjectEverySegment(benchmark::State& state) {
  StartLoop();
  VehiclePathPos pos;
  VEH_PathPosInit(&pos);
  VEH_PathPosStartAtNode(&pos, 0);
  const int count = VEH_GetPathNodeCount();
  float speed = 0.0f;
  for (auto _ : state) {
    speed = VEH_StepTowards(speed, pos.speed, 200.0f, 0.05f);
    const VehicleNode* n = VEH_GetPathNode(pos.nodeIdx);
    const VehicleNode* x = VEH_GetPathNode(n->nextIdx);
    float d[3];
    Vec3_Sub(x->origin, pos.origin, d);
    Math_NormalizeVec3(d);
    Vec3_MA(pos.origin, pos.speed * 0.05f, d, pos.origin);
    float best = 1e30f;
    for (int i = 0; i < count; i++) {
      const VehicleNode* s = VEH_GetPathNode(i);
      if (s->length == 0.0f) continue;
      float r[3], on[3];
      Vec3_Sub(pos.origin, s->origin, r);
      float t = Vec3_Dot(r, s->dir);
      t = t < 0.0f ? 0.0f : t > s->length ? s->length : t;
      Vec3_MA(s->origin, t, s->dir, on);
      const float dist = Vec3_DistanceSquared(on, pos.origin);
      if (dist < best) {
        best = dist;
        pos.nodeIdx = static_cast<int16_t>(i);
        pos.frac = t / s->length;
      }
    }
    benchmark::DoNotOptimize(pos.frac);
  }
}
BENCHMARK(BM_PathStepProjectEverySegment);

}  // namespace

BENCHMARK_MAIN();
