// Matrix and quaternion operations the renderer runs per vertex or per bone, each against a
// naive loop doing the same work; compare the pairs of lines of one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"

// Times engine matrix and quaternion functions and a plain scalar counterpart for each, on
// identical inputs. The Fill helpers prepare those inputs before the timed loop, from closed
// formulas, so both halves of a pair see the same numbers. One iteration performs 1024 operations
// in either half, which makes the two times directly comparable. DoNotOptimize keeps the otherwise
// unused results from being discarded, and no benchmark checks the engine's result against the
// naive one.
static constexpr int BENCH_COUNT = 1024;

static void FillMatrix(Mat44 m, float seed) {
  // The sines alone form a matrix of rank 2 at most, since sin(s + 4i + j) splits into two
  // products of a row term and a column term. It would have no inverse, so the 3 added on the
  // diagonal is what makes the matrix usable for the inverse benchmarks.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) m[i][j] = std::sin(seed + static_cast<float>(i * 4 + j)) + (i == j ? 3.0f : 0.0f);
}

static void FillQuats(quat_t* q, int count) {
  for (int i = 0; i < count; i++) {
    float a = 0.01f * static_cast<float>(i);
    // w falls to 0 where a reaches pi, and x is 0 there too, but y is then about -0.59, so the
    // length divided by below does not vanish.
    float x = std::sin(a), y = std::cos(a * 1.3f), z = std::sin(a * 0.7f), w = 1.0f + std::cos(a);
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    q[i][0] = x / l;
    q[i][1] = y / l;
    q[i][2] = z / l;
    q[i][3] = w / l;
  }
}

static void FillPoints(vec4_t* in, int count) {
  for (int i = 0; i < count; i++) {
    // Entry 2, for example, is (2, 1, -2, 1).
    in[i][0] = static_cast<float>(i);
    in[i][1] = 1.0f;
    in[i][2] = -static_cast<float>(i);
    in[i][3] = 1.0f;
  }
}

// Two pose sets that differ, so the blend has real work to do.
static void FillQuatPairs(quat_t* a, quat_t* b, int count) {
  FillQuats(a, count);
  FillQuats(b, count);
  // Exchanging x and z keeps the length at 1, so b stays a set of unit quaternions.
  for (int i = 0; i < count; i++) std::swap(b[i][0], b[i][2]);
}

// Each output element is a row of a times a column of b. out must not be a or b, because elements
// are written while the inputs are still being read.
static void NaiveMultiply44(const Mat44 a, const Mat44 b, Mat44 out) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float sum = 0.0f;
      for (int k = 0; k < 4; k++) sum += a[i][k] * b[k][j];
      out[i][j] = sum;
    }
}

static void BM_Mat44_Multiply(benchmark::State& state) {
  Mat44 a, b, out;
  FillMatrix(a, 0.5f);
  FillMatrix(b, 1.5f);
  for (auto _ : state) {
    for (int n = 0; n < BENCH_COUNT; n++) {
      Mat44_Multiply(a, b, out);
      benchmark::DoNotOptimize(out);
      // Writing an input from the result keeps the compiler from treating the calls as repeats of
      // one another. The value does not grow, because out[0][0] depends on row 0 of a and not on
      // row 3.
      a[3][0] = out[0][0] * 1e-3f;
    }
  }
}
BENCHMARK(BM_Mat44_Multiply);

static void BM_NaiveMultiply44(benchmark::State& state) {
  Mat44 a, b, out;
  FillMatrix(a, 0.5f);
  FillMatrix(b, 1.5f);
  for (auto _ : state) {
    for (int n = 0; n < BENCH_COUNT; n++) {
      NaiveMultiply44(a, b, out);
      benchmark::DoNotOptimize(out);
      a[3][0] = out[0][0] * 1e-3f;
    }
  }
}
BENCHMARK(BM_NaiveMultiply44);

