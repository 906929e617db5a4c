#include "fx/fx_sight.h"

#include <gtest/gtest.h>

#include "fx/fx_test_dvars.h"
#include "fx/fx_system.h"

namespace {

class FxSightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FxTest_ResetDvars(true);
    FX_InitSystem(0);
    sys = FX_GetSystem(0);
  }
  void TearDown() override {
    FX_ShutdownSystem(0);
    Dvar_Shutdown();
  }
  // Blockers are written to the write list and published by the swap, as the update does.
  void AddBlocker(float x, float y, float z, float radius, float transmittance) {
    FxSightBlockerList* w = sys->sightBlockersWrite;
    w->blockers[w->count++] = {{x, y, z}, static_cast<uint16_t>(radius * 16),
                               static_cast<uint16_t>(transmittance * 65536)};
  }
  EffectSystem* sys = nullptr;
};

TEST_F(FxSightTest, BlockersOnTheSegmentMultiply) {
  const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
  EXPECT_FLOAT_EQ(FX_SightTransmittance(0, from, to), 1.0f) << "no blockers";
  AddBlocker(50, 5, 0, 10, 0.5f);
  AddBlocker(150, 0, -3, 10, 0.25f);
  AddBlocker(100, 30, 0, 10, 0.0f);   // beside the line
  AddBlocker(-5, 0, 0, 10, 0.0f);     // sphere holds `from` but its centre lies before it
  AddBlocker(205, 0, 0, 10, 0.0f);    // beyond the far end
  FX_SwapSightBlockerLists(0);
  EXPECT_EQ(sys->sightBlockersWrite->count, 0);
  EXPECT_FLOAT_EQ(FX_SightTransmittance(0, from, to), 0.125f);
  EXPECT_TRUE(FX_IsSightClear(0, from, to));
}

TEST_F(FxSightTest, ShortSegmentsAreNeverBlockedAndAnOpaqueBlockerIsNotClear) {
  AddBlocker(40, 0, 0, 10, 0.0f);
  FX_SwapSightBlockerLists(0);
  const float from[3] = {0, 0, 0}, shortTo[3] = {79.9f, 0, 0}, longTo[3] = {81, 0, 0};
  EXPECT_FLOAT_EQ(FX_SightTransmittance(0, from, shortTo), 1.0f);
  EXPECT_FLOAT_EQ(FX_SightTransmittance(0, from, longTo), 0.0f);
  EXPECT_FALSE(FX_IsSightClear(0, from, longTo));
  Dvar_SetFloatWithSource(Dvar_FindByHash(FX_DVAR_HASH_SIGHT_MIN_LENGTH), 90, DVAR_SOURCE_INTERNAL);
  EXPECT_FLOAT_EQ(FX_SightTransmittance(0, from, longTo), 1.0f);
}

TEST(FxFrameListTest, FullListsDropTheExtraEntry) {
  FX_ClearPostLights();
  FX_ClearSprites();
  FxPostLight light{};
  for (int i = 0; i <= FX_POST_LIGHT_LIMIT; ++i) {
    light.radius = static_cast<float>(i);
    FX_AddPostLight(&light);
  }
  FxSprite sprite{};
  for (int i = 0; i <= FX_SPRITE_LIMIT; ++i) {
    sprite.size = static_cast<float>(i);
    FX_AddSprite(&sprite);
  }
  ASSERT_EQ(FX_GetPostLights()->count, 96);
  EXPECT_FLOAT_EQ(FX_GetPostLights()->lights[95].radius, 95.0f);
  ASSERT_EQ(FX_GetSprites()->count, 50);
  EXPECT_FLOAT_EQ(FX_GetSprites()->sprites[49].size, 49.0f);
  FX_ClearPostLights();
  FX_ClearSprites();
  EXPECT_EQ(FX_GetPostLights()->count, 0);
  EXPECT_EQ(FX_GetSprites()->count, 0);
}

TEST(FxSpotLightTest, NoSpotLightEffectsNoOwners) {
  FX_InitSystem(0);
  const DObj* out[2] = {};
  EXPECT_EQ(FX_GetSpotLightOwners(0, out), 0);
  FX_ShutdownSystem(0);
}

}  // namespace

#include "fx/fx_view.h"

namespace {

TEST_F(FxSightTest, BlockersAddedDuringTheFrameAreSeenAfterTheSwap) {
  const float on[3] = {100, 0, 0}, off[3] = {100, 50, 0}, from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
  FX_AddSightBlocker(sys, on, 8, 0.75f);
  for (int i = 1; i < FX_SIGHT_BLOCKER_LIMIT; ++i) FX_AddSightBlocker(sys, off, 8, 0.5f);
  FX_AddSightBlocker(sys, on, 8, 0.5f);  // the 257th
  EXPECT_FLOAT_EQ(FX_SightTransmittance(0, from, to), 1.0f) << "not yet swapped in";
  EXPECT_EQ(FX_SightBlockerCount(0), 0);
  FX_SwapSightBlockerLists(0);
  EXPECT_EQ(FX_SightBlockerCount(0), FX_SIGHT_BLOCKER_LIMIT);
  EXPECT_EQ(sys->sightBlockersRead->blockers[0].radius16, 128);
  EXPECT_EQ(sys->sightBlockersRead->blockers[0].transmittance16, 16384);
  // the 257th was dropped; the count that ran past the end reads as the full list
  EXPECT_FLOAT_EQ(FX_SightTransmittance(0, from, to), 0.25f);
}

// Frames without a swap (no drawn frame, a stalled front end) leave the write list full, never
// counting past it: its count stays a valid length, and the next swap starts it empty again.
TEST_F(FxSightTest, AListThatIsNeverSwappedStaysFullAndTheNextSwapEmptiesIt) {
  const float at[3] = {100, 0, 0};
  FxSightBlockerList* written = sys->sightBlockersWrite;
  for (int i = 0; i < 100 * FX_SIGHT_BLOCKER_LIMIT; ++i) FX_AddSightBlocker(sys, at, 8, 0.5f);
  EXPECT_EQ(written->count, FX_SIGHT_BLOCKER_LIMIT);
  FX_SwapSightBlockerLists(0);
  EXPECT_EQ(sys->sightBlockersRead, written);
  EXPECT_EQ(sys->sightBlockersWrite->count, 0);
  FX_AddSightBlocker(sys, at, 8, 0.5f);
  EXPECT_EQ(sys->sightBlockersWrite->count, 1);
}

TEST(FxViewTest, SphereOutsideWhenAnyPlaneInUseRejectsIt) {
  const FxViewPlane planes[2] = {{{1, 0, 0}, 10}, {{0, 1, 0}, 0}};
  struct Case {
    float centre[3];
    float radius;
    int count;
    bool outside;
  } cases[] = {
      {{20, 5, 0}, 1, 2, false},
      {{5, 5, 0}, 5, 2, true},    // touching the first plane from behind counts as outside
      {{5, 5, 0}, 5.5f, 2, false},
      {{20, -2, 0}, 1, 2, true},
      {{20, -2, 0}, 1, 1, false}, // the second plane not in use
      {{-100, -100, 0}, 1, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FX_SphereOutsidePlanes(planes, c.count, c.centre, c.radius), c.outside)
        << c.centre[0] << "," << c.centre[1] << " r" << c.radius << " n" << c.count;
}

}  // namespace
