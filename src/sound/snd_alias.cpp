/*
 * Finds sound-alias lists and picks the alias to play from them. A pick first narrows the list to
 * a range by context, then draws against the playback percentage, and then follows the sequence
 * mode of the range's first alias. Modes with a memory keep it in a two-level cache, a slot per
 * caller key holding an entry per list, and both levels reuse the least recently used place when
 * full. Play counters live in the aliases themselves, so weighted picks for different keys
 * influence each other. The cache must be initialised before the first pick.
 */
#include "sound/snd_alias.h"

#include <cstring>

#include "core/math/math_interp.h"
#include "core/platform/com_error.h"
#include "database/db_registry.h"
#include "sound/engine/snd_output.h"
#include "sound/env/snd_context.h"
#include "sound/snd_system.h"

namespace {

// One past the last slot index, so it can't be mistaken for a real slot.
constexpr uint16_t SND_NO_SLOT = SND_ALIAS_CACHE_SLOTS;
// Draws run from 0 to 32767, so a draw divided by this stays below 1.
constexpr float SND_DRAW_RANGE = 32768.0f;

struct SndAliasCacheEntry {
  const SndAliasList* list;  // null: free
  uint32_t lastUse;
  // The last pick for this key and list; null makes the sequence modes start afresh.
  SndAlias* current;
  SndAlias* order[SND_ALIAS_SHUFFLE_MAX];
};

struct SndAliasCacheSlot {
  uint32_t key;
  uint32_t lastUse;
  SndAliasCacheEntry entries[SND_ALIAS_CACHE_ENTRIES];
};

// The aliases one pick chooses among.
struct SndAliasRange {
  SndAlias* first;
  int count;
};

struct SndAliasGlobals {
  // Slot index by key. It may be out of date, because reusing a slot doesn't clear the old key's
  // value here.
  uint16_t keyMap[SND_ALIAS_KEY_COUNT];
  SndAliasCacheSlot slots[SND_ALIAS_CACHE_SLOTS];
  // Its own generator: the game's draws must not change which sound plays, nor the reverse.
  uint32_t randomState;
  uint32_t (*clock)();
};

SndAliasGlobals s_alias;

uint32_t SND_AliasNow() { return s_alias.clock ? s_alias.clock() : SND_GetTimeMs(); }

uint32_t SND_AliasRandom() {
  // The low bits of such a generator repeat after short periods, so the result is taken from the
  // upper half.
  s_alias.randomState = s_alias.randomState * 214013u + 2531011u;
  return (s_alias.randomState >> 16) & 0x7fff;
}

void SND_ClearEntry(SndAliasCacheEntry* entry, const SndAliasList* list, uint32_t now) {
  *entry = {};
  entry->list = list;
  entry->lastUse = now;
}

bool SND_IsUsableList(uint32_t type, const char* name, XAssetHeader header) {
  if (!header) return false;
  if (type == ASSET_TYPE_SOUND && static_cast<SndAliasList*>(header)->count == 0) return false;
  return !DB_IsXAssetDefault(type, name);
}

// ---- the cache ----

SndAliasCacheSlot* SND_GetCacheSlot(uint32_t key, uint32_t now) {
  const uint16_t mapped = s_alias.keyMap[key];
  // The first test keeps the index inside the array, the second notices a slot since given to
  // another key. If slot 5 passes from key 10 to key 20, keyMap[10] still says 5, but slots[5].key
  // is 20 and key 10 misses.
  if (mapped != SND_NO_SLOT && s_alias.slots[mapped].key == key) {
    s_alias.slots[mapped].lastUse = now;
    return &s_alias.slots[mapped];
  }
  int oldest = 0;
  for (int i = 1; i < SND_ALIAS_CACHE_SLOTS; i++) {
    if (s_alias.slots[i].lastUse < s_alias.slots[oldest].lastUse) oldest = i;
  }
  SndAliasCacheSlot* slot = &s_alias.slots[oldest];
  slot->key = key;
  slot->lastUse = now;
  // The entries remember the previous key's picks and must not carry over to the new one.
  for (SndAliasCacheEntry& entry : slot->entries) entry = {};
  s_alias.keyMap[key] = static_cast<uint16_t>(oldest);
  return slot;
}

SndAliasCacheEntry* SND_GetCacheEntry(uint32_t key, const SndAliasList* list, uint32_t now) {
  SndAliasCacheSlot* slot = SND_GetCacheSlot(key, now);
  SndAliasCacheEntry* free = nullptr;
  SndAliasCacheEntry* oldest = &slot->entries[0];
  for (SndAliasCacheEntry& entry : slot->entries) {
    // A hit leaves lastUse alone: the caller still needs the time of the previous pick and stamps
    // the entry itself afterwards.
    if (entry.list == list) return &entry;
    if (!entry.list && !free) free = &entry;
    if (entry.lastUse < oldest->lastUse) oldest = &entry;
  }
  SndAliasCacheEntry* taken = free ? free : oldest;
  SND_ClearEntry(taken, list, now);
  return taken;
}

// ---- the choices ----

SndAlias* SND_WeightedPickAmong(const SndAliasRange& range, uint32_t skipCount, bool skip) {
  SndAlias* choice = nullptr;
  float total = 0.0f;
  for (int i = 0; i < range.count; i++) {
    SndAlias* alias = &range.first[i];
    if (skip && alias->playCount == skipCount) continue;
    total += alias->probability;
    const float r = static_cast<float>(SND_AliasRandom());
    // Chooses in one pass: each alias replaces the choice with the chance of its weight over the
    // total so far. For weights 1 and 3 the second wins when 98304 > 4r, that is for r below
    // 24576, three times in four. A weight of 0 never wins, so the result is null when nothing
    // with weight is left.
    if (alias->probability * SND_DRAW_RANGE > r * total) choice = alias;
  }
  return choice;
}

// Weighted, but with three or more aliases never the one played last (it carries the highest
// play counter) while another is left to choose.
SndAlias* SND_WeightedPick(const SndAliasRange& range) {
  // Starting from the first alias guarantees a result even if the weights are all 0.
  SndAlias* choice = range.first;
  float total = choice->probability;
  uint32_t highest = choice->playCount;
  for (int i = 1; i < range.count; i++) {
    SndAlias* alias = &range.first[i];
    total += alias->probability;
    const float r = static_cast<float>(SND_AliasRandom());
    if (alias->probability * SND_DRAW_RANGE > r * total) choice = alias;
    if (alias->playCount > highest) highest = alias->playCount;
  }
  if (range.count >= 3 && choice->playCount == highest) {
    // With equal counters, as when none has been played, the second pass skips every alias and
    // returns null; the first choice then stands.
    SndAlias* other = SND_WeightedPickAmong(range, highest, true);
    if (other) choice = other;
  }
  // Puts the pick alone at the top, which is how the next call recognises it.
  choice->playCount = highest + 1;
  return choice;
}

SndAlias* SND_SequentialPick(const SndAliasRange& range, const SndAlias* current) {
  SndAlias* next = nullptr;
  SndAlias* lowest = nullptr;
  for (int i = 0; i < range.count; i++) {
    SndAlias* alias = &range.first[i];
    if (!lowest || alias->sequenceIndex < lowest->sequenceIndex) lowest = alias;
    // Looks for the smallest index above the current one, whatever the order in the list, and
    // wraps to the lowest. Indices 10, 20 and 30 play 10, 20, 30, 10. Of aliases sharing an index,
    // only the first in the range is reached.
    if (current && alias->sequenceIndex > current->sequenceIndex &&
        (!next || alias->sequenceIndex < next->sequenceIndex)) {
      next = alias;
    }
  }
  return next ? next : lowest;
}

// Mixes places start to count - 1 and leaves the earlier ones as they are.
void SND_ShuffleFrom(SndAlias** order, int count, int start) {
  for (int i = start; i < count; i++) {
    const int j = start + static_cast<int>(SND_AliasRandom() % static_cast<uint32_t>(count - start));
    SndAlias* swap = order[i];
    order[i] = order[j];
    order[j] = swap;
  }
}

SndAlias* SND_ShufflePick(const SndAliasList* list, const SndAliasRange& range, SndAliasCacheEntry* entry) {
  const int n = range.count;
  if (n > SND_ALIAS_SHUFFLE_MAX) {
    Com_Error(ERR_DROP, "Sound alias '%s' shuffles %d aliases; at most %d can be shuffled", list->name, n,
              SND_ALIAS_SHUFFLE_MAX);
  }
  SndAlias** order = entry->order;
  // First pick for this entry: the order is filled and mixed once, and later picks walk through
  // it.
  if (!entry->current) {
    for (int i = 0; i < n; i++) order[i] = &range.first[i];
    SND_ShuffleFrom(order, n, 0);
    return order[0];
  }
  int at = -1;
  for (int i = 0; i < n; i++) {
    if (order[i] == entry->current) at = i;
  }
  if (at < 0) return nullptr;
  if (at < n - 1) return order[at + 1];
  // Two aliases simply alternate: the last one played is order[1].
  if (n == 2) return order[0];
  // The last pick of a round stays out of the first place of the next.
  const int j = static_cast<int>(SND_AliasRandom() % static_cast<uint32_t>(n - 1));
  SndAlias* swap = order[0];
  order[0] = order[j];
  order[j] = swap;
  // Place 0 is settled and stays out of the mixing. The alias just played can return from second
  // place on.
  SND_ShuffleFrom(order, n, 1);
  return order[0];
}

SndAlias* SND_PickBySequence(const SndAliasList* list, const SndAliasRange& range, uint32_t key, uint32_t now) {
  const uint8_t mode = range.first->sequence;
  // Higher modes are plain weighted picks and take up no cache entry.
  if (mode > SND_SEQUENCE_SHUFFLE) return SND_WeightedPick(range);
  SndAliasCacheEntry* entry = SND_GetCacheEntry(key, list, now);
  SndAlias* pick;
  switch (mode) {
    case SND_SEQUENCE_REPEAT_RECENT:
      // Each pick renews lastUse, so plays at 0, 300 and 600 ms all repeat the same alias; only a
      // pause of 400 ms or more draws a new one. The unsigned difference also holds when the clock
      // wraps.
      pick = entry->current && now - entry->lastUse < SND_ALIAS_REPEAT_MSEC ? entry->current
                                                                             : SND_WeightedPick(range);
      break;
    case SND_SEQUENCE_FIXED:
      // Holds until the cache entry is reused for another list or key.
      pick = entry->current ? entry->current : SND_WeightedPick(range);
      break;
    case SND_SEQUENCE_SEQUENTIAL:
      pick = SND_SequentialPick(range, entry->current);
      break;
    default:
      pick = SND_ShufflePick(list, range, entry);
      break;
  }
  entry->current = pick;
  entry->lastUse = now;
  return pick;
}

bool SND_GetPickRange(const SndAliasList* list, uint32_t key, SndAliasRange* range) {
  // The first alias's flag decides for the whole list.
  if (!(list->head[0].flags & SND_ALIAS_CONTEXTUAL)) {
    *range = {list->head, list->count};
    return true;
  }
  const SndAliasVariantRange* variant = SND_ChooseContextAlias(list, key);
  if (!variant) return false;
  if (variant->count == 0 || variant->first + variant->count > list->count) {
    Com_Error(ERR_DROP, "Sound alias '%s': variant range %d+%d lies outside its %d aliases", list->name,
              variant->first, variant->count, list->count);
  }
  *range = {list->head + variant->first, variant->count};
  return true;
}

}  // namespace

