/*
 * Plays a 1 kHz tone on the front left channel through the master process and the device writer,
 * then reads back what SDL's disk driver captured and compares its level. Each pass updates the
 * device, waits for room, mixes into the shared mix frame and writes it, in that order. The device
 * is closed before the capture is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "sound/snd_disk_capture.h"
#include "platform/audio_device.h"
#include "sound/snd_mix_device_write.h"
#include "sound/snd_mix_master.h"

namespace {

constexpr int N = SND_MIX_BLOCK_FRAMES;

// The whole output end through SDL's disk driver: what the device received is read back.
TEST(SndMixOutputTest, ALeftToneReachesOnlyTheLeftChannelAtItsLevel) {
  const std::string path = sndtest::UseDiskDriver("snd_mix_capture");
  Dvar_Init();
  Dvar_RegisterBool(SND_HASH_LARGE_BUFFER, "", true, 0);
  SND_SetAudioBackend(nullptr);
  SND_DeviceOpen();
  ASSERT_TRUE(SND_DeviceIsOpen());
  const SndNegotiated fmt = *SND_DeviceFormat();
  ASSERT_EQ(fmt.rate, 48000u);

  auto buses = std::make_unique<SndMixBuses>();
  auto state = std::make_unique<SndMasterState>();
  SND_InitMasterState(state.get());
  SndMixerParams params{};
  params.outputPreGain = params.masterVolume = params.lfeLevel = 1.0f;
  // Uses the rate the device was opened with, so the master process produces the frames the writer
  // expects.
  params.outputSampleRate = SND_GetOutputSampleRate();
  const double amp = 0.5011872;  // -6 dB
  // 60 blocks of 10 ms give 600 ms of tone, well over the 200 ms measured.
  for (int pass = 0; pass < 60; pass++) {
    SND_DeviceUpdate();
    while (!SND_DeviceHasRoom()) SND_DeviceWait();
    *buses = {};
    for (int i = 0; i < N; i++)
      buses->main[i] = float(amp * std::sin(2.0 * M_PI * 1000.0 * (pass * N + i) / 48000.0));
    SND_MasterProcess(buses.get(), SND_GetMixFrame(), &params, state.get());
    SND_WriteDevice(SND_GetMixFrame());
  }
  SND_DeviceClose();
  SND_SetAudioBackend(nullptr);
  Dvar_Shutdown();

  sndtest::DiskCapture capture;
  ASSERT_TRUE(capture.Read(path, fmt.channels, fmt.integerOutput));
  const int d = fmt.channels;
  const size_t frames = capture.Frames();
  auto sample = [&](size_t frame, int ch) { return capture.At(frame, ch); };
  // Skips leading silence, including the tone's own first sample, which is sin(0).
  size_t start = 0;
  while (start < frames && sample(start, 0) == 0.0) start++;
  const size_t window = 9600;  // 200 ms, whole periods of 1 kHz
  ASSERT_GE(frames, start + window) << "captured " << frames << " frames";
  double sum = 0.0, others = 0.0;
  for (size_t i = start; i < start + window; i++) {
    sum += sample(i, 0) * sample(i, 0);
    for (int ch = 1; ch < d; ch++) others = std::fmax(others, std::fabs(sample(i, ch)));
  }
  // Front left goes to device channel 0 unchanged on every layout wider than mono.
  double level = d == 1 ? amp * 0.70794576 : amp;
  double rmsDb = 10.0 * std::log10(sum / double(window));
  // A sine's RMS is its peak over the square root of 2: -6 dB becomes about -9 dB, or -12 dB on a
  // mono device.
  double expectedDb = 20.0 * std::log10(level / std::sqrt(2.0));
  EXPECT_NEAR(rmsDb, expectedDb, 0.1);
  if (d > 2) {
    EXPECT_EQ(others, 0.0);
  }
}

}  // namespace
