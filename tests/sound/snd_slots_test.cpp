// Music and ambience slots: which slot a track lands in, which voice fades or is cut when the
// next one cross-fades in, and the voices' volume fades.

#include <gtest/gtest.h>

#include "sound/engine/snd_output.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_slots.h"
#include "sound/snd_voice_control.h"

namespace {

using sndtest::SndPlayTest;

// Slots 0 and 1 hold music; 2 and 4 each lead an ambience pair whose secondary sits in the next
// slot. g_snd.slotVoices links a slot to its voice and holds -1 once the slot is stopped.
class SndSlotTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    SND_InitSlots();
  }
  SndAlias& Track(const char* name) { return Alias(name, SND_ALIAS_2D | SND_ALIAS_LOOPING); }
  // Null for an inactive slot. Target dereferences the result unchecked, so a test must know that
  // the slot is active before asking for its target.
  static const SndVoice* SlotVoice(int slot) {
    return SND_IsSlotActive(slot) ? &g_snd.voices[g_snd.slotVoices[slot]] : nullptr;
  }
  static float Target(int slot) { return SlotVoice(slot)->volumeFade.target; }
};

TEST_F(SndSlotTest, MusicReplaysOnlyChangeVolumeAndCrossfadesAlternateSlots) {
  SndAlias& a = Track("music_a");
  SndAlias& b = Track("music_b");
  // The arguments after the alias are the volume, the fade time in milliseconds and whether to
  // cross-fade.
  SND_PlayMusic(0, &a, 1.0f, 0, false, 0);
  ASSERT_TRUE(SND_IsSlotActive(1)) << "the first track goes into slot 1";
  EXPECT_FALSE(SND_IsSlotActive(0));
  EXPECT_EQ(SlotVoice(1)->volumeFade.current, 1.0f) << "no fade time: at full volume at once";
  const int first = g_snd.slotVoices[1];
  // Without the cross-fade flag a track that already plays keeps its voice, and only the target of
  // its volume fade moves.
  SND_PlayMusic(0, &a, 0.5f, 100, false, 0);
  EXPECT_EQ(g_snd.slotVoices[1], first);
  EXPECT_FALSE(SND_IsSlotActive(0));
  EXPECT_FLOAT_EQ(Target(1), 0.5f);
  EXPECT_TRUE(SND_IsMusicPlaying("music_a"));
  EXPECT_FALSE(SND_IsMusicPlaying("MUSIC_A")) << "names match with case";

  // The flag alone makes the difference: the same alias now gets a second voice in the free slot,
  // fading in from 0.
  SND_PlayMusic(0, &a, 1.0f, 200, true, 0);
  ASSERT_TRUE(SND_IsSlotActive(0)) << "a cross-fade starts a second copy";
  EXPECT_EQ(SlotVoice(0)->volumeFade.current, 0.0f);
  EXPECT_FLOAT_EQ(Target(0), 1.0f);
  EXPECT_EQ(Target(1), 0.0f) << "the old copy fades out";
  EXPECT_EQ(SND_GetCurrentMusicSlot(), 0);

  // Both play: the slot that is not current is cut and reused, the current one fades out.
  SND_FadeSlot(0, 0.8f, 0);
  SND_PlayMusic(0, &b, 1.0f, 200, true, 0);
  EXPECT_TRUE(SND_IsAliasInSlot("music_b", 1));
  EXPECT_TRUE(SND_IsAliasInSlot("music_a", 0));
  EXPECT_EQ(Target(0), 0.0f);
  EXPECT_EQ(SND_GetCurrentMusicSlot(), 1);
}

