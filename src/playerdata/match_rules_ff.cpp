/*
 * Builds match-rule recipes laid out by "mp/recipes.ddl", reads fields from them and encodes the
 * changes between two of them. A recipe asked for by name goes through CachedRecipe: a hit returns
 * the cached entry, a miss has MatchRules_LoadRecipe write the definition's defaults and lay the
 * raw file's text over them. Playlist recipes come from the live storage and have their own cache,
 * keyed by index. Each cache is one static entry, so a returned pointer keeps its recipe only
 * until another name is loaded there.
 */
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_console.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "core/text/ddl_state.h"
#include "playerdata/ddl_files.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/match_rules.h"
#include "playerdata/player_data_access.h"

namespace {

constexpr const char* kRecipesDef = "mp/recipes.ddl";
// A chunk's records stay below this many bytes; a record header is 4 bytes.
constexpr uint32_t kChunkFill = MATCH_RULES_DELTA_CHUNK_BYTES - 1;
// Leaves room for the record header: a run in an empty chunk stops at 1219 bytes, which with its 4
// header bytes makes 1223 of the chunk's 1224.
constexpr uint32_t kRunLimit = kChunkFill - 4;
constexpr int kEqualBytesEndingARun = 5;

// Two entries, so that loading a game type's default does not push out a recipe loaded under
// another name, and the other way round.
MatchRulesCacheEntry s_defaultCache;
MatchRulesCacheEntry s_otherCache;

// Holds data that has already been bound to the definition. The size is kept with it, so a hit
// copies as many bytes as were valid when it was filled.
struct PlaylistRecipeCache {
  uint32_t valid;
  uint32_t recipeIndex;
  uint32_t size;
  uint8_t data[MATCH_RULES_DATA_SIZE];
};
PlaylistRecipeCache s_playlistCache;

// The definition when a buffer of 6144 bytes holds it.
const DDLDef* RecipesDef() {
  const DDLDef* def = DDL_GetLatestDefByName(kRecipesDef);
  // With null here the callers give up before they bind, checksum or copy more than their fixed
  // 6144-byte buffers hold.
  if (!def || def->byteSize <= 0 || def->byteSize > MATCH_RULES_DATA_SIZE) return nullptr;
  return def;
}

bool CacheHit(const MatchRulesCacheEntry& entry, const char* name) {
  return entry.valid && !strncmp(entry.name, name, MATCH_RULES_CACHE_NAME_BYTES);
}

// The entry for the name: a hit as it is, a miss loaded; null when it cannot be loaded.
MatchRulesCacheEntry* CachedRecipe(MatchRulesCacheEntry* entry, const char* name) {
  if (!name) return nullptr;
  if (CacheHit(*entry, name)) return entry;
  return MatchRules_LoadRecipe(entry, name) ? entry : nullptr;
}

// Copies only the definition's bytes. The rest of the destination and the CRC behind an area stay
// as they were, so an area needs MatchRules_UpdateChecksum afterwards.
bool CopyEntry(uint8_t* data, const MatchRulesCacheEntry* entry) {
  if (!entry) return false;
  memcpy(data, entry->data, entry->size);
  return true;
}

}  // namespace

// A string or enumeration member of the root under the newest "mp/recipes.ddl"; empty without
// one. The text lives in a copy that the next call replaces.
const char* MatchRules_GetStringField(const uint8_t* buffer, const char* name) {
  static uint8_t copy[MATCH_RULES_DATA_SIZE];
  const DDLDef* def = DDL_GetLatestDefByName(kRecipesDef);
  if (!def || !buffer) return "";
  // Reads the full 6144 bytes whatever the definition's size, so the caller's buffer must be that
  // long. Binding the copy leaves the caller's data untouched.
  memcpy(copy, buffer, sizeof(copy));
  DDLContext context;
  if (!DDL_OpenBuffer(copy, sizeof(copy), def, &context, nullptr, nullptr)) return "";
  DDLState root, state;
  DDL_StateInit(&root, def);
  if (!DDL_MoveToName(&root, &state, name) || !DDL_StateIsLeaf(&state)) return "";
  const char* text = DDL_GetMemberType(&state) == static_cast<int>(DDL_ENUM_TYPE) ? DDL_GetEnumName(&state, &context)
                                                                                    : DDL_GetString(&state, &context);
  return text ? text : "";
}

namespace {
// The root's "gametype" when it is an enumeration; else the drop error.
const DDLEnumDef* GametypeEnum(const DDLDef* def, DDLState* state) {
  // On success the caller's state is left on the "gametype" member, and
  // MatchRules_GetGametypeIndex reads the value through it.
  DDLState root;
  if (def) DDL_StateInit(&root, def);
  if (!def || !DDL_MoveToName(&root, state, "gametype") || !state->member || state->member->type != DDL_ENUM_TYPE) {
    Com_Error(ERR_DROP, "MENU_MATCHRULES_DATAREADERROR");
    return nullptr;
  }
  const DDLEnumDef* e = DDL_GetEnum(def, state->member->externalIndex);
  if (!e) Com_Error(ERR_DROP, "MENU_MATCHRULES_DATAREADERROR");
  return e;
}
}  // namespace

