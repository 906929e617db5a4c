#pragma once
// The client's per-frame sound calls: reverb levels and the entity sounds queued in a frame.

#include "sound/snd_reverb_levels.h"

void SND_PlayQueuedEntitySounds();
