#pragma once
// Reading a zone file held in memory through the zone loader, as the benchmarks of zone and
// record loading do; and their baseline, the payload copied into memory never touched before.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/vmem.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/db_thread.h"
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

// A zone the build wrote, read from memory into its slot and left loaded.
inline void BenchLoadBuiltZone(const std::string& path, uint16_t index, const char* name, std::vector<uint8_t>* file) {
  std::ifstream in(path, std::ios::binary);
  file->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (file->empty()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  ZoneRecord* zone = &g_dbLoad.zones[index];
  *zone = ZoneRecord{};
  std::snprintf(zone->name, sizeof(zone->name), "%s", name);
  g_dbLoad.loadedList[g_dbLoad.loadedCount++] = index;
  g_dbLoad.currentZone = index;
  zone->data = file->data();
  zone->dataSize = file->size();
  VMem_BeginScope(zone->name, 0);
  DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
  VMem_EndScope(zone->name, 0);
}

// The level's common zone, in slot 1, after the first code zone beside it (slot 2), whose
// defaults stand in for the assets common_mp names from the interface zones.
inline void BenchLoadCommonZone(const char* path, std::vector<uint8_t>* file) {
  VMem_Init();
  DB_InitThread();
  static std::vector<uint8_t> s_codeZone;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  BenchLoadBuiltZone(folder + "/code_pre_gfx_mp.ff", 2, "code_pre_gfx_mp", &s_codeZone);
  BenchLoadBuiltZone(path, 1, "common_mp", file);
}
