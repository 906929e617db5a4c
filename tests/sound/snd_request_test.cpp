/*
 * Checks how a request to play a sound alias becomes a voice, is merged into a playing loop, or is
 * refused. The first fixture needs only a cleared sound state, because audibility is a plain
 * calculation; the second runs on a started sound system and inspects the voices in g_snd after
 * each request. Play ids carry the outcome: positive for a one-shot, 0 for a loop, -1 for a
 * refusal. Many checks name voice slots by number, so they depend on the order in which sounds
 * were started earlier in the same test.
 */
#include "sound/snd_request.h"

#include <cstring>
#include <gtest/gtest.h>

#include <string>

#include "core/config/dvar.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_start.h"
#include "support/expect_error.h"

namespace {

class SndRequestTest : public testing::Test {
 protected:
  // g_snd is global, so without the reset one test's listener would leak into the next.
  void SetUp() override { SND_ResetSoundState(0); }
};

// Listener at the origin moving at 10 units/s; aliases reach from 100 to 1000 units.
TEST_F(SndRequestTest, AudibilityByDistanceGateAndSpeed) {
  g_snd.listener.active = 1;
  g_snd.listener.speed = 10.0f;
  SndAlias near{};
  near.dist_min = 100.0f;
  near.dist_max = 1000.0f;
  // Copied before the loop changes `near`, so `far` keeps zero flags and no minimum velocity; the
  // one row that blends has neither set, and the pair differs only in reach.
  SndAlias far = near;
  far.dist_max = 3000.0f;
  // A 2D alias ignores distance, speed and a missing listener, as the row at 5000 units shows. The
  // distance gate brings its range check back: 5000 fails and 500 passes.
  struct Case {
    uint32_t flags;
    float distance;
    float velocityMin;
    bool blendFar;
    bool listener;
    bool audible;
  } cases[] = {
      {0, 500.0f, 0.0f, false, true, true},
      {0, 1000.0f, 0.0f, false, true, true},   // the far limit itself is in range
      {0, 1500.0f, 0.0f, false, true, false},
      {0, 1500.0f, 0.0f, true, true, true},    // half-way blend: limit 2000
      {0, 50.0f, 0.0f, false, true, true},     // inside dist_min without the gate
      {SND_ALIAS_DISTANCE_GATE, 50.0f, 0.0f, false, true, false},
      {SND_ALIAS_DISTANCE_GATE, 100.0f, 0.0f, false, true, true},
      {0, 500.0f, 20.0f, false, true, false},  // the listener moves too slowly
      {0, 500.0f, 10.0f, false, true, true},
      {0, 0.0f, 0.0f, false, false, false},    // no listener: out of range
      {SND_ALIAS_2D, 5000.0f, 20.0f, false, false, true},
      {SND_ALIAS_2D | SND_ALIAS_DISTANCE_GATE, 5000.0f, 0.0f, false, true, false},
      {SND_ALIAS_2D | SND_ALIAS_DISTANCE_GATE, 500.0f, 0.0f, false, true, true},
  };
  for (const Case& c : cases) {
    near.flags = c.flags;
    near.velocity_min = c.velocityMin;
    g_snd.listener.active = c.listener;
    // With the listener at the origin, an offset along one axis makes the distance exactly the
    // row's number, which the rows sitting on a limit (100 and 1000) need.
    const float origin[3] = {0.0f, c.distance, 0.0f};
    // Rows without a blend pass the alias as its own partner with weight 0.
    EXPECT_EQ(SND_IsAliasAudible(&near, c.blendFar ? &far : &near, c.blendFar ? 0.5f : 0.0f, origin), c.audible)
        << "flags " << c.flags << " at " << c.distance;
  }
}

class SndPlayRequestTest : public sndtest::SndPlayTest {
 protected:
  // Builds an unblended request, since both alias pointers are the same. The request keeps a
  // pointer, so the alias must outlive it; SndAliasMaker stores aliases in a deque, where adding
  // more doesn't move them.
  static SndPlayRequest Request(const SndAlias& a, uint32_t entity = 5, float distance = 100.0f) {
    SndPlayRequest r{};
    r.alias = r.blendAlias = &a;
    r.volume = r.pitch = 1.0f;
    r.entityNumber = entity;
    r.origin[1] = distance;
    r.timescaleWeight = 1.0f;
    r.groupId = -1;
    return r;
  }
  static int32_t Play(const SndPlayRequest& r, int* voice = nullptr) { return SND_PlayAliasRequest(&r, voice, 0); }
};

TEST_F(SndPlayRequestTest, ALoopingAliasRequestedAgainRenewsItsVoice) {
  SndAlias& loop = Alias("engine_loop", SND_ALIAS_LOOPING);
  loop.vol_min = loop.vol_max = 0.5f;
  int first;
  // A loop that starts returns 0, so the voice index is what identifies it here.
  EXPECT_EQ(Play(Request(loop), &first), 0);
  ASSERT_EQ(first, SND_FIRST_3D_VOICE);
  // Stands for a later moment: the voice must take over this stamp when the loop is requested
  // again.
  g_snd.keepAliveStamp = 2000;
  SndPlayRequest again = Request(loop, 5, 300.0f);
  again.volume = 0.5f;
  again.playFlags = SND_PLAY_RENEW_VOLUME;
  int second;
  EXPECT_EQ(Play(again, &second), 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 1);
  const SndVoice& v = g_snd.voices[first];
  EXPECT_EQ(v.keepAliveStamp, 2000u);
  EXPECT_EQ(v.origin[1], 300.0f) << "the renewed voice follows the request";
  EXPECT_EQ(v.volumeFade.target, 0.5f) << "still fading in: the volume is left alone";
  // A zero rate marks the fade as finished, so the next renewal may set the volume: 0.5 from the
  // alias × 0.5 from the request gives 0.25.
  g_snd.voices[first].volumeFade.rate = 0.0f;
  Play(again);
  EXPECT_EQ(v.volumeFade.current, 0.25f) << "vol_min × the request's volume";
  EXPECT_EQ(v.volumeFade.target, 0.25f);
  EXPECT_EQ(Play(Request(loop, 6)), 0);
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 2) << "another entity gets its own voice";
}

