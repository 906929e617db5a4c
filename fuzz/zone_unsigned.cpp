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

#include "collision/cm_brush.h"
#include "collision/cm_load.h"
#include "collision/cm_trace.h"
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
#include "zone_fuzz_support.h"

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
  Fuzz_InitZoneReader();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept in a vector of its own size so that a read past the input is seen.
  Fuzz_ReadZoneAndUse(std::vector<uint8_t>(data, data + size), Fuzz_UseAssets);
  return 0;
}
