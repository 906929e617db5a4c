#include "cgame/cg_weapon_display.h"

#include "bgame/bg_weapon_def.h"

// Not built yet: no localized names.
const char* CG_GetLocalizedWeaponName(WeaponValue, bool) { return nullptr; }

// Not built yet: an attachment shows under its own name.
const char* CG_GetLocalizedAttachmentName(const AttachmentDef* attachment) {
  return attachment && attachment->name && attachment->name[0] ? attachment->name : nullptr;
}

// Not built yet: no weapon names or icons are prepared.
void CG_InitWeaponNames() {}
