/*
 * Carries the game's voice records over to the mixer thread and back. A start only books the bus
 * and stores its parameters; the per-frame update then creates the mixer voice, waits out the
 * start delay, hands over a first parameter record and publishes a new one each time it refreshes
 * the position. A stop frees the record at once and leaves the mixer to fade its own voice. Voice
 * numbers tell the kinds apart: loaded sounds first, then streams, then virtual voices, which get
 * no mixer voice. The per-voice state lives in s_out, so SND_InitOutput has to run before the
 * rest.
 */
#include "sound/engine/snd_output.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/sys_thread.h"
#include "sound/snd_alias.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_reverb.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_request.h"
#include "sound/snd_speaker_map.h"
#include "sound/snd_stream_job.h"
#include "sound/snd_system.h"
#include "sound/snd_update.h"
#include "sound/snd_virtual.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"
#include "sound/snd_voice_start.h"

namespace {

constexpr int SND_STREAM_SLOTS = SND_FIRST_VIRTUAL_VOICE - SND_FIRST_STREAM_VOICE;

// The arrays are indexed by voice number and have no room for virtual voices, which is why the
// public setters check SND_IsMixedVoice before they write.
struct SndOutputGlobals {
  bool up;
  SndVoiceStartParams startParams[SND_MIXED_VOICES];
  SndVoiceMixSettings settings[SND_MIXED_VOICES];
  // Multiplied into the gains by SND_SetVoiceGains, so a new value is heard only after the next
  // gains have been set.
  float volumeScale[SND_MIXED_VOICES];
  // In frames of the source, copied from the mixer voice at each position update.
  uint64_t playPosition[SND_MIXED_VOICES];
  // Null until the launch and again after a stop; for a loaded voice the null is what makes
  // SND_UpdateLoadedVoice launch it.
  SndMixerVoice* mixerVoice[SND_MIXED_VOICES];
  uint8_t streamRequested[SND_STREAM_SLOTS];  // the streamed voice's mixer voice was asked for
  SndReverbParams reverb;
} s_out;

bool SND_IsMixedVoice(int voice) { return voice >= 0 && voice < SND_MIXED_VOICES; }
bool SND_IsVirtualVoice(int voice) { return voice >= SND_FIRST_VIRTUAL_VOICE; }

// Runs at each launch, so filters set before it are lost. Pitch, gains and the pause flag are left
// as they are.
void SND_ResetMixSettings(SndVoiceMixSettings* s) {
  for (SndFilterParams& f : s->filters) f = SndFilterParams{0, 1.0f, SND_FILTER_BYPASS_HZ, 1.0f, 0};
  s->weights[0] = s->weights[1] = 0.0f;
  s->extraLowPass = -1.0f;
  s->attackMs = 60.0f;
  s->releaseMs = 83.0f;
}

void SND_InitVoiceMixSettings() {
  for (SndVoiceMixSettings& s : s_out.settings) {
    s = SndVoiceMixSettings{};
    SND_ResetMixSettings(&s);
    s.pitch = 1.0f;
  }
  for (float& scale : s_out.volumeScale) scale = 1.0f;
}

void SND_RegisterOutputSettings() {
  Dvar_RegisterBool(SND_HASH_MUSIC_MUTE, "", false, 0);
  Dvar_RegisterInt(SND_HASH_SPEAKER_MODE, "", 0, 0, 100, 1);
  Dvar_RegisterInt(0x2DBD1CDAu, "", 0, 0, 100, 0x10000);
  Dvar_RegisterBool(SND_HASH_VIRTUALIZE, "", false, 0);
  Dvar_RegisterBool(0xBD27741Au, "", false, 1);
  Dvar_RegisterBool(0xC5055E07u, "", false, 0);
}

uint32_t SND_LoadedLengthMs(const LoadedSound* sound) {
  if (!sound || !sound->data.format.sampleRate) return 0;
  // The product needs 64 bits: in 32 it would overflow after about 89 seconds at 48 kHz. 72000
  // frames at 48000 give 1500 ms.
  return static_cast<uint32_t>(uint64_t{sound->data.format.totalFrames} * 1000 / sound->data.format.sampleRate);
}

void SND_GiveSpeakerMap(int voice, const SndAlias* alias, uint32_t channels) {
  if (!alias->speakermap) {
    SND_SetVoiceSpeakerMap(voice, nullptr, false, 0.0f);
    return;
  }
  // A sound panned as mono takes the one-channel map even when it has two channels.
  const uint8_t* map = SND_GetAliasSpeakerMap(alias->speakermap, (alias->flags & SND_ALIAS_PAN_AS_MONO) ? 1 : channels);
  SND_SetVoiceSpeakerMap(voice, map, (alias->flags & SND_ALIAS_SPEAKER_MAP_LFE) != 0, alias->lfePercentage);
}

// Gives the mixer voice its first record. SND_CountDownStartDelay calls this when the delay has
// run out, and until then the voice has no parameters and does not sound.
void SND_PushVoiceMixParams(int voice) {
  SndMixerVoice* mv = s_out.mixerVoice[voice];
  if (!mv) return;
  if (SndVoiceMixParams* record = SND_BuildVoiceMixParams(voice)) SND_SetFirstParams(mv, record);
}

void SND_UpdateVoicePosition(int voice) {
  SndMixerVoice* mv = s_out.mixerVoice[voice];
  if (!mv) return;
  s_out.playPosition[voice] = SND_VoicePosition(mv);
  // Before the first record nothing may be published, or the voice would begin ahead of its start
  // delay.
  if (!SND_VoiceHasParams(mv)) return;
  if (SndVoiceMixParams* record = SND_BuildVoiceMixParams(voice)) SND_PublishParams(mv, record);
}

// Returns -1 when the mixer gives no voice, otherwise the play id. The extra time is in hundredths
// of a millisecond and is scaled by the pitch before it goes to the mixer as the delay.
int32_t SND_CreateMixerVoice(const SndVoiceStartParams* params, int voice, uint32_t startMs) {
  const auto delay = static_cast<int32_t>(static_cast<float>(params->extraTime) * params->pitch);
  const SndAlias* alias = params->alias;
  SndMixerVoice* mv;
  if (voice < SND_FIRST_STREAM_VOICE) {
    mv = SND_StartLoadedMixerVoice(SND_NameHash(alias->name), alias, static_cast<int32_t>(startMs), delay);
  } else {
    const int slot = voice - SND_FIRST_STREAM_VOICE;
    const LoadedSound* sound = SND_AliasLoadedSound(alias);
    // Data already in memory is handed along only for a start at 0 ms and when the alias has all
    // the load type bits set.
    const bool preloaded = (alias->flags & SND_ALIAS_LOAD_TYPE_MASK) == SND_ALIAS_LOAD_TYPE_MASK && !startMs && sound;
    // The current sequence number goes with the new voice; SND_StopInternal raises it, so reads
    // asked for by an earlier sound in this slot no longer match.
    mv = SND_StartStreamedMixerVoice(alias, slot, SND_GetStreamSlot(slot)->jobSequence.load(),
                                     static_cast<int32_t>(startMs), preloaded ? sound->data.data : nullptr,
                                     preloaded ? sound->data.dataSize : 0, delay);
  }
  s_out.mixerVoice[voice] = mv;
  if (!mv) return -1;
  // These fade-out values hold for an ordinary stop; SND_ReleaseMixerVoice replaces them with 0
  // for an immediate one and 20 of 20 for a long one.
  mv->fadeOutCount = params->extraFlag ? 10 : 5;
  mv->fadeOutLength = 10;
  if (params->skipVoice == -1) {
    mv->fadeInCount = 0;
    mv->fadeInLength = 10;
  } else {
    mv->fadeInCount = mv->fadeInLength = 20;
  }
  return static_cast<int32_t>(g_snd.voices[voice].playId);
}

// On false the caller reports a duration of 0 and goes to the chained alias, so nothing is undone
// here.
bool SND_LaunchLoadedVoice(int voice) {
  SndVoiceMixSettings& s = s_out.settings[voice];
  s.settingsVersion = g_snd.timeMs;
  SND_ResetMixSettings(&s);
  const SndVoiceStartParams& params = s_out.startParams[voice];
  const SndAlias* alias = params.alias;
  const LoadedSound* sound = SND_AliasLoadedSound(alias);
  if (!sound) return false;
  const uint32_t startMs = SND_GetStartOffsetMs(&params);
  SND_GiveSpeakerMap(voice, alias, sound->data.format.channels);
  SndVoice& v = g_snd.voices[voice];
  // A looping sound has no end and gets 0. Otherwise a delay of 200 ms, an extra time of 5000 (50
  // ms) and a sound of 1500 ms give 1750.
  v.durationMs = (alias->flags & SND_ALIAS_LOOPING)
                     ? 0
                     : static_cast<int32_t>(v.startDelayMs + v.extraTime / 100 + SND_LoadedLengthMs(sound));
  SND_SetVoiceState(voice, sound->data.format.channels, sound->data.format.sampleRate, SND_VOICE_PLAYING);
  s_out.playPosition[voice] = 0;
  return SND_CreateMixerVoice(&params, voice, startMs) != -1;
}

// The stream's format comes later, with its first chunk.
bool SND_LaunchStreamedVoice(int voice) {
  SndVoiceMixSettings& s = s_out.settings[voice];
  s.settingsVersion = g_snd.timeMs;
  SND_ResetMixSettings(&s);
  const SndVoiceStartParams& params = s_out.startParams[voice];
  const uint32_t startMs = SND_GetStartOffsetMs(&params);
  s_out.playPosition[voice] = 0;
  return SND_CreateMixerVoice(&params, voice, startMs) != -1;
}

const SndStreamSlot* SND_VoiceStreamSlot(int voice) { return SND_GetStreamSlot(voice - SND_FIRST_STREAM_VOICE); }

// Set by the mixer thread once the stream's first chunk told its format.
bool SND_IsStreamHeaderValid(int voice) {
  // The cast is there only because the atomic reference needs a non-const object. The acquire load
  // keeps reads of playFormat behind the flag, so the format may be read only after this has
  // returned true.
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(SND_VoiceStreamSlot(voice)->headerValid))
      .load(std::memory_order_acquire);
}

