// Colour lookup tables on the CPU: the blend of two tables, the colour-blind filter's texels and
// its rebuild key, and the frame lookups each view slot alternates between.

#include "render/resources/r_color_grading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_state_cache.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"
#include "support/render_recording_fixture.h"

namespace {

std::vector<uint8_t> Filled(uint8_t value) { return std::vector<uint8_t>(R_CLUT_BYTES, value); }

TEST(ColorGradingTest, BlendsByteByByteWithTheRoundedWeight) {
  const std::vector<uint8_t> from = Filled(200), to = Filled(10);
  struct Case {
    float factor;
    int expected;  // every byte
  };
  const Case cases[] = {
      {-1.0f, 200},
      {0.0f, 200},
      {0.5f, (200 * 128 + 10 * 128) >> 8},  // w = 128
      {0.25f, (200 * 192 + 10 * 64) >> 8},
      {0.999f, (200 * 0 + 10 * 256) >> 8},  // w = floor(255.74 + 0.5) = 256
      {1.0f, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    std::vector<uint8_t> out = Filled(77);
    R_BlendClutTexels(from.data(), to.data(), c.factor, out.data());
    EXPECT_EQ(out.front(), c.expected);
    EXPECT_EQ(out.back(), c.expected);
  }
  // Past 1 the scratch table keeps what it held.
  std::vector<uint8_t> out = Filled(77);
  R_BlendClutTexels(from.data(), to.data(), 1.5f, out.data());
  EXPECT_EQ(out, Filled(77));
  // Exactly 1 copies "to" whatever it holds.
  std::vector<uint8_t> ramp(R_CLUT_BYTES);
  for (size_t i = 0; i < ramp.size(); i++) ramp[i] = static_cast<uint8_t>(i * 7);
  R_BlendClutTexels(from.data(), ramp.data(), 1.0f, out.data());
  EXPECT_EQ(out, ramp);
}

// The filter's formulas worked through by hand in double precision for one colour.
void ReferenceTexel(int mode, double strength, double r, double g, double b, int* out) {
  const double L = 17.8824 * r + 43.5161 * g + 4.11935 * b, M = 3.45565 * r + 27.1554 * g + 3.86714 * b,
               S = 0.0299566 * r + 0.184309 * g + 1.46709 * b;
  double e[3] = {0, 0, 0};
  double c[3][3] = {};
  if (mode == 1) {
    e[0] = L - (2.02344 * M - 2.52581 * S);
    const double k[3][3] = {{0, 0, 0}, {0.5, 1, 0}, {0.5, 0, 1}};
    memcpy(c, k, sizeof(c));
  } else if (mode == 2) {
    e[1] = M - (0.494207 * L + 1.24827 * S);
    const double k[3][3] = {{1, 0.5, 0}, {0, 0, 0}, {0, 0.5, 1}};
    memcpy(c, k, sizeof(c));
  } else {
    e[2] = S - (-0.395913 * L + 0.801109 * M);
    const double k[3][3] = {{1, 0, 0.5}, {0, 1, 0.5}, {0, 0, 0}};
    memcpy(c, k, sizeof(c));
  }
  const double lms[3] = {L, M, S};
  double f[3];
  for (int i = 0; i < 3; i++) f[i] = lms[i] + strength * (c[i][0] * e[0] + c[i][1] * e[1] + c[i][2] * e[2]);
  const double rgb[3] = {0.08094445 * f[0] - 0.13050441 * f[1] + 0.116721064 * f[2],
                         -0.010248533 * f[0] + 0.05401933 * f[1] - 0.11361471 * f[2],
                         -0.00036529693 * f[0] - 0.0041216146 * f[1] + 0.6935114 * f[2]};
  for (int i = 0; i < 3; i++) out[i] = static_cast<int>(std::fmin(std::fmax(std::floor(rgb[i] * 255 + 0.5), 0), 255));
}

TEST(ColorGradingTest, ColorBlindTexelsFollowTheSimulationAndCorrection) {
  struct Case {
    int mode;
    float strength;
    float rgb[3];
  };
  const Case cases[] = {
      {1, 0.15f, {0.96875f, 0.96875f, 0.96875f}},  // the last texel: 31/32
      {1, 1.0f, {0.5f, 0.25f, 0.0f}},
      {2, 0.7f, {0.0f, 0.75f, 0.125f}},
      {3, 1.0f, {0.25f, 0.5f, 0.75f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    uint8_t got[4];
    R_ColorBlindTexel(c.mode, c.strength, c.rgb[0], c.rgb[1], c.rgb[2], got);
    int want[3];
    ReferenceTexel(c.mode, c.strength, c.rgb[0], c.rgb[1], c.rgb[2], want);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], 1) << i;
    EXPECT_EQ(got[3], 255);
  }
  // Strength 0 gives the input back: the two matrices are each other's inverse.
  uint8_t grey[4];
  R_ColorBlindTexel(1, 0.0f, 0.5f, 0.5f, 0.5f, grey);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(grey[i], 128, 1) << i;
}

TEST(ColorGradingTest, TheFilterIsRebuiltOnlyForOtherParameters) {
  EXPECT_TRUE(R_BuildColorBlindFilter(2, 0, 0.5f));
  EXPECT_EQ(R_GetColorBlindFilterKey(), 127u * 16 + 2);
  EXPECT_FALSE(R_BuildColorBlindFilter(2, 0, 0.5f)) << "the same parameters build nothing";
  // The variant only enters the key: mode 2 variant 1 keys as mode 3 variant 0.
  EXPECT_TRUE(R_BuildColorBlindFilter(2, 1, 0.5f));
  EXPECT_FALSE(R_BuildColorBlindFilter(3, 0, 0.5f));
  EXPECT_TRUE(R_BuildColorBlindFilter(1, 0, 0.15f));
}

TEST(ColorGradingTest, TablesOtherThan32CubedAreNotWellFormed) {
  static const uint8_t texels[4] = {};
  struct Case {
    uint32_t dims[3];
    const uint8_t* table;
    bool ok;
  };
  const Case cases[] = {
      {{32, 32, 32}, texels, true},
      {{32, 32, 31}, texels, false},
      {{16, 64, 32}, texels, false},
      {{32, 32, 32}, nullptr, false},
  };
  for (const Case& c : cases) {
    Clut clut = {};
    memcpy(clut.dimensions, c.dims, sizeof(c.dims));
    clut.table = c.table;
    EXPECT_EQ(R_IsClutWellFormed(&clut), c.ok) << c.dims[0] << " " << c.dims[1] << " " << c.dims[2];
  }
  EXPECT_FALSE(R_IsClutWellFormed(nullptr));
}

// Two local clients' views graded differently: each slot writes its own pair, so the second
// view's update neither indexes past the table nor overwrites the first view's lookup.
TEST(ColorGradingTest, EachViewSlotAlternatesBetweenItsOwnPair) {
  R_InitColorGradingLookups();
  std::vector<uint8_t> a = Filled(40), b = Filled(220), scratch0(R_CLUT_BYTES), scratch1(R_CLUT_BYTES);
  Clut from = {{32, 32, 32}, {}, a.data(), "from"}, to = {{32, 32, 32}, {}, b.data(), "to"};
  Clut s0 = {{32, 32, 32}, {}, scratch0.data(), "s0"}, s1 = {{32, 32, 32}, {}, scratch1.data(), "s1"};
  static GfxViewInfo views[2];
  views[0] = {};
  views[1] = {};
  views[0].localClient = 0;
  views[0].colorGrading = {1, &from, &to, &s0, 0.0f};
  views[1].localClient = 1;
  views[1].colorGrading = {1, &from, &to, &s1, 1.0f};
  GfxCmdBufContext context = {&R_GetBackEndState()->codeState, R_GetImmediateStateCache()};
  for (int frame = 0; frame < 2; frame++) {
    for (int v = 0; v < 2; v++) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << " view " << v);
      EXPECT_EQ(R_GetFrameColorLookupIndex(v), frame);
      R_UpdateColorGrading(&views[v], context);
      EXPECT_EQ(R_GetFrameColorLookupIndex(v), 1 - frame);
    }
  }
  EXPECT_EQ(scratch0, a) << "factor 0 copies from";
  EXPECT_EQ(scratch1, b) << "factor 1 copies to";
  EXPECT_NE(R_GetFrameColorLookup(0, 0), R_GetFrameColorLookup(1, 0));
  EXPECT_EQ(R_GetFrameColorLookup(2, 0), nullptr);
  // A view without an active blend leaves its slot's pair as it was.
  views[0].colorGrading.active = 0;
  R_UpdateColorGrading(&views[0], context);
  EXPECT_EQ(R_GetFrameColorLookupIndex(0), 0);
  R_ShutdownColorGradingLookups();
}

