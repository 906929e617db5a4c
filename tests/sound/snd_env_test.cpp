// The sound environment as the voices meet it: bus filters and filter modes from the sound
// table, mute devices, and virtual voices that keep a sound's time and bring it back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "database/db_stringtable.h"
#include "sound/engine/snd_output.h"
#include "sound/env/snd_filters.h"
#include "sound/env/snd_mute.h"
#include "sound/snd_helpers.h"
#include "sound/snd_request.h"
#include "sound/snd_speaker_map.h"
#include "sound/snd_update.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_virtual.h"
#include "sound/snd_voice_start.h"

namespace {

using sndtest::SndPlayTest;

// Fixture for bus filters and filter modes. It replaces the buses and groups with a small known
// set, so tests can name a bus by its row: default is 0, fx is 1 and music is 2.
class SndFilterTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    SND_ClearBusesAndGroups();
    SND_ParseDspBuses("name,voices,policy\ndefault,,\nfx,,\nmusic,,\n", "buses.csv");
    SND_ParseVolModGroups("default,1\n", "groups.def");
  }
  void AddDefaultsTable(const char* csv) { sndtest::AddStringTable(csv, SND_DEFAULTS_TABLE); }
  // A voice of the "fx" bus (1) whose settings the output engine keeps.
  int FxVoice() {
    // The voice's fields are written directly rather than by playing the alias, so the filter
    // update can be checked without a running mixer.
    SndAlias& a = Alias("filtered", SND_ALIAS_2D);
    a.dsp_bus = 1;
    const int v = 3;
    g_snd.voices[v].state = SND_VOICE_PLAYING;
    g_snd.voices[v].alias = &a;
    g_snd.voices[v].entityNumber = SND_NO_ENTITY;
    return v;
  }
  static const SndVoiceMixSettings& Settings(int v) { return *SND_GetVoiceMixSettings(v); }
};

TEST_F(SndFilterTest, WithoutTheDefaultsTableThePainAndUnderwaterModesAreEmpty) {
  SND_InitBusFilters();
  EXPECT_EQ(SND_GetFilterMode(SND_FILTER_MODE_PAINVISION)->count, 0u) << "no built-in entry either";
  EXPECT_EQ(SND_GetFilterMode(SND_FILTER_MODE_UNDERWATER)->count, 0u);
  // The arguments are the bus, the filter set (0 for A, 1 for B) and the stage. A voice's filters
  // array holds them at 2 * set + stage, so B of stage 1 is filters[3].
  const SndFilterParams* f = SND_GetBusFilter(1, 1, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->frequency, 20000.0f);
  EXPECT_EQ(f->enabled, 0u);
  // A bus or set outside the range gives null rather than a default filter, so callers with an
  // unchecked index must test the result.
  EXPECT_EQ(SND_GetBusFilter(32, 0, 0), nullptr);
  EXPECT_EQ(SND_GetBusFilter(0, 2, 0), nullptr);
}

