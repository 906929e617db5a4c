/*
 * Checks the last part of the mix, from the buses to samples in the device's layout. The master
 * process sums the buses, applies volume, low-frequency routing and the virtualizer, and converts
 * to the output rate; separate functions limit, map channels and convert to 16 bits. The buses are
 * planar, the output is interleaved. Delay lines, filter history and the resampler's seam live in
 * the master state, so tests that follow a signal over several passes keep one state and refill
 * the buses each time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/config/dvar.h"
#include "sound/snd_mix_device_write.h"
#include "sound/snd_mix_master.h"

namespace {

constexpr int N = SND_MIX_BLOCK_FRAMES;
constexpr int C = SND_MIX_CHANNELS;

// Unity gain throughout, with the remaining fields zero. The limiter stays out of the way with
// these values: sums above 100 pass unchanged below.
SndMixerParams PlainParams(uint32_t rate = 48000) {
  SndMixerParams p{};
  p.outputPreGain = 1.0f;
  p.masterVolume = 1.0f;
  p.outputSampleRate = rate;
  p.lfeLevel = 1.0f;
  return p;
}

struct Master : ::testing::Test {
  std::unique_ptr<SndMixBuses> buses = std::make_unique<SndMixBuses>();
  std::unique_ptr<SndMixFrame> out = std::make_unique<SndMixFrame>();
  std::unique_ptr<SndMasterState> state = std::make_unique<SndMasterState>();
  void SetUp() override {
    Dvar_Init();
    SND_InitMasterState(state.get());
  }
  void TearDown() override { Dvar_Shutdown(); }
  // Also resets the written flags. Later passes fill only the main bus and leave its flag at 0,
  // and it is heard all the same.
  void Clear() { *buses = {}; }
  float& Main(int ch, int i) { return buses->main[ch * N + i]; }
  float Out(int frame, int ch) { return out->samples[frame * C + ch]; }
};

TEST_F(Master, OutputFramesFollowTheDeviceRate) {
  // One block is 10 ms, so the count is rate / 100, held at 1920 for rates above 192000.
  const std::pair<uint32_t, int> cases[] = {
      {48000, 480}, {44100, 441}, {96000, 960}, {192000, 1920}, {8000, 80}, {400000, 1920}};
  for (auto [rate, frames] : cases) EXPECT_EQ(SND_OutputFrames(rate), frames) << rate;
}

TEST_F(Master, BusesSumAndPassUnchangedWithoutLfeWork) {
  SndMixerParams p = PlainParams();
  for (int ch = 0; ch < C; ch++) {
    Main(ch, 7) = float(ch + 1);
    buses->direct[ch * N + 7] = 10.0f;
    buses->send[ch * N + 7] = 100.0f;
  }
  buses->written = SND_BUS_MAIN | SND_BUS_DIRECT | SND_BUS_SEND;
  SND_MasterProcess(buses.get(), out->samples, &p, state.get());
  for (int ch = 0; ch < C; ch++) EXPECT_EQ(Out(7, ch), 111.0f + ch);
  EXPECT_EQ(Out(6, 0), 0.0f);

  Clear();
  p.lfeToMain = 0.5f;
  p.lfeLevel = 0.25f;
  p.masterVolume = 2.0f;
  Main(3, 0) = 1.0f;
  Main(2, 0) = 1.0f;
  SND_MasterProcess(buses.get(), out->samples, &p, state.get());
  // The low-frequency channel adds 1 * 0.5 * 2 = 1 to the fronts and surrounds but nothing to the
  // centre, which holds only its own 1 * 2. Its own output is 1 * 0.25 * 2 = 0.5.
  const float expected[C] = {1.0f, 1.0f, 2.0f, 0.5f, 1.0f, 1.0f};
  for (int ch = 0; ch < C; ch++) EXPECT_FLOAT_EQ(Out(0, ch), expected[ch]) << ch;
}

TEST_F(Master, VirtualizerFoldsSurroundLeftIntoTheFrontPair) {
  Dvar_RegisterBool(SND_HASH_VIRTUALIZE, "", true, 0);
  Dvar_RegisterInt(SND_HASH_SPEAKER_MODE, "", 50, 0, 100, 0);
  SndMixerParams p = PlainParams();
  std::vector<float> fl, fr, sl;
  // 40 passes are 0.4 s, long enough for the delays to fill and the low-pass to settle before the
  // last samples are compared.
  for (int pass = 0; pass < 40; pass++) {
    Clear();
    for (int i = 0; i < N; i++) Main(4, i) = 1.0f;  // DC from the first sample on
    SND_MasterProcess(buses.get(), out->samples, &p, state.get());
    for (int i = 0; i < N; i++) {
      fl.push_back(Out(i, 0));
      fr.push_back(Out(i, 1));
      sl.push_back(Out(i, 4));
    }
  }
  for (int i = 0; i < 384; i++) ASSERT_EQ(fl[i], 0.0f) << i;  // 8 ms late
  EXPECT_LT(fl[384], 0.0f);
  for (int i = 0; i < 768; i++) ASSERT_EQ(fr[i], 0.0f) << i;  // 16 ms late
  EXPECT_LT(fr[768], 0.0f);
  // A low-pass passes DC at unity: the inverted copies settle at their gains.
  EXPECT_NEAR(fl.back(), -0.9f, 1e-3f);
  EXPECT_NEAR(fr.back(), -0.31f, 1e-3f);
  for (float v : sl) ASSERT_EQ(v, 0.0f);
  // Outside mode 50 the surrounds pass through.
  Dvar_SetIntByHash(SND_HASH_SPEAKER_MODE, "", 2);
  Clear();
  Main(4, 0) = 1.0f;
  SND_MasterProcess(buses.get(), out->samples, &p, state.get());
  EXPECT_EQ(Out(0, 4), 1.0f);
}

TEST_F(Master, LimiterHoldsFullScaleAndReleasesAfterTheHold) {
  std::vector<float> block(N * C, 0.0f);
  for (int c = 0; c < C; c++) block[c] = 1.0f;
  block[100 * C] = 0.5f;
  SndLimiterState lim{};
  // Frame 0 is driven to 2.0, which lifts the envelope to 2.0, and dividing by it gives exactly
  // 1.0.
  SND_Limiter(2.0f, 0.001, 10, &lim, block.data());
  for (int c = 0; c < C; c++) EXPECT_EQ(block[c], 1.0f);
  // Held 10 frames from frame 0, then 0.001 per frame: 1.91 when frame 100 comes.
  EXPECT_NEAR(block[100 * C], 1.0f / 1.91f, 1e-5f);
  // The envelope drops after a frame has been scaled. Frames 10 to 479 make 470 steps by the end
  // of the block, while frame 100 sees only the 90 before it.
  EXPECT_NEAR(lim.envelope, 2.0 - 0.001 * 470, 1e-9);
  EXPECT_EQ(lim.hold, 0);

  SndLimiterState off{};
  block.assign(N * C, 3.0f);
  // A drive of 0.5 or NaN turns the limiter off altogether: 3.0 is neither scaled nor held to 1.
  SND_Limiter(0.5f, 0.001, 10, &off, block.data());
  SND_Limiter(NAN, 0.001, 10, &off, block.data());
  EXPECT_EQ(block[0], 3.0f);
}

TEST_F(Master, RateConversionRepeatsOrInterpolatesAcrossTheSeam) {
  SndMixerParams p = PlainParams(96000);
  Main(0, 0) = 1.0f;
  Main(0, 1) = 2.0f;
  SND_MasterProcess(buses.get(), out->samples, &p, state.get());
  // At twice the rate each input frame is simply repeated.
  const float doubled[] = {1, 1, 2, 2, 0};
  for (int f = 0; f < 5; f++) EXPECT_EQ(Out(f, 0), doubled[f]) << f;

  // A ramp rising 0.001 per input frame keeps an even step through every block and seam.
  p = PlainParams(44100);
  std::vector<float> ramp;
  for (int pass = 0; pass < 4; pass++) {
    Clear();
    for (int i = 0; i < N; i++) Main(0, i) = 0.001f * float(pass * N + i);
    SND_MasterProcess(buses.get(), out->samples, &p, state.get());
    for (int f = 0; f < 441; f++) ramp.push_back(Out(f, 0));
  }
  const float step = 0.001f * 48000.0f / 44100.0f;
  // Starts inside the second block, leaving out the first block and the seam after it. The seams
  // at 882 and 1323 are covered.
  for (size_t i = 442; i < ramp.size(); i++)
    ASSERT_NEAR(ramp[i] - ramp[i - 1], step, step * 0.05f) << i;
}

TEST(SndDeviceMapTest, MasterChannelsLandOnTheDeviceLayout) {
  const float m3 = 0.70794576f, m6 = 0.5011872f;
  struct Case {
    int device, mode, input;  // input: the one master channel set to 1.0
    std::vector<float> expected;
  };
  // m3 is -3 dB and m6 is -6 dB. The centre reaches a mono device by way of both fronts, each at
  // m6 and then folded at m3: 2 * 0.5011872 * 0.70794576 = 0.7096268.
  const Case cases[] = {
      {1, 0, 0, {m3}},
      {1, 0, 2, {0.7096268f}},
      {2, 1, 0, {m3, m3}},
      {6, 2, 4, {m3, 0, 0, 0, 0, 0}},
      {6, 2, 2, {m6, m6, 0, 0, 0, 0}},
      {8, 50, 5, {0, m3, 0, 0, 0, 0, 0, 0}},
      {6, 4, 4, {0, 0, 0, 0, 1, 0}},
      {6, 4, 3, {0, 0, 0, 0, 0, 0}},
      {6, 0, 3, {0, 0, 0, 1, 0, 0}},
      {8, 0, 4, {0, 0, 0, 0, m6, -m6, m6, m6}},
      {8, 6, 5, {0, 0, 0, 0, 0, 0, 0, 1}},
      // Devices narrower than their row: the surround pair takes the last two channels.
      {4, 0, 4, {0, 0, 1, 0}},
      {4, 0, 5, {0, 0, 0, 1}},
      {5, 0, 4, {0, 0, 0, 1, 0}},
      {7, 0, 5, {0, 0, 0, 0, 0, 0, 1}},
      {7, 0, 3, {0, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    float block[2 * C] = {};
    // Only the second frame carries signal. The first must come out as zeros over the 99 fill, so
    // unused outputs have to be written too.
    block[C + c.input] = 1.0f;
    std::vector<float> staging(2 * c.device, 99.0f);
    SND_MapDeviceFrames(block, 2, c.device, c.mode, staging.data());
    for (int d = 0; d < c.device; d++) {
      EXPECT_EQ(staging[d], 0.0f);
      EXPECT_NEAR(staging[c.device + d], c.expected[d], 1e-6f)
          << "device " << c.device << " mode " << c.mode << " input " << c.input << " ch " << d;
    }
  }
}

TEST(SndDeviceMapTest, SixteenBitOutputTruncatesAndSaturates) {
  const float in[] = {0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -2.0f, 1e9f, NAN};
  // The scale is 32767 and the fraction is cut towards zero: 0.5 gives 16383.5 and then 16383.
  // -1.0 gives -32767; only values beyond it reach -32768. NaN becomes 0.
  const int16_t expected[] = {16383, -16383, 32767, -32767, 32767, -32768, 32767, 0};
  int16_t out[8];
  SND_ConvertToInt16(in, 8, out);
  for (int i = 0; i < 8; i++) EXPECT_EQ(out[i], expected[i]) << in[i];
}

}  // namespace