uint32_t SND_StreamLengthMs(int voice) {
  if (!SND_IsStreamHeaderValid(voice)) return 0;
  const SndSoundFormat& format = SND_VoiceStreamSlot(voice)->playFormat;
  return format.sampleRate ? static_cast<uint32_t>(uint64_t{format.totalFrames} * 1000 / format.sampleRate) : 0;
}

// The header has arrived: the voice plays with the stream's channels and rate.
bool SND_ActivateStreamedVoice(int voice) {
  // Call only with a valid header. Formats other than mono or stereo, or without a rate, are
  // refused, and the caller then ends the voice.
  const SndSoundFormat& format = SND_VoiceStreamSlot(voice)->playFormat;
  if (format.channels < 1 || format.channels > 2 || !format.sampleRate) return false;
  SND_GiveSpeakerMap(voice, g_snd.voices[voice].alias, format.channels);
  SND_SetVoiceState(voice, format.channels, format.sampleRate, SND_VOICE_PLAYING);
  return true;
}

bool SND_IsMixerVoiceEnded(int voice) {
  const SndMixerVoice* mv = s_out.mixerVoice[voice];
  return !mv || SND_VoiceSourceEnded(mv);
}

// A voice that may not go on: its chained alias takes over (which stops it).
bool SND_VoiceCannotContinue(int voice) {
  const SndVoice& v = g_snd.voices[voice];
  // Before the hand-over a mixer voice without parameters is merely waiting out its delay, so it
  // must not count as failed.
  if (v.startDelayMs != SND_DELAY_HANDED_OVER) return false;
  if (!SND_IsVirtualVoice(voice)) {
    SndMixerVoice* mv = s_out.mixerVoice[voice];
    return !mv || !SND_VoiceHasParams(mv) || SND_VoiceSourceEnded(mv);
  }
  // A virtual voice has no source to ask, so its end is worked out from the elapsed time,
  // unwrapped so that it can reach 1. A looping one goes on.
  return !(v.alias && (v.alias->flags & SND_ALIAS_LOOPING)) && SND_GetVoicePlaybackFraction(voice, false) >= 1.0f;
}

