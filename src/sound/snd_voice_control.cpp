/*
 * Changes, stops, pauses and expires voices that are already in g_snd, addressed by play id,
 * entity, slot or voice number. Volume and pitch calls do not move a level themselves as a rule:
 * they set the target and rate of an SndFade, and SND_FadeStep walks it there in later frames.
 * Looping voices live by a stamp that must be renewed between two expiry passes. Alias pointers
 * are saved as names before zones change and looked up again afterwards, with both halves under
 * the mix lock.
 */
#include "sound/snd_voice_control.h"

#include <cmath>
#include <initializer_list>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "platform/audio_device.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_channels.h"
#include "sound/snd_alias.h"
#include "sound/snd_client_game.h"
#include "sound/snd_init.h"
#include "sound/snd_mix_master.h"
#include "sound/snd_request.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_start.h"

namespace {

constexpr int SND_DB_CURVE_KNOTS = 32;

struct SndControl {
  // Set when the last expiry pass ran paused, so that the first unpaused call can give loops time
  // to be renewed.
  bool expiredWhilePaused;
} s_control;

// The decibel curve: y = x³ sampled at 32 knots, read piecewise linear.
float SND_DbCurve(float x) {
  // 32 knots make 31 segments. For x = 0.5, scaled is 15.5, so the result lies midway between
  // (15/31)³ = 0.1133 and (16/31)³ = 0.1375, about 0.1254.
  const float scaled = SND_Clamp(x, 0.0f, 1.0f) * (SND_DB_CURVE_KNOTS - 1);
  int i = static_cast<int>(scaled);
  // x = 1 lands on the last knot, which has no successor; the segment before it is read at its end
  // instead and gives 1.
  if (i >= SND_DB_CURVE_KNOTS - 1) i = SND_DB_CURVE_KNOTS - 2;
  const float x0 = static_cast<float>(i) / (SND_DB_CURVE_KNOTS - 1);
  const float x1 = static_cast<float>(i + 1) / (SND_DB_CURVE_KNOTS - 1);
  const float y0 = x0 * x0 * x0;
  const float y1 = x1 * x1 * x1;
  return y0 + (scaled - static_cast<float>(i)) * (y1 - y0);
}

// Starts a curved fade. Progress runs from 0 to 1 when rising and from 1 to 0 when falling, so
// both directions read the same curve; range holds the distance without sign. Times under 2 ms
// count as 1, which keeps the division valid.
void SND_CurveTo(SndFade* fade, float target, int ms) {
  const float n = ms < 2 ? 1.0f : static_cast<float>(ms);
  const bool falling = target < fade->current;
  fade->range = std::fabs(target - fade->current);
  fade->target = target;
  fade->rate = falling ? -1.0f / n : 1.0f / n;
  fade->progress = falling ? 1.0f : 0.0f;
  fade->curved = 1;
}

bool SND_SettingsChanged() {
  static const uint32_t kHashes[] = {SND_DVAR_VOLUME, SND_DVAR_EFFECTS_VOLUME, SND_HASH_SPEAKER_MODE};
  bool changed = false;
  for (uint32_t hash : kHashes) {
    // A setting that is not registered counts as unchanged.
    if (const Dvar* d = Dvar_FindByHash(hash)) changed |= d->modified != 0;
  }
  return changed;
}

void SND_ClearSettingsChanged() {
  static const uint32_t kHashes[] = {SND_DVAR_VOLUME, SND_DVAR_EFFECTS_VOLUME, SND_HASH_SPEAKER_MODE};
  for (uint32_t hash : kHashes) {
    if (Dvar* d = Dvar_FindByHash(hash)) Dvar_ClearModified(d);
  }
}

int SND_FindVoiceById(int32_t playId) {
  // 0 and -1 stand for no sound, so they must not match a record that holds such an id.
  if (playId == 0 || playId == -1) return -1;
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    if (static_cast<int32_t>(g_snd.voices[v].playId) == playId) return v;
  }
  return -1;
}

