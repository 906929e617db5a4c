// Changing and ending sounds that play: fade steps, the master fade, volume by play id, stops
// by flags, entity, name and id, and the renewal rule of looping voices.

#include "sound/snd_voice_control.h"

#include <gtest/gtest.h>

#include "database/db_mark.h"
#include "sound/snd_play_fixture.h"
#include "support/expect_error.h"
#include "sound/snd_channels.h"
#include "sound/snd_request.h"
#include "sound/snd_voice_start.h"

namespace {

// Starts sounds through the play request path, then changes or ends them with the control
// functions and reads the outcome straight from g_snd. Play hands back the play id as its result
// and the voice index through a pointer, because the two answer different questions: control calls
// take the id, while the checks index g_snd.voices. Frame stands in for a client frame, so a test
// decides which requests fall between two runs of the renewal rule. The tests set clock, fades,
// slots and voice states by hand where a real mixer would move them, so the order of those writes
// and calls matters.
class SndVoiceControlTest : public sndtest::SndPlayTest {
 protected:
  // Alias and blend alias are the same, so nothing blends. Entity 5 is the default, which means
  // that calls without an entity share one owner and are stopped together by SND_StopEntSounds(5).
  // A caller that needs no index may leave voice null.
  int32_t Play(const SndAlias& a, uint32_t entity = 5, int* voice = nullptr) {
    SndPlayRequest r{};
    r.alias = r.blendAlias = &a;
    r.volume = r.pitch = 1.0f;
    r.entityNumber = entity;
    r.origin[1] = 100.0f;
    r.timescaleWeight = 1.0f;
    r.groupId = -1;
    return SND_PlayAliasRequest(&r, voice, 0);
  }
  // One client frame at time t: the renewal rule runs and the sound time moves on.
  static void Frame(uint32_t t) {
    // Expiry runs before the clock moves, so it judges the requests made since the previous Frame
    // against the old time. Swapping the two lines would shift the stop times expected below by
    // one frame.
    SND_ExpireLoopingVoices(false);
    g_snd.timeMs = t;
  }
};

TEST_F(SndVoiceControlTest, ALoopPlaysWhileRequestedAndStopsInTheFirstFrameWithoutARequest) {
  const SndAlias& loop = Alias("idle_loop", SND_ALIAS_LOOPING);
  int voice;
  // Eleven frames ask for the same loop on the same entity, and the count stays at 1: a repeated
  // request renews the playing voice instead of starting a second one.
  for (uint32_t t = 1000; t <= 1500; t += 50) {
    Frame(t);
    EXPECT_EQ(Play(loop, 5, &voice), 0);
    EXPECT_EQ(Busy(0, SND_MAX_VOICES), 1) << t;
  }
  Frame(1550);  // the request of the last frame renewed it
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 1);
  Frame(1600);  // nobody asked during the frame before
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 0);

  // A hold keeps a loop that was asked for once for that long after its start.
  SndAlias& held = Alias("held_loop", SND_ALIAS_LOOPING);
  // Started at 10000 with a hold of 2000. Frame(12000) still expires against 11900, so 1900 ms
  // have passed and the loop stays; Frame(12100) expires against 12000, the full 2000, and stops
  // it.
  held.loopHoldMs = 2000;
  g_snd.timeMs = 10000;
  Play(held, 5, &voice);
  uint32_t stoppedAt = 0;
  // The loop ends at the first silent frame. If the voice outlived 13000, stoppedAt would stay 0
  // and fail the check below.
  for (uint32_t t = 10100; t <= 13000 && !stoppedAt; t += 100) {
    Frame(t);
    if (!Busy(0, SND_MAX_VOICES)) stoppedAt = t;
  }
  EXPECT_EQ(stoppedAt, 12100u) << "the first frame after the hold that nobody renewed";
}

