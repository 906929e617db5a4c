#pragma once
// A server in the game state on a flat floor across the whole world, as the server benchmarks
// start one: the database, clocks, settings and physics once, then each time the server's
// records, an empty script VM, the floor and a level without game type scripts. beforeLevel (may
// be null) adjusts the match before the level starts.

#include <cstring>

#include "bench_map_zones.h"
#include "collision/cm_builder.h"  // the tests' map builder
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_time.h"
#include "game/g_level.h"
#include "physics/phys_world.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_migration.h"

inline CmMapBuilder* BenchFloorMap() {
  static CmMapBuilder* builder = [] {
    auto* b = new CmMapBuilder();
    b->AddBox(-8192, -8192, -16, 8192, 8192, 0);
    b->Build();
    static const char kWorld[] = "{\nkey \"classname\" \"worldspawn\"\n}\n";
    b->mapEnts.entityString = kWorld;
    b->mapEnts.length = sizeof(kWorld);
    return b;
  }();
  return builder;
}

inline void BenchStartFloorServer(void (*beforeLevel)() = nullptr) {
  // The level start takes the mantle animations from the common zone.
  static const bool ready = (BenchStartDatabase(), Sys_InitTimers(), Dvar_Init(), Com_InitDvars(), Phys_Startup(), true);
  (void)ready;
  Com_EnterErrorJumpPoint();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Phys_RegisterSettings();
  SV_Init();
  SL_ResetForTest();
  Scr_ResetVmForTest();
  std::memset(&g_svs, 0, sizeof(g_svs));
  std::memset(&g_sv, 0, sizeof(g_sv));
  SV_InitClientSlots();
  SV_InitConfigstrings();
  SV_SetMigrationForTest(false, 0);
  g_sv.state = SS_GAME;
  g_sv.runFlag = 1;
  g_svs.time = 10000;
  g_sv.targetTime = 10000;
  Phys_Init();
  CmInstall(BenchFloorMap());
  if (beforeLevel) beforeLevel();
  G_SetGameTypeScriptLoading(false);
  G_InitLevel(g_svs.time, 1, false, true, false);
}
