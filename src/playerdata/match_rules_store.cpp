// The player's saved recipes: ten chosen slots in "cmr_save" and the ten last used rule sets in
// "cmr_history", under the home path's player folder. A file is replaced whole or not at all.
#include <cstring>

#include "client/cl_controller.h"
#include "core/config/config_files.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/files/fs.h"
#include "core/platform/sys_time.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "core/text/ddl_state.h"
#include "core/text/q_string.h"
#include "online/party/party.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "playerdata/ddl_files.h"
#include "online/party/party_data.h"
#include "online/party/party_host_rules.h"
#include "playerdata/match_rules.h"
#include "playerdata/recipe_file.h"
#include "server/sv_init.h"
#include "server/sv_maplist.h"
#include "ui/menus/ui_menu_commands.h"

namespace {

constexpr const char* kSaveFile = "recipes/cmr_save";
constexpr const char* kHistoryFile = "recipes/cmr_history";
constexpr const char* kLoadFailed = "recipe_load_failed_popup";
constexpr const char* kSaveFailed = "recipe_save_failed_popup";
constexpr int kSlotCacheEntries = 2;
constexpr int kSlotCacheNameBytes = 64;
constexpr int kDisplayNameBytes = 256;

// Only the slots' metadata is kept here, not the recipes. Lookups take entries whose name is
// empty, which is how CacheHeader stores them.
struct SlotCacheEntry {
  uint32_t used;
  uint32_t lastUse;
  uint32_t kind;
  char name[kSlotCacheNameBytes];
  RecipeSlotHeader header;
};

// Shared work memory of all calls in this file, so calls must not overlap. A header read from a
// file has data pointers into image, which hold only until the next read. The file to write is
// built in out, since its source bytes may still lie in image.
struct MatchRulesStore {
  SlotCacheEntry cache[kSlotCacheEntries];
  uint32_t useClock;  // orders the cache's uses; seconds alone would tie
  uint8_t image[RECIPE_FILE_MAX_BYTES];
  uint8_t out[RECIPE_FILE_MAX_BYTES];
  uint8_t work[MATCH_RULES_DATA_SIZE];
  char displayName[kDisplayNameBytes];
};

MatchRulesStore s_store;

bool IsHistory(int kind) { return kind == RECIPE_KIND_HISTORY; }
// Any kind but the history falls to the save file.
const char* FileOf(int kind) { return IsHistory(kind) ? kHistoryFile : kSaveFile; }

void Popup(int controller, const char* menu) {
  const int localClient = CL_GetLocalClientForController(controller);
  // A controller without a local client gets no popup; the caller still reports the failure by its
  // result.
  if (localClient >= 0) UI_OpenMenuByName(localClient, menu);
}

const DDLDef* RecipesDef() {
  const DDLDef* def = DDL_GetLatestDefByName("mp/recipes.ddl");
  return def && def->byteSize > 0 && def->byteSize <= MATCH_RULES_DATA_SIZE ? def : nullptr;
}

// Picks an entry in three steps: the one that already holds this kind, then a free one, then the
// one used longest ago. With last uses 5 and 7 the entry with 5 is replaced.
void CacheHeader(int kind, const RecipeSlotHeader& header) {
  SlotCacheEntry* entry = nullptr;
  for (SlotCacheEntry& e : s_store.cache) {
    if (e.used && e.kind == static_cast<uint32_t>(kind) && !e.name[0]) entry = &e;
  }
  for (SlotCacheEntry& e : s_store.cache) {
    if (!entry && !e.used) entry = &e;
  }
  if (!entry) entry = s_store.cache[1].lastUse < s_store.cache[0].lastUse ? &s_store.cache[1] : &s_store.cache[0];
  entry->used = 1;
  entry->kind = static_cast<uint32_t>(kind);
  entry->name[0] = 0;
  entry->lastUse = ++s_store.useClock;
  entry->header = header;
  // The cache outlives the image the data pointed into.
  for (RecipeSlotEntry& e : entry->header.entries) e.data = nullptr;
}

const RecipeSlotHeader* CachedHeader(int kind) {
  for (SlotCacheEntry& e : s_store.cache) {
    if (e.used && e.kind == static_cast<uint32_t>(kind) && !e.name[0]) {
      // A hit counts as a use and so protects the entry from the next replacement. The returned
      // pointer lies in the cache and changes with it.
      e.lastUse = ++s_store.useClock;
      return &e.header;
    }
  }
  return nullptr;
}

void CopyText(char* out, int size, const char* text) { I_strncpy(out, text ? text : "", size); }

// Step 2 of saving: the slot's header from the data.
void FillEntry(RecipeSlotEntry* entry, const uint8_t* data, uint32_t size) {
  // Fits 16 bits because RecipesDef limits the size to 6144.
  entry->size = static_cast<uint16_t>(size);
  // The data is only pointed to, so it must stay unchanged until WriteFile has built the image.
  entry->data = data;
  entry->time = Sys_SecondsSince2010();
  entry->identity = MatchRules_Checksum(data, size);
  // Each text is copied out at once because the next MatchRules_GetStringField call replaces it.
  CopyText(entry->gametype, RECIPE_GAMETYPE_BYTES, MatchRules_GetStringField(data, "gametype"));
  CopyText(entry->trzVersion, RECIPE_TRZ_VERSION_BYTES, MatchRules_GetStringField(data, "trzVersion"));
  CopyText(entry->name, RECIPE_NAME_BYTES, MatchRules_GetStringField(data, "recipeName"));
}

bool WriteFile(int kind, const RecipeSlotHeader& header) {
  const int size = MatchRules_WriteSlotImage(&header, s_store.out, sizeof(s_store.out));
  // An image that could not be built, size 0 or less, leaves the old file in place.
  return size > 0 && FS_ReplaceWholeFileInDir(FileOf(kind), CONFIG_FOLDER, s_store.out, size);
}

void ReplaceMarker(char* out, int size, const char* text, const char* value) {
  const char* marker = strstr(text, "&&");
  if (!marker) {
    CopyText(out, size, text);
    return;
  }
  const char* rest = marker + 2;
  // One digit after the marker belongs to it: "A &&1 B" with the value "7" becomes "A 7 B". Only
  // the first marker is replaced.
  if (*rest >= '0' && *rest <= '9') rest++;
  I_snprintf(out, size, "%.*s%s%s", static_cast<int>(marker - text), text, value, rest);
}

}  // namespace

