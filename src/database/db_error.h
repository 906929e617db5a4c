#pragma once
// The asset database on the error path.

#include <cstdint>

// Load flag of the front-end zone "ui_mp".
constexpr uint32_t DB_ZONE_FLAG_FRONT_END = 0x2;

// Not built yet: marks the zone loads to abort and waits until the database thread is idle.
void DB_AbortZoneLoadsAndWait();
// Not built yet: the union of the load flags of the loaded zones.
uint32_t DB_GetLoadedZoneFlags();
