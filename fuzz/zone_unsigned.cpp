// Unsigned zones held in memory, as outside input: the container, every compression mode, the
// zone stream and the loaders of the asset list and of every stored record. A zone is either
// read whole or refused; either way nothing of it stays behind. A zone read whole is used as a
// level start uses it: each asset looked up by its name, and a collision map installed and
// traced.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "bgame/cm_brush.h"
#include "bgame/cm_load.h"
#include "bgame/cm_trace.h"
#include "core/memory/hunk.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/db_registry.h"
#include "database/load/db_records.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"
#include "render/resources/r_material_types.h"

static constexpr uint16_t FUZZ_ZONE = 1;
static constexpr uint16_t FUZZ_DEFAULTS_ZONE = 2;

static void Fuzz_ReadZone(uint16_t index, const char* name, const std::vector<uint8_t>& file) {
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
static void Fuzz_LoadDefaults() {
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

struct FuzzAssets {
  uint32_t type;  // of the assets being collected
  std::vector<XAsset> list;
};

static void Fuzz_CollectAsset(XAssetHeader header, void* user) {
  auto* assets = static_cast<FuzzAssets*>(user);
  assets->list.push_back({assets->type, header});
}

// Swept, stationary and sight traces through the installed map, across the test map's room.
static void Fuzz_TraceMap() {
  const Bounds shapes[3] = {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 36}, {15, 15, 36}}, {{0, 0, 4}, {8, 8, 8}}};
  const float points[4][3] = {{-500, 40, 60}, {500, -40, -20}, {160, 160, 100}, {160, 160, 100}};
  for (const Bounds& shape : shapes) {
    TraceResult result;
    CM_TraceWorld(&result, points[0], points[1], &shape, ~0u, nullptr, nullptr);
    CM_TraceWorld(&result, points[2], points[3], &shape, ~0u, nullptr, nullptr);
    CM_SightTrace(0, points[1], points[0], &shape, 0, ~0u, nullptr);
  }
  CM_PointContentsOfModel(0, points[2]);
  if (const char* text = CM_GetEntityString()) (void)strlen(text);
}

// Every asset the registry holds found again by its name, and each collision map installed (or
// refused by its checks) and traced; nothing stays installed.
static void Fuzz_UseAssets() {
  FuzzAssets assets;
  for (assets.type = 0; assets.type < ASSET_TYPE_COUNT; assets.type++) {
    if (DB_HasXAssetLoader(assets.type)) DB_EnumXAssets(assets.type, Fuzz_CollectAsset, &assets, false);
  }
  for (XAsset& asset : assets.list) {
    if (const char* name = DB_GetXAssetName(&asset)) DB_FindXAssetHeader(asset.type, name, 0);
    if (asset.type != ASSET_TYPE_COL_MAP_MP) continue;
    auto* map = static_cast<CollisionMap*>(asset.header);
    ComErrorJumpPoint jumpPoint;
    try {
      Hunk_Reset();
      CM_InstallMap(map, nullptr);
      Fuzz_TraceMap();
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
    }
    if (CM_GetCollisionMap() == map) CM_ClearCollisionMap(map);
  }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Hunk_Init();
  VMem_Init();
  DB_InitThread();
  Fuzz_LoadDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept in a vector of its own size so that a read past the input is seen.
  std::vector<uint8_t> file(data, data + size);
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
    Fuzz_UseAssets();
    DB_DiscardZoneAssets(FUZZ_ZONE);
  }
  ZoneRecord* zone = DB_GetZoneRecord(FUZZ_ZONE);
  VMem_EndScopeByName(zone->name, 0);
  g_dbLoad.currentZone = 0;
  *zone = ZoneRecord{};
  return 0;
}
