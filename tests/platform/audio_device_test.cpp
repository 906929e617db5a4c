#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "platform/audio_device.h"
#include "sound/snd_mix_master.h"
#include "sound/snd_output_state.h"
#include "sound/snd_voice.h"

namespace {

// A scripted endpoint: the mix format it reports, whether asking for it or starting works,
// and a removal flag.
struct FakeEndpoint {
  SndDeviceFormat format{SND_FORMAT_FLOAT, 0, 6, 32, 48000};
  bool formatFails = false;
  bool startFails = false;
  bool lost = false;
  int formats = 0;
  int starts = 0;
  int stops = 0;
  int rests = 0;
  int resumes = 0;
  SndNegotiated started{};
};
FakeEndpoint g_fake;

const SndAudioBackend k_fakeBackend = {
    [](SndDeviceFormat* out) {
      g_fake.formats++;
      *out = g_fake.format;
      return !g_fake.formatFails;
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
    [](char* device, size_t deviceSize, char* reason, size_t reasonSize) {
      std::snprintf(device, deviceSize, "hw:7 (fake)");
      std::snprintf(reason, reasonSize, "%s", g_fake.formatFails ? "no card" : "busy");
    },
    [](bool resting) { (resting ? g_fake.rests : g_fake.resumes)++; },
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

TEST_F(AudioDevice, RemovalReopensAndAFailedReopenWaitsForADeviceToBeAdded) {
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
  // No device: the passes go on without asking again, however many there are.
  g_fake.startFails = false;
  for (int pass = 0; pass < 500; pass++) SND_DeviceUpdate();
  EXPECT_EQ(g_fake.starts, 3);
  EXPECT_FALSE(SND_DeviceIsOpen());
  SND_DeviceSignalAdded();
  SND_DeviceUpdate();
  EXPECT_EQ(g_fake.starts, 4);
  EXPECT_TRUE(SND_DeviceIsOpen());
  SND_DeviceSignalAdded();  // another device while one is open changes nothing
  SND_DeviceUpdate();
  EXPECT_EQ(g_fake.starts, 4);
}

// Each way an open fails gives one line naming the device and the reason, once while sound
// stays off; an open that works ends it, and the next failure speaks again.
TEST_F(AudioDevice, SoundGoingOffIsReportedOnceWithTheDeviceAndTheReason) {
  struct Case {
    bool formatFails, startFails;
    SndDeviceFormat format;
    const char* reason;
  };
  const Case cases[] = {
      {true, false, {SND_FORMAT_FLOAT, 0, 6, 32, 48000}, "no card"},
      {false, true, {SND_FORMAT_FLOAT, 0, 6, 32, 48000}, "busy"},
      {false, false, {SND_FORMAT_PCM, 0, 2, 24, 48000}, "2 channels, 24 bits a sample, 48000 Hz"},
  };
  for (const Case& c : cases) {
    g_fake = FakeEndpoint{};
    g_fake.formatFails = c.formatFails;
    g_fake.startFails = c.startFails;
    g_fake.format = c.format;
    ::testing::internal::CaptureStderr();
    SND_DeviceOpen();
    const bool open = SND_DeviceIsOpen();
    const uint32_t attempts = SND_GetDeviceOpenAttempts();
    SND_DeviceSignalAdded();
    SND_DeviceUpdate();  // tried again, still failing: nothing more is printed
    const uint32_t retried = SND_GetDeviceOpenAttempts();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(open);
    const std::string text = SND_GetDeviceOffText();
    EXPECT_EQ(printed, text + "\n");
    EXPECT_EQ(text.rfind("Sound off: \"hw:7 (fake)\" did not open: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(retried, attempts + 1);
    g_fake = FakeEndpoint{};
    SND_DeviceSignalAdded();
    SND_DeviceUpdate();
    ASSERT_TRUE(SND_DeviceIsOpen());
    EXPECT_STREQ(SND_GetDeviceOffText(), "");
    SND_DeviceClose();
  }
}

// What a movie mixes with: the output gain (snd_volume), snd_movieVolume, the open device's
// channels and the speaker settings, and whether the output changed since the player looked.
TEST_F(AudioDevice, MoviesReadTheOutputGainTheirVolumeTheDevicesChannelsAndItsChanges) {
  const float master = g_snd.driver.master;
  g_snd.driver.master = 1.0f;
  Dvar_RegisterFloat(0x24767A95, "", 0.5f, 0.0f, 1.0f, 0);  // snd_volume
  Dvar_RegisterFloat(0x3D41228E, "", 1.25f, 0.0f, 3.0f, 0);  // snd_movieVolume
  Dvar* mode = Dvar_RegisterInt(SND_HASH_SPEAKER_MODE, "", 0, 0, 100, 0);
  SndOutputState s = SND_GetOutputState();
  EXPECT_FLOAT_EQ(s.masterVolume, 0.5f);
  EXPECT_FLOAT_EQ(s.cinematicVolume, 1.25f);
  EXPECT_EQ(s.speakerCount, 2) << "no device: a pair";
  EXPECT_EQ(s.deviceChanged, 0);
  g_fake.format.channels = 8;
  SND_DeviceOpen();
  ASSERT_TRUE(SND_DeviceIsOpen());
  s = SND_GetOutputState();
  EXPECT_EQ(s.speakerCount, 8);
  EXPECT_EQ(s.speakerOverride[0], 0);
  EXPECT_EQ(s.speakerOverride[1], 8) << "the device's channel class";
  EXPECT_EQ(s.deviceChanged, 0) << "the first device is no change";
  Dvar_SetInt(mode, 4);
  EXPECT_EQ(SND_GetOutputState().speakerOverride[0], 4);
  // A device lost, then another one opened in its place: each a change, taken once.
  g_fake.lost = true;
  g_fake.format.channels = 2;
  SND_DeviceUpdate();
  s = SND_GetOutputState();
  EXPECT_EQ(s.deviceChanged, 1);
  EXPECT_EQ(s.speakerCount, 2);
  EXPECT_TRUE(SND_TakeDefaultDeviceChanged());
  EXPECT_FALSE(SND_TakeDefaultDeviceChanged());
  EXPECT_EQ(SND_GetOutputState().deviceChanged, 0);
  g_snd.driver.master = master;
}

TEST_F(AudioDevice, WaitReturnsWhenWokenAndWhenTheCallbackStops) {
  SND_DeviceOpen();
  SND_WakeMixer();
  SND_DeviceWait();
  SND_DeviceWait();  // nothing drains the ring: the wait still comes back
  SUCCEED();
}

// A mixer with nothing live rests the device and sleeps, with no time-out, until woken; the
// device is read again before the rest returns. Work found once the rest shows ends it at once,
// and a wake that came before it is not lost.
TEST_F(AudioDevice, ARestSleepsUntilWokenAndResumesTheDevice) {
  SND_DeviceOpen();
  ASSERT_TRUE(SND_DeviceIsOpen());
  std::thread mixer([] { SND_DeviceRest([] { return true; }); });
  while (g_fake.rests == 0) std::this_thread::yield();
  EXPECT_TRUE(SND_IsDeviceResting());
  EXPECT_EQ(g_fake.resumes, 0);
  SND_WakeMixer();
  mixer.join();
  EXPECT_EQ(g_fake.resumes, 1);
  EXPECT_FALSE(SND_IsDeviceResting());

  SND_DeviceRest([] { return false; });  // a voice was claimed meanwhile
  SND_WakeMixer();
  SND_DeviceRest([] { return true; });  // woken before it slept
  EXPECT_EQ(g_fake.rests, 1);
  EXPECT_EQ(g_fake.resumes, 1);
  EXPECT_FALSE(SND_IsDeviceResting());
}

}  // namespace