bool SND_AliasNamed(const SndAlias* alias, const char* name) {
  return alias && alias->name && !I_stricmp(alias->name, name);
}

}  // namespace

// Advances one fade by msec. A linear fade adds its rate, in units per ms, to the level; a curved
// one moves its progress and derives the level from the curve.
void SND_FadeStep(SndFade* fade, float msec) {
  if (!fade->curved) {
    fade->current += msec * fade->rate;
    // Overshoot is cut to the target: 0.95 plus 10 ms at 0.01 would be 1.05, so with target 1 it
    // becomes exactly 1 and the rate drops to 0.
    if ((fade->rate < 0.0f && fade->current < fade->target) || (fade->rate >= 0.0f && fade->current > fade->target)) {
      fade->current = fade->target;
      fade->rate = 0.0f;
    }
    return;
  }
  // A curved fade that finished in an earlier step has rate 0 and arrives here, where it turns
  // back into a plain linear one.
  if (std::fabs(fade->rate) < 0.00001f) {
    fade->current = fade->target;
    fade->range = 0.0f;
    fade->curved = 0;
    return;
  }
  fade->progress = SND_Clamp(fade->progress + msec * fade->rate, 0.0f, 1.0f);
  const float g = SND_DbCurve(fade->progress);
  const bool rising = fade->rate > 0.0f;
  // From 0.2 to 0.8 the range is 0.6; halfway through, g is about 0.125, giving 0.8 - 0.875 × 0.6
  // = 0.275. Falling from 0.8 to 0.2 also passes 0.275 halfway.
  fade->current = rising ? fade->target - (1.0f - g) * fade->range : fade->target + g * fade->range;
  if (std::fabs(g - (rising ? 1.0f : 0.0f)) < 0.00001f) {
    // Assigning the target exactly lets callers test for the end with ==, as SND_UpdateFades does.
    fade->current = fade->target;
    fade->rate = 0.0f;
  }
}

void SND_SetFadeTarget(SndFade* fade, float value, float lo, float hi, int ms) {
  fade->target = SND_Clamp(value, lo, hi);
  const float n = ms < 2 ? 1.0f : static_cast<float>(ms);
  // The rate follows from the clamped target, so the ramp ends within lo..hi: 0.2 to 0.8 in 300 ms
  // is 0.002 per ms.
  fade->rate = (fade->target - fade->current) / n;
}

void SND_FadeAllSounds(float target, int ms) {
  // Silence without a fade stops the voices here and now; a timed fade to 0 leaves that to
  // SND_UpdateFades when it arrives.
  if (target == 0.0f && ms == 0) {
    g_snd.masterFade = SND_StillFade(0.0f);
    g_snd.masterFade.rate = 0.0f;
    if (SND_IsInitialised()) SND_StopEverything();
    return;
  }
  SND_CurveTo(&g_snd.masterFade, SND_Clamp(target, 0.0f, 1.0f), ms);
}

void SND_UpdateFades(float msec) {
  // Bus and group fades freeze while the game is paused; the master fade below keeps running.
  if (!g_snd.gamePaused) {
    for (int i = 0; i < SND_MAX_DSP_BUSES; i++) SND_FadeStep(SND_GetBusFade(i), msec);
    for (int i = 0; i < SND_MAX_VOLMOD_GROUPS; i++) SND_FadeStep(SND_GetGroupFade(i), msec);
  }
  SndFade& master = g_snd.masterFade;
  if (master.rate != 0.0f) {
    SND_FadeStep(&master, msec);
    // True in the one step that brings the master to 0: from then on its rate is 0 and this branch
    // is skipped, so the stop is not repeated each frame.
    if (master.current == 0.0f && master.rate == 0.0f && SND_IsInitialised()) SND_StopEverything();
  } else if (!SND_SettingsChanged()) {
    return;
  }
  // The flags are cleared before the values are read, so a later change raises its flag again and
  // is picked up next time.
  SND_ClearSettingsChanged();
  SND_UpdateSpeakerGain();
  g_snd.effectsVolume = Dvar_GetFloatByHash(SND_DVAR_EFFECTS_VOLUME);
  g_snd.outputGain = g_snd.driver.master * Dvar_GetFloatByHash(SND_DVAR_VOLUME);
}