// Two tracks cross-fading: stopping one by its name leaves the other playing.
TEST_F(SndSlotTest, StoppingMusicByNameStopsOnlyTheSlotPlayingIt) {
  SND_PlayMusic(0, &Track("music_a"), 1.0f, 0, false, 0);
  SND_PlayMusic(0, &Track("music_b"), 1.0f, 200, true, 0);
  ASSERT_TRUE(SND_IsAliasInSlot("music_a", 1));
  ASSERT_TRUE(SND_IsAliasInSlot("music_b", 0));
  // The cross-fade left music_a on its way to 0. This brings it back to full volume, so both
  // tracks really play when the stops by name begin.
  SND_FadeSlot(1, 1.0f, 0);
  // A name that plays nowhere and a null name must both leave the slots untouched.
  SND_StopMusicByName("music_c", 0);
  SND_StopMusicByName(nullptr, 0);
  EXPECT_TRUE(SND_IsSlotActive(0));
  EXPECT_TRUE(SND_IsSlotActive(1));
  SND_StopMusicByName("music_a", 0);
  EXPECT_FALSE(SND_IsMusicPlaying("music_a"));
  EXPECT_TRUE(SND_IsMusicPlaying("music_b")) << "the other track plays on";
  EXPECT_FLOAT_EQ(Target(0), 1.0f);
}

TEST_F(SndSlotTest, RefusedAliasesAndStopsThatCutAtOnce) {
  // Lacks the 2-D flag, which is enough for music to refuse it. The other refusals are a set
  // slotBlock, for music and ambience alike, and a null alias.
  SndAlias& spatial = Alias("spatial", SND_ALIAS_LOOPING);
  SndAlias& blocked = Track("blocked");
  blocked.slotBlock = 1;
  SND_PlayMusic(0, &spatial, 1.0f, 0, false, 0);
  SND_PlayMusic(0, &blocked, 1.0f, 0, false, 0);
  SND_PlayMusic(0, nullptr, 1.0f, 0, false, 0);
  SND_PlayAmbience(0, &blocked, 1.0f, 0, false, 0);
  for (int s = 0; s < SND_SLOT_COUNT; s++) EXPECT_FALSE(SND_IsSlotActive(s)) << s;

  SND_PlayMusic(0, &Track("m"), 1.0f, 0, false, 0);
  SND_FadeOutSlot(1, 500);
  // Fading from full volume in 50 ms would need ten times this rate, so an unchanged rate proves
  // that the second request was ignored.
  const float rate = SlotVoice(1)->volumeFade.rate;
  SND_FadeOutSlot(1, 50);
  EXPECT_EQ(SlotVoice(1)->volumeFade.rate, rate) << "a voice already fading to 0 is left alone";
  // Zero is the exception to that rule: it cuts even a voice that is already fading out.
  SND_FadeOutSlot(1, 0);
  EXPECT_FALSE(SND_IsSlotActive(1)) << "0 ms stops in the same call";
  EXPECT_EQ(g_snd.slotVoices[1], -1);
}

TEST_F(SndSlotTest, AmbiencePairsCarryTheSecondaryAndCrossfadeTheOtherWay) {
  SndAlias& rain = Track("amb_rain");
  rain.secondaryaliasname = "amb_rain_sec";
  // The secondary is found by name through the alias lists, so it has to be registered as a list
  // before the ambience plays.
  List("amb_rain_sec", &Track("amb_rain_sec"), 1);
  SndAlias& wind = Track("amb_wind");
  SND_PlayAmbience(0, &rain, 1.0f, 0, false, 0);
  EXPECT_TRUE(SND_IsAliasInSlot("amb_rain", 4)) << "both pairs free: pair 4";
  EXPECT_TRUE(SND_IsAliasInSlot("amb_rain_sec", 5));
  EXPECT_EQ(SND_GetSlotPartner(g_snd.slotVoices[5]), g_snd.slotVoices[4]);

  // Pair 4 is current and pair 2 free, so the new track goes to pair 2, and both voices of the old
  // pair fade together.
  SND_PlayAmbience(0, &wind, 1.0f, 100, true, 0);
  EXPECT_TRUE(SND_IsAliasInSlot("amb_wind", 2));
  EXPECT_EQ(Target(4), 0.0f);
  EXPECT_EQ(Target(5), 0.0f);
  EXPECT_EQ(SND_GetCurrentAmbiencePair(), 2);

  // Both pairs play: the current pair is cut and reused while the other fades out.
  SND_FadeSlot(4, 1.0f, 0);
  SndAlias& sea = Track("amb_sea");
  // This is the reverse of music, where the slot that is not current is cut: here pair 2 is
  // current, and it is the one replaced.
  SND_PlayAmbience(0, &sea, 1.0f, 100, true, 0);
  EXPECT_TRUE(SND_IsAliasInSlot("amb_sea", 2));
  EXPECT_EQ(Target(4), 0.0f);

  SND_PlayAmbience(0, &sea, 0.25f, 100, false, 0);
  EXPECT_FLOAT_EQ(Target(2), 0.25f) << "the same alias only moves its pair's volume";
  SND_StopAmbienceAlias("amb_sea", 0);
  EXPECT_FALSE(SND_IsSlotActive(2));
}

