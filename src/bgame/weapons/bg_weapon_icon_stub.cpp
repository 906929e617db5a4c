#include "bgame/weapons/bg_weapon_icon.h"

// Not built yet: the definition record carries no kill icon; no weapon has one.
Material* BG_GetWeaponKillIcon(uint32_t, bool, bool* outFlip, int* outRatio) {
  *outFlip = false;
  *outRatio = 0;
  return nullptr;
}
