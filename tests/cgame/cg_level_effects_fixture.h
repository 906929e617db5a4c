#pragma once
// The impact and surface effect tables that every level's zones hold, registered as a zone
// would register them into a registry emptied first: without them the client game's start-up
// drops the level.

#include <cstring>

#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_pools.h"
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

// An empty registry, then the tables asked for.
inline void RegisterLevelEffectTables(LevelEffectTables* tables, bool impact = true, bool surface = true) {
  DB_InitPools();
  if (impact) {
    XAssetHeader header = &tables->impact;
    DB_AddXAsset(ASSET_TYPE_IMPACTFX, &header);
  }
  if (surface) {
    XAssetHeader header = &tables->surface;
    DB_AddXAsset(ASSET_TYPE_SURFACEFX, &header);
  }
}

}  // namespace q7test
