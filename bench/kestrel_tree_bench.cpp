// The physics library's dynamic bounding-box tree against Bullet's btDbvt and Box2D's
// b2DynamicTree over one scene of 10000 proxies: building by insertion, moving every proxy
// (about 40% of the moves leave their fat box), 1000 box queries and 1000 ray casts. Each runs
// with the proxies inserted in random order (/coherent:0) and in spatially coherent order
// (/coherent:1, a Morton order, as a level creates its bodies area by area): the trees' shapes
// and so their query costs depend on it. All three fatten by the same margin relative to the
// scene; Box2D's tree is two-dimensional, so it gets the scene's x-y projection scaled to its
// fixed margin. Compare the lines of one run; "found" is the leaves reported per query or ray.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "physics/kestrel/wq_dynamic_tree.h"

#ifdef Q7_BENCH_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif
#ifdef Q7_BENCH_BOX2D
#include <box2d/b2_dynamic_tree.h>
#endif

namespace {

constexpr int kProxies = 10000;
constexpr int kQueries = 1000;
constexpr int kRays = 1000;
constexpr float kHalfWorld = 1000.0f;

struct Scene {
  std::vector<wqAABB> boxes;
  std::vector<int> orders[2];  // insertion orders: random, coherent
  std::vector<wqVector> moves;
  std::vector<wqAABB> queries;
  std::vector<wqVector> rayStarts, rayEnds;
};

// 10 bits per axis, interleaved.
uint32_t Spread(uint32_t v) {
  v &= 1023;
  v = (v | (v << 16)) & 0x030000FF;
  v = (v | (v << 8)) & 0x0300F00F;
  v = (v | (v << 4)) & 0x030C30C3;
  return (v | (v << 2)) & 0x09249249;
}

uint32_t Morton(const wqVector& p) {
  auto cell = [](float f) { return uint32_t((f + kHalfWorld) / (2 * kHalfWorld) * 1023); };
  return Spread(cell(p.x)) | Spread(cell(p.y)) << 1 | Spread(cell(p.z)) << 2;
}

const Scene& GetScene() {
  static const Scene scene = [] {
    Scene s;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-kHalfWorld, kHalfWorld), size(2, 20), unit(-1, 1);
    auto box = [&](float lo, float hi) {
      std::uniform_real_distribution<float> extent(lo, hi);
      float x = pos(rng), y = pos(rng), z = pos(rng);
      return wqAABB{wqVec(x, y, z), wqVec(x + extent(rng), y + extent(rng), z + extent(rng))};
    };
    for (int i = 0; i < kProxies; i++) {
      s.boxes.push_back(box(2, 20));
      float m = 1.2f * WQ_TREE_MARGIN;
      s.moves.push_back(wqVec(m * unit(rng), m * unit(rng), m * unit(rng)));
    }
    for (int i = 0; i < kQueries; i++) s.queries.push_back(box(20, 60));
    s.orders[0].resize(kProxies);
    std::iota(s.orders[0].begin(), s.orders[0].end(), 0);
    s.orders[1] = s.orders[0];
    std::vector<uint32_t> code(kProxies);
    for (int i = 0; i < kProxies; i++) code[i] = Morton(s.boxes[i].min);
    std::sort(s.orders[1].begin(), s.orders[1].end(), [&](int a, int b) { return code[a] < code[b]; });
    for (int i = 0; i < kRays; i++) {
      wqVector a = wqVec(pos(rng), pos(rng), pos(rng));
      wqVector d = wqVec(unit(rng), unit(rng), unit(rng));
      float len = wqVec_Length3(d);
      s.rayStarts.push_back(a);
      s.rayEnds.push_back(a + d * (300.0f / (len > 0 ? len : 1)));
    }
    return s;
  }();
  return scene;
}

wqAABB Moved(const wqAABB& b, const wqVector& d, bool away) {
  return away ? wqAABB{b.min + d, b.max + d} : b;
}

