// The map's spline section: the queries on a section written here by hand, and sections whose
// counts, offsets or names leave the data, refused when the map is installed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cm_builder.h"
#include "collision/cm_load.h"
#include "collision/cm_spline.h"
#include "support/expect_error.h"

namespace {

// A section of little-endian words, in the layout the map data gives it.
struct Section {
  std::vector<uint8_t> bytes;
  void U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  // A segment whose every float is base + its place (0 for the unused word, 1 the integer, ...).
  void Segment(float base, uint32_t nameOffset) {
    U32(0xDEADBEEF);
    U32(static_cast<uint32_t>(static_cast<int32_t>(base)));
    U32(nameOffset);
    for (int i = 0; i < 31; i++) F(base + static_cast<float>(i));
  }
};

// Two paths: path 1 of two segments (bases 10 and 100), path 2 of one (base -50); names after.
Section TwoPaths() {
  Section s;
  s.U16(2);
  s.U16(0);
  const uint32_t path1 = 12, path2 = path1 + 8 + 2 * 136, names = path2 + 8 + 136;
  s.U32(path1);
  s.U32(path2);
  s.U16(2);
  s.U16(0);
  s.F(2.5f);
  s.Segment(10.0f, names);
  s.Segment(100.0f, names + 6);
  s.U16(1);
  s.U16(0);
  s.F(-1.0f);
  s.Segment(-50.0f, names + 11);
  for (const char* n : {"entry", "exit", "climb"}) s.bytes.insert(s.bytes.end(), n, n + std::strlen(n) + 1);
  while (s.bytes.size() % 4) s.bytes.push_back(0);
  return s;
}

class SplineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b.AddBox(0, 0, 0, 50, 50, 50);
    b.Build();
  }
  void Install(const Section& s) {
    data = s.bytes;
    b.map.splineDataSize = static_cast<uint32_t>(data.size());
    b.map.splineData = data.empty() ? nullptr : data.data();
    CM_InstallMap(&b.map, nullptr);
  }
  bool ready = CmInitOnce();
  ComErrorJumpPoint jumpPoint;
  CmMapBuilder b;
  std::vector<uint8_t> data;
};

TEST_F(SplineTest, AMapWithoutPathsHasNone) {
  Install(Section{});
  EXPECT_EQ(Spline_GetPathCount(), 0);
}

TEST_F(SplineTest, QueriesReadTheSegments) {
  Install(TwoPaths());
  ASSERT_EQ(Spline_GetPathCount(), 2);
  EXPECT_EQ(Spline_GetSegmentCount(1), 2);
  EXPECT_EQ(Spline_GetSegmentCount(2), 1);
  EXPECT_EQ(Spline_GetPathValue(1), 2.5f);
  EXPECT_EQ(Spline_GetPathValue(2), -1.0f);
  EXPECT_EQ(Spline_GetSegmentInt(1, 1), 100);
  EXPECT_STREQ(Spline_GetSegmentName(1, 0), "entry");
  EXPECT_STREQ(Spline_GetSegmentName(1, 1), "exit");
  EXPECT_STREQ(Spline_GetSegmentName(2, 0), "climb");
  // Floats in order from base + 0: float A, vector A, pair, vector B, float B, a b c d, e f g.
  EXPECT_EQ(Spline_GetSegmentFloatA(2, 0), -50.0f);
  float v[3];
  Spline_GetSegmentVectorA(1, 0, v);
  EXPECT_EQ(v[0], 11.0f);
  EXPECT_EQ(v[2], 13.0f);
  Spline_GetSegmentVectorB(1, 0, v);
  EXPECT_EQ(v[0], 16.0f);
  EXPECT_EQ(Spline_GetSegmentFloatB(1, 0), 19.0f);
  float pair[2];
  Spline_GetPair(1, 1, pair);
  EXPECT_EQ(pair[0], 104.0f);
  EXPECT_EQ(pair[1], 105.0f);
}

// Position a t^3 + b t^2 + c t + d and tangent e t^2 + f t + g, summed from the constant term
// in single precision.
TEST_F(SplineTest, PolynomialsAtTheEndsAndBetween) {
  Install(TwoPaths());
  const float a[3] = {20, 21, 22}, bq[3] = {23, 24, 25}, c[3] = {26, 27, 28}, d[3] = {29, 30, 31};
  const float e[3] = {32, 33, 34}, f[3] = {35, 36, 37}, g[3] = {38, 39, 40};
  float p[3], t[3];
  Spline_GetPosition(1, 0, 0.0f, p);
  Spline_GetTangent(1, 0, 0.0f, t);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(p[i], d[i]);
    EXPECT_EQ(t[i], g[i]);
  }
  Spline_GetPosition(1, 0, 1.0f, p);
  Spline_GetTangent(1, 0, 1.0f, t);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(p[i], ((d[i] + c[i]) + bq[i]) + a[i]);
    EXPECT_EQ(t[i], (g[i] + f[i]) + e[i]);
  }
  const float h = 0.5f;
  Spline_GetPosition(1, 0, h, p);
  EXPECT_EQ(p[0], ((29.0f + 26.0f * h) + 23.0f * (h * h)) + 20.0f * (h * h * h));
}

TEST_F(SplineTest, ThePairLerpsTowardsTheNextSegmentAndTheLastKeepsItsOwn) {
  Install(TwoPaths());
  float pair[2];
  Spline_LerpPair(1, 0, 0.25f, pair);
  EXPECT_EQ(pair[0], 14.0f + (104.0f - 14.0f) * 0.25f);
  EXPECT_EQ(pair[1], 15.0f + (105.0f - 15.0f) * 0.25f);
  Spline_LerpPair(1, 1, 0.75f, pair);
  EXPECT_EQ(pair[0], 104.0f) << "not the record that follows the path";
  Spline_LerpPair(2, 0, 1.0f, pair);
  EXPECT_EQ(pair[1], -45.0f);
}

TEST_F(SplineTest, SectionsThatLeaveTheirDataAreRefused) {
  struct Case {
    const char* name;
    void (*breakIt)(Section*);
    const char* text;
  } cases[] = {
      {"short header", [](Section* s) { s->bytes.resize(2); }, "shorter than its header"},
      {"path count", [](Section* s) { s->bytes[0] = 200; }, "200 path offsets past"},
      {"path offset", [](Section* s) { s->PutU32(8, 100000); }, "path 2 at offset 100000"},
      {"misaligned path", [](Section* s) { s->PutU32(4, 13); }, "path 1 at offset 13"},
      {"segment count", [](Section* s) { s->bytes[12] = 9; }, "path 1: 9 segments past"},
      {"name offset", [](Section* s) { s->PutU32(12 + 8 + 8, 0xFFFFFFF0u); }, "path 1 segment 0: name at"},
      // "climb" and its zero end the section: cut there, the name runs off the end.
      {"name without end", [](Section* s) { s->bytes.resize(s->bytes.size() - 4); }, "path 2 segment 0: name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Section s = TwoPaths();
    c.breakIt(&s);
    Q7_EXPECT_COM_ERROR(Install(s), ERR_DROP, c.text);
    EXPECT_NE(CM_GetCollisionMap(), &b.map);
    EXPECT_EQ(Spline_GetPathCount(), 0) << "no map stays current";
  }
}

}  // namespace