TEST_F(SndFilterTest, ModeRowsAreReadFromTheFilterNamesSection) {
  // The columns are mode, bus, type, frequency, gain and q. Of the five underwater rows only one
  // counts: the others lie outside the section, name an unknown bus, or say "all" too late. The
  // section keyword is matched in either case, as the lower-case tables of the other tests show.
  AddDefaultsTable(
      "dynamic_component,x\n"
      "underwater,fx,lowpass,1,1,1\n"  // before the section: not read
      "FILTER_NAMES\n"
      "underwater,fx,lowpass,800,-3,0.7\n"
      "underwater,all,highpass,100,0,1\n"  // "all" after the first row: ignored
      "underwater,nosuchbus,lowpass,100,0,1\n"
      "mute_device,all,BELL,2000,-6,2\n"
      "mute_device,fx,shelf,500,0,1\n"
      "zone_names\n"
      "underwater,music,lowpass,300,0,1\n");
  SND_InitBusFilters();
  const SndFilterMode* under = SND_GetFilterMode(SND_FILTER_MODE_UNDERWATER);
  ASSERT_EQ(under->count, 1u);
  EXPECT_EQ(under->buses[0], 1u);
  // The second index is the stage: a row from the table fills stage 1 and leaves stage 0 disabled.
  const SndFilterParams& f = under->entries[0][1];
  EXPECT_EQ(f.type, 0u);
  EXPECT_EQ(f.frequency, 800.0f);
  EXPECT_EQ(f.gain, -3.0f);
  EXPECT_FLOAT_EQ(f.q, 0.7f);
  EXPECT_EQ(f.enabled, 1u);
  EXPECT_EQ(under->entries[0][0].enabled, 0u) << "the stage-0 filter stays as it was";
  const SndFilterMode* mute = SND_GetFilterMode(SND_FILTER_MODE_MUTE_DEVICE);
  ASSERT_EQ(mute->count, 2u);
  EXPECT_EQ(mute->buses[0], SND_FILTER_ALL_BUSES);
  EXPECT_EQ(mute->entries[0][1].type, 4u) << "a bell whatever its case";
  EXPECT_EQ(mute->entries[1][1].type, 6u) << "an unknown type";
  const SndFilterMode* pain = SND_GetFilterMode(SND_FILTER_MODE_PAINVISION);
  // The built-in entry stands in only when the table exists but has no painvision rows; with no
  // table at all the mode stays empty.
  ASSERT_EQ(pain->count, 1u) << "no painvision rows: the built-in entry";
  EXPECT_EQ(pain->buses[0], 0u) << "on the default bus";
  EXPECT_EQ(pain->entries[0][0].type, 3u);
  EXPECT_EQ(pain->entries[0][0].gain, -12.0f);
  EXPECT_EQ(pain->entries[0][1].type, 2u);
  EXPECT_EQ(pain->entries[0][1].frequency, 1000.0f);
  // Bus 2 is music, whose only row comes after zone_names.
  for (uint32_t e = 0; e < under->count; e++) EXPECT_NE(under->buses[e], 2u) << "rows past the next keyword";
}

TEST_F(SndFilterTest, AModeStopsReadingAtEightEntries) {
  std::string csv = "filter_names\n";
  // Repeated rows for one bus are not merged; each takes an entry. The frequencies run from 100 to
  // 1000, so entry 7 holds the eighth row, 800, and the rows for 900 and 1000 are dropped.
  for (int i = 0; i < 10; i++) csv += "underwater,fx,lowpass," + std::to_string(100 * (i + 1)) + ",0,1\n";
  AddDefaultsTable(csv.c_str());
  SND_InitBusFilters();
  const SndFilterMode* under = SND_GetFilterMode(SND_FILTER_MODE_UNDERWATER);
  ASSERT_EQ(under->count, 8u);
  EXPECT_EQ(under->entries[7][1].frequency, 800.0f);
}

TEST_F(SndFilterTest, AVoiceTakesItsBusFiltersGatedByOcclusionAndTheEnvironmentSetting) {
  SND_InitBusFilters();
  const int v = FxVoice();
  // Set A of the fx bus gets a stage-1 filter at 300 and a stage-0 filter at 900. Only the first
  // should reach the voice, since the voice is not occluded.
  SND_SetBusFilter(1, 0, 1, 1, 0.0f, 300.0f, 1.0f);
  SND_SetBusFilter(1, 0, 0, 0, 0.0f, 900.0f, 1.0f);
  // The blend becomes the weight of stage 1; the weight of stage 0 stays with occlusion.
  SND_SetFilterBlend(0.25f);
  SND_UpdateVoiceFilters(v, 1, 1200.0f);
  EXPECT_EQ(Settings(v).filters[1].frequency, 300.0f);
  // Only the low byte of enabled is compared; the upper bytes are not part of what the test
  // promises.
  EXPECT_EQ(Settings(v).filters[1].enabled & 0xFF, 1u);
  EXPECT_EQ(Settings(v).filters[0].enabled & 0xFF, 0u) << "no occlusion, no stage-0 filter";
  EXPECT_EQ(Settings(v).weights[0], 0.0f);
  EXPECT_EQ(Settings(v).weights[1], 0.25f);
  EXPECT_EQ(Settings(v).extraLowPass, 1200.0f);
  SetBool(SND_DVAR_ENVIRONMENT_FILTER, false);
  SND_UpdateVoiceFilters(v, 1, -1.0f);
  EXPECT_EQ(Settings(v).filters[1].enabled & 0xFF, 0u);
  SetBool(SND_DVAR_ENVIRONMENT_FILTER, true);
  SND_DisableBusFilter(1, 0, 1);
  SND_UpdateVoiceFilters(v, 1, -1.0f);
  EXPECT_EQ(Settings(v).filters[1].enabled & 0xFF, 0u);
  // Enabled again first, since the line above left it disabled and the check after
  // SND_StopEverything would otherwise prove nothing.
  SND_SetBusFilter(1, 0, 1, 1, 0.0f, 300.0f, 1.0f);
  SND_StopEverything();
  EXPECT_EQ(SND_GetBusFilter(1, 0, 1)->enabled, 0u) << "stopping everything disables the bus filters";
}

