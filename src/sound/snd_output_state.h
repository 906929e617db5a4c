#pragma once
// The sound output's state as the cinematic player reads it.

#include <cstdint>

struct SndOutputState {
  float masterVolume;
  int speakerCount;
  uint8_t deviceChanged;     // the default device changed; cleared by the cinematic thread
  int speakerOverride[2];    // the first above 0 wins, else the second
  float cinematicVolume;
};

extern SndOutputState g_sndOutputState;
