// The output engine between the game side and the mixer: decoders filling the voices' rings,
// voices handed to the mixer when their start delay has run out, stops, pauses and the
// parameters of a pass. The mixer runs without its thread: each test runs its own passes.

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_decoder.h"
#include "sound/snd_disk_capture.h"
#include "sound/snd_flac_fixture.h"
#include "sound/snd_init.h"
#include "sound/snd_mix_pass.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_request.h"
#include "sound/snd_pan.h"
#include "sound/snd_speaker_map.h"
#include "sound/snd_update.h"

namespace {

using sndtest::SndPlayTest;

// A ramp sound: frame i holds i + 1 in every channel, so that every sample read names its frame.
std::vector<int16_t> Ramp(int frames, int channels) {
  // Counting from 1 keeps 0 out of the ramps used here, so a zero read from a ring can only be
  // silence.
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) s[size_t(i) * size_t(channels) + size_t(c)] = int16_t(i + 1);
  return s;
}

// The source only points at the samples, so the vector must outlive it and the decoder made from
// it. Its length is given in frames and its size in bytes, two for each sample.
SndSource LoadedSource(const std::vector<int16_t>& data, uint32_t channels, bool looping) {
  SndSource src{};
  src.channels = channels;
  src.sampleRate = 48000;
  src.frameCount = uint32_t(data.size() / channels);
  src.dataSize = uint32_t(data.size() * 2);
  src.data = reinterpret_cast<const uint8_t*>(data.data());
  src.primed = 1;
  src.looping = looping;
  return src;
}

// The size and frame count are left at 0; the length comes with each buffer submitted to the
// decoder.
const SndSoundFormat kPcmMono{48000, 0, 0, 1, 16, 2, SND_CODEC_PCM};

class SndOutputTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    SND_InitMixer();
  }
  void TearDown() override {
    // The mixer goes first, while the sounds its voices read from still exist.
    SND_ShutdownMixer();
    SndPlayTest::TearDown();
  }

  // Every frame the ring took since the last call (first channel), the ring emptied after.
  static std::vector<int16_t> Drain(SndVoiceRing* ring, uint32_t channels) {
    const uint32_t capacity = SND_VOICE_RING_SAMPLES / channels;
    std::vector<int16_t> out;
    // The oldest frame lies the buffered count behind the write position; the capacity is added
    // first so that the unsigned difference cannot wrap.
    uint32_t at = (ring->writePos + capacity - ring->buffered) % capacity;
    for (uint32_t i = 0; i < ring->buffered; i++, at = (at + 1) % capacity)
      out.push_back(ring->samples[size_t(at) * channels]);
    // The write position stays where it is, so the next fill goes on from there and fills over
    // several reads also cross the end of the ring.
    ring->buffered = 0;
    return out;
  }

  // Gives the slot, not the id that playing returns. The slot is found by its alias, so an alias
  // should have only one voice in play; -1 means that none was found.
  int StartVoice(SndAlias& alias) {
    const float origin[3] = {};
    const int32_t id = SND_PlaySoundAlias(&alias, 1.0f, 1.0f, SND_WORLD_ENTITY, origin, 0, 0);
    EXPECT_NE(id, -1);
    for (int v = 0; v < SND_MAX_VOICES; v++)
      if (g_snd.voices[v].state != SND_VOICE_FREE && g_snd.voices[v].alias == &alias) return v;
    return -1;
  }

  int16_t ring_[SND_VOICE_RING_SAMPLES] = {};
};

TEST_F(SndOutputTest, ThePcmDecoderGivesItsBuffersFramesAsTheSoundAsks) {
  const std::vector<int16_t> data = Ramp(1500, 1);
  struct Case {
    const char* what;
    bool looping;
    uint64_t startFrame;
    int reads;  // fills of an empty ring (a loop offers 960 frames at a time)
    // Two fills of a loop are 1920 frames. From frame 0 that is 420 past the 1500 of the buffer,
    // so the last sample is 420; from frame 1000 it is 2920 - 1500 = 1420.
    int16_t firstSample, lastSample;
    uint32_t availableAfter;
  } cases[] = {
      {"a one-shot gives its frames and then none", false, 0, 1, 1, 1500, 0},
      {"a loop of one buffer always has 960 and wraps to frame 0", true, 0, 2, 1, 420, 960},
      {"a start offset of 1000 reads from frame 1000", false, 1000, 1, 1001, 1500, 0},
      {"a loop started at 1000 wraps to frame 0", true, 1000, 2, 1001, 1420, 960},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndSource src = LoadedSource(data, 1, c.looping);
    SndDecoderInstance* d = SND_CreateDecoder(&src, &kPcmMono);
    ASSERT_NE(d, nullptr);
    // The size is in bytes, the flag marks the last buffer of the sound and the final argument is
    // the frame to begin at.
    SND_DecoderSubmit(d, data.data(), uint32_t(data.size() * 2), true, c.startFrame);
    SndVoiceRing ring{ring_, 0, 0};
    std::vector<int16_t> got;
    for (int i = 0; i < c.reads; i++) {
      EXPECT_FALSE(SND_FillRing(d, &src, &ring));
      for (int16_t s : Drain(&ring, 1)) got.push_back(s);
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), c.firstSample);
    EXPECT_EQ(got.back(), c.lastSample);
    EXPECT_EQ(SND_DecoderFramesAvailable(d), c.availableAfter);
    // The fill that takes the last frames still returns false. Only a later one, which finds
    // nothing left, reports a one-shot as finished.
    EXPECT_EQ(SND_FillRing(d, &src, &ring), !c.looping) << "only a one-shot ever finishes";
    SND_DecoderRelease(d);
  }
}

