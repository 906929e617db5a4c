/*
 * Registers lists of constant strings by category and turns their entries into numbers:
 * configstring indices for categories with a range, networked indices for sounds. Each category is
 * a chain of lists, and an entry's number follows from its position along that chain, so the order
 * of adding decides the numbering. A full NetConstStrings_Load resets the registry, adds the
 * script lists and then the sorted asset lists; a filtered load appends more. The lookups walk the
 * same chains, and NetConstStrings_BuildSoundIndices must run after loading before sounds can be
 * found by alias. Nodes only point at the lists, which must stay alive until a reset.
 */
#include "net/net_const_strings.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/script_client_data.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "core/text/va.h"
#include "database/db_pools.h"
#include "database/db_registry.h"

namespace {

// Placeholder for categories without configstrings. HasRange goes by the zero count, not by this
// value, which is also the first index past the highest range (4945 + 32).
constexpr uint16_t NCS_NO_RANGE = 4977;
// The map-name setting that server and client both set for the running level.
constexpr uint32_t NCS_MAP_NAME_DVAR = 0x64DE9623;
constexpr int NCS_NAME_PREFIX_LENGTH = 8;  // "ncs_xxx_"
constexpr int NCS_MAP_PREFIXED_NAME_MIN = 13;

// A row's position is its category number. Several ranges touch: row 0 covers 1240 to 2263 and row
// 3 starts at 2264, so an overfull category would claim its neighbour's indices.
const NetConstStringCategory s_categories[NCS_CATEGORY_COUNT] = {
    {"precache_xmodel", "mdl", ASSET_TYPE_XMODEL, 1240, 1024},
    {"precache_material", "mat", ASSET_TYPE_MATERIAL, 3482, 416},
    {"precache_rumble", "rmb", ASSET_TYPE_RAWFILE, 1195, 32},
    {"", "veh", ASSET_TYPE_VEHICLE, 2264, 64},
    {"precache_fx", "vfx", ASSET_TYPE_FX, 2904, 512},
    {"", "loc", ASSET_TYPE_LOCALIZE, 541, 650},
    {"precache_sound", "snd", ASSET_TYPE_SOUND, NCS_NO_RANGE, 0},
    {"precache_submix", "sbx", ASSET_TYPE_SOUNDSUBMIX, NCS_NO_RANGE, 0},
    {"", "snl", ASSET_TYPE_SOUND, 2328, 512},
    {"precache_shock", "shk", ASSET_TYPE_RAWFILE, 3416, 16},
    {"", "mnu", ASSET_TYPE_MENU, 3432, 50},
    {"precache_client_tags", "tag", ASSET_TYPE_NETCONSTSTRINGS, 3898, 32},
    {"precache_headicon", "hic", ASSET_TYPE_MATERIAL, 3930, 15},
    {"precache_nameplate", "nps", ASSET_TYPE_MATERIAL, 4288, 14},
    {"precache_minimapicon", "mic", ASSET_TYPE_MATERIAL, 4273, 15},
    {"precache_locselmat", "sel", ASSET_TYPE_MATERIAL, 1237, 3},
    {"", "wep", ASSET_TYPE_WEAPON, 3945, 200},
    {"", "att", ASSET_TYPE_ATTACHMENT, 4145, 128},
    {"", "hnt", ASSET_TYPE_LOCALIZE, 286, 255},
    {"precache_xanim", "anm", ASSET_TYPE_XANIM, 4302, 127},
    {"precache_tags", "fxt", ASSET_TYPE_NETCONSTSTRINGS, NCS_NO_RANGE, 0},
    {"", "acl", ASSET_TYPE_ANIMCLASS, NCS_NO_RANGE, 0},
    {"precache_luistrings", "lui", ASSET_TYPE_NETCONSTSTRINGS, NCS_NO_RANGE, 0},
    {"precache_laser", "lsr", ASSET_TYPE_LASER, 4945, 32},
    {"", "", ASSET_TYPE_COUNT, 11, 128},
    {"", "", ASSET_TYPE_COUNT, 139, 128},
    {"", "", ASSET_TYPE_COUNT, NCS_NO_RANGE, 0},
};

struct NetConstStringNode {
  const NetConstStringList* list;
  NetConstStringNode* next;
  bool holdsDvars;  // entries are configuration-variable records
};

// Nodes come from a fixed pool, handed out in order and given back only by a reset. The counts
// hold entries per category, not lists.
struct NetConstStringsGlobals {
  NetConstStringNode* heads[NCS_CATEGORY_COUNT];
  int counts[NCS_CATEGORY_COUNT];
  NetConstStringNode nodes[NCS_MAX_LISTS];
  int nodeCount;
  // Category of each configstring index, or NCS_NO_CATEGORY.
  uint8_t configstringCategory[NCS_CONFIGSTRING_COUNT];
  // Indexed by the database's sound number; holds the networked index, with 0 where none was
  // assigned.
  uint16_t soundIndices[NCS_SOUND_INDEX_COUNT];
  uint32_t checksum;
  int totalCount;
  bool loaded;
  bool addAtFront;  // a full load is adding
};

NetConstStringsGlobals s_ncs;

bool HasRange(uint32_t category) { return s_categories[category].configstringCount != 0; }

// Categories 24 and 25 use every index of their range; the others leave the first unused.
int FirstConfigstring(uint32_t category) {
  // Row 0 thus hands out its first string at 1241, while row 24 starts right at 11.
  const int skip = category == NCS_CATEGORY_ZELINFO_DVAR || category == NCS_CATEGORY_ZELINFOVALUE_DVAR ? 0 : 1;
  return s_categories[category].firstConfigstring + skip;
}

// A dvar entry has no stored text, so its hash stands in for it: hash 0xAB reads "0x000000AB".
// Null entries read as an empty string.
const char* EntryText(const NetConstStringNode* node, uint32_t index) {
  const void* entry = node->list->entries ? node->list->entries[index] : nullptr;
  if (node->holdsDvars) return entry ? va("0x%08X", static_cast<const Dvar*>(entry)->hash) : "";
  return entry ? static_cast<const char*>(entry) : "";
}

// The reset must come first, because control does not come back from the error.
[[noreturn]] void FailLoad() {
  NetConstStrings_Reset();
  Com_Error(ERR_DROP, "EXE_TRANSMITERROR");
  __builtin_unreachable();
}

// Every check comes before the first change, so a refused list leaves the registry as it was.
// Empty lists and the FX tag category count as success but get no node, so ListCount does not see
// them.
bool AddList(const NetConstStringList* list, bool holdsDvars) {
  const uint32_t category = list->category;
  if (category >= NCS_CATEGORY_COUNT) return false;
  if (list->count == 0 || category == NCS_CATEGORY_FX_TAGS) return true;
  if (list->count > static_cast<uint32_t>(INT32_MAX) || !list->entries) return false;
  const int count = static_cast<int>(list->count);
  const NetConstStringCategory& desc = s_categories[category];
  // One less than the range is allowed, in every category with a range: row 0 takes 1023 entries,
  // at 1241 to 2263. The sum is 64-bit so that a huge count cannot overflow it.
  if (HasRange(category) && static_cast<int64_t>(s_ncs.counts[category]) + count > desc.configstringCount - 1) {
    return false;
  }
  if (s_ncs.nodeCount >= NCS_MAX_LISTS) return false;
  NetConstStringNode* node = &s_ncs.nodes[s_ncs.nodeCount++];
  *node = {list, nullptr, holdsDvars};
  // Adding at the front makes the latest list number 0 onward and shifts the earlier ones; adding
  // at the end keeps existing numbers.
  if (s_ncs.addAtFront) {
    node->next = s_ncs.heads[category];
    s_ncs.heads[category] = node;
  } else {
    NetConstStringNode** link = &s_ncs.heads[category];
    while (*link) link = &(*link)->next;
    *link = node;
  }
  if (HasRange(category)) {
    // The marked block grows at its end even when the list went to the front. That is enough,
    // since only the category is stored and the category's indices stay contiguous.
    const int first = FirstConfigstring(category) + s_ncs.counts[category];
    std::memset(&s_ncs.configstringCategory[first], static_cast<int>(category), static_cast<size_t>(count));
  }
  // The checksum runs on in the order lists are added, which differs from chain order when they go
  // in at the front. Terminators are not part of it.
  uLong crc = s_ncs.checksum;
  for (int i = 0; i < count; i++) {
    const char* text = EntryText(node, static_cast<uint32_t>(i));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(strlen(text)));
  }
  s_ncs.checksum = static_cast<uint32_t>(crc);
  s_ncs.counts[category] += count;
  s_ncs.totalCount += count;
  return true;
}

