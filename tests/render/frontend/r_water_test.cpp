/*
 * Checks the water texel synthesis against a slow double-precision reference, then the checks and
 * halving applied to a water grid before use. The transform and the transposition are tested alone
 * first, so a failure there can be told from one in the whole synthesis. WaterGrid owns the three
 * coefficient arrays, and the record handed to the renderer only points into them. The fixture
 * registers the reduction setting and fills the shared tables before each test, and the expected
 * texels read the same sine table as the renderer's.
 */
#include "render/frontend/r_water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "core/config/dvar.h"
#include "frontend_dvar_fixture.h"
#include "render/resources/r_material_types.h"
#include "support/expect_error.h"

namespace {

using cplx = std::complex<double>;

// The unnormalised inverse transform, term by term.
std::vector<cplx> InverseDft(const std::vector<cplx>& in) {
  const size_t n = in.size();
  // Resizing leaves the sums at zero. Taking j x k modulo n keeps the angle within one turn
  // without changing the value. There is no division by n, so callers divide the finished 2-D
  // result by M x N themselves.
  std::vector<cplx> out(n);
  for (size_t k = 0; k < n; k++)
    for (size_t j = 0; j < n; j++) out[k] += in[j] * std::polar(1.0, 2.0 * M_PI * double(j * k % n) / double(n));
  return out;
}

// A water record over the test's arrays.
struct WaterGrid {
  // The record keeps raw pointers into a, b and w, so the vectors must not be resized, and a
  // copied WaterGrid would still point at the first one's arrays.
  WaterGrid(int m, int n) : a(size_t(m) * n), b(size_t(m) * n), w(size_t(m) * n) {
    std::memset(&def, 0, sizeof(def));
    def.grids[0] = a.data();
    def.grids[1] = b.data();
    def.grids[2] = w.data();
    def.dimensions[0] = static_cast<uint32_t>(m);
    def.dimensions[1] = static_cast<uint32_t>(n);
  }
  // The time lives in the record as raw bytes, so it is copied in rather than assigned.
  void SetTime(float t) { std::memcpy(def.bytes0, &t, sizeof(t)); }
  std::vector<float> a, b, w;
  MaterialGridDef def;
};

class WaterTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Dvar_RegisterInt(R_DVAR_HASH_WATER_REDUCTION, "", 0, 0, 1, 1);
    R_InitWaterTables();
  }
};

TEST_F(WaterTest, TheTransformIsTheInverseDftOfEachSize) {
  uint32_t bitReverse[256];
  float twiddle[256][2];
  // One pair of tables, built for 256 points, serves each size from 4 to 256.
  R_InitFftTables(bitReverse, twiddle);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-1, 1);
  for (int log2 = 2; log2 <= 8; log2++) {
    const int n = 1 << log2;
    std::vector<float> re(n), im(n);
    std::vector<cplx> in(n);
    // The assignments inside the braces fill the float input and the reference together. The
    // reference needs its own copy because R_Fft1D overwrites re and im.
    for (int i = 0; i < n; i++) in[i] = {re[i] = value(rng), im[i] = value(rng)};
    R_Fft1D(re.data(), im.data(), log2, bitReverse, twiddle);
    const std::vector<cplx> want = InverseDft(in);
    for (int k = 0; k < n; k++) {
      // The sums are not normalised, so the allowed error grows with the size: 0.00008 at 4
      // points, about 0.005 at 256.
      EXPECT_NEAR(re[k], want[k].real(), 2e-5 * n) << n << " " << k;
      EXPECT_NEAR(im[k], want[k].imag(), 2e-5 * n) << n << " " << k;
    }
  }
}

TEST_F(WaterTest, TransposingInBlocksMatchesElementByElement) {
  for (int size : {4, 8, 16}) {
    std::vector<float> m(size * size);
    for (int i = 0; i < size * size; i++) m[i] = float(i);
    R_TransposeSquare(m.data(), size);
    for (int r = 0; r < size; r++)
      for (int c = 0; c < size; c++) EXPECT_EQ(m[r * size + c], float(c * size + r)) << size;
  }
}

