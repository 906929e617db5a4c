/*
 * Mimics the output engine without sound: starts and stops only change voice states, bus counts
 * and play ids, while s_record tallies inits, shutdowns, starts and stops for callers to read. A
 * start takes a bus place that either kind of stop gives back through SND_StandInStop.
 */
#include "sound/engine/snd_output.h"

#include <cstring>

#include "sound/snd_channels.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"
#include "sound/snd_voice_start.h"

// Not built yet: the engine accepts starts as long as the bus has room, plays nothing, and
// frees a voice the moment it is stopped.
namespace {
SndOutputRecord s_record;

void SND_StandInStop(int voice) {
  s_record.lastStopped = voice;
  if (g_snd.voices[voice].state == SND_VOICE_FREE) return;
  SND_FreeVoiceRecord(voice);
  // Virtual starts skip SND_CountBusVoice, so only voices below SND_FIRST_VIRTUAL_VOICE give a
  // place back. A voice already free returned earlier and is not uncounted twice.
  if (voice < SND_FIRST_VIRTUAL_VOICE) SND_UncountBusVoice(g_snd.voiceBus[voice]);
  g_snd.voiceBus[voice] = -1;
}
}  // namespace

bool SND_InitOutput() {
  s_record.inits++;
  return true;
}
void SND_ShutdownOutput() { s_record.shutdowns++; }

int32_t SND_StartLoadedVoice(const SndVoiceStartParams* params, int voice, int, bool virtualVoice) {
  // Checked before anything is touched, so a -1 leaves the voice and the start count as they were,
  // for virtual voices too.
  if (!SND_BusHasRoom(params->alias->dsp_bus)) return -1;
  s_record.starts++;
  SndVoice& v = g_snd.voices[voice];
  if (virtualVoice) {
    v.state = SND_VOICE_PLAYING;
    return SND_AssignPlayId(voice, static_cast<int32_t>(params->startDelayMs));
  }
  SND_CountBusVoice(params->alias->dsp_bus);
  v.state = SND_VOICE_START_REQUESTED;
  return SND_AssignPlayId(voice, -1);
}

int32_t SND_StartStreamVoice(const SndVoiceStartParams* params, int voice) {
  return SND_StartLoadedVoice(params, voice, 0, false);
}

void SND_StopVoice(int voice, bool longFade) {
  s_record.stops++;
  if (longFade) s_record.longStops++;
  SND_StandInStop(voice);
}
void SND_StopVoiceNow(int voice) {
  s_record.stopsNow++;
  SND_StandInStop(voice);
}
void SND_SetVoiceOrigin(int voice, const float origin[3]) {
  for (int i = 0; i < 3; i++) g_snd.voices[voice].origin[i] = origin[i];
}
void SND_PauseVoice(int voice) { g_snd.voices[voice].paused = 1; }
void SND_ResumeVoice(int voice, uint32_t) { g_snd.voices[voice].paused = 0; }
void SND_UpdateLoadedVoice(int, uint32_t) {}
void SND_UpdateStreamVoice(int, uint32_t) {}
float SND_GetVoicePlaybackFraction(int voice, bool) { return s_record.playbackFraction[voice]; }

SndOutputRecord* SND_GetOutputRecord() { return &s_record; }
void SND_ClearOutputRecord() {
  std::memset(&s_record, 0, sizeof(s_record));
  // 0 is a real voice number, so -1 has to mark that nothing was stopped since the clear.
  s_record.lastStopped = -1;
}

// No mixer reads the voices yet.
void SND_SyncWithMixer() {}