// ---- lookups ----

SndAliasList* SND_FindAliasList(const char* name) {
  XAssetHeader header = DB_FindXAssetHeader(ASSET_TYPE_SOUND, name, 0);
  return SND_IsUsableList(ASSET_TYPE_SOUND, name, header) ? static_cast<SndAliasList*>(header) : nullptr;
}

SoundSubmix* SND_FindSoundSubmix(const char* name) {
  XAssetHeader header = DB_FindXAssetHeader(ASSET_TYPE_SOUNDSUBMIX, name, 0);
  return SND_IsUsableList(ASSET_TYPE_SOUNDSUBMIX, name, header) ? static_cast<SoundSubmix*>(header) : nullptr;
}

SoundSubmixEntry SND_GetSubmixEntry(const SoundSubmix* submix, int i) {
  SoundSubmixEntry e;
  std::memcpy(&e, submix->entries + static_cast<size_t>(i) * sizeof(e), sizeof(e));
  return e;
}

SndAliasList* SND_FindLoadedAliasList(const char* name) {
  if (!DB_XAssetExists(ASSET_TYPE_SOUND, name)) return nullptr;
  return SND_FindAliasList(name);
}

bool SND_IsSingleAliasList(const char* name) {
  const SndAliasList* list = SND_FindAliasList(name);
  return list && list->count == 1;
}

