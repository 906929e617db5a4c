#pragma once
// Virtual voices: sounds kept in time without being mixed, in voices 110..173.

#include "sound/snd_voice.h"

// Not built yet: whether a request that found no real voice may start as a virtual one.
bool SND_CanStartVirtual(const SndVoiceStartParams* params);
// Not built yet: whether a real voice that gives way may live on as a virtual one.
bool SND_CanVirtualizeVoice(int voice);
// Not built yet: moves a real voice into a virtual one.
void SND_VirtualizeVoice(int voice);
// Not built yet: elapsed = min(trunc(length × fraction), length).
void SND_SetVirtualVoiceTime(int voice, int32_t lengthMs, float fraction);