TEST_F(SndFilterTest, UnderwaterFadesInOverHalfASecondAndOutOverATenth) {
  AddDefaultsTable("filter_names\nunderwater,fx,lowpass,800,0,1\n");
  SND_InitBusFilters();
  const int v = FxVoice();
  const SndFilterMode* under = SND_GetFilterMode(SND_FILTER_MODE_UNDERWATER);
  // The mode flags just the buses it has entries for, here fx alone.
  SND_StartUnderwater();
  EXPECT_EQ(under->busFlags[1], 1u);
  EXPECT_EQ(under->busFlags[0], 0u);
  // Fading in takes 500 ms, so 250 ms reaches 0.5 and the second 250 ms reaches 1.
  SND_UpdateFilterModes(250.0f);
  EXPECT_FLOAT_EQ(under->fade.current, 0.5f);
  SND_UpdateVoiceFilters(v, 1, -1.0f);
  EXPECT_EQ(Settings(v).filters[3].frequency, 800.0f) << "stage 1 B is the mode's filter";
  EXPECT_FLOAT_EQ(Settings(v).weights[1], 0.5f);
  SND_UpdateFilterModes(250.0f);
  SND_StopUnderwater();
  // Fading out takes 100 ms, so 50 ms brings the level from 1 down to 0.5.
  SND_UpdateFilterModes(50.0f);
  EXPECT_FLOAT_EQ(under->fade.current, 0.5f);
  EXPECT_EQ(under->busFlags[1], 1u) << "the flags stay while it fades";
  // The bus flags are dropped on the update that brings the fade to 0, not when the stop is asked
  // for; clearing them earlier would cut the filter off in mid-fade.
  SND_UpdateFilterModes(50.0f);
  EXPECT_EQ(under->fade.current, 0.0f);
  EXPECT_EQ(under->busFlags[1], 0u);
  SND_UpdateVoiceFilters(v, 1, -1.0f);
  EXPECT_EQ(Settings(v).weights[1], 0.0f);
}

TEST_F(SndFilterTest, PainvisionIsLoadedButNeverTakesEffect) {
  // The frequency 500 appears in no other row, so finding it on the voice could only mean that
  // painvision was applied.
  AddDefaultsTable("filter_names\npainvision,fx,lowpass,500,0,1\n");
  SND_InitBusFilters();
  const int v = FxVoice();
  SND_StartUnderwater();
  // One second is longer than the underwater fade, so a slow fade cannot be the reason that
  // nothing shows.
  SND_UpdateFilterModes(1000.0f);
  SND_UpdateVoiceFilters(v, 1, -1.0f);
  EXPECT_EQ(SND_GetFilterMode(SND_FILTER_MODE_PAINVISION)->count, 1u);
  EXPECT_NE(Settings(v).filters[3].frequency, 500.0f);
}

