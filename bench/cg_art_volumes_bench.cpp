// The art-volume pass of a frame: which of 1024 volumes (a box each, cut by three slabs: six
// planes) hold the view, by kind. The engine's pass (every volume, its box first) against a loop
// that tests every volume's six planes, and against a Boost.Geometry R-tree of the volumes' boxes
// that hands only the boxes holding the point to the same test.

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "cgame/art/cg_art.h"
#include "cgame/art/cg_art_volumes.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoostPoint = bg::model::point<float, 3, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostValue = std::pair<BoostBox, uint32_t>;

constexpr uint32_t kVolumes = 1024;
constexpr int kPoints = 4096;
constexpr float kExtent = 8000.0f;
constexpr uint16_t kKinds[] = {ART_VOLUME_NAMES_FOG, ART_VOLUME_NAMES_LIGHT_SET, ART_VOLUME_NAMES_SOUND_ZONE,
                               ART_VOLUME_NAMES_WATER};

struct Scene {
  std::vector<ArtVolume> volumes;
  std::vector<ArtVolumeShape> shapes;
  std::vector<ArtVolumeBox> boxes;
  std::vector<ArtVolumeSlab> slabs;
  std::vector<std::array<float, 3>> points;
  bgi::rtree<BoostValue, bgi::quadratic<16>> tree;
};

// Rooms on a grid of the map, each a box turned about z by its own angle: its slabs are the
// turned box's three plane pairs, its box the bounds of that.
const Scene& TheScene() {
  static Scene s = [] {
    Scene s;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(-kExtent, kExtent), size(100.0f, 600.0f), turn(0.0f, 3.14159f);
    s.volumes.resize(kVolumes);
    s.shapes.resize(kVolumes);
    s.boxes.resize(kVolumes);
    s.slabs.resize(kVolumes * 3);
    for (uint32_t i = 0; i < kVolumes; i++) {
      const float c[3] = {at(rng), at(rng), at(rng) * 0.05f};
      const float h[3] = {size(rng), size(rng), size(rng) * 0.5f};
      const float a = turn(rng), ca = std::cos(a), sa = std::sin(a);
      ArtVolumeSlab* slab = &s.slabs[i * 3];
      slab[0] = {{ca, sa, 0.0f}, ca * c[0] + sa * c[1], h[0]};
      slab[1] = {{-sa, ca, 0.0f}, -sa * c[0] + ca * c[1], h[1]};
      slab[2] = {{0.0f, 0.0f, 1.0f}, c[2], h[2]};
      const float ex = std::fabs(ca) * h[0] + std::fabs(sa) * h[1];
      const float ey = std::fabs(sa) * h[0] + std::fabs(ca) * h[1];
      s.boxes[i] = {{c[0], c[1], c[2]}, {ex, ey, h[2]}, 3, {}, slab};
      s.shapes[i] = ArtVolumeShape{};
      s.shapes[i].boxCount = 1;
      s.shapes[i].boxes = &s.boxes[i];
      s.shapes[i].colorTableName = -1;
      s.volumes[i].flags = kKinds[i % 4];
      s.tree.insert({BoostBox(BoostPoint(c[0] - ex - 1, c[1] - ey - 1, c[2] - h[2] - 1),
                              BoostPoint(c[0] + ex + 1, c[1] + ey + 1, c[2] + h[2] + 1)),
                     i});
    }
    for (int p = 0; p < kPoints; p++) s.points.push_back({at(rng), at(rng), at(rng) * 0.05f});
    return s;
  }();
  return s;
}

void Classify(const Scene& s, uint32_t i, CgArtVolumesAtPoint* r) {
  const uint16_t flags = s.volumes[i].flags;
  if ((flags & ART_VOLUME_NAMES_FOG) && r->fog == CG_ART_VOLUME_NONE) r->fog = i;
  if ((flags & ART_VOLUME_NAMES_LIGHT_SET) && r->lightSet == CG_ART_VOLUME_NONE) r->lightSet = i;
  if (flags & ART_VOLUME_NAMES_SOUND_ZONE) r->soundZone = i;
  if (flags & ART_VOLUME_NAMES_WATER) r->water = i;
}

CgArtVolumesAtPoint Empty() {
  CgArtVolumesAtPoint r;
  r.fog = r.lightSet = r.colorTable = r.soundZone = CG_ART_VOLUME_NONE;
  r.fogTransition = r.zoneTransition = r.water = CG_ART_VOLUME_NONE;
  return r;
}

void BM_EnginePass(benchmark::State& state) {
  const Scene& s = TheScene();
  size_t n = 0;
  for (auto _ : state) {
    CgArtVolumesAtPoint r;
    CG_FindArtVolumesAtPoint(s.volumes.data(), s.shapes.data(), kVolumes, s.points[n++ % kPoints].data(), &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EnginePass);

// Every volume's six planes, no box first.
void BM_EveryVolumePlanes(benchmark::State& state) {
  const Scene& s = TheScene();
  size_t n = 0;
  for (auto _ : state) {
    const float* p = s.points[n++ % kPoints].data();
    CgArtVolumesAtPoint r = Empty();
    for (uint32_t i = 0; i < kVolumes; i++) {
      const ArtVolumeBox& b = s.boxes[i];
      bool inside = true;
      for (uint32_t k = 0; k < b.slabCount; k++) {
        const ArtVolumeSlab& slab = b.slabs[k];
        const float d = slab.normal[0] * p[0] + slab.normal[1] * p[1] + slab.normal[2] * p[2] - slab.distance;
        inside = inside && std::fabs(d) < slab.halfWidth + 1.0f;
      }
      if (inside) Classify(s, i, &r);
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EveryVolumePlanes);

// The R-tree's boxes that hold the point, in volume order, then the planes.
void BM_RTreePrefilter(benchmark::State& state) {
  const Scene& s = TheScene();
  size_t n = 0;
  std::vector<BoostValue> hits;
  for (auto _ : state) {
    const float* p = s.points[n++ % kPoints].data();
    hits.clear();
    s.tree.query(bgi::intersects(BoostPoint(p[0], p[1], p[2])), std::back_inserter(hits));
    std::sort(hits.begin(), hits.end(), [](const BoostValue& a, const BoostValue& b) { return a.second < b.second; });
    CgArtVolumesAtPoint r = Empty();
    for (const BoostValue& h : hits) {
      if (CG_PointInArtVolume(s.shapes.data(), &s.shapes[h.second], p, 1.0f, nullptr)) Classify(s, h.second, &r);
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RTreePrefilter);

}  // namespace

BENCHMARK_MAIN();