TEST_F(SndOutputTest, AThirdBufferIsIgnoredAndTheSecondFollowsTheFirst) {
  const std::vector<int16_t> a = Ramp(100, 1), b = Ramp(200, 1), c = Ramp(300, 1);
  SndSource src = LoadedSource(a, 1, false);
  SndDecoderInstance* d = SND_CreateDecoder(&src, &kPcmMono);
  ASSERT_NE(d, nullptr);
  // One hundred 16-bit mono frames are 200 bytes. The flag is false, so more data may follow.
  SND_DecoderSubmit(d, a.data(), 200, false, 0);
  EXPECT_TRUE(SND_DecoderHasFreeBuffer(d));
  SND_DecoderSubmit(d, b.data(), 400, false, 0);
  EXPECT_FALSE(SND_DecoderHasFreeBuffer(d));
  SND_DecoderSubmit(d, c.data(), 600, true, 0);
  // A buffer counts as done when the decoder does not hold it, whether it was played or refused. A
  // caller must therefore check for a free buffer before it submits.
  EXPECT_TRUE(SND_DecoderBufferDone(d, c.data())) << "never queued";
  // 100 + 200 frames; the third buffer adds nothing.
  EXPECT_EQ(SND_DecoderFramesAvailable(d), 300u);
  SndVoiceRing ring{ring_, 0, 0};
  SND_FillRing(d, &src, &ring);
  const std::vector<int16_t> got = Drain(&ring, 1);
  ASSERT_EQ(got.size(), 300u);
  EXPECT_EQ(got[99], 100);
  EXPECT_EQ(got[100], 1) << "the second buffer from its start";
  EXPECT_TRUE(SND_DecoderBufferDone(d, a.data()));
  SND_DecoderRelease(d);
}

TEST_F(SndOutputTest, AStartDelayServedLateWritesOnlyWhatIsLeftOfIt) {
  const std::vector<int16_t> data = Ramp(48000, 1);
  SndSource src = LoadedSource(data, 1, false);
  src.startDelay = 24000;  // 500 ms
  SndDecoderInstance* d = SND_CreateDecoder(&src, &kPcmMono);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(src.startDelay, 0u) << "the decoder took it over";
  SndVoiceRing ring{ring_, 0, 0};
  EXPECT_FALSE(SND_FillRing(d, &src, &ring));
  EXPECT_EQ(ring.buffered, 0u) << "no data yet: the delay waits";
  // Each pass is 480 frames or 10 ms. Twenty of them use up 9600 of the 24000 frames of delay
  // although there is no data yet, which leaves 14400 to be written as silence.
  for (int pass = 0; pass < 20; pass++) SND_RunMixerPass();
  SND_DecoderSubmit(d, data.data(), uint32_t(data.size() * 2), true, 0);
  size_t silence = 0;
  // The silence left is longer than the 1920 frames of the ring, so it takes several fills to
  // reach the first sample that is not 0.
  for (bool heard = false; !heard;) {
    SND_FillRing(d, &src, &ring);
    for (int16_t s : Drain(&ring, 1)) {
      if (s) {
        EXPECT_EQ(s, 1) << "the first frame follows the silence";
        heard = true;
        break;
      }
      silence++;
    }
  }
  EXPECT_EQ(silence, 14400u) << "300 ms: 20 passes (200 ms) of the delay had passed";
  SND_DecoderRelease(d);
}

