#pragma once
// Whether a weapon's models are streamed to clients on demand rather than loaded with the map.

#include <cstdint>

// Not built yet: the streamed flag byte of a weapon definition.
bool BG_IsWeaponStreamed(uint32_t weaponIndex);
