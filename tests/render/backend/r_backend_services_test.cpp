#include "render/backend/r_backend_services.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_dvars.h"
#include "render/resources/r_material_types.h"

namespace {

class BackEndServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    R_RegisterDvars();
  }
  void TearDown() override { Dvar_Shutdown(); }
};

// A view looking down +z from the origin: the view depth of a point is its z; the projection's
// [1][1] is 2 and its [2][3] is 1.
struct TessView {
  GfxMatrix view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}}};
  GfxMatrix projection = {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}}};
  GfxTessellationView Get() const { return {&view, &projection, {0, 0, 0}}; }
};

TEST_F(BackEndServicesTest, TessellationLevelFollowsTheNearestDistance) {
  const TessView tv;
  const GfxTessellationView view = tv.Get();
  // level = floor(2 / d * p * q / 24), at most the maximum setting (3).
  const struct {
    const char* what;
    float centreZ, extentZ, p, q;
    int level;
  } cases[] = {
      {"d 40", 50, 10, 24, 40, 2},
      {"d 40, larger factors", 50, 10, 24, 100, 3},
      {"inside the box", 5, 10, 24, 40, 3},
      {"far", 1000, 10, 24, 40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float centre[3] = {0, 0, c.centreZ}, extents[3] = {5, 5, c.extentZ};
    EXPECT_EQ(R_GetTessellationLevel(&view, centre, extents, c.p, c.q), c.level);
  }
  const float centre[3] = {0, 0, 50};
  EXPECT_EQ(R_GetTessellationLevel(&view, centre, 10.0f, 24, 40), 2) << "the sphere's radius times P[2][3]";
  // A model box of half extents (5, 10, 5) at (0, 0, 50): turned a quarter about x its long side
  // faces the view (d 40), unturned it does not (d 45, 1.78).
  const float local[3] = {0, 0, 0}, extents[3] = {5, 10, 5};
  GfxPlacement placement = {{0, 0, 0, 1}, {0, 0, 50}, 1};
  EXPECT_EQ(R_GetTessellationLevel(&view, &placement, local, extents, 24, 40), 1);
  placement.quat[0] = placement.quat[3] = 0.70710678f;
  EXPECT_EQ(R_GetTessellationLevel(&view, &placement, local, extents, 24, 40), 2);
  Dvar_SetIntByHash(0x466B1C5F, "", 1);
  const float box[3] = {5, 5, 10};
  EXPECT_EQ(R_GetTessellationLevel(&view, centre, box, 24, 40), 1) << "the maximum setting";

  const int counts[][2] = {{0, 1}, {1, 4}, {2, 9}, {3, 12}, {-1, 1}, {4, 12}};
  for (const auto& c : counts) EXPECT_EQ(R_GetTessellationCount(c[0]), c[1]) << c[0];
}

TEST_F(BackEndServicesTest, ShadowQualityPresetAppliesOnlyAfterAChange) {
  static const char* const kNames[] = {"Default", "Default Clamp", "Small", nullptr};
  Dvar* quality = Dvar_RegisterEnum(0xD30C9806, "", kNames, 0, 0);
  Dvar_ClearModified(quality);
  Dvar_SetIntByHash(0x7A548302, "", 7);
  R_ApplyShadowQualityPreset();
  EXPECT_EQ(Dvar_GetIntByHash(0x7A548302), 7) << "unchanged setting: nothing applied";
  const struct {
    int preset;
    float slope;
    int bias;
    float clamp;
  } cases[] = {{2, 2.0f, 64, 0.0f}, {1, 4.0f, 128, 0.00005f}, {0, 4.0f, 128, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kNames[c.preset]);
    Dvar_SetInt(quality, c.preset);
    Dvar_MarkModified(quality);
    R_ApplyShadowQualityPreset();
    EXPECT_EQ(Dvar_GetFloatByHash(0x0C0B789B), c.slope);
    EXPECT_EQ(Dvar_GetIntByHash(0x7A548302), c.bias);
    EXPECT_EQ(Dvar_GetFloatByHash(0xA47AADC0), c.clamp);
    EXPECT_EQ(quality->modified, 0) << "the change is consumed";
  }
}

TEST_F(BackEndServicesTest, HalfColorUnpacksElevenElevenTen) {
  // 2.0, 1.0 and 0.5: exponents 16 and 15 of the 6-bit-mantissa fields, 14 of the 5-bit one.
  const uint32_t packed = (16u << 6) | (15u << 6) << 11 | (14u << 5) << 22;
  float out[3];
  R_UnpackHalfColor(packed, out);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 0.5f);
}

TEST_F(BackEndServicesTest, WithoutVolumesEveryPointIsInTheDefaultVolume) {
  const float point[3] = {100, -20, 4};
  EXPECT_EQ(R_FindWorldVolume(point), 0);
  GfxViewWorldVolume slot = {};
  slot.volume.value = 9.0f;
  R_SetViewWorldVolume(&slot, point);
  EXPECT_EQ(slot.valid, 1);
  EXPECT_EQ(slot.volume.value, 0.0f);
}

}  // namespace

namespace {

// An image reports its own size unless it streams: then the size of its first streamed part.
TEST(ImageSizeTest, AStreamedImageReportsItsFirstPartsSize) {
  GfxImage image = {};
  image.width = 512;
  image.height = 256;
  image.streamParts[0] = {64, 32, 0};
  uint16_t w = 0, h = 0;
  EXPECT_TRUE(R_GetImageSize(&image, &w, &h));
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  image.streamingKind = 1;
  EXPECT_TRUE(R_GetImageSize(&image, &w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
}

// A new record starts its minima over; the same record set again keeps them; every update
// writes the free bytes and keeps the smallest; null stops the updates.
TEST(StatsRecordTest, MinimaStartOverOnlyForANewRecord) {
  uint32_t a[R_STATS_RECORD_WORDS] = {}, b[R_STATS_RECORD_WORDS] = {};
  R_SetStatsRecord(a);
  EXPECT_EQ(a[8], 0x7FFFFFFFu);
  EXPECT_EQ(a[9], 0x7FFFFFFFu);
  R_UpdateStatsRecord(500);
  R_UpdateStatsRecord(900);
  EXPECT_EQ(a[7], 900u);
  EXPECT_EQ(a[8], 500u);
  R_SetStatsRecord(a);
  EXPECT_EQ(a[8], 500u) << "the same record keeps its minimum";
  R_SetStatsRecord(b);
  EXPECT_EQ(b[8], 0x7FFFFFFFu);
  R_UpdateStatsRecord(700);
  EXPECT_EQ(b[8], 700u);
  EXPECT_EQ(a[7], 900u) << "the old record is left alone";
  R_SetStatsRecord(nullptr);
  R_UpdateStatsRecord(1);
  EXPECT_EQ(b[7], 700u);
}

}  // namespace