// Returns the fade time used, at least 1 ms, even for a group out of range, which is otherwise
// ignored.
int SND_FadeVolModGroup(int group, float target, int ms) {
  const int n = ms > 1 ? ms : 1;
  if (group < 0 || group >= SND_GetVolModGroupCount()) return n;
  SND_CurveTo(SND_GetGroupFade(group), SND_Clamp(target, 0.0f, 1.0f), n);
  return n;
}

void SND_FadeVoiceVolume(int voice, float value, int ms) {
  SndFade& fade = g_snd.voices[voice].volumeFade;
  // The timed path alone clamps to 0..1; here the value is taken as given.
  if (ms < 1) {
    fade = SND_StillFade(value);
    return;
  }
  SND_CurveTo(&fade, SND_Clamp(value, 0.0f, 1.0f), ms);
}

int SND_GetLoopFadeInMs() {
  const Dvar* dvar = Dvar_FindByHash(SND_DVAR_LOOP_FADE_IN_MS);
  return dvar ? Dvar_GetInt(dvar) : 100;
}

bool SND_SetSoundVolumeById(int32_t playId, float volume, int ms) {
  const int v = SND_FindVoiceById(playId);
  if (v < 0) return false;
  SndVoice& voice = g_snd.voices[v];
  SndFade& fade = voice.volumeFade;
  // The volume is relative to the voice's base: 0.5 on a base of 0.8 aims at 0.4. Clearing curved
  // makes SND_FadeStep read the rate below as a linear one.
  fade.target = volume * voice.baseVolume;
  fade.curved = 0;
  // A time of 0 would divide by zero: the volume is set at once.
  if (ms <= 0) {
    fade.current = fade.target;
    fade.rate = 0.0f;
  } else {
    fade.rate = (fade.target - fade.current) / static_cast<float>(ms);
  }
  return true;
}

bool SND_SetSoundVolumeChain(int32_t playId, float volume, const int* msList, int count) {
  if (playId < 1 || count < 1) return false;
  int step = 0;
  bool any = false;
  // The chain is at most the secondary depth long; a cycle of ids cannot loop forever.
  for (int depth = 0; playId >= 1 && depth <= SND_MAX_SECONDARY_DEPTH; depth++) {
    const int v = SND_FindVoiceById(playId);
    if (v < 0 || !SND_SetSoundVolumeById(playId, volume, msList[step])) break;
    any = true;
    // The last usable time serves all further links: {500, 200, -1} gives 500 to the first voice
    // and 200 to each one after it.
    if (step + 1 < count && msList[step + 1] >= 0) step++;
    playId = g_snd.voices[v].secondaryPlayId;
  }
  return any;
}

// Stops voices at once under the mix lock. The keep flags protect streamed voices held by a music
// or ambience slot; SND_STOP_ONLY_STREAMED leaves loaded and virtual voices alone.
void SND_StopSounds(int flags) {
  if (!SND_IsInitialised()) return;
  Sys_EnterCriticalSection(CRITSECT_SOUND_MIX);
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    if (g_snd.voices[v].state == SND_VOICE_FREE) continue;
    if (v >= SND_FIRST_STREAM_VOICE && v < SND_FIRST_VIRTUAL_VOICE) {
      bool spared = false;
      for (int slot = 0; slot < 6; slot++) {
        if (g_snd.slotVoices[slot] != v) continue;
        // Slots 0 and 1 are music, 2 to 5 ambience. A streamed voice in no slot is not spared by
        // either flag.
        spared = slot < 2 ? (flags & SND_STOP_KEEP_MUSIC) != 0 : (flags & SND_STOP_KEEP_AMBIENCE) != 0;
      }
      if (spared) continue;
    } else if (flags & SND_STOP_ONLY_STREAMED) {
      continue;
    }
    SND_StopVoiceNow(v);
  }
  if (!(flags & SND_STOP_KEEP_REVERB)) {
    // Starts at 1, so reverb level 0 is left alone.
    for (int i = 1; i < SND_MAX_REVERB_LEVELS; i++) SND_DeactivateReverb(i, 0);
  }
  Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);
}

