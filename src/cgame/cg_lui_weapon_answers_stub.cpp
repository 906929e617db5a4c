#include "cgame/cg_lui_weapon_answers.h"

// Not built yet: the weapon definitions carry no greeble name and no signature shot.
const char* CG_GetWeaponGreebleName(int) { return nullptr; }
int32_t CG_GetSignatureShotCount(int) { return 0; }