// With a delay of 50 ms and frames of 16 ms the rest is 34, 18, 2 and then 0, so the fourth update
// hands the voice over. A delay of 0 is handed over in the first. The marker value then keeps it
// from happening twice.
void SND_CountDownStartDelay(int voice, uint32_t msec) {
  SndVoice& v = g_snd.voices[voice];
  if (v.startDelayMs == SND_DELAY_HANDED_OVER) return;
  v.startDelayMs = v.startDelayMs > msec ? v.startDelayMs - msec : 0;
  if (v.startDelayMs) return;
  v.startDelayMs = SND_DELAY_HANDED_OVER;
  if (!SND_IsVirtualVoice(voice)) SND_PushVoiceMixParams(voice);
}

int SND_SlotOfVoice(int voice) {
  for (int slot = 0; slot < 6; slot++)
    if (g_snd.slotVoices[slot] == voice) return slot;
  return -1;
}

// The mixer fades the voice out (at once when it never sounded) and frees it.
void SND_ReleaseMixerVoice(int voice, bool immediate, bool longFade) {
  SndMixerVoice* mv = s_out.mixerVoice[voice];
  if (immediate || !SND_VoiceHasParams(mv)) {
    mv->fadeOutCount = 0;
  } else if (longFade) {
    mv->fadeOutCount = mv->fadeOutLength = 20;
  }
  SND_StopMixerVoice(mv);
  s_out.mixerVoice[voice] = nullptr;
}

