#include "sound/snd_frame.h"

// Not built yet: no queue of entity sounds.
void SND_PlayQueuedEntitySounds() {}
