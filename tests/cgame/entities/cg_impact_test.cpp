// The impact effect and sound by impact type, surface and flags, the push an explosion gives a
// body, and the shield shakes.

#include "cgame/entities/cg_impact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/view/cg_view_effects.h"
#include "fx/fx_types.h"
#include "sound/snd_types.h"

namespace {

// Media whose effect at (row, column) and whose sounds name where they sit.
class ImpactMediaTest : public ::testing::Test {
 protected:
  // CG_GetImpactMedia hands out shared media, so it is copied and blanked before the test pointers
  // go in. Entries a test doesn't set, such as the weapon sound callbacks, start from their
  // defaults.
  void SetUp() override {
    media_ = CG_GetImpactMedia();
    saved_ = *media_;
    *media_ = CgImpactMedia{};
    // Rows lie one after another, so index = row * CG_IMPACT_SURFACES + column. Effect() must use
    // the same formula.
    for (int i = 0; i < CG_IMPACT_ROWS * CG_IMPACT_SURFACES; i++) media_->effects[i] = &effects_[i];
    for (int f = 0; f < CG_IMPACT_FAMILY_COUNT; f++) {
      for (int w = 0; w < 2; w++) {
        // The first index picks the dry (0) or water (1) table, as the cases below expect: type 1
        // on surface 12 gives [0][12] dry and [1][12] with flag 0x4.
        for (int s = 0; s < CG_IMPACT_SURFACES; s++) media_->families[f].bySurface[w][s] = &sounds_[f][w][s];
      }
      media_->families[f].special = &special_[f];
      media_->families[f].plain = &plain_[f];
    }
  }
  // Puts the shared media back; otherwise it would keep pointing into this fixture's arrays after
  // they are destroyed.
  void TearDown() override { *media_ = saved_; }

  // There is no range check. A row of -1 would index before the array, so the caller must test for
  // it first.
  const EffectDef* Effect(int row, int column) const { return &effects_[row * CG_IMPACT_SURFACES + column]; }