// Zeroes the header, reads the file into image and parses it there. A file that cannot be read at
// all gives RECIPE_FILE_BAD; the parser judges the rest. The image must outlive the use of the
// entries' data.
int MatchRules_ReadSlotFile(const char* name, int, RecipeSlotHeader* header, uint8_t* image, uint32_t maximum,
                            bool headerOnly) {
  memset(header, 0, sizeof(*header));
  if (maximum > RECIPE_FILE_MAX_BYTES) maximum = RECIPE_FILE_MAX_BYTES;
  const int read = FS_ReadWholeFileFromDir(name, CONFIG_FOLDER, image, static_cast<int>(maximum));
  if (read < 0) return RECIPE_FILE_BAD;
  return MatchRules_ParseSlotImage(image, static_cast<uint32_t>(read), header, headerOnly);
}

bool MatchRules_LoadFromSlot(uint8_t* data, int controller, int kind, int index) {
  RecipeSlotHeader header;
  const DDLDef* def = RecipesDef();
  const bool read = index >= 0 && index < RECIPE_SLOT_COUNT &&
                    MatchRules_ReadSlotFile(FileOf(kind), controller, &header, s_store.image, RECIPE_FILE_MAX_BYTES,
                                            false) == RECIPE_FILE_READ;
  const RecipeSlotEntry* entry = read ? &header.entries[index] : nullptr;
  // An entry larger than the work area is refused rather than cut.
  if (!def || !entry || !entry->size || entry->size > MATCH_RULES_DATA_SIZE) {
    Popup(controller, kLoadFailed);
    return false;
  }
  // The cache gets a copy and clears the pointers in that copy only, so the local entry's data is
  // still good for the copy below.
  CacheHeader(kind, header);
  // Zeroed first, so an entry shorter than the work area is followed by zeros and not by the
  // previous recipe.
  memset(s_store.work, 0, sizeof(s_store.work));
  memcpy(s_store.work, entry->data, entry->size);
  DDLContext context;
  if (!DDL_OpenOrCreateBuffer(s_store.work, sizeof(s_store.work), def, &context)) {
    Popup(controller, kLoadFailed);
    return false;
  }
  // The caller's data is written only here, after the last check, so a failed load leaves it as it
  // was. The copy has the current definition's size, not the entry's, and does not update an
  // area's checksum.
  memcpy(data, s_store.work, static_cast<size_t>(def->byteSize));
  return true;
}

