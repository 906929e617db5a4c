// Voice allocation: ranges and play ids, bus policies, instance limits, stealing the quietest
// voice, the start volume and distance terms.

#include "sound/snd_voice_start.h"

#include <gtest/gtest.h>

#include <climits>

#include "sound/snd_play_fixture.h"
#include "support/expect_error.h"

namespace {

using sndtest::SndPlayTest;

// Calls SND_StartVoice directly with hand-made parameters, so the tests meet the allocation rules
// without the request path in front. A start goes through the checks of alias, listener, bus and
// instance limits and then needs a voice of the right range, which may mean taking one from
// another sound. Each test fills a bus, a limit or a range first and then looks at the id and the
// voice index of the newcomer, and at what became of the voices already there.
class SndVoiceStartTest : public SndPlayTest {
 protected:
  // Returns the play id: positive for a one-shot, 0 for a loop and -1 for a refusal. Success for a
  // one-shot is therefore a result above 0, while a test that may start loops has to compare
  // differently.
  int32_t Start(const SndAlias& a, uint32_t entity = 5, float distance = 100.0f, float volume = 1.0f,
                int* voice = nullptr, bool virtualPool = false) {
    SndVoiceStartParams p{};
    p.alias = p.blendAlias = &a;
    p.entityNumber = entity;
    // The distance lies along one axis; with the listener at the origin it is the voice's distance
    // as it stands.
    p.origin[1] = distance;
    p.volume = p.baseVolume = volume;
    p.pitch = p.basePitch = 1.0f;
    p.timescaleWeight = 1.0f;
    // Voice indexes begin at 0, so -1 matches no voice.
    p.skipVoice = -1;
    // Preset to -1, so a refused start that leaves it untouched reports no voice.
    int v = -1;
    const int32_t id = SND_StartVoice(&p, &v, virtualPool);
    if (voice) *voice = v;
    return id;
  }
};

TEST_F(SndVoiceStartTest, EachKindStartsInItsRangeAndOneShotsCountPlayIds) {
  const SndAlias& flat = Alias("flat", SND_ALIAS_2D);
  const SndAlias& spatial = Alias("spatial");
  const SndAlias& stream = Streamed("music", "music.flac");
  const SndAlias& loop = Alias("loop", SND_ALIAS_2D | SND_ALIAS_LOOPING);
  // 2-D voices begin at 0, spatial ones at 32 and streamed ones at 96. The 2-D loop takes voice 1
  // and returns 0 without using up an id, so the last one-shot gets voice 2 and id 4, right after
  // 3.
  struct Case {
    const SndAlias* alias;
    int voice;
    int32_t playId;
  } cases[] = {{&flat, 0, 1}, {&spatial, 32, 2}, {&stream, 96, 3}, {&loop, 1, 0}, {&flat, 2, 4}};
  for (const Case& c : cases) {
    int voice;
    EXPECT_EQ(Start(*c.alias, 5, 100.0f, 1.0f, &voice), c.playId) << c.alias->name;
    EXPECT_EQ(voice, c.voice) << c.alias->name;
    EXPECT_EQ(g_snd.voiceBus[voice], 0);
    EXPECT_EQ(g_snd.voices[voice].state, SND_VOICE_START_REQUESTED);
    EXPECT_EQ(g_snd.voices[voice].startedThisFrame, 1);
  }
  EXPECT_EQ(SND_GetDspBus(0)->activeVoices, 5u);
  EXPECT_EQ(g_snd.voices[1].durationMs, 0) << "a looping voice has no duration";
  EXPECT_EQ(g_snd.voices[0].durationMs, -1) << "a one-shot's duration is not known yet";

  // The largest id is still handed out. Counting on past it would overflow, and 0 and -1 already
  // mean a loop and a refusal.
  g_snd.nextPlayId = INT32_MAX;
  EXPECT_EQ(Start(flat), INT32_MAX);
  EXPECT_EQ(Start(flat), 1) << "the counter wraps to 1, never to 0 or below";
}

TEST_F(SndVoiceStartTest, AStartIsRefusedWithoutPlayableSoundOrListener) {
  SndAlias& missing = Alias("missing", SND_ALIAS_2D);
  // The alias sees its sound file as const, so the cast is needed to mark the file as absent.
  const_cast<SndSoundFile*>(missing.soundFile)->present = 0;
  EXPECT_EQ(Start(missing), -1);
  SndAlias& busy = Alias("busy", SND_ALIAS_2D);
  busy.soundFile->loaded->location.kind = 1;  // the loaded sound's state word is set
  EXPECT_EQ(Start(busy), -1);
  SndAlias& noBus = Alias("nobus", SND_ALIAS_2D);
  noBus.dsp_bus = 4;  // the routing file defines four buses
  EXPECT_EQ(Start(noBus), -1);
  SndAlias& noGroup = Alias("nogroup", SND_ALIAS_2D);
  noGroup.vol_mod = 3;
  EXPECT_EQ(Start(noGroup), -1);
  // All four refusals must leave no half-started voice behind.
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 0);

