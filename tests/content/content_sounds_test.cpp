// The project's own sounds as the build writes them into its zones: the routing files and the
// driver globals of the first zone and the front end's aliases, read back, played through the
// request path and heard through the mixer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_mapzones.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "support/game_zones_fixture.h"
#include "database/db_zone_files.h"
#include "database/db_zonelist.h"
#include "platform/audio_device.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_alias.h"
#include "sound/snd_buses.h"
#include "sound/snd_disk_capture.h"
#include "sound/snd_init.h"
#include "sound/snd_request.h"
#include "sound/snd_script.h"
#include "sound/snd_update.h"
#include "sound/snd_voice.h"

namespace {

class ContentSounds : public GameZonesTest {
 protected:
  void SetUp() override {
    GameZonesTest::SetUp();
    Dvar_Init();
    LoadCodeZones();
  }
  void TearDown() override {
    SND_SetInitialisedForTest(false);
    SND_ResetSoundState(0);
    SND_ClearBusesAndGroups();
    GameZonesTest::TearDown();
    Dvar_Shutdown();
  }
};

}  // namespace

TEST_F(ContentSounds, ThePulseSoundsLoadOnTheUiBusAndPlay) {
  SND_RegisterSettings();
  SND_LoadDspBuses();
  SND_LoadVolModGroups();
  SND_ResetSoundState(1000);
  SND_SetInitialisedForTest(true);
  for (const char* name : {"ui_pulse_text_type", "ui_pulse_text_delete"}) {
    SCOPED_TRACE(name);
    SndAliasList* list = SND_FindAliasList(name);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    // Zone records lie at 4-byte boundaries: their fields are read through copies.
    const SndAlias* stored = &list->head[0];
    SndAlias alias;
    std::memcpy(&alias, stored, sizeof(alias));
    EXPECT_STREQ(alias.name, name);
    EXPECT_STREQ(SND_GetDspBusName(alias.dsp_bus), "ui");
    EXPECT_STREQ(SND_GetVolModGroupName(alias.vol_mod), "ui");
    EXPECT_NE(alias.flags & SND_ALIAS_2D, 0u);
    ASSERT_NE(alias.soundFile, nullptr);
    SndSoundFile file;
    std::memcpy(&file, alias.soundFile, sizeof(file));
    EXPECT_EQ(file.kind, SND_SOURCE_LOADED);
    ASSERT_NE(file.loaded, nullptr);
    LoadedSound sound;
    std::memcpy(&sound, file.loaded, sizeof(sound));
    EXPECT_EQ(sound.name, std::string(name) + "_tone");
    EXPECT_EQ(sound.location.kind, 0) << "a loaded sound ready to play";
    EXPECT_NE(sound.data.data, nullptr);
    EXPECT_GT(sound.data.dataSize, 0u);
    EXPECT_EQ(sound.data.dataSize % 2, 0u) << "16-bit samples";

    int voice = -1;
    SndPlayRequest r{};
    r.alias = r.blendAlias = stored;
    r.volume = r.pitch = 1.0f;
    r.timescaleWeight = 1.0f;
    r.groupId = -1;
    EXPECT_GT(SND_PlayAliasRequest(&r, &voice, 0), 0);
    ASSERT_GE(voice, 0);
    EXPECT_LT(voice, SND_FIRST_3D_VOICE) << "a 2-D voice";
    EXPECT_EQ(g_snd.voiceBus[voice], alias.dsp_bus);
  }
  EXPECT_GT(SND_PlayLocalSoundAliasByName(0, "ui_pulse_text_type", 1), 0) << "by the list's name, as the client plays it";
}

namespace {

// The typing pulse's tone as the content holds it: 960 frames of 1 kHz at 48000 Hz whose first
// sample is 0, the sum of its squared 16-bit samples and its 39 sign changes.
constexpr double kTypeToneSquares = 10735765000.0;
constexpr int kTypeToneFrames = 960;
constexpr int kTypeToneCrossings = 39;

}  // namespace

// The whole way a front-end sound goes: the pulse requested by its list's name, the client's
// sound frames, the mixer thread's passes through the decoder, the voice mixer and the master
// stage, and SDL's disk driver, whose file is read back.
TEST_F(ContentSounds, ThePulseIsHeardOnTheFrontPairAtItsLevel) {
  const std::string path = ::testing::TempDir() + "content_pulse_capture_" + std::to_string(getpid()) + ".raw";
  std::remove(path.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  SND_SetAudioBackend(nullptr);
  SND_SetMixerThreadEnabled(true);
  SND_Init();
  ASSERT_TRUE(SND_IsInitialised());
  ASSERT_TRUE(SND_DeviceIsOpen());
  const SndNegotiated fmt = *SND_DeviceFormat();
  ASSERT_EQ(fmt.rate, 48000u);
  ASSERT_GE(fmt.channels, 2);
  // Quiet frames first, so that the sound's start is found after them.
  for (int frame = 0; frame < 5; frame++) {
    SND_RunFrame(false);
    Sys_Sleep(10);
  }
  EXPECT_GT(SND_PlayLocalSoundAliasByName(0, "ui_pulse_text_type", 1), 0);
  for (int frame = 0; frame < 40; frame++) {
    SND_RunStartedVoices();
    SND_RunFrame(false);
    Sys_Sleep(10);
  }
  SND_Shutdown();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  sndtest::DiskCapture capture;
  ASSERT_TRUE(capture.Read(path, fmt.channels, fmt.integerOutput));
  const size_t frames = capture.Frames();
  size_t start = 0;
  while (start < frames && capture.At(start, 0) == 0.0) start++;
  ASSERT_LT(start, frames) << "nothing was heard in " << frames << " frames";
  size_t end = start;
  for (size_t i = start; i < frames; i++)
    if (capture.At(i, 0) != 0.0) end = i + 1;
  double energy = 0.0, others = 0.0, difference = 0.0;
  int crossings = 0;
  for (size_t i = 0; i < frames; i++) {
    const double left = capture.At(i, 0);
    energy += left * left;
    difference += std::fabs(left - capture.At(i, 1));
    for (int ch = 2; ch < capture.channels; ch++) others += capture.At(i, ch) * capture.At(i, ch);
    if (i > start && i < end && (capture.At(i - 1, 0) < 0.0) != (left < 0.0)) crossings++;
  }
  EXPECT_EQ(end - start, size_t(kTypeToneFrames - 1)) << "one 20 ms pulse, whole";
  EXPECT_NEAR(crossings, kTypeToneCrossings, 1) << "a 1 kHz tone";
  EXPECT_EQ(difference, 0.0) << "the speaker map gives both front speakers the same";
  EXPECT_EQ(others, 0.0) << "centre, LFE and surround stay silent";
  // Alias volume 0.8 × snd_effectsVolume 0.8; the "ui" group, the map, the dry level and the
  // driver globals' gains are 1.0.
  const double gain = 0.8 * 0.8;
  const double expected = kTypeToneSquares / (32767.0 * 32767.0) * gain * gain;
  EXPECT_NEAR(10.0 * std::log10(energy / expected), 0.0, 0.1) << "energy " << energy << ", expected " << expected;
}
