#include "bgame/bg_weapon_models.h"

// Not built yet: no weapon table; no weapon has models and no bot runs.
int BG_GetAttachmentComboCount() { return 0; }
int BG_GetWeaponAttachmentList(WeaponValue, int, const AttachmentDef**) { return 0; }
const void* BG_GetAttachmentWorldModel(const AttachmentDef*) { return nullptr; }
const void* BG_GetAttachmentViewModel(const AttachmentDef*) { return nullptr; }
const void* BG_GetWeaponGunModel(WeaponValue, int, int) { return nullptr; }
const void* BG_GetWeaponWorldModel(WeaponValue, int, int) { return nullptr; }
bool BG_HasCustomWeaponSecondKit(WeaponValue) { return false; }
uint32_t BG_GetCurrentCamo() { return 0; }
bool BG_BotsEnabled() { return false; }