  // Without a listener a 2-D sound still starts, and with id 1: the refusals above used up no play
  // id.
  g_snd.listener.active = 0;
  EXPECT_EQ(Start(Alias("flat", SND_ALIAS_2D)), 1) << "a 2-D sound needs no listener";
  Q7_EXPECT_COM_ERROR(Start(Alias("spatial")), ERR_DROP,
                      "Attempted to play spatialized alias 'spatial' while there is no active listener.");
}

TEST_F(SndVoiceStartTest, AFullBusRefusesReplacesTheOldestOrTheQuieter) {
  SndAlias& one = Alias("one", SND_ALIAS_2D);
  one.dsp_bus = 1;
  int first;
  EXPECT_GT(Start(one, 5, 0, 1.0f, &first), 0);
  EXPECT_EQ(Start(one), -1) << "policy 0 refuses while the first plays";
  // The bus counts its active voices, and only a stop lowers that count. Without it the next start
  // would be refused again.
  SND_StopVoice(first, false);
  EXPECT_GT(Start(one), 0) << "the stop gave the bus its room back";

  SndAlias& oldest = Alias("oldest", SND_ALIAS_2D);
  oldest.dsp_bus = 2;
  int loud;
  int soft;
  // The three starts are 1 ms apart, so their ages differ and the oldest is well defined.
  g_snd.timeMs = 1000;
  Start(oldest, 5, 0, 1.0f, &loud);
  g_snd.timeMs = 1001;
  // At 0.2 this voice is quieter than the newcomer's 0.5, so a choice by loudness would take it.
  // That the loud one goes proves the choice is by age.
  Start(oldest, 5, 0, 0.2f, &soft);
  g_snd.timeMs = 1002;
  int replaced;
  EXPECT_GT(Start(oldest, 5, 0, 0.5f, &replaced), 0);
  EXPECT_EQ(replaced, loud) << "the oldest goes even though it is the loudest";
  EXPECT_EQ(g_snd.voices[soft].state, SND_VOICE_START_REQUESTED);
  // The replaced voice left the count before the newcomer joined it, so it stays at the limit of
  // 2.
  EXPECT_EQ(SND_GetDspBus(2)->activeVoices, 2u);

  SndAlias& quiet = Alias("quiet", SND_ALIAS_2D);
  quiet.dsp_bus = 3;
  int a;
  int b;
  Start(quiet, 5, 0, 0.8f, &a);
  Start(quiet, 5, 0, 0.3f, &b);
  int c;
  // Against 0.8 and 0.3 the newcomer at 0.5 takes the place of the 0.3 voice. That leaves 0.8 and
  // 0.5, so the following start at 0.2 finds nothing quieter.
  EXPECT_GT(Start(quiet, 5, 0, 0.5f, &c), 0);
  EXPECT_EQ(c, b) << "the quieter voice gives way";
  EXPECT_EQ(Start(quiet, 5, 0, 0.2f), -1) << "nothing on the bus is quieter than the newcomer";
  EXPECT_EQ(Start(quiet, 5, 0, 0.0005f), -1) << "an inaudible newcomer takes nothing";
}