// Builds the chain amb_top, amb_mid, amb_low. Only one step is allowed, and a longer chain refuses
// the whole request, so not even the primary starts.
TEST_F(SndSlotTest, ASecondaryWithItsOwnSecondaryPlaysNothing) {
  SndAlias& top = Track("amb_top");
  top.secondaryaliasname = "amb_mid";
  SndAlias& mid = Track("amb_mid");
  mid.secondaryaliasname = "amb_low";
  List("amb_mid", &mid, 1);
  SND_PlayAmbience(0, &top, 1.0f, 0, false, 0);
  for (int s = 0; s < SND_SLOT_COUNT; s++) EXPECT_FALSE(SND_IsSlotActive(s)) << s;
  // A name without a list is treated more mildly than a chain: only the secondary is dropped.
  top.secondaryaliasname = "no_such_list";
  SND_PlayAmbience(0, &top, 1.0f, 0, false, 0);
  EXPECT_TRUE(SND_IsSlotActive(4)) << "a missing secondary plays the ambience alone";
  EXPECT_FALSE(SND_IsSlotActive(5));
}

TEST_F(SndSlotTest, StopSoundsSparesLoadedSlotsOnlyByTheOutsideFlag) {
  SND_PlayMusic(0, &Track("m"), 1.0f, 0, false, 0);
  SND_PlayAmbience(0, &Track("a"), 1.0f, 0, false, 0);
  // 2 spares music and 4 ambience, but only on streamed voices; these tracks are loaded, so both
  // stop.
  SND_StopSounds(2 | 4);
  EXPECT_FALSE(SND_IsSlotActive(1)) << "loaded music sits outside the streamed range";
  EXPECT_FALSE(SND_IsSlotActive(4));
  SND_PlayMusic(0, &Track("m2"), 1.0f, 0, false, 0);
  SND_StopSounds(8);
  // Either slot will do, because the slot chosen depends on what played before; the check is only
  // that flag 8 spared the track.
  EXPECT_TRUE(SND_IsSlotActive(0) || SND_IsSlotActive(1));
}

// Flag 8 spares only what lies outside the streamed range: streamed slots go unless 2 or 4 keeps them.
TEST_F(SndSlotTest, StopSoundsSparesStreamedMusicAndAmbienceByTheirOwnFlags) {
  const auto streamed = [this](const char* name) -> SndAlias* {
    SndAlias& a = Track(name);
    // Set before playing, because the kind of source decides whether the track gets a voice from
    // the streamed range.
    a.soundFile->kind = SND_SOURCE_STREAMED;
    return &a;
  };
  const struct {
    int flags;
    bool music, ambience;
  } cases[] = {{0, false, false}, {2, true, false}, {4, false, true}, {2 | 4, true, true}, {8, false, false}, {8 | 2, true, false}};
  // Each case begins by stopping everything with flags 0, so nothing spared by the case before is
  // left in a slot.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    SND_StopSounds(0);
    SND_PlayMusic(0, streamed("m"), 1.0f, 0, false, 0);
    SND_PlayAmbience(0, streamed("a"), 1.0f, 0, false, 0);
    ASSERT_TRUE(SND_IsSlotActive(1) && SND_IsSlotActive(4));
    // Makes sure the voice really is a streamed one; on a loaded voice the flags would give other
    // results and the table would not apply.
    ASSERT_GE(g_snd.slotVoices[1], SND_FIRST_STREAM_VOICE) << "streamed voices";
    SND_StopSounds(c.flags);
    EXPECT_EQ(SND_IsSlotActive(1), c.music);
    EXPECT_EQ(SND_IsSlotActive(4), c.ambience);
  }
}

}  // namespace
