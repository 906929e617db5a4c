#pragma once
// Weapons as the client game knows them: its weapon table checked against the server's weapon
// and custom-weapon configstrings, and the texts those configstrings expand to.

#include <cstdint>

constexpr int CG_CS_WEAPONS = 3945;  // + weapon index 1..199
constexpr int CG_CS_WEAPON_COUNT = 200;
constexpr int CG_CS_WEAPON_ATTACHMENTS = 4145;  // + attachment number
constexpr int CG_CS_WEAPON_ATTACHMENT_COUNT = 128;
constexpr int CG_CS_CUSTOM_WEAPONS = 4429;  // + custom weapon index 1..511
constexpr int CG_CS_CUSTOM_WEAPON_COUNT = 512;
constexpr int CG_CUSTOM_WEAPON_TEXT_SIZE = 128;

// The configstring as the client holds it: received text, else the level's constant text.
const char* CG_WeaponConfigstring(int localClient, int index);

// A weapon configstring names the weapon of index i on the server. A client game that filled
// the weapon table itself registers a weapon it does not know yet, so its table grows in the
// server's order; a different index is a drop error.
void CG_CheckWeaponIndex(int localClient, int weaponIndex);
void CG_CheckCustomWeaponIndex(int localClient, int customIndex);
// Weapons 1..199, then custom weapons 1..511.
void CG_CheckWeaponIndices(int localClient);

// "*3 7" -> "name3 name7" from the attachment configstrings; false unless the text starts
// with '*'. The output never passes size - 1 characters.
bool CG_AttachmentListText(int localClient, const char* text, char* out, int size);
// "#w a b n" -> "#weapon kit furniture n"; false unless the text starts with '#' and holds
// four numbers.
bool CG_WeaponBuildText(int localClient, const char* text, char* out, int size);
bool CG_ExpandCustomWeaponKit(int localClient, const char* text, char* out, int size);
