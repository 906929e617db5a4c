/*
 * Checks the mixer's biquad filters and level meters by running known signals through them and
 * measuring what comes out. Parameters become coefficients in a stage, four stages form a chain,
 * and the chain is applied in place to a block with weights that blend its two alternatives. Tones
 * run over many blocks, with their phase carried on, so that the peak is read after the filter has
 * settled. Filter history and meter level live in the caller's structs between calls, which is why
 * several tests reuse one struct on purpose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/snd_mix_filter.h"

namespace {

constexpr int N = SND_MIX_BLOCK_FRAMES;
constexpr float RATE = 48000.0f;

// The record stores gain before frequency, while the arguments here put frequency first.
SndFilterParams Params(uint32_t type, float freq, float gain = 0.0f, float q = 1.0f) {
  return {type, gain, freq, q, 1};
}

// Peak of the last half block of a sine run through the stage for several blocks.
float SteadyPeak(SndFilterStage* stage, float hz) {
  float peak = 0.0f;
  SndFilterChain chain{};
  // Works on a copy, so the caller's stage keeps its clean history and can be measured again at
  // another frequency. The chain isn't set up from parameters, so anyActive has to be set by hand.
  chain.stages[0] = *stage;
  chain.anyActive = 1;
  SndFilterBlock block{};
  // Weight 1 gives the whole output to the first alternative, where the stage sits.
  block.weights[0] = 1.0f;
  block.weights[1] = 0.0f;
  for (int b = 0; b < 20; b++) {
    std::vector<float> x(2 * N);
    for (int i = 0; i < N; i++) x[i] = std::sin(2.0 * M_PI * hz * (b * N + i) / RATE);
    SND_ApplyFilterChain(&chain, &block, x.data(), N, 1);
    // Only the second half of the 20th block counts. Its 240 samples are half a period of 100 Hz,
    // the lowest tone used, and so still contain a peak.
    if (b == 19)
      for (int i = N / 2; i < N; i++) peak = std::fmax(peak, std::fabs(x[i]));
  }
  return peak;
}

TEST(SndMixFilterTest, BypassFrequenciesLeaveTheStageInactive) {
  struct Case {
    uint32_t type;
    float freq;
    float rate;
    bool active;
  };
  // Bypass starts at 20 kHz or at half the sample rate, whichever is lower: 12000 is already
  // enough at a rate of 24000, while 19999 at 48000 still filters.
  const Case cases[] = {
      {0, 20000.0f, 48000.0f, false}, {3, 21000.0f, 48000.0f, false},
      {0, 12000.0f, 24000.0f, false}, {0, 19999.0f, 48000.0f, true},
      {1, 20000.0f, 48000.0f, true},  // only low-pass and high shelf have the bypass
  };
  for (const Case& c : cases) {
    SndFilterStage stage{};
    SndFilterParams p = Params(c.type, c.freq);
    EXPECT_EQ(SND_CalcBiquad(&stage, &p, c.rate) != 0, c.active) << c.type << " " << c.freq;
  }
  SndFilterChain chain{};
  // Two bypassed stages and two disabled ones leave nothing active, so the block must come back
  // bit for bit, even with weights of one half.
  SndFilterParams four[4] = {Params(0, 20000.0f), Params(3, 30000.0f), {}, {}};
  SND_SetupFilterChain(&chain, four, RATE);
  EXPECT_EQ(chain.anyActive, 0);
  SndFilterBlock block{{}, {0.5f, 0.5f}};
  std::vector<float> x(N, 0.25f);
  SND_ApplyFilterChain(&chain, &block, x.data(), N, 1);
  for (float v : x) ASSERT_EQ(v, 0.25f);
}

TEST(SndMixFilterTest, PeakingAndLowPassHaveTheirCookbookResponse) {
  SndFilterStage stage{};
  SndFilterParams peak = Params(4, 1000.0f, 6.0f, 1.0f);
  ASSERT_TRUE(SND_CalcBiquad(&stage, &peak, RATE));
  EXPECT_NEAR(SteadyPeak(&stage, 1000.0f), std::pow(10.0, 6.0 / 20.0), 0.01);

  SndFilterStage lp{};
  SndFilterParams low = Params(0, 1000.0f);
  ASSERT_TRUE(SND_CalcBiquad(&lp, &low, RATE));
  // At Q 1 the gain at 100 Hz is about 1.005, within the tolerance. A decade above the cutoff a
  // second-order filter is down by about 40 dB, roughly 0.01.
  EXPECT_NEAR(SteadyPeak(&lp, 100.0f), 1.0f, 0.01f);
  EXPECT_LT(SteadyPeak(&lp, 10000.0f), 0.02f);
}

TEST(SndMixFilterTest, RecomputingKeepsHistoryOnlyForIdenticalParams) {
  SndFilterStage stage{};
  SndFilterParams p = Params(1, 500.0f);
  SND_CalcBiquad(&stage, &p, RATE);
  // A marker in the history shows whether a call cleared it. Clearing it for unchanged parameters
  // would break the signal at each recalculation.
  stage.history[0] = 0.75f;
  SND_CalcBiquad(&stage, &p, RATE);
  EXPECT_EQ(stage.history[0], 0.75f);
  p.q = 2.0f;
  SND_CalcBiquad(&stage, &p, RATE);
  EXPECT_EQ(stage.history[0], 0.0f);

  // A disabled stage keeps its coefficients; enabling it again recomputes.
  SndFilterChain chain{};
  SndFilterParams four[4] = {Params(1, 500.0f), {}, {}, {}};
  SND_SetupFilterChain(&chain, four, RATE);
  float b0 = chain.stages[0].b0;
  // Only the flag changes, so b0 has to survive while the chain reports nothing active.
  four[0].enabled = 0;
  SND_SetupFilterChain(&chain, four, RATE);
  EXPECT_EQ(chain.stages[0].b0, b0);
  EXPECT_EQ(uint8_t(chain.stages[0].enabled), 0);
  EXPECT_EQ(chain.anyActive, 0);
  four[0].enabled = 1;
  four[0].frequency = 800.0f;
  SND_SetupFilterChain(&chain, four, RATE);
  EXPECT_NE(chain.stages[0].b0, b0);
}

TEST(SndMixFilterTest, CrossfadeWeightsBlendFilteredAndDry) {
  // Peaking +6 dB at 1 kHz: a 1 kHz tone comes out in phase at 1.995.
  const float boosted = float(std::pow(10.0, 6.0 / 20.0));
  struct Case {
    float weight;
    bool onA;
    float peak;
  };
  // The weight is the first alternative's share and the second gets the rest, so weight 0 with the
  // filter on the second gives the full boost. At 0.5 the filtered and dry tones add in phase: 0.5
  // * 1.995 + 0.5 = 1.498.
  const Case cases[] = {
      {1.0f, true, boosted},  {0.5f, true, 0.5f * boosted + 0.5f}, {0.0f, true, 1.0f},
      {1.0f, false, 1.0f},    {0.0f, false, boosted},
  };
  for (const Case& c : cases) {
    SndFilterChain chain{};
    SndFilterParams four[4] = {};
    // Entries 0 and 1 belong to the first alternative, 2 and 3 to the second.
    four[c.onA ? 0 : 2] = Params(4, 1000.0f, 6.0f, 1.0f);
    SND_SetupFilterChain(&chain, four, RATE);
    SndFilterBlock block{{}, {c.weight, 0.0f}};
    float peak = 0.0f;
    for (int b = 0; b < 20; b++) {
      std::vector<float> x(N);
      for (int i = 0; i < N; i++) x[i] = std::sin(2.0 * M_PI * 1000.0 * (b * N + i) / RATE);
      SND_ApplyFilterChain(&chain, &block, x.data(), N, 1);
      if (b == 19)
        for (int i = 0; i < N; i++) peak = std::fmax(peak, std::fabs(x[i]));
    }
    EXPECT_NEAR(peak, c.peak, 0.01f) << c.weight << " " << c.onA;
  }
}

TEST(SndMixFilterTest, ExtraLowPassIsLimitedToNyquistAndRunsStereoPlanes) {
  SndBiquad a{}, b{};
  // The cutoff is limited to 20 kHz or half the rate, whichever is lower: 30000 acts as 20000 at
  // 48 kHz, and 20000 acts as 8000 at 16 kHz.
  SND_CalcLowPass(&a, 30000.0f, RATE);
  SND_CalcLowPass(&b, 20000.0f, RATE);
  EXPECT_EQ(a.b0, b.b0);
  SND_CalcLowPass(&a, 20000.0f, 16000.0f);
  SND_CalcLowPass(&b, 8000.0f, 16000.0f);
  EXPECT_EQ(a.a1, b.a1);

  SndBiquad lp{};
  SND_InitBiquad(&lp);
  SND_CalcLowPass(&lp, 1000.0f, RATE);
  std::vector<float> x(2 * N, 0.0f);  // DC on the right plane only
  for (int k = 0; k < 4; k++) {
    // The filter overwrites its input, so both planes are refilled for each block. An exact zero
    // on the left shows that the channels share no history.
    for (int i = 0; i < N; i++) x[i] = 0.0f, x[N + i] = 1.0f;
    SND_ApplyBiquad(&lp, x.data(), N, 2);
  }
  EXPECT_EQ(x[N - 1], 0.0f);
  EXPECT_NEAR(x[2 * N - 1], 1.0f, 1e-4f);
}

TEST(SndMixFilterTest, MeterRisesAtItsAttackAndFallsAtItsRelease) {
  SndLevelMeter meter{};
  // 60 ms of attack is 2880 samples from 0 to 1, so 1440 samples reach 0.5. 83 ms of release is
  // 3984 samples, so 1992 fall back to 0.5. The input is -1, so the meter must follow the
  // magnitude.
  SND_SetLevelMeterTimes(&meter, 60.0f, 83.0f, RATE);
  std::vector<float> full(2880, -1.0f);
  SND_MeterMono(&meter, full.data(), 1440);
  EXPECT_NEAR(meter.level, 0.5f, 1e-4f);
  SND_MeterMono(&meter, full.data(), 1440);
  EXPECT_NEAR(meter.level, 1.0f, 1e-4f);
  SND_MeterMono(&meter, full.data(), 100);
  EXPECT_LE(meter.level, 1.0f + 1e-6f);
  std::vector<float> silence(1992, 0.0f);
  SND_MeterMono(&meter, silence.data(), 1992);  // 41.5 ms of release
  EXPECT_NEAR(meter.level, 0.5f, 1e-3f);

  SndLevelMeter stereo{};
  SND_SetLevelMeterTimes(&stereo, 1.0f, 1.0f, RATE);
  std::vector<float> lr(2 * N, 0.0f);
  // Opposite signs would cancel in a plain sum. The expected level adds the two magnitudes, each
  // scaled by 0.70794576 (-3 dB).
  for (int i = 0; i < N; i++) lr[i] = 1.0f, lr[N + i] = -1.0f;
  SND_MeterStereo(&stereo, lr.data(), N);
  EXPECT_NEAR(stereo.level, 2.0f * 0.70794576f, 1e-5f);
}

}  // namespace