// Steps of linear and curved fades; the curve is x³ sampled at 32 knots.
TEST_F(SndVoiceControlTest, FadesStepLinearlyOrAlongTheCurveAndSnapAtTheirTarget) {
  const float x = 0.5f * 31.0f;  // half-way: between knots 15 and 16
  const float lo = 15.0f / 31.0f;
  const float hi = 16.0f / 31.0f;
  // Linear interpolation between the two cubes: about 0.11329 + 0.5 × (0.13749 - 0.11329) =
  // 0.12539. The exact cube of 0.5 is 0.125, which lies outside the 1e-5 tolerance, so the cases
  // tell the sampled curve from a computed one.
  const float g = lo * lo * lo + (x - 15.0f) * (hi * hi * hi - lo * lo * lo);
  struct Case {
    const char* what;
    // The initialisers begin with current, target and rate per millisecond. For the overshoot case
    // 0 + 150 × 0.01 = 1.5 passes the target and becomes 1; for the falling one 1 - 100 × 0.01 = 0
    // becomes 0.2.
    SndFade fade;
    float msec;
    float current;
    // The rate expected after the step: unchanged while the fade is under way, 0 once it has
    // arrived.
    float rate;
  } cases[] = {
      {"linear rising", {0.0f, 1.0f, 0.01f, 0, 0, 0}, 50, 0.5f, 0.01f},
      {"linear overshoot snaps", {0.0f, 1.0f, 0.01f, 0, 0, 0}, 150, 1.0f, 0.0f},
      {"linear falling below", {1.0f, 0.2f, -0.01f, 0, 0, 0}, 100, 0.2f, 0.0f},
      {"curved half-way up", {0.0f, 1.0f, 0.01f, 0.0f, 1.0f, 1}, 50, 1.0f - (1.0f - g), 0.01f},
      {"curved half-way down", {1.0f, 0.0f, -0.01f, 1.0f, 1.0f, 1}, 50, g, -0.01f},
      {"curved at its end", {0.0f, 0.8f, 0.01f, 0.0f, 0.8f, 1}, 100, 0.8f, 0.0f},
      {"curved without rate", {0.3f, 0.9f, 0.0f, 0.2f, 0.6f, 1}, 10, 0.9f, 0.0f},
  };
  for (const Case& c : cases) {
    // The step writes into the fade it is given, so it works on a copy of the constant case.
    SndFade f = c.fade;
    SND_FadeStep(&f, c.msec);
    EXPECT_NEAR(f.current, c.current, 1e-5f) << c.what;
    EXPECT_EQ(f.rate, c.rate) << c.what;
  }
}

TEST_F(SndVoiceControlTest, TheMasterFadeStopsEverythingWhenItReachesZero) {
  const SndAlias& a = Alias("shot", SND_ALIAS_2D);
  Play(a);
  // No SND_UpdateFades call follows, so the stop must come from this call itself.
  SND_FadeAllSounds(0.0f, 0);
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 0) << "0 over 0 ms stops at once";

  // The master fade rests at 0 after the first part; without this reset the next fade would have
  // no level to fall from.
  g_snd.masterFade = SND_StillFade(1.0f);
  Play(a);
  SND_FadeAllSounds(0.0f, 100);
  // Half of the 100 ms: the level is still above 0, so the voice must survive this step and go
  // only with the second one.
  SND_UpdateFades(50.0f);
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 1);
  EXPECT_GT(g_snd.masterFade.current, 0.0f);
  SND_UpdateFades(50.0f);
  EXPECT_EQ(g_snd.masterFade.current, 0.0f);
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 0) << "stopped in the frame the fade reached 0";

  // While the game is paused only the master fade moves.
  g_snd.masterFade = SND_StillFade(1.0f);
  SND_FadeAllSounds(0.5f, 100);
  // The bus fade runs from 1 to 0 over 100 ms, alongside the master fade, so one update shows
  // which of the two the pause holds back.
  SND_SetFadeTarget(SND_GetBusFade(0), 0.0f, 0.0f, 1.0f, 100);
  g_snd.gamePaused = 1;
  SND_UpdateFades(50.0f);
  EXPECT_EQ(SND_GetBusFade(0)->current, 1.0f);
  EXPECT_LT(g_snd.masterFade.current, 1.0f);
  g_snd.gamePaused = 0;
  SND_UpdateFades(50.0f);
  // The 50 ms spent paused do not count: only the second step moves the bus, by 50 of 100 ms. The
  // straight fade gives 0.5, where the curve would give about 0.125.
  EXPECT_FLOAT_EQ(SND_GetBusFade(0)->current, 0.5f);
}

