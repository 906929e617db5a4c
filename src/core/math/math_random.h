#pragma once
// The game's own random generator (seedable, saved and restored by gameplay code), draws from
// the C library generator where reproducibility does not matter, and a caller-seeded generator.

#include <cstdint>

constexpr uint32_t MATH_RANDOM_INITIAL_SEED = 0x89ABCDEF;

// Game generator: one step each, in [min, max).
float Math_RandomFloatRange(float min, float max);
int32_t Math_RandomIntRange(int32_t min, int32_t max);
// The game generator's state, for callers that seed, save or restore it.
uint32_t* Math_GetRandomSeed();

// C library generator: [0, 1) and [-1, 1).
float Math_RandomUnit();
float Math_RandomSigned();

// One step of a generator whose state the caller keeps; 0..32767.
int32_t Math_RandomWithSeed(uint32_t* state);
// The game generator's step on a state the caller keeps, as client and server draw alike:
// 0..32767, and a value in [min, max).
int32_t Math_SeededDraw(uint32_t* seed);
float Math_SeededRandomFloat(float min, float max, uint32_t* seed);