uint32_t MatchRules_GetGametypeIndex(const uint8_t* data) {
  const DDLDef* def = RecipesDef();
  DDLState state;
  const DDLEnumDef* e = GametypeEnum(def, &state);
  if (!e || !data) return 0;
  static uint8_t copy[MATCH_RULES_DATA_SIZE];
  DDLContext context;
  memcpy(copy, data, sizeof(copy));
  if (!DDL_OpenBuffer(copy, sizeof(copy), def, &context, nullptr, nullptr)) return 0;
  const char* name = DDL_GetEnumName(&state, &context);
  for (int i = 0; name && i < e->memberCount; i++) {
    // The position in the enumeration is the result, so a name in members[2] gives 2. A name that
    // is not found gives 0, the same as the first member.
    if (e->members[i] && !strcmp(e->members[i], name)) return static_cast<uint32_t>(i);
  }
  return 0;
}

const char* MatchRules_GetGametypeName(uint32_t index) {
  DDLState state;
  const DDLEnumDef* e = GametypeEnum(RecipesDef(), &state);
  if (!e || index >= static_cast<uint32_t>(e->memberCount) || !e->members[index]) return "";
  return e->members[index];
}

bool MatchRules_LoadPlaylistRecipe(uint8_t* area, const char* gametype, int recipeIndex, int controller) {
  (void)gametype;
  (void)controller;
  PlaylistRecipeCache& cache = s_playlistCache;
  // A negative index cannot hit: it is refused below before anything is stored under it.
  if (!cache.valid || cache.recipeIndex != static_cast<uint32_t>(recipeIndex)) {
    const DDLDef* def = RecipesDef();
    if (!def || recipeIndex < 0) return false;
    // Dropped before the data is overwritten, so a failed download or bind leaves a miss and not a
    // half-filled entry that counts as valid.
    cache.valid = 0;
    memset(cache.data, 0, sizeof(cache.data));
    if (!LiveStorage_GetAggregateEntry(recipeIndex, cache.data, sizeof(cache.data))) return false;
    DDLContext context;
    if (!DDL_OpenBuffer(cache.data, MATCH_RULES_DATA_SIZE, def, &context, nullptr, nullptr)) return false;
    cache.recipeIndex = static_cast<uint32_t>(recipeIndex);
    cache.size = static_cast<uint32_t>(def->byteSize);
    cache.valid = 1;
  }
  // The area must have MATCH_RULES_AREA_SIZE bytes, since the checksum goes behind the 6144 data
  // bytes.
  memcpy(area, cache.data, cache.size);
  MatchRules_UpdateChecksum(area);
  return true;
}

void MatchRules_ClearPlaylistRecipeCacheForTest() { s_playlistCache.valid = 0; }

const char* MatchRules_GetGametype(const uint8_t* buffer) { return MatchRules_GetStringField(buffer, "gametype"); }

uint32_t MatchRules_Checksum(const uint8_t* data, uint32_t size) {
  // The inner call yields zlib's starting value; a size of 0 returns it unchanged, which is 0.
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data, size));
}

uint32_t MatchRules_DefinedSize() {
  const DDLDef* def = RecipesDef();
  return def ? static_cast<uint32_t>(def->byteSize) : 0;
}

void MatchRules_UpdateChecksum(uint8_t* area) {
  const DDLDef* def = RecipesDef();
  const uint32_t crc = MatchRules_Checksum(area, def ? static_cast<uint32_t>(def->byteSize) : 0);
  // The checksum sits at the fixed offset 6144, not right behind the definition's bytes. Without a
  // definition the CRC of no bytes, 0, is stored.
  memcpy(area + MATCH_RULES_DATA_SIZE, &crc, sizeof(crc));
}

bool MatchRules_LoadRecipe(MatchRulesCacheEntry* entry, const char* name) {
  // The entry stays invalid until the last step, so an early return cannot leave old data to be
  // found under its old name.
  entry->valid = 0;
  char rawFile[96];
  snprintf(rawFile, sizeof(rawFile), "mp/recipes/%.63s.recipe", name);
  const DDLDef* def = RecipesDef();
  if (!def) return false;
  // The order matters: zeroed bytes are bound and take the defaults, the text file changes them,
  // and the checksum is taken last so that it covers both.
  memset(entry->data, 0, sizeof(entry->data));
  DDLContext context;
  if (!DDL_OpenOrCreateBuffer(entry->data, MATCH_RULES_DATA_SIZE, def, &context)) return false;
  // A missing raw file leaves the defaults: the entry still loads.
  PlayerData_ApplyTextDefaults(&context, rawFile);
  memset(entry->name, 0, sizeof(entry->name));
  strncpy(entry->name, name, MATCH_RULES_CACHE_NAME_BYTES - 1);
  entry->size = static_cast<uint32_t>(def->byteSize);
  entry->checksum = MatchRules_Checksum(entry->data, entry->size);
  entry->valid = 1;
  return true;
}

