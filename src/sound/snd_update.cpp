#include "sound/snd_update.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "cgame/cg_sound.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "sound/snd_init.h"
#include "sound/snd_speaker_map.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_error.h"
#include "sound/snd_init.h"
#include "sound/snd_system.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"
#include "sound/snd_voice_start.h"

namespace {

struct SndFrame {
  bool inCall;  // the guard: set around each of the client's calls
} s_frame;

void SND_UpdateVoice(int voice, uint32_t msec) {
  if (voice >= SND_FIRST_STREAM_VOICE && voice < SND_FIRST_VIRTUAL_VOICE)
    SND_UpdateStreamVoice(voice, msec);
  else
    SND_UpdateLoadedVoice(voice, msec);
}

template <typename Call>
void SND_GuardedCall(Call call) {
  if (!SND_IsInitialised() || s_frame.inCall) return;
  Sys_EnterCriticalSection(CRITSECT_SOUND_MIX);
  s_frame.inCall = true;
  call();
  s_frame.inCall = false;
  Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);
}

float SND_Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

constexpr uint32_t SND_DVAR_SIMPLE_PAN = 0x8BCF2070u;

bool SND_MusicMuted(const SndAlias* alias) {
  if (alias->dsp_bus != SND_GetMusicBus() || SND_GetMusicBus() < 0) return false;
  const Dvar* muted = Dvar_FindByHash(SND_DVAR_MUSIC_MUTED);
  const Dvar* engineMute = Dvar_FindByHash(SND_HASH_MUSIC_MUTE);
  return (muted && Dvar_GetBool(muted)) || (engineMute && Dvar_GetBool(engineMute));
}

// A spatialised voice: its place relative to the listener gives its six speaker gains per
// source channel; the speaker map is blended in by the smartpan weight.
void SND_PanVoice(int voice) {
  SndVoice& v = g_snd.voices[voice];
  const SndAlias* a = v.alias;
  float origin[3], axis[3][3];
  if (CG_GetEntityOriginAndAxis(0, static_cast<int>(v.entityNumber), origin, axis)) {
    for (int i = 0; i < 3; i++)
      v.origin[i] = origin[i] + axis[0][i] * v.localOffset[0] + axis[1][i] * v.localOffset[1] +
                    axis[2][i] * v.localOffset[2];
  }
  float rel[3], d2 = 0.0f;
  for (int i = 0; i < 3; i++) {
    rel[i] = v.origin[i] - g_snd.listener.origin[i];
    d2 += rel[i] * rel[i];
  }
  v.distance = g_snd.listener.active ? std::sqrt(d2) : std::sqrt(FLT_MAX);
  const float gain = v.smartpanAttenuation * v.falloff;
  const float forward = rel[0] * g_snd.listener.axis[0][0] + rel[1] * g_snd.listener.axis[0][1] +
                        rel[2] * g_snd.listener.axis[0][2];
  const float side = -(rel[0] * g_snd.listener.axis[1][0] + rel[1] * g_snd.listener.axis[1][1] +
                       rel[2] * g_snd.listener.axis[1][2]);
  const float angle = forward == 0.0f && side == 0.0f ? 0.0f : std::atan2(side, forward);
  float gains[12] = {};
  const bool mono = v.channelCount <= 1 || (a->flags & SND_ALIAS_PAN_AS_MONO);
  if (mono) {
    SND_PanByAngle(angle, gain, gains);
  } else if (a->flags & SND_ALIAS_STEREO_PAIR_PAN) {
    SND_PanByAngle(angle, gain, gains);
    SND_PanByAngle(angle + 3.14159265f, gain, gains + 6);
  } else {
    float spread = 0.0f;
    const float full = static_cast<float>(a->stereo3dAngle) * (3.14159265f / 180.0f);
    if (std::fabs(a->stereo3dEnd - a->stereo3dStart) >= 0.01f) {
      const float u = SND_Clamp01((a->stereo3dEnd - v.distance) / (a->stereo3dEnd - a->stereo3dStart));
      spread = full * u / 2.0f;
    } else if (v.distance < a->stereo3dStart) {
      spread = full / 2.0f;
    }
    SND_PanByAngle(angle - spread, gain, gains);
    SND_PanByAngle(angle + spread, gain, gains + 6);
  }
  for (int set = 0; set < 2; set++) {
    float* g = gains + set * 6;
    for (int c : {0, 1, 4, 5}) {
      g[3] = std::max(g[3], g[c]);
      const float toCentre = g[c] * a->centerPercentage;
      g[2] = std::min(g[2] + toCentre, 1.0f);
      g[c] -= toCentre;
    }
    g[3] *= a->lfePercentage;
  }
  if (a->flags & SND_ALIAS_PAN_AS_MONO) {
    for (int i = 0; i < 6; i++) gains[i] *= v.smartpan;
    float mapGains[12];
    SND_BuildSpeakerMapGains(voice, mapGains, 12);
    const float m = std::max(a->speakerMapFloor, 1.0f - v.smartpan);
    for (int i = 0; i < 6; i++) gains[6 + i] = mapGains[i] * m + gains[6 + i] * v.smartpan;
  } else {
    SND_BlendSpeakerMap(voice, v.smartpan, a->speakerMapFloor, gains, 12);
  }
  const float dry = SND_GetDryLevel(a);
  const float wet = SND_GetWetLevel(a);
  if (a->flags & SND_ALIAS_PAN_AS_MONO)
    SND_SetVoiceGains(voice, gains, dry, 1.0f, wet, 0.0f);
  else
    SND_SetVoiceGains(voice, gains, dry, dry, wet, wet);
}

}  // namespace

