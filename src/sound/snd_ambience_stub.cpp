#include "sound/snd_ambience.h"

// Not built yet: no ambient sound records exist.
void SND_OnAmbientSoundEnded(int32_t, uint64_t) {}
void SND_UpdateAmbience(float) {}
