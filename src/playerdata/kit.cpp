/*
 * Turns weapon values and kit names into attachment definitions and model names by reading string
 * tables. A weapon's furniture table lists its base parts first and its optional parts after them;
 * the attachment kit names the part groups that replace or extend the base list. The current model
 * set chooses the columns, so changing it empties the three caches that keep finished lists.
 * Kits_Init must run before lists are requested, because it prepares those caches. The record
 * functions then append the names to a model list.
 */
#include "playerdata/kit.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "playerdata/customization.h"
#include "playerdata/kit_hooks.h"

namespace {

constexpr const char* kAttachKits = "mp/attachkits.csv";
constexpr const char* kAttachOverrides = "mp/attachoverrides.csv";
constexpr const char* kFurnitureKits = "mp/furniturekits.csv";
// The position is the model set number, and Kits_SetModelSetFromMap compares these names with the
// map's envmod value: "wet" gives 1, "vlobby" gives 2.
constexpr const char* kModelSetNames[KIT_MODEL_SETS] = {"none", "wet", "vlobby"};

// Furniture table columns.
constexpr int kColGroup = 1, kColBase = 2, kColWorld = 3, kColView = 4, kColReplaces = 5, kColWetWorld = 6,
              kColWetView = 7, kColSecondList = 8, kColLobbyView = 9;
// Attachment kit columns.
constexpr int kColFirstAttachment = 2, kColPartGroupA = 11, kColPartGroupB = 22;

enum KitCacheKind { KIT_CACHE_WORLD, KIT_CACHE_WORLD2, KIT_CACHE_VIEW, KIT_CACHE_KINDS };

struct KitGlobals {
  int modelSet;
  KitModelCache caches[KIT_CACHE_KINDS];
  // Counts how often a list was built from the tables; an answer from a cache does not add to it.
  int collects;
};

KitGlobals s_kits;

const StringTable* Table(const char* name) { return StringTable_GetIfLoaded(name); }

const char* Cell(const StringTable* table, int row, int column) {
  return StringTable_GetColumnValueForRow(table, row, column);
}

// Gives each ring position its own slot number. Later code only reorders these numbers, so no two
// entries ever share a slot; without this step all of them would point to slot 0.
void EmptyCaches() {
  for (KitModelCache& cache : s_kits.caches) {
    cache.used = 0;
    for (int i = 0; i < KIT_CACHE_ENTRIES; i++) cache.ring[i] = {0, i};
  }
}

// Looks up the name in column 1 and reads the id from column 0. An empty name, an unloaded table
// and an unknown name all give -1.
int FindId(const char* table, const char* name) {
  const StringTable* kits = Table(table);
  if (!name || !name[0] || !kits) return -1;
  const int row = StringTable_LookupRowNum(kits, 1, name);
  return row < 0 ? -1 : atoi(Cell(kits, row, 0));
}

// The reverse of FindId: the id is compared as text, so 12 is searched as "12". It answers an
// empty string, not null, when nothing is found, and callers test the first character.
const char* FindName(const char* table, int id) {
  const StringTable* kits = Table(table);
  if (!kits) return "";
  char key[16];
  I_snprintf(key, sizeof(key), "%d", id);
  const int row = StringTable_LookupRowNum(kits, 0, key);
  return row < 0 ? "" : Cell(kits, row, 1);
}

const char* WeaponName(uint32_t weaponValue) { return g_kitHooks.weaponName(weaponValue); }

bool CamoHasModels(uint32_t weaponValue) { return g_kitHooks.camoHasModels(weaponValue); }

// Picks a row's model. With columnF set, only rows holding exactly "1" there count. An empty
// columnA falls back to columnB, so a part without a wet model keeps its normal one. An empty
// result means the row adds nothing.
const char* RowModel(const StringTable* table, int row, int columnA, int columnB, int columnF) {
  if (columnF >= 0 && strcmp(Cell(table, row, columnF), "1")) return "";
  const char* model = Cell(table, row, columnA);
  return model[0] ? model : Cell(table, row, columnB);
}

// Step 2: one part group's optional rows, replacing their base part in place or appended.
int AddPartGroup(const StringTable* table, const FurnitureKitRows& rows, const char* group, const char** names,
                 int* baseRowOf, int count, int max, int columnA, int columnB, int columnF) {
  // An empty cell in the kit table means the kit has no such part group.
  if (!group[0]) return count;
  for (int row = rows.baseEnd + 1; row <= rows.last; row++) {
    if (I_stricmp(Cell(table, row, kColGroup), group)) continue;
    const char* model = RowModel(table, row, columnA, columnB, columnF);
    if (!model[0]) continue;
    const char* replaces = Cell(table, row, kColReplaces);
    int entry = -1;
    for (int i = 0; replaces[0] && i < count; i++) {
      // Only base parts can be replaced: appended ones carry -1 and are skipped. The search runs
      // on after a match, so the last base part of that group is taken.
      if (baseRowOf[i] >= 0 && !I_stricmp(Cell(table, baseRowOf[i], kColGroup), replaces)) entry = i;
    }
    if (entry >= 0) {
      // A replacement keeps the count and therefore works in a full list too; only appending needs
      // room. A row whose replaced group is not in the list is appended like a new part.
      names[entry] = model;
    } else if (count < max) {
      baseRowOf[count] = -1;
      names[count++] = model;
    }
  }
  return count;
}

// Only the wet set has its own world column, so the lobby set uses the normal one. A camo with
// models of its own also keeps the normal column.
int WorldColumn(uint32_t weaponValue) {
  return s_kits.modelSet == 1 && !CamoHasModels(weaponValue) ? kColWetWorld : kColWorld;
}

int ViewColumn(uint32_t weaponValue) {
  // The lobby column is chosen before the camo is considered, unlike the wet one.
  if (s_kits.modelSet == 2) return kColLobbyView;
  return s_kits.modelSet == 1 && !CamoHasModels(weaponValue) ? kColWetView : kColView;
}

// Answers from a cache whose ring is ordered from most to least recently used. Only the ring
// entries move; the name lists stay in their slots. A weapon without models is kept with a count
// of 0, so its tables are not searched again. The slots hold pointers to the names, not copies of
// the text.
int Cached(KitCacheKind kind, uint32_t weaponValue, const char** names, int max) {
  KitModelCache& cache = s_kits.caches[kind];
  int at = -1;
  for (int i = 0; i < cache.used; i++) {
    if (cache.ring[i].weaponValue == weaponValue) {
      at = i;
      break;
    }
  }
  if (at < 0) {
    // Collected up to the slot's full size and not the caller's max, so that a later caller with
    // more room still gets the whole list.
    const char* collected[KIT_CACHE_NAMES];
    int count = 0;
    if (kind == KIT_CACHE_VIEW) {
      count = FurnitureKit_CollectViewModels(weaponValue, collected, KIT_CACHE_NAMES);
    } else {
      count = FurnitureKit_CollectWorldModels(weaponValue, collected, KIT_CACHE_NAMES, kind == KIT_CACHE_WORLD2);
    }
    // A miss takes the next unused position, or the last one when the ring is full, which drops
    // the weapon unused for longest.
    at = cache.used < KIT_CACHE_ENTRIES ? cache.used++ : KIT_CACHE_ENTRIES - 1;
    KitModelCacheSlot& slot = cache.slots[cache.ring[at].slot];
    cache.ring[at].weaponValue = weaponValue;
    slot.count = static_cast<uint8_t>(count);
    memcpy(slot.names, collected, sizeof(const char*) * static_cast<size_t>(count));
  }
  // Copied first because the shift overwrites its position. For a ring A, B, C and a hit on C, A
  // and B move back by one and C goes to the front.
  const KitModelCacheEntry hit = cache.ring[at];
  memmove(&cache.ring[1], &cache.ring[0], sizeof(KitModelCacheEntry) * static_cast<size_t>(at));
  cache.ring[0] = hit;
  const KitModelCacheSlot& slot = cache.slots[hit.slot];
  const int count = slot.count < max ? slot.count : max;
  for (int i = 0; i < count; i++) names[i] = slot.names[i];
  return count;
}

}  // namespace

