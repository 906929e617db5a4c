#pragma once
// The client's per-frame sound calls: reverb levels and the entity sounds queued in a frame,
// and the positional one-shots queued for it.

#include "sound/snd_reverb_levels.h"

void SND_PlayQueuedEntitySounds();

struct SndAlias;
// Not built yet: a positional one-shot held with the 32 nearest to the listener; it plays at once.
void SND_QueuePositionalOneShot(const SndAlias* alias, int entityNum, const float* origin);
