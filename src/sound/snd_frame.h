#pragma once
// The client's per-frame sound calls: reverb slots and the entity sounds queued in a frame.

void SND_SetReverb(int slot, const char* name, float dryLevel, float wetLevel, int fadeMs);
void SND_DeactivateReverb(int slot, int fadeMs);
void SND_PlayQueuedEntitySounds();
