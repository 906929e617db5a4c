/*
 * Checks small helpers for build text, hashing, number formatting, rounding and allocation, then
 * the clamping of a point to the screen edge. The clamp tests share a fixture that installs a
 * plain 1280 by 720 screen for client 0, so their expected positions follow from the centre (640,
 * 360).
 */
#include "core/text/com_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "client/cl_scrn.h"
#include "core/memory/mem_heap.h"

namespace {

// The string repeats the build number, so the two expectations change together.
TEST(ComHelpers, BuildNumberAndString) {
  EXPECT_EQ(Com_GetBuildNumber(), 814118);
  EXPECT_STREQ(Com_GetBuildDateString(), "814118 Wed Nov 02 08:42:56 2016");
}

// Each step is hash * 31 + byte in 32 bits. A limit of 0 takes the whole text, and a limit past
// the end stops at the terminator.
TEST(ComHelpers, HashString) {
  struct Case {
    const char* text;
    int limit;
    uint32_t hash;
  };
  const Case cases[] = {
      {nullptr, 0, 0},
      {"", 0, 0},
      {"a", 0, 97},
      {"ab", 0, 97 * 31 + 98},
      {"abc", 2, 97 * 31 + 98},
      {"abc", 0, (97 * 31 + 98) * 31 + 99},
      {"ab", 5, 97 * 31 + 98},
      // Bytes are signed: 0xFF counts as -1.
      {"\xff", 0, 0xFFFFFFFFu},
      {"a\xff", 0, 97 * 31 - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Com_HashString(c.text, c.limit), c.hash) << (c.text ? c.text : "(null)");
  }
}

TEST(ComHelpers, FormatFloatWithThePoint) {
  // The language in use is english: a decimal point.
  EXPECT_EQ(Com_GetDecimalSeparator(), '.');
  struct Case {
    float value;
    int size;
    int precision;
    const char* text;
  };
  // The size counts the terminator: 4 leaves room for three characters, so "3.14" is cut to "3.1".
  const Case cases[] = {
      {0.5f, 16, 2, "0.50"},
      {3.14159f, 4, 2, "3.1"},
      {-2.0f, 16, 0, "-2"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    Com_FormatFloat(c.value, buffer, c.size, c.precision);
    EXPECT_STREQ(buffer, c.text);
  }
}

// Halves go towards positive infinity, as with floor(x + 0.5): -0.5 gives 0, -1.5 gives -1 and
// -2.51 gives -3.
TEST(ComHelpers, Vec3RoundHalfUp) {
  vec3_t v = {0.5f, -0.5f, 1.49f};
  Vec3_Round(v);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 1.0f);
  vec3_t w = {-1.5f, 2.5f, -2.51f};
  Vec3_Round(w);
  EXPECT_EQ(w[0], -1.0f);
  EXPECT_EQ(w[1], 3.0f);
  EXPECT_EQ(w[2], -3.0f);
}

TEST(ComHelpers, AllocIsZeroedAndEveryControllerIsClientZero) {
  auto* block = static_cast<unsigned char*>(Com_Alloc(64));
  for (int i = 0; i < 64; i++) EXPECT_EQ(block[i], 0);
  for (int controller = 0; controller < 4; controller++) {
    EXPECT_EQ(Com_GetLocalClientForController(controller), 0);
  }
  Mem_Free(block);
}

class ComClamp : public ::testing::Test {
 protected:
  // With unit scale and a title-safe area as large as the screen, only the paddings and the radius
  // passed by a test move the bounds.
  void SetUp() override {
    ScreenMapping screen = {};
    screen.scaleX = screen.scaleY = 1.0f;
    screen.width = 1280.0f;
    screen.height = 720.0f;
    screen.titleSafePixels = {0.0f, 0.0f, 1280.0f, 720.0f};
    *CL_GetActiveScreenMapping(0) = screen;
  }
};

TEST_F(ComClamp, InsideStaysWhereItIs) {
  vec2_t p = {700.0f, 300.0f};
  vec2_t dir = {9.0f, 9.0f};
  // Marker value: a point already inside must leave the distance unwritten.
  float distance = 9.0f;
  EXPECT_FALSE(Com_ClampToScreenEdge(0, p, 10, 10, 10, 10, 20, dir, &distance));
  EXPECT_EQ(p[0], 700.0f);
  EXPECT_EQ(p[1], 300.0f);
  EXPECT_EQ(distance, 9.0f);
}

TEST_F(ComClamp, FarRightOnTheCentreLineEndsAtTheRightBound) {
  vec2_t p = {5000.0f, 360.0f};
  vec2_t dir;
  float distance = 0;
  // The padding of 20 puts the right bound at 1260, and 5000 - 1260 leaves 3740. On the centre
  // line the corner radius has no effect.
  EXPECT_TRUE(Com_ClampToScreenEdge(0, p, 0, 20, 0, 0, 30, dir, &distance));
  EXPECT_FLOAT_EQ(p[0], 1260.0f);
  EXPECT_FLOAT_EQ(p[1], 360.0f);
  EXPECT_FLOAT_EQ(distance, 3740.0f);
  EXPECT_FLOAT_EQ(dir[0], 1.0f);
  EXPECT_FLOAT_EQ(dir[1], 0.0f);
}

TEST_F(ComClamp, KeepsTheDirectionFromTheCentre) {
  // Centred (-1280, 180): the x bound -640 halves both coordinates.
  vec2_t p = {640.0f - 1280.0f, 360.0f + 180.0f};
  vec2_t dir;
  float distance = 0;
  EXPECT_TRUE(Com_ClampToScreenEdge(0, p, 0, 0, 0, 0, 0, dir, &distance));
  EXPECT_FLOAT_EQ(p[0], 0.0f);
  EXPECT_FLOAT_EQ(p[1], 450.0f);
}

TEST_F(ComClamp, CornerIsRounded) {
  // Centred (2000, -1125) scales to the corner (640, -360); with radius 100 the corner circle
  // has its centre at (540, -260) and the point lands on it at 45 degrees.
  vec2_t p = {640.0f + 2000.0f, 360.0f - 1125.0f};
  vec2_t dir;
  float distance = 0;
  EXPECT_TRUE(Com_ClampToScreenEdge(0, p, 0, 0, 0, 0, 100, dir, &distance));
  float offset = 100.0f / std::sqrt(2.0f);
  EXPECT_NEAR(p[0], 640.0f + 540.0f + offset, 1e-3);
  EXPECT_NEAR(p[1], 360.0f - 260.0f - offset, 1e-3);
  // Distance and direction run from the clamped point, about (1250.7, 29.3), to the point as it
  // was passed in.
  float bx = 2640.0f - p[0];
  float by = -765.0f - p[1];
  float length = std::sqrt(bx * bx + by * by);
  EXPECT_NEAR(distance, length, 1e-2);
  EXPECT_NEAR(dir[0], bx / length, 1e-5);
  EXPECT_NEAR(dir[1], by / length, 1e-5);
}

}  // namespace