void BuildKestrel(wqDynamicTree* tree, std::vector<int32_t>* ids, int order) {
  const Scene& s = GetScene();
  tree->Init(16);
  ids->assign(kProxies, -1);
  for (int i : s.orders[order]) (*ids)[i] = tree->CreateProxy(s.boxes[i], uint64_t(i));
}

void BM_KestrelInsert(benchmark::State& state) {
  std::vector<int32_t> ids;
  for (auto _ : state) {
    wqDynamicTree tree;
    BuildKestrel(&tree, &ids, int(state.range(0)));
    benchmark::DoNotOptimize(tree.root);
    tree.Destroy();
  }
  state.SetItemsProcessed(state.iterations() * kProxies);
}
BENCHMARK(BM_KestrelInsert)->ArgName("coherent")->Arg(0)->Arg(1);

void BM_KestrelMove(benchmark::State& state) {
  const Scene& s = GetScene();
  wqDynamicTree tree;
  std::vector<int32_t> ids;
  BuildKestrel(&tree, &ids, int(state.range(0)));
  bool away = false;
  int64_t reinserted = 0;
  for (auto _ : state) {
    away = !away;
    for (int i = 0; i < kProxies; i++) {
      reinserted += tree.MoveProxy(ids[i], Moved(s.boxes[i], s.moves[i], away), wqVec_Zero());
    }
  }
  state.counters["reinserted"] = double(reinserted) / double(state.iterations() * kProxies);
  state.SetItemsProcessed(state.iterations() * kProxies);
  tree.Destroy();
}
BENCHMARK(BM_KestrelMove)->ArgName("coherent")->Arg(0)->Arg(1);

void BM_KestrelQuery(benchmark::State& state) {
  const Scene& s = GetScene();
  wqDynamicTree tree;
  std::vector<int32_t> ids;
  BuildKestrel(&tree, &ids, int(state.range(0)));
  int64_t found = 0;
  for (auto _ : state) {
    for (const wqAABB& q : s.queries) tree.Query(q, [&](uint64_t) { found++; });
  }
  state.counters["found"] = double(found) / double(state.iterations() * kQueries);
  state.SetItemsProcessed(state.iterations() * kQueries);
  tree.Destroy();
}
BENCHMARK(BM_KestrelQuery)->ArgName("coherent")->Arg(0)->Arg(1);

void BM_KestrelRay(benchmark::State& state) {
  const Scene& s = GetScene();
  wqDynamicTree tree;
  std::vector<int32_t> ids;
  BuildKestrel(&tree, &ids, int(state.range(0)));
  int64_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; i++) {
      wqRayCastInput input = {s.rayStarts[i], s.rayEnds[i], wqVec_Splat(1), wqVec_Zero(), ~0u};
      tree.RayCast(input, [&](wqVector*, const wqRayCastInput&, uint64_t) {
        found++;
        return WQ_RAY_CONTINUE;
      });
    }
  }
  state.counters["found"] = double(found) / double(state.iterations() * kRays);
  state.SetItemsProcessed(state.iterations() * kRays);
  tree.Destroy();
}
BENCHMARK(BM_KestrelRay)->ArgName("coherent")->Arg(0)->Arg(1);

#ifdef Q7_BENCH_BULLET
btDbvtVolume BulletBox(const wqAABB& b) {
  return btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z), btVector3(b.max.x, b.max.y, b.max.z));
}

// Bullet's tree takes no margin on insertion: the same fat box goes in.
btDbvtVolume BulletFat(const wqAABB& b) {
  wqVector m = wqVec(WQ_TREE_MARGIN, WQ_TREE_MARGIN, WQ_TREE_MARGIN);
  return BulletBox({b.min - m, b.max + m});
}