TEST_F(SndVoiceControlTest, StopsByIdEntityNameAndFlags) {
  const SndAlias& loop = Alias("engine", SND_ALIAS_LOOPING);
  const SndAlias& shot = Alias("Shot", SND_ALIAS_2D);
  // The loop stays on entity 5 through all the stops by id, so that the count of 1 further down
  // shows they touched nothing but the shot.
  Play(loop);
  int shotVoice;
  const int32_t id = Play(shot, 5, &shotVoice);
  EXPECT_FALSE(SND_StopSoundById(0)) << "0 is every looping sound's id, never one sound";
  EXPECT_FALSE(SND_StopSoundById(-1));
  // The shot took the newest id, so the one after it has not been given out yet.
  EXPECT_FALSE(SND_StopSoundById(id + 1));
  EXPECT_TRUE(SND_IsPlayIdPlaying(id));
  EXPECT_TRUE(SND_StopSoundById(id));
  EXPECT_FALSE(SND_IsPlayIdPlaying(id));
  EXPECT_TRUE(SND_StopSoundById(id)) << "the freed voice keeps the id; stopping it again changes nothing";
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 1);

  // The loop on entity 5 and this shot make two voices. The first call removes the shot, the
  // second matches no name on entity 5, and the one voice left is the loop.
  Play(shot, 6);
  SND_StopSoundAliasOnEnt(6, "shot");  // names match without regard to case
  SND_StopSoundAliasOnEnt(5, "other");
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 1);
  SND_StopEntSounds(5);
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 0);

  const SndAlias& music = Streamed("music", "theme.flac");
  Play(loop);
  Play(music);
  g_snd.reverbLevels[2].active = 1;
  // The loop is not streamed and survives, and the reverb level set by hand above stays active
  // because of the keep flag.
  SND_StopSounds(SND_STOP_ONLY_STREAMED | SND_STOP_KEEP_REVERB);
  EXPECT_EQ(Busy(SND_FIRST_STREAM_VOICE, SND_FIRST_VIRTUAL_VOICE), 0);
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 1);
  EXPECT_EQ(g_snd.reverbLevels[2].active, 1);
  int musicVoice;
  Play(music, 5, &musicVoice);
  // The slot entry alone marks this voice as music. Without it the next call would stop the voice
  // like the loop.
  g_snd.slotVoices[0] = musicVoice;
  SND_StopSounds(SND_STOP_KEEP_MUSIC);
  EXPECT_EQ(Busy(0, SND_MAX_VOICES), 1) << "only the music slot's voice is spared";
  EXPECT_EQ(g_snd.voices[musicVoice].state, SND_VOICE_START_REQUESTED);
  // This stop did not pass SND_STOP_KEEP_REVERB, so the level that outlived the first stop is
  // cleared here.
  EXPECT_EQ(g_snd.reverbLevels[2].active, 0);
}

