#pragma once
// Reading a zone file held in memory through the zone loader, as the benchmarks of zone and
// record loading do; and their baseline, the payload copied into memory never touched before.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/vmem.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/zone/db_zone.h"

// Reads the file into zone slot index; the caller unloads it with BenchUnloadZone, timed or not.
inline void BenchReadZone(uint16_t index, const char* name, const std::vector<uint8_t>& file) {
  ZoneRecord* zone = DB_GetZoneRecord(index);
  *zone = ZoneRecord{};
  strcpy(zone->name, name);
  zone->data = file.data();
  zone->dataSize = file.size();
  g_dbLoad.currentZone = index;
  DB_ResetZoneCompression();
  VMem_BeginScope(zone->name, 0);
  DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
}

inline void BenchUnloadZone(uint16_t index) {
  DB_UnloadZoneAssets(&index, 1, false);
  VMem_EndScopeByName(DB_GetZoneRecord(index)->name, 0);
  g_dbLoad.currentZone = 0;
}

// One pass of the baseline: the payload's bytes copied once into fresh memory, as a zone's
// blocks are.
inline void BenchCopyIntoFreshMemory(const std::vector<uint8_t>& payload) {
  std::unique_ptr<uint8_t[]> out(new uint8_t[payload.size()]);
  memcpy(out.get(), payload.data(), payload.size());
  benchmark::DoNotOptimize(out.get());
}