bool MatchRules_SaveRecipe(const uint8_t* data, int controller, int kind, int index) {
  const DDLDef* def = RecipesDef();
  if (!def || index < 0 || index >= RECIPE_SLOT_COUNT) {
    Popup(controller, kSaveFailed);
    return false;
  }
  RecipeSlotHeader header;
  // The file is replaced whole, so the other nine slots are read first and written back with the
  // new one. If the read fails in any way, the new file holds this slot alone.
  if (MatchRules_ReadSlotFile(FileOf(kind), controller, &header, s_store.image, RECIPE_FILE_MAX_BYTES, false) !=
      RECIPE_FILE_READ) {
    memset(&header, 0, sizeof(header));
  }
  FillEntry(&header.entries[index], data, static_cast<uint32_t>(def->byteSize));
  if (!WriteFile(kind, header)) {
    Popup(controller, kSaveFailed);
    return false;
  }
  // Cached only after the write, so the cached metadata matches what is on disk.
  CacheHeader(kind, header);
  return true;
}

void MatchRules_SaveToHistory(const uint8_t* data, int controller, int kind) {
  const DDLDef* def = RecipesDef();
  if (!def) return;
  const uint32_t size = static_cast<uint32_t>(def->byteSize);
  RecipeSlotHeader header;
  const int read = MatchRules_ReadSlotFile(FileOf(kind), controller, &header, s_store.image, RECIPE_FILE_MAX_BYTES, false);
  // A corrupt history is kept for the player to replace, never overwritten.
  if (read == RECIPE_FILE_CORRUPT) return;
  if (read != RECIPE_FILE_READ) memset(&header, 0, sizeof(header));
  RecipeSlotEntry* entries = header.entries;
  const uint32_t identity = MatchRules_Checksum(data, size);
  for (int i = 0; i < RECIPE_SLOT_COUNT; i++) {
    if (!entries[i].size || entries[i].identity != identity) continue;
    // Closes the gap of the equal recipe. Found at 3, entries 4 to 9 move to 3 to 8; the last slot
    // is then cleared, as it would otherwise appear twice.
    memmove(&entries[i], &entries[i + 1], sizeof(RecipeSlotEntry) * static_cast<size_t>(RECIPE_SLOT_COUNT - 1 - i));
    entries[RECIPE_SLOT_COUNT - 1] = {};
    break;
  }
  bool any = false;
  for (int i = 0; i < RECIPE_SLOT_COUNT - 1; i++) any |= entries[i].size != 0;
  // Makes room at the front. In a full history without an equal recipe the tenth entry drops out;
  // after a match the last slot is already empty and nothing is lost.
  if (any) memmove(&entries[1], &entries[0], sizeof(RecipeSlotEntry) * static_cast<size_t>(RECIPE_SLOT_COUNT - 1));
  FillEntry(&entries[0], data, size);
  // A failed write opens no popup here, and the cached metadata stays as it was.
  if (WriteFile(kind, header)) CacheHeader(kind, header);
}