int ListCount(uint32_t category) {
  int n = 0;
  for (const NetConstStringNode* node = s_ncs.heads[category]; node; node = node->next) n++;
  return n;
}

// Names of 12 characters or fewer carry no map part.
bool NamesTheMap(const char* name, const char* map) {
  // The length test also keeps the skip over the prefix inside the string. For map "mp_dock",
  // "ncs_mdl_mp_dock_a" matches, but "ncs_mdl_mp_dock2_a" does not, as the character after the map
  // name must be an underscore.
  if (!map[0] || strlen(name) < NCS_MAP_PREFIXED_NAME_MIN) return false;
  const char* rest = name + NCS_NAME_PREFIX_LENGTH;
  const size_t length = strlen(map);
  return I_strnicmp(rest, map, static_cast<int>(length)) == 0 && rest[length] == '_';
}

// Sorts by kind, category, map lists last, then name. As a full load adds at the front, each chain
// ends up in reverse: among lists of one kind, those naming the map get the lowest numbers. The
// order must not depend on how the database returned the lists, or the numbers and the checksum
// would vary.
void SortForFullLoad(const NetConstStringList** lists, int count) {
  const char* map = Dvar_GetStringByHash(NCS_MAP_NAME_DVAR);
  std::stable_sort(lists, lists + count, [map](const NetConstStringList* a, const NetConstStringList* b) {
    if (a->kind != b->kind) return a->kind < b->kind;
    if (a->category != b->category) return a->category < b->category;
    const bool am = NamesTheMap(a->name, map), bm = NamesTheMap(b->name, map);
    if (am != bm) return !am;
    return strcmp(a->name, b->name) < 0;
  });
}

