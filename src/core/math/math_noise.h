#pragma once
// Improved gradient noise and its fractal sums.

#include "core/math/math_types.h"

// About -1..1; 0 at every integer lattice point.
float Noise_Perlin3D(float x, float y, float z);
float Noise_Fractal2D(float x, float y, int octaves, float lacunarity, float gain);
float Noise_Fractal3D(const vec3_t point, int octaves, float lacunarity, float gain);
void Noise_Vector3D(const vec3_t point, vec3_t out);