TEST_F(SndPlayRequestTest, RefusedRequestsStartNothing) {
  SndAlias& marker = Alias("hit", SND_ALIAS_2D);
  // Indexes the groups in the order the fixture parses them: default 0, mp_hit_marker 1, half 2.
  marker.vol_mod = 1;  // mp_hit_marker
  SetBool(SND_DVAR_HIT_MARKER_MUTED, true);
  EXPECT_EQ(Play(Request(marker)), -1);
  SetBool(SND_DVAR_HIT_MARKER_MUTED, false);
  EXPECT_GT(Play(Request(marker)), 0);

  // The aliases to be refused are 2D, so being out of range can't be the cause.
  SndAlias& nullLoaded = Alias("a", SND_ALIAS_2D);
  nullLoaded.soundFile->loaded->name = "NULL";
  SndAlias& absent = Alias("b", SND_ALIAS_2D);
  absent.soundFile->present = 0;
  // A pack reference names its pack and its place there: none is a sound of no file.
  SndAlias& noPlace = Streamed("p", "");
  noPlace.soundFile->file.kind = 1;
  noPlace.soundFile->file.names[0] = noPlace.soundFile->file.names[1] = nullptr;
  const SndAlias* refused[] = {&nullLoaded, &absent, &Streamed("c", "null"), &Streamed("d", ""), &noPlace};
  for (const SndAlias* a : refused) {
    // Any value but -1 will do, to show that a refusal overwrites it.
    int voice = 7;
    EXPECT_EQ(Play(Request(*a), &voice), -1) << a->name;
    EXPECT_EQ(voice, -1) << "a refusal reports no voice";
  }
  EXPECT_GT(Play(Request(Streamed("e", "music.flac"))), 0);
  SndAlias& packed = Streamed("f", "");
  packed.soundFile->file.kind = 1;
  // For a pack reference the two name slots hold numbers instead of pointers, so the values are
  // copied in as raw bytes. Both are non-zero, unlike the empty place refused above.
  const uint64_t place[2] = {4096, 1000};  // offset and size where the names would be
  std::memcpy(packed.soundFile->file.names, place, sizeof(place));
  EXPECT_GT(Play(Request(packed)), 0);

  // The marker played a moment ago with muting off, so only the uninitialised system can explain
  // these refusals.
  SND_SetInitialisedForTest(false);
  EXPECT_EQ(Play(Request(marker)), -1);
  EXPECT_EQ(SND_PlaySoundAlias(&marker, 1, 1, 0, nullptr, 0, 1), -1);
  // Must be switched back on first, or the null alias would be refused for the wrong reason.
  SND_SetInitialisedForTest(true);
  EXPECT_EQ(SND_PlaySoundAlias(nullptr, 1, 1, 0, nullptr, 0, 1), -1);
}