// Looks for names such as "ncs_mdl_level", in which the map does not appear. The name sits in a
// local buffer, so it outlives the reset and can still be reported.
void RequireLevelAssets() {
  for (int c = 0; c < NCS_ASSET_CATEGORY_COUNT; c++) {
    char name[64];
    I_snprintf(name, sizeof(name), "ncs_%s_%s", s_categories[c].shortName, "level");
    if (!DB_FindXAssetHeader(ASSET_TYPE_NETCONSTSTRINGS, name, 0) ||
        DB_IsXAssetDefault(ASSET_TYPE_NETCONSTSTRINGS, name)) {
      NetConstStrings_Reset();
      Com_Error(ERR_DROP,
                "\x1fMissing NetConstStrings asset '%s' for current map. Data version is likely out of sync "
                "with the game version.",
                name);
    }
  }
}

// Every list of the category with its first configstring; visit decides which are called.
template <typename Visit>
void WalkCategory(uint32_t category, int first, Visit visit) {
  int index = first;
  for (const NetConstStringNode* node = s_ncs.heads[category]; node; node = node->next) {
    visit(node, index);
    // Skipped lists count too, so a visitor that filters still gets true indices.
    index += static_cast<int>(node->list->count);
  }
}

void CallForList(const NetConstStringNode* node, int first, NetConstStringsCallback callback, void* context) {
  for (uint32_t i = 0; i < node->list->count; i++) {
    callback(first + static_cast<int>(i), EntryText(node, i), context);
  }
}

