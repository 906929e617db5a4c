#pragma once
// Sound-alias lists by name and the choice of one alias each time a list is played: a
// probability test, then the list's sequence mode. Choices that remember something are kept
// per caller key (usually an entity number) in a small cache. Also the lookups of sound
// contexts and submixes and two curve helpers of the sound code.

#include <cstdint>

#include "core/math/math_types.h"
#include "sound/snd_types.h"

constexpr uint8_t SND_SEQUENCE_REPEAT_RECENT = 0;
constexpr uint8_t SND_SEQUENCE_FIXED = 1;
constexpr uint8_t SND_SEQUENCE_SEQUENTIAL = 2;
constexpr uint8_t SND_SEQUENCE_SHUFFLE = 3;

constexpr uint32_t SND_ALIAS_KEY_COUNT = 3360;
constexpr int SND_ALIAS_CACHE_SLOTS = 128;
constexpr int SND_ALIAS_CACHE_ENTRIES = 8;
constexpr int SND_ALIAS_SHUFFLE_MAX = 8;
constexpr uint32_t SND_ALIAS_FREE_KEY = 2047;
constexpr uint32_t SND_ALIAS_REPEAT_MSEC = 400;

// Null when missing, empty or only a default; no default is created.
SndAliasList* SND_FindAliasList(const char* name);
// The same, without waiting for loads: only an entry that already exists.
SndAliasList* SND_FindLoadedAliasList(const char* name);
// The sound submix of that name; null when missing or the default one.
struct SoundSubmix* SND_FindSoundSubmix(const char* name);
// A submix's entry i, read whole: the records lie at multiples of 4 only.
struct SoundSubmixEntry SND_GetSubmixEntry(const struct SoundSubmix* submix, int i);
bool SND_IsSingleAliasList(const char* name);
SndAlias* SND_PickSoundAliasByName(const char* name, uint32_t key);
// Null when nothing is to play. A key at or above SND_ALIAS_KEY_COUNT, a variant range outside
// the list and a shuffle of more than SND_ALIAS_SHUFFLE_MAX aliases are drop errors.
SndAlias* SND_PickSoundAlias(SndAliasList* list, uint32_t key);
SndAlias* SND_GetAliasWithOffset(const char* name, int index);
int SND_GetAliasIndex(const SndAlias* alias);
SndContext* SND_FindSoundContext(const char* name);
SoundSubmix* SND_FindSubmix(const char* name);
void SND_InitAliasCache();

float SND_Ramp(float x, float low, float high);
float SND_EvalCurve(int knotCount, const vec2_t* knots, float x);
// Four blocks of blockSize bytes in two pairs: kind 1 the first pair, any other the second;
// the second block of the pair when the output has more than two channels.
const void* SND_SelectOutputBlock(const void* blocks, uint32_t blockSize, int kind);

// Tests: the selection's clock (null restores the sound clock) and its generator state.
void SND_SetAliasClock(uint32_t (*clock)());
void SND_SeedAliasRandom(uint32_t seed);
