#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/snd_mix_pass.h"
#include "sound/snd_mix_pool.h"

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
