#pragma once
// The localized display name of a weapon, as the client game shows it.

#include "bgame/bg_state.h"

struct AttachmentDef;
struct Material;

constexpr int CG_WEAPON_NAME_SLOTS = 256;      // by 8-bit weapon index
constexpr int CG_ATTACHMENT_NAME_SLOTS = 128;  // in the asset database's order

// The localized name of a weapon (its alternate weapon's in alternate mode) as prepared at level
// start; null before, or for an index without one.
const char* CG_GetLocalizedWeaponName(WeaponValue weapon, bool alt);
// An attachment's localized name; one the level's list lacks shows its own name; null for one
// that shows none.
const char* CG_GetLocalizedAttachmentName(const AttachmentDef* attachment);
// A weapon index's HUD icon (the definition's first icon, else its second).
Material* CG_GetWeaponNameIcon(uint32_t weaponIndex);
// The localized "WEAPON_CUSTOM_ATTACHMENT" text.
const char* CG_GetCustomAttachmentText();
// An attachment's number in the level's list (from 1), 0 when it is not listed.
int CG_GetAttachmentNumber(const AttachmentDef* attachment);
// While the client is active: the players the client game draws are built again at the next
// snapshot, so that their weapon emblems follow the profile's setting.
void CG_RefreshWeaponEmblems(int localClient);
// The localized names and icons of the weapons, the custom-attachment text and the attachments'
// names, at level start and after configstring changes; the attachments alone; and forgetting
// them at level end.
void CG_InitWeaponNames();
void CG_InitAttachmentNames();
void CG_ClearWeaponNames();
