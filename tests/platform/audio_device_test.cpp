#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "platform/audio_device.h"

namespace {

// A scripted endpoint: the mix format it reports, whether start works, and a removal flag.
struct FakeEndpoint {
  SndDeviceFormat format{SND_FORMAT_FLOAT, 0, 6, 32, 48000};
  bool startFails = false;
  bool lost = false;
  int starts = 0;
  int stops = 0;
  SndNegotiated started{};
};
FakeEndpoint g_fake;

const SndAudioBackend k_fakeBackend = {
    [](SndDeviceFormat* out) {
      *out = g_fake.format;
      return true;
    },
    [](const SndNegotiated* fmt) {
      g_fake.starts++;
      g_fake.started = *fmt;
      return !g_fake.startFails;
    },
    [] { g_fake.stops++; },
    [] {
      bool lost = g_fake.lost;
      g_fake.lost = false;
      return lost;
    },
};

struct AudioDevice : ::testing::Test {
  void SetUp() override {
    Dvar_Init();
    g_fake = FakeEndpoint{};
    SND_SetAudioBackend(&k_fakeBackend);
  }
  void TearDown() override {
    SND_DeviceClose();
    SND_SetAudioBackend(nullptr);
    Dvar_Shutdown();
  }
};

TEST_F(AudioDevice, NegotiationPicksTheRateAndSampleType) {
  struct Case {
    SndDeviceFormat mix;
    bool ok;
    uint32_t rate;
    bool converted, integer;
  };
  const Case cases[] = {
      {{SND_FORMAT_FLOAT, 0, 2, 32, 44100}, true, 48000, true, false},
      {{SND_FORMAT_FLOAT, 0, 2, 32, 48000}, true, 48000, false, false},
      {{SND_FORMAT_FLOAT, 0, 2, 32, 96000}, true, 96000, false, false},
      {{SND_FORMAT_FLOAT, 0, 2, 32, 176400}, true, 192000, true, false},
      {{SND_FORMAT_FLOAT, 0, 2, 32, 384000}, true, 192000, true, false},
      {{SND_FORMAT_PCM, 0, 2, 16, 48000}, true, 48000, false, true},
      {{SND_FORMAT_EXTENSIBLE, SND_FORMAT_PCM, 2, 16, 22050}, true, 48000, true, true},
      {{SND_FORMAT_EXTENSIBLE, SND_FORMAT_FLOAT, 8, 32, 48000}, true, 48000, false, false},
      {{SND_FORMAT_PCM, 0, 2, 24, 48000}, false, 0, false, false},
      {{SND_FORMAT_PCM, 0, 2, 32, 48000}, false, 0, false, false},
      {{SND_FORMAT_EXTENSIBLE, SND_FORMAT_PCM, 2, 32, 48000}, false, 0, false, false},
      {{SND_FORMAT_EXTENSIBLE, 7, 2, 32, 48000}, false, 0, false, false},
      {{SND_FORMAT_FLOAT, 0, 0, 32, 48000}, false, 0, false, false},
      {{SND_FORMAT_FLOAT, 0, 9, 32, 48000}, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SndNegotiated n{};
    ASSERT_EQ(SND_NegotiateFormat(&c.mix, false, &n), c.ok) << c.mix.rate << " " << c.mix.bits;
    if (!c.ok) continue;
    EXPECT_EQ(n.rate, c.rate) << c.mix.rate;
    EXPECT_EQ(n.converted, c.converted) << c.mix.rate;
    EXPECT_EQ(n.integerOutput, c.integer) << c.mix.tag;
    EXPECT_EQ(n.bufferMs, 20u);
  }
}

TEST_F(AudioDevice, OpeningPublishesTheChannelClass) {
  const std::pair<int, int> cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 6},
                                       {6, 6}, {7, 8}, {8, 8}};
  for (auto [channels, cls] : cases) {
    g_fake.format.channels = uint16_t(channels);
    SND_DeviceOpen();
    ASSERT_TRUE(SND_DeviceIsOpen());
    EXPECT_EQ(Dvar_GetIntByHash(SND_HASH_CHANNEL_CLASS), cls) << channels;
    SND_DeviceClose();
  }
  g_fake.format = {SND_FORMAT_PCM, 0, 2, 24, 48000};
  SND_DeviceOpen();
  EXPECT_FALSE(SND_DeviceIsOpen());
  EXPECT_EQ(g_fake.starts, 8);
  EXPECT_EQ(SND_GetOutputSampleRate(), 48000u);
  EXPECT_TRUE(SND_DeviceHasRoom());  // no device: the mixer keeps its pace without output
}

TEST_F(AudioDevice, ConversionAndTheLargeBufferAreRecorded) {
  Dvar_RegisterBool(SND_HASH_LARGE_BUFFER, "", true, 0);
  g_fake.format.rate = 44100;
  SND_DeviceOpen();
  ASSERT_TRUE(SND_DeviceIsOpen());
  EXPECT_EQ(g_fake.started.rate, 48000u);
  EXPECT_EQ(g_fake.started.bufferMs, 80u);
  EXPECT_TRUE(Dvar_GetBoolByHash(SND_HASH_RATE_CONVERTED));
  EXPECT_EQ(SND_GetOutputSampleRate(), 48000u);
}

