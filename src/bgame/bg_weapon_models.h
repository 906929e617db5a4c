#pragma once
// Weapon values and the models of a weapon, as the transient synchronisation names them.

#include <cstdint>

struct AttachmentDef;

// A weapon index (bits 0-7), camouflage (bits 9-15) and attachment combination (bits 22-30).
using WeaponValue = uint32_t;

// Not built yet: the number of attachment combinations (the limit of bits 22-30 of a value).
int BG_GetAttachmentComboCount();
// Not built yet: the attachment records of the weapon value; returns their count.
int BG_GetWeaponAttachmentList(WeaponValue weaponValue, int altMode, const AttachmentDef** out);
// Not built yet: the world and view models of an attachment record (their first entries), or null.
const void* BG_GetAttachmentWorldModel(const AttachmentDef* attachment);
const void* BG_GetAttachmentViewModel(const AttachmentDef* attachment);
// Not built yet: the weapon's view model 0 or world model 0 (a model record named by its first
// field), or null.
const void* BG_GetWeaponGunModel(WeaponValue weaponValue, int altMode, int index);
const void* BG_GetWeaponWorldModel(WeaponValue weaponValue, int altMode, int index);
// Not built yet: whether the weapon is a custom weapon with a second kit.
bool BG_HasCustomWeaponSecondKit(WeaponValue weaponValue);
// Not built yet: the local player's current camouflage (7 bits).
uint32_t BG_GetCurrentCamo();
// Not built yet: whether bots or agents may run.
bool BG_BotsEnabled();
