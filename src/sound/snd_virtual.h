#pragma once
// Virtual voices: sounds kept in time without being mixed, in voices 110..173. A loaded sound
// that finds no real voice, or a real voice that gives way, lives on here when enough of it is
// left, and comes back as a real voice at the point it reached once it can be heard again.

#include "sound/snd_voice.h"

void SND_RegisterVirtualVoiceSettings();
bool SND_CanStartVirtual(const SndVoiceStartParams* params);
bool SND_CanVirtualizeVoice(int voice);
void SND_VirtualizeVoice(int voice);
// elapsed = min(trunc(length × fraction), length).
void SND_SetVirtualVoiceTime(int voice, int32_t lengthMs, float fraction);
int32_t SND_GetVirtualVoiceTime(int voice);
void SND_UpdateVirtualVoices(uint32_t msec);
// The start parameters that carry a playing voice on from where it is.
void SND_VoiceToStartParams(SndVoiceStartParams* params, int voice);
