/*
 * Checks the mixer's sample loops on short buffers: gain ramps, 16-bit conversion, scaling,
 * adding, crossfading and interleaving. Destinations are mostly filled with a marker value first,
 * so a test sees both what was written and where writing stopped. That matters because several
 * loops round their count to whole blocks, some down and some up, and a caller's buffer has to
 * allow for it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sound/snd_mix_kernels.h"

namespace {

constexpr int N = SND_MIX_BLOCK_FRAMES;

TEST(SndMixKernelsTest, ARampGoesFromTheOldGainToTheNewAcrossTheBlock) {
  std::vector<float> src(N, 1.0f), dst(N, 0.0f);
  // The source is all ones, so the output is the gain itself: 0.5 * i / 479, which reaches the new
  // gain on the block's last sample.
  SND_MixRampLane(0.0f, 0.5f, src.data(), dst.data());
  EXPECT_EQ(dst[0], 0.0f);
  EXPECT_FLOAT_EQ(dst[N - 1], 0.5f);
  EXPECT_NEAR(dst[240], 0.5f * 240.0f / 479.0f, 1e-6f);
}

TEST(SndMixKernelsTest, SilentLanesAreSkippedAndStereoUsesTheSecondGainHalf) {
  constexpr int lanes = 3;
  std::vector<float> src(2 * N), dst(lanes * N, 7.0f);
  for (int i = 0; i < N; i++) {
    src[i] = 1.0f;
    src[N + i] = 2.0f;
  }
  // Gains of 1e-5 count as silence. Mixed in, they would visibly change a 7.0.
  const float silent[2 * lanes] = {1e-5f, 0.0f, 1e-5f, 1e-5f, 0.0f, 1e-5f};
  SND_MixRampStereo(N, lanes, src.data(), dst.data(), silent, silent);
  for (float v : dst) ASSERT_EQ(v, 7.0f);

  // Lane 1 hears only the right source channel at a steady 0.25.
  const float gains[2 * lanes] = {0, 0, 0, 0, 0.25f, 0};
  // Gain index 4 is lanes + 1, lane 1 in the right channel's half: 7 + 2 * 0.25 = 7.5.
  SND_MixRampStereo(N, lanes, src.data(), dst.data(), gains, gains);
  EXPECT_EQ(dst[0], 7.0f);
  EXPECT_FLOAT_EQ(dst[N + 100], 7.5f);
  EXPECT_EQ(dst[2 * N + 100], 7.0f);
}

TEST(SndMixKernelsTest, SixteenBitConversionInWholeBlocks) {
  struct Case {
    int16_t in;
    float out;
  };
  // The divisor is 32767, so full positive scale is exactly 1 and -32768 goes slightly past -1.
  const Case cases[] = {{-32768, -1.0000305f}, {32767, 1.0f}, {0, 0.0f}, {16384, 0.50001526f}};
  for (const Case& c : cases) {
    int16_t src[8];
    float dst[8];
    for (int16_t& s : src) s = c.in;
    SND_Int16ToFloat(8, src, dst);
    EXPECT_FLOAT_EQ(dst[7], c.out) << c.in;
  }
  int16_t src[12] = {};
  float dst[12];
  for (float& d : dst) d = 9.0f;
  // Twelve samples are one whole block of eight; the last four are not converted.
  SND_Int16ToFloat(12, src, dst);
  EXPECT_EQ(dst[7], 0.0f);
  for (int i = 8; i < 12; i++) EXPECT_EQ(dst[i], 9.0f);

  int16_t stereo[12] = {32767, -32767, 32767, -32767, 32767, -32767,
                        32767, -32767, 32767, -32767, 32767, -32767};
  float left[6] = {9, 9, 9, 9, 9, 9}, right[6] = {9, 9, 9, 9, 9, 9};
  SND_Int16StereoToFloat(6, stereo, left, right);
  EXPECT_EQ(left[3], 1.0f);
  EXPECT_EQ(right[3], -1.0f);
  EXPECT_EQ(left[4], 9.0f);
  EXPECT_EQ(right[5], 9.0f);
}

TEST(SndMixKernelsTest, ScalingAddingAndCrossfadingRoundTheirCounts) {
  std::vector<float> buf(64, 1.0f);
  // Rounds down: 40 scales 32 samples. SND_ScaleSamples below rounds up, 5 to 8, and
  // SND_AddSamples takes 1 to 4.
  SND_ScaleBlocks(40, 2.0f, buf.data());
  EXPECT_EQ(buf[31], 2.0f);
  EXPECT_EQ(buf[32], 1.0f);
  SND_ScaleSamples(5, 3.0f, buf.data() + 32);
  EXPECT_EQ(buf[39], 3.0f);
  EXPECT_EQ(buf[40], 1.0f);

  std::vector<float> src(8, 0.5f), dst(8, 1.0f);
  SND_AddSamples(1, src.data(), dst.data());
  EXPECT_EQ(dst[3], 1.5f);
  EXPECT_EQ(dst[4], 1.0f);

  std::vector<float> a(32, 1.0f), b(32, 3.0f), w(32, 0.25f), out(32, -1.0f);
  SND_Crossfade(a.data(), b.data(), w.data(), out.data(), 0);
  EXPECT_EQ(out[0], -1.0f);
  // A count of 3 writes 16 samples. The weight is b's share: 0.75 * 1 + 0.25 * 3 = 1.5.
  SND_Crossfade(a.data(), b.data(), w.data(), out.data(), 3);
  EXPECT_EQ(out[15], 1.5f);
  EXPECT_EQ(out[16], -1.0f);
}

TEST(SndMixKernelsTest, InterleaveTakesEachChannelsPlane) {
  const float planar[6] = {1, 2, 3, 10, 20, 30};
  float out[6];
  SND_Interleave(2, 3, planar, out);
  const float expected[6] = {1, 10, 2, 20, 3, 30};
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], expected[i]);
}

}  // namespace