SndAlias* SND_PickSoundAliasByName(const char* name, uint32_t key) {
  return SND_PickSoundAlias(SND_FindAliasList(name), key);
}

SndAlias* SND_PickSoundAlias(SndAliasList* list, uint32_t key) {
  if (!list || list->count == 0 || !list->head || DB_IsXAssetDefault(ASSET_TYPE_SOUND, list->name)) return nullptr;
  // The key indexes keyMap directly, so it must be checked before any cache access.
  if (key >= SND_ALIAS_KEY_COUNT) {
    Com_Error(ERR_DROP, "Sound alias '%s' picked for key %u; keys are below %u", list->name, key,
              SND_ALIAS_KEY_COUNT);
  }
  SndAliasRange range;
  if (!SND_GetPickRange(list, key, &range)) return nullptr;
  // The draw is 0 to 99: a percentage of 25 plays on 0 to 24, 100 always plays and 0 never does. A
  // failed draw returns before the cache is touched, so a sequence doesn't advance.
  if (SND_AliasRandom() % 100 >= range.first->playbackPercentage) return nullptr;
  if (range.count == 1) return range.first;
  return SND_PickBySequence(list, range, key, SND_AliasNow());
}

SndAlias* SND_GetAliasWithOffset(const char* name, int index) {
  SndAliasList* list = SND_FindAliasList(name);
  if (!list) {
    Com_Error(ERR_DROP, "SND_GetAliasWithOffset: could not find sound alias '%s' with offset %d", name, index);
  }
  // An index outside the list falls back to the first alias, while a missing list is a drop error.
  return index >= 0 && index < list->count ? &list->head[index] : &list->head[0];
}