TEST_F(SndOutputTest, ASoundOfAnUnknownCodecGetsNoVoiceAndItsClaimIsReleased) {
  SndAlias& alias = Alias("odd", SND_ALIAS_2D);
  // The test edits the fixture's own sound in place, hence the cast.
  LoadedSound* sound = const_cast<LoadedSound*>(SND_AliasLoadedSound(&alias));
  sound->data.format.codec = 3;
  EXPECT_EQ(SND_StartLoadedMixerVoice(SND_NameHash("odd"), &alias, 0, 0), nullptr);
  SndMixerVoice* claimed = SND_AllocVoice();  // the failed start's claim is still held
  ASSERT_NE(claimed, nullptr);
  claimed->state = SND_MIXER_VOICE_FREE;
  // Both claims, the failed start's and the one made above, are on voices in the free state, and a
  // single release pass must give both back.
  SND_ReleaseVoices();
  int free = 0;
  // Claims voices until none is left; the full count is reached only if no claim is still held.
  for (int i = 0; i < SND_MIXER_VOICES; i++) {
    SndMixerVoice* v = SND_AllocVoice();
    if (!v) break;
    free++;
  }
  EXPECT_EQ(free, SND_MIXER_VOICES) << "the next release pass freed it";
}

TEST_F(SndOutputTest, AVoiceIsMixedOnlyOnceItsStartDelayHasRunOut) {
  SndAlias& alias = Alias("late", SND_ALIAS_2D);
  alias.startdelay = 100;
  const int v = StartVoice(alias);
  ASSERT_GE(v, 0);
  // An update of 0 ms creates the mixer voice without using up any of the delay.
  SND_UpdateLoadedVoice(v, 0);
  SndMixerVoice* mv = SND_GetVoiceMixerVoice(v);
  ASSERT_NE(mv, nullptr) << "the mixer voice exists from the first update";
  EXPECT_EQ(g_snd.voices[v].state, SND_VOICE_PLAYING);
  // The delay counts the time given to the updates: 60 ms is short of 100, and the 40 that follow
  // reach it exactly. Until then the mixer voice has no parameters, so the mixer does not play it.
  SND_UpdateLoadedVoice(v, 60);
  EXPECT_FALSE(SND_VoiceHasParams(mv)) << "60 ms of 100";
  SND_UpdateLoadedVoice(v, 40);
  EXPECT_TRUE(SND_VoiceHasParams(mv)) << "from the update at which 100 ms have passed";
  EXPECT_EQ(g_snd.voices[v].startDelayMs, SND_DELAY_HANDED_OVER);
}

TEST_F(SndOutputTest, StopsFadeOnlyVoicesTheMixerAlreadyPlays) {
  SndAlias& waiting = Alias("waiting", SND_ALIAS_2D);
  waiting.startdelay = 500;
  SndAlias& playing = Alias("playing", SND_ALIAS_2D);
  const int w = StartVoice(waiting);
  const int p = StartVoice(playing);
  SND_UpdateLoadedVoice(w, 0);
  SND_UpdateLoadedVoice(p, 0);
  // The mixer voices are fetched before the stops, since afterwards the engine voice no longer
  // leads to them.
  SndMixerVoice* mw = SND_GetVoiceMixerVoice(w);
  SndMixerVoice* mp = SND_GetVoiceMixerVoice(p);
  ASSERT_NE(mw, nullptr);
  ASSERT_TRUE(mp && SND_VoiceHasParams(mp));
  SND_StopVoice(w, true);
  SND_StopVoice(p, true);
  EXPECT_EQ(g_snd.voices[w].state, SND_VOICE_FREE);
  EXPECT_EQ(SND_GetVoiceMixerVoice(p), nullptr) << "the engine voice forgets it";
  EXPECT_EQ(mw->fadeOutCount, 0) << "never given parameters: released at once";
  EXPECT_EQ(mp->fadeOutCount, 20);
  EXPECT_EQ(mp->fadeOutLength, 20);
  // Frees a voice only once its fade count is 0: the waiting one right away, the playing one after
  // its 20 passes, or 200 ms.
  SND_ReleaseVoices();
  EXPECT_EQ(mw->state, SND_MIXER_VOICE_FREE);
  EXPECT_EQ(mp->state, SND_MIXER_VOICE_PLAYING) << "it fades out over 20 passes first";
}

