// The game side's small services: what the world-sound queue and the nearest-sound list leave
// playing, the fly-by bags and lengths, the ambience texts and the bus-filter helpers.

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>

#include "sound/env/snd_filters.h"
#include "sound/snd_helpers.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_voice_control.h"

namespace {

using sndtest::SndPlayTest;

// Runs the base set-up first, then resets the helpers and the bus filters, so bands, lengths and
// filters changed by one test don't reach the next.
class SndHelperTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    SND_InitHelpers();
    SND_InitBusFilters();
  }
  SndAliasList* Thump() {
    SndAlias& a = Alias("thump");
    return List("thump", &a, 1);
  }
};

TEST_F(SndHelperTest, TheQueueKeepsSixtyFourWorldSoundsAFrameAndPlaysThemOnlyWithAListener) {
  SndAliasList* list = Thump();
  const float at[3] = {10.0f, 0.0f, 0.0f};
  // Offers one sound more than the queue holds, so exactly one has to be refused.
  for (int i = 0; i < SND_MAX_QUEUED_WORLD_SOUNDS + 1; i++) SND_QueueWorldSound(list, at, 1.0f, 1.0f);
  SND_PlayQueuedWorldSounds();
  EXPECT_EQ(Playing("thump"), SND_MAX_QUEUED_WORLD_SOUNDS) << "the 65th is dropped";
  for (const SndVoice& v : g_snd.voices) {
    if (v.state == SND_VOICE_FREE) continue;
    EXPECT_EQ(v.entityNumber, SND_WORLD_ENTITY);
  }
  // Frees the voices first, so a second play call could only raise the count from sounds still
  // queued.
  SND_StopSounds(0);
  SND_PlayQueuedWorldSounds();
  EXPECT_EQ(Playing("thump"), 0) << "the queue was emptied";

  // Only the first of the two play calls runs without a listener. The second would start the sound
  // if the first had left it in the queue.
  g_snd.listener.active = 0;
  SND_QueueWorldSound(list, at, 1.0f, 1.0f);
  SND_PlayQueuedWorldSounds();
  g_snd.listener.active = 1;
  SND_PlayQueuedWorldSounds();
  EXPECT_EQ(Playing("thump"), 0) << "without a listener the frame's sounds are dropped, not kept";
}

TEST_F(SndHelperTest, TheNearestListKeepsTheThirtyTwoNearestInOrder) {
  SndAlias& a = Alias("step");
  List("step", &a, 1);
  // Entities 100 + i at 10 (i + 1) units, offered farthest first.
  for (int i = SND_MAX_NEAREST_SOUNDS - 1; i >= 0; i--) {
    const float at[3] = {10.0f * static_cast<float>(i + 1), 0.0f, 0.0f};
    SND_AddNearestSound(&a, 100 + static_cast<uint32_t>(i), at);
  }
  ASSERT_EQ(SND_GetNearestSoundCount(), SND_MAX_NEAREST_SOUNDS);
  // Index 0 is entity 100 at 10 units and index 31 is entity 131 at 320 units, the reverse of the
  // order they were offered in.
  for (int i = 0; i < SND_MAX_NEAREST_SOUNDS; i++) EXPECT_EQ(SND_GetNearestSoundEntity(i), 100u + i);

  const float farther[3] = {0.0f, 1000.0f, 0.0f};
  SND_AddNearestSound(&a, 7, farther);
  EXPECT_EQ(SND_GetNearestSoundEntity(SND_MAX_NEAREST_SOUNDS - 1), 131u) << "a farther 33rd is dropped";

  // 15 units along z must rank between 10 and 20 along x, so a distance taken from x alone would
  // fail. Entity 131 at 320 units drops off and 130 at 310 becomes the last.
  const float nearer[3] = {0.0f, 0.0f, 15.0f};
  SND_AddNearestSound(&a, 8, nearer);
  EXPECT_EQ(SND_GetNearestSoundCount(), SND_MAX_NEAREST_SOUNDS);
  EXPECT_EQ(SND_GetNearestSoundEntity(1), 8u) << "between the sounds at 10 and 20";
  EXPECT_EQ(SND_GetNearestSoundEntity(SND_MAX_NEAREST_SOUNDS - 1), 130u) << "the farthest made room";

  // Exactly as far as entity 100, on the opposite side. It lands behind 100 but ahead of entity 8
  // at 15 units.
  const float tie[3] = {-10.0f, 0.0f, 0.0f};
  SND_AddNearestSound(&a, 9, tie);
  EXPECT_EQ(SND_GetNearestSoundEntity(0), 100u);
  EXPECT_EQ(SND_GetNearestSoundEntity(1), 9u) << "an equal distance goes behind";

  SND_PlayNearestSounds();
  EXPECT_EQ(Playing("step"), SND_MAX_NEAREST_SOUNDS);
  EXPECT_EQ(SND_GetNearestSoundCount(), 0);
  // Playing has just emptied the list, so one entry goes in again to give the clear something to
  // remove.
  SND_AddNearestSound(&a, 1, tie);
  SND_ClearNearestSounds();
  EXPECT_EQ(SND_GetNearestSoundCount(), 0);
}

