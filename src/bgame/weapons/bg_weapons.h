#pragma once
// The weapons of the running level, shared by the game logic and the client game: the table
// of weapon definitions, the attachment combinations and custom-weapon kits that weapon values
// index, the lookups by name and the link pass that ties weapons to each other.
//
// A WeaponValue: bits 0-7 the table index (0 the empty weapon "none"), bit 8 the model
// variant, bits 9-15 the camouflage, bits 16-21 the scope, bits 22-30 the combination.

#include <atomic>
#include <cstdint>

#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_def.h"

// Entry 0 and at most 199 registered weapons.
constexpr uint32_t MAX_WEAPONS = 200;
constexpr uint32_t MAX_ATTACHMENT_COMBOS = 512;
constexpr uint32_t MAX_CUSTOM_WEAPON_KITS = 512;
constexpr int MAX_ATTACHMENTS_PER_COMBO = 4;
constexpr int CUSTOM_WEAPON_KIT_NAME_SIZE = 32;
constexpr int WEAPON_NAME_CACHE_SIZE = 64;
constexpr int WEAPON_NAME_CACHE_NAME_SIZE = 224;

constexpr uint32_t WEAPON_VALUE_COMBO_MASK = 0x7FC00000;
// weapFlags bits read here.
constexpr uint32_t WEAPFLAG_OFFHAND_ACTIVE = 0x2;
constexpr uint32_t WEAPFLAG_ALT_MODE = 0x4000;

inline uint32_t BG_GetWeaponIndex(WeaponValue value) { return value & 0xFF; }
inline uint32_t BG_GetWeaponVariantBit(WeaponValue value) { return (value >> 8) & 1; }
inline uint32_t BG_GetWeaponCamo(WeaponValue value) { return (value >> 9) & 0x7F; }
inline uint32_t BG_GetWeaponScope(WeaponValue value) { return (value >> 16) & 63; }
inline uint32_t BG_GetWeaponComboIndex(WeaponValue value) { return (value >> 22) & 0x1FF; }
inline bool BG_WeaponHasCombo(WeaponValue value) { return (value & WEAPON_VALUE_COMBO_MASK) != 0; }
inline WeaponValue BG_MakeWeaponValue(uint32_t index, uint32_t camo, uint32_t scope,
                                      uint32_t combo) {
  return (index & 0xFF) | (camo & 0x7F) << 9 | (scope & 63) << 16 | (combo & 0x1FF) << 22;
}

struct AttachmentCombo {
  const AttachmentDef* attachments[MAX_ATTACHMENTS_PER_COMBO];
  int32_t count;
  // For a custom weapon: bits 0-7 the weapon, bits 22-30 its CustomWeaponKit; 0 otherwise.
  WeaponValue customWeapon;
  uint32_t emblem;
};

struct CustomWeaponKit {
  char kitName[CUSTOM_WEAPON_KIT_NAME_SIZE];
  char furnitureName[CUSTOM_WEAPON_KIT_NAME_SIZE];
};

// The full-name cache of the game's weapon lookup: a ring of names with their values.
struct WeaponNameCache {
  struct Record {
    WeaponValue value;
    char name[WEAPON_NAME_CACHE_NAME_SIZE];
  };
  Record records[WEAPON_NAME_CACHE_SIZE];
  uint32_t hashes[WEAPON_NAME_CACHE_SIZE];
  int ringPosition;
  int lastHit;
  std::atomic<int32_t> busy;  // a try-lock: a thread that finds it taken skips the cache
};

using BGWeaponRegisteredFn = void (*)(uint32_t index);
using BGComboCreatedFn = void (*)(uint32_t combo, const char* name);

// h = 5381, then h = h * 33 ^ tolower(c) over every byte including the terminator.
uint32_t BG_HashWeaponName(const char* name);

