/*
 * Keeps lists of 32-bit entries, each packing a key, a reference count and a send state, and
 * converts weapon values to and from such keys. Lists must be bound to a store by an init function
 * before use, and they own no memory, since their entries point into the caller's array. Adding
 * and removing references both go through DB_StreamSlotListFind, so the loose weapon match applies
 * to both. The limits per category come from one constant table indexed by category number.
 */
#include "database/db_stream_slots.h"

#include <cstring>

#include "bgame/weapons/bg_weapons.h"
#include "core/text/q_string.h"

namespace {

// Row order must follow the DB_STREAM_SLOT_ constants, which index this table. The capacities add
// up to DB_STREAM_SLOT_CLIENT_ENTRIES: 18 + 18 + 18 + 52 + 4 + 6 = 116.
const StreamSlotCategory s_categories[DB_STREAM_SLOT_CATEGORY_COUNT] = {
    {"mp_char_shirt", 18, 5, 6, 64},
    {"mp_char_head", 18, 5, 6, 64},
    {"mp_char_gloves", 18, 5, 5, 32},
    {"mp_worldweap", 52, 6, 18, DB_STREAM_WEAPON_KEY_LARGEST},
    {"mp_viewarm", 4, 3, 11, 161},
    {"mp_viewweap", 6, 3, 18, DB_STREAM_WEAPON_KEY_LARGEST},
};

bool DB_IsWeaponCategory(int category) {
  return category == DB_STREAM_SLOT_WORLD_WEAPON || category == DB_STREAM_SLOT_VIEW_WEAPON;
}

uint32_t DB_WeaponKeyIndex(uint32_t key) { return key & 0xFF; }
uint32_t DB_WeaponKeyCombo(uint32_t key) { return key >> 8 & 0x1FF; }
uint32_t DB_WeaponKeyCamoBit(uint32_t key) { return key >> 17 & 1; }

}  // namespace

int DB_GetStreamSlotCategory(const char* name) {
  for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) {
    if (name && strcmp(name, s_categories[category].name) == 0) return category;
  }
  return DB_STREAM_SLOT_NONE;
}

const StreamSlotCategory* DB_GetStreamSlotCategoryInfo(int category) {
  return category >= 0 && category < DB_STREAM_SLOT_CATEGORY_COUNT ? &s_categories[category] : nullptr;
}

// These three index the table unchecked, so the category must be 0-5; DB_GetStreamSlotCategoryInfo
// accepts any number and gives null outside that range.
int DB_GetStreamSlotKeyBits(int category) { return s_categories[category].keyBits; }
int DB_GetStreamSlotCountBits(int category) { return s_categories[category].countBits; }
uint32_t DB_GetStreamSlotLargestKey(int category) { return s_categories[category].largestKey; }

int DB_GetStreamSlotCustomizationCategory(int category) {
  return category >= 0 && category < DB_STREAM_SLOT_COSTUME_CATEGORIES ? category + 1 : 0;
}

void DB_StreamSlotListInit(StreamSlotList* list, uint16_t capacity, uint32_t* store) {
  list->count = 0;
  list->capacity = capacity;
  list->entries = store;
}

void DB_StreamSlotListsInit(StreamSlotList* lists, uint32_t* store) {
  uint32_t at = 0;
  for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) {
    // The lists are consecutive slices of one store, starting at 0, 18, 36, 54, 106 and 110, so
    // the store needs room for 116 entries.
    DB_StreamSlotListInit(&lists[category], s_categories[category].capacity, store + at);
    at += s_categories[category].capacity;
  }
}

void DB_StreamSlotListClear(StreamSlotList* list) { list->count = 0; }

void DB_StreamSlotListCopy(const StreamSlotList* source, StreamSlotList* destination) {
  const uint16_t count = source->count < destination->capacity ? source->count : destination->capacity;
  // Whole entries are copied, reference counts and states included; memmove allows both lists to
  // share memory.
  memmove(destination->entries, source->entries, count * sizeof(uint32_t));
  destination->count = count;
}

