#include <gtest/gtest.h>

#include <memory>

#include "sound/snd_mix_pool.h"

namespace {

constexpr int N = SND_MIX_BLOCK_FRAMES;
constexpr float LEVEL = 16384.0f / 32767.0f;

struct MixVoice : ::testing::Test {
  std::unique_ptr<SndMixBuses> buses = std::make_unique<SndMixBuses>();
  SndMixerVoice* voice = nullptr;
  SndVoiceMixParams* params = nullptr;
  uint32_t stopping = 0;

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
  void Fill(uint32_t frames) {
    for (int i = 0; i < SND_VOICE_RING_SAMPLES; i++) voice->ring.samples[i] = 16384;
    voice->ring.writePos = 0;
    voice->ring.buffered = frames;
  }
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
  const Case cases[] = {{959, 0, false}, {960, 0, true}, {300, 1, true}};
  for (const Case& c : cases) {
    voice->framesMixed = 0;
    voice->source.lastRequested = c.lastRequested;
    Fill(c.buffered);
    Pass();
    EXPECT_EQ(buses->main[10] != 0.0f, c.sounds) << c.buffered;
  }
}

TEST_F(MixVoice, PlainAndPitchedReadersConsumeByTheStep) {
  Pass();
  EXPECT_FLOAT_EQ(buses->main[N - 1], LEVEL);
  EXPECT_EQ(buses->main[N], 0.0f);  // front right untouched
  EXPECT_EQ(voice->playPosition, 480u);
  EXPECT_EQ(voice->ring.buffered, 1920u - 480u);

  voice->sourceRate = 44100;
  voice->playPosition = 0;
  Fill(SND_VOICE_RING_SAMPLES);
  Pass();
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
  stopping = 1;
  Pass();
  EXPECT_EQ(voice->fadeOutCount, 0);
}

TEST_F(MixVoice, ALongFadeReachesSilenceAtTheEndOfItsTwentiethPass) {
  stopping = 1;
  voice->fadeOutCount = 20;
  voice->fadeOutLength = 20;
  for (int pass = 1; pass <= 20; pass++) {
    Fill(SND_VOICE_RING_SAMPLES);
    Pass();
    EXPECT_NEAR(buses->main[N - 1], LEVEL * float(20 - pass) / 20.0f, 1e-6f) << pass;
  }
  EXPECT_EQ(buses->main[N - 1], 0.0f);
}

TEST_F(MixVoice, StereoVoicesAndBusRouting) {
  voice->channels = 2;
  params->dryGains[0] = 0.0f;
  params->dryGains[6 + 1] = 1.0f;  // right source plane to front right
  voice->lastDryGains[0] = 0.0f;
  voice->lastDryGains[7] = 1.0f;
  voice->source.directBus = 1;
  Fill(960);
  Pass();
  EXPECT_FLOAT_EQ(buses->direct[N + 200], LEVEL);
  EXPECT_EQ(buses->direct[200], 0.0f);
  for (int i = 0; i < SND_MIX_CHANNELS * N; i++) {
    ASSERT_EQ(buses->main[i], 0.0f);
    ASSERT_EQ(buses->send[i], 0.0f);
  }
}

}  // namespace
