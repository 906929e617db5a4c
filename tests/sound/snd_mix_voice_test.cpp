/*
 * Drives the voice mixer one block at a time and checks what it writes to the buses and how far it
 * moves the voice. The MixVoice fixture claims one voice and one parameter record from the pool,
 * fills the ring with a constant level and mixes it through Pass, which clears the buses first.
 * The pitched reader is compared with a slow frame-by-frame model, and the skipping pass with a
 * mixed one on a copy of the voice. The last test mixes copies one by one and needs the pool's
 * pass to match them bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "sound/snd_mix_pool.h"

namespace {

constexpr int N = SND_MIX_BLOCK_FRAMES;
// The ring sample 16384 as the mixer gives it: samples are divided by 32767, not 32768, so the
// level is about 0.500015 rather than 0.5.
constexpr float LEVEL = 16384.0f / 32767.0f;

struct MixVoice : ::testing::Test {
  std::unique_ptr<SndMixBuses> buses = std::make_unique<SndMixBuses>();
  SndMixerVoice* voice = nullptr;
  SndVoiceMixParams* params = nullptr;
  uint32_t stopping = 0;

  // The pool is set up first because both the voice and its parameters are claimed from it. The
  // result is a mono voice at unit pitch with a gain of 1 from its one source plane to front left,
  // so a test only changes what it is about.
  void SetUp() override {
    SND_InitVoicePool();
    voice = SND_AllocVoice();
    voice->state = SND_MIXER_VOICE_PLAYING;
    voice->channels = 1;
    voice->sourceRate = 48000;
    params = SND_AllocParams();
    params->settingsVersion = 1;
    params->extraLowPass = -1.0f;
    params->attackMs = 60.0f;
    params->releaseMs = 83.0f;
    params->pitch = 1.0f;
    params->dryGains[0] = 1.0f;
    SND_SetFirstParams(voice, params);
    Fill(SND_VOICE_RING_SAMPLES);
  }
  // The argument counts frames, not samples, so a full stereo ring is 960. Each slot gets the same
  // value whatever the count; a reader therefore sees one level wherever its read position falls,
  // and only the buffered count limits it.
  void Fill(uint32_t frames) {
    for (int i = 0; i < SND_VOICE_RING_SAMPLES; i++) voice->ring.samples[i] = 16384;
    voice->ring.writePos = 0;
    voice->ring.buffered = frames;
  }
  // Clearing the buses first means that a test reads the output of this pass alone, not a sum over
  // earlier ones.
  void Pass() {
    *buses = {};
    SND_MixVoice(voice, params, buses.get(), voice->ring.samples, &stopping);
  }
};

TEST_F(MixVoice, ANewVoiceWaitsForTwoPassesOfFramesOrItsLastData) {
  struct Case {
    uint32_t buffered;
    uint32_t lastRequested;
    bool sounds;
  };
  // Two passes are 2 x 480 = 960 frames, so 959 stays silent and 960 sounds. With the last data
  // already requested no more frames can come, so 300 must sound rather than wait for good.
  const Case cases[] = {{959, 0, false}, {960, 0, true}, {300, 1, true}};
  for (const Case& c : cases) {
    // Back to 0 so that each case meets a voice that has not been mixed yet; the wait applies only
    // to those.
    voice->framesMixed = 0;
    voice->source.lastRequested = c.lastRequested;
    Fill(c.buffered);
    Pass();
    EXPECT_EQ(buses->main[10] != 0.0f, c.sounds) << c.buffered;
  }
}

TEST_F(MixVoice, PlainAndPitchedReadersConsumeByTheStep) {
  Pass();
  // The buses are planar: channel c occupies the N floats from c * N on, so N - 1 is the last
  // front left frame and N the first front right one.
  EXPECT_FLOAT_EQ(buses->main[N - 1], LEVEL);
  EXPECT_EQ(buses->main[N], 0.0f);  // front right untouched
  EXPECT_EQ(voice->playPosition, 480u);
  EXPECT_EQ(voice->ring.buffered, 1920u - 480u);

  voice->sourceRate = 44100;
  voice->playPosition = 0;
  Fill(SND_VOICE_RING_SAMPLES);
  Pass();
  // The step is 44100 / 48000 = 0.91875 and 480 x 0.91875 = 441. In 15-bit fixed point the step is
  // cut to 30105 / 32768, which gives 440.99, so the whole frames consumed may be one short.
  EXPECT_NEAR(double(voice->playPosition), 441.0, 1.0);
  EXPECT_NEAR(buses->main[N / 2], LEVEL, 1e-5f);
}

TEST_F(MixVoice, PauseKeepsTheRingAndAPausedStopReleasesAtOnce) {
  params->paused = 1;
  voice->fadeOutCount = 10;
  voice->fadeOutLength = 10;
  Pass();
  EXPECT_EQ(buses->main[100], 0.0f);
  EXPECT_EQ(voice->ring.buffered, 1920u);
  EXPECT_EQ(voice->fadeOutCount, 10);
  // With the stop flag clear a paused pass left the fade count at 10. With it set, the same paused
  // pass takes the count straight to 0 instead of down by one.
  stopping = 1;
  Pass();
  EXPECT_EQ(voice->fadeOutCount, 0);
}

TEST_F(MixVoice, ALongFadeReachesSilenceAtTheEndOfItsTwentiethPass) {
  stopping = 1;
  voice->fadeOutCount = 20;
  voice->fadeOutLength = 20;
  for (int pass = 1; pass <= 20; pass++) {
    // Twenty passes take 9600 frames and the ring holds 1920, so it is refilled before each pass;
    // otherwise the voice would run dry long before the fade ends.
    Fill(SND_VOICE_RING_SAMPLES);
    Pass();
    // The last frame of a pass has reached that pass's end level: 19/20 of the full level after
    // pass 1, one half after pass 10 and 0 after pass 20.
    EXPECT_NEAR(buses->main[N - 1], LEVEL * float(20 - pass) / 20.0f, 1e-6f) << pass;
  }
  EXPECT_EQ(buses->main[N - 1], 0.0f);
}

TEST_F(MixVoice, StereoVoicesAndBusRouting) {
  voice->channels = 2;
  params->dryGains[0] = 0.0f;
  params->dryGains[6 + 1] = 1.0f;  // right source plane to front right
  // The last gains are set equal to the new ones, so the gain does not change within the pass and
  // frame 200 already holds the full level.
  voice->lastDryGains[0] = 0.0f;
  voice->lastDryGains[7] = 1.0f;
  voice->source.directBus = 1;
  Fill(960);
  Pass();
  // N + 200 is frame 200 of front right. The left source plane has no gain, so front left stays at
  // 0, and the direct bus takes the voice in place of main and send.
  EXPECT_FLOAT_EQ(buses->direct[N + 200], LEVEL);
  EXPECT_EQ(buses->direct[200], 0.0f);
  for (int i = 0; i < SND_MIX_CHANNELS * N; i++) {
    ASSERT_EQ(buses->main[i], 0.0f);
    ASSERT_EQ(buses->send[i], 0.0f);
  }
}

// The pitched reader's frames worked out by walking the ring one output frame at a time: the
// frame at the read position, the following one (held on the current frame once exactly one
// frame is left), the 15-bit phase, then the linear blend.
struct WalkedFrames {
  // One plane per source channel, shorter than a block when the data ends within the pass.
  std::vector<float> planes[2];
  uint32_t phase;
  uint32_t buffered;
};

WalkedFrames WalkPitched(const int16_t* ring, uint32_t channels, uint32_t writePos,
                         uint32_t buffered, uint32_t phase, float step) {
  // Ring positions here count frames, so the capacity is 1920 for mono and 960 for stereo.
  uint32_t cap = 1920 / channels;
  uint32_t s = uint32_t(step * 32768.0f);
  uint32_t wanted = uint32_t(float(buffered) / step) < 480 ? uint32_t(float(buffered) / step) : 480;
  // How many steps fit before the last buffered frame. For 40 frames at step 0.75, s is 24576 and
  // m = 39 x 32768 / 24576 = 52, one below the 53 that 40 / 0.75 allows. At least one frame must
  // be buffered, or the unsigned buffered - 1 wraps.
  uint64_t m = (uint64_t(buffered - 1) * 32768u) / s;
  uint32_t count = m < wanted ? uint32_t(m) : wanted;
  // The oldest unread frame lies the buffered count behind the write position; adding the capacity
  // first keeps the unsigned sum from wrapping. A write position of 0 with 40 mono frames starts
  // at 1880.
  uint32_t r = (writePos + cap - buffered) % cap, next = (r + 1) % cap;
  int64_t left = buffered;
  WalkedFrames out;
  for (uint32_t k = 0; k < count; k++) {
    float f = float(phase) / 32767.0f;
    for (uint32_t c = 0; c < channels; c++) {
      float a = float(ring[r * channels + c]) / 32767.0f;
      float b = float(ring[next * channels + c]) / 32767.0f;
      out.planes[c].push_back(a * (1.0f - f) + b * f);
    }
    uint32_t adv = (phase + s) >> 15;
    r = (r + adv) % cap;
    left -= adv;
    // With one frame left there is no later one to blend towards, and the slot after it holds no
    // data of this voice, so the neighbour becomes the frame itself and the blend returns it
    // unchanged.
    next = left == 1 ? r : (next + adv) % cap;
    phase = (phase + s) & 0x7fff;
  }
  out.phase = phase;
  // One or two frames left over count as an empty ring. The count is signed, so a step past the
  // end also lands below 3 instead of becoming a huge number.
  out.buffered = left < 3 || left > int64_t(cap) ? 0 : uint32_t(left);
  return out;
}

TEST_F(MixVoice, ThePitchedReaderBlendsNeighboursAcrossTheWrapAndHoldsTheLastFrame) {
  struct Case {
    const char* what;
    uint32_t channels;
    uint32_t writePos;
    uint32_t buffered;
    uint32_t phase;
    float step;
  };
  // The wrapping cases start near the end of the ring: writing at 300 with 600 buffered starts at
  // 1620, so the read wraps after 300 frames. In the third case the last frame is slot 1919, where
  // an unheld neighbour would be slot 0.
  const Case cases[] = {
      {"mono across the ring's end", 1, 300, 600, 1234, 1.5f},
      {"mono down to its last frame", 1, 1000, 40, 30000, 0.75f},
      {"mono last frame at the ring's end", 1, 0, 40, 30000, 0.75f},
      {"stereo across the ring's end", 2, 200, 700, 77, 1.2f},
      {"stereo down to its last frame", 2, 10, 40, 32000, 0.75f},
      {"slow, every frame read twice", 1, 1500, 1500, 0, 0.4f},
  };
  std::vector<int16_t> ring(SND_VOICE_RING_SAMPLES);
  // Neighbouring samples always differ, so a wrong neighbour shows.
  for (int i = 0; i < SND_VOICE_RING_SAMPLES; i++) ring[i] = int16_t((i * 37) % 20000 - 10000);
  for (const Case& c : cases) {
    voice->channels = c.channels;
    voice->ring.writePos = c.writePos;
    voice->ring.buffered = c.buffered;
    voice->resamplePhase = c.phase;
    alignas(16) float scratch[3 * N] = {};
    uint32_t phase = c.phase;
    ASSERT_TRUE(SND_FetchVoiceFrames(voice, c.step, &phase, 1, ring.data(), scratch)) << c.what;
    WalkedFrames want = WalkPitched(ring.data(), c.channels, c.writePos, c.buffered, c.phase, c.step);
    ASSERT_FALSE(want.planes[0].empty()) << c.what;
    for (uint32_t ch = 0; ch < c.channels; ch++) {
      for (size_t k = 0; k < want.planes[ch].size(); k++)
        ASSERT_FLOAT_EQ(scratch[ch * N + k], want.planes[ch][k]) << c.what << " frame " << k;
      // Once the data is used up the rest of the plane must be silent: frames 52 to N - 1 in the
      // 40-frame cases at step 0.75.
      for (size_t k = want.planes[ch].size(); k < size_t(N); k++)
        ASSERT_EQ(scratch[ch * N + k], 0.0f) << c.what << " frame " << k;
    }
    EXPECT_EQ(phase, want.phase) << c.what;
    EXPECT_EQ(voice->ring.buffered, want.buffered) << c.what;
  }
}

// Without a device a pass only moves a voice on: after any number of passes it stands where
// the same voice mixed would stand (ring, position, phase, clock and fade), and a voice whose
// data runs out ends in the same pass.
TEST_F(MixVoice, ASkippedPassMovesTheVoiceOnAsAMixedPassWould) {
  struct Case {
    const char* what;
    uint32_t channels;
    uint32_t rate;
    float pitch;
    uint32_t buffered;
    uint32_t stopping;
    uint32_t paused;
  };
  const Case cases[] = {
      {"plain", 1, 48000, 1.0f, 1920, 0, 0},
      {"resampled", 1, 44100, 1.0f, 1920, 0, 0},
      {"pitched up", 1, 48000, 1.37f, 1920, 0, 0},
      {"pitched down, stereo", 2, 22050, 0.8f, 960, 0, 0},
      {"short data runs out", 1, 48000, 1.2f, 1000, 0, 0},
      {"fading out", 1, 48000, 1.0f, 1920, 1, 0},
      {"paused", 1, 48000, 1.0f, 1920, 0, 1},
  };
  for (const Case& c : cases) {
    voice->channels = c.channels;
    voice->sourceRate = c.rate;
    voice->framesMixed = 0;
    voice->playPosition = 0;
    voice->resamplePhase = 0;
    voice->fadeOutCount = voice->fadeOutLength = 20;
    // With the last data requested, the 1000-frame case at pitch 1.2 can end: its first pass takes
    // 576 frames, and the 424 left cannot fill the second.
    voice->source.lastRequested = 1;
    params->pitch = c.pitch;
    params->paused = c.paused;
    Fill(c.buffered);
    SndMixerVoice skipped = *voice;
    std::vector<int16_t> ring(voice->ring.samples, voice->ring.samples + SND_VOICE_RING_SAMPLES);
    // Copying the voice copies the pointer to its samples, so the copy needs a ring of its own to
    // be independent of the mixed voice.
    skipped.ring.samples = ring.data();
    uint32_t skippedStopping = c.stopping;
    stopping = c.stopping;
    for (int pass = 0; pass < 4; pass++) {
      Pass();
      SND_SkipVoicePass(&skipped, params, &skippedStopping);
      ASSERT_EQ(skipped.ring.buffered, voice->ring.buffered) << c.what << " pass " << pass;
      EXPECT_EQ(skipped.playPosition, voice->playPosition) << c.what << " pass " << pass;
      EXPECT_EQ(skipped.resamplePhase, voice->resamplePhase) << c.what << " pass " << pass;
      EXPECT_EQ(skipped.framesMixed, voice->framesMixed) << c.what << " pass " << pass;
      EXPECT_EQ(skipped.fadeOutCount, voice->fadeOutCount) << c.what << " pass " << pass;
    }
  }
}

// The pool's pass filters mono low-passed voices four at a time; every voice must still come
// out as if it were mixed alone, in pool order.
TEST(MixVoicePool, APassOverThePoolAddsEachVoiceAsIfMixedAlone) {
  struct Kind {
    uint32_t channels;
    float extraLowPass;
    float attackMs, releaseMs;
    float pitch;
    bool chainStage;
    bool paused;
  };
  const Kind kinds[] = {
      {1, 3000.0f, 60.0f, 83.0f, 1.1f, false, false},
      {1, 8000.0f, 0.0f, 83.0f, 0.9f, false, false},    // attack of 0: no rise limit
      {2, 5000.0f, 60.0f, 83.0f, 1.0f, false, false},   // stereo walks alone
      {1, 2500.0f, 60.0f, 0.0f, 1.3f, false, false},    // release of 0
      {1, -1.0f, 60.0f, 83.0f, 1.0f, false, false},     // no extra low-pass
      {1, 4000.0f, 60.0f, 83.0f, 0.8f, true, false},    // a filter stage between
      {1, 6000.0f, -5.0f, 83.0f, 1.2f, false, false},   // a meter that cannot clamp by min/max
      {1, 7000.0f, 60.0f, 83.0f, 1.0f, false, true},    // paused
      {1, 9000.0f, 30.0f, 40.0f, 1.05f, false, false},
  };
  constexpr int kVoices = sizeof(kinds) / sizeof(kinds[0]);
  SND_InitVoicePool();
  std::vector<SndMixerVoice*> voices;
  for (int v = 0; v < kVoices; v++) {
    const Kind& k = kinds[v];
    SndMixerVoice* voice = SND_AllocVoice();
    voice->state = SND_MIXER_VOICE_PLAYING;
    voice->channels = k.channels;
    voice->sourceRate = 48000;
    for (int i = 0; i < SND_VOICE_RING_SAMPLES; i++)
      voice->ring.samples[i] = int16_t(9000.0 * std::sin(0.01 * (v + 1) * i) + 300 * (i % 7));
    voice->ring.writePos = 0;
    voice->ring.buffered = SND_VOICE_RING_SAMPLES / k.channels;
    SndVoiceMixParams* p = SND_AllocParams();
    p->settingsVersion = 1;
    p->extraLowPass = k.extraLowPass;
    p->attackMs = k.attackMs;
    p->releaseMs = k.releaseMs;
    p->pitch = k.pitch;
    p->paused = k.paused;
    p->weights[0] = 1.0f;
    if (k.chainStage) p->filters[0] = {0, 1.0f, 5000.0f, 1.0f, 1};
    // Twelve gains are two source planes times six outputs. They differ from voice to voice, so a
    // result added with another voice's gains shows up in the sum.
    for (int c = 0; c < 12; c++) {
      p->dryGains[c] = 0.1f * float((v + c) % 5);
      p->sendGains[c] = 0.05f * float((v * c) % 3);
    }
    SND_SetFirstParams(voice, p);
    voices.push_back(voice);
  }
  for (int pass = 0; pass < 3; pass++) {
    // The same voices mixed one by one, on copies with rings of their own.
    std::vector<SndMixerVoice> alone(kVoices);
    std::vector<std::vector<int16_t>> rings(kVoices);
    std::vector<uint32_t> stopping(kVoices, 0);
    // The copies are taken anew before each pass, from the state the pool's voices are about to be
    // mixed from. They must be made before SND_MixVoices, which moves those voices on.
    for (int v = 0; v < kVoices; v++) {
      alone[v] = *voices[v];
      rings[v].assign(voices[v]->ring.samples, voices[v]->ring.samples + SND_VOICE_RING_SAMPLES);
      alone[v].ring.samples = rings[v].data();
    }
    auto want = std::make_unique<SndMixBuses>();
    std::memset(want.get(), 0, sizeof(SndMixBuses));
    // The order counts: float sums depend on the order of adding, and the comparison below is of
    // bits, so the voices are added in the order they were claimed.
    for (int v = 0; v < kVoices; v++)
      SND_MixVoice(&alone[v], SND_CurrentVoiceParams(voices[v]), want.get(), rings[v].data(),
                   &stopping[v]);
    auto got = std::make_unique<SndMixBuses>();
    SND_MixVoices(got.get());
    ASSERT_EQ(std::memcmp(got.get(), want.get(), sizeof(SndMixBuses)), 0) << "pass " << pass;
    for (int v = 0; v < kVoices; v++) {
      // The meter and filter history carry over into the next pass, so they must match exactly and
      // not only the sound they made in this one.
      EXPECT_EQ(voices[v]->meter.level, alone[v].meter.level) << v;
      EXPECT_EQ(std::memcmp(voices[v]->extraLowPass.history, alone[v].extraLowPass.history,
                            sizeof(alone[v].extraLowPass.history)),
                0)
          << v;
      EXPECT_EQ(voices[v]->ring.buffered, alone[v].ring.buffered) << v;
    }
    // Two silent results would compare equal too; this shows that the pass put something on the
    // main bus.
    bool sounded = false;
    for (float x : got->main) sounded |= x != 0.0f;
    EXPECT_TRUE(sounded);
  }
}

}  // namespace
