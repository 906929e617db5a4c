/*
 * Advances the sound mix frame by frame. Both entry points at the end go through a guard that
 * takes the mix lock and refuses nested calls. A frame first brings the clock, listener, fades,
 * doppler and ducking up to date, then updates the voices, because pitch, gain and panning read
 * those results. SND_UpdateVoiceGame turns them into one voice's pitch, volume, speaker gains and
 * filters. Voices and listener live in g_snd; doppler keeps its own history of positions between
 * frames.
 */
#include "sound/snd_update.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "sound/engine/snd_output.h"
#include "sound/env/snd_filters.h"
#include "sound/env/snd_mute.h"
#include "sound/snd_alias.h"
#include "sound/env/snd_ambience.h"
#include "sound/snd_client_game.h"
#include "sound/snd_doppler.h"
#include "sound/snd_error.h"
#include "sound/snd_helpers.h"
#include "sound/snd_init.h"
#include "sound/snd_mixes.h"
#include "sound/snd_pan.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_speaker_map.h"
#include "sound/snd_system.h"
#include "sound/snd_virtual.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"
#include "sound/snd_voice_start.h"

namespace {

struct SndFrame {
  bool inCall;  // the guard: set around each of the client's calls
} s_frame;

// The index alone picks the path: the streamed range is half-open, and indexes on either side of
// it, virtual voices included, take the loaded path.
void SND_UpdateVoice(int voice, uint32_t msec) {
  if (voice >= SND_FIRST_STREAM_VOICE && voice < SND_FIRST_VIRTUAL_VOICE)
    SND_UpdateStreamVoice(voice, msec);
  else
    SND_UpdateLoadedVoice(voice, msec);
}

// A call made before initialisation or from inside another guarded call is dropped, not queued, so
// the update can't re-enter itself.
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

constexpr uint32_t SND_DVAR_DUCK_FADE_MS = 0x9336F93Bu;
constexpr uint32_t SND_DVAR_DOPPLER_ON = 0x727A879Cu;
constexpr uint32_t SND_DVAR_DOPPLER_USE_SETTINGS = 0xAF53DC59u;
constexpr uint32_t SND_DVAR_DOPPLER_SETTINGS[5] = {0x2070B145u, 0xB3A8CD99u, 0xFB002549u, 0x5A344367u, 0x745F8D67u};

// Speed, listener scale, min factor, max factor, smoothing weight.
struct SndDopplerValues {
  // The order matters: preset bytes are copied straight over these fields, and the settings are
  // read in the order of their five hashes.
  float speed, listenerScale, minFactor, maxFactor, smoothWeight;
};

// Index 0 of the voice arrays is SND_FIRST_3D_VOICE, not voice 0.
struct SndDopplerState {
  bool started;
  float listenerPrevious[3];
  float voicePrevious[SND_3D_VOICE_COUNT][3];
  float factor[SND_3D_VOICE_COUNT];
};

SndDopplerState SND_InitialDoppler() {
  SndDopplerState d{};
  // The factor multiplies pitch, so it must be 1 and not the zeroed value before the first doppler
  // step.
  for (float& f : d.factor) f = 1.0f;
  return d;
}
SndDopplerState s_doppler = SND_InitialDoppler();

bool SND_SettingOn(uint32_t hash) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d && Dvar_GetBool(d);
}

SndDopplerValues SND_DopplerSettings() {
  SndDopplerValues v{};
  float* out[5] = {&v.speed, &v.listenerScale, &v.minFactor, &v.maxFactor, &v.smoothWeight};
  for (int i = 0; i < 5; i++) *out[i] = Dvar_GetFloatByHash(SND_DVAR_DOPPLER_SETTINGS[i]);
  return v;
}

// The preset's five values follow its name.
SndDopplerValues SND_DopplerPresetValues(const DopplerPreset* preset) {
  SndDopplerValues v;
  std::memcpy(&v, preset->bytes8, sizeof(v));
  return v;
}

float SND_Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Loudness at or above the threshold scores the full priority; below it the score falls in
// proportion. Priority 80, threshold 0.5 and loudness 0.25 give 40. With loudness of zero or more,
// a zero threshold takes the first branch and is never divided by.
float SND_DuckScore(const SndVoice& v) {
  const float loudness = v.falloff * v.mixLevelHold * v.smartpanAttenuation;
  const float threshold = v.alias->duckThreshold;
  return loudness >= threshold ? static_cast<float>(v.priority) : loudness / threshold * static_cast<float>(v.priority);
}