// A null name matches every voice on the entity, which is how SND_StopEntSounds uses it. A blended
// voice matches by either of its two aliases.
void SND_StopSoundAliasOnEnt(uint32_t entity, const char* name) {
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    const SndVoice& voice = g_snd.voices[v];
    if (voice.state == SND_VOICE_FREE || voice.entityNumber != entity) continue;
    if (name && !SND_AliasNamed(voice.alias, name) && !SND_AliasNamed(voice.blendAlias, name)) continue;
    SND_StopVoice(v, false);
  }
}

void SND_StopEntSounds(uint32_t entity) { SND_StopSoundAliasOnEnt(entity, nullptr); }

bool SND_StopSoundById(int32_t playId) {
  const int v = SND_FindVoiceById(playId);
  if (v < 0) return false;
  SND_StopVoice(v, false);
  return true;
}

bool SND_IsPlayIdPlaying(int32_t playId) {
  for (const SndVoice& v : g_snd.voices) {
    // Freeing a record leaves its play id in place, so the state test is what keeps an ended sound
    // from counting.
    if (v.state != SND_VOICE_FREE && static_cast<int32_t>(v.playId) == playId) return true;
  }
  return false;
}

// Stops looping voices whose stamp differs from the current one, then issues a new stamp. Whoever
// wants a loop to go on must copy the current stamp into it before the next pass, as
// SND_RenewSlotVoice does.
void SND_ExpireLoopingVoices(bool paused) {
  if (g_snd.gamePaused || !SND_IsInitialised()) return;
  // Loops may have gone without renewal during the pause, so this pass just issues a new stamp and
  // stops nothing.
  if (s_control.expiredWhilePaused && !paused) {
    g_snd.keepAliveStamp = g_snd.timeMs;
    s_control.expiredWhilePaused = false;
    return;
  }
  s_control.expiredWhilePaused = paused;
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    if (voice.state == SND_VOICE_FREE || !voice.alias || !SND_IsAliasLooping(voice.alias)) continue;
    const int32_t hold = voice.alias->loopHoldMs;
    // A hold of 500 keeps a loop started at 10000 alive without renewal through 10499; from 10500
    // it depends on its stamp.
    if (hold > 0 && static_cast<int32_t>(g_snd.timeMs - voice.startTime) < hold) {
      voice.keepAliveStamp = g_snd.keepAliveStamp;
    } else if (voice.keepAliveStamp != g_snd.keepAliveStamp) {
      SND_StopVoice(v, false);
    }
  }
  // Must follow the loop, which compares against the stamp handed out last time.
  g_snd.keepAliveStamp = g_snd.timeMs;
}

void SND_FreeVoiceRecord(int voice) {
  SndVoice& v = g_snd.voices[voice];
  if (v.state == SND_VOICE_FREE) return;
  // Voices with a duration report 0 once as they end; looping ones hold 0 already and skip this.
  // The notifies are dropped after the report, not before.
  if (v.durationMs != 0) {
    v.durationMs = 0;
    SND_ReportVoiceDuration(voice, 0);
    v.notifyCount = 0;
  }
  v.paused = 0;
  v.startDelayMs = 0;
  v.state = SND_VOICE_FREE;
  v.alias = nullptr;
  v.blendAlias = nullptr;
  v.mixLevel = 0.0f;
  v.mixLevelHold = 0.0f;
  v.createTime = 0;
  v.volumeFade.curved = 0;
  v.startedThisFrame = 0;
}

