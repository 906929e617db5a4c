/*
 * Keeps sounds that have no real voice running as a clock, and hands each back to a real voice
 * when it can be heard again. Two checks decide whether a start request or a playing voice
 * qualifies; both want a minimum remaining length and a minimum priority. The move in either
 * direction goes through SndVoiceStartParams, with the playback position as a fraction of the
 * length, and then copies the placement that those parameters lack. SND_UpdateVirtualVoices must
 * run with the elapsed time for the clocks to advance. The voice records are shared in g_snd,
 * while the clocks live here.
 */
#include "sound/snd_virtual.h"

#include <algorithm>
#include <cstring>

#include "core/config/dvar.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_init.h"
#include "sound/snd_request.h"
#include "sound/snd_voice_start.h"

namespace {

constexpr uint32_t SND_DVAR_VIRTUAL_MIN_PRIORITY = 0x1302CCB5u;
constexpr uint32_t SND_DVAR_VIRTUAL_MIN_SECONDS = 0xAF13E3B5u;
constexpr uint32_t SND_DVAR_VIRTUAL_RESTORE = 0xB4F44342u;
constexpr uint32_t SND_DVAR_VIRTUAL_MIN_STAY_MS = 0x5FCF386Au;
constexpr uint32_t SND_DVAR_VIRTUAL_MIN_LEFT_MS = 0xEC7DC068u;
constexpr uint32_t kVirtualFlags = 68;

struct SndVirtualGlobals {
  // Position in the sound in ms, indexed by voice number less SND_FIRST_VIRTUAL_VOICE.
  int32_t elapsed[SND_VIRTUAL_VOICE_COUNT];
} s_virtual;

bool SND_IsVirtualSlot(int voice) {
  return voice >= SND_FIRST_VIRTUAL_VOICE && voice < SND_FIRST_VIRTUAL_VOICE + SND_VIRTUAL_VOICE_COUNT;
}

int32_t SND_MinRemainingMs() {
  return static_cast<int32_t>(Dvar_GetFloatByHash(SND_DVAR_VIRTUAL_MIN_SECONDS) * 1000.0f);
}

bool SND_PriorityAllowsVirtual(const SndAlias* alias) {
  return alias->priority >= Dvar_GetIntByHash(SND_DVAR_VIRTUAL_MIN_PRIORITY);
}

// What a real voice and the virtual voice that carries it on share.
void SND_CopyPlacement(SndVoice* to, const SndVoice& from) {
  // The start parameters have no room for localOffset, smartpan or the occlusion state, so these
  // travel here; a half-finished occlusion fade goes on from its current value.
  std::memcpy(to->origin, from.origin, sizeof(to->origin));
  std::memcpy(to->localOffset, from.localOffset, sizeof(to->localOffset));
  to->entityNumber = from.entityNumber;
  to->distance = from.distance;
  to->falloff = from.falloff;
  to->smartpan = from.smartpan;
  to->smartpanAttenuation = from.smartpanAttenuation;
  to->occlusionFade = from.occlusionFade;
  to->nextOcclusionTrace = from.nextOcclusionTrace;
}

// With SND_NO_ENTITY the record no longer matches stops, fades or pitch changes aimed at the
// entity, which now reach the other voice alone. Call it after the copy, since it wipes the
// source.
void SND_ClearPlacement(SndVoice* v) {
  std::memset(v->origin, 0, sizeof(v->origin));
  std::memset(v->localOffset, 0, sizeof(v->localOffset));
  v->entityNumber = SND_NO_ENTITY;
}

}  // namespace

