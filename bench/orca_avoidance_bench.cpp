// Velocity avoidance for 24 vehicles with 16 neighbours each: the half-plane method against a
// sampler that tries a 32 x 32 grid of the same velocity square, testing each velocity against
// every neighbour's collision cone within the time horizon. Same scene, same neighbours, the
// same nearest-to-wanted rule; compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "game/script/orca_avoidance.h"

namespace {

constexpr int kVehicles = 24;
constexpr int kNeighbours = 16;
constexpr int kGrid = 32;

struct Scene {
  OrcaAgentInfo agents[kVehicles];
  OrcaNeighbour neighbours[kVehicles][kNeighbours];
};

// A fixed pseudo-random scene: each vehicle heads along +x with neighbours around it.
const Scene& TheScene() {
  static Scene scene = [] {
    Scene s{};
    uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 214013u + 2531011u;
      return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
    };
    for (int v = 0; v < kVehicles; v++) {
      OrcaAgentInfo& a = s.agents[v];
      a.maxSpeed = 450.0f;
      a.radius = 60.0f;
      a.timeHorizon = 1.0f;
      a.preferredVelocity[0] = 400.0f;
      a.preferredVelocity[1] = 50.0f * (next() - 0.5f);
      a.currentVelocity[0] = a.preferredVelocity[0];
      a.currentVelocity[1] = a.preferredVelocity[1];
      for (int n = 0; n < kNeighbours; n++) {
        OrcaNeighbour& nb = s.neighbours[v][n];
        const float angle = next() * 6.2831855f;
        const float dist = 150.0f + 250.0f * next();
        nb.position[0] = std::cos(angle) * dist;
        nb.position[1] = std::sin(angle) * dist;
        nb.velocity[0] = 400.0f * (next() - 0.5f);
        nb.velocity[1] = 400.0f * (next() - 0.5f);
        nb.radius = 60.0f * ORCA_NEIGHBOUR_RADIUS_SCALE;
        nb.reciprocality = 0.5f;
      }
    }
    return s;
  }();
  return scene;
}

bool AcceptAll(const OrcaAgentInfo*, const float*) { return true; }

// Whether moving at v from the origin meets the neighbour (relative to its own motion) within
// the horizon.
bool Collides(const OrcaAgentInfo& a, const OrcaNeighbour& n, float vx, float vy) {
  const float px = n.position[0] - a.position[0], py = n.position[1] - a.position[1];
  const float rx = vx - n.velocity[0], ry = vy - n.velocity[1];
  const float r = a.radius + n.radius;
  const float rr = rx * rx + ry * ry;
  float t = rr > 0.0f ? (px * rx + py * ry) / rr : 0.0f;
  if (t < 0.0f) t = 0.0f;
  if (t > a.timeHorizon) t = a.timeHorizon;
  const float dx = px - rx * t, dy = py - ry * t;
  return dx * dx + dy * dy < r * r;
}

void SampleVelocity(const OrcaAgentInfo& a, const OrcaNeighbour* neighbours, float* out) {
  float best = FLT_MAX;
  out[0] = out[1] = 0.0f;
  const float step = 2.0f * a.maxSpeed / static_cast<float>(kGrid - 1);
  for (int i = 0; i < kGrid; i++) {
    for (int j = 0; j < kGrid; j++) {
      const float vx = -a.maxSpeed + step * static_cast<float>(i);
      const float vy = -a.maxSpeed + step * static_cast<float>(j);
      const float dx = vx - a.preferredVelocity[0], dy = vy - a.preferredVelocity[1];
      const float d = dx * dx + dy * dy;
      if (d >= best) continue;
      bool clear = true;
      for (int n = 0; n < kNeighbours && clear; n++) clear = !Collides(a, neighbours[n], vx, vy);
      if (clear) {
        best = d;
        out[0] = vx;
        out[1] = vy;
      }
    }
  }
  out[2] = a.preferredVelocity[2];
}

void BM_OrcaHalfPlanes(benchmark::State& state) {
  const Scene& s = TheScene();
  for (auto _ : state) {
    for (int v = 0; v < kVehicles; v++) {
      float out[3];
      Orca_AvoidNeighbours(&s.agents[v], s.neighbours[v], kNeighbours, out, AcceptAll);
      benchmark::DoNotOptimize(out);
    }
  }
}
BENCHMARK(BM_OrcaHalfPlanes);

void BM_BruteForceSampler(benchmark::State& state) {
  const Scene& s = TheScene();
  for (auto _ : state) {
    for (int v = 0; v < kVehicles; v++) {
      float out[3];
      SampleVelocity(s.agents[v], s.neighbours[v], out);
      benchmark::DoNotOptimize(out);
    }
  }
}
BENCHMARK(BM_BruteForceSampler);

}  // namespace

BENCHMARK_MAIN();
