#pragma once
// Perks: named abilities a player holds for a life, identified by their index in a fixed name
// table and held in a player state as four 32-bit words. Display data comes from
// "mp/perktable.csv"; tuning settings give the numbers that perks change.

#include <cstdint>

constexpr int PERK_COUNT = 102;
constexpr int PERK_UNKNOWN = PERK_COUNT;
constexpr int PERK_WORD_COUNT = 4;
constexpr int PERK_SLOT_COUNT = 9;
constexpr const char* PERK_TABLE = "mp/perktable.csv";

// The perks the shared rules test, by index.
constexpr int PERK_BULLETACCURACY = 0;
constexpr int PERK_FASTRELOAD = 1;
constexpr int PERK_ROF = 2;
constexpr int PERK_LONGERSPRINT = 4;
constexpr int PERK_EXTENDEDMAGS = 12;
constexpr int PERK_EXTENDEDMELEE = 18;
constexpr int PERK_EXTRATACTICAL = 21;
constexpr int PERK_EXTRALETHAL = 22;
constexpr int PERK_LONGERRANGE = 38;
constexpr int PERK_FASTERMELEE = 39;
constexpr int PERK_EMPIMMUNE = 63;
constexpr int PERK_RADARJUGGERNAUT = 70;
constexpr int PERK_BALLCARRIER = 96;

// Perk settings, by name hash.
constexpr uint32_t PERK_DVAR_BULLET_ACCURACY = 0xE48E7811;
constexpr uint32_t PERK_DVAR_FAST_RELOAD = 0x4A988E39;
constexpr uint32_t PERK_DVAR_RATE_OF_FIRE = 0x8E202082;
constexpr uint32_t PERK_DVAR_EXTRA_LETHAL = 0x12C240A4;
constexpr uint32_t PERK_DVAR_EXTRA_TACTICAL = 0x2E194479;
constexpr uint32_t PERK_DVAR_EXTENDED_MAGS_RIFLE = 0x7530B675;  // also the sniper class
constexpr uint32_t PERK_DVAR_EXTENDED_MAGS_MG = 0x403A3A33;
constexpr uint32_t PERK_DVAR_EXTENDED_MAGS_SMG = 0xB0B22D88;
constexpr uint32_t PERK_DVAR_EXTENDED_MAGS_SPREAD = 0xDFB19600;
constexpr uint32_t PERK_DVAR_EXTENDED_MAGS_PISTOL = 0x8CB6B03C;

inline bool BG_HasPerk(const uint32_t* perks, int perk) {
  return perks && perk >= 0 && perk < PERK_COUNT && (perks[perk >> 5] >> (perk & 31)) & 1;
}
inline void BG_SetPerk(uint32_t* perks, int perk) {
  if (perk >= 0 && perk < PERK_COUNT) perks[perk >> 5] |= 1u << (perk & 31);
}
inline void BG_ClearPerk(uint32_t* perks, int perk) {
  if (perk >= 0 && perk < PERK_COUNT) perks[perk >> 5] &= ~(1u << (perk & 31));
}

// Case-insensitive; PERK_UNKNOWN for an unknown or null name.
int BG_GetPerkIndexForName(const char* name);
const char* BG_GetPerkName(int index);
// The table's number of a perk; a number cell that is not a number is a drop error naming the
// table and the row.
bool BG_GetPerkNumberForName(const char* name, int* number);
bool BG_GetPerkNameForNumber(int number, const char** name);
// 0..8, or PERK_SLOT_COUNT when not a slot name.
int BG_GetPerkSlotForName(const char* name);
const char* BG_GetPerkIcon(const char* name);
void BG_RegisterPerkSettings();