void SND_UpdateDucking(uint32_t msec) {
  float target = 0.0f;
  g_snd.duckPriority = SND_FindDuckingMaster(&target);
  const int fadeMs = Dvar_GetIntByHash(SND_DVAR_DUCK_FADE_MS);
  // The step is a share of the full 0 to 1 range: 16 ms of a 200 ms fade moves 0.08. A fade time
  // of zero or less allows the whole range at once.
  const float step = fadeMs > 0 ? static_cast<float>(msec) / static_cast<float>(fadeMs) : 1.0f;
  g_snd.duckLevel += std::clamp(target - g_snd.duckLevel, -step, step);
  for (SndVoice& v : g_snd.voices) {
    if (v.state == SND_VOICE_FREE) continue;
    // Only voices of strictly lower priority than the master duck. With no master (0), every voice
    // in use recovers.
    const bool ducked = g_snd.duckPriority && g_snd.duckPriority > v.priority;
    v.ducked = std::clamp(v.ducked + (ducked ? step : -step), 0.0f, 1.0f);
  }
}

constexpr uint32_t SND_DVAR_SIMPLE_PAN = 0x8BCF2070u;

bool SND_MusicMuted(const SndAlias* alias) {
  // A negative music bus means no voice counts as music; otherwise either of the two switches
  // mutes.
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
  // While the entity's orientation can be read, the voice follows it, with the local offset turned
  // by the entity's axes. Otherwise the last origin stays in use.
  if (g_sndClientGame.soundEntityOrientation(0, static_cast<int>(v.entityNumber), origin, axis)) {
    for (int i = 0; i < 3; i++)
      v.origin[i] = origin[i] + axis[0][i] * v.localOffset[0] + axis[1][i] * v.localOffset[1] +
                    axis[2][i] * v.localOffset[2];
  }
  float rel[3], d2 = 0.0f;
  for (int i = 0; i < 3; i++) {
    rel[i] = v.origin[i] - g_snd.listener.origin[i];
    d2 += rel[i] * rel[i];
  }
  // Without an active listener the voice counts as extremely far away (about 1.8e19), yet the
  // square of that distance still fits a float.
  v.distance = g_snd.listener.active ? std::sqrt(d2) : std::sqrt(FLT_MAX);
  const float gain = v.smartpanAttenuation * v.falloff;
  // The source's direction in the listener's frame: ahead, to the left, up.
  float dir[3];
  for (int k = 0; k < 3; k++)
    dir[k] = rel[0] * g_snd.listener.axis[k][0] + rel[1] * g_snd.listener.axis[k][1] +
             rel[2] * g_snd.listener.axis[k][2];
  const bool byAngle = (a->flags & SND_ALIAS_SIMPLE_PAN) || Dvar_GetBoolByHash(SND_DVAR_SIMPLE_PAN);
  // Zero is straight ahead and positive angles turn right: a source exactly to the right has
  // dir[1] below zero and gives +90 degrees. One directly above or below counts as ahead.
  const float angle = dir[0] == 0.0f && dir[1] == 0.0f ? 0.0f : std::atan2(-dir[1], dir[0]);
  // Two sets of six speaker gains: the first for source channel 0, the second for channel 1. A
  // mono pan leaves the second at zero.
  float gains[12] = {};
  const bool mono = v.channelCount <= 1 || (a->flags & SND_ALIAS_PAN_AS_MONO);
  if (mono) {
    if (byAngle)
      SND_PanByAngle(angle, gain, gains);
    else
      SND_PanMono(dir, gains, gain);
  } else if (a->flags & SND_ALIAS_STEREO_PAIR_PAN) {
    // The second channel is placed exactly opposite the first, by half a turn or by the negated
    // direction.
    if (byAngle) {
      SND_PanByAngle(angle, gain, gains);
      SND_PanByAngle(angle + 3.14159265f, gain, gains + 6);
    } else {
      const float away[3] = {-dir[0], -dir[1], -dir[2]};
      SND_PanMono(dir, gains, gain);
      SND_PanMono(away, gains + 6, gain);
    }
  } else {
    float spread = 0.0f;
    const float full = static_cast<float>(a->stereo3dAngle) * (3.14159265f / 180.0f);
    if (std::fabs(a->stereo3dEnd - a->stereo3dStart) >= 0.01f) {
      // The stereo angle narrows from start to end distance, and each channel takes half. With an
      // angle of 90, start 100, end 300 and distance 200, u is 0.5 and each side gets 22.5
      // degrees.
      const float u = SND_Clamp01((a->stereo3dEnd - v.distance) / (a->stereo3dEnd - a->stereo3dStart));
      // When start and end nearly coincide, the branch below switches between full and no spread,
      // which avoids dividing by almost zero.
      spread = full * u / 2.0f;
    } else if (v.distance < a->stereo3dStart) {
      spread = full / 2.0f;
    }
    const float spreadDegrees = spread * (180.0f / 3.14159265f);
    if (byAngle) {
      SND_PanByAngle(angle - spread, gain, gains);
      SND_PanByAngle(angle + spread, gain, gains + 6);
    } else if (std::fabs(spreadDegrees - 45.0f) < 1.0f) {
      SND_PanStereo(dir, gains, gain);
    } else {
      SND_PanStereoSpread(dir, gains, spreadDegrees, gain);
    }
  }
  for (int set = 0; set < 2; set++) {
    float* g = gains + set * 6;
    for (int c : {0, 1, 4, 5}) {
      // Index 3 takes the loudest gain before the centre share is removed. A gain of 0.8 with
      // centerPercentage 0.25 offers 0.8 here, moves 0.2 to index 2 and keeps 0.6.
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
    // The speaker map's weight never drops below the floor: smartpan 0.75 with a floor of 0.4
    // gives 0.4, not 0.25. Here the map fills the second set while the panned sound stays in the
    // first.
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

// Returns the priority of the voice with the highest duck score, or 0 when none scores above zero.
// Virtual voices are not considered, and on equal scores the one scanned first wins.
uint8_t SND_FindDuckingMaster(float* target) {
  uint8_t priority = 0;
  float best = 0.0f;
  *target = 0.0f;
  static const int kRanges[3][2] = {{SND_FIRST_3D_VOICE, SND_FIRST_STREAM_VOICE},
                                    {SND_FIRST_STREAM_VOICE, SND_FIRST_VIRTUAL_VOICE},
                                    {SND_FIRST_2D_VOICE, SND_FIRST_3D_VOICE}};
  for (const auto& range : kRanges) {
    for (int i = range[0]; i < range[1]; i++) {
      const SndVoice& v = g_snd.voices[i];
      if (v.state == SND_VOICE_FREE || !v.alias) continue;
      const float score = SND_DuckScore(v);
      if (score == 0.0f || score <= best) continue;
      best = score;
      // A new priority replaces the target even if its masterpercent is lower; the same priority
      // can only raise it.
      if (v.priority != priority) {
        priority = v.priority;
        *target = v.alias->masterpercent;
      } else {
        *target = std::max(*target, v.alias->masterpercent);
      }
    }
    // Second pass: voices that lost on score but share the priority chosen so far can still raise
    // the target.
    for (int i = range[0]; i < range[1]; i++) {
      const SndVoice& v = g_snd.voices[i];
      if (v.state != SND_VOICE_FREE && v.alias && v.priority == priority) *target = std::max(*target, v.alias->masterpercent);
    }
  }
  return priority;
}

void SND_SetListener(int, uint32_t entityNumber, const float origin[3], const float axis[3][3], const float velocity[3]) {
  if (!SND_IsInitialised()) return;
  SndListener& l = g_snd.listener;
  std::memcpy(l.origin, origin, sizeof(l.origin));
  std::memcpy(l.axis, axis, sizeof(l.axis));
  l.speed = std::sqrt(SND_Dot3(velocity, velocity));
  l.entityNumber = entityNumber;
  l.active = 1;
}

void SND_ResetDoppler() {
  // The next doppler step then only records the listener's position, so a jump since the last step
  // is not taken for movement.
  s_doppler.started = false;
  SND_SetDopplerPreset(nullptr);
  std::memset(s_doppler.listenerPrevious, 0, sizeof(s_doppler.listenerPrevious));
  std::memset(s_doppler.voicePrevious, 0, sizeof(s_doppler.voicePrevious));
  for (float& f : s_doppler.factor) f = 1.0f;
}

void SND_UpdateDoppler(int frameMs) {
  // With no time passed the previous positions stay, and the movement is measured over the next
  // real step.
  if (frameMs <= 0) return;
  const float* listener = g_snd.listener.origin;
  if (!s_doppler.started) {
    s_doppler.started = true;
    std::memcpy(s_doppler.listenerPrevious, listener, sizeof(s_doppler.listenerPrevious));
    return;
  }
  const float dt = static_cast<float>(frameMs) / 1000.0f;
  float listenerMove[3];
  for (int i = 0; i < 3; i++) listenerMove[i] = listener[i] - s_doppler.listenerPrevious[i];
  const bool useSettings = SND_SettingOn(SND_DVAR_DOPPLER_USE_SETTINGS);
  const DopplerPreset* global = SND_GetDopplerPreset();
  const bool on = SND_SettingOn(SND_DVAR_DOPPLER_ON);
  for (int i = 0; i < SND_3D_VOICE_COUNT; i++) {
    const SndVoice& v = g_snd.voices[SND_FIRST_3D_VOICE + i];
    float& factor = s_doppler.factor[i];
    if (!on || v.state == SND_VOICE_FREE || !v.alias || !v.alias->dopplerEnabled) {
      factor = 1.0f;
      continue;
    }
    SndDopplerValues d;
    // The settings switch overrides both presets; without it the alias's preset comes before the
    // global one. If none of the three applies, the factor stays neutral.
    if (v.alias->dopplerPreset && !useSettings)
      d = SND_DopplerPresetValues(v.alias->dopplerPreset);
    else if (useSettings || !global)
      d = SND_DopplerSettings();
    else
      d = SND_DopplerPresetValues(global);
    if (!v.alias->dopplerPreset && !global && !useSettings) {
      factor = 1.0f;
      continue;
    }
    float rel[3], move[3];
    for (int k = 0; k < 3; k++) {
      rel[k] = v.origin[k] - listener[k];
      move[k] = v.origin[k] - s_doppler.voicePrevious[i][k];
    }
    const float dist = std::sqrt(SND_Dot3(rel, rel));
    if (dist <= 0.001f) {
      factor = 1.0f;
    } else {
      // c is the distance sound travels in this step. The listener nearing the source raises a,
      // and the source moving away raises b. With c 20, a still listener and a source receding by
      // 5, r is 20 / 25 = 0.8.
      const float c = d.speed * dt;
      const float a = std::clamp(SND_Dot3(rel, listenerMove) / dist * d.listenerScale + c, 0.1f, 4.0f * c);
      const float b = std::clamp(SND_Dot3(rel, move) / dist + c, 0.1f, 4.0f * c);
      float r = a / b;
      if (r < 1.0f) {
        // Lowered pitch is eased towards minFactor: r 0.8 with minFactor 0.5 and maxFactor 2 gives
        // w 0.2 and r 0.9.
        const float w = (1.0f - r) / (d.maxFactor - 1.0f);
        r = w * d.minFactor + (1.0f - w);
      }
      r = std::clamp(r, d.minFactor, d.maxFactor);
      // Weighted average with the previous factor: weight 3, previous 1.0 and r 0.9 give 0.975.
      // Weight 0 takes r directly.
      factor = (r + d.smoothWeight * factor) / (d.smoothWeight + 1.0f);
    }
    std::memcpy(s_doppler.voicePrevious[i], v.origin, sizeof(s_doppler.voicePrevious[i]));
  }
  std::memcpy(s_doppler.listenerPrevious, listener, sizeof(s_doppler.listenerPrevious));
}

float SND_GetDopplerFactor(int voice) {
  return voice >= SND_FIRST_3D_VOICE && voice < SND_FIRST_STREAM_VOICE ? s_doppler.factor[voice - SND_FIRST_3D_VOICE]
                                                                        : 1.0f;
}

float SND_GetVoiceLpf(int voice) {
  const SndVoice& v = g_snd.voices[voice];
  const SndAlias* a = v.alias;
  // -1 tells the caller that no curve applies; a real curve result is at least 1, so the two can't
  // be confused.
  if (!a || (a->flags & SND_ALIAS_2D) || !a->lpfCurve || a->lpfCurve->flags != 0) return -1.0f;
  float t = 0.0f;
  if (v.distance > a->dist_min) t = std::min((v.distance - a->dist_min) / (a->dist_max - a->dist_min), 1.0f);
  // The stored count may not exceed the knots the record has room for.
  const int knots = std::min<int>(a->lpfCurve->knotCount, SND_CURVE_MAX_KNOTS);
  return std::max(SND_EvalCurve(knots, a->lpfCurve->knots, t), 1.0f);
}

// The game's timescale is read as 1.0 (the client game does not give it yet).
float SND_GetVoicePitchFactor(uint32_t msec, int voice, float timescaleWeight, SndFade* pitchFade) {
  const float timescale = 1.0f;
  float f = 1.0f;
  if (voice >= SND_FIRST_3D_VOICE && voice < SND_FIRST_STREAM_VOICE && SND_SettingOn(SND_DVAR_DOPPLER_ON))
    f = SND_GetDopplerFactor(voice);
  // Asking for the factor also advances the fade, so ask once per voice update.
  SND_FadeStep(pitchFade, static_cast<float>(msec));
  f *= pitchFade->current;
  return (timescale * timescaleWeight + (1.0f - timescaleWeight)) * f;
}

void SND_UpdateVoiceGame(int voice, uint32_t msec, bool spatialise) {
  SndVoice& v = g_snd.voices[voice];
  const SndAlias* a = v.alias;
  if (!a) return;
  SND_UpdateVoiceMuteAmount(voice);
  SND_SetVoicePitch(voice, SND_GetVoicePitchFactor(msec, voice, v.timescaleWeight, &v.pitchFade));
  const float g = SND_ComputeVoiceGain(v.ducked, a, voice);
  const SndVolModGroup* group = SND_GetVolModGroup(a->vol_mod);
  const float groupVolume = group ? group->volume : 1.0f;
  // This gain leaves out the voice's own fade. With g 1.5, a fade of 0.5 and group volume 1,
  // sharedGain is 1.0 but mixVolume 0.75, as the fade applies before the clamp.
  v.sharedGain = SND_Clamp01(g) * groupVolume;
  SND_FadeStep(&v.volumeFade, static_cast<float>(msec));
  v.mixVolume = SND_Clamp01(g * v.volumeFade.current) * groupVolume;
  // Muting changes only what is sent to the voice; mixVolume keeps the level to return to.
  SND_SetVoiceVolume(voice, SND_MusicMuted(a) ? 0.0f : v.mixVolume);
  if (spatialise) {
    if (a->flags & SND_ALIAS_2D)
      SND_ApplySpeakerMap(voice);
    else
      SND_PanVoice(voice);
  }
  // Must follow the panning, which refreshes the distance the low-pass curve reads.
  if (voice < SND_FIRST_VIRTUAL_VOICE) SND_UpdateVoiceFilters(voice, a->dsp_bus, SND_GetVoiceLpf(voice));
  SND_UpdateAudibleVolume(voice);
}

// While the flag stays set, SND_GuardedCall does nothing; this lets calls through again.
void SND_ClearUpdateGuard() { s_frame.inCall = false; }

void SND_Update() {
  const uint32_t now = SND_GetTimeMs();
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFFB to 5 is 10 ms. The time
  // is stored even before initialisation, so the first real frame doesn't see a huge step.
  const uint32_t msec = now - g_snd.timeMs;
  g_snd.timeMs = now;
  SND_UpdateMixerParams();
  if (!SND_IsInitialised()) return;
  int clientNum;
  float origin[3], axis[3][3], velocity[3];
  if (g_sndClientGame.listenerView(0, &clientNum, origin, axis, velocity))
    SND_SetListener(0, static_cast<uint32_t>(clientNum), origin, axis, velocity);
  SND_UpdateFades(static_cast<float>(msec));
  // A pause freezes the surroundings and doppler, while ducking and the voices below still get the
  // elapsed time.
  if (!g_snd.gamePaused) {
    SND_UpdateDoppler(static_cast<int>(msec));
    SND_UpdateReverbLevels(static_cast<float>(msec));
    SND_UpdateFilterModes(static_cast<float>(msec));
    SND_UpdateMixes();
    SND_UpdateAmbience(static_cast<float>(msec));
    SND_UpdateMuteDevices(static_cast<float>(msec));
  }
  // Must precede the voices, whose gain reads the ducked amount set here.
  SND_UpdateDucking(msec);
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    // Cleared so that SND_UpdateStartedVoices later picks up only voices flagged after this point.
    voice.startedThisFrame = 0;
    SND_UpdateVoice(v, msec);
    // Stops at zero, since the unsigned value would wrap: 10 ms left in a 16 ms frame gives 0.
    voice.protectMs = voice.protectMs > msec ? voice.protectMs - msec : 0;
  }
  SND_UpdateVirtualVoices(msec);
  SND_PlayQueuedWorldSounds();
}

void SND_UpdateStartedVoices() {
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    if (!voice.startedThisFrame) continue;
    voice.startedThisFrame = 0;
    // Zero elapsed time sets up the new voice without counting any of the frame twice.
    SND_UpdateVoice(v, 0);
  }
}

// Expiry and update share one hold of the mix lock, so another holder never sees the state between
// them.
void SND_RunFrame(bool paused) {
  SND_GuardedCall([paused] {
    SND_ExpireLoopingVoices(paused);
    SND_Update();
  });
}

// If the guard drops this call, the voices keep their flag and the next full update handles them.
void SND_RunStartedVoices() { SND_GuardedCall([] { SND_UpdateStartedVoices(); }); }
