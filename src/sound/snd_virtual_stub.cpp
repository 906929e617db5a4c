#include "sound/snd_virtual.h"

// Not built yet: no sound becomes virtual.
bool SND_CanStartVirtual(const SndVoiceStartParams*) { return false; }
bool SND_CanVirtualizeVoice(int) { return false; }
void SND_VirtualizeVoice(int) {}
void SND_SetVirtualVoiceTime(int, int32_t, float) {}
