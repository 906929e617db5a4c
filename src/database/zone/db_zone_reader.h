#pragma once
// The zone-file reader as the database thread drives it: it reads an opened zone file into the
// zone's memory blocks and its loaders register every asset with DB_AddXAsset.

#include "database/zone/db_zone.h"

// Gives back the zone's memory blocks (nothing when it has none).
void DB_ReleaseZoneMemory(ZoneRecord* zone);
