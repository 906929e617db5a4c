#pragma once
// The recording lines of the machine's sound devices: their volume and mute as voice chat sets
// them, and the values they had before, put back at shutdown.

#include <cstdint>

constexpr int MIXER_MAX_DEVICES = 8;

struct MixerDevice {
  uint8_t inUse;
  int32_t deviceId;
  int32_t lineId;
  int32_t savedVolume;
  int32_t savedMute;
};

void Mixer_FindDevices();
int Mixer_GetVolume(int device, int line);  // -1 on failure
int Mixer_GetMute(int device, int line);    // 0 on failure
void Mixer_SetVolume(int value);
void Mixer_SetMute(int value);
void Mixer_RestoreVolume();
void Mixer_RestoreMute();
void Mixer_Clear();
const MixerDevice* Mixer_GetDevice(int index);