// Gauss-Jordan with partial pivoting.
static void NaiveInverse44(const Mat44 m, Mat44 out) {
  // The left half holds m and the right half the identity. Row operations that turn the left half
  // into the identity turn the right half into the inverse.
  float a[4][8];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      a[i][j] = m[i][j];
      a[i][j + 4] = i == j ? 1.0f : 0.0f;
    }
  for (int c = 0; c < 4; c++) {
    int p = c;
    // Takes the row at or below c with the largest magnitude in this column, which avoids dividing
    // by a zero or tiny pivot when a better one exists.
    for (int r = c + 1; r < 4; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (p != c)
      for (int j = 0; j < 8; j++) std::swap(a[c][j], a[p][j]);
    // A singular matrix would leave a zero pivot here and fill the result with infinities or NaNs,
    // so callers must pass an invertible one.
    float inv = 1.0f / a[c][c];
    for (int j = 0; j < 8; j++) a[c][j] *= inv;
    for (int r = 0; r < 4; r++) {
      if (r == c) continue;
      // Copied first, because the loop below overwrites a[r][c] when j reaches c.
      float f = a[r][c];
      for (int j = 0; j < 8; j++) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out[i][j] = a[i][j + 4];
}

static void BM_Mat44_Inverse(benchmark::State& state) {
  Mat44 m, out;
  FillMatrix(m, 0.25f);
  for (auto _ : state) {
    for (int n = 0; n < BENCH_COUNT; n++) {
      Mat44_Inverse(m, out);
      benchmark::DoNotOptimize(out);
    }
  }
}
BENCHMARK(BM_Mat44_Inverse);

static void BM_NaiveInverse44(benchmark::State& state) {
  Mat44 m, out;
  FillMatrix(m, 0.25f);
  for (auto _ : state) {
    for (int n = 0; n < BENCH_COUNT; n++) {
      NaiveInverse44(m, out);
      benchmark::DoNotOptimize(out);
    }
  }
}
BENCHMARK(BM_NaiveInverse44);

// Per vertex: a point through a 4x4 matrix.
static void BM_Mat44_TransformVec4(benchmark::State& state) {
  Mat44 m;
  FillMatrix(m, 2.0f);
  static vec4_t in[BENCH_COUNT], out[BENCH_COUNT];
  FillPoints(in, BENCH_COUNT);
  for (auto _ : state) {
    for (int i = 0; i < BENCH_COUNT; i++) Mat44_TransformVec4(in[i], m, out[i]);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Mat44_TransformVec4);

static void BM_NaiveTransformVec4(benchmark::State& state) {
  Mat44 m;
  FillMatrix(m, 2.0f);
  static vec4_t in[BENCH_COUNT], out[BENCH_COUNT];
  FillPoints(in, BENCH_COUNT);
  for (auto _ : state) {
    for (int i = 0; i < BENCH_COUNT; i++)
      for (int j = 0; j < 4; j++) {
        float sum = 0.0f;
        // The point is a row vector on the left, so output j sums over column j of the matrix.
        for (int k = 0; k < 4; k++) sum += in[i][k] * m[k][j];
        out[i][j] = sum;
      }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_NaiveTransformVec4);

// Per vertex: a vector turned by a unit quaternion, against q·v·q* by Hamilton products.
static void Hamilton(const float* a, const float* b, float* out) {
  // Components are stored x, y, z, w, with the scalar part at index 3. The product does not
  // commute, and out must differ from both inputs because they are read again after out[0] is
  // written.
  out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  out[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  out[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}

// v·R for the row convention is q*·v·q.
static void NaiveSandwich(const float* q, const float* v, float* out) {
  // The conjugate equals the inverse only for a unit quaternion, which FillQuats guarantees.
  // Example: with q = (0, 0, s, s), s = sqrt(0.5), and v = (1, 0, 0, 0), t becomes (s, -s, 0, 0)
  // and out (0, -1, 0, 0).
  float conj[4] = {-q[0], -q[1], -q[2], q[3]};
  float t[4];
  Hamilton(conj, v, t);
  Hamilton(t, q, out);
}

static void BM_Math_QuatTransformVec3(benchmark::State& state) {
  static quat_t q[BENCH_COUNT];
  FillQuats(q, BENCH_COUNT);
  static vec3_t out[BENCH_COUNT];
  const vec3_t v = {1.0f, 2.0f, 3.0f};
  for (auto _ : state) {
    for (int i = 0; i < BENCH_COUNT; i++) Math_QuatTransformVec3(q[i], v, out[i]);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Math_QuatTransformVec3);

static void BM_NaiveQuatSandwich(benchmark::State& state) {
  static quat_t q[BENCH_COUNT];
  FillQuats(q, BENCH_COUNT);
  static vec3_t out[BENCH_COUNT];
  // The vector enters the product as a quaternion with scalar part 0.
  const float v[4] = {1.0f, 2.0f, 3.0f, 0.0f};
  for (auto _ : state) {
    for (int i = 0; i < BENCH_COUNT; i++) {
      float r[4];
      NaiveSandwich(q[i], v, r);
      // The product has four components, so it goes through a temporary and the scalar part is
      // dropped.
      std::memcpy(out[i], r, sizeof(vec3_t));
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_NaiveQuatSandwich);

// Per bone: a quaternion to its axis rows.
static void BM_Quat_UnitToAxis(benchmark::State& state) {
  static quat_t q[BENCH_COUNT];
  FillQuats(q, BENCH_COUNT);
  static Mat33 out[BENCH_COUNT];
  for (auto _ : state) {
    for (int i = 0; i < BENCH_COUNT; i++) Quat_UnitToAxis(q[i], out[i]);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Quat_UnitToAxis);

static void BM_NaiveQuatToAxis(benchmark::State& state) {
  static quat_t q[BENCH_COUNT];
  FillQuats(q, BENCH_COUNT);
  static Mat33 out[BENCH_COUNT];
  for (auto _ : state) {
    for (int i = 0; i < BENCH_COUNT; i++) {
      // Each basis vector turned on its own.
      for (int r = 0; r < 3; r++) {
        float e[4] = {0, 0, 0, 0};
        e[r] = 1.0f;
        float res[4];
        NaiveSandwich(q[i], e, res);
        // The image of basis vector r is row r of the matrix, so one matrix costs three
        // sandwiches, or six Hamilton products.
        std::memcpy(out[i][r], res, sizeof(vec3_t));
      }
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_NaiveQuatToAxis);

// Per bone: blending two poses.
static void BM_Quat_Slerp(benchmark::State& state) {
  static quat_t a[BENCH_COUNT], b[BENCH_COUNT], out[BENCH_COUNT];
  FillQuatPairs(a, b, BENCH_COUNT);
  for (auto _ : state) {
    for (int i = 0; i < BENCH_COUNT; i++) Quat_Slerp(a[i], b[i], 0.3f, out[i]);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Quat_Slerp);

static void BM_NaiveSlerp(benchmark::State& state) {
  static quat_t a[BENCH_COUNT], b[BENCH_COUNT], out[BENCH_COUNT];
  FillQuatPairs(a, b, BENCH_COUNT);
  for (auto _ : state) {
    for (int i = 0; i < BENCH_COUNT; i++) {
      float d = 0.0f;
      for (int k = 0; k < 4; k++) d += a[i][k] * b[i][k];
      // q and -q are the same rotation, so a negative dot product flips the sign of b and the
      // blend follows the shorter arc.
      float sign = d < 0.0f ? -1.0f : 1.0f;
      d *= sign;
      // Rounding can push the dot product of two unit quaternions slightly above 1, where acos
      // would return NaN.
      float theta = std::acos(std::fmin(d, 1.0f));
      float s = std::sin(theta);
      // Nearly equal poses have a sine close to 0, so the weights fall back to the linear 0.7 and
      // 0.3. Example: d = 0.5 gives theta = 1.0472 and weights of about 0.773 and 0.357, which sum
      // to more than 1.
      float wa = s > 1e-6f ? std::sin((1.0f - 0.3f) * theta) / s : 0.7f;
      float wb = s > 1e-6f ? std::sin(0.3f * theta) / s : 0.3f;
      for (int k = 0; k < 4; k++) out[i][k] = wa * a[i][k] + sign * wb * b[i][k];
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_NaiveSlerp);

BENCHMARK_MAIN();