void Kits_Init() {
  Table(kAttachKits);
  Table(kAttachOverrides);
  Table(kFurnitureKits);
  EmptyCaches();
  s_kits.modelSet = 0;
}

// The cached lists were built from the old set's columns and must go. Setting the current set
// again returns early and keeps them.
void Kits_SetModelSet(int set) {
  if (set < 0 || set >= KIT_MODEL_SETS || set == s_kits.modelSet) return;
  s_kits.modelSet = set;
  EmptyCaches();
}

// A map with no envmod, or one not among the names, leaves the current set unchanged.
void Kits_SetModelSetFromMap() {
  const char* envmod = g_kitHooks.activeMapInfo("envmod");
  for (int set = 0; envmod && set < KIT_MODEL_SETS; set++) {
    if (!I_stricmp(envmod, kModelSetNames[set])) Kits_SetModelSet(set);
  }
}

int Kits_GetModelSet() { return s_kits.modelSet; }

int AttachKit_GetId(const char* name) { return FindId(kAttachKits, name); }
const char* AttachKit_GetName(int id) { return FindName(kAttachKits, id); }
int FurnitureKit_GetId(const char* name) { return FindId(kFurnitureKits, name); }
const char* FurnitureKit_GetName(int id) { return FindName(kFurnitureKits, id); }