namespace {
// The list names the voices' aliases were saved under: a copy, since the list may go with the
// zone that unloads.
constexpr int SND_SAVED_NAME_SIZE = 64;
struct SndSavedAliasRefs {
  char alias[SND_MAX_VOICES][SND_SAVED_NAME_SIZE];
  char blend[SND_MAX_VOICES][SND_SAVED_NAME_SIZE];
  // Set by the save and cleared by the restore, so a restore without a save before it does
  // nothing.
  bool saved;
} s_savedRefs;

void SND_SaveName(char* out, const SndAlias* alias) {
  // An empty name marks that there is nothing to look up on restore.
  out[0] = 0;
  if (alias && alias->name) I_strncpy(out, alias->name, SND_SAVED_NAME_SIZE);
}
}  // namespace

void SND_SaveVoiceAliasRefs() {
  Sys_EnterCriticalSection(CRITSECT_SOUND_MIX);
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    SND_SaveName(s_savedRefs.alias[v], voice.state != SND_VOICE_FREE ? voice.alias : nullptr);
    SND_SaveName(s_savedRefs.blend[v], voice.state != SND_VOICE_FREE ? voice.blendAlias : nullptr);
    // The name finds the list and the index the entry within it, so both are needed to get the
    // same alias back.
    if (s_savedRefs.alias[v][0]) voice.aliasIndex = static_cast<uint32_t>(SND_GetAliasIndex(voice.alias));
    if (s_savedRefs.blend[v][0]) voice.blendAliasIndex = static_cast<uint32_t>(SND_GetAliasIndex(voice.blendAlias));
  }
  s_savedRefs.saved = true;
  Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);
}

void SND_RestoreVoiceAliasRefs() {
  if (!s_savedRefs.saved) return;
  Sys_EnterCriticalSection(CRITSECT_SOUND_MIX);
  // Cleared before the lookups, so an error thrown among them does not leave old names marked as
  // valid.
  s_savedRefs.saved = false;
  try {
    for (int v = 0; v < SND_MAX_VOICES; v++) {
      SndVoice& voice = g_snd.voices[v];
      if (voice.state == SND_VOICE_FREE) continue;
      // A voice whose alias went (and was forgotten) while the zones changed keeps nothing.
      if (voice.alias && s_savedRefs.alias[v][0])
        voice.alias = SND_GetAliasWithOffset(s_savedRefs.alias[v], static_cast<int>(voice.aliasIndex));
      if (voice.blendAlias && s_savedRefs.blend[v][0])
        voice.blendAlias = SND_GetAliasWithOffset(s_savedRefs.blend[v], static_cast<int>(voice.blendAliasIndex));
    }
  } catch (const ComErrorJump&) {
    Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);  // the error unwinds past the lock
    throw;
  }
  Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);
}

// Drops every reference to an alias that is going away and tells whether there was one. The alias
// must not be null, since free records hold null and would match.
bool SND_ForgetAliasInVoices(const SndAlias* alias) {
  bool any = false;
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    if (voice.alias == alias) {
      SND_StopVoiceNow(v);
      voice.alias = nullptr;
      voice.aliasIndex = 0;
      any = true;
    }
    // Not an else: an unblended voice can name the same alias twice. Losing just the blend alias
    // does not stop the voice.
    if (voice.blendAlias == alias) {
      voice.blendAlias = nullptr;
      voice.blendAliasIndex = 0;
      any = true;
    }
  }
  return any;
}

