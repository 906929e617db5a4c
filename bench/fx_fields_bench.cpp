// The effects' numeric kernels against plain baselines in the same run: 10^6 trilinear samples
// of a vector-field grid against a scalar trilinear reference over the same grid and points; the
// path pre-pass of a 1024-particle burst against tracing each particle's first arc alone; and
// the decode of a baked frame of 1024 particles against copying its 32 KB.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bgame/bg_callbacks.h"
#include "collision/cm_trace.h"
#include "fx/fx_particle_sim.h"
#include "fx/fx_sim_anim.h"
#include "fx/fx_vector_field.h"

namespace {

// Generates its input from fixed formulas and seeds, so the two sides of each pair work on
// identical data. The grid pair shares one static GridScene, the path pair starts from Burst,
// which also installs FloorTrace as the module's trace callback, and the decode pair builds equal
// BakedFrame objects. Rates are per item: a million samples or 1024 particles to an iteration.
constexpr int kSamples = 1000000;
constexpr int kParticles = 1024;
constexpr uint32_t kGrid = 16;  // samples per side over a box of 64

// The volume points at data and the field at volume, so an instance must not be copied or moved
// once built.
struct GridScene {
  std::vector<float> data;
  VectorFieldVolume volume{};
  VectorField field{};
  std::vector<float> points;
  uint32_t instance = 0;
  GridScene() {
    // Each grid sample takes four floats, three components and a zero, which gives 4096 samples
    // and 16384 floats.
    for (uint32_t i = 0; i < kGrid * kGrid * kGrid; ++i) data.insert(data.end(), {std::sin(i * 0.1f), std::cos(i * 0.2f), i * 0.001f, 0});
    volume.data = data.data();
    for (int k = 0; k < 3; ++k) {
      // Sixteen samples a side enclose 15 cells, and 15 cells of 4 span 60.
      volume.maxs[k] = 60;
      volume.cellSize[k] = 4;
    }
    volume.width = volume.depth = volume.height = kGrid;
    volume.kind = FX_VECTOR_FIELD_ADD;
    field.volumes = &volume;
    field.volumeCount = 1;
    // A zero offset followed by identity axes, so the registered field and the reference can take
    // the same points unchanged.
    const float placement[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    FX_ClearVectorFields();
    instance = static_cast<uint32_t>(FX_RegisterVectorField(&field, placement, 1));
    FX_GetVectorFieldInstances()[instance].strength = 1;
    uint32_t seed = 7;
    for (int i = 0; i < 3 * kSamples; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits of the seed give a value from 0 up to but not including 1. Scaling by 59.9
      // keeps the point below 60: 59.9 / 4 is 14.975, so the highest cell is 14 and its far corner
      // is sample 15, the last one.
      points.push_back(static_cast<float>(seed >> 8) / 16777216.0f * 59.9f);
    }
  }
};

GridScene* Grid() {
  static GridScene scene;
  return &scene;
}

// The same blend written out plainly, for the baseline.
void ReferenceTrilinear(const VectorFieldVolume& v, const float* q, float* out) {
  // Nothing here checks bounds, so q must lie inside the grid. Coordinates are not negative, which
  // makes the cast to int a floor.
  int i[3];
  float t[3];
  for (int k = 0; k < 3; ++k) {
    const float c = q[k] / v.cellSize[k];
    i[k] = static_cast<int>(c);
    t[k] = c - static_cast<float>(i[k]);
  }
  out[0] = out[1] = out[2] = 0;
  for (int c = 0; c < 8; ++c) {
    // The bits of c pick the corner: c = 5 gives dx 1, dy 0, dz 1 and the weight t[0] * (1 - t[1])
    // * t[2].
    const int dx = c & 1, dy = (c >> 1) & 1, dz = c >> 2;
    const float w = (dx ? t[0] : 1 - t[0]) * (dy ? t[1] : 1 - t[1]) * (dz ? t[2] : 1 - t[2]);
    // x varies fastest, then y, then z. In the 16-wide grid, sample (1, 2, 3) starts at float 4 *
    // ((3 * 16 + 2) * 16 + 1) = 3204.
    const float* s = v.data + 4 * ((static_cast<size_t>(i[2] + dz) * v.depth + i[1] + dy) * v.width + i[0] + dx);
    for (int k = 0; k < 3; ++k) out[k] += w * s[k];
  }
}

void BM_SampleVectorField1M(benchmark::State& state) {
  GridScene* g = Grid();
  for (auto _ : state) {
    float sum = 0;
    for (int i = 0; i < kSamples; ++i) {
      float v[3];
      FX_SampleVectorFields(&g->points[3 * i], v, 1, &g->instance, FX_VECTOR_FIELD_ADD);
      sum += v[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_SampleVectorField1M)->Unit(benchmark::kMillisecond);

void BM_ReferenceTrilinear1M(benchmark::State& state) {
  GridScene* g = Grid();
  for (auto _ : state) {
    float sum = 0;
    for (int i = 0; i < kSamples; ++i) {
      float v[3];
      ReferenceTrilinear(g->volume, &g->points[3 * i], v);
      sum += v[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ReferenceTrilinear1M)->Unit(benchmark::kMillisecond);

// A floor at z = 0 for both pre-pass benchmarks.
void FloorTrace(TraceResult* r, const float* start, const float* end, const Bounds*, uint16_t, uint32_t, uint32_t) {
  CM_ClearTrace(r);
  // Only a move that ends below the floor hits it; from z 50 to z -50 the fraction is 50 / 100 =
  // 0.5. The box and the remaining arguments play no part.
  if (start[2] >= 0 && end[2] < 0) {
    r->fraction = start[2] / (start[2] - end[2]);
    r->normal[2] = 1;
  }
}

std::vector<FxParticleState> Burst() {
  // Runs once per process. The row copies the current callbacks and changes only trace; it is
  // static because its address goes to the override.
  static const bool hooked = [] {
    static GameModuleCallbacks row = *BG_GetGameModuleCallbacks(GAME_MODULE_CGAME);
    row.trace = FloorTrace;
    BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, &row);
    return true;
  }();
  (void)hooked;
  std::vector<FxParticleState> p(kParticles);
  for (int i = 0; i < kParticles; ++i) {
    p[i] = FxParticleState{};
    p[i].positions[0][2] = 50;
    // The step is about 2 pi / 1024, so the burst spreads once around the circle; particle 256
    // heads along +y.
    const float a = static_cast<float>(i) * 0.0061359f;
    p[i].velocities[0][0] = 0.2f * std::cos(a);
    p[i].velocities[0][1] = 0.2f * std::sin(a);
    p[i].velocities[0][2] = 0.1f;
  }
  return p;
}
// From height 50 at upward speed 0.1, 50 + 0.1t - 0.0004t^2 reaches zero at t = 500, well within
// the 5000 passed below, so the arcs do meet the floor.
const float kGravity[3] = {0, 0, -0.0008f};

void BM_PrePass1024(benchmark::State& state) {
  const std::vector<FxParticleState> start = Burst();
  std::vector<FxParticleState> p = start;
  for (auto _ : state) {
    // Prediction works on the states in place, so each iteration first restores the starting
    // burst. That copy is part of the time.
    std::memcpy(p.data(), start.data(), p.size() * sizeof(p[0]));
    FX_PredictParticlePaths(kParticles, 4, 5000, 0.5f, 0.1f, kGravity, p.data());
    benchmark::DoNotOptimize(p.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PrePass1024)->Unit(benchmark::kMicrosecond);

void BM_FirstArcTrace1024(benchmark::State& state) {
  const std::vector<FxParticleState> p = Burst();
  for (auto _ : state) {
    for (const FxParticleState& s : p) {
      float hit[3], normal[3], t, v[3];
      benchmark::DoNotOptimize(FX_TraceBallistic(s.positions[0], s.velocities[0], kGravity, 5000, hit, normal, &t, v));
    }
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_FirstArcTrace1024)->Unit(benchmark::kMicrosecond);

// One frame of 1024 particles at 16 words each, 32768 bytes in all. The asset points at the
// palette inside the same object, so a copy would still refer to the original's colours.
struct BakedFrame {
  std::vector<uint16_t> particles = std::vector<uint16_t>(16 * kParticles);
  float palette[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
  ParticleSimAnimation asset{};
  BakedFrame() {
    for (size_t i = 0; i < particles.size(); ++i) particles[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    // The last two words of each particle are overwritten with 0 or 1 after the scramble, because
    // the palette has just two entries.
    for (int i = 0; i < kParticles; ++i) particles[16 * i + 14] = particles[16 * i + 15] = static_cast<uint16_t>(i & 1);
    asset.frameRate = 30;
    asset.duration = 1;
    for (int k = 0; k < 3; ++k) asset.positionRange[k] = 100;
    asset.widthRange = asset.heightRange = 8;
    asset.count88 = 2;
    asset.data88 = reinterpret_cast<uint8_t*>(palette);
  }
};

void BM_DecodeBakedFrame1024(benchmark::State& state) {
  BakedFrame f;
  std::vector<FxSimParticle> out(kParticles);
  for (auto _ : state) {
    for (int i = 0; i < kParticles; ++i) FX_DecodeSimParticle(&f.asset, &f.particles[16 * i], 0.5f, &out[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_DecodeBakedFrame1024)->Unit(benchmark::kMicrosecond);

void BM_CopyBakedFrame1024(benchmark::State& state) {
  BakedFrame f;
  std::vector<uint16_t> out(f.particles.size());
  for (auto _ : state) {
    std::memcpy(out.data(), f.particles.data(), out.size() * sizeof(uint16_t));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_CopyBakedFrame1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