// Doppler is not built: its factor is 1.0; the game's timescale is read as 1.0.
float SND_GetVoicePitchFactor(uint32_t msec, int, float timescaleWeight, SndFade* pitchFade) {
  const float timescale = 1.0f;
  SND_FadeStep(pitchFade, static_cast<float>(msec));
  return (timescale * timescaleWeight + (1.0f - timescaleWeight)) * pitchFade->current;
}

void SND_UpdateVoiceGame(int voice, uint32_t msec, bool spatialise) {
  SndVoice& v = g_snd.voices[voice];
  const SndAlias* a = v.alias;
  if (!a) return;
  SND_SetVoicePitch(voice, SND_GetVoicePitchFactor(msec, voice, v.timescaleWeight, &v.pitchFade));
  const float g = SND_ComputeVoiceGain(v.ducked, a, voice);
  const SndVolModGroup* group = SND_GetVolModGroup(a->vol_mod);
  const float groupVolume = group ? group->volume : 1.0f;
  v.sharedGain = SND_Clamp01(g) * groupVolume;
  SND_FadeStep(&v.volumeFade, static_cast<float>(msec));
  v.mixVolume = SND_Clamp01(g * v.volumeFade.current) * groupVolume;
  SND_SetVoiceVolume(voice, SND_MusicMuted(a) ? 0.0f : v.mixVolume);
  if (spatialise) {
    if (a->flags & SND_ALIAS_2D)
      SND_ApplySpeakerMap(voice);
    else
      SND_PanVoice(voice);
  }
  SND_UpdateAudibleVolume(voice);
}

void SND_ClearUpdateGuard() { s_frame.inCall = false; }

void SND_Update() {
  const uint32_t now = SND_GetTimeMs();
  const uint32_t msec = now - g_snd.timeMs;
  g_snd.timeMs = now;
  SND_UpdateMixerParams();
  if (!SND_IsInitialised()) return;
  SND_UpdateFades(static_cast<float>(msec));
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    voice.startedThisFrame = 0;
    SND_UpdateVoice(v, msec);
    voice.protectMs = voice.protectMs > msec ? voice.protectMs - msec : 0;
  }
}

void SND_UpdateStartedVoices() {
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    if (!voice.startedThisFrame) continue;
    voice.startedThisFrame = 0;
    SND_UpdateVoice(v, 0);
  }
}

void SND_RunFrame(bool paused) {
  SND_GuardedCall([paused] {
    SND_ExpireLoopingVoices(paused);
    SND_Update();
  });
}

void SND_RunStartedVoices() { SND_GuardedCall([] { SND_UpdateStartedVoices(); }); }