TEST_F(SndVoiceControlTest, VolumeByPlayIdAndAStoppedVoiceEndsItsNotifications) {
  SndAlias& a = Alias("line", SND_ALIAS_2D);
  // Equal minimum and maximum fix the volume picked at the start, so the voice's base volume is
  // exactly 0.5.
  a.vol_min = a.vol_max = 0.5f;
  int voice;
  const int32_t id = Play(a, 5, &voice);
  const SndVoice& v = g_snd.voices[voice];
  EXPECT_FALSE(SND_SetSoundVolumeById(0, 1.0f, 100));
  ASSERT_TRUE(SND_SetSoundVolumeById(id, 0.5f, 100));
  EXPECT_EQ(v.volumeFade.target, 0.25f) << "the volume times the voice's base volume";
  // From 0.5 down to 0.25 in 100 ms, which is -0.0025 per millisecond. The sign comes from target
  // minus current.
  EXPECT_FLOAT_EQ(v.volumeFade.rate, -0.25f / 100.0f);
  ASSERT_TRUE(SND_SetSoundVolumeById(id, 0.0f, 0));
  EXPECT_EQ(v.volumeFade.current, 0.0f) << "0 ms acts at once rather than dividing by zero";
  EXPECT_EQ(v.volumeFade.rate, 0.0f);

  SND_AddVoiceNotification(id, 3, SND_NOTIFY_AMBIENT_ENDED);
  ASSERT_EQ(v.notifyCount, 1);
  // The stop empties the notification list and also clears the voice's alias, so anything needed
  // from the alias has to be read before it.
  SND_StopSoundById(id);
  EXPECT_EQ(v.notifyCount, 0) << "delivered with duration 0";
  EXPECT_EQ(v.alias, nullptr);
}

// A zone's alias goes away: voices playing it stop, a voice only blending with it plays on.
TEST_F(SndVoiceControlTest, AForgottenAliasLeavesNoVoicePointingAtIt) {
  const SndAlias& gone = Alias("gone", SND_ALIAS_2D);
  const SndAlias& kept = Alias("kept", SND_ALIAS_2D);
  int playing;
  Play(gone, 5, &playing);
  int blending;
  // Built by hand because Play sets both aliases to the same one, and this voice must play one and
  // blend with another.
  SndPlayRequest r{};
  r.alias = &kept;
  r.blendAlias = &gone;
  r.blend = 0.5f;
  r.volume = r.pitch = r.timescaleWeight = 1.0f;
  r.entityNumber = 6;
  r.groupId = -1;
  ASSERT_GT(SND_PlayAliasRequest(&r, &blending, 0), 0);
  // The result tells whether a voice was stopped; an alias that no voice uses gives false.
  EXPECT_FALSE(SND_ForgetAliasInVoices(&Alias("other", SND_ALIAS_2D)));
  EXPECT_TRUE(SND_ForgetAliasInVoices(&gone));
  EXPECT_EQ(g_snd.voices[playing].state, SND_VOICE_FREE);
  EXPECT_EQ(g_snd.voices[playing].alias, nullptr);
  EXPECT_NE(g_snd.voices[blending].state, SND_VOICE_FREE);
  EXPECT_EQ(g_snd.voices[blending].alias, &kept);
  EXPECT_EQ(g_snd.voices[blending].blendAlias, nullptr);
  // Free voices are checked as well, since a pointer left in one would dangle after the zone is
  // gone.
  for (const SndVoice& v : g_snd.voices) EXPECT_TRUE(v.alias != &gone && v.blendAlias != &gone);
}

