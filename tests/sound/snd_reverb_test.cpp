// The reverb over the send bus, and the priority levels that choose what it plays.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio_device.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_disk_capture.h"
#include "sound/snd_mix_pass.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_reverb.h"
#include "sound/snd_request.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_speaker_map.h"

namespace {

// The fade checks below rely on this being 480 frames: at 48000 Hz one pass is then 10 ms.
constexpr int N = SND_MIX_BLOCK_FRAMES;

// Drives the reverb directly, without the sound system. params_ holds the values aimed at and
// state_.glided the values the processor has reached, so a test changes the first and watches the
// second follow, one pass at a time.
class SndReverbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SND_ReverbProcess is never handed lines_, so this call has to come before any pass to give
    // the state its delay memory.
    SND_ReverbInit(&state_, lines_);
    SND_GetDefaultReverbParams(&params_);
  }
  // One pass of the four corner channels; the input is an impulse of 1.0 on front left at the
  // first sample when asked for.
  double Pass(bool impulse) {
    // The buffers start at zero on each call and are processed in place, so whatever a pass
    // without an impulse returns can only come from what earlier passes left in the state.
    float ch[4][N] = {};
    if (impulse) ch[0][0] = 1.0f;
    SND_ReverbProcess(&params_, &state_, N, ch[0], ch[1], ch[2], ch[3]);
    double energy = 0.0;
    for (auto& c : ch)
      for (float v : c) energy += double(v) * v;
    // Keeps the processed samples for tests that look at single positions; the returned energy is
    // the sum of squares over all four channels.
    std::memcpy(last_, ch, sizeof(last_));
    return energy;
  }
  float Glided(int word) const { return SND_ReverbWordF(&state_.glided, word); }

  SndReverbState state_;
  SndReverbParams params_;
  float last_[4][N];
  // Static, so all tests share one block and the fixture object stays small. Two fixtures alive at
  // once would write into the same lines.
  alignas(16) static inline float lines_[SND_REVERB_LINES][SND_REVERB_LINE_SAMPLES];
};

TEST_F(SndReverbTest, AChangeOfPresetGlidesOverItsFadeTimeAndLandsExactly) {
  // The wet level starts at its default of 1.0, so the glide has a known start and end: 1.0 to
  // 3.0.
  SND_SetReverbWordF(&params_, SND_RV_WET, 3.0f);
  params_.words[SND_RV_FADE_MS] = 1000;
  params_.words[SND_RV_PRESET_ID] = 7;
  Pass(false);
  EXPECT_EQ(state_.fadeProgress, 0.0f) << "the pass of the change glides with t = 0";
  EXPECT_EQ(Glided(SND_RV_WET), 1.0f);
  Pass(false);
  // 480 frames at 48000 Hz are 10 ms, and 10 / 1000 ms gives 0.01 per pass.
  EXPECT_FLOAT_EQ(state_.fadeProgress, 0.01f) << "480 frames of a one-second fade";
  EXPECT_GT(Glided(SND_RV_WET), 1.0f);
  EXPECT_LT(Glided(SND_RV_WET), 3.0f);
  // Starts at 1 because the pass just checked already advanced the fade. A hundred steps of 0.01
  // make 1.0, but rounding can leave the sum just short and cost one more pass, hence the
  // tolerance. The cap of 200 ends the loop if progress ever stalls.
  int passes = 1;
  while (state_.fadeProgress < 1.0f && passes < 200) {
    Pass(false);
    passes++;
  }
  EXPECT_NEAR(passes, 101, 1) << "about one second after the change";
  EXPECT_EQ(Glided(SND_RV_WET), 3.0f) << "exactly the parameters";
  // The same id again does not restart it; a new id does.
  Pass(false);
  EXPECT_EQ(state_.fadeProgress, 1.0f);
  // Only the id differs here, the other words being unchanged, so the restart depends on the id
  // and not on a difference in values.
  params_.words[SND_RV_PRESET_ID] = 8;
  Pass(false);
  EXPECT_EQ(state_.fadeProgress, 0.0f);
}

TEST_F(SndReverbTest, WithoutAFadeTimeEachPassMovesFivePercentOfTheWay) {
  // The fade time and the preset id keep their defaults, which selects the proportional glide. The
  // second step covers 5% of what is left: 1.1 + 0.05 × 1.9 = 1.195, so the steps shrink as the
  // target comes nearer.
  SND_SetReverbWordF(&params_, SND_RV_WET, 3.0f);
  Pass(false);
  EXPECT_FLOAT_EQ(Glided(SND_RV_WET), 1.1f);  // 1 + 0.05 × (3 - 1)
  Pass(false);
  EXPECT_FLOAT_EQ(Glided(SND_RV_WET), 1.1f + 0.05f * (3.0f - 1.1f));
}

