// The physics library's convex pair routines against Bullet's on the same pairs, 2000 of each
// kind drawn once from a fixed seed:
//   distance  two boxes (half extent 0.5) 0.05 to 1 apart in random orientations, and two
//             random 12-point hulls: wqDistance (cold: empty cache; warm: the pair's cache from
//             the last call) against btGjkPairDetector (Voronoi simplex solver, zero margins);
//   box       two boxes overlapping by up to 0.05, B resting on A with up to 0.3 rad of tilt:
//             wqCollidePolytopes (cold and warm cache) against btBoxBoxDetector;
//   prism     two 16-sided prisms (radius 0.5, length 1) overlapping the same way:
//             wqCollidePolytopes against btPolyhedralContactClipping (findSeparatingAxis, then
//             clipHullAgainstHull, as Bullet's convex algorithm runs them);
//   toi       a box sweeping past or into a static box, turning up to 2 rad over the step:
//             wqTimeOfImpact against btContinuousConvexCollision.
// Bullet's shapes are the library's cores grown by its skin where the routine needs touching
// surfaces (boxes and prisms), its cores where it measures distance. Each line reports ns per
// pair and what both found (points per pair, mean distance or mean time); a table of ratios
// follows the benchmark lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "physics/kestrel/wq_sat.h"
#include "physics/kestrel/wq_toi.h"

#ifdef Q7_BENCH_BULLET
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btPolyhedralContactClipping.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#endif

