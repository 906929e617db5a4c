/*
 * Checks the global sound state g_snd field by field after resets, stops, a level change, a
 * shutdown and a load of the driver globals. The base fixture dirties the whole struct and then
 * resets it; the stop fixture builds on that by marking three voices busy and switching on the
 * extra reverb levels. Since g_snd is shared by the process, a test relies on its own SetUp and
 * not on what an earlier test left. The driver-globals test runs on the play fixture instead and
 * reads the speaker gain back through a dvar.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/platform/sys_thread.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_init.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_voice.h"

namespace {

class SndStateTest : public testing::Test {
 protected:
  void SetUp() override {
    // Leave something behind that a reset must clear.
    std::memset(&g_snd, 0x5a, sizeof(g_snd));
    // Neither the 0x5a fill nor plain zeroing could produce 4321, so finding it in timeMs and
    // keepAliveStamp proves that the argument was stored.
    SND_ResetSoundState(4321);
  }
};

TEST_F(SndStateTest, AResetLeavesNoVoiceAndTheBaseLevels) {
  for (int i = 0; i < SND_MAX_VOICES; i++) {
    EXPECT_EQ(g_snd.voices[i].state, SND_VOICE_FREE) << i;
    EXPECT_EQ(g_snd.voiceBus[i], -1) << i;
  }
  for (int32_t slot : g_snd.slotVoices) EXPECT_EQ(slot, -1);
  EXPECT_EQ(g_snd.nextPlayId, 1u);
  EXPECT_EQ(g_snd.groupIdCounter, 0);
  EXPECT_EQ(g_snd.masterFade.current, 1.0f);
  EXPECT_EQ(g_snd.masterFade.target, 1.0f);
  EXPECT_EQ(g_snd.masterFade.rate, 1.0f);
  EXPECT_EQ(g_snd.masterFade.curved, 0u);
  EXPECT_EQ(g_snd.currentReverbLevel, 0);
  const SndReverbLevel& base = g_snd.reverbLevels[0];
  EXPECT_STREQ(base.name, "");
  EXPECT_EQ(base.dryCurrent, 1.0f);
  EXPECT_EQ(base.wetCurrent, 0.0f);
  EXPECT_EQ(base.active, 1);
  EXPECT_EQ(g_snd.reverbLevels[1].active, 0);
  EXPECT_EQ(g_snd.duckLevel, 0.0f);
  EXPECT_EQ(g_snd.listener.active, 0);
  EXPECT_EQ(g_snd.timeMs, 4321u);
  EXPECT_EQ(g_snd.keepAliveStamp, 4321u);
  for (const SndEntityParams& p : g_snd.entityParams) {
    EXPECT_EQ(p.entityNumber, SND_FREE_ENTITY);
    EXPECT_EQ(p.pitchOverride, -1.0f);
    EXPECT_EQ(p.pitchScale, 1.0f);
    EXPECT_EQ(p.volumeOverride, -1.0f);
    EXPECT_EQ(p.volumeScale, 1.0f);
  }
}

// Entities 5 and 115 probe from the same slot; slots are handed out from the first free one,
// so a look-up must search past its probe start.
TEST_F(SndStateTest, EntityOverridesAreFoundWhereverTheyWereGiven) {
  // A look-up that finds nothing also claims nothing: the request after it still gets entry 0.
  EXPECT_EQ(SND_FindEntityParams(5), nullptr);
  SndEntityParams* a = SND_GetEntityParams(5);
  SndEntityParams* b = SND_GetEntityParams(115);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a, &g_snd.entityParams[0]);
  EXPECT_EQ(b, &g_snd.entityParams[1]);
  b->volumeScale = 0.5f;
  EXPECT_EQ(SND_FindEntityParams(115), b);
  EXPECT_EQ(SND_GetEntityParams(5), a) << "a second request keeps its slot";
  // 225 lies as far above 115 as 115 lies above 5, and the miss is tested with two entries already
  // taken.
  EXPECT_EQ(SND_FindEntityParams(225), nullptr);
}

TEST_F(SndStateTest, AFullEntityTableGivesNone) {
  // The numbers must differ: a repeated entity would get its old slot back and the table would not
  // fill up.
  for (uint32_t e = 0; e < SND_MAX_ENTITY_PARAMS; e++) ASSERT_NE(SND_GetEntityParams(1000 + e), nullptr);
  EXPECT_EQ(SND_GetEntityParams(7), nullptr);
  EXPECT_NE(SND_FindEntityParams(1000 + SND_MAX_ENTITY_PARAMS - 1), nullptr);
  SND_ResetSoundState(0);
  EXPECT_NE(SND_GetEntityParams(7), nullptr) << "a reset frees every slot";
}

class SndStopTest : public SndStateTest {
 protected:
  void SetUp() override {
    // The static's initialiser runs on the first SetUp and is skipped by later ones; the comma
    // operator supplies the bool.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    // The base SetUp wipes g_snd, so the busy voices have to be set up after it.
    SndStateTest::SetUp();
    // Two different busy states, so a stop has to go by "not free" and not by "playing".
    g_snd.voices[3].state = SND_VOICE_START_REQUESTED;
    g_snd.voices[40].state = SND_VOICE_PLAYING;
    g_snd.voices[173].state = SND_VOICE_PLAYING;
    g_snd.voiceBus[40] = 2;
    for (int i = 1; i < SND_MAX_REVERB_LEVELS; i++) g_snd.reverbLevels[i].active = 1;
  }
  static int BusyVoices() {
    int busy = 0;
    for (const SndVoice& v : g_snd.voices) busy += v.state != SND_VOICE_FREE;
    return busy;
  }
};

TEST_F(SndStopTest, StopEverythingStopsEachBusyVoiceAtOnceAndKeepsTheBaseReverb) {
  SND_StopEverything();
  EXPECT_EQ(BusyVoices(), 0);
  EXPECT_EQ(g_snd.reverbLevels[0].active, 1);
  for (int i = 1; i < SND_MAX_REVERB_LEVELS; i++) EXPECT_EQ(g_snd.reverbLevels[i].active, 0) << i;
  EXPECT_EQ(g_snd.voiceBus[40], -1) << "a stopped voice leaves its bus";
  // Voice 41 is free by its state yet holds a bus, so a stop that visits busy voices would pass it
  // by.
  g_snd.voiceBus[41] = 3;
  SND_StopAllAndClearVoices();
  EXPECT_EQ(g_snd.voiceBus[41], -1) << "clearing the table frees every bus slot";
}

TEST_F(SndStopTest, LeavingALevelRampsTheBusesBackAndClearsTheEntityTables) {
  SND_GetBusFade(0)->current = 0.25f;
  SND_GetBusFade(1)->current = 2.0f;
  SND_GetBusFade(2)->current = 1.0f;
  SND_GetEntityParams(9)->volumeScale = 0.5f;
  g_snd.occlusion[5].entityNumber = 12;
  SND_ResetLevelState();
  // The sign of the rate gives the direction and the range the distance to 1. From 0.25 the fade
  // rises: rate 1, progress 0, range 0.75. From 2.0 it falls: rate -1, with progress starting at
  // 1. At 1.0 the range is 0.
  struct Expect {
    float rate, progress, range;
  } expect[] = {{1.0f, 0.0f, 0.75f}, {-1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
  for (int i = 0; i < 3; i++) {
    const SndFade* f = SND_GetBusFade(i);
    EXPECT_EQ(f->target, 1.0f) << i;
    EXPECT_EQ(f->rate, expect[i].rate) << i;
    EXPECT_EQ(f->progress, expect[i].progress) << i;
    EXPECT_EQ(f->range, expect[i].range) << i;
    EXPECT_EQ(f->curved, 1u) << i;
  }
  EXPECT_EQ(SND_FindEntityParams(9), nullptr);
  EXPECT_EQ(g_snd.occlusion[5].entityNumber, 0xFFFFFFFFu);
}

TEST_F(SndStopTest, ADisconnectedListenerIsClearedAndShutdownForgetsEverything) {
  g_snd.listener.active = 1;
  g_snd.listener.origin[0] = 5.0f;
  SND_ListenerDisconnected(0);
  EXPECT_EQ(g_snd.listener.active, 0);
  EXPECT_EQ(g_snd.listener.origin[0], 0.0f);
  EXPECT_EQ(BusyVoices(), 3) << "with no output running nothing is stopped";
  SND_Shutdown();
  EXPECT_FALSE(SND_IsInitialised());
  EXPECT_EQ(BusyVoices(), 0);
  // SND_ResetSoundState would leave 1 here, so 0 tells a shutdown from a reset.
  EXPECT_EQ(g_snd.nextPlayId, 0u);
}

}  // namespace

namespace {

class SndDriverGlobalsTest : public sndtest::SndPlayTest {};

// Master gain 0.5 and speaker gains A 2, B 3, C 4; snd_volume 0.8.
TEST_F(SndDriverGlobalsTest, TheOutputAndSpeakerGainsComeFromTheDriverGlobals) {
  Dvar_SetFloat(Dvar_FindByHash(SND_DVAR_VOLUME), 0.8f);
  SND_ReadDriverGlobals();
  EXPECT_EQ(g_snd.outputGain, 0.0f) << "no asset: every gain is 0";
  EXPECT_EQ(Dvar_GetFloatByHash(SND_DVAR_SPEAKER_GAIN), 0.0f);

  SndDriverGlobals header{};
  header.name = "singleton";
  header.gains[0] = 0.5f;
  header.gains[3] = 2.0f;
  header.gains2[0] = 3.0f;
  header.gains2[1] = 4.0f;
  XAssetHeader slot = &header;
  DB_AddXAsset(ASSET_TYPE_SNDDRIVERGLOBALS, &slot);
  SND_ReadDriverGlobals();
  EXPECT_FLOAT_EQ(g_snd.outputGain, 0.4f);
  EXPECT_EQ(Dvar_GetFloatByHash(SND_DVAR_SPEAKER_GAIN), 2.0f) << "A while the speaker settings are missing";

  // Registered this late because the check above needs both settings to be absent.
  Dvar* mode = Dvar_RegisterInt(0x3E0E201C, "", 0, 0, 100, 0);
  Dvar* channelClass = Dvar_RegisterInt(0x2DBD1CDA, "", 0, 0, 100, 0);
  // A mode other than 0 decides by itself: class 1 means A under mode 0, yet mode 50 with class 1
  // gives B. Under mode 0 the class chooses: 1 gives A, 2 gives B and 8 gives C.
  struct Case {
    int mode;
    int channelClass;
    float gain;
  } cases[] = {{1, 6, 2.0f}, {2, 6, 3.0f}, {50, 1, 3.0f}, {4, 2, 4.0f}, {0, 1, 2.0f}, {0, 2, 3.0f}, {0, 8, 4.0f}};
  for (const Case& c : cases) {
    Dvar_SetInt(mode, c.mode);
    Dvar_SetInt(channelClass, c.channelClass);
    SND_UpdateSpeakerGain();
    EXPECT_EQ(Dvar_GetFloatByHash(SND_DVAR_SPEAKER_GAIN), c.gain) << c.mode << " " << c.channelClass;
  }
}

}  // namespace