// Returns 0 both for the first alias and when nothing matches. Aliases are compared by address, so
// a copy of one is not found.
int SND_GetAliasIndex(const SndAlias* alias) {
  if (!alias || !alias->name) return 0;
  const SndAliasList* list =
      static_cast<const SndAliasList*>(DB_FindXAssetHeader(ASSET_TYPE_SOUND, alias->name, 0));
  if (!list || !list->head) return 0;
  for (int i = 0; i < list->count; i++) {
    if (&list->head[i] == alias) return i;
  }
  return 0;
}

SndContext* SND_FindSoundContext(const char* name) {
  return static_cast<SndContext*>(DB_FindXAssetHeader(ASSET_TYPE_SNDCONTEXT, name, 0));
}

SoundSubmix* SND_FindSubmix(const char* name) {
  XAssetHeader header = DB_FindXAssetHeader(ASSET_TYPE_SOUNDSUBMIX, name, 0);
  return SND_IsUsableList(ASSET_TYPE_SOUNDSUBMIX, name, header) ? static_cast<SoundSubmix*>(header) : nullptr;
}

void SND_InitAliasCache() {
  const uint32_t now = SND_AliasNow();
  for (uint16_t& slot : s_alias.keyMap) slot = SND_NO_SLOT;
  for (SndAliasCacheSlot& slot : s_alias.slots) {
    // This value is also a possible key, but its keyMap place holds SND_NO_SLOT, so a free slot
    // isn't taken for a hit.
    slot.key = SND_ALIAS_FREE_KEY;
    slot.lastUse = now;
    for (SndAliasCacheEntry& entry : slot.entries) entry = {};
  }
}

// ---- curve helpers ----

float SND_Ramp(float x, float low, float high) {
  const float above = x - low;
  if (above <= 0.0f) return 0.0f;
  // Ramp(15, 10, 20) gives 0.5. Equal bounds make a step: 0 up to the bound and 1 above it.
  const float f = above / (high - low);
  return f < 1.0f ? f : 1.0f;
}

// Zero-length segments are stepped over: a curve with two knots at one x has no slope there.
float SND_EvalCurve(int knotCount, const vec2_t* knots, float x) {
  return Math_EvalPiecewiseLinear(knotCount, knots, x);
}

const void* SND_SelectOutputBlock(const void* blocks, uint32_t blockSize, int kind) {
  int index = kind == 1 ? 0 : 2;
  // Kind 1 chooses between blocks 0 and 1, other kinds between 2 and 3.
  if (SND_IsSurroundOutput()) index++;
  return static_cast<const uint8_t*>(blocks) + static_cast<size_t>(index) * blockSize;
}

void SND_SetAliasClock(uint32_t (*clock)()) { s_alias.clock = clock; }

void SND_SeedAliasRandom(uint32_t seed) { s_alias.randomState = seed; }
