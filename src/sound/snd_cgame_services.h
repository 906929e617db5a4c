#pragma once
// The sound services the client game's server commands and sound helpers call: played-alias
// bookkeeping, entity voice updates, channel fades, the distance
// curve and dynamic-ambience components.

#include <cstdint>

struct SndAlias;

// Not built yet: records a played alias (nothing is kept).
void SND_NotePlayedAlias(const SndAlias* alias, int entityNum, int voice);
// Not built yet: the entity's voices of that alias name take the value.
void SND_UpdateEntityAlias(uint32_t entityNum, const char* aliasName, float value);
// Not built yet: a channel's volume target (0..1) reached over ms.
void SND_FadeChannel(int channel, float volume, int ms);
// Not built yet: the three-point distance curve.
void SND_SetCurveDistances(float d, float e, float f);
void SND_SetCurveValues(float p, float q, float r);
// Not built yet: a dynamic-ambience component at a point.
void SND_StartAmbientComponent(const char* name, const float* point, float value, const char* name2);
// The map's sound tables let go, with their script strings (local client 0 only; the
// client game keeps the tables, cg_sound_tables.cpp).
void SND_ShutdownSoundTables(int localClient);
// Not built yet: stops the dynamic-ambience component of that name.
void SND_StopAmbientComponent(const char* name);
// Not built yet: clears the per-level sound records (volume factors back to 1).
void SND_ResetLevelSoundRecords();
struct SndAliasList;
// Not built yet: the length of an alias list's sound in ms (0: unknown).
int32_t SND_GetAliasListLengthMs(const SndAliasList* list);
