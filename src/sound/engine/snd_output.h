#pragma once
// The output engine as the game side drives it.

#include <cstdint>

// Starts the engine; false when no output can play.
bool SND_InitOutput();
void SND_ShutdownOutput();
void SND_StopVoice(int voice, bool longFade);
void SND_StopVoiceNow(int voice);

// What the engine was asked to do, for the game side's tests until the mixer exists.
struct SndOutputRecord {
  int inits;
  int shutdowns;
  int stopsNow;
  int stops;
  int lastStopped;
};
const SndOutputRecord* SND_GetOutputRecord();
void SND_ClearOutputRecord();