TEST_F(SndHelperTest, AFlybyBagGivesEveryIndexOnceBeforeItRefills) {
  const uint32_t counts[3] = {3, 0, 500};
  SND_SetFlybyCounts(counts);
  SND_ResetFlybyBags();
  EXPECT_EQ(SND_GetFlybyCount(2), SND_FLYBY_BAG_SIZE) << "a count past the bag is clamped";
  // Three picks can only fill a set of three if none repeats. The order within a round is left
  // open; four rounds cover three refills.
  for (int round = 0; round < 4; round++) {
    std::set<uint32_t> picked;
    for (int i = 0; i < 3; i++) picked.insert(SND_PickFlybyIndex(0));
    EXPECT_EQ(picked, (std::set<uint32_t>{0, 1, 2})) << "round " << round;
  }
  std::set<uint32_t> wide;
  for (uint32_t i = 0; i < SND_FLYBY_BAG_SIZE; i++) wide.insert(SND_PickFlybyIndex(2));
  // As many different values as the bag holds, with the largest one below its size, means each
  // index from 0 up came out once.
  EXPECT_EQ(wide.size(), SND_FLYBY_BAG_SIZE);
  EXPECT_EQ(*wide.rbegin(), SND_FLYBY_BAG_SIZE - 1);
}

TEST_F(SndHelperTest, FlybyLengthsFollowTheBands) {
  EXPECT_EQ(SND_GetDistanceTableEntry(2), 160.0f) << "the widest band is the server's whiz-by reach";
  // A kind's length runs in a straight line between the edges of its band. Kind 0 goes from 400 at
  // 0 to 600 at 40, so 20 gives 500; kind 1 goes from 600 at 40 to 1000 at 80, so 60 gives 800.
  // Carried on to -200, kind 0 would reach -600, and the result stops at 0.
  const struct {
    int kind;
    float distance;
    float length;
  } cases[] = {
      {0, 0.0f, 400.0f},   {0, 20.0f, 500.0f},  {0, 40.0f, 600.0f}, {1, 40.0f, 600.0f}, {1, 60.0f, 800.0f},
      {1, 80.0f, 1000.0f}, {2, 10.0f, 1000.0f}, {7, 40.0f, 600.0f}, {0, -200.0f, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(SND_GetFlybyLength(c.kind, c.distance), c.length) << c.kind << " at " << c.distance;
  const float bands[3] = {10.0f, 20.0f, 30.0f};
  const float lengths[3] = {100.0f, 200.0f, 300.0f};
  SND_SetFlybyBands(bands);
  SND_SetFlybyLengths(lengths);
  // Kind 1 lies between bands[0] and bands[1] and uses lengths[1] and lengths[2]: 15 is halfway
  // from 10 to 20, so the result is halfway from 200 to 300.
  EXPECT_FLOAT_EQ(SND_GetFlybyLength(1, 15.0f), 250.0f);
  // Index 5 answers with the last length, 300, and not with a band; the bands set above end at 30.
  EXPECT_EQ(SND_GetFlybyBand(5), 300.0f);
  SND_InitHelpers();
  EXPECT_EQ(SND_GetFlybyBand(0), 40.0f) << "start-up restores the defaults";
}

TEST_F(SndHelperTest, AnAmbienceTextTooLongForItsRecordIsCutAndTerminated) {
  const std::string text(2000, 'x');
  SND_SetAmbienceInfo(0, "rain");
  SND_SetAmbienceInfo(1, text.c_str());
  EXPECT_STREQ(SND_GetAmbienceInfo(0)->text, "rain");
  EXPECT_EQ(std::string(SND_GetAmbienceInfo(1)->text), text.substr(0, SND_AMBIENCE_INFO_SIZE - 1));
  // The sequence number goes up by one with each text set, across both slots, which tells the
  // later text from the earlier. Slot 1 has the higher number here and is the one picked.
  EXPECT_EQ(SND_GetAmbienceInfo(1)->sequence, SND_GetAmbienceInfo(0)->sequence + 1);
  EXPECT_EQ(SND_GetAmbienceInfo(2), nullptr);
  EXPECT_EQ(SND_PickAmbienceInfoSlot(), 1);
}

TEST_F(SndHelperTest, FilterNamesIgnoreCase) {
  // An empty name gives 6, the same type as notch.
  const struct {
    const char* name;
    int type;
  } cases[] = {{"lowpass", 0}, {"HighPass", 1}, {"lowshelf", 2}, {"highshelf", 3}, {"BeLL", 4},
               {"bandpass", 5}, {"notch", 6},   {"", 6}};
  for (const auto& c : cases) EXPECT_EQ(SND_FilterTypeFromName(c.name), c.type) << c.name;
}

TEST_F(SndHelperTest, BusFilterHelpersSetAndClearTheirStages) {
  SND_SetBusFilter(2, 1, 0, 0, 0.0f, 500.0f, 1.0f);
  // Setting the main filter switches alternative 0 on and also switches off the first stage of
  // alternative 1, which the call above had enabled.
  SND_SetBusFilterMain(2, 1200.0f, 3, -6.0f, 0.7f);
  const SndFilterParams* main = SND_GetBusFilter(2, 0, 0);
  EXPECT_TRUE(main->enabled);
  EXPECT_EQ(main->type, 3u);
  EXPECT_EQ(main->frequency, 1200.0f);
  EXPECT_EQ(main->gain, -6.0f);
  EXPECT_FALSE(SND_GetBusFilter(2, 1, 0)->enabled) << "the other alternative's first stage is off";

  // Nothing is read back for SND_NO_BUS; the call only has to return.
  SND_SetBusFilterStage1(SND_NO_BUS, 0, 1, 0.0f, 300.0f, 1.0f);
  SND_SetBusFilterStage1(3, 1, 1, 0.0f, 300.0f, 1.0f);
  EXPECT_TRUE(SND_GetBusFilter(3, 1, 1)->enabled);
  // Takes an alternative and no bus: it clears bus 2's filter in alternative 0 and leaves bus 3's
  // in alternative 1.
  SND_DisableBusFilterAlternative(0);
  EXPECT_FALSE(SND_GetBusFilter(2, 0, 0)->enabled);
  EXPECT_TRUE(SND_GetBusFilter(3, 1, 1)->enabled) << "alternative 1 kept";
  SND_DisableBusFilterAlternative(1);
  EXPECT_FALSE(SND_GetBusFilter(3, 1, 1)->enabled);
}

TEST_F(SndHelperTest, TheListenerAnswersDistancesOnlyWhileActive) {
  g_snd.listener.origin[0] = 3.0f;
  const float p[3] = {0.0f, 4.0f, 0.0f};
  float d2 = 0.0f;
  // The distance comes back squared: 3 along x and 4 along y give 9 + 16 = 25.
  EXPECT_EQ(SND_NearestListener(p, &d2), 0);
  EXPECT_EQ(d2, 25.0f);
  EXPECT_TRUE(SND_HasActiveListener());
  g_snd.listener.active = 0;
  SND_NearestListener(p, &d2);
  EXPECT_EQ(d2, FLT_MAX);
  EXPECT_FALSE(SND_HasActiveListener());
}

}  // namespace