// Fixture for mute devices. The listener starts 100000 units away, so that its own distance to a
// device adds nothing until a test moves it near.
class SndMuteTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    const float far[3] = {1e5f, 0.0f, 0.0f}, axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, still[3] = {};
    SND_SetListener(0, 0, far, axis, still);
    SND_InitMuteDevices();
  }
  // A voice at x on the world's mute device (the world's origin is 0).
  float AmountAt(float x, uint32_t flags = 0) {
    // Voice 40 is filled in by hand and updated once per call, so each result depends only on x,
    // the flags and the devices as they stand.
    SndAlias& a = Alias("muted", flags);
    SndVoice& v = g_snd.voices[40];
    v.state = SND_VOICE_PLAYING;
    v.alias = &a;
    v.origin[0] = x;
    SND_UpdateVoiceMuteAmount(40);
    return SND_GetVoiceMuteAmount(40);
  }
};

TEST_F(SndMuteTest, TheAmountIsFullInsideFallsLinearlyInSquaredDistanceAndEndsAtTheOuterRadius) {
  EXPECT_EQ(AmountAt(0.0f), 0.0f) << "no device";
  SND_AddMuteDevice(SND_WORLD_ENTITY, 100.0f, 200.0f, 0);
  // A device takes effect at an update, not when it is added. With a fade time of 0, a single
  // millisecond brings it to full.
  SND_UpdateMuteDevices(1.0f);
  struct Case {
    float x, amount;
  };
  // Between the radii the amount is 1 - (d² - 100²) / (200² - 100²). At 150 that is 1 - 12500 /
  // 30000, about 0.583; a fall linear in distance would give 0.5 there. At 199 it is about 0.013,
  // and at 200 exactly 0.
  const Case cases[] = {{0.0f, 1.0f}, {100.0f, 1.0f}, {150.0f, 1.0f - 12500.0f / 30000.0f}, {199.0f, 1.0f - 29601.0f / 30000.0f},
                        {200.0f, 0.0f}, {500.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(AmountAt(c.x), c.amount) << "at " << c.x;
  // The voice's origin is right on the device, yet the result is 0, because the listener is still
  // far off.
  EXPECT_EQ(AmountAt(0.0f, SND_ALIAS_2D), 0.0f) << "a 2-D voice counts only the listener's distance";
  // Fifty units is within the inner radius of 100, so a 2-D voice gets the full amount whatever
  // its own origin.
  const float near[3] = {50.0f, 0.0f, 0.0f}, axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, still[3] = {};
  SND_SetListener(0, 0, near, axis, still);
  EXPECT_EQ(AmountAt(5000.0f, SND_ALIAS_2D), 1.0f) << "a listener inside hears everything damped";
}

TEST_F(SndMuteTest, ARemovedDeviceFadesOutWhereItWasAndANineteenthIsIgnored) {
  // One add more than there is room for; the count must stop at the limit.
  for (int i = 0; i < SND_MAX_MUTE_DEVICES + 1; i++) SND_AddMuteDevice(static_cast<uint16_t>(100 + i), 10.0f, 20.0f, 0);
  EXPECT_EQ(SND_GetMuteDeviceCount(), SND_MAX_MUTE_DEVICES);
  SND_InitMuteDevices();
  SND_AddMuteDevice(SND_WORLD_ENTITY, 100.0f, 200.0f, 0);
  SND_UpdateMuteDevices(1.0f);
  // Removal starts a fade over 100 ms and detaches the device from its entity at once, so it stays
  // at its last position and no longer follows anything.
  SND_RemoveMuteDevice(SND_WORLD_ENTITY, 100);
  EXPECT_EQ(SND_GetMuteDevice(0)->entity, SND_MUTE_DEVICE_DETACHED);
  // Half of the 100 ms leaves half of the amount; the next 50 ms ends the fade and frees the slot.
  SND_UpdateMuteDevices(50.0f);
  EXPECT_FLOAT_EQ(AmountAt(0.0f), 0.5f) << "still damping while it fades";
  SND_UpdateMuteDevices(50.0f);
  EXPECT_EQ(SND_GetMuteDeviceCount(), 0);
  EXPECT_EQ(AmountAt(0.0f), 0.0f);
}

TEST_F(SndMuteTest, ANewDeviceFadesInFromSilenceInASlotAnotherLeft) {
  SND_AddMuteDevice(7, 100.0f, 200.0f, 0);
  SND_AddMuteDevice(SND_WORLD_ENTITY, 100.0f, 200.0f, 0);
  SND_UpdateMuteDevices(1.0f);
  SND_RemoveMuteDevice(7, 0);
  SND_UpdateMuteDevices(1.0f);  // gone; the world's device moved down, its old slot keeps a copy
  ASSERT_EQ(SND_GetMuteDeviceCount(), 1);
  SND_AddMuteDevice(8, 100.0f, 200.0f, 100);
  // Slot 1 still holds the world device's copy with its fade at full, so adding must reset the
  // fade; otherwise the new device would start at full strength.
  EXPECT_EQ(SND_GetMuteDevice(1)->fade.current, 0.0f);
  SND_UpdateMuteDevices(50.0f);
  EXPECT_FLOAT_EQ(SND_GetMuteDevice(1)->fade.current, 0.5f);
}

TEST_F(SndMuteTest, TheFactorTakesTheGroupsLevelFromTheMuteDeviceSubmix) {
  SndVoice& v = g_snd.voices[40];
  SndAlias& a = Alias("muted");
  v.state = SND_VOICE_PLAYING;
  v.alias = &a;
  // The amount is written directly, so this test needs no device and no distance.
  v.muteAmount = 1.0f;
  EXPECT_EQ(SND_GetVoiceMuteFactor(40), 1.0f) << "without the submix every level is 1";
  SoundSubmixEntry entries[3] = {};
  // Each entry gives a group and a level. Group 2 has its own entry at 0.2, and groups without one
  // take the first "all" at 0.5.
  entries[0] = {"all", SND_SUBMIX_ALL_GROUPS, {}, 0.5f, 0, 0};
  entries[1] = {"half", 2, {}, 0.2f, 0, 0};
  entries[2] = {"all", SND_SUBMIX_ALL_GROUPS, {}, 0.9f, 0, 0};  // only the first "all" counts
  SoundSubmix submix{"mute_device", reinterpret_cast<uint8_t*>(entries), 3, {}};
  XAssetHeader slot = &submix;
  DB_AddXAsset(ASSET_TYPE_SOUNDSUBMIX, &slot);
  // The submix is found when the mute devices are initialised, so they must be initialised again
  // after the asset is added.
  SND_InitMuteDevices();
  EXPECT_FLOAT_EQ(SND_GetVoiceMuteFactor(40), 0.5f);
  a.vol_mod = 2;
  EXPECT_FLOAT_EQ(SND_GetVoiceMuteFactor(40), 0.2f);
  v.muteAmount = 0.5f;
  // The factor runs from 1 to the group's level by the amount: 1 - 0.5 * (1 - 0.2) = 0.6.
  EXPECT_FLOAT_EQ(SND_GetVoiceMuteFactor(40), 0.6f);
  v.muteAmount = 0.0f;
  EXPECT_EQ(SND_GetVoiceMuteFactor(40), 1.0f);
}

// Fixture for virtual voices: voices in the slots from SND_FIRST_VIRTUAL_VOICE up, which count a
// sound's time without playing it. Real voices take the slots below.
class SndVirtualTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    SND_RegisterVirtualVoiceSettings();
    SND_InitMixer();
  }
  void TearDown() override {
    // The mixer goes down before the base fixture, the reverse of the order in SetUp.
    SND_ShutdownMixer();
    SndPlayTest::TearDown();
  }
  // A loaded 2-D sound of two seconds.
  SndAlias& TwoSeconds(uint32_t flags = 0) {
    SndAlias& a = Alias("long", SND_ALIAS_2D | (1u << SND_ALIAS_LOAD_TYPE_SHIFT) | flags);
    // Only the frame count of the loaded sound is changed: 96000 frames at 48000 Hz make 2000 ms.
    const_cast<LoadedSound*>(a.soundFile->loaded)->data.format.totalFrames = 96000;
    return a;
  }
  // A real voice of the alias launched and moved to the frame given.
  int Playing(SndAlias& a, uint64_t frame) {
    const float origin[3] = {};
    EXPECT_NE(SND_PlaySoundAlias(&a, 1.0f, 1.0f, SND_WORLD_ENTITY, origin, 0, 0), -1);
    // Playing does not return the voice's slot in a form used here, so the real slots are searched
    // for the alias. A test must therefore stop its earlier voice of the same alias, or that one
    // could be found instead.
    for (int v = 0; v < SND_FIRST_VIRTUAL_VOICE; v++) {
      if (g_snd.voices[v].state == SND_VOICE_FREE || g_snd.voices[v].alias != &a) continue;
      SND_UpdateLoadedVoice(v, 0);
      SND_SetVoicePlayPosition(v, frame);
      return v;
    }
    return -1;
  }
  // The first virtual slot that plays the alias, or -1. Tests also use the -1 to see that a voice
  // has left the virtual slots.
  static int VirtualOf(const SndAlias& a) {
    for (int v = SND_FIRST_VIRTUAL_VOICE; v < SND_MAX_VOICES; v++)
      if (g_snd.voices[v].state != SND_VOICE_FREE && g_snd.voices[v].alias == &a) return v;
    return -1;
  }
};