void ForEachByKind(uint32_t category, int first, bool runtimeOnly, NetConstStringsCallback callback,
                   void* context) {
  if (runtimeOnly) {
    WalkCategory(category, first, [&](const NetConstStringNode* node, int index) {
      if (node->list->kind == NCS_KIND_RUNTIME) CallForList(node, index, callback, context);
    });
    return;
  }
  // Kind 1 lists are reported before kind 0 ones, each with its real index, so indices may not
  // arrive in ascending order. A list of another kind is passed over.
  for (uint32_t kind : {1u, 0u}) {
    WalkCategory(category, first, [&](const NetConstStringNode* node, int index) {
      if (node->list->kind == kind) CallForList(node, index, callback, context);
    });
  }
}

void ForEachConfigstringMatching(const char* zoneFilter, NetConstStringsCallback callback, void* context) {
  for (uint32_t c = 0; c < NCS_CATEGORY_COUNT; c++) {
    if (!HasRange(c)) continue;
    WalkCategory(c, FirstConfigstring(c), [&](const NetConstStringNode* node, int index) {
      if (!zoneFilter || (node->list->name && I_stristr(node->list->name, zoneFilter))) {
        CallForList(node, index, callback, context);
      }
    });
  }
}

}  // namespace

const NetConstStringCategory* NetConstStrings_GetCategory(uint32_t category) {
  return category < NCS_CATEGORY_COUNT ? &s_categories[category] : nullptr;
}

void NetConstStrings_Reset() {
  std::memset(s_ncs.heads, 0, sizeof(s_ncs.heads));
  std::memset(s_ncs.counts, 0, sizeof(s_ncs.counts));
  s_ncs.nodeCount = 0;
  // Zero would not do as the empty mark, because it is a valid category.
  std::memset(s_ncs.configstringCategory, NCS_NO_CATEGORY, sizeof(s_ncs.configstringCategory));
  std::memset(s_ncs.soundIndices, 0, sizeof(s_ncs.soundIndices));
  s_ncs.checksum = 0;
  s_ncs.totalCount = 0;
  s_ncs.loaded = false;
  s_ncs.addAtFront = false;
}

// Only runtime lists of these two categories hold Dvar records. Lists that come from assets are
// always read as plain strings.
bool NetConstStrings_AddList(const NetConstStringList* list) {
  const bool dvars = list->kind == NCS_KIND_RUNTIME &&
                     (list->category == NCS_CATEGORY_ZELINFO_DVAR || list->category == NCS_CATEGORY_NETWORK_DVAR);
  return AddList(list, dvars);
}

// A null filter means a full load that starts from nothing. Otherwise only lists whose name
// contains the filter are added, at the end of their chains, so numbers already in use do not
// move.
void NetConstStrings_Load(const char* zoneFilter) {
  const bool full = !zoneFilter;
  if (full) {
    if (s_ncs.loaded || s_ncs.nodeCount) NetConstStrings_Reset();
    s_ncs.addAtFront = true;
    const bool built = ScriptClientData_AddNetConstStrings();
    s_ncs.addAtFront = false;
    if (!built) FailLoad();
    // Replaces the value gathered while the script lists were added; the asset lists below
    // continue from it.
    s_ncs.checksum = ScriptClientData_GetChecksum();
  }
  RequireLevelAssets();

  XAssetHeader headers[NCS_MAX_LISTS];
  const int total = DB_CollectXAssetsOfType(ASSET_TYPE_NETCONSTSTRINGS, headers, NCS_MAX_LISTS);
  // Must be tested before the loop, which would otherwise read past the headers array.
  if (total > NCS_MAX_LISTS) FailLoad();
  const NetConstStringList* lists[NCS_MAX_LISTS];
  for (int i = 0; i < total; i++) lists[i] = static_cast<const NetConstStringList*>(headers[i]);
  if (full) SortForFullLoad(lists, total);

  s_ncs.addAtFront = full;
  for (int i = 0; i < total; i++) {
    const NetConstStringList* list = lists[i];
    if (!full && !(list->name && I_stristr(list->name, zoneFilter))) continue;
    if (!AddList(list, false)) FailLoad();
  }
  s_ncs.addAtFront = false;
  // Both dvar categories need exactly one list. A filtered load into an empty registry therefore
  // passes only if the matching lists supply both.
  if (ListCount(NCS_CATEGORY_ZELINFO_DVAR) != 1 || ListCount(NCS_CATEGORY_NETWORK_DVAR) != 1) FailLoad();
  s_ncs.loaded = true;
}

