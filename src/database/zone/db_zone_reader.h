#pragma once
// The zone-file reader as the database thread drives it: it reads an opened zone file into the
// zone's memory blocks and its loaders register every asset with DB_AddXAsset.

#include "database/db_zonelist.h"

// Not built yet: reads the zone into its memory blocks and registers its assets; here nothing is read unless a stand-in reader is installed.
void DB_ReadZoneFile(ZoneMemory* memory, ZoneRecord* zone, uint8_t* signature, bool quietVersionMismatch);
// Not built yet: releases a zone's memory blocks (nothing to release here).
void DB_ReleaseZoneMemory(ZoneRecord* zone);

// A stand-in reader (tests feed in-memory assets through it); null restores the stub.
using DBReadZoneFileFn = void (*)(ZoneMemory* memory, ZoneRecord* zone, uint8_t* signature,
                                  bool quietVersionMismatch);
void DB_SetZoneReaderHook(DBReadZoneFileFn read);