TEST_F(SndVirtualTest, OnlyASoundWithHalfASecondLeftAndEnoughPriorityGoesVirtual) {
  SndAlias& a = TwoSeconds();
  struct Case {
    uint64_t frame;
    bool virtualises;
  };
  // Frame 76800 is 1.6 s in, which leaves 0.4 s of the two; frame 48000 leaves a full second.
  for (const Case& c : {Case{76800, false}, Case{48000, true}}) {
    const int v = Playing(a, c.frame);
    ASSERT_GE(v, 0);
    EXPECT_EQ(g_snd.voices[v].durationMs, 2000);
    EXPECT_EQ(SND_CanVirtualizeVoice(v), c.virtualises) << "at frame " << c.frame;
    SND_StopVoiceNow(v);
  }
  // Raises the minimum priority for going virtual above the alias's own, so that priority alone
  // decides: at frame 0 there is plenty of time left.
  Dvar_SetInt(Dvar_FindByHash(0x1302CCB5u), 2);
  const int v = Playing(a, 0);
  EXPECT_FALSE(SND_CanVirtualizeVoice(v)) << "priority 1 under the minimum 2";
  SndVoiceStartParams params{};
  params.alias = &a;
  // Half of two seconds leaves 1 s, enough time, so the first refusal comes from the priority and
  // goes away once the minimum is 0.
  params.startFraction = 0.5f;
  EXPECT_FALSE(SND_CanStartVirtual(&params));
  Dvar_SetInt(Dvar_FindByHash(0x1302CCB5u), 0);
  EXPECT_TRUE(SND_CanStartVirtual(&params));
  params.startFraction = 0.8f;
  EXPECT_FALSE(SND_CanStartVirtual(&params)) << "0.4 s left";
  SndAlias& looping = TwoSeconds(SND_ALIAS_LOOPING);
  params.alias = &looping;
  EXPECT_TRUE(SND_CanStartVirtual(&params)) << "a loop always has time left";
  // Without the load type bits that TwoSeconds sets, the alias does not count as loaded and is
  // refused even from its very start.
  SndAlias& streamed = Alias("other", SND_ALIAS_2D);
  params.alias = &streamed;
  params.startFraction = 0.0f;
  EXPECT_FALSE(SND_CanStartVirtual(&params)) << "not a loaded sound";
}