void BuildBullet(btDbvt* tree, std::vector<btDbvtNode*>* leaves, int order) {
  const Scene& s = GetScene();
  leaves->assign(kProxies, nullptr);
  for (int i : s.orders[order]) {
    (*leaves)[i] = tree->insert(BulletFat(s.boxes[i]), reinterpret_cast<void*>(intptr_t(i)));
  }
}

struct BulletCounter : btDbvt::ICollide {
  int64_t found = 0;
  void Process(const btDbvtNode*) override { found++; }
};

void BM_BulletInsert(benchmark::State& state) {
  std::vector<btDbvtNode*> leaves;
  for (auto _ : state) {
    btDbvt tree;
    BuildBullet(&tree, &leaves, int(state.range(0)));
    benchmark::DoNotOptimize(tree.m_root);
  }
  state.SetItemsProcessed(state.iterations() * kProxies);
}
BENCHMARK(BM_BulletInsert)->ArgName("coherent")->Arg(0)->Arg(1);

void BM_BulletMove(benchmark::State& state) {
  const Scene& s = GetScene();
  btDbvt tree;
  std::vector<btDbvtNode*> leaves;
  BuildBullet(&tree, &leaves, int(state.range(0)));
  bool away = false;
  int64_t reinserted = 0;
  for (auto _ : state) {
    away = !away;
    for (int i = 0; i < kProxies; i++) {
      btDbvtVolume v = BulletBox(Moved(s.boxes[i], s.moves[i], away));
      reinserted += tree.update(leaves[i], v, btScalar(WQ_TREE_MARGIN));
    }
  }
  state.counters["reinserted"] = double(reinserted) / double(state.iterations() * kProxies);
  state.SetItemsProcessed(state.iterations() * kProxies);
}
BENCHMARK(BM_BulletMove)->ArgName("coherent")->Arg(0)->Arg(1);

void BM_BulletQuery(benchmark::State& state) {
  const Scene& s = GetScene();
  btDbvt tree;
  std::vector<btDbvtNode*> leaves;
  BuildBullet(&tree, &leaves, int(state.range(0)));
  btNodeStack stack;
  BulletCounter counter;
  for (auto _ : state) {
    for (const wqAABB& q : s.queries) tree.collideTVNoStackAlloc(tree.m_root, BulletBox(q), stack, counter);
  }
  state.counters["found"] = double(counter.found) / double(state.iterations() * kQueries);
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_BulletQuery)->ArgName("coherent")->Arg(0)->Arg(1);

void BM_BulletRay(benchmark::State& state) {
  const Scene& s = GetScene();
  btDbvt tree;
  std::vector<btDbvtNode*> leaves;
  BuildBullet(&tree, &leaves, int(state.range(0)));
  btAlignedObjectArray<const btDbvtNode*> stack;
  BulletCounter counter;
  for (auto _ : state) {
    for (int i = 0; i < kRays; i++) {
      // As Bullet's broad phase casts: a unit direction, its inverse and signs, the length.
      btVector3 from(s.rayStarts[i].x, s.rayStarts[i].y, s.rayStarts[i].z);
      btVector3 to(s.rayEnds[i].x, s.rayEnds[i].y, s.rayEnds[i].z);
      btVector3 dir = (to - from).normalized();
      btVector3 inv(dir[0] == 0 ? BT_LARGE_FLOAT : 1 / dir[0], dir[1] == 0 ? BT_LARGE_FLOAT : 1 / dir[1],
                    dir[2] == 0 ? BT_LARGE_FLOAT : 1 / dir[2]);
      unsigned signs[3] = {inv[0] < 0, inv[1] < 0, inv[2] < 0};
      btScalar lambda = dir.dot(to - from);
      tree.rayTestInternal(tree.m_root, from, to, inv, signs, lambda, btVector3(0, 0, 0),
                           btVector3(0, 0, 0), stack, counter);
    }
  }
  state.counters["found"] = double(counter.found) / double(state.iterations() * kRays);
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_BulletRay)->ArgName("coherent")->Arg(0)->Arg(1);
#endif

