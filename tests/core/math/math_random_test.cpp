/*
 * Checks the game generator, which keeps one shared 32-bit state reached through
 * Math_GetRandomSeed, and the draws that work beside it. Each fixture case starts from the initial
 * seed, so the expected numbers depend on how many draws come before them. The last test passes
 * its own state and needs no fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/math/math_random.h"

namespace {

// Restores the game generator so that every case starts from the initial state.
class MathRandom : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = *Math_GetRandomSeed();
    *Math_GetRandomSeed() = MATH_RANDOM_INITIAL_SEED;
  }
  // Puts back the state found in SetUp, so tests that run later in the same process see no trace
  // of these draws.
  void TearDown() override { *Math_GetRandomSeed() = saved_; }
  uint32_t saved_ = 0;
};

// State after each step from 0x89ABCDEF and the 15 bits it yields.
struct Step {
  uint32_t state;
  int32_t r;
};
// Each state follows from the one above it, and r is its top 15 bits: 0x6FA3B0F6 >> 17 = 14289.
constexpr Step kSteps[] = {
    {0x6FA3B0F6u, 14289}, {0x3F1EE3E1u, 8079},  {0x22F4B720u, 4474},  {0xBD4CF963u, 24230},
    {0x26A6FE9Au, 4947},  {0xE3A08AF5u, 29136}, {0x9B0D11E4u, 19846}, {0xDD6BF917u, 28341},
};

TEST_F(MathRandom, GameGeneratorSequence) {
  EXPECT_EQ(*Math_GetRandomSeed(), 0x89ABCDEFu);
  for (const Step& s : kSteps) {
    // A range of 32768 returns r itself.
    EXPECT_EQ(Math_RandomIntRange(0, 32768), s.r);
    EXPECT_EQ(*Math_GetRandomSeed(), s.state);
  }
}

TEST_F(MathRandom, FloatRangeFromTheSameDraws) {
  // Each value is min + (max - min) * r / 32768 with r from kSteps: -2 + 5 * 14289 / 32768 =
  // 0.1803.
  const float expected[] = {0.180328369140625f, -0.767242431640625f, -1.31732177734375f,
                            1.69720458984375f,  -1.245147705078125f, 2.44580078125f};
  for (float e : expected) {
    EXPECT_EQ(Math_RandomFloatRange(-2.0f, 3.0f), e);
  }
}

TEST_F(MathRandom, IntRanges) {
  struct Case {
    int32_t min, max;
    int32_t expected[6];
  };
  // The offset is span * r / 32768 rounded down: 20 * 14289 / 32768 = 8.7 gives -10 + 8 = -2. With
  // span -10 the quotient -4.36 goes down to -5. The full int32 span needs a 64-bit product, and
  // span 1 stays at 0 because r is below 32768.
  const Case cases[] = {
      {-10, 10, {-2, -6, -8, 4, -7, 7}},
      // A reversed range gives min..max with both ends included.
      {0, -10, {-5, -3, -2, -8, -2, -9}},
      {INT32_MIN, INT32_MAX, {-274595841, -1088552961, -1561067521, 1028390911, -1499070465,
                              1671430143}},
      {5, 5, {5, 5, 5, 5, 5, 5}},
      {0, 1, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    *Math_GetRandomSeed() = MATH_RANDOM_INITIAL_SEED;
    for (int32_t e : c.expected) {
      EXPECT_EQ(Math_RandomIntRange(c.min, c.max), e) << c.min << ".." << c.max;
    }
  }
}

TEST_F(MathRandom, SeedCanBeSavedAndRestored) {
  // Moves the state off the initial seed, so the value saved next is one from mid-sequence.
  Math_RandomIntRange(0, 100);
  const uint32_t saved = *Math_GetRandomSeed();
  const int32_t a = Math_RandomIntRange(0, 1000);
  const float b = Math_RandomFloatRange(0.0f, 1.0f);
  *Math_GetRandomSeed() = saved;
  EXPECT_EQ(Math_RandomIntRange(0, 1000), a);
  EXPECT_EQ(Math_RandomFloatRange(0.0f, 1.0f), b);
}

TEST_F(MathRandom, LibraryDrawsLeaveTheGameGeneratorAlone) {
  for (int i = 0; i < 1000; i++) {
    const float u = Math_RandomUnit();
    const float s = Math_RandomSigned();
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
    EXPECT_GE(s, -1.0f);
    EXPECT_LT(s, 1.0f);
  }
  EXPECT_EQ(*Math_GetRandomSeed(), MATH_RANDOM_INITIAL_SEED);
}

TEST(MathRandomWithSeed, CallerStateSequence) {
  // Computed independently: state = state * 0x41C64E6D + 12345, (i32 state / 65536) & 0x7FFF.
  const Step expected[] = {{3554416254u, 21469}, {2802067423u, 9989},  {3596950572u, 22118},
                           {229283573u, 3498},   {3256818826u, 16928}, {1051550459u, 16045}};
  uint32_t state = 12345;
  for (const Step& s : expected) {
    EXPECT_EQ(Math_RandomWithSeed(&state), s.r);
    EXPECT_EQ(state, s.state);
  }
}

}  // namespace