TEST_F(SndVirtualTest, AVirtualVoiceKeepsTimeAndComesBackWhereItReached) {
  SndAlias& a = TwoSeconds();
  const int real = Playing(a, 48000);
  ASSERT_GE(real, 0);
  // Virtualizing makes a second voice and leaves the real one running, so the caller has to stop
  // the real one itself.
  SND_VirtualizeVoice(real);
  SND_StopVoice(real, true);
  int virt = VirtualOf(a);
  ASSERT_GE(virt, SND_FIRST_VIRTUAL_VOICE);
  EXPECT_EQ(SND_GetVirtualVoiceTime(virt), 1000) << "the time it had played";
  EXPECT_FLOAT_EQ(SND_GetVoicePlaybackFraction(virt, false), 0.5f);
  // Freed so that VirtualOf finds the voice of the next part and not this one.
  SND_StopVoiceNow(virt);

  // One that went virtual at its start stays so for its first 60 ms.
  const int fresh = Playing(a, 0);
  SND_VirtualizeVoice(fresh);
  SND_StopVoice(fresh, true);
  virt = VirtualOf(a);
  ASSERT_GE(virt, SND_FIRST_VIRTUAL_VOICE);
  // The total of 30 ms is under the 60 ms hold, so the voice stays virtual.
  SND_UpdateVirtualVoices(30);
  EXPECT_EQ(VirtualOf(a), virt);
  EXPECT_EQ(SND_GetVirtualVoiceTime(virt), 30);
  // Now 30 + 40 = 70 ms have passed, the hold is over and the voice is restored within this same
  // update.
  SND_UpdateVirtualVoices(40);
  EXPECT_EQ(VirtualOf(a), -1);
  int back = -1;
  for (int v = 0; v < SND_FIRST_VIRTUAL_VOICE; v++)
    if (g_snd.voices[v].state != SND_VOICE_FREE && g_snd.voices[v].alias == &a) back = v;
  ASSERT_GE(back, 0) << "a real voice again";
  // The new real voice starts at 70 ms, so the update's time is added before the restore takes its
  // offset.
  EXPECT_EQ(SND_GetStartOffsetMs(SND_GetVoiceStartParams(back)), 70u) << "from where it had reached";
}

