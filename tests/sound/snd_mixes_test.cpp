// Mixes as the volume-mod groups meet them: the level each update fades a group towards.

#include <gtest/gtest.h>

#include <vector>

#include "script/scr_stringlist.h"
#include "sound/snd_mixes.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_types.h"
#include "sound/snd_voice_control.h"
#include "sound/snd_voice_start.h"

namespace {

using sndtest::SndPlayTest;

// Groups: 0 "a" at 1, 1 "b" at 0.8, 2 "exempt" never touched by a mix.
class SndMixTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    SL_Init();
    SND_ClearBusesAndGroups();
    SND_ParseVolModGroups("a,1\nb,0.8\nexempt,1,1,1\n", "groups.def");
    SND_InitMixes();
    g_snd.timeMs = 1000;
    // This update at 1000 ms gives the next one a time to measure from, so Advance(21) in a test
    // is a step of 21 ms.
    SND_UpdateMixes();
  }
  void TearDown() override {
    SND_ClearMixes();
    SndPlayTest::TearDown();
  }
  // The asset only points at the entries, so the fixture keeps them for the length of the test.
  // Both containers are deques because adding at the end leaves earlier elements where they are,
  // and pointers to them stay good.
  void Submix(const char* name, std::vector<SoundSubmixEntry> entries) {
    submixEntries_.push_back(std::move(entries));
    std::vector<SoundSubmixEntry>& e = submixEntries_.back();
    submixes_.push_back(SoundSubmix{name, reinterpret_cast<uint8_t*>(e.data()), static_cast<int32_t>(e.size()), {}});
    XAssetHeader slot = &submixes_.back();
    DB_AddXAsset(ASSET_TYPE_SOUNDSUBMIX, &slot);
  }
  // Remembers each id it hands out, so that a test can look for the latest one with ids_.back().
  uint32_t Id(const char* name) {
    const uint32_t id = SL_GetString(name, 0);
    ids_.push_back(id);
    return id;
  }
  static void Advance(uint32_t ms) {
    g_snd.timeMs += ms;
    SND_UpdateMixes();
  }
  // The level the group is heading for, not the one it has reached; SND_UpdateFades moves the
  // latter.
  static float Level(int group) { return SND_GetGroupFade(group)->target; }
  static int MixesInUse() {
    int n = 0;
    for (int i = 0; i < SND_MAX_MIXES; i++) n += SND_GetMix(i)->state != SND_MIX_FREE;
    return n;
  }
  std::deque<std::vector<SoundSubmixEntry>> submixEntries_;
  std::deque<SoundSubmix> submixes_;
  std::vector<uint32_t> ids_;
};

constexpr uint16_t kAll = SND_SUBMIX_ALL_GROUPS;

TEST_F(SndMixTest, ASubmixSetsEveryGroupThenItsOwnGroupsAndSparesTheExemptOne) {
  // The last two numbers of an entry are its ramp in and its release in ms. A ramp of 0 reaches
  // the goal in a single update.
  Submix("duck", {{"", kAll, {}, 0.5f, 0, 100}, {"", 1, {}, 0.0f, 0, 100}, {"", kAll, {}, 0.9f, 0, 0}});
  SND_StartMixByName("duck");
  Advance(21);
  EXPECT_FLOAT_EQ(Level(0), 0.5f) << "the first all-groups entry only";
  EXPECT_FLOAT_EQ(Level(1), 0.0f);
  EXPECT_FLOAT_EQ(Level(2), 1.0f);
  EXPECT_EQ(SND_GetGroupFade(2)->rate, 1.0f) << "an exempt group is never faded";
  EXPECT_FLOAT_EQ(SND_GetGroupFade(0)->rate, -1.0f / SND_MIX_GROUP_FADE_MS);
  SND_StartMixByName("no_such_submix");
  EXPECT_EQ(MixesInUse(), 1);
}

TEST_F(SndMixTest, ActiveMixesMultiplyAndStrengthScalesTheirEffect) {
  Submix("half_a", {{"", 0, {}, 0.5f, 0, 0}});
  Submix("half_b", {{"", 0, {}, 0.5f, 0, 0}, {"", 1, {}, 0.0f, 0, 0}});
  SND_StartMixByName("half_a");
  SND_StartMixByName("half_b");
  Advance(21);
  // Each active mix multiplies the group's level: 0.5 x 0.5 = 0.25.
  EXPECT_FLOAT_EQ(Level(0), 0.25f);
  EXPECT_FLOAT_EQ(Level(1), 0.0f);
  SND_SetMixStrength(Id("half_b"), 0.5f, 0);
  Advance(21);
  EXPECT_FLOAT_EQ(Level(1), 0.8f * 0.5f) << "an entry at 0 with strength 0.5 leaves half the base";
  // A strength s turns an entry v into 1 - s x (1 - v), so half_b now gives 0.75 instead of 0.5,
  // and with half_a that makes 0.375.
  EXPECT_FLOAT_EQ(Level(0), 0.5f * 0.75f);
  SND_StartMixByName("half_b");  // restarting keeps the strength
  Advance(21);
  EXPECT_FLOAT_EQ(Level(1), 0.4f);
}

