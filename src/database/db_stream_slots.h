#pragma once
// Streamed character and weapon slots: the six categories of per-client assets that clients load
// on demand as transient zones, the compact keys that name them and the lists of keys with their
// reference counts and send states that server and client share.

#include <cstdint>

constexpr int DB_STREAM_SLOT_CATEGORY_COUNT = 6;
constexpr int DB_STREAM_SLOT_NONE = 6;
constexpr int DB_STREAM_SLOT_SHIRT = 0;
constexpr int DB_STREAM_SLOT_HEAD = 1;
constexpr int DB_STREAM_SLOT_GLOVES = 2;
constexpr int DB_STREAM_SLOT_WORLD_WEAPON = 3;
constexpr int DB_STREAM_SLOT_VIEW_ARM = 4;
constexpr int DB_STREAM_SLOT_VIEW_WEAPON = 5;
constexpr int DB_STREAM_SLOT_COSTUME_CATEGORIES = 3;
// The capacities of the six lists together.
constexpr int DB_STREAM_SLOT_CLIENT_ENTRIES = 116;

// Entry: key in bits 0-23, a 6-bit reference count in 24-29, the state in 30-31.
constexpr uint32_t DB_STREAM_SLOT_KEY_MASK = 0xFFFFFF;
constexpr int DB_STREAM_SLOT_REF_SHIFT = 24;
constexpr uint32_t DB_STREAM_SLOT_REF_MASK = 0x3F;
constexpr int DB_STREAM_SLOT_STATE_SHIFT = 30;
constexpr uint32_t DB_STREAM_SLOT_STATE_NEW = 0;
constexpr uint32_t DB_STREAM_SLOT_STATE_SENT = 1;
constexpr uint32_t DB_STREAM_SLOT_STATE_ACKED = 2;

// Weapon keys: weapon index 0-7, attachment combination 8-16, camouflage bit 17.
constexpr uint32_t DB_STREAM_WEAPON_KEY_LARGEST = 0x3FFC7;
constexpr int DB_STREAM_CAMO_TABLE_SIZE = 127;

struct StreamSlotCategory {
  const char* name;
  uint16_t capacity;
  uint8_t countBits;
  uint8_t keyBits;
  uint32_t largestKey;
};

struct StreamSlotList {
  uint16_t count;
  uint16_t capacity;
  uint32_t* entries;
};

// 0-5 for the six category names, 6 for any other.
int DB_GetStreamSlotCategory(const char* name);
const StreamSlotCategory* DB_GetStreamSlotCategoryInfo(int category);
int DB_GetStreamSlotKeyBits(int category);
int DB_GetStreamSlotCountBits(int category);
uint32_t DB_GetStreamSlotLargestKey(int category);
// The customization category (1 shirt, 2 head, 3 gloves) of a costume category, else 0.
int DB_GetStreamSlotCustomizationCategory(int category);

inline uint32_t DB_StreamSlotKey(uint32_t entry) { return entry & DB_STREAM_SLOT_KEY_MASK; }
inline uint32_t DB_StreamSlotRefs(uint32_t entry) { return entry >> DB_STREAM_SLOT_REF_SHIFT & DB_STREAM_SLOT_REF_MASK; }
inline uint32_t DB_StreamSlotState(uint32_t entry) { return entry >> DB_STREAM_SLOT_STATE_SHIFT; }
inline uint32_t DB_StreamSlotWithState(uint32_t entry, uint32_t state) {
  return (entry & ~(3u << DB_STREAM_SLOT_STATE_SHIFT)) | state << DB_STREAM_SLOT_STATE_SHIFT;
}

void DB_StreamSlotListInit(StreamSlotList* list, uint16_t capacity, uint32_t* store);
// The six lists of a client's store, in category order.
void DB_StreamSlotListsInit(StreamSlotList* lists, uint32_t* store);
void DB_StreamSlotListClear(StreamSlotList* list);
// Count = min(source count, destination capacity).
void DB_StreamSlotListCopy(const StreamSlotList* source, StreamSlotList* destination);
// The index of the key (exact, or loose for the weapon categories), or -1.
int DB_StreamSlotListFind(const StreamSlotList* list, int category, uint32_t key);
// Add: a listed key gains a reference (within its 6 bits); a new one is appended with one
// reference in state 0 while there is room. False when the list was full.
bool DB_StreamSlotListAddRef(StreamSlotList* list, int category, uint32_t key);
// Remove: a reference less; the entry goes at 0.
void DB_StreamSlotListRemoveRef(StreamSlotList* list, int category, uint32_t key);

// Two weapon keys are the same asset: equal, or the same weapon and camouflage bit with
// combinations of the same non-zero custom-weapon kit.
bool DB_WeaponKeysMatchLoosely(uint32_t a, uint32_t b);
// camoTable: the game's 127 signed entries; entry camouflage - 1 non-negative sets bit 17.
uint32_t DB_WeaponValueToKey(uint32_t weaponValue, const int8_t* camoTable);
// currentCamo: the game's current camouflage value, used when bit 17 is set.
uint32_t DB_WeaponKeyToValue(uint32_t key, uint32_t currentCamo);
