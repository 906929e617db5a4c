#pragma once
// Mute devices: entities around which sound is damped. Every voice near one (or heard by a
// listener near one) gets an amount between 0 and 1 that scales its volume by its group's
// level in the "mute_device" submix and selects the mute_device filter mode.

#include <cstdint>

#include "sound/snd_buses.h"

constexpr int SND_MAX_MUTE_DEVICES = 18;
constexpr uint16_t SND_MUTE_DEVICE_DETACHED = 2047;

struct SndMuteDevice {
  uint16_t entity;  // SND_MUTE_DEVICE_DETACHED while it fades out
  float innerRadiusSq;
  float outerRadiusSq;
  float origin[3];
  SndFade fade;
};

void SND_InitMuteDevices();
void SND_AddMuteDevice(uint16_t entity, float innerRadius, float outerRadius, int fadeInMs);
void SND_RemoveMuteDevice(uint16_t entity, int fadeOutMs);
void SND_UpdateMuteDevices(float msec);
void SND_UpdateVoiceMuteAmount(int voice);
float SND_GetVoiceMuteAmount(int voice);
// 1 when the voice is not muted, else 1 - (1 - its group's mute level) × amount.
float SND_GetVoiceMuteFactor(int voice);
int SND_GetMuteDeviceCount();
const SndMuteDevice* SND_GetMuteDevice(int index);