bool NetConstStrings_IsLoaded() { return s_ncs.loaded; }
void NetConstStrings_SetLoadedForTest(bool loaded) { s_ncs.loaded = loaded; }
uint32_t NetConstStrings_GetChecksum() { return s_ncs.checksum; }

int NetConstStrings_GetCount(uint32_t category) {
  return category < NCS_CATEGORY_COUNT ? s_ncs.counts[category] : 0;
}

// The index runs on across lists: with lists of 3 and 5 entries, index 4 is entry 1 of the second.
// The raw pointer is returned, so it may be null despite success, and for a dvar list it is the
// record, not text.
bool NetConstStrings_GetString(uint32_t category, uint32_t index, const void** entry) {
  *entry = nullptr;
  if (category >= NCS_CATEGORY_COUNT) return false;
  uint32_t base = 0;
  for (const NetConstStringNode* node = s_ncs.heads[category]; node; node = node->next) {
    if (index < base + node->list->count) {
      *entry = node->list->entries[index - base];
      return true;
    }
    base += node->list->count;
  }
  return false;
}

// Case-sensitive search from the head, so the first of several equal strings wins. The result is a
// position within the category, not a configstring index, and 0 is also a valid position, so
// callers must check the return value.
bool NetConstStrings_GetIndex(uint32_t category, const char* text, int* index) {
  *index = 0;
  if (category >= NCS_CATEGORY_COUNT || !text) return false;
  int base = 0;
  for (const NetConstStringNode* node = s_ncs.heads[category]; node; node = node->next) {
    for (uint32_t i = 0; i < node->list->count; i++) {
      if (strcmp(EntryText(node, i), text) == 0) {
        *index = base + static_cast<int>(i);
        return true;
      }
    }
    base += static_cast<int>(node->list->count);
  }
  return false;
}

bool NetConstStrings_GetAnimClassIndex(const char* text, int* index) {
  return NetConstStrings_GetIndex(NCS_CATEGORY_ANIMCLASS, text, index);
}

bool NetConstStrings_IsConfigstringConst(int index) {
  return index >= 0 && index < NCS_CONFIGSTRING_COUNT && s_ncs.configstringCategory[index] < NCS_CATEGORY_COUNT;
}

bool NetConstStrings_IsConfigstringOverridable(int index) {
  return index >= 0 && index < NCS_CONFIGSTRING_COUNT &&
         s_ncs.configstringCategory[index] == NCS_CATEGORY_ZELINFOVALUE_DVAR;
}

const char* NetConstStrings_GetConfigstringText(int index) {
  if (!NetConstStrings_IsConfigstringConst(index)) return nullptr;
  const uint32_t category = s_ncs.configstringCategory[index];
  // Cannot go below zero, since marks start at the category's first configstring. In row 3 index
  // 2270 gives position 5; after a first list of 4 entries that is entry 1 of the next.
  uint32_t position = static_cast<uint32_t>(index - FirstConfigstring(category));
  for (const NetConstStringNode* node = s_ncs.heads[category]; node; node = node->next) {
    if (position < node->list->count) return EntryText(node, position);
    position -= node->list->count;
  }
  return nullptr;
}

void NetConstStrings_ForEachConfigstring(NetConstStringsCallback callback, void* context) {
  ForEachConfigstringMatching(nullptr, callback, context);
}