// A view blending tables every frame writes its slot's lookup volumes in place, mapped for a
// discarding write: after the frame that made them, no texture or view is made or released, and
// each volume holds the texels of the frame that wrote it.
using ColorGradingDeviceTest = RecordingDeviceTest;
TEST_F(ColorGradingDeviceTest, ABlendEveryFrameWritesTheLookupsInPlace) {
  R_InitColorGradingLookups();
  std::vector<uint8_t> a = Filled(40), b = Filled(220), scratch(R_CLUT_BYTES);
  Clut from = {{32, 32, 32}, {}, a.data(), "from"}, to = {{32, 32, 32}, {}, b.data(), "to"};
  Clut blended = {{32, 32, 32}, {}, scratch.data(), "blended"};
  static GfxViewInfo view;
  view = {};
  view.colorGrading = {1, &from, &to, &blended, 0.0f};
  GfxCmdBufContext context = {&R_GetBackEndState()->codeState, R_GetImmediateStateCache()};
  R_UpdateColorGrading(&view, context);  // the first frame of the map
  Gpu_ClearRecords();
  const float factors[] = {0.25f, 0.5f, 1.0f, 0.75f};
  for (float factor : factors) {
    SCOPED_TRACE(factor);
    view.colorGrading.factor = factor;
    const int written = R_GetFrameColorLookupIndex(0);
    R_UpdateColorGrading(&view, context);
    GpuMapped mapped;
    ASSERT_TRUE(Gpu_MapTexture(R_ImageTexture(R_GetFrameColorLookup(0, written)), 0, GPU_MAP_READ, &mapped));
    std::vector<uint8_t> want(R_CLUT_BYTES);
    R_BlendClutTexels(a.data(), b.data(), factor, want.data());
    EXPECT_EQ(memcmp(mapped.data, want.data(), R_CLUT_BYTES), 0) << "the volume holds this frame's texels";
  }
  for (const char* operation : {"CreateTexture", "ReleaseTexture", "CreateShaderResourceView", "CreateView", "ReleaseView"}) {
    EXPECT_EQ(Gpu_CountRecords(operation), 0) << operation;
  }
  int discardingMaps = 0;
  for (int i = 0; i < Gpu_GetRecordCount(); i++) {
    discardingMaps += strstr(Gpu_GetRecord(i), "Map texture=") && strstr(Gpu_GetRecord(i), "mode=write-discard");
  }
  EXPECT_EQ(discardingMaps, 4) << "one discarding write a frame";
  R_ShutdownColorGradingLookups();
}

}  // namespace
