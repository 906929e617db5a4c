/*
 * Picks which variant range of an alias list fits a sound. SND_ChooseContextAlias tries the global
 * context, then the one cached for the entity, then range 0. The cache is a small table shared by
 * every entity: a per-entity hint names the slot to try, and the slot's own entity number decides
 * whether the hint still holds. SND_InitSoundContexts has to run before lookups, because zeroed
 * slots would pass for entity 0.
 */
#include "sound/env/snd_context.h"

#include "sound/snd_alias.h"
#include "sound/snd_client_game.h"
#include "sound/snd_system.h"
#include "sound/snd_types.h"

namespace {

struct SndContextGlobals {
  SndContext* global;
  SndContextCacheEntry cache[SND_CONTEXT_CACHE_SIZE];
  uint16_t hints[SND_CONTEXT_ENTITY_COUNT];
  uint16_t nextVictim;  // where the search for the oldest entry starts: equal ages take turns
} s_ctx;

const SndAlias* SND_CandidateAlias(const SndAliasList* list, int i) {
  const SndAliasVariantRange& r = list->variantRanges[i];
  return r.first < list->count ? &list->head[r.first] : nullptr;
}

const SndAliasVariantRange* SND_CandidateFor(const SndAliasList* list, const SndContext* context) {
  for (int i = 0; i < list->variantRangeCount; i++) {
    const SndAlias* a = SND_CandidateAlias(list, i);
    if (a && a->context == context) return &list->variantRanges[i];
  }
  return nullptr;
}

SndContext* SND_ContextAtEntity(uint32_t entity) {
  float origin[3], axis[3][3];
  if (!g_sndClientGame.entityOriginAndAxis(0, static_cast<int>(entity), origin, axis)) return nullptr;
  return g_sndClientGame.soundContextAtPoint(origin);
}

}  // namespace

void SND_InitSoundContexts() {
  s_ctx = SndContextGlobals{};
  for (SndContextCacheEntry& e : s_ctx.cache) e.entityNumber = SND_CONTEXT_NO_ENTITY;
}

const SndAliasVariantRange* SND_ChooseContextAlias(const SndAliasList* list, uint32_t entity) {
  if (!list || !list->variantRanges || list->variantRangeCount == 0 || !list->head) return nullptr;
  if (s_ctx.global) {
    if (const SndAliasVariantRange* r = SND_CandidateFor(list, s_ctx.global)) return r;
  }
  // The no-entity number marks unused slots, so looking it up would match an empty slot as if it
  // were a real entry.
  if (entity != SND_CONTEXT_NO_ENTITY && entity < SND_CONTEXT_ENTITY_COUNT) {
    SndContextCacheEntry* e = SND_GetContextCacheEntry(entity);
    const uint32_t now = SND_GetTimeMs();
    // The signed difference keeps the comparison right when the millisecond clock wraps. A null
    // result is also kept until the next refresh.
    if (static_cast<int32_t>(now - e->nextRefresh) >= 0) {
      e->context = SND_ContextAtEntity(entity);
      e->nextRefresh = now + SND_CONTEXT_REFRESH_MS;
    }
    if (e->context) {
      if (const SndAliasVariantRange* r = SND_CandidateFor(list, e->context)) return r;
    }
  }
  const SndAlias* first = SND_CandidateAlias(list, 0);
  // Only range 0 can be the default, so a context-free range placed later is not found here.
  return first && !first->context ? &list->variantRanges[0] : nullptr;
}

SndContextCacheEntry* SND_GetContextCacheEntry(uint32_t entity) {
  const uint32_t now = SND_GetTimeMs();
  uint16_t& hint = s_ctx.hints[entity < SND_CONTEXT_ENTITY_COUNT ? entity : 0];
  SndContextCacheEntry* hinted = &s_ctx.cache[hint < SND_CONTEXT_CACHE_SIZE ? hint : 0];
  // Hints are not cleared when a slot is taken over; a stale one fails this test and the entity
  // gets a new slot.
  if (hinted->entityNumber == entity) {
    hinted->lastUsed = now;
    return hinted;
  }
  // Entries used in one millisecond are equally old; starting after the last one taken keeps
  // them from all landing on the first.
  int oldest = s_ctx.nextVictim % SND_CONTEXT_CACHE_SIZE;
  for (int k = 1; k < SND_CONTEXT_CACHE_SIZE; k++) {
    const int i = (s_ctx.nextVictim + k) % SND_CONTEXT_CACHE_SIZE;
    // Ages compare as negative offsets from now: at 1000, a slot used at 400 gives -600 and beats
    // one used at 900, which gives -100.
    if (static_cast<int32_t>(s_ctx.cache[i].lastUsed - now) < static_cast<int32_t>(s_ctx.cache[oldest].lastUsed - now))
      oldest = i;
  }
  s_ctx.nextVictim = static_cast<uint16_t>((oldest + 1) % SND_CONTEXT_CACHE_SIZE);
  hint = static_cast<uint16_t>(oldest);
  SndContextCacheEntry* e = &s_ctx.cache[oldest];
  *e = {static_cast<uint16_t>(entity), now, 0, nullptr};
  return e;
}

void SND_SetGlobalSoundContext(const char* name) {
  if (SndContext* c = name ? SND_FindSoundContext(name) : nullptr) s_ctx.global = c;
}

void SND_ClearGlobalSoundContext() { s_ctx.global = nullptr; }

const SndContext* SND_GetGlobalSoundContext() { return s_ctx.global; }
