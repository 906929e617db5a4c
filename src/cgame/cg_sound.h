#pragma once
// What the sound system asks of the client game: entity placements, subtitles and the
// durations some entities wait for.

#include <cstdint>

struct SndAlias;

// Not built yet: the origin and axes of an entity; entity 2046 is the world (origin 0,
// identity axes); false when the entity has no placement.
bool CG_GetEntityOriginAndAxis(int localClient, int entityNumber, float origin[3], float axis[3][3]);
// Not built yet: shows the alias's subtitle for max(duration, the minimum time) when the
// duration is not 0.
void CG_ShowSubtitle(int32_t durationMs, const SndAlias* alias);
// Not built yet: the predicted player's client number, view origin, view axes and velocity of
// an active local client; false while there is none.
bool CG_GetListenerView(int localClient, int* clientNum, float origin[3], float axis[3][3], float velocity[3]);
// Not built yet: a sound's duration handed to the client entity in bits 16..31 of value.
void CG_EntitySoundDuration(int32_t durationMs, uint64_t value);
