#pragma once
// Voice controls the request path and voice allocation share: volume fades and the settings
// they read.

#include <cstdint>

constexpr uint32_t SND_DVAR_EFFECTS_VOLUME = 0x7E8B08DE;
constexpr uint32_t SND_DVAR_LOOP_FADE_IN_MS = 0xB998255A;

// Below 1 ms the volume jumps to the value (unclamped); otherwise it follows the decibel curve
// to the value clamped to 0..1 over ms.
void SND_FadeVoiceVolume(int voice, float value, int ms);
int SND_GetLoopFadeInMs();