TEST_F(SndVoiceControlTest, EntitySettersStoreTheirValuesAndMoveTheEntitysVoices) {
  SndAlias& a = Alias("hum");
  a.vol_min = a.vol_max = 0.5f;
  a.pitch_min = a.pitch_max = 0.5f;
  int voice;
  Play(a, 5, &voice);
  const SndVoice& v = g_snd.voices[voice];
  // 3 × 0.5 = 1.5 is clamped to 1 for the voice, but the entity's stored scale keeps the raw 3.
  SND_SetEntVolumeScale(5, 3.0f, 100);
  EXPECT_EQ(v.volumeFade.target, 1.0f) << "3 × the base volume 0.5, clamped";
  EXPECT_EQ(v.volumeFade.curved, 1u);
  ASSERT_NE(SND_FindEntityParams(5), nullptr);
  EXPECT_EQ(SND_FindEntityParams(5)->volumeScale, 3.0f);
  // This sets an absolute pitch: scaled by the base it would be 1.5, but the target is 3 clamped
  // to 2. A time of 0 counts as 1 ms here, so the change waits for the next fade step.
  SND_SetEntPitch(5, 3.0f, 0);
  EXPECT_EQ(v.pitchFade.target, 2.0f);
  EXPECT_EQ(v.pitchFade.rate, 1.5f) << "(2 - 0.5) over at least 1 ms";
  // The scale works on the base pitch and not on the pending target of 2, which would give 1.
  SND_SetEntPitchScale(5, 0.5f, 200);
  EXPECT_EQ(v.pitchFade.target, 0.25f) << "the scale × the voice's base pitch 0.5";

  int world;
  Play(a, SND_WORLD_ENTITY, &world);
  SND_SetEntVolume(SND_WORLD_ENTITY, 0.2f, 50);
  EXPECT_EQ(SND_FindEntityParams(SND_WORLD_ENTITY), nullptr) << "the world stores nothing";
  // An absolute volume again: multiplied by the base of 0.5 it would be 0.1.
  EXPECT_FLOAT_EQ(g_snd.voices[world].volumeFade.target, 0.2f) << "but its voices still move";

  SND_FadeOutSoundAliasOnEnt(SND_WORLD_ENTITY, "HUM", 100);
  EXPECT_EQ(g_snd.voices[world].volumeFade.target, 0.0f);
  const SndAlias& loop = Alias("drone", SND_ALIAS_LOOPING);
  int looping;
  Play(loop, 7, &looping);
  // The target is remembered rather than assumed, since the point is only that the fade-out leaves
  // it alone.
  const float before = g_snd.voices[looping].volumeFade.target;
  SND_FadeOutSoundAliasOnEnt(7, "drone", 100);
  EXPECT_EQ(g_snd.voices[looping].volumeFade.target, before) << "a looping voice is not faded";
}

TEST_F(SndVoiceControlTest, PauseChainsAndSlotVoices) {
  const SndAlias& pausable = Alias("menu_music", SND_ALIAS_2D | SND_ALIAS_PAUSABLE);
  const SndAlias& always = Alias("ui_click", SND_ALIAS_2D);
  int p;
  int q;
  Play(pausable, 5, &p);
  Play(always, 5, &q);
  SND_PauseGame();
  EXPECT_EQ(g_snd.voices[p].paused, 1);
  EXPECT_EQ(g_snd.voices[q].paused, 0);
  int later;
  Play(pausable, 5, &later);
  EXPECT_EQ(g_snd.voices[later].paused, 1) << "a pausable sound started during the pause waits";
  SND_ResumeGame();
  EXPECT_EQ(g_snd.voices[p].paused, 0);
  EXPECT_EQ(g_snd.voices[later].paused, 0);
  EXPECT_EQ(g_snd.gamePaused, 0);

  SndAlias& close = Alias("door_close", SND_ALIAS_2D);
  // A chain is resolved by name, so the follower needs a registered list. The opening sound is
  // played by pointer and needs none.
  List("door_close", &close, 1);
  SndAlias& open = Alias("door_open", SND_ALIAS_2D);
  open.chainaliasname = "door_close";
  int door;
  Play(open, 9, &door);
  EXPECT_EQ(SND_CheckVoiceEnded(door), 0) << "still playing";
  // A voice that is only requested does not count as ended, so the state and the position at the
  // last frame are both set by hand.
  g_snd.voices[door].state = SND_VOICE_PLAYING;
  SND_SetVoicePlayPosition(door, sndtest::kToneFrames);
  EXPECT_EQ(SND_CheckVoiceEnded(door), 1);
  EXPECT_EQ(Playing("door_open"), 0);
  EXPECT_EQ(Playing("door_close"), 1);
  SndAlias& again = Alias("again", SND_ALIAS_2D);
  again.chainaliasname = "again";
  List("again", &again, 1);
  int self;
  Play(again, 9, &self);
  SND_PlayChainAlias(self);
  EXPECT_EQ(Playing("again"), 0) << "a chain to itself stops without restarting";

  EXPECT_FALSE(SND_RenewSlotVoice(0)) << "no voice in the slot";
  int music;
  Play(Streamed("theme", "theme.flac"), 5, &music);
  g_snd.slotVoices[0] = music;
  g_snd.keepAliveStamp = 4242;
  // Renewing copies the current stamp into the voice, which keeps it alive without a new request.
  EXPECT_TRUE(SND_RenewSlotVoice(0));
  EXPECT_EQ(g_snd.voices[music].keepAliveStamp, 4242u);
  g_snd.voices[music].volumeFade = SND_StillFade(0.0f);
  EXPECT_FALSE(SND_RenewSlotVoice(0));
  EXPECT_EQ(g_snd.voices[music].state, SND_VOICE_FREE) << "a slot voice faded to silence stops";
}

}  // namespace