// "step" plays "step_echo" beside it; both heard to 1000 units.
TEST_F(SndPlayRequestTest, SecondaryAliasesShareTheGroupIdAndPlayBeyondRange) {
  SndAlias& echo = Alias("step_echo", SND_ALIAS_2D);
  // The secondary is looked up by name, so it has to be registered as a list before the primary
  // plays.
  List("step_echo", &echo, 1);
  SndAlias& step = Alias("step");
  step.secondaryaliasname = "step_echo";
  int voice;
  const int32_t id = Play(Request(step), &voice);
  ASSERT_GT(id, 0);
  const SndVoice& primary = g_snd.voices[voice];
  EXPECT_EQ(primary.groupId, 1) << "group ids start at 1";
  ASSERT_GT(primary.secondaryPlayId, 0);
  // 2D voices fill from slot 0 and 3D ones from SND_FIRST_3D_VOICE, so the echo and the step land
  // in separate ranges.
  EXPECT_EQ(g_snd.voices[0].alias, &echo);
  EXPECT_EQ(g_snd.voices[0].groupId, 1);
  EXPECT_EQ(static_cast<int32_t>(g_snd.voices[0].playId), primary.secondaryPlayId);
  Play(Request(step));
  EXPECT_EQ(g_snd.voices[voice + 1].groupId, 2);

  const int busy = Busy(0, SND_MAX_VOICES);
  // At 5000 units the step is beyond its 1000, but the 2D echo has no range. The call therefore
  // returns the echo's id while the voice index, which belongs to the primary, is -1.
  const int32_t far = Play(Request(step, 5, 5000.0f), &voice);
  EXPECT_GT(far, 0) << "the secondary's play id";
  EXPECT_EQ(voice, -1);
  EXPECT_EQ(Busy(SND_FIRST_3D_VOICE, SND_FIRST_STREAM_VOICE), 2) << "the primary is out of range";
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), busy + 1);

  // A looping secondary needs a looping primary.
  SndAlias& hum = Alias("hum", SND_ALIAS_2D | SND_ALIAS_LOOPING);
  List("hum", &hum, 1);
  SndAlias& click = Alias("click", SND_ALIAS_2D);
  click.secondaryaliasname = "hum";
  Play(Request(click), &voice);
  EXPECT_EQ(g_snd.voices[voice].secondaryPlayId, -1);
  SndAlias& motor = Alias("motor", SND_ALIAS_2D | SND_ALIAS_LOOPING);
  motor.secondaryaliasname = "hum";
  Play(Request(motor), &voice);
  // 0 is the play id of a loop, not a sign of failure; a secondary that didn't play leaves -1, as
  // with the click above.
  EXPECT_EQ(g_snd.voices[voice].secondaryPlayId, 0) << "a looping secondary of a loop plays";
  const int32_t group = g_snd.voices[voice].groupId;
  Play(Request(motor));
  EXPECT_EQ(g_snd.voices[voice].groupId, group) << "a renewed loop keeps its group id";
}