void SND_StopInternal(int voice, bool longFade, bool immediate) {
  // A second stop of the same voice ends here, so its bus is not uncounted twice.
  if (SND_IsVoiceFree(voice)) return;
  // Virtual voices were not counted on a bus at their start, so they must not be uncounted either.
  if (SND_IsVirtualVoice(voice)) {
    SND_FreeVoiceRecord(voice);
    g_snd.voiceBus[voice] = -1;
    return;
  }
  SND_FreeVoiceRecord(voice);
  SND_UncountBusVoice(g_snd.voiceBus[voice]);
  g_snd.voiceBus[voice] = -1;
  const int slot = SND_SlotOfVoice(voice);
  if (slot >= 0) g_snd.slotVoices[slot] = -1;
  if (s_out.mixerVoice[voice]) {
    // Results of the stream's reads still on their way are stale from here on.
    if (voice >= SND_FIRST_STREAM_VOICE) SND_GetStreamSlot(voice - SND_FIRST_STREAM_VOICE)->jobSequence.fetch_add(1);
    SND_ReleaseMixerVoice(voice, immediate, longFade);
  }
  // The launch does not reset this flag, so a sound stopped while paused would otherwise leave the
  // next one on this voice paused.
  s_out.settings[voice].paused = 0;
}

}  // namespace

// ---- Engine start and shutdown ----

bool SND_InitOutput() {
  if (s_out.up) return true;
  // Has to come before SND_InitMixer, which builds its first parameters from this reverb.
  SND_GetDefaultReverbParams(&s_out.reverb);
  SND_RegisterOutputSettings();
  std::memset(s_out.mixerVoice, 0, sizeof(s_out.mixerVoice));
  SND_InitMixer();
  g_snd.masterFade = SND_StillFade(1.0f);
  SND_InitVoiceMixSettings();
  SND_ApplyReverbPreset(nullptr, 0);
  s_out.up = true;
  return true;
}

void SND_ShutdownOutput() {
  if (!s_out.up) return;
  // Stops come before the mixer's shutdown, since each one still hands a mixer voice back to it.
  for (int v = 0; v < SND_MAX_VOICES; v++) SND_StopInternal(v, false, false);
  SND_ShutdownMixer();
  std::memset(s_out.mixerVoice, 0, sizeof(s_out.mixerVoice));
  s_out.up = false;
}

// ---- Starts ----

int32_t SND_StartLoadedVoice(const SndVoiceStartParams* params, int voice, int, bool virtualVoice) {
  if (!SND_BusHasRoom(params->alias->dsp_bus)) return -1;
  SndVoice& v = g_snd.voices[voice];
  // A start from inside the sound does not wait; the stored copy of the parameters below has to
  // agree.
  if (params->startFraction != 0.0f || params->startOffsetMs != 0) v.startDelayMs = 0;
  int32_t duration = -1;
  if (virtualVoice) {
    duration = static_cast<int32_t>(v.startDelayMs + SND_LoadedLengthMs(SND_AliasLoadedSound(params->alias)));
    SND_SetVoiceState(voice, 0, 0, SND_VOICE_PLAYING);
  } else {
    SND_CountBusVoice(params->alias->dsp_bus);
    SND_SetVoiceState(voice, 0, 0, SND_VOICE_START_REQUESTED);
    s_out.startParams[voice] = *params;
    if (params->startFraction != 0.0f || params->startOffsetMs != 0) s_out.startParams[voice].startDelayMs = 0;
    s_out.mixerVoice[voice] = nullptr;
    s_out.playPosition[voice] = 0;  // not the slot's previous sound's
  }
  return SND_AssignPlayId(voice, duration);
}

