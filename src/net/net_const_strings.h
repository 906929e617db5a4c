#pragma once
// Network constant strings: per-category lists of strings that the level's zones carry and
// that server and client number alike, so that configstrings in a constant range are resolved
// locally and a string can travel as a small index. A running CRC-32 over the loaded strings
// lets both sides check that they loaded the same data.

#include <cstddef>
#include <cstdint>

// A list of one category: a netconststrings asset as the zones store it, or a list the
// configuration variables build at run time (whose entries for categories 24 and 26 are the
// variables' records, shown as their hash text).
struct NetConstStringList {
  const char* name;
  uint32_t category;
  uint32_t kind;
  uint32_t count;
  const void* const* entries;
};
static_assert(sizeof(NetConstStringList) == 32);
static_assert(__builtin_offsetof(NetConstStringList, category) == 8);
static_assert(__builtin_offsetof(NetConstStringList, count) == 16);
static_assert(__builtin_offsetof(NetConstStringList, entries) == 24);

constexpr uint32_t NCS_CATEGORY_XMODEL = 0;
constexpr uint32_t NCS_CATEGORY_RUMBLE = 2;
constexpr uint32_t NCS_CATEGORY_VEHICLE = 3;
constexpr uint32_t NCS_CATEGORY_SOUND = 6;
constexpr uint32_t NCS_CATEGORY_SHOCK = 9;
constexpr uint32_t NCS_CATEGORY_CLIENT_TAGS = 11;
constexpr uint32_t NCS_CATEGORY_WEAPON = 16;
constexpr uint32_t NCS_CATEGORY_FX_TAGS = 20;
constexpr uint32_t NCS_CATEGORY_ANIMCLASS = 21;
constexpr uint32_t NCS_CATEGORY_LUI = 22;
// The configuration variables' categories: server-info names, their values, every networked
// variable.
constexpr uint32_t NCS_CATEGORY_ZELINFO_DVAR = 24;
constexpr uint32_t NCS_CATEGORY_ZELINFOVALUE_DVAR = 25;
constexpr uint32_t NCS_CATEGORY_NETWORK_DVAR = 26;
constexpr uint32_t NCS_KIND_RUNTIME = 2;
// Categories with a precache name and a level asset each.
constexpr int NCS_ASSET_CATEGORY_COUNT = 24;
constexpr int NCS_CATEGORY_COUNT = 27;
constexpr int NCS_MAX_LISTS = 128;
constexpr int NCS_CONFIGSTRING_COUNT = 4977;
constexpr uint8_t NCS_NO_CATEGORY = 0xFF;
constexpr int NCS_SOUND_INDEX_COUNT = 16000;
constexpr uint16_t NCS_FIRST_SOUND_INDEX = 512;

// A category's fixed description; range count 0 is no configstring range.
struct NetConstStringCategory {
  const char* precacheName;  // "" none
  const char* shortName;     // names its level asset "ncs_<short>_level"
  uint32_t assetType;
  uint16_t firstConfigstring;
  uint16_t configstringCount;
};
const NetConstStringCategory* NetConstStrings_GetCategory(uint32_t category);

using NetConstStringsCallback = void (*)(int configstring, const char* text, void* context);

// A full load (null filter) or the level's further zone assets whose names contain the filter.
// Failures reset everything and are drop errors.
void NetConstStrings_Load(const char* zoneFilter);
void NetConstStrings_Reset();
bool NetConstStrings_IsLoaded();
// Tests: the lists added by hand count as a finished load.
void NetConstStrings_SetLoadedForTest(bool loaded);
uint32_t NetConstStrings_GetChecksum();
int NetConstStrings_GetCount(uint32_t category);
// Links a list into its category (at the front during a full load); false when the category
// would overflow its range or no list node is left. The configuration variables' lists come
// this way while a full load runs.
bool NetConstStrings_AddList(const NetConstStringList* list);
// The entry at a position of the category's lists in order; false and null when out of range.
bool NetConstStrings_GetString(uint32_t category, uint32_t index, const void** entry);
bool NetConstStrings_GetIndex(uint32_t category, const char* text, int* index);
bool NetConstStrings_GetAnimClassIndex(const char* text, int* index);

bool NetConstStrings_IsConfigstringConst(int index);
bool NetConstStrings_IsConfigstringOverridable(int index);
// Null for an index that is not constant. The hash text of categories 24 and 26 lives in a
// temporary buffer, as do the texts those categories hand to the callbacks below.
const char* NetConstStrings_GetConfigstringText(int index);
void NetConstStrings_ForEachConfigstring(NetConstStringsCallback callback, void* context);
void NetConstStrings_ForEachConfigstringInZone(const char* zoneFilter, NetConstStringsCallback callback,
                                               void* context);
// runtimeOnly visits the lists of kind 2; otherwise kind 1, then kind 0.
void NetConstStrings_ForEachModel(bool runtimeOnly, NetConstStringsCallback callback, void* context);
void NetConstStrings_ForEachShock(bool runtimeOnly, NetConstStringsCallback callback, void* context);
void NetConstStrings_ForEachWeapon(bool runtimeOnly, NetConstStringsCallback callback, void* context);
void NetConstStrings_ForEachVehicle(NetConstStringsCallback callback, void* context);

void NetConstStrings_BuildSoundIndices();
bool NetConstStrings_GetSoundIndex(const char* aliasName, uint16_t* index);
bool NetConstStrings_GetSoundName(uint16_t index, const char** name);
// Resets and drops the join: received configstrings conflict with the constant ones.
[[noreturn]] void NetConstStrings_FailJoin();

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(NetConstStringList, name) == 0);