TEST_F(SndPlayRequestTest, SecondaryChainsStopAtDepthTenAndAMissingOneMayBeAnError) {
  // An alias whose secondary is its own list plays itself over and over.
  SndAlias& echo = Alias("echo", SND_ALIAS_2D);
  echo.secondaryaliasname = "echo";
  List("echo", &echo, 1);
  Play(Request(echo));
  // The first voice plus one for each level of secondaries. Neither the alias nor its bus limits
  // voices, so the depth limit alone ends the chain.
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 1 + SND_MAX_SECONDARY_DEPTH);

  SndAlias& lost = Alias("lost", SND_ALIAS_2D);
  lost.secondaryaliasname = "nowhere";
  int voice;
  EXPECT_GT(Play(Request(lost), &voice), 0);
  // A missing secondary doesn't stop the primary; it is only recorded as -1 until the setting
  // below turns it into an error.
  EXPECT_EQ(g_snd.voices[voice].secondaryPlayId, -1);
  SetBool(SND_DVAR_SECONDARY_MISSING_IS_ERROR, true);
  Q7_EXPECT_COM_ERROR(Play(Request(lost)), ERR_DROP, "Error: unable to find 'nowhere' secondary alias");
}

TEST_F(SndPlayRequestTest, EntityOverridesAndScalesShapeTheStart) {
  // Entity 5 is the default in Request, and the parameters are set first because the checks look
  // at the voice as it starts.
  SndEntityParams* ent = SND_GetEntityParams(5);
  ent->volumeOverride = 0.5f;
  ent->volumeScale = 0.5f;
  ent->pitchOverride = 1.5f;
  ent->pitchScale = 2.0f;
  SndAlias& a = Alias("voice");
  SndPlayRequest r = Request(a);
  r.pitch = 0.5f;
  int voice;
  ASSERT_GT(Play(r, &voice), 0);
  const SndVoice& v = g_snd.voices[voice];
  // The override replaces the alias's volume of 1 and becomes the base; the scale is applied after
  // it, giving 0.5 × 0.5 = 0.25 for the fade.
  EXPECT_EQ(v.baseVolume, 0.5f);
  EXPECT_EQ(v.volumeFade.current, 0.25f);
  EXPECT_EQ(v.basePitch, 1.5f);
  EXPECT_EQ(v.pitchFade.current, 1.5f) << "1.5 × 2 × the request's 0.5";
  ASSERT_GT(Play(Request(a, 6), &voice), 0);
  EXPECT_EQ(g_snd.voices[voice].volumeFade.current, 1.0f) << "entity 6 has no overrides";
}

