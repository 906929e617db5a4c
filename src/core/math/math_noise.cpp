/*
 * Produces smooth gradient noise in three dimensions and builds layered and vector-valued noise
 * from it. A sample finds its lattice cell, hashes the eight corners through the permutation
 * table, takes a gradient value at each corner and blends the eight with faded weights. The table
 * is constant and no other state exists, so equal inputs give equal results. The pattern repeats
 * after 256 cells along an axis.
 */
#include "core/math/math_noise.h"

#include <cmath>
#include <cstdint>

// The reference permutation of improved gradient noise; every index is taken modulo 256.
static const uint8_t s_noisePerm[256] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225,
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175,
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122,
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104,
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241,
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157,
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
};

// The mask lets callers pass sums and neighbours above 255 without wrapping them first.
static int Noise_Perm(int i) { return s_noisePerm[i & 255]; }

// The lattice cell modulo 256, without an integer conversion that could overflow.
static int Noise_Cell(float floored) {
  const float cell = std::fmod(floored, 256.0f);
  // Masking also wraps negative cells: -1 becomes 255, the cell before 0. Infinite or NaN input
  // uses cell 0, though the offsets in the caller still turn the result into NaN.
  return std::isfinite(cell) ? static_cast<int>(cell) & 255 : 0;
}

// Runs from 0 at t = 0 to 1 at t = 1, with first and second derivatives of zero at both ends, so
// neighbouring cells join without a visible crease.
static float Noise_Fade(float t) { return ((6.0f * t - 15.0f) * t + 10.0f) * t * t * t; }

static float Noise_Lerp(float t, float a, float b) { return a + t * (b - a); }

static float Noise_Grad(int h, float x, float y, float z) {
  h &= 15;
  // The low four bits pick two of the coordinates and their signs, a dot product with a cube edge
  // direction without multiplying. h = 9 gives -y + z. The 16 codes cover 12 directions, so four
  // of them occur twice.
  const float a = h < 8 ? x : y;
  const float b = h < 4 ? y : (h == 12 || h == 14 ? x : z);
  return ((h & 1) ? -a : a) + ((h & 2) ? -b : b);
}

float Noise_Perlin3D(float x, float y, float z) {
  const float fx0 = std::floor(x);
  const float fy0 = std::floor(y);
  const float fz0 = std::floor(z);
  const int X = Noise_Cell(fx0);
  const int Y = Noise_Cell(fy0);
  const int Z = Noise_Cell(fz0);
  const float fx = x - fx0;
  const float fy = y - fy0;
  const float fz = z - fz0;
  const float u = Noise_Fade(fx);
  const float v = Noise_Fade(fy);
  const float w = Noise_Fade(fz);

  // Hashing is nested: x, then y, then z. A and B belong to the two x sides, a second letter A or
  // B to the two y sides, and adding 1 to the final index steps to the far z side.
  const int A = Noise_Perm(X) + Y;
  const int AA = Noise_Perm(A) + Z;
  const int AB = Noise_Perm(A + 1) + Z;
  const int B = Noise_Perm(X + 1) + Y;
  const int BA = Noise_Perm(B) + Z;
  const int BB = Noise_Perm(B + 1) + Z;

  // Subtracting 1 measures the offset from the corner in question. At whole-number coordinates the
  // offsets and weights are 0, so the noise is 0 there.
  const float near = Noise_Lerp(
      v, Noise_Lerp(u, Noise_Grad(Noise_Perm(AA), fx, fy, fz), Noise_Grad(Noise_Perm(BA), fx - 1, fy, fz)),
      Noise_Lerp(u, Noise_Grad(Noise_Perm(AB), fx, fy - 1, fz),
                 Noise_Grad(Noise_Perm(BB), fx - 1, fy - 1, fz)));
  const float far = Noise_Lerp(
      v,
      Noise_Lerp(u, Noise_Grad(Noise_Perm(AA + 1), fx, fy, fz - 1),
                 Noise_Grad(Noise_Perm(BA + 1), fx - 1, fy, fz - 1)),
      Noise_Lerp(u, Noise_Grad(Noise_Perm(AB + 1), fx, fy - 1, fz - 1),
                 Noise_Grad(Noise_Perm(BB + 1), fx - 1, fy - 1, fz - 1)));
  return Noise_Lerp(w, near, far);
}

float Noise_Fractal2D(float x, float y, int octaves, float lacunarity, float gain) {
  float sum = 0.0f;
  float frequency = 1.0f;
  float amplitude = 0.5f;
  for (int i = 0; i < octaves; i++) {
    // The fixed z is a whole number, so its offset is 0 and only the near face contributes.
    sum += Noise_Perlin3D(frequency * x, frequency * y, 50.0f) * amplitude;
    frequency *= lacunarity;
    amplitude *= gain;
  }
  return sum;
}

float Noise_Fractal3D(const vec3_t point, int octaves, float lacunarity, float gain) {
  float sum = 0.0f;
  float frequency = 1.0f;
  float amplitude = 0.5f;
  // The sum is not normalised: a gain of 0.5 over three octaves weights them 0.5, 0.25 and 0.125.
  // Zero octaves return 0.
  for (int i = 0; i < octaves; i++) {
    sum += Noise_Perlin3D(frequency * point[0], frequency * point[1], frequency * point[2]) *
           amplitude;
    frequency *= lacunarity;
    amplitude *= gain;
  }
  return sum;
}

void Noise_Vector3D(const vec3_t point, vec3_t out) {
  // Reading the point first lets out be the same array. Reordered and shifted coordinates make the
  // three components sample different places in the one noise field.
  const float x = point[0];
  const float y = point[1];
  const float z = point[2];
  out[0] = Noise_Perlin3D(x + 50.0f, y, z);
  out[1] = Noise_Perlin3D(y, z + 50.0f, x);
  out[2] = Noise_Perlin3D(z, x, y + 50.0f);
}
