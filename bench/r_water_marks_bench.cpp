// The water texture's 64 x 64 inverse transform against FFTW's (split real and imaginary
// arrays, planned once with FFTW_MEASURE), and an impact mark's cut of a triangle to its box
// (facing test, six planes, fan emission) against a plain clip of the same triangles by the six
// planes in double precision.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/math/math_vector.h"
#include "render/frontend/r_mark_fragments.h"
#include "render/frontend/r_water.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int kSize = 64;

struct FftInput {
  std::vector<float> re, im;
  FftInput() : re(kSize * kSize), im(kSize * kSize) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> v(-1, 1);
    for (int i = 0; i < kSize * kSize; i++) re[i] = v(rng), im[i] = v(rng);
  }
};

void BM_EngineFft2D(benchmark::State& state) {
  R_InitWaterTables();
  MaterialGridDef water;
  std::memset(&water, 0, sizeof(water));
  water.dimensions[0] = water.dimensions[1] = kSize;
  const FftInput input;
  std::vector<float> re(input.re), im(input.im);
  for (auto _ : state) {
    std::memcpy(re.data(), input.re.data(), re.size() * sizeof(float));
    std::memcpy(im.data(), input.im.data(), im.size() * sizeof(float));
    R_Fft2D(re.data(), im.data(), &water);
    benchmark::DoNotOptimize(re.data());
  }
}
BENCHMARK(BM_EngineFft2D);

void BM_FftwBaseline(benchmark::State& state) {
  const FftInput input;
  float* re = fftwf_alloc_real(kSize * kSize);
  float* im = fftwf_alloc_real(kSize * kSize);
  // The split-array guru form; the backward direction is the positive exponent: swap re and im.
  fftwf_iodim dims[2] = {{kSize, kSize, kSize}, {kSize, 1, 1}};
  fftwf_plan plan = fftwf_plan_guru_split_dft(2, dims, 0, nullptr, im, re, im, re, FFTW_MEASURE);
  for (auto _ : state) {
    std::memcpy(re, input.re.data(), kSize * kSize * sizeof(float));
    std::memcpy(im, input.im.data(), kSize * kSize * sizeof(float));
    fftwf_execute_split_dft(plan, im, re, im, re);
    benchmark::DoNotOptimize(re);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(re);
  fftwf_free(im);
}
BENCHMARK(BM_FftwBaseline);

// 256 triangles over a floor, about half reaching into a mark of half size 8 at the origin.
struct MarkTriangles {
  std::vector<float> corners;  // 9 per triangle
  MarkTriangles() {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> xy(-14, 14), z(-3, 3);
    while (corners.size() < 256 * 9) {
      float c[3][3];
      for (auto& p : c) Vec3_Set(p, xy(rng), xy(rng), z(rng));
      float e0[3], e1[3], n[3];
      Vec3_Sub(c[1], c[0], e0);
      Vec3_Sub(c[2], c[0], e1);
      Vec3_Cross(e0, e1, n);
      if (n[2] < 0) std::swap(c[1], c[2]);
      if (std::fabs(n[2]) < 0.6f * Vec3_Length(n)) continue;  // steep ones are dropped by either
      for (auto& p : c) corners.insert(corners.end(), p, p + 3);
    }
  }
};

void BM_MarkClip(benchmark::State& state) {
  const MarkTriangles set;
  MarkFragmentRequest request = {};
  request.radius = 8;
  const float axes[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  R_MarkSetup(&request, 0, axes, nullptr, nullptr, 0, 0, true, 0);
  std::vector<GfxMarkFragTri> tris(2048);
  std::vector<GfxMarkFragVert> verts(6144);
  request.tris = tris.data();
  request.triCapacity = 2048;
  request.verts = verts.data();
  request.vertCapacity = 6144;
  const float normals[3][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const GfxMarkSurfaceInfo info = {};
  for (auto _ : state) {
    request.triCount = request.vertCount = 0;
    for (size_t t = 0; t < set.corners.size(); t += 9)
      R_MarkClipAndEmitTriangle(&request, reinterpret_cast<const float(*)[3]>(&set.corners[t]), normals, &info);
    benchmark::DoNotOptimize(request.vertCount);
  }
}
BENCHMARK(BM_MarkClip);

// The baseline: each triangle cut by the six box planes, positions only, in double precision.
void BM_BruteForceClip(benchmark::State& state) {
  const MarkTriangles set;
  const double planes[6][4] = {{0, 0, 1, -8}, {0, 0, -1, -8}, {1, 0, 0, -8},
                               {-1, 0, 0, -8}, {0, 1, 0, -8}, {0, -1, 0, -8}};
  std::vector<double> out;
  out.reserve(6144 * 3);
  for (auto _ : state) {
    out.clear();
    for (size_t t = 0; t < set.corners.size(); t += 9) {
      double poly[2][12][3];
      int count = 3, from = 0;
      for (int c = 0; c < 3; c++)
        for (int k = 0; k < 3; k++) poly[0][c][k] = set.corners[t + 3 * c + k];
      for (int p = 0; p < 6 && count; p++, from ^= 1) {
        int n = 0;
        for (int i = 0; i < count; i++) {
          const double* a = poly[from][i];
          const double* b = poly[from][(i + 1) % count];
          const double da = a[0] * planes[p][0] + a[1] * planes[p][1] + a[2] * planes[p][2] - planes[p][3];
          const double db = b[0] * planes[p][0] + b[1] * planes[p][1] + b[2] * planes[p][2] - planes[p][3];
          if (da >= 0) std::memcpy(poly[from ^ 1][n++], a, sizeof(double[3]));
          if ((da >= 0) != (db >= 0)) {
            const double s = da / (da - db);
            for (int k = 0; k < 3; k++) poly[from ^ 1][n][k] = a[k] + s * (b[k] - a[k]);
            n++;
          }
        }
        count = n;
      }
      for (int v = 0; v < count; v++) out.insert(out.end(), poly[from][v], poly[from][v] + 3);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BruteForceClip);

}  // namespace

BENCHMARK_MAIN();