// The minimum of 0 for the seconds setting matters: a length of -1 (unknown) must fail the "enough
// left" test. By default 500 ms must remain to become virtual and more than 100 ms to come back.
void SND_RegisterVirtualVoiceSettings() {
  Dvar_RegisterInt(SND_DVAR_VIRTUAL_MIN_PRIORITY, "", 0, 0, 0x7FFFFFFF, kVirtualFlags);
  Dvar_RegisterFloat(SND_DVAR_VIRTUAL_MIN_SECONDS, "", 0.5f, 0.0f, 3.4028235e38f, kVirtualFlags);
  Dvar_RegisterBool(SND_DVAR_VIRTUAL_RESTORE, "", true, kVirtualFlags);
  Dvar_RegisterInt(SND_DVAR_VIRTUAL_MIN_STAY_MS, "", 60, 0, 0x7FFFFFFF, kVirtualFlags);
  Dvar_RegisterInt(SND_DVAR_VIRTUAL_MIN_LEFT_MS, "", 100, 0, 0x7FFFFFFF, kVirtualFlags);
}

bool SND_CanStartVirtual(const SndVoiceStartParams* params) {
  const SndAlias* alias = params->alias;
  if (!alias || ((alias->flags & SND_ALIAS_LOAD_TYPE_MASK) >> SND_ALIAS_LOAD_TYPE_SHIFT) != 1) return false;
  if (!SND_IsAliasLooping(alias)) {
    // With the default 500 ms, a 3000 ms sound starting at 0.75 has 750 ms left and qualifies; at
    // 0.9 it has about 300 ms and does not. The negated comparison also refuses a NaN.
    const float left = (1.0f - params->startFraction) * static_cast<float>(SND_GetSoundLengthMs(alias));
    if (!(left > static_cast<float>(SND_MinRemainingMs()))) return false;
  }
  return SND_PriorityAllowsVirtual(alias);
}

bool SND_CanVirtualizeVoice(int voice) {
  // Streamed voices and voices that are already virtual are turned away here.
  if (voice < 0 || voice >= SND_FIRST_STREAM_VOICE || SND_IsShuttingDown()) return false;
  const SndVoice& v = g_snd.voices[voice];
  if (v.state == SND_VOICE_FREE || !v.alias) return false;
  if (!SND_IsAliasLooping(v.alias)) {
    const float left = static_cast<float>(v.durationMs) * (1.0f - SND_GetVoicePlaybackFraction(voice, false));
    if (!(left > static_cast<float>(SND_MinRemainingMs()))) return false;
  }
  return SND_PriorityAllowsVirtual(v.alias);
}

void SND_VoiceToStartParams(SndVoiceStartParams* params, int voice) {
  const SndVoice& v = g_snd.voices[voice];
  std::memset(params, 0, sizeof(*params));
  params->alias = v.alias;
  // A voice without a blend alias blends with itself, as in a play request.
  params->blendAlias = v.blendAlias ? v.blendAlias : v.alias;
  params->blend = v.blend;
  params->entityNumber = v.entityNumber;
  std::memcpy(params->origin, v.origin, sizeof(params->origin));
  // Volume and pitch are taken as their fades stand now, so a voice moved in mid-fade carries on
  // at the level it had.
  params->volume = v.volumeFade.current;
  params->baseVolume = v.baseVolume;
  params->basePitch = v.basePitch;
  params->mixVolume = v.mixVolume;
  params->sharedGain = v.sharedGain;
  params->falloff = v.falloff;
  params->pitch = v.pitchFade.current;
  params->distance = v.distance;
  params->startFraction = SND_GetVoicePlaybackFraction(voice, true);
  // Both times are unsigned: a start at 5200 seen at 5000 gives 200, while one already past must
  // give 0 instead of wrapping round.
  params->startDelayMs = v.startTime > g_snd.timeMs ? v.startTime - g_snd.timeMs : 0;
  params->timescaleWeight = v.timescaleWeight;
  params->userValue = v.userValue;
  params->priority = v.priority;
  params->smartpanAttenuation = v.smartpanAttenuation;
  params->ducked = v.ducked;
  params->extraTime = v.extraTime;
  params->extraFlag = v.extraFlag;
  params->protectMs = v.protectMs;
  params->skipVoice = -1;
}

