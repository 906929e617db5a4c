#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "sound/snd_mix_pass.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_reverb.h"

namespace {

struct MixPool : ::testing::Test {
  void SetUp() override {
    SND_InitVoicePool();
    SND_InitMixPass();
  }
};

TEST_F(MixPool, VoicesRunOutAtTheirLimitAndComeBackWhenReleased) {
  std::vector<SndMixerVoice*> voices;
  for (int i = 0; i < SND_MIXER_VOICES; i++) {
    SndMixerVoice* v = SND_AllocVoice();
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(v->state, SND_MIXER_VOICE_CLAIMED);
    voices.push_back(v);
  }
  EXPECT_EQ(SND_AllocVoice(), nullptr);

  // A stopping voice still fading out is kept; at the end of its fade it is freed.
  voices[5]->state = SND_MIXER_VOICE_PLAYING;
  voices[5]->fadeOutCount = 2;
  SND_StopMixerVoice(voices[5]);
  SND_ReleaseVoices();
  EXPECT_EQ(voices[5]->state, SND_MIXER_VOICE_PLAYING);
  voices[5]->fadeOutCount = 0;
  SND_ReleaseVoices();
  EXPECT_EQ(voices[5]->state, SND_MIXER_VOICE_FREE);
  EXPECT_EQ(SND_AllocVoice(), voices[5]);
}

TEST_F(MixPool, TheNewestPublicationWinsAndReplacedRecordsReturn) {
  SndMixerVoice* v = SND_AllocVoice();
  v->state = SND_MIXER_VOICE_PLAYING;
  SndVoiceMixParams* first = SND_AllocParams();
  first->dryGains[0] = 0.5f;
  SND_SetFirstParams(v, first);
  EXPECT_TRUE(SND_VoiceHasParams(v));
  EXPECT_EQ(v->lastDryGains[0], 0.5f);
  SND_SetFirstParams(v, SND_AllocParams());  // a second first record changes nothing
  EXPECT_EQ(SND_CurrentVoiceParams(v), first);

  SndVoiceMixParams* a = SND_AllocParams();
  SndVoiceMixParams* b = SND_AllocParams();
  int freeBefore = SND_FreeParamCount();
  SND_PublishParams(v, a);
  SND_PublishParams(v, b);
  EXPECT_EQ(SND_FreeParamCount(), freeBefore + 1);
  EXPECT_EQ(a->inUse, 0u);
  SND_UpdateVoices();
  EXPECT_EQ(SND_CurrentVoiceParams(v), b);
  EXPECT_EQ(SND_FreeParamCount(), freeBefore + 2);  // the old current went back too

  SND_StopMixerVoice(v);
  SND_ReleaseAllVoices();
  EXPECT_EQ(v->state, SND_MIXER_VOICE_FREE);
  EXPECT_EQ(SND_CurrentVoiceParams(v), nullptr);
}

TEST_F(MixPool, ParameterRecordsRunOutWithoutPublishingAnything) {
  int n = 0;
  while (SND_AllocParams()) n++;
  EXPECT_EQ(n, SND_VOICE_PARAM_RECORDS);
  EXPECT_EQ(SND_FreeParamCount(), 0);
}

TEST_F(MixPool, APassNeedsAPublicationAndAdoptsOnlyTheNewest) {
  auto out = std::make_unique<SndMixFrame>();
  EXPECT_FALSE(SND_MixPass(out->samples));

  SndMixerParams* records[SND_MIXER_PARAM_RECORDS];
  for (SndMixerParams*& r : records) ASSERT_NE(r = SND_AcquireMixerParams(), nullptr);
  EXPECT_EQ(SND_AcquireMixerParams(), nullptr);  // all four taken: nothing to publish
  SND_PublishMixerParams(nullptr);
  EXPECT_FALSE(SND_MixPass(out->samples));

  for (SndMixerParams* r : records) {
    *r = {};
    r->inUse = 1;
    r->outputSampleRate = 48000;
    r->outputPreGain = r->masterVolume = r->lfeLevel = 1.0f;
  }
  SND_PublishMixerParams(records[0]);
  SND_PublishMixerParams(records[1]);
  EXPECT_EQ(records[0]->inUse, 0u);
  EXPECT_TRUE(SND_MixPass(out->samples));
  EXPECT_EQ(SND_CurrentMixerParams(), records[1]);
  SND_PublishMixerParams(records[2]);
  EXPECT_TRUE(SND_MixPass(out->samples));
  EXPECT_EQ(records[1]->inUse, 0u);
  EXPECT_EQ(SND_AcquireMixerParams(), records[0]);
}

}  // namespace