  CgImpactMedia* media_ = nullptr;
  CgImpactMedia saved_{};
  EffectDef effects_[CG_IMPACT_ROWS * CG_IMPACT_SURFACES]{};
  SndAliasList sounds_[CG_IMPACT_FAMILY_COUNT][2][CG_IMPACT_SURFACES]{};
  SndAliasList special_[CG_IMPACT_FAMILY_COUNT]{};
  SndAliasList plain_[CG_IMPACT_FAMILY_COUNT]{};
};

// Flag 0x4 chooses the water variant: type 1 moves from row 0 to row 1. On surface 7 the low two
// flag bits choose the column, and not in counting order: 0 gives 53, 1 gives 55, 2 gives 54 and 3
// gives 56.
TEST_F(ImpactMediaTest, TheImpactTypeSurfaceAndFlagsPickTheEffectAndSound) {
  struct Case {
    const char* what;
    uint32_t type;
    int surface;
    uint32_t flags;
    int row, column;  // -1: no effect
    const SndAliasList* sound;
  };
  const Case cases[] = {
      {"a dry small bullet", 1, 12, 0, 0, 12, &sounds_[CG_IMPACT_FAMILY_1][0][12]},
      {"a small bullet in water", 1, 12, 0x4, 1, 12, &sounds_[CG_IMPACT_FAMILY_1][1][12]},
      {"a large bullet in water uses row 3", 2, 4, 0x4, 3, 4, &sounds_[CG_IMPACT_FAMILY_2][1][4]},
      {"the plain surface with flags 3 picks column 56", 1, 7, 3, 0, 56, &special_[CG_IMPACT_FAMILY_1]},
      {"the plain surface alone picks column 53", 1, 7, 0, 0, 53, &plain_[CG_IMPACT_FAMILY_1]},
      {"the plain surface with flag 1", 3, 7, 1, 9, 55, &plain_[CG_IMPACT_FAMILY_3]},
      {"the plain surface in water has no plain sound", 5, 7, 0x4 | 2, 6, 54, &sounds_[CG_IMPACT_FAMILY_5][1][7]},
      {"type 7 reads type 5's dry table in water", 7, 20, 0x4, 8, 20, &sounds_[CG_IMPACT_FAMILY_5][0][20]},
      {"type 9 has one table", 9, 2, 0x4, 13, 2, &sounds_[CG_IMPACT_FAMILY_9][0][2]},
      {"type 13 sounds as type 1", 13, 2, 0, 17, 2, &sounds_[CG_IMPACT_FAMILY_1][0][2]},
      {"flag 0x8 alone suppresses", 1, 12, 0x8, -1, 0, nullptr},
      {"flag 0x10 alone suppresses", 1, 12, 0x10, -1, 0, nullptr},
      {"a type with no impact", 4, 12, 0, -1, 0, nullptr},
      {"a type past the list", 40, 12, 0, -1, 0, nullptr},
      {"a surface past the table", 1, CG_IMPACT_SURFACES, 0, -1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both outputs start non-null, so the cases that expect nothing pass only if the call really
    // writes null.
    const EffectDef* effect = &effects_[0];
    SndAliasList* sound = &plain_[0];
    CG_GetImpactEffectAndSoundForType(0, 0, c.type, 0, false, c.surface, c.flags, &effect, &sound);
    EXPECT_EQ(effect, c.row < 0 ? nullptr : Effect(c.row, c.column));
    EXPECT_EQ(sound, c.sound);
  }
}

TEST_F(ImpactMediaTest, BounceAndDudImpactsTakeTheWeaponsOwnSound) {
  // Static, because the lambdas below capture nothing and can still name them.
  static SndAliasList bounce, dud;
  // Only surface 9 yields a sound, so getting &bounce shows that the impact's surface reached the
  // callback.
  media_->weaponBounceSound = [](uint32_t, bool, int surface) { return surface == 9 ? &bounce : nullptr; };
  media_->weaponDudSound = [](uint32_t, bool) { return &dud; };
  const EffectDef* effect = nullptr;
  SndAliasList* sound = nullptr;
  CG_GetImpactEffectAndSoundForType(0, 0, 8, 0, false, 9, 0, &effect, &sound);
  EXPECT_EQ(effect, Effect(11, 9));
  EXPECT_EQ(sound, &bounce);
  CG_GetImpactEffectAndSoundForType(0, 0, 11, 0, false, 9, 0, &effect, &sound);
  EXPECT_EQ(effect, Effect(15, 9));
  EXPECT_EQ(sound, &dud);
}

// The falloff is linear: at distance 200 it is (300 - 200) / (300 - 100) = 0.5. Full strength is 2
// * 0.5 * 500 = 500, hence 250 half way out. A jolt takes 0.3 of that, 75.
TEST(ExplosionImpulseTest, TheImpulseFallsOffBetweenTheRadii) {
  const float origin[3] = {0, 0, 0};
  const float up[3] = {0, 0, 1};
  // A zero vector means that no direction is given.
  const float none[3] = {0, 0, 0};
  struct Case {
    const char* what;
    bool cylinder, jolt;
    const float* direction;
    // In the cylinder case z is 5000, yet the result matches distance 200, because height is left
    // out of the measure.
    float position[3];
    bool pushed;
    float impulse[3];
  };
  // Inner radius 100, outer 300, strength 2, mass factor times scale 0.5.
  const Case cases[] = {
      {"inside the inner radius at full strength", false, false, up, {50, 0, 0}, true, {0, 0, 500}},
      {"half way out at half strength", false, false, up, {200, 0, 0}, true, {0, 0, 250}},
      {"a jolt pushes less", false, true, up, {200, 0, 0}, true, {0, 0, 75}},
      {"at the outer radius nothing", false, false, up, {300, 0, 0}, false, {0, 0, 0}},
      {"a cylinder measures only across", true, false, up, {200, 0, 5000}, true, {0, 0, 250}},
      // No direction: away from the blast, raised by 0.5 and normalised.
      {"no direction pushes away and up", false, false, none, {200, 0, 0}, true,
       {250 / std::sqrt(1.25f), 0, 125 / std::sqrt(1.25f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float impulse[3] = {};
    EXPECT_EQ(CG_ExplosionImpulse(c.cylinder, origin, 100, 300, c.direction, 2.0f, c.jolt, c.position, 0.5f, impulse),
              c.pushed);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(impulse[i], c.impulse[i], 1e-3f);
  }
}

// Position 290 gives (300 - 290) / 200 = 0.05. The call still returns true, so a true result does
// not promise a nonzero impulse.
TEST(ExplosionImpulseTest, AWeakPushWithoutDirectionKeepsItsSmallMagnitude) {
  const float origin[3] = {0, 0, 0}, none[3] = {0, 0, 0}, position[3] = {290, 0, 0};
  // Starts at ones so that the zeros checked below must have been written by the call.
  float impulse[3] = {1, 1, 1};
  // f = 0.05: 0.05 * 1 * 0.5 * 500 = 12.5, below 40: magnitude 3 along the zero direction.
  EXPECT_TRUE(CG_ExplosionImpulse(false, origin, 100, 300, none, 1.0f, false, position, 0.5f, impulse));
  for (float v : impulse) EXPECT_EQ(v, 0.0f);
}

TEST(ShieldShakeTest, ShieldShakesQuakeAtTheViewOrigin) {
  q7test::CgTestProcess();
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  const float origin[3] = {10, 20, 30};
  // The view origin must be set before the shakes, which take it as their centre.
  memcpy(cg->scene.viewOrigin, origin, sizeof(origin));
  // With the slots cleared first, the two shakes land in slots 0 and 1 in call order: impact, then
  // splash.
  CG_ClearEarthquakes(0);
  CG_ShieldImpactShake(0);
  CG_ShieldSplashShake(0);
  const EarthquakeSlot* quakes = CG_GetEarthquakeSlots(0);
  EXPECT_FLOAT_EQ(quakes[0].duration, 1500.0f);
  EXPECT_FLOAT_EQ(quakes[1].duration, 1250.0f);
  for (int i = 0; i < 2; i++) {
    EXPECT_FLOAT_EQ(quakes[i].scale, 0.5f);
    EXPECT_FLOAT_EQ(quakes[i].radius, 100.0f);
    EXPECT_FLOAT_EQ(quakes[i].origin[2], 30.0f);
    EXPECT_FLOAT_EQ(quakes[i].strength, 0.5f);  // at the view origin itself: the full scale
  }
}

}  // namespace
