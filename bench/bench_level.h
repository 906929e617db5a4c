#pragma once
// A level started the way the game benchmarks start one: the main thread, clocks, settings,
// physics, an empty script VM and the built code and common zones, once; then, each time, the
// built collision map with a worldspawn-only entity text (or the one given) and a level at
// 1000 ms without game type scripts.

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_zone_read.h"
#include "collision/cm_area.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/files/db_filesys.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "game/g_level.h"
#include "physics/phys_step.h"
#include "script/scr_class.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "support/folder_filesys.h"

inline void BenchStartLevel(const char* entityText = nullptr) {
  // The clock calibrates for a quarter second on its first read, as at engine start-up: keep
  // that out of the first timed pass.
  static std::vector<uint8_t> s_commonZone;
  static const bool ready = [] {
    Sys_InitMainThread();
    Sys_InitTimers();
    Scratch_Init();
    Dvar_Init();
    Phys_Startup();
    SL_ResetForTest();
    Scr_ResetVmForTest();
    // The zone's streamed images open their packs beside it.
    static zonefiles::GameFolderFileSys s_fileSys{Q7_ZONE_DIR};
    DB_ActiveFileSys = &s_fileSys;
    BenchLoadCommonZone(Q7_ZONE_DIR "/common_mp.ff", &s_commonZone);
    return true;
  }();
  (void)ready;
  static CollisionMap s_map;
  static MapEntities s_ents;
  static const char* const kEntityText = "{\nkey \"classname\" \"worldspawn\"\n}\n";
  s_map = *CM_GetCollisionMap();
  s_ents = {};
  const char* text = entityText ? entityText : kEntityText;
  s_ents.entityString = text;
  s_ents.length = static_cast<uint32_t>(std::strlen(text) + 1);
  s_map.mapEnts = &s_ents;
  uint32_t checksum = 0;
  CM_InstallMap(&s_map, &checksum);
  CM_InitAreaTree();
  G_SetGameTypeScriptLoading(false);
  G_InitLevel(1000, 1, false, true, false);
}
