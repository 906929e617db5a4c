#pragma once
// Weapon information by name for scripts, and the ammunition of players and weapon items.

#include <cstdint>

struct AttachmentDef;

// Stored offsets of the definition fields that only scripts read (unused bytes of the record;
// attachment overrides name them by these keys): the two script booleans, the script integer,
// the three definition flags and the attachment-overridable boolean.
constexpr int WEAPON_KEY_SCRIPT_BOOL_A = 3529;
constexpr int WEAPON_KEY_SCRIPT_BOOL_B = 3530;
constexpr int WEAPON_KEY_DEF_FLAG_A = 3531;
constexpr int WEAPON_KEY_DEF_FLAG_B = 3532;
constexpr int WEAPON_KEY_DEF_FLAG_C = 3535;
constexpr int WEAPON_KEY_ATTACHMENT_BOOL = 3536;
constexpr int WEAPON_KEY_SCRIPT_INT = 3580;

// The attachment's script flag byte: listed by the flagged-only query, left out of the names
// unless all are asked for.
bool G_AttachmentScriptFlag(const AttachmentDef* def);

void GScr_GetWeaponAttachments();
void GScr_GetWeaponSupportedAttachments();
void GScr_GetWeaponCamoName();
void GScr_GetWeaponScopeName();
void GScr_GetWeaponModels();
void GScr_GetWeaponFlashTag();
void GScr_WeaponClipSize();
void GScr_WeaponAmmoCapacity();
void GScr_WeaponIsAuto();
void GScr_WeaponIsSemiAuto();
void GScr_WeaponBurstCount();
void GScr_WeaponBoolSettingB();
void GScr_WeaponBoolSettingA();
void GScr_WeaponIntSetting();
void GScr_WeaponType();
void GScr_WeaponClass();
void GScr_WeaponInventoryType();
void GScr_WeaponAltWeapon();
void GScr_WeaponFireTime();
void GScr_GetAmmoCount(uint32_t entref, uint32_t);
void GScr_ItemWeaponSetAmmo(uint32_t entref, uint32_t);
void GScr_ApplyWeaponHideParts(uint32_t entref, uint32_t);
void GScr_GetWeaponHitLocMultiplier(uint32_t entref, uint32_t);
void GScr_WeaponIsClipOnly();
void GScr_WeaponDefFlagA();
void GScr_WeaponDefFlagB();
void GScr_WeaponDefFlagC();
void GScr_WeaponAttachmentBoolField();
void GScr_WeaponIsSilenced();
void GScr_GetWeaponWorldModelName();
void GScr_GetWeaponDisplayName();
void GScr_GetWeaponBaseName();
void GScr_GetWeaponAttachmentNames();
void GScr_GetEntityWeaponName();