MatchRulesCacheEntry* GetMatchRulesDefaultDataFromFF(const char* gametype) {
  return CachedRecipe(&s_defaultCache, gametype);
}

bool LoadMatchRulesDefaultFromFF(uint8_t* data, const char* gametype) {
  return CopyEntry(data, GetMatchRulesDefaultDataFromFF(gametype));
}

// The check loads the recipe into the cache, so a MatchRules_LoadFromFF of the same name right
// after it is a hit.
bool MatchRules_CanLoadFromFF(const char* name) { return CachedRecipe(&s_otherCache, name) != nullptr; }

bool MatchRules_LoadFromFF(uint8_t* data, const char* name) { return CopyEntry(data, CachedRecipe(&s_otherCache, name)); }

MatchRulesCacheEntry* GetMatchRulesOtherDataFromFF(const char* gametype, const char* prefix) {
  char name[MATCH_RULES_CACHE_NAME_BYTES];
  // The two parts are simply joined, prefix first. A null part counts as empty, so without a
  // prefix the game type's own recipe is loaded, but into the other cache.
  snprintf(name, sizeof(name), "%s%s", prefix ? prefix : "", gametype ? gametype : "");
  return CachedRecipe(&s_otherCache, name);
}

void MatchRules_ClearRecipeCachesForTest() {
  s_defaultCache.valid = 0;
  s_otherCache.valid = 0;
}

// Walks both buffers once: skips equal bytes, then gathers a run from the first difference and
// writes it as one record. Buffers without a difference give a count of 0. On failure the count is
// already at the limit, so the result must not be used.
bool MatchRules_EncodeDelta(MatchRulesDelta* out, const uint8_t* reference, const uint8_t* data, uint32_t size) {
  if (size > MATCH_RULES_DATA_SIZE) size = MATCH_RULES_DATA_SIZE;
  out->count = 0;
  int chunk = 0;
  uint32_t used = 0;
  uint32_t p = 0;
  while (p < size) {
    if (data[p] == reference[p]) {
      // Equal stretches are skipped a word at a time.
      uint64_t a, b;
      while (p + 8 <= size && (memcpy(&a, data + p, 8), memcpy(&b, reference + p, 8), a == b)) p += 8;
      while (p < size && data[p] == reference[p]) p++;
      continue;
    }
    // The chunk closes before a record that could not fit (a full chunk never takes one more).
    if (used + 5 >= kChunkFill) {
      out->chunks[chunk].length = used;
      out->count++;
      if (++chunk >= MATCH_RULES_DELTA_MAX_CHUNKS) {
        Sys_Print("Match rules changes need more than MATCH_RULES_DELTA_MAX_CHUNKS chunks\n");
        return false;
      }
      used = 0;
    }
    // runEnd is the end of the last changed byte, scan the reading position. With changes at 10
    // and 15, the four equal bytes between them join one record of length 6. With changes at 10
    // and 16, the fifth equal byte ends the run, and the record has length 1.
    uint32_t runEnd = p + 1;
    uint32_t scan = p + 1;
    int equal = 0;
    while (scan < size && (scan - p) + used < kRunLimit) {
      if (data[scan] != reference[scan]) {
        runEnd = scan + 1;
        equal = 0;
      } else if (++equal == kEqualBytesEndingARun) {
        scan++;
        break;
      }
      scan++;
    }
    const uint16_t offset = static_cast<uint16_t>(p);
    const uint16_t length = static_cast<uint16_t>(runEnd - p);
    uint8_t* record = out->chunks[chunk].bytes + used;
    memcpy(record, &offset, 2);
    memcpy(record + 2, &length, 2);
    memcpy(record + 4, data + p, length);
    used += 4u + length;
    // Goes on behind the equal bytes already scanned; they are not part of the record and need no
    // second look.
    p = scan;
  }
  out->chunks[chunk].length = used;
  // A last chunk without records is not counted.
  if (used > 0) out->count++;
  return true;
}

bool MatchRules_EncodeDeltaFrom(MatchRulesDelta* out, const uint8_t* data, const uint8_t* reference) {
  const DDLDef* def = RecipesDef();
  if (!def) return false;
  // The two buffers change places here: this function takes the data first, MatchRules_EncodeDelta
  // the reference first.
  return MatchRules_EncodeDelta(out, reference, data, static_cast<uint32_t>(def->byteSize));
}

bool MatchRules_EncodeDeltaFromDefault(MatchRulesDelta* out, const uint8_t* data) {
  const char* gametype = MatchRules_GetGametype(data);
  const MatchRulesCacheEntry* defaults = GetMatchRulesDefaultDataFromFF(gametype);
  if (!defaults) {
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // \x1f escape.
    Com_Error(ERR_DROP, "\x1f" "Couldn't load defaults ff for matchrules %s\n", gametype);
    return false;
  }
  return MatchRules_EncodeDelta(out, defaults->data, data, defaults->size);
}