void NetConstStrings_ForEachConfigstringInZone(const char* zoneFilter, NetConstStringsCallback callback,
                                               void* context) {
  // Null is replaced because the shared helper takes it as "no filter" and would then visit
  // nameless lists too.
  ForEachConfigstringMatching(zoneFilter ? zoneFilter : "", callback, context);
}

void NetConstStrings_ForEachModel(bool runtimeOnly, NetConstStringsCallback callback, void* context) {
  ForEachByKind(NCS_CATEGORY_XMODEL, FirstConfigstring(NCS_CATEGORY_XMODEL), runtimeOnly, callback, context);
}

void NetConstStrings_ForEachShock(bool runtimeOnly, NetConstStringsCallback callback, void* context) {
  ForEachByKind(NCS_CATEGORY_SHOCK, FirstConfigstring(NCS_CATEGORY_SHOCK), runtimeOnly, callback, context);
}

void NetConstStrings_ForEachWeapon(bool runtimeOnly, NetConstStringsCallback callback, void* context) {
  ForEachByKind(NCS_CATEGORY_WEAPON, FirstConfigstring(NCS_CATEGORY_WEAPON), runtimeOnly, callback, context);
}

// Vehicles are reported in chain order, without the passes by kind used for models, shocks and
// weapons.
void NetConstStrings_ForEachVehicle(NetConstStringsCallback callback, void* context) {
  WalkCategory(NCS_CATEGORY_VEHICLE, FirstConfigstring(NCS_CATEGORY_VEHICLE),
               [&](const NetConstStringNode* node, int index) { CallForList(node, index, callback, context); });
}

// Must be run again after lists are added or the registry is reset, as the table is not updated by
// itself. The position also advances past names the database does not know, which keeps it in step
// with NetConstStrings_GetSoundName. If two entries resolve to the same sound, the later one wins.
void NetConstStrings_BuildSoundIndices() {
  std::memset(s_ncs.soundIndices, 0, sizeof(s_ncs.soundIndices));
  int position = 0;
  for (const NetConstStringNode* node = s_ncs.heads[NCS_CATEGORY_SOUND]; node; node = node->next) {
    for (uint32_t i = 0; i < node->list->count; i++, position++) {
      uint16_t number;
      // The last test stops a position too large for 16 bits from wrapping to a wrong index.
      if (DB_GetSoundIndexByName(EntryText(node, i), &number) && number < NCS_SOUND_INDEX_COUNT &&
          NCS_FIRST_SOUND_INDEX + position <= UINT16_MAX) {
        s_ncs.soundIndices[number] = static_cast<uint16_t>(NCS_FIRST_SOUND_INDEX + position);
      }
    }
  }
}

bool NetConstStrings_GetSoundIndex(const char* aliasName, uint16_t* index) {
  *index = 0;
  uint16_t number;
  if (!aliasName || !DB_GetSoundIndexByName(aliasName, &number)) return false;
  if (number >= NCS_SOUND_INDEX_COUNT || s_ncs.soundIndices[number] < NCS_FIRST_SOUND_INDEX) return false;
  *index = s_ncs.soundIndices[number];
  return true;
}

// Goes straight to the entry's position in the chain, so it works without the table from
// NetConstStrings_BuildSoundIndices. The check on the lower bound keeps the subtraction from
// wrapping.
bool NetConstStrings_GetSoundName(uint16_t index, const char** name) {
  *name = nullptr;
  if (index < NCS_FIRST_SOUND_INDEX) return false;
  const void* entry;
  if (!NetConstStrings_GetString(NCS_CATEGORY_SOUND, index - NCS_FIRST_SOUND_INDEX, &entry)) return false;
  *name = entry ? static_cast<const char*>(entry) : "";
  return true;
}

// Empties the registry before raising the error, so no partly matching strings remain for the next
// attempt.
void NetConstStrings_FailJoin() {
  NetConstStrings_Reset();
  Com_Error(ERR_DROP, "XBOXLIVE_CANTJOINSESSION");
  __builtin_unreachable();
}