bool DB_WeaponKeysMatchLoosely(uint32_t a, uint32_t b) {
  if (a == b) return true;
  if (DB_WeaponKeyIndex(a) != DB_WeaponKeyIndex(b) || DB_WeaponKeyCamoBit(a) != DB_WeaponKeyCamoBit(b)) return false;
  const uint32_t kit = BG_GetComboCustomKitIndex(DB_WeaponKeyCombo(a));
  // Kit 0 never matches, so two different combinations without a kit stay separate assets.
  return kit != 0 && kit == BG_GetComboCustomKitIndex(DB_WeaponKeyCombo(b));
}

int DB_StreamSlotListFind(const StreamSlotList* list, int category, uint32_t key) {
  key &= DB_STREAM_SLOT_KEY_MASK;
  for (int i = 0; i < list->count; i++) {
    if (DB_StreamSlotKey(list->entries[i]) == key) return i;
  }
  if (!DB_IsWeaponCategory(category)) return -1;
  // The loose search runs second so that an exact entry wins even when a loose match stands
  // earlier in the list.
  for (int i = 0; i < list->count; i++) {
    if (DB_WeaponKeysMatchLoosely(DB_StreamSlotKey(list->entries[i]), key)) return i;
  }
  return -1;
}

bool DB_StreamSlotListAddRef(StreamSlotList* list, int category, uint32_t key) {
  const int at = DB_StreamSlotListFind(list, category, key);
  if (at >= 0) {
    uint32_t& entry = list->entries[at];
    const uint32_t refs = (DB_StreamSlotRefs(entry) + 1) & DB_STREAM_SLOT_REF_MASK;
    // Just the reference bits change: the entry keeps its state and its own key, which after a
    // loose match can differ from the key passed in.
    entry = (entry & ~(DB_STREAM_SLOT_REF_MASK << DB_STREAM_SLOT_REF_SHIFT)) | refs << DB_STREAM_SLOT_REF_SHIFT;
    return true;
  }
  if (list->count >= list->capacity) return false;
  list->entries[list->count++] = (key & DB_STREAM_SLOT_KEY_MASK) | 1u << DB_STREAM_SLOT_REF_SHIFT;
  return true;
}

void DB_StreamSlotListRemoveRef(StreamSlotList* list, int category, uint32_t key) {
  const int at = DB_StreamSlotListFind(list, category, key);
  if (at < 0) return;
  uint32_t& entry = list->entries[at];
  const uint32_t refs = (DB_StreamSlotRefs(entry) - 1) & DB_STREAM_SLOT_REF_MASK;
  entry = (entry & ~(DB_STREAM_SLOT_REF_MASK << DB_STREAM_SLOT_REF_SHIFT)) | refs << DB_STREAM_SLOT_REF_SHIFT;
  if (refs) return;
  // Closing the gap keeps the order of the rest but shifts later indexes, so results of earlier
  // finds no longer hold.
  memmove(&list->entries[at], &list->entries[at + 1], (list->count - at - 1) * sizeof(uint32_t));
  list->count--;
}

uint32_t DB_WeaponValueToKey(uint32_t weaponValue, const int8_t* camoTable) {
  const uint32_t camo = BG_GetWeaponCamo(weaponValue);
  // Camouflage numbers start at 1 and the table at 0; camouflage 0 or a null table leaves bit 17
  // clear.
  const bool camoStreams = camo != 0 && camoTable && camoTable[camo - 1] >= 0;
  return BG_GetWeaponIndex(weaponValue) | (weaponValue >> 22 & 0x1FF) << 8 | (camoStreams ? 1u << 17 : 0);
}

uint32_t DB_WeaponKeyToValue(uint32_t key, uint32_t currentCamo) {
  // The key holds one camouflage bit, so the number itself must come from the caller. Key 0x20305
  // (weapon 5, combination 3, bit 17 set) with camouflage 4 gives 0xC00805.
  const uint32_t camo = DB_WeaponKeyCamoBit(key) ? currentCamo & 0x7F : 0;
  return DB_WeaponKeyIndex(key) | camo << 9 | DB_WeaponKeyCombo(key) << 22;
}
