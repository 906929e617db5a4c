#include "sound/snd_frame.h"

// Not built yet: no reverb slots, no queue of entity sounds.
void SND_SetReverb(int, const char*, float, float, int) {}
void SND_DeactivateReverb(int, int) {}
void SND_PlayQueuedEntitySounds() {}
