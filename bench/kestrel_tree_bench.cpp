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
    std::uniform_real_distribution<float> pos(-kHalfWorld, kHalfWorld), unit(-1, 1);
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

// One adapter per library: Build inserts the scene in an order, Move moves proxy i to a box and
// tells whether it was re-inserted, Query and Ray count the leaves reported.
struct KestrelTree {
  wqDynamicTree tree;
  std::vector<int32_t> ids;
  int64_t found = 0;

  void Build(int order) {
    const Scene& s = GetScene();
    tree.Init(16);
    ids.assign(kProxies, -1);
    for (int i : s.orders[order]) ids[i] = tree.CreateProxy(s.boxes[i], uint64_t(i));
  }
  void Clear() { tree.Destroy(); }
  bool Move(int i, const wqAABB& box) { return tree.MoveProxy(ids[i], box, wqVec_Zero()); }
  void Query(const wqAABB& q) {
    tree.Query(q, [&](uint64_t) { found++; });
  }
  void Ray(const wqVector& from, const wqVector& to) {
    wqRayCastInput input = {from, to, wqVec_Splat(1), wqVec_Zero(), ~0u};
    tree.RayCast(input, [&](wqVector*, const wqRayCastInput&, uint64_t) {
      found++;
      return WQ_RAY_CONTINUE;
    });
  }
};

#ifdef Q7_BENCH_BULLET
btDbvtVolume BulletBox(const wqAABB& b) {
  return btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z), btVector3(b.max.x, b.max.y, b.max.z));
}

struct BulletTree : btDbvt::ICollide {
  btDbvt tree;
  std::vector<btDbvtNode*> leaves;
  btNodeStack queryStack;
  btAlignedObjectArray<const btDbvtNode*> rayStack;
  int64_t found = 0;

  void Process(const btDbvtNode*) override { found++; }
  // Bullet's tree takes no margin on insertion: the same fat box goes in.
  void Build(int order) {
    const Scene& s = GetScene();
    wqVector m = wqVec(WQ_TREE_MARGIN, WQ_TREE_MARGIN, WQ_TREE_MARGIN);
    leaves.assign(kProxies, nullptr);
    for (int i : s.orders[order]) {
      leaves[i] = tree.insert(BulletBox({s.boxes[i].min - m, s.boxes[i].max + m}),
                              reinterpret_cast<void*>(intptr_t(i)));
    }
  }
  void Clear() { tree.clear(); }
  bool Move(int i, const wqAABB& box) {
    btDbvtVolume v = BulletBox(box);
    return tree.update(leaves[i], v, btScalar(WQ_TREE_MARGIN));
  }
  void Query(const wqAABB& q) { tree.collideTVNoStackAlloc(tree.m_root, BulletBox(q), queryStack, *this); }
  // As Bullet's broad phase casts: a unit direction, its inverse and signs, and the length.
  void Ray(const wqVector& a, const wqVector& b) {
    btVector3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
    btVector3 dir = (to - from).normalized();
    btVector3 inv(dir[0] == 0 ? BT_LARGE_FLOAT : 1 / dir[0], dir[1] == 0 ? BT_LARGE_FLOAT : 1 / dir[1],
                  dir[2] == 0 ? BT_LARGE_FLOAT : 1 / dir[2]);
    unsigned signs[3] = {inv[0] < 0, inv[1] < 0, inv[2] < 0};
    tree.rayTestInternal(tree.m_root, from, to, inv, signs, dir.dot(to - from), btVector3(0, 0, 0),
                         btVector3(0, 0, 0), rayStack, *this);
  }
};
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

struct Box2dTree {
  b2DynamicTree* tree = nullptr;
  std::vector<int32> ids;
  int64_t found = 0;

  ~Box2dTree() { delete tree; }
  void Build(int order) {
    const Scene& s = GetScene();
    tree = new b2DynamicTree;
    ids.assign(kProxies, -1);
    for (int i : s.orders[order]) ids[i] = tree->CreateProxy(Box2dBox(s.boxes[i]), nullptr);
  }
  void Clear() {
    delete tree;
    tree = nullptr;
  }
  bool Move(int i, const wqAABB& box) { return tree->MoveProxy(ids[i], Box2dBox(box), b2Vec2(0, 0)); }
  bool QueryCallback(int32) {
    found++;
    return true;
  }
  float RayCastCallback(const b2RayCastInput& input, int32) {
    found++;
    return input.maxFraction;
  }
  void Query(const wqAABB& q) { tree->Query(this, Box2dBox(q)); }
  void Ray(const wqVector& a, const wqVector& b) {
    b2RayCastInput input;
    input.p1.Set(a.x * kBox2dScale, a.y * kBox2dScale);
    input.p2.Set(b.x * kBox2dScale, b.y * kBox2dScale);
    input.maxFraction = 1.0f;
    tree->RayCast(this, input);
  }
};
#endif

template <class Tree>
void BM_Insert(benchmark::State& state) {
  for (auto _ : state) {
    Tree tree;
    tree.Build(int(state.range(0)));
    tree.Clear();
  }
  state.SetItemsProcessed(state.iterations() * kProxies);
}

template <class Tree>
void BM_Move(benchmark::State& state) {
  const Scene& s = GetScene();
  Tree tree;
  tree.Build(int(state.range(0)));
  bool away = false;
  int64_t reinserted = 0;
  for (auto _ : state) {
    away = !away;
    for (int i = 0; i < kProxies; i++) {
      reinserted += tree.Move(i, away ? wqAABB{s.boxes[i].min + s.moves[i], s.boxes[i].max + s.moves[i]}
                                      : s.boxes[i]);
    }
  }
  state.counters["reinserted"] = double(reinserted) / double(state.iterations() * kProxies);
  state.SetItemsProcessed(state.iterations() * kProxies);
  tree.Clear();
}

template <class Tree>
void BM_Query(benchmark::State& state) {
  const Scene& s = GetScene();
  Tree tree;
  tree.Build(int(state.range(0)));
  for (auto _ : state) {
    for (const wqAABB& q : s.queries) tree.Query(q);
  }
  state.counters["found"] = double(tree.found) / double(state.iterations() * kQueries);
  state.SetItemsProcessed(state.iterations() * kQueries);
  tree.Clear();
}

template <class Tree>
void BM_Ray(benchmark::State& state) {
  const Scene& s = GetScene();
  Tree tree;
  tree.Build(int(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < kRays; i++) tree.Ray(s.rayStarts[i], s.rayEnds[i]);
  }
  state.counters["found"] = double(tree.found) / double(state.iterations() * kRays);
  state.SetItemsProcessed(state.iterations() * kRays);
  tree.Clear();
}

#define Q7_TREE_BENCHMARKS(Tree)                                              \
  BENCHMARK_TEMPLATE(BM_Insert, Tree)->ArgName("coherent")->Arg(0)->Arg(1); \
  BENCHMARK_TEMPLATE(BM_Move, Tree)->ArgName("coherent")->Arg(0)->Arg(1);   \
  BENCHMARK_TEMPLATE(BM_Query, Tree)->ArgName("coherent")->Arg(0)->Arg(1);  \
  BENCHMARK_TEMPLATE(BM_Ray, Tree)->ArgName("coherent")->Arg(0)->Arg(1)

Q7_TREE_BENCHMARKS(KestrelTree);
#ifdef Q7_BENCH_BULLET
Q7_TREE_BENCHMARKS(BulletTree);
#endif
#ifdef Q7_BENCH_BOX2D
Q7_TREE_BENCHMARKS(Box2dTree);
#endif

}  // namespace

BENCHMARK_MAIN();
