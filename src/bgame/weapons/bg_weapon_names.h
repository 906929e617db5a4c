#pragma once
// Weapon names: the full name of a weapon value with its combination, camouflage and scope,
// the splitting helpers of the game's lookup by name, and the names of combinations with the
// routines that find, create, save and restore combinations by name.

#include <cstdint>

#include "bgame/weapons/bg_weapons.h"

struct MemFile;

// Callers pass 1024-byte buffers; every part of a name is bounded by the room left.
constexpr int BG_WEAPON_NAME_SIZE = 1024;
// Combination names as the saved table holds them.
constexpr int BG_COMBO_SAVE_NAME_SIZE = 128;

char* BG_GetWeaponNameEx(WeaponValue value, bool altName, char* out, int outSize);
char* BG_GetWeaponName(WeaponValue value, char* out, int outSize);
// Each attachment of the combination as separator + name, in ascending byte order of the
// names; returns the position of the terminator.
char* BG_BuildAttachmentComboName(uint32_t combo, char* out, int outSize, char separator);
bool BG_IsPrefixedWeaponName(const char* name);
// Copies the base name out of a full name and leaves the cursor on the first separator of
// the suffixes.
void BG_SplitWeaponBaseName(const char** cursor, char* out, int outSize, bool* outPrefixed);
char* BG_NextWeaponNameToken(const char** cursor, char* out, int outSize, bool underscoreSeparates);
bool BG_IsCustomWeaponComboName(const char* name);
// The key of a combination in the table: its attachment names joined by single spaces, or
// "#base kit furniture emblem" for a custom weapon.
void BG_GetAttachmentComboName(uint32_t combo, char* out, int outSize);

uint32_t BG_FindOrCreateAttachmentCombo(const char* name, BGComboCreatedFn onCreated);
uint32_t BG_FindOrCreateCustomWeaponCombo(WeaponValue weapon, const char* kitName,
                                          const char* furnitureName, uint32_t emblem,
                                          BGComboCreatedFn onCreated);
uint32_t BG_GetCustomWeaponComboFromName(const char* text, BGComboCreatedFn onCreated);

void BG_SaveAttachmentCombos(MemFile* file);
bool BG_RestoreAttachmentCombos(MemFile* file, BGComboCreatedFn onCreated);