// Lists the names as the kit table has them, without weapon overrides. Empty cells are skipped
// here, whereas AttachKit_GetAttachments stops at the first one.
int AttachKit_GetAttachmentNames(int kitId, const char** names, int max) {
  const StringTable* kits = Table(kAttachKits);
  const char* kitName = AttachKit_GetName(kitId);
  if (!kits || !kitName[0]) return 0;
  const int row = StringTable_LookupRowNum(kits, 1, kitName);
  int count = 0;
  for (int column = kColFirstAttachment; row >= 0 && column < kColFirstAttachment + KIT_MAX_ATTACHMENTS; column++) {
    const char* name = Cell(kits, row, column);
    if (name[0] && count < max) names[count++] = name;
  }
  return count;
}

// Swaps attachment names for a weapon's own variants. It walks upwards from the row found, so a
// weapon's rows must stand together and the lookup must give the last of them. Each name is
// replaced at most once: with rows a to b and b to c, a becomes b.
void AttachOverrides_Apply(const char* weaponName, const char** names, int count) {
  const StringTable* table = Table(kAttachOverrides);
  const int last = table ? StringTable_LookupRowNum(table, 0, weaponName) : -1;
  if (last < 0) return;
  for (int i = 0; i < count; i++) {
    for (int row = last; row >= 0 && !I_stricmp(Cell(table, row, 0), weaponName); row--) {
      if (!I_stricmp(Cell(table, row, 1), names[i])) {
        names[i] = Cell(table, row, 2);
        break;
      }
    }
  }
}

int AttachKit_GetAttachments(const char* kitName, const char* weaponName, const AttachmentDef** out, int capacity) {
  const StringTable* kits = Table(kAttachKits);
  const int row = kits && kitName && kitName[0] ? StringTable_LookupRowNum(kits, 1, kitName) : -1;
  if (row < 0) return 0;
  // The names before the overrides are kept for the error text, which has to show both the variant
  // and its base attachment.
  const char* original[KIT_MAX_ATTACHMENTS] = {};
  int count = 0;
  while (count < KIT_MAX_ATTACHMENTS && count < capacity) {
    const char* name = Cell(kits, row, kColFirstAttachment + count);
    if (!name[0]) break;
    original[count++] = name;
  }
  const char* names[KIT_MAX_ATTACHMENTS];
  memcpy(names, original, sizeof(names));
  AttachOverrides_Apply(weaponName, names, count);
  for (int i = 0; i < count; i++) {
    out[i] = static_cast<const AttachmentDef*>(DB_FindXAssetHeader(ASSET_TYPE_ATTACHMENT, names[i], 0));
    if (!out[i]) {
      Com_Error(ERR_DROP, "\x1f" "Attachment '%s' does not exist: ensure the base attachment (%s) exists on the weapon '%s'\n",
                names[i], original[i], weaponName);
    }
  }
  return count;
}

// Finds a weapon's block of rows in its furniture table. If the block is rows 10 to 14 and 10 to
// 12 have "1" in the base column, baseEnd is 12 and rows 13 and 14 are optional. Without base rows
// baseEnd is first - 1, so the whole block is optional. The output is written only on success.
bool FurnitureKit_FindRows(uint32_t weaponValue, FurnitureKitRows* rows) {
  const char* furniture = g_kitHooks.furnitureName(weaponValue);
  if (!furniture || !furniture[0]) return false;
  char tableName[KIT_FURNITURE_NAME_SIZE + 32];
  I_snprintf(tableName, sizeof(tableName), "mp/furniturekits/%s.csv", furniture);
  const StringTable* table = Table(tableName);
  const char* weapon = WeaponName(weaponValue);
  const int last = table && weapon[0] ? StringTable_LookupRowNum(table, 0, weapon) : -1;
  if (last < 0) return false;
  int first = last;
  while (first > 0 && !I_stricmp(Cell(table, first - 1, 0), weapon)) first--;
  int baseEnd = first - 1;
  for (int row = first; row <= last && !strcmp(Cell(table, row, kColBase), "1"); row++) baseEnd = row;
  *rows = {table, first, baseEnd, last};
  return true;
}