TEST_F(SndVirtualTest, NoRestoreNearTheEndOrWithRestoringOff) {
  SndAlias& a = TwoSeconds();
  const int real = Playing(a, 0);
  SND_VirtualizeVoice(real);
  SND_StopVoice(real, true);
  const int virt = VirtualOf(a);
  ASSERT_GE(virt, 0);
  // Takes the length and the fraction played: 0.96 of 2000 ms is 1920 ms. The update's 100 ms
  // would pass the end, yet the voice keeps its slot.
  SND_SetVirtualVoiceTime(virt, 2000, 0.96f);
  SND_UpdateVirtualVoices(100);  // 80 ms left
  EXPECT_EQ(VirtualOf(a), virt);
  // Back at 200 ms there is ample time left, so only the switch turned off below can hold the
  // restore back. The clock still runs, from 200 to 300.
  SND_SetVirtualVoiceTime(virt, 2000, 0.1f);
  SetBool(0xB4F44342u, false);
  SND_UpdateVirtualVoices(100);
  EXPECT_EQ(VirtualOf(a), virt) << "only counting time";
  EXPECT_EQ(SND_GetVirtualVoiceTime(virt), 300);
  // A fraction of 3 would be 6000 ms; the time is held at the length.
  SND_SetVirtualVoiceTime(virt, 2000, 3.0f);
  EXPECT_EQ(SND_GetVirtualVoiceTime(virt), 2000) << "never past its length";
}

}  // namespace