int32_t SND_StartStreamVoice(const SndVoiceStartParams* params, int voice) {
  if (!SND_BusHasRoom(params->alias->dsp_bus)) return -1;
  const int slot = voice - SND_FIRST_STREAM_VOICE;
  SndStreamSlot* streamSlot = SND_GetStreamSlot(slot);
  streamSlot->startFraction = params->startFraction;
  // The slot may still hold the previous stream's format. Clearing the flag before the voice is
  // requested keeps the update from activating it with that format.
  std::atomic_ref<uint32_t>(streamSlot->headerValid).store(0, std::memory_order_release);
  s_out.streamRequested[slot] = 0;
  SND_CountBusVoice(params->alias->dsp_bus);
  s_out.startParams[voice] = *params;
  s_out.mixerVoice[voice] = nullptr;
  s_out.playPosition[voice] = 0;
  SND_SetVoiceState(voice, 0, 0, SND_VOICE_START_REQUESTED);
  return SND_AssignPlayId(voice, -1);
}

// ---- Per-frame updates ----

void SND_UpdateLoadedVoice(int voice, uint32_t msec) {
  SndVoice& v = g_snd.voices[voice];
  if (v.state == SND_VOICE_FREE || v.paused) return;
  const int slot = SND_SlotOfVoice(voice);
  if (slot >= 0 && !SND_RenewSlotVoice(slot)) return;
  const bool real = !SND_IsVirtualVoice(voice);
  if (real && !s_out.mixerVoice[voice]) {
    if (!SND_LaunchLoadedVoice(voice)) {
      SND_ReportVoiceDuration(voice, 0);
      SND_PlayChainAlias(voice);
      return;
    }
    SND_ReportVoiceDuration(voice, v.extraTime / 100 + static_cast<uint32_t>(v.durationMs));
  }
  if (SND_VoiceCannotContinue(voice)) {
    SND_PlayChainAlias(voice);
    return;
  }
  if (v.startDelayMs == SND_DELAY_HANDED_OVER) {
    if (SND_CheckVoiceEnded(voice) == 1) return;
    if (real) SND_UpdateVoiceLevel(voice, msec);
  }
  SND_UpdateVoiceGame(voice, msec, true);
  // The game update can free the voice; going on would count down a delay in a freed record.
  if (v.state == SND_VOICE_FREE) return;
  if (real) SND_UpdateVoicePosition(voice);
  SND_CountDownStartDelay(voice, msec);
}

// A stream is asked for once, then waits over as many updates as its first chunk needs, and
// becomes a playing voice when the header is valid. A failure at either step reports a duration of
// 0 and moves on to the chained alias.
void SND_UpdateStreamVoice(int voice, uint32_t msec) {
  SndVoice& v = g_snd.voices[voice];
  if (v.state == SND_VOICE_FREE) return;
  const int slot = voice - SND_FIRST_STREAM_VOICE;
  if (v.state == SND_VOICE_START_REQUESTED && !v.paused) {
    if (!SND_IsStreamHeaderValid(voice) && !s_out.streamRequested[slot]) {
      if (!SND_LaunchStreamedVoice(voice)) {
        SND_ReportVoiceDuration(voice, 0);
        SND_PlayChainAlias(voice);
        return;
      }
      s_out.streamRequested[slot] = 1;
    }
    if (SND_IsStreamHeaderValid(voice)) {
      if (!SND_ActivateStreamedVoice(voice)) {
        SND_ReportVoiceDuration(voice, 0);
        SND_PlayChainAlias(voice);
        return;
      }
      SND_ReportVoiceDuration(voice, static_cast<int32_t>(v.extraTime / 100 + SND_StreamLengthMs(voice)));
    }
  }
  // Posted before the pause check, so the stream's work goes on while the voice is paused.
  Sys_PostStreamWork(slot);
  if (v.paused) return;
  const int musicSlot = SND_SlotOfVoice(voice);
  if (musicSlot >= 0 && !SND_RenewSlotVoice(musicSlot)) return;
  // Read once for the rest of the update, because the mixer thread can set the flag at any moment.
  const bool headerValid = SND_IsStreamHeaderValid(voice);
  if (headerValid && v.startDelayMs == SND_DELAY_HANDED_OVER) {
    if (SND_IsMixerVoiceEnded(voice)) {
      SND_PlayChainAlias(voice);
      return;
    }
    SND_UpdateVoiceLevel(voice, msec);
  }
  SND_UpdateVoiceGame(voice, msec, headerValid);
  // The countdown sits behind this check, so a stream's start delay runs only from the arrival of
  // its header.
  if (!headerValid || v.state == SND_VOICE_FREE) return;
  SND_UpdateVoicePosition(voice);
  SND_CountDownStartDelay(voice, msec);
}