TEST_F(SndPlayRequestTest, NotificationsWaitForTheDurationAndKeepThree) {
  int voice;
  const int32_t id = Play(Request(Alias("line", SND_ALIAS_2D)), &voice);
  ASSERT_GT(id, 0);
  int32_t ms = -5;
  EXPECT_FALSE(SND_GetSoundDuration(id, &ms)) << "not known before the engine reports it";
  // Id 0, which loops return, counts as a known duration of 0, whereas an id that no voice has is
  // unknown.
  EXPECT_TRUE(SND_GetSoundDuration(0, &ms));
  EXPECT_EQ(ms, 0);
  EXPECT_FALSE(SND_GetSoundDuration(id + 1, &ms));
  const SndVoice& v = g_snd.voices[voice];
  // A notification is the pair of value and kind, so repeating both adds nothing.
  SND_AddVoiceNotification(id, 11, SND_NOTIFY_ENTITY_DURATION);
  SND_AddVoiceNotification(id, 11, SND_NOTIFY_ENTITY_DURATION);
  EXPECT_EQ(v.notifyCount, 1) << "the same pair is kept once";
  SND_AddVoiceNotification(id, 12, SND_NOTIFY_AMBIENT_ENDED);
  SND_AddVoiceNotification(id, 13, SND_NOTIFY_ENTITY_DURATION);
  SND_AddVoiceNotification(id, 14, SND_NOTIFY_ENTITY_DURATION);
  EXPECT_EQ(v.notifyCount, SND_MAX_VOICE_NOTIFIES) << "a fourth is refused, not written past the three";
  EXPECT_EQ(v.notifies[2].value, 13u);
  // Delivers 11 and 13, which waited for the duration, and moves 12 down from slot 1 to slot 0.
  SND_ReportVoiceDuration(voice, 750);
  ASSERT_EQ(v.notifyCount, 1) << "only the end notification waits on";
  EXPECT_EQ(v.notifies[0].kind, SND_NOTIFY_AMBIENT_ENDED);
  EXPECT_TRUE(SND_GetSoundDuration(id, &ms));
  EXPECT_EQ(ms, 750);
  // A subtitle notification's value is the alias whose subtitle the client game shows.
  const SndAlias& subtitled = Alias("subtitled");
  SND_AddVoiceNotification(id, reinterpret_cast<uintptr_t>(&subtitled), SND_NOTIFY_SUBTITLE);
  EXPECT_EQ(v.notifyCount, 1) << "a known duration delivers at once";
  // A reported duration of 0 clears the remaining end notification too.
  SND_ReportVoiceDuration(voice, 0);
  EXPECT_EQ(v.notifyCount, 0);
}

TEST_F(SndPlayRequestTest, BlendingNeedsAliasesThatAgree) {
  const SndAlias& base = Alias("a");
  SndCurve curve{};
  uint8_t map[328] = {};
  struct Case {
    // The lambdas capture nothing, so that they convert to plain function pointers; the curve and
    // the map therefore arrive as arguments.
    void (*change)(SndAlias&, SndCurve*, uint8_t*);
    const char* message;
  } cases[] = {
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.velocity_min = 1; }, "they do not have the same velocity min."},
      {[](SndAlias& b, SndCurve* c, uint8_t*) { b.volumeFalloffCurve = c; }, "they do not have the same volume falloff curve"},
      {[](SndAlias& b, SndCurve*, uint8_t* m) { b.speakermap = m; }, "they do not have the same speaker map"},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.flags |= SND_ALIAS_LOOPING; }, "they do not have the same looping status"},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.flags |= 2u << SND_ALIAS_LOAD_TYPE_SHIFT; },
       "they are not both loaded or both streamed"},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.dsp_bus = 1; }, "they don't use the same dsp bus"},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.flags |= SND_ALIAS_FULL_DRY_LEVEL; }, "they don't use the same fulldrylevel setting"},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.flags |= SND_ALIAS_REVERB_WET_OVERRIDE; }, "they don't use the same reverb override value"},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.masterpriority = 3; }, "they do not have the same master priority"},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.masterpercent = 0.5f; }, "they do not have the same master percentages."},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.slavepercent = 0.5f; }, "they do not have the same slave percentages."},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.startdelay = 20; }, "they do not have the same start delay."},
      {[](SndAlias& b, SndCurve*, uint8_t*) { b.secondaryaliasname = "x"; }, "one or both has a secondary alias."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh copy each pass leaves exactly one mismatch, so the message must name that one.
    SndAlias other = base;
    other.name = "b";
    c.change(other, &curve, map);
    // The last argument decides how a mismatch is told: false just returns false, true raises the
    // error.
    EXPECT_FALSE(SND_CheckBlendCompatible(&base, &other, false));
    const std::string text = std::string("tried to blend between sound aliases 'a' and 'b', but ") + c.message;
    Q7_EXPECT_COM_ERROR(SND_CheckBlendCompatible(&base, &other, true), ERR_DROP, text.c_str());
  }
  SndAlias same = base;
  same.name = "b";
  EXPECT_TRUE(SND_CheckBlendCompatible(&base, &same, true));
  EXPECT_TRUE(SND_CheckBlendCompatible(&base, &base, true));

  SndAlias loopA = base;
  loopA.flags = SND_ALIAS_LOOPING;
  SndAlias loopB = loopA;
  loopB.name = "b";
  // A minimum of 1 and a maximum of 0.5 differ, which is what counts as random; the one-shots
  // above aren't tested for this.
  loopA.vol_max = 0.5f;
  Q7_EXPECT_COM_ERROR(SND_CheckBlendCompatible(&loopA, &loopB, true), ERR_DROP, "has a random volume");
  // The volume is still random here, yet the error expected is the one about pitch, so pitch takes
  // precedence.
  loopA.pitch_max = 1.5f;
  Q7_EXPECT_COM_ERROR(SND_CheckBlendCompatible(&loopA, &loopB, true), ERR_DROP, "has a random pitch");
  // Clears both random ranges, leaving the override values, 0 and 0.5, as the only difference.
  loopA = loopB;
  loopA.flags |= SND_ALIAS_REVERB_WET_OVERRIDE;
  loopB.flags |= SND_ALIAS_REVERB_WET_OVERRIDE;
  loopB.reverbwetmixoverride = 0.5f;
  EXPECT_FALSE(SND_CheckBlendCompatible(&loopA, &loopB, false)) << "both override: the values must agree";
}