namespace {

constexpr int kPairs = 2000;
constexpr float kSkin = WQ_POLYTOPE_SKIN;
constexpr float kHalf = 0.5f;

struct Pose {
  wqQuat q;
  wqVector p;
};

struct Pair {
  Pose a, b;    // for the sweeps: the start
  Pose a1, b1;  // the end of the sweep
};

wqQuat RandomRotation(std::mt19937& rng) {
  std::normal_distribution<float> g(0, 1);
  wqQuat q = {g(rng), g(rng), g(rng), g(rng)};
  float inv = 1.0f / std::sqrt(wqQuat_LengthSq(q));
  return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

wqQuat AxisAngle(wqVector axis, float angle) {
  axis = axis * (1.0f / wqVec_Length3(axis));
  float s = std::sin(0.5f * angle);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
}

wqVector RandomUnit(std::mt19937& rng) {
  std::normal_distribution<float> g(0, 1);
  wqVector v = wqVec(g(rng), g(rng), g(rng));
  return v * (1.0f / wqVec_Length3(v));
}

// The distance pairs: B placed along a random direction until the cores are `gap` apart.
std::vector<Pair> DistancePairs(const wqDistanceProxy& a, const wqDistanceProxy& b, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> gapDist(0.05f, 1.0f);
  std::vector<Pair> pairs;
  while (int(pairs.size()) < kPairs) {
    Pair p;
    p.a = {RandomRotation(rng), wqVec(0, 0, 0)};
    p.b.q = RandomRotation(rng);
    wqVector dir = RandomUnit(rng);
    float gap = gapDist(rng);
    // March out until the cores are apart, then pull back to the gap along the same line.
    float lo = 0, hi = 4;
    for (int k = 0; k < 40; k++) {
      float mid = 0.5f * (lo + hi);
      wqDistanceInput in = {};
      in.proxyA = a;
      in.proxyB = b;
      in.transformA = {p.a.q, p.a.p};
      in.transformB = {p.b.q, dir * mid};
      wqSimplexCache_Reset(&in.cache);
      wqDistanceOutput out;
      wqDistance(&out, in);
      (out.distance < gap ? lo : hi) = mid;
    }
    p.b.p = dir * hi;
    pairs.push_back(p);
  }
  return pairs;
}

// B resting on A's top, tilted a little and turned about z, overlapping by up to 0.05 beyond the
// skins: found by lowering B until its core is that close to A's top face along z.
std::vector<Pair> RestingPairs(const wqPolytope* shape, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(-1, 1), depthDist(0.0f, 0.05f);
  float top = -1e30f;
  for (int i = 0; i < shape->vertexCount; i++) top = std::max(top, shape->vertices[i].z);
  std::vector<Pair> pairs;
  for (int i = 0; i < kPairs; i++) {
    Pair p;
    p.a = {wqQuat_Identity(), wqVec(0, 0, 0)};
    wqQuat yaw = AxisAngle(wqVec(0, 0, 1), 3.14159f * unit(rng));
    wqQuat tilt =
        AxisAngle(wqVec(unit(rng), unit(rng), 0) + wqVec(1e-3f, 0, 0), 0.3f * std::fabs(unit(rng)));
    p.b.q = wqQuat_Mul(tilt, yaw);
    float bottom = 1e30f;
    for (int k = 0; k < shape->vertexCount; k++) {
      bottom = std::min(bottom, wqQuat_Rotate(p.b.q, shape->vertices[k]).z);
    }
    p.b.p = wqVec(0.4f * unit(rng), 0.4f * unit(rng), top - bottom + 2 * kSkin - depthDist(rng));
    pairs.push_back(p);
  }
  return pairs;
}

// B starts 2.5 to 4 away from A and sweeps through A's neighbourhood, turning as it goes.
std::vector<Pair> SweepPairs(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(-1, 1), far(2.5f, 4.0f);
  std::vector<Pair> pairs;
  for (int i = 0; i < kPairs; i++) {
    Pair p;
    p.a = p.a1 = {RandomRotation(rng), wqVec(0, 0, 0)};
    wqVector from = RandomUnit(rng) * far(rng);
    wqVector miss = wqVec(unit(rng), unit(rng), unit(rng)) * 1.2f;
    p.b = {RandomRotation(rng), from};
    p.b1 = {wqQuat_Mul(AxisAngle(RandomUnit(rng), 2.0f * std::fabs(unit(rng))), p.b.q),
            miss - from};
    pairs.push_back(p);
  }
  return pairs;
}

struct Shapes {
  wqPolytopeData boxData, prismData;
  alignas(16) unsigned char boxMemory[sizeof(wqPolytope)];
  alignas(16) unsigned char prismMemory[sizeof(wqPolytope)];
  wqPolytope* box;
  wqPolytope* prism;
  std::vector<wqVector> hullA, hullB;  // random clouds
  Shapes() {
    wqPolytopeData_Init(&boxData);
    wqPolytopeData_MakeBox(&boxData, wqVec(kHalf, kHalf, kHalf));
    wqPolytopeData_Init(&prismData);
    wqPolytopeData_MakeCylinder(&prismData, wqVec(0, 0, -0.5f), wqVec(0, 0, 0.5f), 0.5f);
    wqTransform identity = {wqQuat_Identity(), wqVec_Zero()};
    box = wqPolytope_Construct(boxMemory);
    wqPolytope_CopyFromData(box, &boxData, identity, 1.0f, nullptr, true);
    prism = wqPolytope_Construct(prismMemory);
    wqPolytope_CopyFromData(prism, &prismData, identity, 1.0f, nullptr, true);
    std::mt19937 rng(12);
    for (int i = 0; i < 12; i++) hullA.push_back(RandomUnit(rng) * 0.6f);
    for (int i = 0; i < 12; i++)
      hullB.push_back(wqVec_Mul(RandomUnit(rng), wqVec(0.8f, 0.5f, 0.4f)));
  }
};

const Shapes& GetShapes() {
  static const Shapes shapes;
  return shapes;
}

struct Scenes {
  std::vector<Pair> boxDistance, hullDistance, boxRest, prismRest, sweeps;
};

const Scenes& GetScenes() {
  static const Scenes scenes = [] {
    const Shapes& s = GetShapes();
    Scenes out;
    wqDistanceProxy box = {s.box->vertices, s.box->vertexCount, 0};
    out.boxDistance = DistancePairs(box, box, 1);
    out.hullDistance = DistancePairs({s.hullA.data(), 12, 0}, {s.hullB.data(), 12, 0}, 2);
    out.boxRest = RestingPairs(s.box, 3);
    out.prismRest = RestingPairs(s.prism, 4);
    out.sweeps = SweepPairs(5);
    return out;
  }();
  return scenes;
}

wqTransform Relative(const Pose& a, const Pose& b) {
  wqQuat inv = wqQuat_Conjugate(a.q);
  return {wqQuat_Mul(inv, b.q), wqQuat_Rotate(inv, b.p - a.p)};
}

struct Figure {
  double nsPerPair = 0;
  double quality = 0;  // points per pair, mean distance or mean time
};

std::map<std::string, Figure>& Figures() {
  static std::map<std::string, Figure> figures;
  return figures;
}

enum Case { DIST_BOX, DIST_HULL, CONTACT_BOX, CONTACT_PRISM, TOI_BOX, CASE_COUNT };
enum Engine { KESTREL_COLD, KESTREL_WARM, BULLET, ENGINE_COUNT };
const char* const kCaseNames[] = {"distance boxes", "distance hulls", "contact boxes",
                                  "contact prisms", "toi boxes"};
const char* const kEngineNames[] = {"Kestrel cold", "Kestrel warm", "Bullet"};
const char* const kQualityNames[] = {"mean_dist", "mean_dist", "points", "points", "mean_t"};

const std::vector<Pair>& PairsOf(Case c) {
  const Scenes& s = GetScenes();
  switch (c) {
    case DIST_BOX:
      return s.boxDistance;
    case DIST_HULL:
      return s.hullDistance;
    case CONTACT_BOX:
      return s.boxRest;
    case CONTACT_PRISM:
      return s.prismRest;
    default:
      return s.sweeps;
  }
}

// One pass of Kestrel over a case's pairs; the quality sum comes back.
double KestrelPass(Case c, bool warm, std::vector<wqSimplexCache>* simplex,
                   std::vector<wqSatCache>* sat) {
  const Shapes& sh = GetShapes();
  const std::vector<Pair>& pairs = PairsOf(c);
  double sum = 0;
  for (size_t i = 0; i < pairs.size(); i++) {
    const Pair& p = pairs[i];
    switch (c) {
      case DIST_BOX:
      case DIST_HULL: {
        wqDistanceInput in;
        if (c == DIST_BOX) {
          in.proxyA = in.proxyB = {sh.box->vertices, sh.box->vertexCount, 0};
        } else {
          in.proxyA = {sh.hullA.data(), 12, 0};
          in.proxyB = {sh.hullB.data(), 12, 0};
        }
        in.transformA = {p.a.q, p.a.p};
        in.transformB = {p.b.q, p.b.p};
        if (warm) {
          in.cache = (*simplex)[i];
        } else {
          wqSimplexCache_Reset(&in.cache);
        }
        in.useRadii = 0;
        wqDistanceOutput out;
        wqDistance(&out, in);
        if (warm) (*simplex)[i] = out.cache;
        sum += out.distance;
        break;
      }
      case CONTACT_BOX:
      case CONTACT_PRISM: {
        const wqPolytope* shape = c == CONTACT_BOX ? sh.box : sh.prism;
        wqSatCache cache = warm ? (*sat)[i] : wqSatCache{0, 0, 0, 0, 0};
        wqManifold m;
        wqCollidePolytopes(&m, &cache, shape, shape, Relative(p.a, p.b));
        if (warm) (*sat)[i] = cache;
        sum += m.pointCount;
        break;
      }
      default: {
        wqTOIInput in;
        wqSimplexCache_Reset(&in.cache);
        in.proxyA = in.proxyB = {sh.box->vertices, sh.box->vertexCount, kSkin};
        in.sweepA = {p.a1.p, p.a1.q, wqVec_Zero(), p.a.p, p.a.q, wqVec_Zero()};
        in.sweepB = {p.b1.p, p.b1.q, wqVec_Zero(), p.b.p, p.b.q, wqVec_Zero()};
        wqTOIOutput out;
        out.state = WQ_TOI_SEPARATED;
        wqTimeOfImpact(&out, in);
        sum += out.t;
        break;
      }
    }
  }
  return sum;
}

#ifdef Q7_BENCH_BULLET
btTransform BtPose(const Pose& p) {
  return btTransform(btQuaternion(p.q.x, p.q.y, p.q.z, p.q.w), btVector3(p.p.x, p.p.y, p.p.z));
}

struct CountResult : btDiscreteCollisionDetectorInterface::Result {
  int points = 0;
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3&, const btVector3&, btScalar) override { points++; }
};

struct BulletShapes {
  btBoxShape coreBox{btVector3(kHalf, kHalf, kHalf)};
  btBoxShape outerBox{btVector3(kHalf + kSkin, kHalf + kSkin, kHalf + kSkin)};
  btConvexHullShape hullA, hullB, prism;
  BulletShapes() {
    coreBox.setMargin(0);
    const Shapes& s = GetShapes();
    for (const wqVector& v : s.hullA) hullA.addPoint(btVector3(v.x, v.y, v.z), false);
    for (const wqVector& v : s.hullB) hullB.addPoint(btVector3(v.x, v.y, v.z), false);
    hullA.recalcLocalAabb();
    hullB.recalcLocalAabb();
    hullA.setMargin(0);
    hullB.setMargin(0);
    // The prism grown by the skin: its faces pushed out by it.
    float grow = kSkin / std::cos(3.14159265f / 16);
    for (int i = 0; i < s.prism->vertexCount; i++) {
      const wqVector& v = s.prism->vertices[i];
      float r = std::hypot(v.x, v.y);
      float k = (r + grow) / r;
      prism.addPoint(btVector3(v.x * k, v.y * k, v.z + (v.z > 0 ? kSkin : -kSkin)), false);
    }
    prism.recalcLocalAabb();
    prism.setMargin(0);
    prism.initializePolyhedralFeatures();
  }
};

const BulletShapes& GetBulletShapes() {
  static const BulletShapes shapes;
  return shapes;
}

double BulletPass(Case c) {
  const BulletShapes& bs = GetBulletShapes();
  const std::vector<Pair>& pairs = PairsOf(c);
  double sum = 0;
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver depth;
  for (const Pair& p : pairs) {
    switch (c) {
      case DIST_BOX:
      case DIST_HULL: {
        const btConvexShape* a =
            c == DIST_BOX ? static_cast<const btConvexShape*>(&bs.coreBox) : &bs.hullA;
        const btConvexShape* b =
            c == DIST_BOX ? static_cast<const btConvexShape*>(&bs.coreBox) : &bs.hullB;
        btGjkPairDetector gjk(a, b, &simplex, &depth);
        btDiscreteCollisionDetectorInterface::ClosestPointInput in;
        in.m_transformA = BtPose(p.a);
        in.m_transformB = BtPose(p.b);
        btPointCollector out;
        gjk.getClosestPoints(in, out, nullptr);
        sum += out.m_distance;
        break;
      }
      case CONTACT_BOX: {
        btBoxBoxDetector detector(&bs.outerBox, &bs.outerBox);
        btDiscreteCollisionDetectorInterface::ClosestPointInput in;
        in.m_transformA = BtPose(p.a);
        in.m_transformB = BtPose(p.b);
        CountResult out;
        detector.getClosestPoints(in, out, nullptr);
        sum += out.points;
        break;
      }
      case CONTACT_PRISM: {
        const btConvexPolyhedron& hull = *bs.prism.getConvexPolyhedron();
        btTransform ta = BtPose(p.a), tb = BtPose(p.b);
        btVector3 sep;
        CountResult out;
        if (btPolyhedralContactClipping::findSeparatingAxis(hull, hull, ta, tb, sep, out)) {
          btVertexArray v1, v2;
          btPolyhedralContactClipping::clipHullAgainstHull(sep, hull, hull, ta, tb, -1e30f, 0.0f,
                                                           v1, v2, out);
        }
        sum += out.points;
        break;
      }
      default: {
        btContinuousConvexCollision cast(&bs.outerBox, &bs.outerBox, &simplex, &depth);
        btConvexCast::CastResult result;
        bool hit =
            cast.calcTimeOfImpact(BtPose(p.a), BtPose(p.a1), BtPose(p.b), BtPose(p.b1), result);
        sum += hit ? result.m_fraction : 1.0;
        break;
      }
    }
  }
  return sum;
}
#endif

void BM_Pairs(benchmark::State& state) {
  Case c = Case(state.range(0));
  Engine engine = Engine(state.range(1));
  const std::vector<Pair>& pairs = PairsOf(c);
  if (engine == KESTREL_WARM && c == TOI_BOX) {
    state.SkipWithError("a sweep has no cache to carry");
    return;
  }
#ifndef Q7_BENCH_BULLET
  if (engine == BULLET) {
    state.SkipWithError("Bullet is not installed");
    return;
  }
#endif
  std::vector<wqSimplexCache> simplex(pairs.size());
  std::vector<wqSatCache> satCaches(pairs.size(), wqSatCache{0, 0, 0, 0, 0});
  for (wqSimplexCache& cache : simplex) wqSimplexCache_Reset(&cache);
  // The warm caches start where a first call on each pair left them.
  if (engine == KESTREL_WARM) KestrelPass(c, true, &simplex, &satCaches);
  double quality = 0;
  auto t0 = std::chrono::steady_clock::now();
  int64_t passes = 0;
  for (auto _ : state) {
    if (engine == BULLET) {
#ifdef Q7_BENCH_BULLET
      quality = BulletPass(c);
#endif
    } else {
      quality = KestrelPass(c, engine == KESTREL_WARM, &simplex, &satCaches);
    }
    benchmark::DoNotOptimize(quality);
    passes++;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Figure f;
  f.nsPerPair = 1e9 * seconds / double(passes * int64_t(pairs.size()));
  f.quality = quality / double(pairs.size());
  state.SetItemsProcessed(passes * int64_t(pairs.size()));
  state.counters["ns_pair"] = f.nsPerPair;
  state.counters[kQualityNames[c]] = f.quality;
  state.SetLabel(std::string(kCaseNames[c]) + ", " + kEngineNames[engine]);
  Figures()[std::string(kCaseNames[c]) + "/" + kEngineNames[engine]] = f;
}

BENCHMARK(BM_Pairs)
    ->ArgNames({"case", "engine"})
    ->ArgsProduct({{DIST_BOX, DIST_HULL, CONTACT_BOX, CONTACT_PRISM, TOI_BOX},
                   {KESTREL_COLD, KESTREL_WARM, BULLET}})
    ->Unit(benchmark::kMicrosecond);

void PrintTable() {
  std::printf("\n%-16s %-14s %10s %10s %10s\n", "pairs", "engine", "ns/pair", "vs Bullet", "found");
  for (int c = 0; c < CASE_COUNT; c++) {
    auto bullet = Figures().find(std::string(kCaseNames[c]) + "/" + kEngineNames[BULLET]);
    for (int e = 0; e < ENGINE_COUNT; e++) {
      auto it = Figures().find(std::string(kCaseNames[c]) + "/" + kEngineNames[e]);
      if (it == Figures().end()) continue;
      double ratio =
          bullet != Figures().end() ? it->second.nsPerPair / bullet->second.nsPerPair : 0.0;
      std::printf("%-16s %-14s %10.1f %10.3f %10.4f\n", kCaseNames[c], kEngineNames[e],
                  it->second.nsPerPair, ratio, it->second.quality);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