// ---- Stops and controls ----

void SND_StopVoice(int voice, bool longFade) { SND_StopInternal(voice, longFade, false); }
void SND_StopVoiceNow(int voice) { SND_StopInternal(voice, false, true); }

void SND_SetVoiceOrigin(int voice, const float origin[3]) {
  for (int i = 0; i < 3; i++) g_snd.voices[voice].origin[i] = origin[i];
}

static void SND_SetPaused(int voice, uint8_t paused) {
  g_snd.voices[voice].paused = paused;
  // A voice that has not been launched needs only the mark in its record: the updates do not
  // launch it while that is set.
  if (!SND_IsMixedVoice(voice) || g_snd.voices[voice].state != SND_VOICE_PLAYING) return;
  s_out.settings[voice].paused = paused;
  // Publishes the change right away. The updates leave a paused voice before their own publish, so
  // the mixer would otherwise not learn of the pause.
  SND_UpdateVoicePosition(voice);
}
void SND_PauseVoice(int voice) { SND_SetPaused(voice, 1); }
void SND_ResumeVoice(int voice) { SND_SetPaused(voice, 0); }

void SND_SetVoicePitch(int voice, float pitch) {
  if (SND_IsMixedVoice(voice) && g_snd.voices[voice].state == SND_VOICE_PLAYING) s_out.settings[voice].pitch = pitch;
}

void SND_SetVoiceVolume(int voice, float volume) {
  if (SND_IsMixedVoice(voice)) s_out.volumeScale[voice] = volume;
}

void SND_SetVoiceVolumeScale(int voice, const float values[4]) {
  // Only the fourth value is used, scaled by the master fade as it stands now.
  if (SND_IsMixedVoice(voice)) s_out.volumeScale[voice] = g_snd.masterFade.current * values[3];
}

// The first six gains belong to the first source channel and the next six to the second. A gain of
// 0.5 with a volume scale of 0.8 and dry0 of 0.5 is stored as 0.2. The mixer gets the result with
// the next record built.
void SND_SetVoiceGains(int voice, const float gains[12], float dry0, float dry1, float send0, float send1) {
  if (!SND_IsMixedVoice(voice)) return;
  const SndVoice& v = g_snd.voices[voice];
  // Without a known channel count, as before a launch or a stream's header, the gains are dropped.
  if (!v.channelCount) return;
  SndVoiceMixSettings& s = s_out.settings[voice];
  const float scale = s_out.volumeScale[voice];
  for (int c = 0; c < 6; c++) {
    s.dryGains[c] = gains[c] * scale * dry0;
    s.sendGains[c] = gains[c] * scale * send0;
    const bool stereo = v.channelCount == 2;
    // A mono voice gets zeros here, which also clears what an earlier stereo sound left.
    s.dryGains[6 + c] = stereo ? gains[6 + c] * scale * dry1 : 0.0f;
    s.sendGains[6 + c] = stereo ? gains[6 + c] * scale * send1 : 0.0f;
  }
}

void SND_SetVoiceFilterSettings(int voice, const SndVoiceFilterSettings* block) {
  if (!SND_IsMixedVoice(voice)) return;
  SndVoiceMixSettings& s = s_out.settings[voice];
  std::memcpy(s.filters, block->params, sizeof(s.filters));
  s.weights[0] = block->weights[0];
  s.weights[1] = block->weights[1];
  s.extraLowPass = block->extraLowPass;
  s.settingsVersion = g_snd.timeMs;
}

// Copied, but heard only once SND_UpdateMixerParams builds its next record from it.
void SND_SetReverbParams(const SndReverbParams* params) { s_out.reverb = *params; }
const SndReverbParams* SND_GetCurrentReverbParams() { return &s_out.reverb; }

// Copies the settings into a pool record, so the mixer thread need not read s_out while the game
// writes it. Null when the pool has none to give; the callers then skip that update. A pitch of 0
// goes out as 0.001 and one of 5 as 2.
SndVoiceMixParams* SND_BuildVoiceMixParams(int voice) {
  SndVoiceMixParams* r = SND_AllocParams();
  if (!r) return nullptr;
  const SndVoiceMixSettings& s = s_out.settings[voice];
  r->settingsVersion = s.settingsVersion;
  std::memcpy(r->filters, s.filters, sizeof(r->filters));
  r->weights[0] = s.weights[0];
  r->weights[1] = s.weights[1];
  r->extraLowPass = s.extraLowPass;
  r->attackMs = s.attackMs;
  r->releaseMs = s.releaseMs;
  std::memcpy(r->dryGains, s.dryGains, sizeof(r->dryGains));
  std::memcpy(r->sendGains, s.sendGains, sizeof(r->sendGains));
  r->pitch = std::clamp(s.pitch, 0.001f, 2.0f);
  r->paused = s.paused;
  return r;
}