namespace {

SndEntityParams* SND_StoredEntityParams(uint32_t entity) {
  // Voices without an entity and those of the world share these numbers, so no override is stored
  // for them; callers still change the voices that are playing.
  if (entity == SND_NO_ENTITY || entity == SND_WORLD_ENTITY) return nullptr;
  return SND_GetEntityParams(entity);
}

// Clears curved so that SND_FadeStep adds the rate directly: 1.0 to 1.5 in 250 ms is 0.002 per ms.
void SND_LinearTo(SndFade* fade, float target, int ms) {
  const int n = ms > 1 ? ms : 1;
  fade->target = target;
  fade->rate = (target - fade->current) / static_cast<float>(n);
  fade->curved = 0;
}

// World position of a voice that follows an entity: the entity's origin plus its axes ×
// the voice's local offset; the voice's own origin otherwise.
void SND_VoiceWorldPosition(const SndVoice& v, float out[3]) {
  float origin[3];
  float axis[3][3];
  if (v.entityNumber == SND_NO_ENTITY || !g_sndClientGame.soundEntityOrientation(0, static_cast<int>(v.entityNumber), origin, axis)) {
    for (int i = 0; i < 3; i++) out[i] = v.origin[i];
    return;
  }
  for (int i = 0; i < 3; i++) {
    // With axis[0] = (0, 1, 0), a local offset of (10, 0, 0) moves the point 10 units along world
    // y.
    out[i] = origin[i] + axis[0][i] * v.localOffset[0] + axis[1][i] * v.localOffset[1] + axis[2][i] * v.localOffset[2];
  }
}

struct SndPause {
  uint32_t pausedAt;
} s_pause;

}  // namespace

// The override is stored as given, while playing voices ramp to the value clamped to 0.001..2, so
// their pitch target stays above 0.
void SND_SetEntPitch(uint32_t entity, float pitch, int ms) {
  if (SndEntityParams* p = SND_StoredEntityParams(entity)) p->pitchOverride = pitch;
  for (SndVoice& v : g_snd.voices) {
    if (v.state != SND_VOICE_FREE && v.entityNumber == entity) SND_LinearTo(&v.pitchFade, SND_Clamp(pitch, 0.001f, 2.0f), ms);
  }
}

// Scales the base pitch and not the current one, so repeated calls do not pile up: 0.5 on a base
// of 1.2 aims at 0.6 each time.
void SND_SetEntPitchScale(uint32_t entity, float scale, int ms) {
  if (SndEntityParams* p = SND_StoredEntityParams(entity)) p->pitchScale = scale;
  for (SndVoice& v : g_snd.voices) {
    if (v.state != SND_VOICE_FREE && v.entityNumber == entity)
      SND_LinearTo(&v.pitchFade, SND_Clamp(scale * v.basePitch, 0.001f, 2.0f), ms);
  }
}

void SND_SetEntVolume(uint32_t entity, float volume, int ms) {
  if (SndEntityParams* p = SND_StoredEntityParams(entity)) p->volumeOverride = volume;
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    const SndVoice& voice = g_snd.voices[v];
    // At least 1 ms selects the timed path, which clamps the volume.
    if (voice.state != SND_VOICE_FREE && voice.entityNumber == entity) SND_FadeVoiceVolume(v, volume, ms > 1 ? ms : 1);
  }
}

void SND_SetEntVolumeScale(uint32_t entity, float scale, int ms) {
  if (SndEntityParams* p = SND_StoredEntityParams(entity)) p->volumeScale = scale;
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    const SndVoice& voice = g_snd.voices[v];
    if (voice.state == SND_VOICE_FREE || voice.entityNumber != entity) continue;
    // A scale of 3 lifts a base of 0.25 to 0.75; a base of 0.5 would reach 1.5 and is cut to 1.
    SND_FadeVoiceVolume(v, SND_Clamp(SND_Clamp(scale, 0.0f, 4.0f) * voice.baseVolume, 0.0f, 1.0f), ms > 1 ? ms : 1);
  }
}

// Fades the lowest-numbered matching voice and the voices chained to it by secondary id, all over
// the same time, and then ends the search.
void SND_FadeOutSoundAliasOnEnt(uint32_t entity, const char* name, int ms) {
  if (!name) return;
  for (const SndVoice& v : g_snd.voices) {
    if (v.state == SND_VOICE_FREE || v.entityNumber != entity) continue;
    if (!SND_AliasNamed(v.alias, name) && !SND_AliasNamed(v.blendAlias, name)) continue;
    const int32_t id = static_cast<int32_t>(v.playId);
    if (id >= 1) SND_SetSoundVolumeChain(id, 0.0f, &ms, 1);
    return;
  }
}

