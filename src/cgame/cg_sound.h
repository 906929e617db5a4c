#pragma once
// What the sound system asks of the client game: subtitles, the durations some entities wait
// for and the view's water level (entity placements: cg_sound_helpers.h).

#include <cstdint>

struct SndAlias;
struct SndAliasList;
struct SndContext;

// Shows the alias's subtitle for max(duration, the minimum time) when the duration is not 0.
void CG_ShowSubtitle(int32_t durationMs, const SndAlias* alias);
// Not built yet: the predicted player's client number, view origin, view axes and velocity of
// an active local client; false while there is none.
bool CG_GetListenerView(int localClient, int* clientNum, float origin[3], float axis[3][3], float velocity[3]);
// Not built yet: a sound's duration handed to the client entity in bits 16..31 of value.
void CG_EntitySoundDuration(int32_t durationMs, uint64_t value);
// Picks an alias of the list and queues it once at a point on an entity (2046: the world);
// nothing for a time before the client game's previous frame.
void CG_PlaySoundAtPoint(int localClient, int entityNumber, const float* origin, const SndAliasList* aliasList,
                         int32_t timeMs);
// An effect element's sound: the same on the world.
void CG_PlayEffectSound(int localClient, const float* origin, const SndAliasList* aliasList, int32_t timeMs);
// Not built yet: the same from a thread other than the main thread (the alias is queued).
void CG_PlaySoundDeferred(int localClient, const float* origin, const SndAliasList* aliasList, int32_t timeMs);
// Not built yet: the sound context of the map's context volume holding the point (none).
SndContext* CG_GetSoundContextAtPoint(const float point[3]);
// The local view's water depth level, 0 dry .. 4 under water (CG_GetWaterDepthLevel).
int CG_GetViewWaterLevel(int localClient);
// Not built yet: plays the alias on the entity at the position once the delay has passed
// (nothing plays).
void CG_PlayDelayedSound(int delayMs, int localClient, int entityNumber, const float* origin, SndAliasList* aliasList,
                         float volume, float pitch);

// The entity's voice of the list's name fades out over ms.
void CG_FadeEntitySoundAlias(int localClient, int entityNumber, const SndAliasList* aliasList, int ms);