// ---- Levels ----

float SND_GetVoiceLevel(int voice) {
  SndMixerVoice* mv = SND_GetVoiceMixerVoice(voice);
  // The mixer thread writes the level; it stands alone, so no ordering with other data is needed.
  return mv ? std::atomic_ref<float>(mv->meter.level).load(std::memory_order_relaxed) : 0.0f;
}

void SND_UpdateVoiceLevel(int voice, uint32_t msec) {
  SndVoice& v = g_snd.voices[voice];
  const float current = SND_GetVoiceLevel(voice);
  v.mixLevel = current;
  // The held level rises at once and falls by 1 in 800 ms, but not below the current one: after 16
  // ms of silence 0.5 has become 0.48.
  v.mixLevelHold = current >= v.mixLevelHold ? current : std::max(v.mixLevelHold - static_cast<float>(msec) / 800.0f, current);
}

// ---- Queries ----

const LoadedSound* SND_AliasLoadedSound(const SndAlias* alias) {
  const SndSoundFile* file = alias ? alias->soundFile : nullptr;
  if (!file) return nullptr;
  if (file->kind == SND_SOURCE_LOADED) return file->loaded;
  if (file->kind == SND_SOURCE_SOUND_FILE) return file->soundFile.loaded;
  return nullptr;
}

void SND_SetVoiceState(int voice, uint32_t channels, uint32_t rate, uint32_t state) {
  SndVoice& v = g_snd.voices[voice];
  v.channelCount = channels;
  v.sampleRate = rate;
  v.state = state;
}

bool SND_IsVoiceFree(int voice) { return g_snd.voices[voice].state == SND_VOICE_FREE; }

uint32_t SND_GetSoundLengthMs(const SndAlias* alias) {
  const LoadedSound* sound = SND_AliasLoadedSound(alias);
  if (!sound || !sound->data.format.sampleRate) return 0;
  // Worked in float, so for long sounds it can differ slightly from the whole-number result of
  // SND_LoadedLengthMs.
  return static_cast<uint32_t>(static_cast<float>(sound->data.format.totalFrames) * 1000.0f /
                               static_cast<float>(sound->data.format.sampleRate));
}

uint32_t SND_GetSourceLengthMs(const SndSoundFile* sound) {
  if (!sound) return 0;
  if (sound->kind == SND_SOURCE_LOADED) return SND_LoadedLengthMs(sound->loaded);
  if (sound->kind == SND_SOURCE_SOUND_FILE) return SND_LoadedLengthMs(sound->soundFile.loaded);
  return 0;  // a stream's length is its header's, known to the voice playing it (SND_StreamLengthMs)
}

// A fraction wins over an offset, and an offset over the random flag: 0.25 of 10000 ms gives 2500.
// An offset at or past the end starts at 0. A source whose length is not known here counts as 0 ms
// long, which makes the result 0 in each case.
uint32_t SND_GetStartOffsetMs(const SndVoiceStartParams* params) {
  const uint32_t length = SND_GetSourceLengthMs(params->alias->soundFile);
  if (params->startFraction != 0.0f)
    return static_cast<uint32_t>(std::floor(static_cast<float>(length) * params->startFraction + 0.5f));
  if (params->startOffsetMs) return params->startOffsetMs < length ? params->startOffsetMs : 0;
  if (params->alias->flags & SND_ALIAS_RANDOM_START) {
    const auto ms = static_cast<uint32_t>(std::floor(Math_RandomUnit() * static_cast<float>(length) + 0.5f));
    // Rounds down to a multiple of 256 ms: 1000 becomes 768.
    return ms & ~255u;
  }
  return 0;
}

