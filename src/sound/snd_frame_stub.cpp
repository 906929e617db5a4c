#include "sound/snd_frame.h"

#include "sound/snd_request.h"

// Not built yet: no queue of entity sounds.
void SND_PlayQueuedEntitySounds() {}

// Not built yet: no nearest-32 list; the one-shot plays when it is queued.
void SND_QueuePositionalOneShot(const SndAlias* alias, int entityNum, const float* origin) {
  if (alias) SND_PlaySoundAlias(alias, 1.0f, 1.0f, static_cast<uint32_t>(entityNum), origin, 0, 0);
}
