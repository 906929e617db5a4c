#include "core/math/math_random.h"

#include <cstdlib>

static struct {
  uint32_t seed = MATH_RANDOM_INITIAL_SEED;
} s_random;

// 15 bits from bit 17 of the new state.
int32_t Math_SeededDraw(uint32_t* seed) {
  *seed = *seed * 214013u + 2531011u;
  return static_cast<int32_t>(*seed >> 17);
}

float Math_SeededRandomFloat(float min, float max, uint32_t* seed) {
  const float v = static_cast<float>(Math_SeededDraw(seed));
  return min + v * (max - min) / 32768.0f;
}

static int32_t Math_RandomStep() { return Math_SeededDraw(&s_random.seed); }

float Math_RandomFloatRange(float min, float max) {
  const float r = static_cast<float>(Math_RandomStep());
  return r * (max - min) * (1.0f / 32768.0f) + min;
}

int32_t Math_RandomIntRange(int32_t min, int32_t max) {
  const int64_t r = Math_RandomStep();
  // The span is taken in 64 bits so that ranges wider than 2^31 do not wrap.
  const int64_t span = static_cast<int64_t>(max) - min;
  return static_cast<int32_t>(min + ((r * span) >> 15));
}

uint32_t* Math_GetRandomSeed() { return &s_random.seed; }

// glibc's rand() spans 31 bits; the callers expect the classic 15.
static int32_t Math_RandomC() { return std::rand() & 0x7FFF; }

float Math_RandomUnit() { return static_cast<float>(Math_RandomC()) * (1.0f / 32768.0f); }

float Math_RandomSigned() {
  const float u = Math_RandomUnit();
  return u + u - 1.0f;
}

int32_t Math_RandomWithSeed(uint32_t* state) {
  *state = *state * 0x41C64E6Du + 12345u;
  return (static_cast<int32_t>(*state) / 65536) & 0x7FFF;
}