TEST_F(AudioDevice, PaddingIsWhatTheCallbackHasNotDrained) {
  g_fake.format = {SND_FORMAT_FLOAT, 0, 2, 32, 48000};
  SND_DeviceOpen();
  ASSERT_TRUE(SND_DeviceIsOpen());
  // 20 ms of ring: two blocks fit, a third does not.
  for (int block = 0; block < 2; block++) {
    ASSERT_TRUE(SND_DeviceHasRoom());
    auto* out = static_cast<float*>(SND_DeviceGetBuffer(480));
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 960; i++) out[i] = float(block * 960 + i);
    SND_DeviceReleaseBuffer(480);
  }
  EXPECT_FALSE(SND_DeviceHasRoom());
  EXPECT_EQ(SND_DeviceGetBuffer(480), nullptr);

  // The callback reads in its own chunk sizes, in order, and pads with silence past the data.
  std::vector<float> got(2100, -1.0f);
  SND_DeviceReadRing(reinterpret_cast<uint8_t*>(got.data()), 300 * sizeof(float));
  EXPECT_FALSE(SND_DeviceHasRoom());
  SND_DeviceReadRing(reinterpret_cast<uint8_t*>(got.data() + 300), 660 * sizeof(float));
  EXPECT_TRUE(SND_DeviceHasRoom());
  SND_DeviceReadRing(reinterpret_cast<uint8_t*>(got.data() + 960), 1140 * sizeof(float));
  for (int i = 0; i < 2100; i++) ASSERT_EQ(got[i], i < 1920 ? float(i) : 0.0f) << i;

  // A block written past the ring's end wraps and reads back whole.
  for (int block = 0; block < 2; block++) {
    auto* out = static_cast<float*>(SND_DeviceGetBuffer(480));
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 960; i++) out[i] = float(10000 + block * 960 + i);
    SND_DeviceReleaseBuffer(480);
    std::vector<float> back(960);
    SND_DeviceReadRing(reinterpret_cast<uint8_t*>(back.data()), 960 * sizeof(float));
    for (int i = 0; i < 960; i++) ASSERT_EQ(back[i], float(10000 + block * 960 + i));
  }
}

TEST_F(AudioDevice, UnderrunsAreShortReadsOnceTheMixerHasWritten) {
  g_fake.format = {SND_FORMAT_FLOAT, 0, 2, 32, 48000};
  SND_DeviceOpen();
  ASSERT_TRUE(SND_DeviceIsOpen());
  std::vector<float> got(960);
  auto* bytes = reinterpret_cast<uint8_t*>(got.data());
  // Silence before the first block is the start, not a gap.
  SND_DeviceReadRing(bytes, 960 * sizeof(float));
  EXPECT_EQ(SND_GetDeviceUnderruns(), 0u);
  auto write = [] {
    auto* out = static_cast<float*>(SND_DeviceGetBuffer(480));
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 960; i++) out[i] = 1.0f;
    SND_DeviceReleaseBuffer(480);
  };
  write();
  SND_DeviceReadRing(bytes, 960 * sizeof(float));  // exactly what was written
  EXPECT_EQ(SND_GetDeviceUnderruns(), 0u);
  write();
  SND_DeviceReadRing(bytes, 500 * sizeof(float));
  SND_DeviceReadRing(bytes, 500 * sizeof(float));  // 40 samples short
  SND_DeviceReadRing(bytes, 100 * sizeof(float));  // nothing left
  EXPECT_EQ(SND_GetDeviceUnderruns(), 2u);
  // A new device starts a new count.
  ASSERT_TRUE(SND_DeviceReopen());
  EXPECT_EQ(SND_GetDeviceUnderruns(), 0u);
}

TEST_F(AudioDevice, RemovalReopensAndAFailedReopenIsRetriedEachPass) {
  SND_DeviceOpen();
  ASSERT_EQ(g_fake.starts, 1);
  SND_DeviceUpdate();
  EXPECT_EQ(g_fake.starts, 1);
  g_fake.lost = true;
  g_fake.format.channels = 2;
  SND_DeviceUpdate();
  EXPECT_EQ(g_fake.starts, 2);
  EXPECT_EQ(g_fake.stops, 1);
  EXPECT_EQ(SND_DeviceFormat()->channels, 2);

  g_fake.startFails = true;
  SND_DeviceSignalLost();
  SND_DeviceWait();  // the change wakes the wait and re-opens
  EXPECT_EQ(g_fake.starts, 3);
  EXPECT_FALSE(SND_DeviceIsOpen());
  SND_DeviceUpdate();
  EXPECT_EQ(g_fake.starts, 4);
  g_fake.startFails = false;
  SND_DeviceUpdate();
  EXPECT_TRUE(SND_DeviceIsOpen());
}

TEST_F(AudioDevice, WaitReturnsWhenWokenAndWhenTheCallbackStops) {
  SND_DeviceOpen();
  SND_WakeMixer();
  SND_DeviceWait();
  SND_DeviceWait();  // nothing drains the ring: the wait still comes back
  SUCCEED();
}

}  // namespace
