#include "cgame/cg_weapon_display.h"

// Not built yet: no localized names.
const char* CG_GetLocalizedWeaponName(WeaponValue, bool) { return nullptr; }

// Not built yet: no emblems are drawn.
void CG_RefreshWeaponEmblems(int) {}

// Not built yet: no weapon names or icons are prepared.
void CG_InitWeaponNames() {}
