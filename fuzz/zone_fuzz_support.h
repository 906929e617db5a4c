#pragma once
// Zones held in memory as the zone targets read them: the reader on the zone slot given, and the
// default asset of every type loaded once below every zone the inputs bring.

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/memory/hunk.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_thread.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/db_registry.h"
#include "database/load/db_records.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"
#include "render/resources/r_material_types.h"

inline constexpr uint16_t FUZZ_ZONE = 1;
inline constexpr uint16_t FUZZ_DEFAULTS_ZONE = 2;

inline void Fuzz_ReadZone(uint16_t index, const char* name, const std::vector<uint8_t>& file) {
  ZoneRecord* zone = DB_GetZoneRecord(index);
  *zone = ZoneRecord{};
  std::strcpy(zone->name, name);
  zone->data = file.data();
  zone->dataSize = file.size();
  g_dbLoad.currentZone = index;
  VMem_BeginScope(zone->name, 0);
  DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
}

// The default asset of every type with records, as the engine's first zones bring them: a zone
// that is refused, or unloaded, replaces its assets by these, and references to missing assets
// become copies of them.
inline void Fuzz_LoadDefaults() {
  static std::deque<std::vector<uint8_t>> headers;
  static std::vector<uint8_t> file;
  std::vector<ZoneWriteAsset> assets;
  for (uint32_t type = 0; type < ASSET_TYPE_COUNT; type++) {
    if (!DB_HasXAssetLoader(type) || !g_defaultAssetNames[type][0]) continue;
    std::vector<uint8_t>& header = headers.emplace_back(DB_GetXAssetTypeSize(type), 0);
    if (type == ASSET_TYPE_CLUT) {
      // A colour table is refused at load unless it is 32 x 32 x 32: the default is one of zeros.
      static std::vector<uint8_t> table(32 * 32 * 32 * 4);
      Clut* clut = reinterpret_cast<Clut*>(header.data());
      clut->dimensions[0] = clut->dimensions[1] = clut->dimensions[2] = 32;
      clut->table = table.data();
    }
    XAsset asset = {type, header.data()};
    DB_SetXAssetName(&asset, g_defaultAssetNames[type]);
    assets.push_back({type, header.data()});
  }
  ZoneWriteOptions options = {ZONE_WRITE_STORED, "fuzz_defaults", nullptr, 0};
  std::string error;
  if (!DB_WriteZoneFile(assets.data(), static_cast<int>(assets.size()), &options, &file, &error)) __builtin_trap();
  ComErrorJumpPoint jumpPoint;
  try {
    Fuzz_ReadZone(FUZZ_DEFAULTS_ZONE, "fuzz_defaults", file);
  } catch (const ComErrorJump&) {
    __builtin_trap();
  }
  // The defaults stay below every zone the inputs load.
  VMem_EndScope("fuzz_defaults", 0);
  g_dbLoad.loadedList[g_dbLoad.loadedCount++] = FUZZ_DEFAULTS_ZONE;
  g_dbLoad.currentZone = 0;
  DB_ResetZoneCompression();
}

// The reader's threads, memory and the defaults, once per process.
inline void Fuzz_InitZoneReader() {
  Sys_InitMainThread();
  Hunk_Init();
  VMem_Init();
  DB_InitThread();
  Fuzz_LoadDefaults();
}

// The file read as the zone of the inputs; when it is read whole its assets are used, then
// discarded; either way nothing of it stays behind.
template <typename Use>
void Fuzz_ReadZoneAndUse(const std::vector<uint8_t>& file, Use use) {
  // Each input may choose its own mode.
  DB_ResetZoneCompression();
  bool loaded = false;
  {
    ComErrorJumpPoint jumpPoint;
    try {
      Fuzz_ReadZone(FUZZ_ZONE, "fuzz_zone", file);
      loaded = true;
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
    }
  }
  if (loaded) {
    use();
    DB_DiscardZoneAssets(FUZZ_ZONE);
  }
  ZoneRecord* zone = DB_GetZoneRecord(FUZZ_ZONE);
  VMem_EndScopeByName(zone->name, 0);
  g_dbLoad.currentZone = 0;
  *zone = ZoneRecord{};
}

// An input read as a zone: a stored zone without stream-file records gives its payload, anything
// else is taken as a payload, so that mutations fall on the records rather than the container.
template <typename Use>
void Fuzz_ReadPayloadAndUse(const uint8_t* data, size_t size, Use use) {
  constexpr size_t containerHeader = sizeof(FastFileHeader) + sizeof(FastFileSizes);
  FastFileHeader header{};
  if (size >= sizeof(header)) std::memcpy(&header, data, sizeof(header));
  const bool zone = size >= containerHeader && header.streamFileCount == 0 &&
                    std::memcmp(header.magic, ZONE_MAGIC_UNSIGNED, sizeof(header.magic)) == 0;
  const std::vector<uint8_t> payload(zone ? data + containerHeader : data, data + size);
  ZoneWriteOptions options = {ZONE_WRITE_STORED, "fuzz_zone", nullptr, 0};
  std::vector<uint8_t> file;
  std::string error;
  if (!DB_WrapZonePayload(payload, &options, &file, &error)) return;
  Fuzz_ReadZoneAndUse(file, use);
}
