// The spline functions on the level's map: their argument checks, and the values they push.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "collision/cm_spline.h"
#include "game/script/gsc_builtin_level_fixture.h"

using namespace gsc_test;

namespace {

// Feeds a small hand-built spline block to the level's map and reads it back through the script
// functions by id. OnePath packs the bytes and WithPaths hangs them on the map after the level has
// started; a test that skips WithPaths sees a map with no paths. Paths are numbered from 1 and
// segments from 0.
constexpr uint32_t PATH_COUNT = 0x25a, SEGMENT_COUNT = 0x25b, PATH_VALUE = 0x25c, SEGMENT_INT = 0x25d,
                   SEGMENT_NAME = 0x25e, SEGMENT_PAIR = 0x261, POSITION = 0x264, TANGENT = 0x265, LERP_PAIR = 0x266;

// One path (value 4) of two segments named "a" and "b": segment s has the integer 10 + s, the
// pair (s, 2 s + 1), position (s + 1) t^3 + 5 and tangent 3 t^2 + 7 on every axis.
std::vector<uint8_t> OnePath() {
  // The polynomials are stored highest power first, three axes to a coefficient: a to d for the
  // position, e to g for the tangent. The tangent is not the derivative of the position, so mixing
  // up the two would show.
  std::vector<uint8_t> out;
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto f = [&](float x) {
    uint32_t v;
    std::memcpy(&v, &x, 4);
    u32(v);
  };
  u32(1);        // one path, u16 and the 0 after it
  u32(8);        // at offset 8
  u32(2);        // two segments
  f(4.0f);
  // Offsets count from the start of the block: 8 bytes of header, 8 of path, then the segments.
  // This holds only while SPLINE_SEGMENT_SIZE equals the 34 four-byte values written per segment,
  // 136 bytes, which puts the names at 288 and 290.
  const uint32_t names = 8 + 8 + 2 * SPLINE_SEGMENT_SIZE;
  for (int s = 0; s < 2; s++) {
    const float fs = static_cast<float>(s);
    u32(0);
    u32(static_cast<uint32_t>(10 + s));
    u32(names + 2u * static_cast<uint32_t>(s));
    f(0.0f);
    for (int i = 0; i < 3; i++) f(0.0f);
    f(fs);
    f(2.0f * fs + 1.0f);
    for (int i = 0; i < 4; i++) f(0.0f);
    for (int i = 0; i < 3; i++) f(fs + 1.0f);  // a
    for (int i = 0; i < 6; i++) f(0.0f);       // b, c
    for (int i = 0; i < 3; i++) f(5.0f);       // d
    for (int i = 0; i < 3; i++) f(3.0f);       // e
    for (int i = 0; i < 3; i++) f(0.0f);       // f
    for (int i = 0; i < 3; i++) f(7.0f);       // g
  }
  // n + 2 takes in the letter and its terminating zero, the 2 bytes the name offsets step by.
  for (const char* n : {"a", "b"}) out.insert(out.end(), n, n + 2);
  return out;
}

class SplineBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  // The map keeps a bare pointer into data, so data must not grow or be reassigned afterwards.
  void WithPaths() {
    data = OnePath();
    map.splineData = data.data();
    map.splineDataSize = static_cast<uint32_t>(data.size());
  }
  std::vector<uint8_t> data;
};

TEST_F(SplineBuiltinTest, AMapWithoutPathsReportsNone) {
  EXPECT_EQ(CallFunction(PATH_COUNT).Int(), 0);
  EXPECT_TRUE(CallFunction(SEGMENT_COUNT, {I(1)}).raised);
}

TEST_F(SplineBuiltinTest, ArgumentsAreChecked) {
  WithPaths();
  // Path 1 and segments 0 and 1 are the valid numbers. The parameter t is accepted up to and
  // including 1 and refused below 0.
  const struct {
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
  } rows[] = {
      {SEGMENT_COUNT, {I(1)}, false},        {SEGMENT_COUNT, {I(0)}, true},
      {SEGMENT_COUNT, {I(2)}, true},         {SEGMENT_COUNT, {I(1), I(0)}, true},
      {SEGMENT_COUNT, {I(0x10001)}, false},  // the low 16 bits
      {SEGMENT_INT, {I(1), I(1)}, false},    {SEGMENT_INT, {I(1), I(2)}, true},
      {SEGMENT_INT, {I(1)}, true},           {POSITION, {I(1), I(0), F(1.0f)}, false},
      {POSITION, {I(1), I(0), F(1.5f)}, true}, {POSITION, {I(1), I(0), F(-0.1f)}, true},
      {TANGENT, {I(1), I(1)}, true},         {LERP_PAIR, {I(1), I(1), F(0.5f)}, false},
  };
  for (const auto& r : rows) {
    const Result got = CallFunction(r.id, r.args);
    EXPECT_EQ(got.raised, r.raised) << std::hex << r.id;
    if (r.raised) {
      EXPECT_FALSE(got.pushed) << std::hex << r.id;
    }
  }
}

TEST_F(SplineBuiltinTest, ValuesOfTheSegments) {
  WithPaths();
  EXPECT_EQ(CallFunction(PATH_COUNT).Int(), 1);
  EXPECT_EQ(CallFunction(SEGMENT_COUNT, {I(1)}).Int(), 2);
  EXPECT_EQ(CallFunction(PATH_VALUE, {I(1)}).Float(), 4.0f);
  EXPECT_EQ(CallFunction(SEGMENT_INT, {I(1), I(1)}).Int(), 11);
  EXPECT_EQ(CallFunction(SEGMENT_NAME, {I(1), I(1)}).Text(), "b");
  EXPECT_EQ(CallFunction(SEGMENT_PAIR, {I(1), I(1)}).Vector(), (std::vector<float>{1.0f, 3.0f, 0.0f}));
  EXPECT_EQ(CallFunction(POSITION, {I(1), I(1), F(0.0f)}).Vector(), (std::vector<float>{5.0f, 5.0f, 5.0f}));
  EXPECT_EQ(CallFunction(POSITION, {I(1), I(1), F(1.0f)}).Vector(), (std::vector<float>{7.0f, 7.0f, 7.0f}));
  EXPECT_EQ(CallFunction(TANGENT, {I(1), I(0), F(1.0f)}).Vector(), (std::vector<float>{10.0f, 10.0f, 10.0f}));
  // Halfway from pair (0, 1) to pair (1, 3) is (0.5, 2).
  EXPECT_EQ(CallFunction(LERP_PAIR, {I(1), I(0), F(0.5f)}).Vector(), (std::vector<float>{0.5f, 2.0f, 0.0f}));
  EXPECT_EQ(CallFunction(LERP_PAIR, {I(1), I(1), F(0.5f)}).Vector(), (std::vector<float>{1.0f, 3.0f, 0.0f}))
      << "the last segment keeps its own pair";
}

}  // namespace