namespace {

// A zone change moves the lists: a voice finds its alias again by list name and index.
// A map's ambience, whose list goes with the map's zone: the zone change that unloads
// it stops the voice instead of looking the alias up by name afterwards.
TEST_F(SndVoiceControlTest, AVoiceOfAnUnloadedZoneStopsAndTheZoneChangeGoesOn) {
  // Made before BeginZone, so this alias does not belong to zone 2 and outlives its unloading.
  SndAlias& kept = Alias("menu_loop", SND_ALIAS_2D);
  List("menu_loop", &kept, 1);
  BeginZone(2, "mp_fixture_map", 0x4);
  SndAlias& tone = Alias("fixture_room_tone", SND_ALIAS_2D);
  List("fixture_room_tone", &tone, 1);
  int toneVoice, keptVoice;
  ASSERT_GT(Play(tone, 5, &toneVoice), 0);
  ASSERT_GT(Play(kept, 6, &keptVoice), 0);
  // Names and indexes must be saved while the aliases still exist. The restore comes after the
  // unload and looks up only the voices that are left, so the stopped one raises no error.
  SND_SaveVoiceAliasRefs();
  const uint16_t zone = 2;
  DB_LockRegistryWrite();
  DB_UnloadZoneAssets(&zone, 1, false);
  DB_UnlockRegistryWrite();
  SND_RestoreVoiceAliasRefs();
  EXPECT_EQ(g_snd.voices[toneVoice].state, SND_VOICE_FREE);
  for (const SndVoice& v : g_snd.voices) EXPECT_TRUE(v.alias != &tone && v.blendAlias != &tone);
  EXPECT_NE(g_snd.voices[keptVoice].state, SND_VOICE_FREE) << "the shared zone's loop plays on";
  EXPECT_EQ(g_snd.voices[keptVoice].alias, &kept);
}

TEST_F(SndVoiceControlTest, AZoneChangeFindsEachVoiceItsAliasAgainByListAndIndex) {
  SndAlias before[2] = {Alias("door"), Alias("door")};
  // Same contents at other addresses, so only the pointer can show which array a voice refers to.
  SndAlias after[2] = {before[0], before[1]};
  SndAliasList* list = List("door", before, 2);
  int voice;
  // The second entry is played on purpose: a restore that ignored the index would land on
  // after[0].
  ASSERT_GT(Play(before[1], 5, &voice), 0);
  SND_SaveVoiceAliasRefs();
  list->head = after;  // the list as the reloaded zone holds it
  SND_RestoreVoiceAliasRefs();
  EXPECT_EQ(g_snd.voices[voice].alias, &after[1]);
  EXPECT_EQ(g_snd.voices[voice].blendAlias, &after[1]);

  // A local copy that is in no list, so the lookup by name has to fail.
  SndAlias orphan = Alias("orphan");
  ASSERT_GT(Play(orphan, 6, &voice), 0);
  SND_SaveVoiceAliasRefs();
  // No list of that name after the change.
  Q7_EXPECT_COM_ERROR(SND_RestoreVoiceAliasRefs(), ERR_DROP, "could not find sound alias 'orphan' with offset 0");
  EXPECT_TRUE(Sys_TryEnterCriticalSection(CRITSECT_SOUND_MIX)) << "the error leaves the sound lock free";
  // The successful try took the lock, so it has to be given back.
  Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);
}

}  // namespace
