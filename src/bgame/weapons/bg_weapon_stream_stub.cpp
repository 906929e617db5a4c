#include "bgame/weapons/bg_weapon_stream.h"

// Not built yet: the definitions carry no streamed flag; every weapon but "none" streams.
bool BG_IsWeaponStreamed(uint32_t weaponIndex) { return weaponIndex != 0; }