// Slots 2 and 3, and 4 and 5, form pairs. For the second of a pair this gives the first, provided
// that one is in use and both aliases have the same startdelay; otherwise the voice itself comes
// back.
int SND_GetSlotPartner(int voice) {
  for (int second : {3, 5}) {
    if (g_snd.slotVoices[second] != voice || voice < 0) continue;
    const int first = g_snd.slotVoices[second - 1];
    if (first < 0 || g_snd.voices[first].state == SND_VOICE_FREE) return voice;
    const SndAlias* a = g_snd.voices[first].alias;
    const SndAlias* b = g_snd.voices[voice].alias;
    return a && b && a->startdelay == b->startdelay ? first : voice;
  }
  return voice;
}

bool SND_RenewSlotVoice(int slot) {
  if (slot < 0 || slot >= 6) return false;
  const int v = g_snd.slotVoices[slot];
  if (v < 0 || v >= SND_MAX_VOICES) return false;
  SndVoice& voice = g_snd.voices[v];
  // Both values must be 0: a voice that is silent now but has a target above 0 is about to fade in
  // and must live.
  if (voice.volumeFade.current == 0.0f && voice.volumeFade.target == 0.0f) {
    SND_StopVoice(v, false);
    return false;
  }
  voice.keepAliveStamp = g_snd.keepAliveStamp;
  return true;
}

int SND_CheckVoiceEnded(int voice) {
  const SndVoice& v = g_snd.voices[voice];
  if (!v.alias || !v.alias->chainaliasname || !v.alias->chainaliasname[0] || !SND_VoiceHasEnded(voice)) return 0;
  SND_PlayChainAlias(voice);
  return 1;
}

// Stops the voice and starts its chain alias at the same entity and position. The stop happens
// even when no successor is found.
void SND_PlayChainAlias(int voice) {
  const SndVoice& v = g_snd.voices[voice];
  const SndAlias* own = v.alias;
  const uint32_t entity = v.entityNumber;
  float position[3];
  // Position, entity and next alias are worked out before the stop, because freeing the record
  // clears its alias.
  SND_VoiceWorldPosition(v, position);
  const SndAlias* next = nullptr;
  if (own && own->chainaliasname && own->chainaliasname[0])
    next = SND_PickSoundAliasByName(own->chainaliasname, entity);
  SND_StopVoice(voice, false);
  // A chain that leads back to the same alias is not started again.
  if (next && next != own) SND_PlayEntSoundAlias(next, entity, position, 0, 1, 0, nullptr);
}

// Pauses the voices whose alias allows it. gamePaused is set even without a running sound system,
// and it also holds back the bus and group fades and the loop expiry.
void SND_PauseGame() {
  if (g_snd.gamePaused) return;
  if (SND_IsInitialised()) {
    for (int v = 0; v < SND_MAX_VOICES; v++) {
      const SndVoice& voice = g_snd.voices[v];
      if (voice.state != SND_VOICE_FREE && voice.alias && (voice.alias->flags & SND_ALIAS_PAUSABLE)) SND_PauseVoice(v);
    }
    s_pause.pausedAt = g_snd.timeMs;
  }
  g_snd.gamePaused = 1;
}

void SND_ResumeGame() {
  if (SND_IsInitialised()) {
    for (int v = 0; v < SND_MAX_VOICES; v++) {
      // Goes by the voice's own paused mark and not by the alias flag, so a voice paused in some
      // other way resumes too.
      if (g_snd.voices[v].state != SND_VOICE_FREE && g_snd.voices[v].paused) SND_ResumeVoice(v);
    }
  }
  g_snd.gamePaused = 0;
  s_pause.pausedAt = 0;
}
