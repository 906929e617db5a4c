// Vision files as the view reads them: the keys that set a record, the cache of four files, the
// slots that change at once or blend, and what the scene receives.

#include "cgame/art/cg_vision.h"

#include <gtest/gtest.h>

#include <string>

#include "cg_art_fixture.h"
#include "cgame/art/cg_vision_set.h"
#include "cgame/cg_globals.h"

namespace {

// Vision text is parsed into records, kept in a small cache, put into slots and finally written to
// a scene, and the tests follow that path. The parser and blend tests use local records, while the
// rest share client 0's vision state, reset before each case. Their files a to e hold brightness 1
// to 5, so a brightness read back tells which file was used. A timed slot change moves only when
// CG_UpdateVisionSlots is called with a later time.
TEST(CgVisionFile, TheFirstValueThatParsesWinsAndTheRestKeepDefaults) {
  const struct {
    const char* what;
    const char* text;
    float brightness, desaturationDark, mediumTint0;
    bool film;
  } cases[] = {
      {"empty", "", 0.0f, 0.0f, 0.0f, false},
      {"twice", "r_filmBrightness 0.5\nr_filmBrightness 0.7\n", 0.5f, 0.0f, 0.0f, false},
      {"a value that does not parse", "r_filmBrightness high\nR_FILMBRIGHTNESS 0.25\n", 0.25f, 0.0f, 0.0f, false},
      {"dark desaturation from desaturation", "r_filmDesaturation 0.4\n", 0.0f, 0.4f, 0.0f, false},
      {"medium tint from light and dark", "r_filmLightTint 1 0.5 0\nr_filmDarkTint 0 0.5 1\n", 0.0f, 0.0f, 0.5f, false},
      {"a tint needs three numbers", "r_filmMediumTint 1 1\nr_filmLightTint 0.2 0 0\n", 0.0f, 0.0f, 0.1f, false},
      {"bools are integers", "r_filmEnable 2\nunknown_key 1\n// r_filmBrightness 9\n", 0.0f, 0.0f, 0.0f, true},
  };
  for (const auto& c : cases) {
    VisionRecord r;
    CG_ParseVisionFile(c.text, "test", &r);
    // Keys compare without case, and a value that fails to parse leaves the key open for a later
    // line. A missing medium tint is the mean of light and dark: (1 + 0) / 2 = 0.5, and (0.2 + 0)
    // / 2 = 0.1 where the two-number tint is refused.
    EXPECT_FLOAT_EQ(r.filmBrightness, c.brightness) << c.what;
    EXPECT_FLOAT_EQ(r.filmDesaturationDark, c.desaturationDark) << c.what;
    EXPECT_FLOAT_EQ(r.filmMediumTint[0], c.mediumTint0) << c.what;
    EXPECT_EQ(r.filmEnable, c.film) << c.what;
    // No text names the rim light, so these two values show that the parser fills in the defaults
    // even for an empty file.
    EXPECT_FLOAT_EQ(r.rimLight0Pitch, -44.5f) << c.what;
    EXPECT_FLOAT_EQ(r.rimLightFalloffMaxDistance, 700.0f) << c.what;
  }
}

TEST(CgVisionFile, BlendsAreSmoothAndBoolsEitherOne) {
  VisionRecord a, b, out;
  // Both records start from the defaults, so they differ only in the three fields set below.
  CG_SetVisionDefaults(&a);
  CG_SetVisionDefaults(&b);
  b.filmBrightness = 1.0f;
  b.filmEnable = true;
  b.filmLightTint[2] = 2.0f;
  const struct {
    float t, brightness;
  } cases[] = {{0.0f, 0.0f}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
  for (const auto& c : cases) {
    // The share is smoothed before use: t = 0.25 gives 0.15625, so the tint reaches 2 * 0.15625 =
    // 0.3125. A bool cannot be mixed: b's true shows as soon as t is above 0.
    CG_BlendVisionRecords(&a, &b, c.t, &out);
    EXPECT_FLOAT_EQ(out.filmBrightness, c.brightness) << c.t;
    EXPECT_FLOAT_EQ(out.filmLightTint[2], 2.0f * c.brightness) << c.t;
    EXPECT_EQ(out.filmEnable, c.t > 0.0f) << c.t;
  }
}

class CgVisionTest : public q7test::CgArtTest {
 protected:
  void SetUp() override {
    CgArtTest::SetUp();
    state_ = CG_GetVisionState(0);
    // Slot 5's blend takes its start from this clock, so it has to be 0 for the times used in that
    // test.
    cgameGlob[0].time = 0;
    CG_ResetVisionState(state_);
    // As a level's start clears them: a set another case left blending in would show here.
    CG_ClearVisionSets();
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      // The brightness comes from the letter: 'a' gives 1 and 'e' gives 5.
      AddRawFile((std::string("vision/") + name + ".vision").c_str(),
                 std::string("r_filmBrightness ") + std::to_string(name[0] - 'a' + 1) + "\n");
    }
  }
  const char* Cached(int i) const { return state_->cache[i].name; }
  VisionState* state_ = nullptr;
};

TEST_F(CgVisionTest, AFifthNameEvictsTheLeastRecentlyUsed) {
  VisionRecord r;
  int32_t time = 1;
  for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(CG_FindVisionFile(state_, name, time++, &r));
  // The four files carry times 1 to 4. This hit renews a's entry to 5, which leaves b, at 2, as
  // the oldest, so e takes entry 1.
  ASSERT_TRUE(CG_FindVisionFile(state_, "A", time++, &r)) << "names compare without case";
  ASSERT_TRUE(CG_FindVisionFile(state_, "e", time++, &r));
  EXPECT_FLOAT_EQ(r.filmBrightness, 5.0f);
  EXPECT_STREQ(Cached(0), "a");
  EXPECT_STREQ(Cached(1), "e") << "b was used longest ago";
  EXPECT_STREQ(Cached(2), "c");
}

TEST_F(CgVisionTest, OnlyALoadedVisionIsFoundAndAnEmptyNameFindsNoEmptyEntry) {
  VisionRecord r;
  ASSERT_TRUE(CG_FindVisionFile(state_, "b", 1, &r));
  // This search looks only at the cache and reads no file, so it needs the load above.
  const VisionCacheEntry* found = CG_FindVisionRecord(state_, "B");
  ASSERT_NE(found, nullptr);
  EXPECT_FLOAT_EQ(found->record.filmBrightness, 2.0f);
  EXPECT_EQ(CG_FindVisionRecord(state_, "c"), nullptr) << "a file not read yet";
  // An unused entry has an empty name, which a plain comparison would match.
  EXPECT_EQ(CG_FindVisionRecord(state_, ""), nullptr) << "three entries are empty";
}

TEST_F(CgVisionTest, AMissingVisionAndNoDefaultFailAndChangeNothing) {
  ASSERT_TRUE(CG_SetVisionSlot(state_, 1, "a", 0, 10));
  EXPECT_FALSE(CG_SetVisionSlot(state_, 1, "missing", 0, 20));
  // A failed timed change must not start a blend either: the state stays 1, settled, and does not
  // become 2, blending.
  EXPECT_FALSE(CG_SetVisionSlot(state_, 1, "missing", 500, 20));
  EXPECT_EQ(state_->slots[1].state, 1);
  EXPECT_FLOAT_EQ(state_->slots[1].current.filmBrightness, 1.0f);
  // The file is added only after the failures, which also shows that a failed lookup is not
  // remembered.
  AddRawFile("vision/default.vision", "r_filmBrightness 9\n");
  EXPECT_TRUE(CG_SetVisionSlot(state_, 1, "missing", 0, 30)) << "the default file stands in";
  EXPECT_FLOAT_EQ(state_->slots[1].current.filmBrightness, 9.0f);
}

TEST_F(CgVisionTest, SlotsChangeAtOnceUnlessSetAndGivenATime) {
  // The 500 ms are ignored because SetUp left the slot unset: there is no earlier vision to blend
  // from.
  ASSERT_TRUE(CG_SetVisionSlot(state_, 0, "b", 500, 100));
  EXPECT_EQ(state_->slots[0].state, 1) << "an unset slot changes at once";
  EXPECT_FLOAT_EQ(state_->slots[0].current.filmBrightness, 2.0f);
  ASSERT_TRUE(CG_SetVisionSlot(state_, 0, "d", 0, 200));
  EXPECT_FLOAT_EQ(state_->slots[0].current.filmBrightness, 4.0f) << "duration 0 changes at once";
  ASSERT_TRUE(CG_SetVisionSlot(state_, 0, "b", 1000, 300));
  EXPECT_EQ(state_->slots[0].state, 2);
  // The blend runs from 300 to 1300, so 800 is half-way: 4 + (2 - 4) * 0.5 = 3.
  CG_UpdateVisionSlots(0, state_, 800);
  EXPECT_FLOAT_EQ(state_->slots[0].current.filmBrightness, 3.0f) << "half-way of a smoothstep";
  // One past the end settles the slot: the state goes back to 1 and the value is exactly the
  // target's.
  CG_UpdateVisionSlots(0, state_, 1301);
  EXPECT_EQ(state_->slots[0].state, 1);
  EXPECT_FLOAT_EQ(state_->slots[0].current.filmBrightness, 2.0f);
}

TEST_F(CgVisionTest, TheSceneGetsTheChosenSlotFadedByTheAim) {
  AddRawFile("vision/film.vision",
             "r_filmEnable 1\nr_filmBrightness 0.2\nr_filmContrast 1.5\nr_filmLightTint 1 1 1\n"
             "r_primaryLightUseTweaks 1\nr_primaryLightTweakDiffuseStrength 2\nr_charLightAmbient 0.5 0.5 0.5\n");
  CgSceneVision scene{};
  CG_ApplyVisionToScene(0, &scene, state_, false, 1.0f, 1.0f);
  EXPECT_FALSE(scene.filmEnable) << "an unset slot";
  EXPECT_FLOAT_EQ(scene.diffuseStrength, 1.0f);
  ASSERT_TRUE(CG_SetVisionSlot(state_, 0, "film", 0, 10));
  // Slot 1 gets brightness 1 against the film's 0.2, so the brightness alone tells which slot the
  // scene took.
  ASSERT_TRUE(CG_SetVisionSlot(state_, 1, "a", 0, 10));
  state_->painVision = 1;
  state_->painLevel = 1.0f;
  CG_ApplyVisionToScene(0, &scene, state_, false, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(scene.brightness, 0.2f) << "pain vision without slot 4 shows slot 0";
  EXPECT_FLOAT_EQ(scene.diffuseStrength, 2.0f);
  CG_ApplyVisionToScene(0, &scene, state_, true, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(scene.brightness, 1.0f) << "scope vision is slot 1";
  // The aim fade multiplies contrast, tints and light strengths down to 0. Brightness is neutral
  // at 0, so it has to go to -1 for black.
  CG_ApplyVisionToScene(0, &scene, state_, false, 0.0f, 1.0f);
  EXPECT_TRUE(scene.filmEnable);
  EXPECT_FLOAT_EQ(scene.brightness, -1.0f) << "an aim fade of 0 is black";
  EXPECT_FLOAT_EQ(scene.contrast, 0.0f);
  EXPECT_FLOAT_EQ(scene.lightTint[0], 0.0f);
  EXPECT_FLOAT_EQ(scene.mediumTint[0], 0.0f);
  EXPECT_FLOAT_EQ(scene.diffuseStrength, 0.0f);
  EXPECT_FLOAT_EQ(scene.ambient[1], 0.0f);
  EXPECT_FLOAT_EQ(scene.rimLight0Pitch, -44.5f) << "the rim light is not faded";
}

TEST_F(CgVisionTest, TheSlotFiveWeightFollowsItsTarget) {
  CG_SetVisionSlot5Target(0, 1.0f, 1000);
  // The weight starts at 0 and the blend at clock time 0, so 500 of 1000 ms gives one half.
  CG_UpdateVisionSlots(0, state_, 500);
  EXPECT_FLOAT_EQ(state_->slot5Weight, 0.5f);
  CG_SetVisionSlot5Target(0, 1.0f, 1000);
  EXPECT_EQ(state_->slot5StartTime, 0) << "the same target and time do not restart the blend";
  CG_UpdateVisionSlots(0, state_, 1001);
  EXPECT_FLOAT_EQ(state_->slot5Weight, 1.0f);
}

}  // namespace