// Table and registration.
void BG_LoadWeaponDefs(bool keepCombos);
void BG_ClearWeaponTable();
// Empty and ready for registration again: the entry 0 "none" only (combinations stay with keep).
void BG_InitWeaponTable(bool keepCombos);
// True while the table holds no level's weapons.
bool BG_WeaponTableEmpty();
// Who filled the table: the game logic or the client game, one process sharing one table.
constexpr uint32_t BG_WEAPON_TABLE_OWNER_GAME = 1;
constexpr uint32_t BG_WEAPON_TABLE_OWNER_CLIENT_GAME = 2;
void BG_SetWeaponTableOwner(uint32_t owner);
uint32_t BG_GetWeaponTableOwner();
// Empties the table when that owner filled it; otherwise nothing.
void BG_ReleaseWeaponTable(uint32_t owner);
uint32_t BG_GetOrRegisterWeaponIndex(const char* name, BGWeaponRegisteredFn onRegistered);
uint32_t BG_SetupWeaponDef(WeaponDef* def, BGWeaponRegisteredFn onRegistered, bool skipAltWeapon);
void BG_LinkAllWeapons();
uint32_t BG_FindWeaponIndexForName(const char* baseName);
uint32_t BG_GetNumWeapons();  // the registered count + 1
uint32_t BG_GetNumAttachmentCombos();
// The definition of an index; an index that names no registered entry reads as "none".
WeaponDef* BG_GetWeaponDef(uint32_t index);
// The definition that serves a mode: the alternate weapon's in alternate mode when the weapon
// has one; an under-barrel mode keeps the own definition.
WeaponDef* BG_GetWeaponDefForMode(WeaponValue value, bool altMode);
WeaponValue BG_GetPlayerActiveWeapon(const PlayerState* ps);
void BG_SetDefaultWeaponIndex(uint32_t index);
uint32_t BG_GetDefaultWeaponIndex();
// The well-known weapons, 0 while absent.
uint32_t BG_GetFragGrenadeShortWeaponIndex();
uint32_t BG_GetC4WeaponIndex();
uint32_t BG_GetClaymoreWeaponIndex();

// Combinations and kits.
void BG_ResetAttachmentCombos();
uint32_t BG_AddAttachmentCombo(const char* name, int count,
                               const AttachmentDef* const* attachments);
uint32_t BG_FindAttachmentComboByName(const char* name);
uint32_t BG_AddCustomWeaponKit(const char* kitName, const char* furnitureName);
uint32_t BG_FindCustomWeaponKit(const char* kitName, const char* furnitureName);
// The record of a combination index; an index at or beyond the count reads entry 0.
const AttachmentCombo* BG_GetAttachmentCombo(uint32_t combo);
int BG_GetWeaponAttachments(WeaponValue value, const AttachmentDef** out);
const AttachmentDef* BG_GetWeaponAttachmentOfType(WeaponValue value, uint32_t type);
bool BG_SameAttachmentCombo(WeaponValue a, WeaponValue b);
uint32_t BG_GetWeaponEmblem(WeaponValue value);
uint32_t BG_GetComboCustomKitIndex(uint32_t combo);
const char* BG_GetCustomWeaponKitName(WeaponValue value);
const char* BG_GetCustomWeaponFurnitureName(WeaponValue value);
bool BG_HasCustomWeaponSecondKit(WeaponValue value);
bool BG_IsCustomWeaponCombo(uint32_t combo);
const CustomWeaponKit* BG_GetCustomWeaponKit(uint32_t kitIndex);
// Makes a new combination a custom weapon's: the weapon with its kit record in bits 22-30.
void BG_SetComboCustomWeapon(uint32_t combo, WeaponValue customWeapon, uint32_t emblem);

// Scope, models and names.
XModel* BG_GetWeaponScopeEntry(WeaponValue value, const WeaponDef* def);
void BG_GetWeaponModelVariant(WeaponValue value, bool altMode, bool* outVariant, uint32_t* outCamo,
                              uint32_t* outEmblem);
void BG_GetWeaponWorldModelVariant(WeaponValue value, bool altMode, bool* outVariant,
                                   uint32_t* outCamo, uint32_t* outEmblem);
bool BG_GetWeaponDefModelVariant(const WeaponDef* def, WeaponValue value);
bool BG_GetWeaponDefGunModelVariant(const WeaponDef* def, WeaponValue value);
void BG_GetWeaponBaseName(uint32_t index, char* out, int outSize);

// The full-name cache.
bool BG_LookupWeaponNameCache(const char* name, WeaponValue* outValue);
void BG_StoreWeaponNameCache(const char* name, WeaponValue value);

// The combination and kit tables' lock, for the name routines that search them.
void BG_LockAttachmentCombosRead();
void BG_UnlockAttachmentCombosRead();
