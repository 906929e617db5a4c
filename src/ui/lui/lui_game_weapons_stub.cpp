#include "ui/lui/lui_game.h"

// Not built yet: the weapon rows; the weapon watches have no value and the slots no icon.
bool LUI_GetWeaponWatchValue(int, int, int, int32_t*) { return false; }
const Material* LUI_GetActionSlotMaterial(int, int) { return nullptr; }
