#pragma once
// The localized display name of a weapon, as the client game shows it.

#include "bgame/bg_state.h"

// Not built yet: null while the client game has no localized weapon names.
const char* CG_GetLocalizedWeaponName(WeaponValue weapon, bool alt);
struct AttachmentDef;
// Not built yet: an attachment's display name; null for one that shows none.
const char* CG_GetLocalizedAttachmentName(const AttachmentDef* attachment);
// While the client is active: the players the client game draws are built again at the next
// snapshot, so that their weapon emblems follow the profile's setting.
void CG_RefreshWeaponEmblems(int localClient);
// Not built yet: the localized names and icons of the weapons and attachments, at level start.
void CG_InitWeaponNames();