namespace {

class SndSpeakerMapTest : public SndPlayTest {
 protected:
  // A voice of a 2-D alias whose map record has the given mode and one map of entries.
  int MapVoice(uint8_t mode, std::initializer_list<SndSpeakerMapEntry> entries) {
    // Byte 0 of the record is the mode: 0 for a fixed map, 1 for one that turns with the listener.
    record_[0] = mode;
    SndAlias& a = Alias("mapped", SND_ALIAS_2D);
    a.speakermap = record_;
    // A map is a count in byte 0 and the entries from byte 4 on. There is room for six entries,
    // and a longer list would overrun the array.
    uint8_t map[4 + 6 * sizeof(SndSpeakerMapEntry)] = {};
    map[0] = static_cast<uint8_t>(entries.size());
    std::memcpy(map + 4, entries.begin(), entries.size() * sizeof(SndSpeakerMapEntry));
    const int v = 5;
    g_snd.voices[v].state = SND_VOICE_PLAYING;
    g_snd.voices[v].alias = &a;
    g_snd.voices[v].entityNumber = SND_NO_ENTITY;
    SND_SetVoiceSpeakerMap(v, map, false, 0.0f);
    return v;
  }
  // A member, because the alias still points to the record after MapVoice has returned.
  uint8_t record_[328] = {};
};

TEST_F(SndSpeakerMapTest, AFixedMapPutsEachLevelOnItsChannel) {
  const int v = MapVoice(0, {{2, 2, {}, {1.0f, 1.0f}}, {4, 1, {}, {0.25f, 0.0f}}});
  float gains[12];
  SND_BuildSpeakerMapGains(v, gains, 12);
  // A gain's index is the speaker plus six times the level's place in its entry. Speaker 2 with
  // two levels fills 2 and 8; speaker 4 with one level fills only 4.
  const float expected[12] = {0, 0, 1, 0, 0.25f, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; i++) EXPECT_EQ(gains[i], expected[i]) << "gain " << i;
}

TEST_F(SndSpeakerMapTest, ARotatingMapWhoseGainsPassOneIsScaledSoTheLargestIsOne) {
  const float origin[3] = {}, axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, still[3] = {};
  // The listener's axes are the identity, so the rotation leaves each speaker where the map puts
  // it.
  SND_SetListener(0, 0, origin, axis, still);
  // Front left twice and the front right: front left's gain sums to 2 before the scaling.
  const int v = MapVoice(1, {{0, 1, {}, {1.0f, 0.0f}}, {0, 1, {}, {1.0f, 0.0f}}, {1, 1, {}, {0.5f, 0.0f}}});
  float gains[12];
  SND_BuildSpeakerMapGains(v, gains, 12);
  EXPECT_FLOAT_EQ(gains[0], 1.0f);
  // The whole map is scaled by one factor to keep its balance: 2 and 0.5 are both halved, to 1 and
  // 0.25.
  EXPECT_FLOAT_EQ(gains[1], 0.25f);
  for (int i : {2, 3, 4, 5}) EXPECT_NEAR(gains[i], 0.0f, 1e-6f) << "gain " << i;
}

TEST_F(SndSpeakerMapTest, TheDistanceFractionRunsFromNearToFar) {
  const float origin[3] = {}, axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, still[3] = {};
  SND_SetListener(0, 0, origin, axis, still);
  struct Case {
    float x, nearDist, farDist, fraction;
  };
  // The fraction is (distance - near) / (far - near), held between 0 and 1: 300 between 100 and
  // 500 gives 200 / 400 = 0.5. With near beyond far the result runs the other way, and a range of
  // almost no width acts as a step.
  const Case cases[] = {
      {50, 100, 500, 0.0f}, {100, 100, 500, 0.0f}, {300, 100, 500, 0.5f}, {500, 100, 500, 1.0f}, {900, 100, 500, 1.0f},
      {50, 500, 100, 1.0f}, {300, 500, 100, 0.5f}, {900, 500, 100, 0.0f},
      {50, 100, 100.005f, 0.0f}, {150, 100, 100.005f, 1.0f},
  };
  for (const Case& c : cases) {
    const float point[3] = {c.x, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(SND_DistanceFraction(point, c.nearDist, c.farDist), c.fraction)
        << c.x << " between " << c.nearDist << " and " << c.farDist;
  }
  g_snd.listener.active = 0;
  const float point[3] = {};
  EXPECT_EQ(SND_DistanceFraction(point, 100.0f, 500.0f), 1.0f) << "no listener: as far as can be";
  // The first argument is how far to go from 1 towards the second: 1 - 0.5 * (1 - 0.2) = 0.6.
  EXPECT_FLOAT_EQ(SND_BlendLevel(0.5f, 0.2f), 0.6f);
}

}  // namespace