// The texels of a random 16 x 16 spectrum against the synthesis done term by term: the phase by
// the sine table's steps, the 2-D inverse DFT, the magnitude over M x N in 256 levels.
TEST_F(WaterTest, TexelsAreTheMagnitudeOfTheInverseTransformOfThePhasedSpectrum) {
  const int m = 16;
  WaterGrid grid(m, m);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> amp(0, 3), freq(0.5f, 3.0f);
  for (int i = 0; i < m * m; i++) {
    grid.a[i] = amp(rng);
    grid.b[i] = amp(rng);
    // Each seventh sample, the first included, keeps its amplitudes but has no frequency, so
    // letting it contribute would change the texels.
    grid.w[i] = i % 7 ? freq(rng) : 0.0f;  // some samples contribute nothing
  }
  const float time = 3.25f;
  grid.SetTime(time);
  std::vector<uint8_t> texels(m * m);
  R_SynthesizeWaterTexels(&grid.def, texels.data());

  const float* sine = R_GetWaterSineTable();
  std::vector<cplx> spectrum(m * m);
  for (int i = 0; i < m * m; i++) {
    if (grid.w[i] == 0) continue;
    // The product is cut to a whole step and wrapped to the table's 1024 entries; going through
    // int64_t first keeps a large product defined before the mask. The cosine is read 255 entries
    // further on, not 256, and the expected values depend on that offset.
    const uint32_t p = uint32_t(int64_t(time * 162.97466f * grid.w[i])) & 1023;
    spectrum[i] = {sine[(p + 255) & 1023] * grid.a[i], sine[p] * grid.b[i]};
  }
  // The 2-D transform splits into one over each row, then one over each column of the result.
  std::vector<cplx> rows(m * m), out(m * m);
  for (int r = 0; r < m; r++) {
    std::vector<cplx> line(spectrum.begin() + r * m, spectrum.begin() + (r + 1) * m);
    line = InverseDft(line);
    for (int c = 0; c < m; c++) rows[r * m + c] = line[c];
  }
  for (int c = 0; c < m; c++) {
    std::vector<cplx> line(m);
    for (int r = 0; r < m; r++) line[r] = rows[r * m + c];
    line = InverseDft(line);
    for (int r = 0; r < m; r++) out[r * m + c] = line[r];
  }
  int levels[256] = {};
  for (int i = 0; i < m * m; i++) {
    // Scaling by 255.999 rather than 256 keeps a magnitude of 1 at level 255. One level of slack
    // covers a float result falling on the other side of a step.
    const double v = std::min(std::abs(out[i]) / (m * m), 1.0) * 255.999;
    EXPECT_NEAR(texels[i], std::floor(v), 1.0) << i;
    levels[texels[i]] = 1;
  }
  int distinct = 0;
  for (int l : levels) distinct += l;
  EXPECT_GT(distinct, 20) << "the fixture spans the levels, neither black nor saturated";
  // Nothing moves without frequencies.
  std::fill(grid.w.begin(), grid.w.end(), 0.0f);
  R_SynthesizeWaterTexels(&grid.def, texels.data());
  for (uint8_t t : texels) EXPECT_EQ(t, 0);
}

// One sample at the grid's origin gives every texel its magnitude: at time 0 its phase step is 0,
// so only the cosine term sine[255] x A remains, whatever B is; later B takes part.
TEST_F(WaterTest, AtTimeZeroOnlyTheCosineTermRemains) {
  const int m = 8;
  const float* sine = R_GetWaterSineTable();
  const struct {
    float time, a, b;
  } cases[] = {{0, 32, 0}, {0, 32, 60}, {0, 0, 60}, {1.5f, 0, 60}};
  for (const auto& c : cases) {
    WaterGrid grid(m, m);
    grid.a[0] = c.a;
    grid.b[0] = c.b;
    grid.w[0] = 1;
    grid.SetTime(c.time);
    std::vector<uint8_t> texels(m * m);
    R_SynthesizeWaterTexels(&grid.def, texels.data());
    const uint32_t p = uint32_t(int64_t(c.time * 162.97466f)) & 1023;
    const double re = sine[(p + 255) & 1023] * c.a, im = sine[p] * c.b;
    const double v = std::sqrt(re * re + im * im) / (m * m);
    for (uint8_t t : texels) EXPECT_NEAR(t, std::floor(std::min(v, 1.0) * 255.999), 1) << c.time << " " << c.a << " " << c.b;
    if (c.time == 0) {
      EXPECT_NEAR(texels[0], std::floor(std::fabs(sine[255] * c.a) / (m * m) * 255.999), 1);
    }
  }
}

TEST_F(WaterTest, TheReductionHalvesSquareGridsDownToFour) {
  struct Case {
    int size, reduction, after;
  } cases[] = {{64, 1, 32}, {8, 1, 4}, {4, 1, 4}, {64, 0, 64}};
  for (const Case& c : cases) {
    Dvar_SetInt(Dvar_FindByHash(R_DVAR_HASH_WATER_REDUCTION), c.reduction);
    WaterGrid grid(c.size, c.size);
    // Each value is its old index, which shows where a kept sample came from. Going from 8 to 4,
    // row 1, column 1 must hold 2 x 8 + 2 = 18, packed at index 5 of the same array.
    for (int i = 0; i < c.size * c.size; i++) grid.a[i] = grid.b[i] = grid.w[i] = float(i);
    R_ReduceWaterQuality(&grid.def, "water_a");
    EXPECT_EQ(int(grid.def.dimensions[0]), c.after) << c.size;
    EXPECT_EQ(int(grid.def.dimensions[1]), c.after) << c.size;
    // A grid left at its size has a step of 1, so the same loop then checks that it is unchanged.
    const int step = c.size / c.after;
    for (int r = 0; r < c.after; r++)
      for (int col = 0; col < c.after; col++)
        EXPECT_EQ(grid.w[r * c.after + col], float(r * step * c.size + col * step)) << c.size << " " << r << " " << col;
  }
}

TEST_F(WaterTest, GridsTheSynthesisCannotHoldAreRefusedNamingTheMaterial) {
  struct Case {
    int m, n;
  } cases[] = {{16, 8}, {2, 2}, {128, 128}, {12, 12}, {0, 0}};
  for (const Case& c : cases) {
    WaterGrid grid(c.m, c.n);
    Q7_EXPECT_COM_ERROR(R_ReduceWaterQuality(&grid.def, "water_bad"), ERR_DROP, "material water_bad: water grid");
  }
}

}  // namespace
