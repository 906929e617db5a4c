#pragma once
// Small game-side services: the queue of world sounds asked for from other threads, the
// listener's distances and the speaker angles.

#include <cstdint>

struct SndAliasList;

constexpr int SND_MAX_QUEUED_WORLD_SOUNDS = 64;

// Any thread; a full queue drops the sound.
void SND_QueueWorldSound(SndAliasList* list, const float origin[3], float volume, float pitch);
// End of the sound frame: plays what was queued (only with an active listener).
void SND_PlayQueuedWorldSounds();
// Squared distance from the listener, or the largest float when it is not active.
float SND_ListenerDistanceSq(const float point[3]);
// The six speaker angles in radians, in gain order (the LFE's is never used).
const float* SND_GetSpeakerAngles();
// "lowpass" 0 .. "bandpass" 5, case ignored; 6 for anything else.
int32_t SND_FilterTypeFromName(const char* name);
// The occlusion a voice is heard with: 0 without an entity or for a 2-D alias; the world's
// voices (entity 2046) keep their own.
float SND_GetVoiceOcclusion(int voice);
