#pragma once
// The impact and surface effect tables that every level's zones hold, registered as a zone
// would register them: without them the client game's start-up drops the level.

#include <cstring>

#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_mark.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "fx/fx_types.h"

namespace q7test {

struct LevelEffectTables {
  // One effect per impact entry, so that each entry a lookup reaches can be told apart.
  EffectDef impactEffects[IMPACT_FX_SURFACES][IMPACT_FX_TABLE_COUNT + IMPACT_FX_TABLE2_COUNT]{};
  ImpactFxEntry rows[IMPACT_FX_SURFACES]{};
  ImpactFx impact{};
  EffectDef surfaceEffect{};
  SurfaceFxTable surfaceTable{};
  SurfaceFx surface{};

  LevelEffectTables() {
    for (int r = 0; r < IMPACT_FX_SURFACES; r++) {
      for (int c = 0; c < IMPACT_FX_TABLE_COUNT; c++) rows[r].effects[c] = &impactEffects[r][c];
      for (int v = 0; v < IMPACT_FX_TABLE2_COUNT; v++) rows[r].effects424[v] = &impactEffects[r][IMPACT_FX_TABLE_COUNT + v];
    }
    impact = {"default", rows};
    surfaceEffect.name = "surface";
    for (auto& table : surfaceTable.effects)
      for (const EffectDef*& e : table) e = &surfaceEffect;
    surface = {"default", &surfaceTable};
  }
  const EffectDef* Entry(int row, int column) const { return &impactEffects[row][column]; }
};

// The zone the tables come from, so that they can be taken out again.
constexpr uint16_t kLevelEffectsZone = 300;

inline void UnregisterLevelEffectTable(uint32_t type) {
  DB_LockRegistryWrite();
  uint32_t* link = DB_GetBucketLink(DB_HashXAssetName(type, "default"));
  while (*link) {
    XAssetEntry* e = DB_GetXAssetEntry(*link);
    if (e->asset.type == type && e->zoneIndex == kLevelEffectsZone) {
      DB_UnloadXAssetEntry(link, &kLevelEffectsZone, 1, false);
      break;
    }
    link = &e->nextHash;
  }
  DB_UnlockRegistryWrite();
}

inline void RegisterLevelEffectTable(uint32_t type, void* table) {
  XAssetHeader header = table;
  DB_AddXAsset(type, &header);
  DB_FindXAssetEntry(type, "default")->zoneIndex = kLevelEffectsZone;
}

// The tables asked for, in place of any registered before.
inline void RegisterLevelEffectTables(LevelEffectTables* tables, bool impact = true, bool surface = true) {
  // A test run on its own may be the first of its program to use the registry.
  if (DB_CountFreeXAssetEntries() == 0) DB_InitPools();
  UnregisterLevelEffectTable(ASSET_TYPE_IMPACTFX);
  UnregisterLevelEffectTable(ASSET_TYPE_SURFACEFX);
  if (impact) RegisterLevelEffectTable(ASSET_TYPE_IMPACTFX, &tables->impact);
  if (surface) RegisterLevelEffectTable(ASSET_TYPE_SURFACEFX, &tables->surface);
}

}  // namespace q7test