TEST_F(SndPlayRequestTest, TheWrappersFillTheirRequests) {
  SndAlias& a = Alias("wrapped");
  // The alias's own priority is 1, so the 4 seen on the third voice below can only come from this
  // field.
  a.masterpriority = 4;
  const float origin[3] = {0, 100, 0};
  int busyBefore = Busy(0, SND_MAX_VOICES);
  EXPECT_GT(SND_PlaySoundAlias(&a, 3.0f, 1.0f, 5, origin, 0, 1), 0);
  // The 3D voices fill upwards from slot 32, one per call, so adding or moving a call shifts the
  // later indices.
  EXPECT_EQ(g_snd.voices[32].volumeFade.current, 1.0f) << "the volume is clamped to 1";
  const uint32_t protect = 250;
  EXPECT_GT(SND_PlayEntSoundAliasMaxPriority(&a, 5, origin, 0, 1, &protect), 0);
  EXPECT_EQ(g_snd.voices[33].priority, 255);
  EXPECT_EQ(g_snd.voices[33].protectMs, 250u);
  EXPECT_EQ(g_snd.audibleVolume[33], 1.0f) << "protected voices count as full volume";
  EXPECT_GT(SND_PlayEntSoundAliasExtra(&a, 5, origin, 0, 1, 4000), 0);
  EXPECT_EQ(g_snd.voices[34].extraTime, 4000u);
  EXPECT_EQ(g_snd.voices[34].extraFlag, 1);
  EXPECT_EQ(g_snd.voices[34].priority, 4);
  // Moved off the origin so that the listener's position can be told from a zeroed one; the
  // blended sound further down is still well within 1000 units.
  g_snd.listener.origin[0] = 40.0f;
  EXPECT_GT(SND_PlayLocalSoundAlias(0, &a, 1), 0);
  EXPECT_EQ(g_snd.voices[35].origin[0], 40.0f) << "a local sound plays at the listener";
  EXPECT_EQ(g_snd.voices[35].entityNumber, 0u);
  SndAlias& b = Alias("wrapped_b");
  b.vol_min = b.vol_max = 0.5f;
  EXPECT_GT(SND_PlayBlendedSoundAliases(&a, &b, 0.5f, 1.0f, 1.0f, 5, origin, 0, 1), 0);
  // Half of 1.0 plus half of 0.5 gives 0.75.
  EXPECT_EQ(g_snd.voices[36].volumeFade.current, 0.75f) << "volume blended half-way";
  EXPECT_EQ(g_snd.voices[36].blendAlias, &b);
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), busyBefore + 5);
}

}  // namespace
