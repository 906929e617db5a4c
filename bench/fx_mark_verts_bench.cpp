// Mark vertices against plain baselines in the same run: packing 65536 unit vectors four lanes
// at a time against the scalar packing of the same vectors, and a static mark's 96 cached
// vertices copied out against memcpy of the same 13824 bytes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fx/marks/fx_mark_place.h"
#include "fx/marks/fx_mark_verts.h"

namespace {

// Runs each pair through the same loop shape over equal amounts of data, changing only the routine
// that does the work. The packing pair reads one static set of vectors, built on first use. The
// copy pair fills buffers of equal size, and CachedMark creates its mark and writes it once before
// the timed loop, so the cost of the first write stays out of the result.
constexpr int kVectors = 65536;
constexpr uint32_t kMarkTriangles = 32;  // 96 points

std::vector<float>& Vectors() {
  static std::vector<float> v = [] {
    std::vector<float> out;
    uint32_t seed = 11;
    for (int i = 0; i < kVectors; i++) {
      float c[3];
      for (float& x : c) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed over 2^23, less 1, give a component from -1 up to but not
        // including 1.
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
      }
      // The small addition keeps the division defined even if all three components come out zero.
      const float l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) + 1e-6f;
      for (float x : c) out.push_back(x / l);
    }
    return out;
  }();
  return v;
}

// The packing function is a template argument, so each version gets its own loop with a direct
// call, and the sum keeps the results in use.
template <uint32_t (*Pack)(const float*)>
void BM_Pack(benchmark::State& state) {
  const std::vector<float>& v = Vectors();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 0; i < kVectors; i++) sum += Pack(&v[3 * i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kVectors);
}
BENCHMARK_TEMPLATE(BM_Pack, FX_PackMarkVectorScalar)->Name("BM_PackScalar_Baseline");
BENCHMARK_TEMPLATE(BM_Pack, FX_PackMarkVector)->Name("BM_PackFourLane");

// One static world mark whose vertices are cached after its first frame.
Mark* CachedMark() {
  static Mark* mark = [] {
    FX_InitMarkSystem(0);
    std::vector<MarkFragment> fragments(kMarkTriangles);
    std::vector<MarkPoint> points(3 * kMarkTriangles);
    for (uint32_t t = 0; t < kMarkTriangles; t++) {
      std::memset(&fragments[t], 0, sizeof(MarkFragment));
      // Triangles share no points: triangle 5 uses points 15, 16 and 17.
      for (int c = 0; c < 3; c++) fragments[t].indices[c] = static_cast<uint16_t>(3 * t + c);
    }
    for (uint32_t p = 0; p < points.size(); p++) {
      std::memset(&points[p], 0, sizeof(MarkPoint));
      // x runs from 0 to 6 and y from 0 to 4, which puts the mark's origin (3, 2, 0) in the
      // middle; point 37 lies at (2, 2).
      points[p].position[0] = static_cast<float>(p % 7);
      points[p].position[1] = static_cast<float>(p % 5);
      points[p].normal[2] = 1;
    }
    const float origin[3] = {3, 2, 0}, axis[3] = {1, 0, 0}, color[4] = {1, 1, 1, 1};
    Mark* m = FX_CreateMark(0, kMarkTriangles, static_cast<uint32_t>(points.size()), nullptr, nullptr, 0, 0, 0,
                            fragments.data(), points.data(), origin, 4, axis, color, 0);
    static MarkVertex first[3 * kMarkTriangles];
    // The vertices written here are not used; the call is made for the cache it leaves behind.
    FX_WriteMarkVertsTo(FX_GetMarkSystem(0), m, MARK_WRITER_WORLD, first, 1, nullptr, nullptr);
    return m;
  }();
  return mark;
}

void BM_MemcpyBaseline(benchmark::State& state) {
  static MarkVertex from[3 * kMarkTriangles], to[3 * kMarkTriangles];
  for (auto _ : state) {
    std::memcpy(to, from, sizeof(to));
    benchmark::DoNotOptimize(to);
    // Makes the compiler assume the output is read, so it cannot drop repeated copies of unchanged
    // data.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(to)));
}
BENCHMARK(BM_MemcpyBaseline);

void BM_CachedMarkCopy(benchmark::State& state) {
  Mark* m = CachedMark();
  static MarkVertex to[3 * kMarkTriangles];
  for (auto _ : state) {
    FX_WriteMarkVertsTo(FX_GetMarkSystem(0), m, MARK_WRITER_WORLD, to, 1, nullptr, nullptr);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(to)));
}
BENCHMARK(BM_CachedMarkCopy);

}  // namespace

BENCHMARK_MAIN();
