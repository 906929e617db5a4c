// Unsigned zones held in memory, as outside input: the container, every compression mode, the
// zone stream and the loaders of the asset list. A zone is either read whole or refused; either
// way nothing of it stays behind.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "database/db_mark.h"
#include "database/zone/db_zone.h"

static constexpr uint16_t FUZZ_ZONE = 1;

// The defaults the engine's first zone brings: the assets of a refused or unloaded zone fall
// back on them.
static constexpr uint16_t FUZZ_DEFAULTS_ZONE = 2;

static void Fuzz_RegisterDefaults() {
  ZoneRecord* zone = DB_GetZoneRecord(FUZZ_DEFAULTS_ZONE);
  *zone = ZoneRecord{};
  std::strcpy(zone->name, "code_pre_gfx_mp");
  zone->flags = 0x1;
  g_dbLoad.loadedList[g_dbLoad.loadedCount++] = FUZZ_DEFAULTS_ZONE;
  g_dbLoad.currentZone = FUZZ_DEFAULTS_ZONE;
  for (uint32_t type = 0; type < ASSET_TYPE_COUNT; ++type) {
    const char* name = g_defaultAssetNames[type];
    if (!name || !*name || DB_GetXAssetTypeSize(type) == 0 || DB_GetXAssetPoolSize(type) == 0) continue;
    // Registration copies the record into its pool.
    alignas(16) static uint8_t bytes[XASSET_MAX_HEADER_SIZE];
    std::memset(bytes, 0, sizeof(bytes));
    XAsset asset = {type, bytes};
    DB_SetXAssetName(&asset, name);
    XAssetHeader header = bytes;
    DB_AddXAsset(type, &header);
  }
  g_dbLoad.currentZone = 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VMem_Init();
  DB_InitThread();
  Fuzz_RegisterDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept in a vector of its own size so that a read past the input is seen.
  std::vector<uint8_t> file(data, data + size);
  ZoneRecord* zone = DB_GetZoneRecord(FUZZ_ZONE);
  *zone = ZoneRecord{};
  std::strcpy(zone->name, "fuzz_zone");
  zone->data = file.data();
  zone->dataSize = file.size();
  g_dbLoad.currentZone = FUZZ_ZONE;
  // Each input may choose its own mode.
  DB_ResetZoneCompression();
  VMem_BeginScope(zone->name, 0);
  bool loaded = false;
  {
    ComErrorJumpPoint jumpPoint;
    try {
      DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
      loaded = true;
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
    }
  }
  if (loaded) {
    const uint16_t index = FUZZ_ZONE;
    DB_UnloadZoneAssets(&index, 1, true);
  }
  VMem_EndScopeByName(zone->name, 0);
  g_dbLoad.currentZone = 0;
  *zone = ZoneRecord{};
  return 0;
}