TEST_F(SndOutputTest, APausedVoiceReachesTheMixerAsPausedAndResumesWhereItWas) {
  SndAlias& alias = Alias("pausable", SND_ALIAS_2D);
  const int v = StartVoice(alias);
  SND_UpdateLoadedVoice(v, 0);
  SndMixerVoice* mv = SND_GetVoiceMixerVoice(v);
  ASSERT_TRUE(mv && SND_VoiceHasParams(mv));
  SND_RunMixerPass();
  SND_RunMixerPass();
  const uint32_t position = mv->playPosition;
  EXPECT_GT(position, 0u);
  SND_PauseVoice(v);
  // The pause reaches the mixer with the parameters of the next pass, and that pass must already
  // leave the position alone: it is compared with the value read before the pause.
  SND_RunMixerPass();
  EXPECT_EQ(SND_CurrentVoiceParams(mv)->paused, 1u);
  SND_RunMixerPass();
  EXPECT_EQ(mv->playPosition, position) << "nothing mixed while paused";
  SND_ResumeVoice(v);
  // The resumed voice is mixed in the very next pass, and at unit pitch that takes 480 frames.
  SND_RunMixerPass();
  EXPECT_EQ(mv->playPosition, position + 480) << "on from the same frame";
}

TEST_F(SndOutputTest, AVoiceKeepsItsMixerLevelAndAPeakThatFallsByOneAndAQuarterASecond) {
  SndAlias& alias = Alias("metered", SND_ALIAS_2D);
  const int v = StartVoice(alias);
  SND_UpdateLoadedVoice(v, 0);
  SndMixerVoice* mv = SND_GetVoiceMixerVoice(v);
  ASSERT_NE(mv, nullptr);
  // The level is written by hand in place of the mixer's meter, so the numbers below do not depend
  // on a sound.
  mv->meter.level = 0.5f;
  SND_UpdateVoiceLevel(v, 0);
  EXPECT_EQ(g_snd.voices[v].mixLevel, 0.5f);
  EXPECT_EQ(g_snd.voices[v].mixLevelHold, 0.5f);
  mv->meter.level = 0.1f;
  SND_UpdateVoiceLevel(v, 200);
  EXPECT_EQ(g_snd.voices[v].mixLevel, 0.1f);
  // 200 ms at 1.25 a second take 0.25 off the peak of 0.5. The next 400 ms would take another 0.5
  // and end below 0, so the peak stops at the current level of 0.1.
  EXPECT_FLOAT_EQ(g_snd.voices[v].mixLevelHold, 0.25f);
  SND_UpdateVoiceLevel(v, 400);
  EXPECT_EQ(g_snd.voices[v].mixLevelHold, 0.1f) << "never below the level";
}