TEST_F(SndReverbTest, ParametersAreClampedToTheirRangesBeforeUse) {
  struct Case {
    int word;
    float given, clamped;
  };
  // Covers values below and above a range, one already inside it that must come back unchanged,
  // and NAN. NAN equals nothing, itself included, so it would fail the comparison if it slipped
  // through; it has to become 0.
  const Case cases[] = {
      {SND_RV_LATE_SIZE, 0.05f, 0.1f}, {SND_RV_EARLY_SIZE, 40.0f, 16.0f}, {SND_RV_WET, -1.0f, 0.0f},
      {SND_RV_WET, 9.0f, 4.0f},        {SND_RV_EARLY_GAIN, 1.5f, 1.0f},   {SND_RV_SURROUND_WET, NAN, 0.0f},
      {SND_RV_LATE_ANGLE, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    // Fresh defaults for each case, so no word set by an earlier case carries over.
    SndReverbParams p;
    SND_GetDefaultReverbParams(&p);
    SND_SetReverbWordF(&p, c.word, c.given);
    SND_ClampReverbParams(&p);
    EXPECT_EQ(SND_ReverbWordF(&p, c.word), c.clamped) << "word " << c.word << " given " << c.given;
  }
  // The taps follow the clamped size: 1103 samples × 0.1.
  SND_SetReverbWordF(&params_, SND_RV_LATE_SIZE, 0.05f);
  // 1103 × 0.1 is 110.3, cut to 110. The unclamped 0.05 would give 55, so the result shows which
  // size was used.
  SND_ReverbUpdate(&params_, &state_, N);
  EXPECT_EQ(state_.lateDelay[0][0], 110);
}

TEST_F(SndReverbTest, AnImpulseRingsOnAndDiesAwayAcrossPasses) {
  // The zero check below also covers sample 0 of front left, where the 1.0 went in. The output is
  // therefore wet sound only: the input is replaced and not added to.
  const double first = Pass(true);
  EXPECT_GT(first, 0.0) << "the early taps answer within the pass";
  // Nothing comes out before the input has travelled the shortest tap on its line.
  for (int ch = 0; ch < 4; ch++)
    for (int i = 0; i < 149; i++) EXPECT_EQ(last_[ch][i], 0.0f) << "channel " << ch << " sample " << i;
  std::vector<double> energy;
  // A thousand silent passes are ten seconds of sound. Index 5 lies about 60 ms after the impulse
  // and index 300 about three seconds after it.
  for (int pass = 0; pass < 1000; pass++) energy.push_back(Pass(false));
  EXPECT_GT(energy[5], 0.0) << "a tail after the input";
  EXPECT_LT(energy[300], energy[5] * 1e-3) << "it decays";
  // Feedback that grew instead of decaying would end in infinity or NAN, so the whole run is
  // checked and not just the two passes compared above.
  for (double e : energy) ASSERT_TRUE(std::isfinite(e));
}

TEST_F(SndReverbTest, WetLevelZeroSilencesTheCornersWhileCentreAndLfePassThrough) {
  sndtest::StartSoundSystem();
  SND_InitMixPass();
  // The record is filled completely before it is published, because the mix pass takes its
  // parameters from what was published.
  SndMixerParams* record = SND_AcquireMixerParams();
  ASSERT_NE(record, nullptr);
  SND_GetDefaultReverbParams(&record->reverb);
  SND_SetReverbWordF(&record->reverb, SND_RV_WET, 0.0f);
  // One millisecond is shorter than a 10 ms pass, so the fade completes in the first pass that
  // advances it. The pass that notices the new id still runs with t = 0.
  record->reverb.words[SND_RV_FADE_MS] = 1;  // reached from the second pass
  record->reverb.words[SND_RV_PRESET_ID] = 5;
  record->masterVolume = record->outputPreGain = 1.0f;
  record->outputSampleRate = 48000;
  SND_PublishMixerParams(record);
  std::vector<float> out(N * SND_MIX_CHANNELS * 4);
  for (int pass = 0; pass < 4; pass++) {
    ASSERT_TRUE(SND_MixPass(out.data()));
    // The bus is overwritten after the mix pass, so the reverb sees a known constant on all
    // channels. Samples lie channel after channel, N in a row, which is why channel ch starts at
    // ch * N.
    float* send = SND_MixPassBuses()->send;
    for (int i = 0; i < N * SND_MIX_CHANNELS; i++) send[i] = 0.25f;
    SND_RunReverb();
    if (pass == 0) continue;  // the pass of the change still plays the old wet level
    for (int ch = 0; ch < SND_MIX_CHANNELS; ch++) {
      const bool passes = ch == 2 || ch == 3;
      double sum = 0.0;
      for (int i = 0; i < N; i++) sum += std::fabs(send[ch * N + i]);
      // The comparison can be exact: 0.25 has an exact binary form, and 480 of them add up to 120
      // without rounding.
      EXPECT_EQ(sum, passes ? 0.25 * N : 0.0) << "channel " << ch;
    }
  }
  sndtest::StopSoundSystem();
}

// Tests the control side. SentWet and SentFade read the parameters handed to the reverb, not the
// gliding values, so a change of preset shows at once without running a pass.
class SndReverbLevelTest : public sndtest::SndPlayTest {
 protected:
  // A preset whose wet level (preset word 7) tells it apart.
  // Returns the database's copy.
  ReverbPreset* AddPreset(const char* name, float wet) {
    presets_.push_back(ReverbPreset{});
    ReverbPreset& p = presets_.back();
    p.name = name;
    // bytes8 begins at preset word 2, so word w sits at (w - 2) * 4. The loop fills words 2 to 17
    // with 0.5, then the wet level in word 7, at bytes 20 to 23, is overwritten.
    for (int w = 2; w < 18; w++) {
      const float v = 0.5f;
      std::memcpy(p.bytes8 + (w - 2) * 4, &v, 4);
    }
    std::memcpy(p.bytes8 + (7 - 2) * 4, &wet, 4);
    XAssetHeader slot = &p;
    // The call gets the address of slot and may change it, so the pointer is read back from slot
    // afterwards. A test that edits a preset later must do so through that returned pointer.
    DB_AddXAsset(ASSET_TYPE_REVERBPRESET, &slot);
    return static_cast<ReverbPreset*>(slot);
  }
  static float SentWet() { return SND_ReverbWordF(SND_GetCurrentReverbParams(), SND_RV_WET); }
  static uint32_t SentFade() { return SND_GetCurrentReverbParams()->words[SND_RV_FADE_MS]; }
  // A deque leaves its elements in place on push_back, so the address of an earlier preset stays
  // valid when another is added.
  std::deque<ReverbPreset> presets_;
};

TEST_F(SndReverbLevelTest, TheHighestActiveLevelIsHeardAndALowerOneWaitsForIt) {
  AddPreset("default", 0.1f);
  AddPreset("room", 0.3f);
  AddPreset("shock", 0.7f);
  EXPECT_TRUE(SND_IsReverbLevelActive(0));
  // After the level and the name come the dry level, the wet level and the ramp time in
  // milliseconds.
  SND_SetReverb(3, "shock", 0.5f, 2.0f, 100);
  EXPECT_FLOAT_EQ(SentWet(), 0.7f);
  EXPECT_EQ(g_snd.currentReverbLevel, 3);
  SND_UpdateReverbLevels(100.0f);
  EXPECT_FLOAT_EQ(SND_GetWetLevel(nullptr), 2.0f);

  // The request is stored although it is not heard: both its preset and its wet level of 0.4 come
  // into force later, when level 3 is cleared.
  SND_SetReverb(1, "room", 1.0f, 0.4f, 200);
  EXPECT_FLOAT_EQ(SentWet(), 0.7f) << "level 3 still holds";
  EXPECT_EQ(g_snd.currentReverbLevel, 3);
  EXPECT_TRUE(SND_IsReverbLevelActive(1));
  EXPECT_FALSE(SND_IsReverbLevelActive(2));

  SND_DeactivateReverb(3, 200);
  EXPECT_EQ(g_snd.currentReverbLevel, 1);
  EXPECT_FLOAT_EQ(SentWet(), 0.3f);
  EXPECT_EQ(SentFade(), 200u) << "with a ramp of the given time";
  EXPECT_FLOAT_EQ(SND_GetWetLevel(nullptr), 2.0f) << "the ramp starts where level 3 was";
  // Half of the 200 ms has passed: 2.0 - 1.6 × 0.5 = 1.2.
  SND_UpdateReverbLevels(100.0f);
  EXPECT_FLOAT_EQ(SND_GetWetLevel(nullptr), 1.2f);
  // Only 100 ms of the ramp remain, so a step of 150 ms must stop at 0.4 and not run on to 0.0.
  SND_UpdateReverbLevels(150.0f);
  EXPECT_FLOAT_EQ(SND_GetWetLevel(nullptr), 0.4f) << "and stops on its target";

  SND_DeactivateReverb(2, 0);
  EXPECT_EQ(g_snd.currentReverbLevel, 1) << "clearing a level that is not current only marks it";
  SND_DeactivateReverb(0, 0);
  EXPECT_TRUE(SND_IsReverbLevelActive(0)) << "the base level stays";
  SND_DeactivateReverb(1, 0);
  EXPECT_EQ(g_snd.currentReverbLevel, 0);
  EXPECT_FLOAT_EQ(SentWet(), 0.1f) << "the base level's empty name plays the default preset";
}

TEST_F(SndReverbLevelTest, AnUnknownPresetPlaysTheDefaultOneAndWithoutItTheDefaults) {
  SND_SetReverb(1, "nowhere", 1.0f, 1.0f, 0);
  EXPECT_FLOAT_EQ(SentWet(), 1.0f) << "no preset at all: the defaults";
  AddPreset("default", 0.2f);
  // The same call gives another result now that the default preset exists, so a failed lookup is
  // not remembered.
  SND_SetReverb(1, "nowhere", 1.0f, 1.0f, 0);
  EXPECT_FLOAT_EQ(SentWet(), 0.2f);
  EXPECT_EQ(SentFade(), 1u) << "a fade of 0 ms acts at the next step";
}

TEST_F(SndReverbLevelTest, ABlendMixesTwoPresetsAndKeepsItsCopiesUntilTheNamesChange) {
  AddPreset("a", 0.2f);
  ReverbPreset* b = AddPreset("b", 0.6f);
  // Each name has its own dry and wet pair, followed by the share of the second preset. With 0.25
  // the preset's wet word is 0.2 + 0.25 × 0.4 = 0.3, the dry level 0.75 and the wet level 0.5,
  // without any update step.
  SND_SetReverbBlend(2, "a", "b", 1.0f, 0.0f, 0.0f, 2.0f, 0.25f);
  EXPECT_FLOAT_EQ(SentWet(), 0.3f);
  EXPECT_EQ(SentFade(), 0u);
  EXPECT_FLOAT_EQ(SND_GetDryLevel(nullptr), 0.75f) << "the levels jump";
  EXPECT_FLOAT_EQ(SND_GetWetLevel(nullptr), 0.5f);
  // The same names again read the copies taken the first time.
  const float changed = 1.0f;
  // Byte 20 is the wet word again, changed from 0.6 to 1.0 behind the blend's back. Half way, the
  // old copy gives 0.4; a fresh lookup would give 0.6.
  std::memcpy(b->bytes8 + 5 * 4, &changed, 4);
  SND_SetReverbBlend(2, "a", "b", 1.0f, 0.0f, 0.0f, 2.0f, 0.5f);
  EXPECT_FLOAT_EQ(SentWet(), 0.4f);
  // With a share of 0 only the first name counts, so the result is the edited wet word of b alone.
  SND_SetReverbBlend(2, "b", "a", 1.0f, 0.0f, 0.0f, 2.0f, 0.0f);
  EXPECT_FLOAT_EQ(SentWet(), 1.0f) << "a new name is looked up again";
}

TEST_F(SndReverbLevelTest, StoppingEverythingReturnsToTheBaseLevel) {
  // Two levels are raised so that clearing just the current one, level 4, would leave level 2
  // active and fail.
  SND_SetReverb(4, "", 0.5f, 1.0f, 0);
  SND_SetReverb(2, "", 0.5f, 1.0f, 0);
  SND_StopEverything();
  for (int level = 1; level < SND_MAX_REVERB_LEVELS; level++) EXPECT_FALSE(SND_IsReverbLevelActive(level));
  EXPECT_EQ(g_snd.currentReverbLevel, 0);
}

// What a player hears: a 2-D tone whose map feeds the front pair only, sent to the reverb alone
// (dry 0, wet 1), through the mixer and SDL's disk driver.
class SndReverbHeardTest : public sndtest::SndPlayTest {
 protected:
  void SetUp() override {
    // The driver has to be chosen before the base set-up and the opening of the device, which then
    // writes to this path.
    path_ = sndtest::UseDiskDriver("snd_reverb_capture");
    SndPlayTest::SetUp();
    SND_InitMixer();
    SND_SetAudioBackend(nullptr);
    SND_DeviceOpen();
  }
  // Also runs after a skipped or failed test, so it closes the device itself even though the test
  // body closes it too. The capture is removed last, once nothing writes to it.
  void TearDown() override {
    SND_DeviceClose();
    SND_ShutdownMixer();
    SndPlayTest::TearDown();
    std::remove(path_.c_str());
  }
  std::string path_;
};

TEST_F(SndReverbHeardTest, AFrontToneSentToTheReverbRingsOnAllFourCornersAfterItEnds) {
  ASSERT_TRUE(SND_DeviceIsOpen());
  const SndNegotiated fmt = *SND_DeviceFormat();
  // Six channels are needed to tell the corners from the centre and LFE, and the tone has its
  // pitch only at 48000 Hz.
  if (fmt.channels < 6 || fmt.rate != 48000) GTEST_SKIP() << "the disk driver took " << fmt.channels << " channels";
  // 100 ms of 1 kHz at half scale.
  static int16_t s_tone[sndtest::kToneFrames];
  for (uint32_t i = 0; i < sndtest::kToneFrames; i++) s_tone[i] = int16_t(16383.0 * std::sin(2.0 * M_PI * i / 48.0));
  SndAlias& a = Alias("roomtone", SND_ALIAS_2D);
  const_cast<LoadedSound*>(a.soundFile->loaded)->data.data = reinterpret_cast<const uint8_t*>(s_tone);
  // The mono surround map: front left and front right at 1.0.
  static uint8_t s_map[328] = {};
  // The count of entries goes in at byte 100 and the entries themselves from byte 104.
  s_map[100] = 2;
  const SndSpeakerMapEntry entries[2] = {{0, 1, {}, {1.0f, 0.0f}}, {1, 1, {}, {1.0f, 0.0f}}};
  std::memcpy(s_map + 104, entries, sizeof(entries));
  a.speakermap = s_map;
  g_snd.outputGain = 1.0f;
  // With dry at 0 the tone has no direct way to the output, so everything in the capture went
  // through the reverb. The levels are stepped before the tone starts.
  SND_SetReverb(1, "", 0.0f, 1.0f, 0);
  SND_UpdateReverbLevels(1.0f);
  const float origin[3] = {};
  ASSERT_NE(SND_PlaySoundAlias(&a, 1.0f, 1.0f, SND_WORLD_ENTITY, origin, 0, 0), -1);
  // The play call returns an id and not a voice index, so the voice is found by its alias.
  int v = -1;
  for (int i = 0; i < SND_MAX_VOICES; i++)
    if (g_snd.voices[i].alias == &a) v = i;
  ASSERT_GE(v, 0);
  // 150 passes of 10 ms give 1.5 seconds, of which the tone fills the first ten passes or so. The
  // voice becomes free on the way and is then no longer updated.
  for (int pass = 0; pass < 150; pass++) {
    SND_UpdateMixerParams();
    if (g_snd.voices[v].state != SND_VOICE_FREE) SND_UpdateLoadedVoice(v, 10);
    // Each pass waits until the device has room, so the mixer does not run ahead of the disk
    // driver.
    SND_DeviceUpdate();
    while (!SND_DeviceHasRoom()) SND_DeviceWait();
    SND_RunMixerPass();
  }
  // Closed before reading, so that the capture is complete on disk.
  SND_DeviceClose();
  sndtest::DiskCapture capture;
  ASSERT_TRUE(capture.Read(path_, fmt.channels, fmt.integerOutput));
  // first starts at the far end and last at 0, so a silent capture leaves them in the wrong order
  // and fails the check after the loop.
  size_t first = capture.Frames(), last = 0;
  double corner[6] = {};
  for (size_t f = 0; f < capture.Frames(); f++) {
    for (int ch = 0; ch < 6; ch++) {
      const double x = capture.At(f, ch);
      if (x == 0.0) continue;
      first = std::min(first, f);
      last = std::max(last, f);
      corner[ch] += x * x;
    }
  }
  ASSERT_LT(first, last) << "heard at all";
  // The span must exceed 200 ms, twice the length of the tone.
  EXPECT_GT(last - first, size_t(sndtest::kToneFrames + 4800)) << "the tail outlasts the 100 ms tone by far";
  // Channels 4 and 5 matter most: the speaker map feeds 0 and 1 only, so sound there can only have
  // been spread by the reverb.
  for (int ch : {0, 1, 4, 5}) EXPECT_GT(corner[ch], 0.0) << "corner " << ch;
  EXPECT_EQ(corner[2], 0.0) << "the centre gets nothing";
  EXPECT_EQ(corner[3], 0.0) << "nor the LFE";
}

}  // namespace
