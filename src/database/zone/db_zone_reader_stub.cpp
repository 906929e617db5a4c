#include "database/zone/db_zone_reader.h"

static DBReadZoneFileFn s_readHook;

void DB_SetZoneReaderHook(DBReadZoneFileFn read) { s_readHook = read; }

// Not built yet: no reader; a stand-in may be installed.
void DB_ReadZoneFile(ZoneMemory* memory, ZoneRecord* zone, uint8_t* signature, bool quiet) {
  if (s_readHook) s_readHook(memory, zone, signature, quiet);
}

void DB_ReleaseZoneMemory(ZoneRecord*) {}