int FurnitureKit_CollectModels(uint32_t weaponValue, const char** names, int max, int columnA, int columnB,
                               int columnF) {
  s_kits.collects++;
  FurnitureKitRows rows;
  if (max <= 0 || !FurnitureKit_FindRows(weaponValue, &rows)) return 0;
  const StringTable* table = static_cast<const StringTable*>(rows.table);
  // Runs parallel to names and remembers which table row an entry came from, so that AddPartGroup
  // can find the base part to replace.
  int baseRowOf[KIT_MAX_RECORD_NAMES];
  // A list holds what a cache slot holds, asked through the cache or not.
  if (max > KIT_CACHE_NAMES) max = KIT_CACHE_NAMES;
  int count = 0;
  for (int row = rows.first; row <= rows.baseEnd && count < max; row++) {
    const char* model = RowModel(table, row, columnA, columnB, columnF);
    if (!model[0]) continue;
    baseRowOf[count] = row;
    names[count++] = model;
  }
  const StringTable* kits = Table(kAttachKits);
  const char* kitName = g_kitHooks.kitName(weaponValue);
  const int kitRow = kits && kitName && kitName[0] ? StringTable_LookupRowNum(kits, 1, kitName) : -1;
  // Without an attachment kit the weapon shows its base parts only.
  if (kitRow < 0) return count;
  for (const int column : {kColPartGroupA, kColPartGroupB}) {
    count = AddPartGroup(table, rows, Cell(kits, kitRow, column), names, baseRowOf, count, max, columnA, columnB,
                         columnF);
  }
  return count;
}

int FurnitureKit_CollectWorldModels(uint32_t weaponValue, const char** names, int max, bool second) {
  return FurnitureKit_CollectModels(weaponValue, names, max, WorldColumn(weaponValue), kColWorld,
                                    second ? kColSecondList : -1);
}

int FurnitureKit_CollectViewModels(uint32_t weaponValue, const char** names, int max) {
  return FurnitureKit_CollectModels(weaponValue, names, max, ViewColumn(weaponValue), kColView, -1);
}

int FurnitureKit_GetWorldModels(uint32_t weaponValue, const char** names, int max) {
  return Cached(KIT_CACHE_WORLD, weaponValue, names, max);
}

int FurnitureKit_GetWorldModels2(uint32_t weaponValue, const char** names, int max) {
  return Cached(KIT_CACHE_WORLD2, weaponValue, names, max);
}

int FurnitureKit_GetViewModels(uint32_t weaponValue, const char** names, int max) {
  return Cached(KIT_CACHE_VIEW, weaponValue, names, max);
}

// Appends records from first on and returns the next free index. The capacity is the size of the
// whole array: first 3, capacity 5 and four names fill records 3 and 4 and return 5. Only the
// first model gets the tag, the others get 0.
int Kits_AddModelRecords(DObjModelEntry* records, int first, int capacity, uint32_t tag, const char* const* names,
                         int count) {
  int next = first;
  for (int i = 0; i < count && next < capacity; i++) {
    g_kitHooks.fillModelRecord(records, next++, names[i], i == 0 ? tag : 0);
  }
  return next;
}

int FurnitureKit_AddWorldModelRecords(uint32_t weaponValue, DObjModelEntry* records, int first, int capacity,
                                      uint32_t tag) {
  const char* names[KIT_MAX_RECORD_NAMES];
  const int count = FurnitureKit_GetWorldModels(weaponValue, names, KIT_MAX_RECORD_NAMES);
  return Kits_AddModelRecords(records, first, capacity, tag, names, count);
}

int FurnitureKit_AddViewModelRecords(uint32_t weaponValue, DObjModelEntry* records, int first, int capacity,
                                     uint32_t tag) {
  const char* names[KIT_MAX_RECORD_NAMES];
  const int count = FurnitureKit_GetViewModels(weaponValue, names, KIT_MAX_RECORD_NAMES);
  return Kits_AddModelRecords(records, first, capacity, tag, names, count);
}

int Kit_FindAttachmentKit(const char* name) { return AttachKit_GetId(name); }
int Kit_FindFurnitureKit(const char* name) { return FurnitureKit_GetId(name); }

// The second parameter is unused; the overrides are looked up by weaponBase.
int Kit_ExpandAttachments(const char* kitName, const char*, const char* weaponBase, const AttachmentDef** out,
                          int capacity) {
  return AttachKit_GetAttachments(kitName, weaponBase, out, capacity);
}

int CustomWeapon_GetViewModels(uint32_t weaponValue, const char** names, int capacity) {
  return FurnitureKit_GetViewModels(weaponValue, names, capacity);
}

int CustomWeapon_GetWorldModels(uint32_t weaponValue, const char** names, int capacity) {
  return FurnitureKit_GetWorldModels(weaponValue, names, capacity);
}

// Here count is the index where the new records begin and the result is the new total, so calls
// can be chained.
int CustomWeapon_AddKitModels(uint32_t weaponValue, uint32_t tag, DObjModelEntry* list, int count, int limit) {
  return FurnitureKit_AddWorldModelRecords(weaponValue, list, count, limit, tag);
}

void Kit_LoadMapTables() {
  // The front end may start before any zone names a game type or a map: no map, no environment.
  const char* map = g_kitHooks.activeMapName();
  if (!map) return;
  Customization_SetMapEnvironment(map);
  Kits_SetModelSetFromMap();
}

// Comparing the number before and after a request shows whether the list came from a cache.
int Kits_GetCollectCountForTest() { return s_kits.collects; }