namespace {

// A pass over buses nothing wrote does no work and makes nothing but zeros; the reverb's tail
// after a sound rings on until it has died away (it is never cut while it can be heard), and a
// sound after a long silence comes out as it did the first time.
struct MixSilence : ::testing::Test {
  static constexpr int N = SND_MIX_BLOCK_FRAMES, C = SND_MIX_CHANNELS;
  std::unique_ptr<SndMixFrame> out = std::make_unique<SndMixFrame>();
  void SetUp() override {
    SND_InitVoicePool();
    SND_InitMixPass();
    SndMixerParams* p = SND_AcquireMixerParams();
    SND_GetDefaultReverbParams(&p->reverb);
    SND_SetReverbWordF(&p->reverb, SND_RV_WET, 1.0f);
    p->outputPreGain = p->masterVolume = p->lfeLevel = 1.0f;
    p->outputSampleRate = 48000;
    p->limiterDrive = 1.0f;
    p->limiterRelease = 0.001;
    p->limiterHold = 480;
    SND_PublishMixerParams(p);
  }
  // A 20 ms tone sent to the reverb and heard dry on the front pair, to its end.
  void Play() {
    SndMixerVoice* v = SND_AllocVoice();
    v->channels = 1;
    v->sourceRate = 48000;
    for (int i = 0; i < 960; i++) v->ring.samples[i] = int16_t(8000.0 * std::sin(0.06 * i));
    v->ring.writePos = 960;
    v->ring.buffered = 960;
    v->source.lastRequested = 1;  // all its data is in the ring
    v->source.primed = 1;
    SndVoiceMixParams* p = SND_AllocParams();
    p->settingsVersion = 1;
    p->extraLowPass = -1.0f;
    p->pitch = 1.0f;
    p->dryGains[0] = p->dryGains[1] = 0.5f;
    for (int c : {0, 1, 4, 5}) p->sendGains[c] = 0.5f;
    SND_SetFirstParams(v, p);
    v->state = SND_MIXER_VOICE_PLAYING;
  }
  // As the mixer thread runs one: a voice whose data ran out is finished first.
  float Pass() {
    SND_UpdateVoices();
    EXPECT_TRUE(SND_MixPass(out->samples));
    float peak = 0.0f;
    for (int i = 0; i < N * C; i++) peak = std::max(peak, std::fabs(out->samples[i]));
    return peak;
  }
  std::vector<float> Frames() const { return std::vector<float>(out->samples, out->samples + N * C); }
};

TEST_F(MixSilence, ATailRingsUntilItDiesAwayAndSilenceAfterItIsExactAndCostsNothing) {
  Play();
  std::vector<std::vector<float>> first;
  for (int pass = 0; pass < 4; pass++) {
    Pass();
    first.push_back(Frames());
  }
  // The tail: heard for a while after the tone, then below anything a sample can hold, then zeros.
  int lastHeard = -1;
  for (int pass = 0; pass < 3000; pass++) {
    const float peak = Pass();
    if (peak > 0.0f) {
      ASSERT_EQ(lastHeard, pass - 1) << "silence broken at pass " << pass << " by " << peak;
      lastHeard = pass;
    }
    if (peak > 0.0f && lastHeard > 200) {
      EXPECT_LT(peak, 1e-6f) << pass;
    }
  }
  EXPECT_GT(lastHeard, 10) << "the reverb's tail rings on after the tone";
  EXPECT_LT(lastHeard, 2900) << "and dies away";
  EXPECT_EQ(SND_MixPassBuses()->written, 0u) << "silence writes no bus";
  // The same tone again sounds as it did.
  SND_ReleaseAllVoices();
  Play();
  for (int pass = 0; pass < 4; pass++) {
    Pass();
    const std::vector<float> again = Frames();
    for (int i = 0; i < N * C; i++) ASSERT_NEAR(again[i], first[pass][i], 1e-6f) << "pass " << pass << " sample " << i;
  }
}

}  // namespace