// Copies the voice into a virtual slot and detaches the real record from its entity, but does not
// stop it. When no slot is found, the real voice is left as it was.
void SND_VirtualizeVoice(int voice) {
  SndVoice& real = g_snd.voices[voice];
  if (real.state == SND_VOICE_FREE || !real.alias) return;
  SndVoiceStartParams params;
  SND_VoiceToStartParams(&params, voice);
  const int slot = SND_FindVoiceSlot(&params, real.alias->dsp_bus, SND_FIRST_VIRTUAL_VOICE, SND_VIRTUAL_VOICE_COUNT);
  if (slot < 0) return;
  // The position comes from startFraction alone; an offset or delay on top would shift the clock.
  params.startOffsetMs = 0;
  params.startDelayMs = 0;
  SND_InitVoice(slot, &params);
  SndVoice& virt = g_snd.voices[slot];
  SND_SetVoiceState(slot, real.channelCount, real.sampleRate, SND_VOICE_PLAYING);
  virt.playId = real.playId;
  const int32_t d = real.durationMs;
  SND_SetVirtualVoiceTime(slot, d, params.startFraction);
  SND_CopyPlacement(&virt, real);
  virt.durationMs = d;
  SND_ClearPlacement(&real);
}

void SND_SetVirtualVoiceTime(int voice, int32_t lengthMs, float fraction) {
  if (!SND_IsVirtualSlot(voice)) return;
  // A length of 4000 at 0.25 gives 1000. A looping voice has length 0, so its clock starts at 0.
  const int32_t t = static_cast<int32_t>(static_cast<float>(lengthMs) * fraction);
  s_virtual.elapsed[voice - SND_FIRST_VIRTUAL_VOICE] = std::min(t, lengthMs);
}

int32_t SND_GetVirtualVoiceTime(int voice) {
  return SND_IsVirtualSlot(voice) ? s_virtual.elapsed[voice - SND_FIRST_VIRTUAL_VOICE] : 0;
}

void SND_UpdateVirtualVoices(uint32_t msec) {
  const bool restore = Dvar_GetBoolByHash(SND_DVAR_VIRTUAL_RESTORE);
  const int32_t minStay = Dvar_GetIntByHash(SND_DVAR_VIRTUAL_MIN_STAY_MS);
  const int32_t minLeft = Dvar_GetIntByHash(SND_DVAR_VIRTUAL_MIN_LEFT_MS);
  for (int i = 0; i < SND_VIRTUAL_VOICE_COUNT; i++) {
    const int voice = SND_FIRST_VIRTUAL_VOICE + i;
    SndVoice& v = g_snd.voices[voice];
    if (v.state == SND_VOICE_FREE || v.paused || !v.alias) continue;
    // The clock advances before the restore tests, so sounds keep time even with restoring
    // switched off; paused voices stand still.
    s_virtual.elapsed[i] += static_cast<int32_t>(msec);
    if (!restore || s_virtual.elapsed[i] < minStay) continue;
    // A sound about to end is not worth a real voice: 300 ms at 0.75 leaves 75, under the default
    // 100, so it stays virtual.
    if (!SND_IsAliasLooping(v.alias)) {
      const float fraction = SND_GetVoicePlaybackFraction(voice, false);
      const int32_t left = static_cast<int32_t>((1.0f - fraction) * static_cast<float>(SND_GetSoundLengthMs(v.alias)));
      if (left <= minLeft) continue;
    }
    if (!(v.volumeFade.current > 0.0f) || !SND_IsAliasAudible(v.alias, v.blendAlias, v.blend, v.origin)) continue;
    SndVoiceStartParams params;
    SND_VoiceToStartParams(&params, voice);
    params.startOffsetMs = 0;
    params.startDelayMs = 0;
    // The virtual voice is still in the table; counted as an instance, it would compete with its
    // own replacement.
    params.skipVoice = voice;
    int real = -1;
    // A failed start leaves the virtual voice untouched, so the next update tries again.
    if (SND_StartVoice(&params, &real, false) < 0 || real < 0) continue;
    SND_CopyPlacement(&g_snd.voices[real], v);
    SND_ClearPlacement(&v);
    SND_StopVoice(voice, false);
  }
}