TEST_F(SndOutputTest, StartOffsetsAndFrameCounts) {
  // A random start of a 10 s sound falls on a multiple of 256 ms inside it.
  SndAlias& alias = Alias("long", SND_ALIAS_2D | SND_ALIAS_RANDOM_START);
  LoadedSound* sound = const_cast<LoadedSound*>(SND_AliasLoadedSound(&alias));
  sound->data.format.totalFrames = 480000;
  SndVoiceStartParams params{};
  params.alias = &alias;
  // The start is random, so it is drawn many times; each draw must lie on the grid and inside the
  // sound.
  for (int i = 0; i < 50; i++) {
    const uint32_t ms = SND_GetStartOffsetMs(&params);
    EXPECT_EQ(ms % 256, 0u) << ms;
    EXPECT_LE(ms, 10000u);
  }
  SndAlias& empty = Alias("empty", SND_ALIAS_2D);
  const_cast<LoadedSound*>(SND_AliasLoadedSound(&empty))->data.format.totalFrames = 0;
  const int ev = StartVoice(empty);
  ASSERT_GE(ev, 0);
  // There is no length to divide by here, so the fraction is given as 1.
  EXPECT_EQ(SND_GetVoicePlaybackFraction(ev, false), 1.0f) << "an empty sound has played out";
  // 0.25 of 10000 ms is 2500, which is no multiple of 256: a fraction is neither replaced by the
  // random start nor put on its grid.
  params.startFraction = 0.25f;
  EXPECT_EQ(SND_GetStartOffsetMs(&params), 2500u) << "a fraction wins";
  // Cleared because a fraction takes precedence and the offset would not be looked at.
  params.startFraction = 0.0f;
  params.startOffsetMs = 20000;
  EXPECT_EQ(SND_GetStartOffsetMs(&params), 0u) << "an offset past the end starts at 0";

  // Times become frames at the given rate, rounded to the nearest multiple of 128. The result must
  // stay below the limit: 48000 is itself 375 x 128, yet a time past the end gives 374 x 128 =
  // 47872.
  const struct {
    uint32_t ms, limit, rate, frames;
  } frames[] = {
      {1000, 96000, 48000, 48000},  // on the grid
      {1, 96000, 48000, 0},         // 48 frames: down
      {2, 96000, 48000, 128},       // 96 frames: up
      {2000, 48000, 48000, 47872},  // past the end: the last grid point inside
      {10, 100, 48000, 0},          // never below 0
  };
  for (const auto& f : frames) EXPECT_EQ(SND_FramesForMs(f.ms, f.limit, f.rate), f.frames) << f.ms;

  // No name and an empty name share one value with all bits set.
  EXPECT_EQ(SND_NameHash(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(SND_NameHash(""), 0xFFFFFFFFu);
  // One step of the hash: the running value, which starts at 5381, times 0x1003F plus the
  // character in lower case. That is why names differing only in case hash alike.
  EXPECT_EQ(SND_NameHash("A"), 5381u * 0x1003Fu + 'a');
  EXPECT_EQ(SND_NameHash("Door_Open"), SND_NameHash("door_open"));
}

TEST_F(SndOutputTest, TheMixerParametersCarryTheLimiterSettingsOrALimiterThatNeverActs) {
  SndMixerParams record{};
  SND_BuildMixerParams(&record);
  EXPECT_EQ(record.limiterDrive, 1.0f);
  // 480 is the number of frames in a pass, so the release comes out as 1 / 4800 and the hold as 8
  // passes, 3840.
  EXPECT_DOUBLE_EQ(record.limiterRelease, 1.0 / (10.0 * 480.0));
  EXPECT_EQ(record.limiterHold, 8 * 480);
  EXPECT_EQ(record.outputPreGain, Dvar_GetFloatByHash(SND_DVAR_SPEAKER_GAIN));
  float rate;
  // The words are raw 32-bit storage; copying the bytes reads the float in them without a cast
  // between pointer types.
  std::memcpy(&rate, &record.reverb.words[0], sizeof(rate));
  EXPECT_EQ(rate, 48000.0f);
  // Restarting the dvars drops the settings, so the next record has to be built from the fallback
  // values, where a drive of 0 keeps the limiter out.
  Dvar_Shutdown();
  Dvar_Init();
  SND_BuildMixerParams(&record);
  EXPECT_EQ(record.limiterDrive, 0.0f);
  EXPECT_EQ(record.limiterRelease, 0.0);
  EXPECT_EQ(record.limiterHold, 480);
  EXPECT_EQ(record.outputPreGain, 1.0f);
  // Puts the settings back before the fixture's teardown.
  SND_RegisterSettings();
}

TEST_F(SndOutputTest, WaitingForPassesOfAStoppedMixerReturnsAtOnce) {
  // Without its thread the mixer counts as exited: the wait cannot hang.
  const uint32_t before = SND_GetMixerPassCount();
  SND_WaitMixerPasses();
  SND_SyncWithMixer();
  // Neither call runs a pass of its own while it waits.
  EXPECT_EQ(SND_GetMixerPassCount(), before);
}

TEST_F(SndOutputTest, SpeakerMapsAndPanning) {
  // A fixed map entry giving both source channels to the centre.
  uint8_t map[SND_SPEAKER_MAP_BYTES] = {};
  map[0] = 1;
  SndSpeakerMapEntry entry{2, 2, {}, {1.0f, 1.0f}};
  // The entry follows the first four bytes of the map, which begin with the count. It is copied as
  // bytes because the map is a plain byte array.
  std::memcpy(map + 4, &entry, sizeof(entry));
  SND_SetVoiceSpeakerMap(3, map, false, 0.0f);
  float gains[12];
  SND_BuildSpeakerMapGains(3, gains, 12);
  // The twelve gains are six speakers for each source channel, so the centre, speaker 2, is index
  // 2 for the left channel and 6 + 2 = 8 for the right.
  for (int i = 0; i < 12; i++) EXPECT_EQ(gains[i], i == 2 || i == 8 ? 1.0f : 0.0f) << i;

  // Each angle points straight at one speaker, which must take the whole gain. 360 and -45 degrees
  // must give the same as 0 and 315, so angles outside one turn are brought back into it.
  const struct {
    float degrees;
    int speaker;
  } pans[] = {{0.0f, 2}, {45.0f, 1}, {135.0f, 5}, {225.0f, 4}, {315.0f, 0}, {360.0f, 2}, {-45.0f, 0}};
  for (const auto& p : pans) {
    float six[6] = {};
    SND_PanByAngle(p.degrees * 3.14159265f / 180.0f, 1.0f, six);
    for (int s = 0; s < 6; s++) EXPECT_NEAR(six[s], s == p.speaker ? 1.0f : 0.0f, 1e-4f) << p.degrees << " " << s;
  }
}

}  // namespace

namespace {

// Works on voices written straight into the engine's slots, so that distance, priority and level
// are exactly what a test gives them.
class SndFrameTest : public SndOutputTest {
 protected:
  // A playing spatialised voice of its own alias, at a place.
  SndAlias& Spatial(int voice, uint8_t priority, float x) {
    SndAlias& a = Alias("spatial");
    SndVoice& v = g_snd.voices[voice];
    v.state = SND_VOICE_PLAYING;
    v.alias = &a;
    v.priority = priority;
    v.origin[0] = x;
    v.falloff = v.smartpanAttenuation = 1.0f;
    // The held level is what the ducking test weighs against an alias's threshold.
    v.mixLevelHold = 0.5f;
    return a;
  }
};

TEST_F(SndFrameTest, DopplerFollowsTheSourceAndIsOneAtTheListener) {
  SndAlias& near = Spatial(40, 1, 0.0005f);
  SndAlias& moving = Spatial(41, 1, 110.0f);
  near.dopplerEnabled = moving.dopplerEnabled = 1;
  SetBool(0xAF53DC59u, true);  // the five settings: speed 900, listener 0.1, 0.1..4, smoothing 6
  SND_ResetDoppler();
  SND_UpdateDoppler(100);  // the first call only remembers the listener
  SND_UpdateDoppler(100);  // from rest at 0 to 110 units away: moving off
  // At speed 900 sound covers 90 units in the 100 ms of an update, the figure the expected factors
  // below are worked out from.
  g_snd.voices[41].origin[0] = 100.0f;
  SND_UpdateDoppler(100);  // 10 units closer in 0.1 s
  EXPECT_EQ(SND_GetDopplerFactor(40), 1.0f) << "at the listener";
  // Away: a = c = 90, b = 110 + 90 = 200, r = 0.45 → 0.835 after the low-side blend,
  // smoothed (0.835 + 6) / 7; closer: b = -10 + 90 = 80, r = 1.125, smoothed again.
  const double away = (0.835 + 6.0) / 7.0;
  // The smoothing weighs the previous factor six times as much as the new one. From 0.97643, the
  // new 1.125 only brings it to about 0.99765, still below 1 although the source is coming closer.
  EXPECT_NEAR(SND_GetDopplerFactor(41), (1.125 + 6.0 * away) / 7.0, 1e-5);
  EXPECT_EQ(SND_GetDopplerFactor(3), 1.0f) << "2-D voices have none";
  SND_ResetDoppler();
  EXPECT_EQ(SND_GetDopplerFactor(41), 1.0f);
}

TEST_F(SndFrameTest, TheDuckingMasterIsTheLoudestPriority) {
  struct Voice {
    int slot;
    uint8_t priority;
    float threshold, masterPercent;
  };
  // Each voice has a held level of 0.5, so a threshold of 0.25 is passed and gives the full
  // priority, while one of 1 gives half of it. In the second case priority 5 thus loses to 3, and
  // its larger percentage is not used.
  const struct {
    const char* what;
    std::vector<Voice> voices;
    uint8_t priority;
    float target;
  } cases[] = {
      {"a threshold of 0 ducks with the full priority", {{40, 5, 0.0f, 0.5f}}, 5, 0.5f},
      {"a quiet voice scores below its priority",
       {{40, 3, 0.25f, 0.4f}, {41, 5, 1.0f, 0.8f}},  // scores 3 and 0.5 / 1 × 5 = 2.5
       3, 0.4f},
      {"a new priority in a later range drops the earlier percentages",
       {{40, 3, 0.25f, 0.9f}, {5, 6, 0.25f, 0.2f}}, 6, 0.2f},
      {"voices of the master's priority share the largest percentage",
       {{40, 4, 0.25f, 0.3f}, {41, 4, 0.25f, 0.6f}}, 4, 0.6f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Frees the slots of the case before, which would otherwise take part in the choice.
    for (SndVoice& v : g_snd.voices) v.state = SND_VOICE_FREE;
    for (const Voice& v : c.voices) {
      SndAlias& a = Spatial(v.slot, v.priority, 10.0f);
      a.duckThreshold = v.threshold;
      a.masterpercent = v.masterPercent;
    }
    float target = -1.0f;
    EXPECT_EQ(SND_FindDuckingMaster(&target), c.priority);
    EXPECT_EQ(target, c.target);
  }
}

TEST_F(SndFrameTest, TheListenerComesFromItsSetterAndWithoutOneEveryDistanceIsTheLargest) {
  // The velocity has length 5 by the 3-4-5 triangle, so the speed can be compared exactly. Each
  // axis row differs, so a mixed-up row shows.
  const float origin[3] = {1, 2, 3}, axis[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, velocity[3] = {3, 4, 0};
  g_snd.listener = {};
  SND_SetListener(0, 7, origin, axis, velocity);
  EXPECT_EQ(g_snd.listener.active, 1);
  EXPECT_EQ(g_snd.listener.entityNumber, 7u);
  EXPECT_EQ(g_snd.listener.speed, 5.0f);
  EXPECT_EQ(g_snd.listener.axis[1][0], -1.0f);

  SndAlias& a = Alias("far");
  a.dist_max = 1000.0f;
  const int v = StartVoice(a);
  ASSERT_GE(v, 0);
  SND_UpdateLoadedVoice(v, 0);
  // The voice was started with a listener; only the update that follows has to do without one.
  g_snd.listener.active = 0;
  SND_UpdateVoiceGame(v, 0, true);
  // With no listener the squared distance is taken as the largest float, so the distance is its
  // root, about 1.8e19, far beyond the alias's 1000.
  EXPECT_EQ(g_snd.voices[v].distance, std::sqrt(FLT_MAX));
}

TEST_F(SndFrameTest, PresetsAreFoundByNameAndAnEmptyNameFindsNone) {
  ReverbPreset hall{};
  hall.name = "hall";
  XAssetHeader slot = &hall;
  DB_AddXAsset(ASSET_TYPE_REVERBPRESET, &slot);
  EXPECT_EQ(SND_FindReverbPreset("hall"), slot);
  EXPECT_EQ(SND_FindReverbPreset("cave"), nullptr);
  EXPECT_EQ(SND_FindReverbPreset(""), nullptr);
  EXPECT_EQ(SND_FindReverbPreset(nullptr), nullptr);
}

TEST_F(SndFrameTest, ASpatialisedVoiceIsPannedByItsDirectionUnlessPanningByAngleIsAsked) {
  // The listener stands at the origin and looks along x, so the sound placed at x = 100 is
  // straight ahead.
  const float origin[3] = {}, axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, still[3] = {};
  SND_SetListener(0, 7, origin, axis, still);
  // Straight ahead: by direction the two front speakers share it (cos 45 each), by angle it
  // lies on the centre speaker alone.
  struct Gains {
    float fl, fr, c, lfe, bl, br;
  };
  auto panned = [&](uint32_t flags, bool simplePan) {
    SetBool(0x8BCF2070u, simplePan);
    SndAlias& a = Alias("ahead", flags | SND_ALIAS_FULL_DRY_LEVEL);
    // On an entity the client game does not place, so the voice keeps the origin it was given.
    const float ahead[3] = {100.0f, 0.0f, 0.0f};
    EXPECT_NE(SND_PlaySoundAlias(&a, 1.0f, 1.0f, 5, ahead, 0, 0), -1);
    int v = -1;
    for (int i = 0; i < SND_MAX_VOICES; i++)
      if (g_snd.voices[i].state != SND_VOICE_FREE && g_snd.voices[i].alias == &a) v = i;
    EXPECT_GE(v, 0);
    if (v < 0) return Gains{};
    g_snd.voices[v].falloff = g_snd.voices[v].smartpanAttenuation = 1.0f;
    SND_UpdateLoadedVoice(v, 0);
    SND_UpdateVoiceGame(v, 0, true);
    const float* g = SND_GetVoiceMixSettings(v)->dryGains;
    // The gains are copied out before the voice is stopped, because the settings belong to the
    // voice.
    Gains out{g[0], g[1], g[2], g[3], g[4], g[5]};
    SND_StopVoiceNow(v);
    return out;
  };
  const Gains byDirection = panned(0, false);
  EXPECT_GT(byDirection.fl, 0.0f);
  EXPECT_FLOAT_EQ(byDirection.fr, byDirection.fl);
  EXPECT_EQ(byDirection.c, 0.0f);
  // Gains are not negative, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(byDirection.bl + byDirection.br + byDirection.lfe, 0.0f);
  // Angle panning can be asked for by the alias's own flag or by the setting for all sounds;
  // either must be enough.
  for (const auto& [flags, simplePan] : {std::pair{SND_ALIAS_SIMPLE_PAN, false}, std::pair{0u, true}}) {
    const Gains byAngle = panned(flags, simplePan);
    EXPECT_EQ(byAngle.fl + byAngle.fr + byAngle.bl + byAngle.br + byAngle.lfe, 0.0f) << flags;
    // By direction each front speaker has the full gain times cos 45, so dividing by it gives the
    // full gain back: 0.7071 on the left means 1 on the centre.
    EXPECT_NEAR(byAngle.c, byDirection.fl / std::cos(float(M_PI) / 4.0f), 1e-6f) << flags;
  }
  SetBool(0x8BCF2070u, false);
}

}  // namespace

namespace {

// The mixer on its own thread, its output into a file nobody reads.
TEST(SndMixerThreadTest, ASyncReturnsOnceTheStoppedVoicesAreReleasedAndShutdownEndsTheThread) {
  static const bool s_mainThread = (Sys_InitMainThread(), true);
  (void)s_mainThread;
  const std::string output = sndtest::UseDiskDriver("snd_mixer_thread_output");
  Dvar_Init();
  SND_RegisterSettings();
  sndtest::SndAliasMaker maker;
  SndAlias& alias = maker.Alias("threaded", SND_ALIAS_2D);
  // Set before the mixer is initialised, which is when the thread is started.
  SND_SetMixerThreadEnabled(true);
  SND_InitMixer();
  EXPECT_TRUE(SND_IsMixerRunning());
  SndMixerVoice* v = SND_StartLoadedMixerVoice(SND_NameHash("threaded"), &alias, 0, 0);
  ASSERT_NE(v, nullptr);
  // With no fade left the stop does not have to wait 20 passes, and the release comes with the
  // sync.
  v->fadeOutCount = 0;
  SND_StopMixerVoice(v);
  // The mixer thread owns the voice until this returns, so its state is read only afterwards.
  SND_SyncWithMixer();
  EXPECT_EQ(v->state, SND_MIXER_VOICE_FREE) << "nothing reads the sound's data any more";
  SND_ShutdownMixer();
  EXPECT_FALSE(SND_IsMixerRunning()) << "the thread has left its loop";
  // The switch is global, and the other tests run their passes themselves.
  SND_SetMixerThreadEnabled(false);
  Dvar_Shutdown();
  std::remove(output.c_str());
}

// A FLAC sound on the threads that play it: the decode thread decodes it within the budgets the
// mixer thread sets, and the mixer thread tops the voice's ring up from the codec's ring.
TEST(SndMixerThreadTest, TheDecodeThreadFeedsAFlacVoiceItsSamples) {
  static const bool s_mainThread = (Sys_InitMainThread(), true);
  (void)s_mainThread;
  const std::string output = sndtest::UseDiskDriver("snd_mixer_thread_output");
  Dvar_Init();
  SND_RegisterSettings();
  constexpr uint32_t kFrames = 4000;
  std::vector<int16_t> pcm(kFrames);
  for (uint32_t i = 0; i < kFrames; i++) pcm[i] = int16_t(10000.0 * std::sin(0.02 * i) + (i % 11) * 5);
  const std::vector<uint8_t> flac = sndtest::EncodeFlac(pcm);
  ASSERT_FALSE(flac.empty());
  sndtest::SndAliasMaker maker;
  SndAlias& alias = maker.Alias("flac", SND_ALIAS_2D);
  LoadedSound* sound = const_cast<LoadedSound*>(alias.soundFile->loaded);
  // The sound points at the local vector while two threads read it. The vector is declared before
  // the mixer starts and is still there when the mixer has been shut down.
  sound->data.data = flac.data();
  sound->data.dataSize = uint32_t(flac.size());
  sound->data.format = SndSoundFormat{48000, uint32_t(flac.size()), kFrames, 1, 16, 1024, SND_CODEC_FLAC};
  SND_SetMixerThreadEnabled(true);
  SND_InitMixer();
  SndMixerVoice* v = SND_StartLoadedMixerVoice(SND_NameHash("flac"), &alias, 0, 0);
  ASSERT_NE(v, nullptr);
  // The voice has no mixing parameters yet, so nothing drains its ring once it is topped up.
  // The ring is the mixer thread's: it is read once the thread has released the voice and
  // ended, 30 passes on (a released voice's ring stays as it was until the voice is claimed).
  const uint32_t start = SND_GetMixerPassCount();
  // Thirty passes are about 300 ms. The wait gives up after 300 sleeps of 10 ms, so a stuck mixer
  // fails the test instead of hanging it, and the unsigned difference holds even if the pass count
  // wraps.
  for (int wait = 0; wait < 300 && SND_GetMixerPassCount() - start < 30; wait++) Sys_Sleep(10);
  v->fadeOutCount = 0;
  SND_StopMixerVoice(v);
  SND_SyncWithMixer();
  // Ends the thread before the ring is read, so nothing can write to it during the comparison.
  SND_ShutdownMixer();
  const uint32_t buffered = v->ring.buffered;
  ASSERT_GE(buffered, SND_RING_TOP_UP_FRAMES);
  // Nothing was drained, so the ring was filled once from slot 0 and slot i holds frame i. FLAC is
  // lossless, so the samples must be equal and not merely close.
  for (uint32_t i = 0; i < buffered; i++) ASSERT_EQ(v->ring.samples[i], pcm[i]) << "frame " << i;
  SND_SetMixerThreadEnabled(false);
  Dvar_Shutdown();
  std::remove(output.c_str());
}

}  // namespace