TEST_F(SndMixTest, AVoiceOfTheGroupReachesTheMixedLevelOverTheGroupFade) {
  Submix("quiet", {{"", 1, {}, 0.5f, 0, 0}});
  SndAlias& a = Alias("step", SND_ALIAS_2D);
  // Puts the alias in group "b", the one the submix lowers.
  a.vol_mod = 1;
  g_snd.masterFade = SND_StillFade(1.0f);
  SND_ResetBusFades();
  SND_UpdateFades(0.0f);  // takes the volume settings
  const float before = SND_ComputeVoiceGain(0.0f, &a, -1);
  ASSERT_GT(before, 0.0f);
  SND_StartMixByName("quiet");
  // This only sets the group's new target. The level a voice hears moves in SND_UpdateFades, which
  // takes its own elapsed time.
  Advance(21);
  SND_UpdateFades(10.0f);
  const float half = SND_ComputeVoiceGain(0.0f, &a, -1);
  EXPECT_LT(half, before);
  EXPECT_GT(half, before * 0.5f) << "still on its way after 10 ms";
  SND_UpdateFades(10.0f);
  EXPECT_FLOAT_EQ(SND_ComputeVoiceGain(0.0f, &a, -1), before * 0.5f);
}

TEST_F(SndMixTest, EntriesRampOverTheirTimesAndCloseUpdatesWait) {
  Submix("slow", {{"", 0, {}, 0.5f, 100, 100}});
  SND_StartMixByName("slow");
  Advance(10);
  EXPECT_FLOAT_EQ(Level(0), 1.0f) << "under 21 ms nothing moves";
  // The 10 ms of the skipped update are not lost: 50 of the 100 ms ramp have passed, half the way
  // from 1 to 0.5.
  Advance(40);
  EXPECT_FLOAT_EQ(Level(0), 0.75f) << "the whole 50 ms counts";
  Advance(100);
  EXPECT_FLOAT_EQ(Level(0), 0.5f) << "the goal is not passed";
  Advance(100);
  EXPECT_FLOAT_EQ(Level(0), 0.5f) << "a reached goal stays in effect";
  SND_ReleaseMixByName("slow");
  Advance(50);
  EXPECT_FLOAT_EQ(Level(0), 0.75f) << "released over the entry's own release time";
  Advance(60);
  EXPECT_FLOAT_EQ(Level(0), 1.0f);
  EXPECT_EQ(MixesInUse(), 1);
  // The update that brings the entries back to 1 still leaves the mix in use; it takes one more
  // update to free it.
  Advance(21);
  EXPECT_EQ(MixesInUse(), 0) << "settled entries free the record";
  EXPECT_EQ(SND_GetMix(0)->name, 0u);
}

TEST_F(SndMixTest, HeldMixesSurviveReleasesUntilUnheld) {
  Submix("held", {{"", 0, {}, 0.5f, 0, 0}});
  Submix("loose", {{"", 1, {}, 0.5f, 0, 0}});
  SND_StartMixByName("held");
  SND_StartMixByName("loose");
  const uint32_t held = Id("held");
  SND_HoldMix(held);
  // None of these three releases touches the held mix, while the first of them also lets the loose
  // one go, back to its base of 0.8.
  SND_ReleaseAllMixes(0);
  SND_ReleaseMixByName("held");
  SND_ReleaseMix(held, 0);
  Advance(21);
  // A second step, because the first one settles the released entries and the next frees the
  // record.
  Advance(21);
  EXPECT_FLOAT_EQ(Level(0), 0.5f);
  EXPECT_FLOAT_EQ(Level(1), 0.8f);
  EXPECT_EQ(MixesInUse(), 1);
  SND_UnholdMix(held);
  // The same call that did nothing above takes effect now that the hold is gone.
  SND_ReleaseMix(held, 0);
  Advance(21);
  Advance(21);
  EXPECT_EQ(MixesInUse(), 0);
  EXPECT_FLOAT_EQ(Level(0), 1.0f);
}

TEST_F(SndMixTest, OverridesSetGroupsWithoutASubmix) {
  // Group 1 keeps its own value although the all-groups entry comes after it. The third argument
  // of the start scales the values: 0.5 x 0.5 = 0.25 for group 0, and 0.25 x 0.5 = 0.125 of the
  // base 0.8 for group 1.
  const uint32_t groups[] = {1, SND_MIX_OVERRIDE_ALL_GROUPS, 7, 2};
  const float values[] = {0.25f, 0.5f, 0.0f, 0.0f};
  SND_StartMix(Id("scripted"), 0, 0.5f, 4, groups, values);
  Advance(21);
  EXPECT_FLOAT_EQ(Level(0), 0.25f);
  EXPECT_FLOAT_EQ(Level(1), 0.8f * 0.125f);
  EXPECT_FLOAT_EQ(Level(2), 1.0f) << "exempt; group 7 does not exist";
  SND_StartMix(Id("nothing"), -1, 1.0f, 0, nullptr, nullptr);
  EXPECT_EQ(MixesInUse(), 1) << "no submix, no overrides and time -1 start nothing";
}

TEST_F(SndMixTest, SixteenMixesAtMostAndClearingFreesThem) {
  const uint32_t groups[] = {0};
  const float values[] = {0.5f};
  char name[16];
  // Runs one start more than there are records. The extra one is refused rather than replacing an
  // older mix, so its name, the last id taken, is in none of them.
  for (int i = 0; i <= SND_MAX_MIXES; i++) {
    snprintf(name, sizeof(name), "mix%d", i);
    SND_StartMix(Id(name), 0, 1.0f, 1, groups, values);
  }
  EXPECT_EQ(MixesInUse(), SND_MAX_MIXES);
  for (int i = 0; i < SND_MAX_MIXES; i++) EXPECT_NE(SND_GetMix(i)->name, ids_.back());
  SND_ClearMixes();
  EXPECT_EQ(MixesInUse(), 0);
  EXPECT_EQ(SND_GetMix(0)->strength, 1.0f);
}

}  // namespace
