#pragma once
// Dynamic ambience as the voices' end notifications reach it.

#include <cstdint>

// Not built yet: frees the ambient sound record whose one-shot voice ended.
void SND_OnAmbientSoundEnded(int32_t durationMs, uint64_t record);
// Not built yet: the dynamic ambience's per-frame update.
void SND_UpdateAmbience(float msec);