// Answers from the cached header and reads the file only on a miss. Texts in the result point into
// the cache, the display-name buffer or what the map list returns, so they must be used or copied
// before further calls.
bool MatchRules_GetSlotInfo(const uint8_t*, int controller, int kind, int index, int what, MatchRulesMetaValue* out) {
  *out = {MatchRulesMetaValue::NONE, 0, nullptr};
  const RecipeSlotHeader* header = CachedHeader(kind);
  if (!header) {
    RecipeSlotHeader read;
    const int result = MatchRules_ReadSlotFile(FileOf(kind), controller, &read, s_store.image, RECIPE_FILE_MAX_BYTES, true);
    // A missing or cut file reads as ten empty slots; an altered one is unreadable.
    if (result != RECIPE_FILE_READ) memset(&read, 0, sizeof(read));
    // Stored even when the file is corrupt: the popup then opens on the first query only, and
    // later ones see ten empty slots until the cache entry is replaced or cleared.
    CacheHeader(kind, read);
    if (result == RECIPE_FILE_CORRUPT) {
      Popup(controller, kLoadFailed);
      return false;
    }
    header = CachedHeader(kind);
  }
  // Answered before the index check, since the count concerns the whole file and the index does
  // not matter.
  if (what == MATCH_RULES_META_USED_SLOTS) {
    int used = 0;
    for (const RecipeSlotEntry& e : header->entries) used += e.size != 0;
    *out = {MatchRulesMetaValue::NUMBER, used, nullptr};
    return true;
  }
  if (index < 0 || index >= RECIPE_SLOT_COUNT) return false;
  const RecipeSlotEntry& entry = header->entries[index];
  // An empty slot gives an empty text for whatever field is asked, the timestamp included, so the
  // caller must look at the kind before reading a number.
  if (!entry.size) {
    *out = {MatchRulesMetaValue::TEXT, 0, ""};
    return true;
  }
  switch (what) {
    case MATCH_RULES_META_TIMESTAMP:
      *out = {MatchRulesMetaValue::NUMBER, static_cast<int32_t>(entry.time), nullptr};
      return true;
    case MATCH_RULES_META_RAW_GAMETYPE:
      *out = {MatchRulesMetaValue::TEXT, 0, entry.gametype};
      return true;
    case MATCH_RULES_META_GAMETYPE:
      *out = {MatchRulesMetaValue::TEXT, 0, MapList_GetGameTypeDisplayName(entry.gametype)};
      return true;
    case MATCH_RULES_META_NAME:
      *out = {MatchRulesMetaValue::TEXT, 0, MatchRules_GetRecipeDisplayName(entry.name, entry.gametype, entry.trzVersion)};
      return true;
    default:
      return false;
  }
}

// The next query of either kind reads its file again.
void MatchRules_ClearSlotCache() { memset(s_store.cache, 0, sizeof(s_store.cache)); }

const char* MatchRules_GetRecipeDisplayName(const char* name, const char* gametype, const char* trzVersion) {
  if (name && name[0]) return name;
  if (trzVersion && trzVersion[0]) {
    // The result lies in the shared buffer, which the next name built from a version replaces.
    ReplaceMarker(s_store.displayName, sizeof(s_store.displayName), Loc_TranslateOrCopy("LUA_MENU_TRZ_RECIPE_NAME"),
                  trzVersion);
    return s_store.displayName;
  }
  return MapList_GetGameTypeDisplayName(gametype ? gametype : "");
}

void MatchRules_ApplyGametype(uint8_t* area) {
  // The checksum comes first because ActiveRules hands the stored value to the party host, and the
  // host is told of the change at the end, after both game-type settings are in place.
  MatchRules_UpdateChecksum(area);
  const char* gametype = MatchRules_GetGametype(area);
  // Rules that name no game type leave the chosen one.
  if (gametype[0]) {
    Dvar_SetStringByHash(MAPLIST_DVAR_UI_GAMETYPE, "", gametype);
    Dvar_SetStringByHash(SV_DVAR_GAME_TYPE, "", gametype);
  }
  if (Party_LobbyHostingFlag()) PartyHost_OnRulesChanged(Party_GetLobbyParty());
}

bool MatchRules_AreDefaultFromFF(const uint8_t* data) {
  char prefix[MATCH_RULES_CACHE_NAME_BYTES];
  char gametype[MATCH_RULES_CACHE_NAME_BYTES];
  // Both names are copied because MatchRules_GetGametype returns text that a later field read
  // replaces.
  CopyText(prefix, sizeof(prefix), MatchRules_GetModePrefix(data));
  CopyText(gametype, sizeof(gametype), MatchRules_GetGametype(data));
  const MatchRulesCacheEntry* entry =
      prefix[0] ? GetMatchRulesOtherDataFromFF(gametype, prefix) : GetMatchRulesDefaultDataFromFF(gametype);
  // Compares the bytes themselves, not the checksums, and only as far as the definition reaches.
  return entry && entry->size <= MATCH_RULES_DATA_SIZE && !memcmp(entry->data, data, entry->size);
}
