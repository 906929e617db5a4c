#pragma once
// The output engine as the game side drives it.

#include <cstdint>

#include "sound/snd_buses.h"

struct SndVoiceStartParams;

// Starts the engine; false when no output can play.
bool SND_InitOutput();
void SND_ShutdownOutput();
// Play id or -1 (the alias's bus is full); the voice's state becomes start requested (playing
// for a virtual one).
int32_t SND_StartLoadedVoice(const SndVoiceStartParams* params, int voice, int unused, bool virtualVoice);
int32_t SND_StartStreamVoice(const SndVoiceStartParams* params, int voice);
void SND_StopVoice(int voice, bool longFade);
void SND_StopVoiceNow(int voice);
void SND_SetVoiceOrigin(int voice, const float origin[3]);
void SND_PauseVoice(int voice);
// pausedMs: how long the game was paused.
void SND_ResumeVoice(int voice, uint32_t pausedMs);
// The engine's per-frame update of one voice (streamed voices 96..109 have their own).
void SND_UpdateLoadedVoice(int voice, uint32_t msec);
void SND_UpdateStreamVoice(int voice, uint32_t msec);
// How far the voice has played, 0..1 (wrapped into its length when wrap is set).
float SND_GetVoicePlaybackFraction(int voice, bool wrap);

// What the engine was asked to do, for the game side's tests until the mixer exists.
struct SndOutputRecord {
  int inits;
  int shutdowns;
  int stopsNow;
  int stops;
  int longStops;
  int lastStopped;
  int starts;
  float playbackFraction[SND_MAX_VOICES];  // what SND_GetVoicePlaybackFraction answers
};
SndOutputRecord* SND_GetOutputRecord();
void SND_ClearOutputRecord();
