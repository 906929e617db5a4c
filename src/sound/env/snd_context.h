#pragma once
// Sound contexts: a list may hold candidates for different contexts (indoors, outdoors); the
// one picked fits the server's global context, else the context at the sound entity's place
// (cached per entity for 250 ms), else the context-free default.

#include <cstdint>

struct SndAliasList;
struct SndAliasVariantRange;
struct SndContext;

constexpr int SND_CONTEXT_CACHE_SIZE = 64;
constexpr uint32_t SND_CONTEXT_REFRESH_MS = 250;
constexpr uint16_t SND_CONTEXT_NO_ENTITY = 2047;
constexpr int SND_CONTEXT_ENTITY_COUNT = 3360;

struct SndContextCacheEntry {
  uint16_t entityNumber;  // SND_CONTEXT_NO_ENTITY: unused
  uint32_t lastUsed;      // sound time, ms
  uint32_t nextRefresh;
  SndContext* context;
};

void SND_InitSoundContexts();
// The list's candidates are its variant ranges, each for the context its first alias names;
// null when none fits.
const SndAliasVariantRange* SND_ChooseContextAlias(const SndAliasList* list, uint32_t entity);
// The entity's entry, taking the least recently used one for a new entity.
SndContextCacheEntry* SND_GetContextCacheEntry(uint32_t entity);
// Unchanged when no context has that name.
void SND_SetGlobalSoundContext(const char* name);
void SND_ClearGlobalSoundContext();
const SndContext* SND_GetGlobalSoundContext();