// Rounds to the nearest multiple of 128 frames, a tie going down: 10 ms at 48000 are 480 frames,
// which become 512.
uint32_t SND_FramesForMs(uint32_t ms, uint32_t limit, uint32_t rate) {
  int64_t f = static_cast<int64_t>(static_cast<double>(ms) / 1000.0 * rate);
  const int64_t rest = f % 128;
  f = rest > 64 ? f - rest + 128 : f - rest;
  // Steps back to the last multiple of 128 below the limit: 512 with a limit of 300 gives 256.
  // With a limit of 0 this turns negative, and the return makes it 0.
  if (f >= static_cast<int64_t>(limit)) f = f - 128 - (f - static_cast<int64_t>(limit)) / 128 * 128;
  return f < 0 ? 0 : static_cast<uint32_t>(f);
}

// Letters A to Z count as lower case, so "Ab" and "aB" hash alike. Bytes are taken as signed
// whatever the platform's char is. 0xFFFFFFFF is kept for a null or empty name, so a real name
// that reaches it gets 1.
uint32_t SND_NameHash(const char* text) {
  if (!text || !text[0]) return 0xFFFFFFFFu;
  uint32_t h = 5381;
  for (const char* p = text; *p; p++) {
    const int c = static_cast<signed char>(*p);
    const int lower = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    h = h * 0x1003Fu + static_cast<uint32_t>(lower);
  }
  return h == 0xFFFFFFFFu ? 1 : h;
}

bool SND_IsSurroundOutput() { return true; }

// How far the voice has played, 1 meaning the end and also the answer when no length is known.
// Without wrap a loop goes past 1: 5000 ms into a sound of 2000 ms gives 2.5, with wrap 0.5.
float SND_GetVoicePlaybackFraction(int voice, bool wrap) {
  voice = SND_GetSlotPartner(voice);
  const SndVoice& v = g_snd.voices[voice];
  if (SND_IsVirtualVoice(voice)) {
    float length = static_cast<float>(v.durationMs);
    if (length < 1.0f) length = static_cast<float>(SND_GetSoundLengthMs(v.alias));
    if (length < 1.0f) return 1.0f;
    float elapsed = static_cast<float>(SND_GetVirtualVoiceTime(voice));
    if (wrap) elapsed = std::fmod(elapsed, length);
    return elapsed / length;
  }
  if (voice >= SND_FIRST_STREAM_VOICE) {
    const SndStreamSlot* slot = SND_VoiceStreamSlot(voice);
    // Nothing has played yet, so the fraction asked for at the start is the answer.
    if (v.state == SND_VOICE_START_REQUESTED) return slot->startFraction;
    if (v.state != SND_VOICE_PLAYING || !SND_IsStreamHeaderValid(voice) || !slot->playFormat.totalFrames) return 1.0f;
    uint64_t position = s_out.playPosition[voice];
    if (wrap) position %= slot->playFormat.totalFrames;
    return static_cast<float>(static_cast<double>(position) / static_cast<double>(slot->playFormat.totalFrames));
  }
  const LoadedSound* sound = SND_AliasLoadedSound(v.alias);
  if (!sound) return 1.0f;
  // The extra time counts as part of the sound: 5000 at 48000 Hz adds 2400 frames, so 72000 become
  // 74400.
  const uint64_t total =
      sound->data.format.totalFrames + uint64_t{sound->data.format.sampleRate} * v.extraTime / 100000;
  if (!total) return 1.0f;  // an empty sound has played out
  uint64_t position = s_out.playPosition[voice];
  if (wrap) position %= total;
  return static_cast<float>(static_cast<double>(position) / static_cast<double>(total));
}

// Has no range check, unlike the getters after it, so the voice must be a mixed one.
const SndVoiceMixSettings* SND_GetVoiceMixSettings(int voice) { return &s_out.settings[voice]; }
const SndVoiceStartParams* SND_GetVoiceStartParams(int voice) {
  return SND_IsMixedVoice(voice) ? &s_out.startParams[voice] : nullptr;
}
SndMixerVoice* SND_GetVoiceMixerVoice(int voice) { return SND_IsMixedVoice(voice) ? s_out.mixerVoice[voice] : nullptr; }
// Holds only until the next SND_UpdateVoicePosition, which overwrites it from the mixer voice if
// there is one.
void SND_SetVoicePlayPosition(int voice, uint64_t frames) {
  if (SND_IsMixedVoice(voice)) s_out.playPosition[voice] = frames;
}
uint64_t SND_GetVoicePlayPosition(int voice) { return SND_IsMixedVoice(voice) ? s_out.playPosition[voice] : 0; }
float SND_GetVoiceVolumeScale(int voice) { return SND_IsMixedVoice(voice) ? s_out.volumeScale[voice] : 0.0f; }
