#pragma once
// The sound output's state as the cinematic player reads it (any thread).

#include <cstdint>

struct SndOutputState {
  float masterVolume;        // the output gain: the driver's master gain times snd_volume
  int speakerCount;          // the device's channels; 2 while none is open
  uint8_t deviceChanged;     // the device changed since the player last took the flag
  int speakerOverride[2];    // the speaker mode, then the device's channel class: the first above 0 wins
  float cinematicVolume;     // snd_movieVolume
};

SndOutputState SND_GetOutputState();
// Whether the device changed since the last call, and the flag cleared (the cinematic thread's tick).
bool SND_TakeDefaultDeviceChanged();
