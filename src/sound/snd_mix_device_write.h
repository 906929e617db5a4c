#pragma once
#include <cstdint>

// The last step of a pass: the master block onto the device's channels and sample type.

constexpr float SND_LEVEL_M3DB = 0.70794576f;
constexpr float SND_LEVEL_M6DB = 0.5011872f;
constexpr float SND_LEVEL_M9DB = 0.3548134f;

int SND_EffectiveSpeakers(int deviceChannels, int speakerMode);
void SND_MapDeviceFrames(const float* block, int frames, int deviceChannels, int speakerMode,
                         float* staging);
void SND_ConvertToInt16(const float* src, int count, int16_t* dst);
void SND_WriteDevice(const float* block);
