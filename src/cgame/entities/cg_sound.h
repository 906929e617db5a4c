#pragma once
// What the sound system asks of the client game: subtitles, the durations some entities wait
// for and the view's water level (entity placements: cg_sound_helpers.h).

#include <cstdint>

struct SndAlias;
struct SndAliasList;
struct SndContext;

// Shows the alias's subtitle for max(duration, the minimum time) when the duration is not 0.
void CG_ShowSubtitle(int32_t durationMs, const SndAlias* alias);
// The predicted player's client number, view origin, view axes and velocity of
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
// The same from a thread other than the main thread (the alias is queued with the others).
void CG_PlaySoundDeferred(int localClient, const float* origin, const SndAliasList* aliasList, int32_t timeMs);
// The sound context named by the first of the map's sound-zone volumes that holds the point and
// whose zone has one; null when none does or no context asset has that name.
SndContext* CG_GetSoundContextAtPoint(const float point[3]);
// The local view's water depth level, 0 dry .. 4 under water (CG_GetWaterDepthLevel).
int CG_GetViewWaterLevel(int localClient);
// The services below are the client game's own (cg_level_sounds.h, cg_sound_helpers.h,
// cg_fire_sounds.h) under the names the sound system asks for them by.
// Plays the alias on the entity at the position once the delay has passed.
void CG_PlayDelayedSound(int delayMs, int localClient, int entityNumber, const float* origin, SndAliasList* aliasList,
                         float volume, float pitch);
// The mantle row's alias list (null from 15 on) and its delay in seconds (0 from 15 on).
SndAliasList* CG_GetMantleSoundAlias(int mantle);
float CG_GetMantleSoundDelay(int mantle);
// Picks an alias of the list for the entity and plays it flagged at the position: the voice,
// or -1 when nothing started.
int32_t CG_PlayEntitySoundFlagged(int localClient, int entityNumber, const float* position, SndAliasList* aliasList,
                                  float volume, float pitch);
// An entity's current origin and axes; 2046, the world, is at 0 with the identity axes. False
// when there is no such entity.
bool CG_GetEntityOriginAndAxis(int localClient, int entityNumber, float origin[3], float axis[3][3]);

// The entity's voice of the list's name fades out over ms.
void CG_FadeEntitySoundAlias(int localClient, int entityNumber, const SndAliasList* aliasList, int ms);