#ifdef Q7_BENCH_BOX2D
// Box2D's margin is fixed at 0.1: the scene is scaled so the margin keeps its size relative to it.
constexpr float kBox2dScale = 0.1f / WQ_TREE_MARGIN;

b2AABB Box2dBox(const wqAABB& b) {
  b2AABB out;
  out.lowerBound.Set(b.min.x * kBox2dScale, b.min.y * kBox2dScale);
  out.upperBound.Set(b.max.x * kBox2dScale, b.max.y * kBox2dScale);
  return out;
}

void BuildBox2d(b2DynamicTree* tree, std::vector<int32>* ids, int order) {
  const Scene& s = GetScene();
  ids->assign(kProxies, -1);
  for (int i : s.orders[order]) (*ids)[i] = tree->CreateProxy(Box2dBox(s.boxes[i]), nullptr);
}

struct Box2dCounter {
  int64_t found = 0;
  bool QueryCallback(int32) {
    found++;
    return true;
  }
  float RayCastCallback(const b2RayCastInput& input, int32) {
    found++;
    return input.maxFraction;
  }
};

void BM_Box2dInsert(benchmark::State& state) {
  std::vector<int32> ids;
  for (auto _ : state) {
    b2DynamicTree tree;
    BuildBox2d(&tree, &ids, int(state.range(0)));
    benchmark::DoNotOptimize(tree.GetHeight());
  }
  state.SetItemsProcessed(state.iterations() * kProxies);
}
BENCHMARK(BM_Box2dInsert)->ArgName("coherent")->Arg(0)->Arg(1);

void BM_Box2dMove(benchmark::State& state) {
  const Scene& s = GetScene();
  b2DynamicTree tree;
  std::vector<int32> ids;
  BuildBox2d(&tree, &ids, int(state.range(0)));
  bool away = false;
  int64_t reinserted = 0;
  for (auto _ : state) {
    away = !away;
    for (int i = 0; i < kProxies; i++) {
      reinserted += tree.MoveProxy(ids[i], Box2dBox(Moved(s.boxes[i], s.moves[i], away)), b2Vec2(0, 0));
    }
  }
  state.counters["reinserted"] = double(reinserted) / double(state.iterations() * kProxies);
  state.SetItemsProcessed(state.iterations() * kProxies);
}
BENCHMARK(BM_Box2dMove)->ArgName("coherent")->Arg(0)->Arg(1);

void BM_Box2dQuery(benchmark::State& state) {
  const Scene& s = GetScene();
  b2DynamicTree tree;
  std::vector<int32> ids;
  BuildBox2d(&tree, &ids, int(state.range(0)));
  Box2dCounter counter;
  for (auto _ : state) {
    for (const wqAABB& q : s.queries) tree.Query(&counter, Box2dBox(q));
  }
  state.counters["found"] = double(counter.found) / double(state.iterations() * kQueries);
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_Box2dQuery)->ArgName("coherent")->Arg(0)->Arg(1);

void BM_Box2dRay(benchmark::State& state) {
  const Scene& s = GetScene();
  b2DynamicTree tree;
  std::vector<int32> ids;
  BuildBox2d(&tree, &ids, int(state.range(0)));
  Box2dCounter counter;
  for (auto _ : state) {
    for (int i = 0; i < kRays; i++) {
      b2RayCastInput input;
      input.p1.Set(s.rayStarts[i].x * kBox2dScale, s.rayStarts[i].y * kBox2dScale);
      input.p2.Set(s.rayEnds[i].x * kBox2dScale, s.rayEnds[i].y * kBox2dScale);
      input.maxFraction = 1.0f;
      tree.RayCast(&counter, input);
    }
  }
  state.counters["found"] = double(counter.found) / double(state.iterations() * kRays);
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Box2dRay)->ArgName("coherent")->Arg(0)->Arg(1);
#endif

}  // namespace

BENCHMARK_MAIN();