TEST_F(SndVoiceStartTest, InstanceLimitsPerEntityAndGlobally) {
  // The cases cover three modes once the limit is reached: 0 replaces the oldest, 1 refuses the
  // newcomer, and 2 replaces a voice farther away than the newcomer.
  struct Case {
    const char* what;
    int16_t poly;
    uint8_t polyMode;
    int16_t globalPoly;
    uint32_t secondEntity;
    float firstDistance;
    float secondDistance;
    bool secondPlays;
    bool firstPlays;
  } cases[] = {
      {"refused on the same entity", 1, 1, SND_POLY_UNLIMITED, 5, 100, 100, false, true},
      {"another entity plays", 1, 1, SND_POLY_UNLIMITED, 6, 100, 100, true, true},
      {"the oldest is replaced", 1, 0, SND_POLY_UNLIMITED, 5, 100, 100, true, false},
      {"a limit of 0 acts as 1", 0, 1, SND_POLY_UNLIMITED, 5, 100, 100, false, true},
      {"two fit a limit of 2", 2, 1, SND_POLY_UNLIMITED, 5, 100, 100, true, true},
      {"a farther voice is replaced", 1, 2, SND_POLY_UNLIMITED, 5, 500, 100, true, false},
      {"a nearer voice is kept", 1, 2, SND_POLY_UNLIMITED, 5, 50, 100, false, true},
      {"the global limit spans entities", SND_POLY_UNLIMITED, 0, 1, 6, 100, 100, false, true},
      {"entities from 3360 are not limited", 1, 1, SND_POLY_UNLIMITED, 3360, 100, 100, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Voices and the bus count are both reset, so that nothing from the previous case counts
    // towards this one's limits.
    SND_StopAllAndClearVoices();
    SND_GetDspBus(0)->activeVoices = 0;
    SndAlias& a = Alias("limited");
    a.poly = c.poly;
    a.polyMode = c.polyMode;
    a.globalPoly = c.globalPoly;
    a.globalPolyMode = 1;
    int first;
    // The last case needs both voices on entity 3360. On two different entities they would both
    // play anyway and show nothing about the exemption.
    const uint32_t firstEntity = c.secondEntity == 3360 ? 3360 : 5;
    ASSERT_GT(Start(a, firstEntity, c.firstDistance, 1.0f, &first), 0);
    // Makes the first voice 1 ms older than the second, which the check below relies on.
    g_snd.timeMs++;
    EXPECT_EQ(Start(a, c.secondEntity, c.secondDistance) > 0, c.secondPlays);
    // The newcomer may take over the same index, so a busy voice proves nothing. Only a creation
    // time 1 ms back identifies the first voice.
    EXPECT_EQ(g_snd.voices[first].state != SND_VOICE_FREE && g_snd.voices[first].entityNumber == firstEntity &&
                  g_snd.voices[first].createTime + 1 == g_snd.timeMs,
              c.firstPlays);
  }
  g_snd.timeMs = 5000;
  SND_StopAllAndClearVoices();
  SndAlias& shared = Alias("shared");
  shared.poly = 1;
  shared.polyMode = 1;
  // The sibling sets only the group and no limit of its own; it is the limit of the alias being
  // started that counts it.
  shared.polyGroup = 7;
  SndAlias& sibling = Alias("sibling");
  sibling.polyGroup = 7;
  ASSERT_GT(Start(sibling), 0);
  EXPECT_EQ(Start(shared), -1) << "a voice of the same poly group counts";
  int realVoice;
  int virtualVoice;
  SndAlias& solo = Alias("solo");
  solo.poly = 1;
  solo.polyMode = 1;
  ASSERT_GT(Start(solo, 5, 100, 1.0f, &realVoice), 0);
  // The same start without the virtual flag would be refused, as the real voice already fills the
  // limit of 1.
  EXPECT_GT(Start(solo, 5, 100, 1.0f, &virtualVoice, true), 0) << "a virtual start is never limited";
  EXPECT_EQ(virtualVoice, SND_FIRST_VIRTUAL_VOICE);
  // After this stop only the virtual voice is left, so the refusal that follows can come from
  // nothing else.
  SND_StopVoice(realVoice, false);
  EXPECT_EQ(Start(solo), -1) << "the virtual voice counts against the next real start";
}

// All 32 2-D voices play at full level on an unlimited bus; voice 7 is set up per case.
TEST_F(SndVoiceStartTest, AFullRangeGivesUpOnlyAVoiceQuieterThanTheNewcomer) {
  SndAlias& filler = Alias("filler", SND_ALIAS_2D);
  SndAlias& titled = Alias("titled", SND_ALIAS_2D);
  titled.subtitle = "words";
  SndAlias& precious = Alias("precious", SND_ALIAS_2D);
  precious.priority = 255;
  const SndAlias& fresh = Alias("fresh", SND_ALIAS_2D);
  // Expected is the voice index the newcomer gets: 7 when that voice gives way, -1 when none does.
  // The other 31 voices play at full level and are not quieter than a newcomer at 1.
  struct Case {
    const char* what;
    const SndAlias* seventh;
    float seventhGain;
    uint32_t seventhState;
    uint32_t protectMs;
    float ended;
    float newVolume;
    int expected;
  } cases[] = {
      {"all at full level", &filler, 1.0f, SND_VOICE_PLAYING, 0, 0, 1.0f, -1},
      {"a quieter voice", &filler, 0.5f, SND_VOICE_PLAYING, 0, 0, 1.0f, 7},
      {"a voice at its end", &filler, 1.0f, SND_VOICE_PLAYING, 0, 1.0f, 1.0f, 7},
      {"priority 255", &precious, 0.001f, SND_VOICE_PLAYING, 0, 0, 1.0f, -1},
      {"a subtitled voice", &titled, 0.5f, SND_VOICE_PLAYING, 0, 0, 1.0f, -1},
      {"not started yet", &filler, 0.5f, SND_VOICE_START_REQUESTED, 0, 0, 1.0f, -1},
      {"protected", &filler, 0.5f, SND_VOICE_PLAYING, 50, 0, 1.0f, -1},
      {"an inaudible newcomer", &filler, 0.0005f, SND_VOICE_PLAYING, 0, 0, 0.0005f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SND_StopAllAndClearVoices();
    SND_GetDspBus(0)->activeVoices = 0;
    for (int i = 0; i < SND_2D_VOICE_COUNT; i++) {
      ASSERT_GE(Start(i == 7 ? *c.seventh : filler), 0);
      // Set by hand because a voice that was only requested is not given up, as one of the cases
      // shows. Otherwise the range would refuse for the wrong reason.
      g_snd.voices[i].state = SND_VOICE_PLAYING;
    }
    SndVoice& v = g_snd.voices[7];
    // Overrides what the start computed, so the gain compared with the newcomer comes from the
    // case.
    v.sharedGain = c.seventhGain;
    v.state = c.seventhState;
    v.protectMs = c.protectMs;
    // The case gives a fraction of the sound: 0 is its start and 1 puts the position at
    // kToneFrames, the end, where even a voice at full level can be taken.
    SND_SetVoicePlayPosition(7, static_cast<uint64_t>(c.ended * sndtest::kToneFrames));
    int voice;
    Start(fresh, 5, 0, c.newVolume, &voice);
    EXPECT_EQ(voice, c.expected);
  }
}

// Listener at the origin; the alias is heard from 100 to 1100 units.
TEST_F(SndVoiceStartTest, StartVolumeAndDistanceTerms) {
  // Falls from 1 at dist_min to 0 at dist_max. At 600 units the position is (600 - 100) / 1000 =
  // 0.5, so the falloff is 0.5; at 50 units, nearer than dist_min, it stays 1.
  SndCurve linear{};
  linear.knotCount = 2;
  linear.knots[0][0] = 0.0f;
  linear.knots[0][1] = 1.0f;
  linear.knots[1][0] = 1.0f;
  linear.knots[1][1] = 0.0f;
  SndCurve oneKnot = linear;
  // One knot makes no segment to interpolate on, so the falloff stays 1, as it does without a
  // curve.
  oneKnot.knotCount = 1;
  SndCurve tooMany = linear;
  tooMany.knotCount = 40000;  // read as its 16 stored knots, the rest (0, 0)
  struct Case {
    const SndCurve* curve;
    float distance;
    float p;
    float q;
    float falloff;
    float attenuation;
  } cases[] = {
      {&linear, 600, 0, 0, 0.5f, 0.6f},
      {&linear, 50, 0, 0, 1.0f, 0.6f},
      {&linear, 600, 0, 1000, 0.7f, 0.76f},   // smartpan 0.6
      {&linear, 600, 1000, 0, 0.8f, 0.84f},   // smartpan 0.4
      {&linear, 600, 700, 700, 1.0f, 1.0f},   // closer than the 2-D distance
      {&oneKnot, 600, 0, 0, 1.0f, 0.6f},      // no attenuation rather than a negative one
      {nullptr, 600, 0, 0, 1.0f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    SND_StopAllAndClearVoices();
    SndAlias& a = Alias("far");
    a.dist_min = 100.0f;
    a.dist_max = 1100.0f;
    a.volumeFalloffCurve = const_cast<SndCurve*>(c.curve);
    // The share s of the 3-D terms is (distance - p) / (q - p), and both terms move towards 1 as s
    // falls. With p 0 and q 1000, s is 0.6: falloff 1 - 0.6 × 0.5 = 0.7 and attenuation 1 - 0.6 ×
    // 0.4 = 0.76.
    a.smartpanDistance2d = c.p;
    a.smartpanDistance3d = c.q;
    a.smartpanAttenuation3d = 0.6f;
    int voice;
    ASSERT_GT(Start(a, 5, c.distance, 1.0f, &voice), 0);
    EXPECT_NEAR(g_snd.voices[voice].distance, c.distance, 1e-3f);
    EXPECT_NEAR(g_snd.voices[voice].falloff, c.falloff, 1e-5f);
    EXPECT_NEAR(g_snd.voices[voice].smartpanAttenuation, c.attenuation, 1e-5f);
    // The volume is 1, so the audible volume is just the product of the two terms, such as 0.7 ×
    // 0.76 = 0.532.
    EXPECT_NEAR(g_snd.audibleVolume[voice], c.falloff * c.attenuation, 1e-5f);
  }
  SndAlias& a = Alias("far");
  a.volumeFalloffCurve = &tooMany;
  EXPECT_GT(Start(a, 5, 600.0f), 0) << "a knot count past the record's knots reads only the record";

  // Ducked by a duck level of 0.5 with slave percent 0.5, bus fade 0.5, group fade 0.8, master
  // fade 0.5, effects volume 0.8: 0.25 × 0.5 × 0.8 × 0.5 × 0.8 = 0.04.
  SndAlias& ducked = Alias("ducked", SND_ALIAS_2D);
  ducked.slavepercent = 0.5f;
  // The group's volume is not part of SND_ComputeVoiceGain, so the 0.04 below leaves it out; it
  // enters only with the mix volume of a started voice.
  ducked.vol_mod = 2;  // group volume 0.5
  g_snd.duckLevel = 0.5f;
  SND_GetBusFade(0)->current = 0.5f;
  SND_GetGroupFade(2)->current = 0.8f;
  g_snd.masterFade.current = 0.5f;
  g_snd.effectsVolume = 0.8f;
  EXPECT_NEAR(SND_ComputeVoiceGain(1.0f, &ducked, -1), 0.04f, 1e-6f);
  // With a ducked share of 0 the factor 0.25 drops out: 0.5 × 0.8 × 0.5 × 0.8 = 0.16.
  EXPECT_NEAR(SND_ComputeVoiceGain(0.0f, &ducked, -1), 0.16f, 1e-6f) << "not ducked";
  SndVoiceStartParams p{};
  p.alias = p.blendAlias = &ducked;
  p.volume = 0.5f;
  p.ducked = 1.0f;
  p.skipVoice = -1;
  int voice;
  ASSERT_GT(SND_StartVoice(&p, &voice, false), 0);
  // Gives 0.01. The two factors of 0.5 come from different places, the group and the start
  // parameters.
  EXPECT_NEAR(g_snd.voices[voice].mixVolume, 0.04f * 0.5f * 0.5f, 1e-6f) << "gain × group volume × volume";
  // A 2-D alias has no distance term, so its falloff is 1.
  EXPECT_EQ(g_snd.voices[voice].falloff, 1.0f);
}

TEST_F(SndVoiceStartTest, ALoopFadesInAndAOneShotStartsAtItsVolume) {
  // This value is the loop's fade-in time in milliseconds, as the rate of 1/200 below shows.
  Dvar_SetInt(Dvar_FindByHash(0xB998255A), 200);
  int loopVoice;
  int shotVoice;
  Start(Alias("loop", SND_ALIAS_2D | SND_ALIAS_LOOPING), 5, 0, 0.8f, &loopVoice);
  Start(Alias("shot", SND_ALIAS_2D), 5, 0, 0.8f, &shotVoice);
  const SndFade& loop = g_snd.voices[loopVoice].volumeFade;
  EXPECT_EQ(loop.current, 0.0f);
  EXPECT_EQ(loop.target, 0.8f);
  // The rate is 1/200 and not 0.8/200: a curved fade counts progress along its curve, whatever its
  // target.
  EXPECT_FLOAT_EQ(loop.rate, 1.0f / 200.0f);
  EXPECT_EQ(loop.curved, 1u);
  const SndFade& shot = g_snd.voices[shotVoice].volumeFade;
  // Current equals target from the start, so there is nothing to fade and the first moments of a
  // one-shot are heard in full.
  EXPECT_EQ(shot.current, 0.8f);
  EXPECT_EQ(shot.target, 0.8f);
  EXPECT_EQ(shot.curved, 0u);
}

}  // namespace
